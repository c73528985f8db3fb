// Evaluation of the expressions of the Open-PSA MEF stochastic layer
// (operators, built-ins, the mean of each deviate), by the tree or compiled
// into a flat postfix program, and the probability of a logical model's
// basic events.
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "fthost/Model.h"

namespace fth {

namespace {

constexpr double kPi = 3.14159265358979323846;

using Vec3 = std::array<double, 3>;
using Mat3 = std::array<Vec3, 3>;

Mat3 mul(const Mat3& a, const Mat3& b) {
    Mat3 c{};
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k)
            for (int j = 0; j < 3; ++j) c[i][j] += a[i][k] * b[k][j];
    return c;
}

Vec3 step(const Vec3& p, const Mat3& m) {
    Vec3 q{};
    for (int k = 0; k < 3; ++k)
        for (int j = 0; j < 3; ++j) q[j] += p[k] * m[k][j];
    return q;
}

// exp(G s) of a Markov generator by scaling and squaring with a Taylor series.
Mat3 expm(const Mat3& g, double s) {
    double norm = 0;
    for (const Vec3& r : g)
        for (double v : r) norm = std::max(norm, std::fabs(v) * s);
    int squarings = 0;
    while (norm > 0.5 && squarings < 60) { norm /= 2; ++squarings; }
    const double h = s / std::ldexp(1.0, squarings);
    Mat3 a{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) a[i][j] = g[i][j] * h;
    Mat3 sum{}, term{};
    for (int i = 0; i < 3; ++i) sum[i][i] = term[i][i] = 1;
    for (int n = 1; n <= 18; ++n) {
        term = mul(term, a);
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) term[i][j] /= n;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) sum[i][j] += term[i][j];
    }
    for (int i = 0; i < squarings; ++i) sum = mul(sum, sum);
    return sum;
}

// The periodically tested component: states available (0), failed and not
// detected (1), in repair (2). Before the first test at theta it fails at
// rate lambda. Each test, at theta + n tau, lasts pi: a test starting on an
// available component fails it with probability gamma (detected: repair);
// a failure is detected with probability sigma; during the test the
// component fails at rate lambdaStar (detected); a component in repair is
// not tested. After a test or a repair it is badly restarted (failed, not
// detected) with probability omega. Between tests it fails at rate lambda
// and a repair ends at rate mu. The unavailability is 1 - P(available),
// where during a test an available component counts as available only
// when x is 1.
double periodicTest(double lambda, double lambdaStar, double mu, double tau, double theta, double gamma,
                    double pi, double x, double sigma, double omega, double t) {
    if (!(tau > 0) || !(t >= 0)) return std::numeric_limits<double>::quiet_NaN();
    pi = std::clamp(pi, 0.0, tau);
    if (t < theta) return 1 - std::exp(-lambda * t);
    // Instantaneous repair: every test renews the component.
    if (std::isinf(mu)) {
        double since = std::fmod(t - theta, tau);
        return 1 - std::exp(-lambda * since);
    }
    const Mat3 work{{{-lambda, lambda, 0}, {0, 0, 0}, {mu * (1 - omega), mu * omega, -mu}}};
    const Mat3 test{{{-lambdaStar, 0, lambdaStar}, {0, 0, 0}, {mu * (1 - omega), mu * omega, -mu}}};
    auto testStart = [&](const Vec3& p) {
        return Vec3{p[0] * (1 - gamma), p[1] * (1 - sigma), p[2] + p[0] * gamma + p[1] * sigma};
    };
    auto testEnd = [&](const Vec3& p) { return Vec3{p[0] * (1 - omega), p[1] + p[0] * omega, p[2]}; };
    Vec3 p{std::exp(-lambda * theta), 1 - std::exp(-lambda * theta), 0};
    const Mat3 overTest = expm(test, pi), overWork = expm(work, tau - pi);
    double start = theta;
    // Whole periods; once the state at a test repeats, the rest are skipped.
    double periods = std::floor((t - theta) / tau);
    for (double n = 0; n < periods; ++n) {
        Vec3 q = step(testEnd(step(testStart(p), overTest)), overWork);
        bool same = std::fabs(q[0] - p[0]) + std::fabs(q[1] - p[1]) + std::fabs(q[2] - p[2]) < 1e-16;
        p = q;
        if (same) break;
    }
    start += periods * tau;
    double s = t - start;
    Vec3 q = testStart(p);
    if (s < pi) return 1 - x * step(q, expm(test, s))[0];
    q = testEnd(step(q, overTest));
    return 1 - step(q, expm(work, s - pi))[0];
}

double truth(bool b) { return b ? 1.0 : 0.0; }

}  // namespace

ExprPtr Expr::constant(double v) {
    auto e = std::make_shared<Expr>();
    e->op = Const;
    e->value = v;
    return e;
}

ExprPtr Expr::make(Op op, std::vector<ExprPtr> args) {
    auto e = std::make_shared<Expr>();
    e->op = op;
    e->args = std::move(args);
    return e;
}

namespace {

// The value of an operator from its arguments' values (a[0..n)).
double apply(Expr::Op op, double value, const double* a, size_t n, double t) {
    switch (op) {
    case Expr::Const: return value;
    case Expr::Time: return t;
    case Expr::Neg: return -a[0];
    case Expr::Add: { double s = 0; for (size_t i = 0; i < n; ++i) s += a[i]; return s; }
    case Expr::Sub: { double s = a[0]; for (size_t i = 1; i < n; ++i) s -= a[i]; return s; }
    case Expr::Mul: { double s = 1; for (size_t i = 0; i < n; ++i) s *= a[i]; return s; }
    case Expr::Div: { double s = a[0]; for (size_t i = 1; i < n; ++i) s /= a[i]; return s; }
    case Expr::Pi: return kPi;
    case Expr::Abs: return std::fabs(a[0]);
    case Expr::Acos: return std::acos(a[0]);
    case Expr::Asin: return std::asin(a[0]);
    case Expr::Atan: return std::atan(a[0]);
    case Expr::Cos: return std::cos(a[0]);
    case Expr::Cosh: return std::cosh(a[0]);
    case Expr::Exp: return std::exp(a[0]);
    case Expr::Log: return std::log(a[0]);
    case Expr::Log10: return std::log10(a[0]);
    case Expr::Mod: return std::fmod(a[0], a[1]);
    case Expr::Pow: return std::pow(a[0], a[1]);
    case Expr::Sin: return std::sin(a[0]);
    case Expr::Sinh: return std::sinh(a[0]);
    case Expr::Tan: return std::tan(a[0]);
    case Expr::Tanh: return std::tanh(a[0]);
    case Expr::Sqrt: return std::sqrt(a[0]);
    case Expr::Ceil: return std::ceil(a[0]);
    case Expr::Floor: return std::floor(a[0]);
    case Expr::Min: { double s = a[0]; for (size_t i = 1; i < n; ++i) s = std::min(s, a[i]); return s; }
    case Expr::Max: { double s = a[0]; for (size_t i = 1; i < n; ++i) s = std::max(s, a[i]); return s; }
    case Expr::Mean: { double s = 0; for (size_t i = 0; i < n; ++i) s += a[i]; return s / static_cast<double>(n); }
    case Expr::Not: return truth(a[0] == 0);
    case Expr::And: { for (size_t i = 0; i < n; ++i) if (a[i] == 0) return 0; return 1; }
    case Expr::Or: { for (size_t i = 0; i < n; ++i) if (a[i] != 0) return 1; return 0; }
    case Expr::Eq: return truth(a[0] == a[1]);
    case Expr::Df: return truth(a[0] != a[1]);
    case Expr::Lt: return truth(a[0] < a[1]);
    case Expr::Gt: return truth(a[0] > a[1]);
    case Expr::Leq: return truth(a[0] <= a[1]);
    case Expr::Geq: return truth(a[0] >= a[1]);
    case Expr::Ite: return a[0] != 0 ? a[1] : a[2];
    case Expr::Switch: {
        for (size_t i = 0; i + 1 < n; i += 2)
            if (a[i] != 0) return a[i + 1];
        return a[n - 1];
    }
    case Expr::Exponential: return 1 - std::exp(-a[0] * a[1]);
    case Expr::GLM: {
        double gamma = a[0], lambda = a[1], mu = a[2], time = a[3];
        double r = lambda + mu;
        if (r == 0) return gamma;
        return lambda / r - (lambda - gamma * r) / r * std::exp(-r * time);
    }
    case Expr::Weibull: {
        double alpha = a[0], beta = a[1], t0 = a[2], time = a[3];
        if (time <= t0) return 0;
        return 1 - std::exp(-std::pow((time - t0) / alpha, beta));
    }
    case Expr::PeriodicTest:
        if (n == 4) return periodicTest(a[0], a[0], std::numeric_limits<double>::infinity(), a[1], a[2], 0, 0, 1, 1, 0, a[3]);
        if (n == 5) return periodicTest(a[0], a[0], a[1], a[2], a[3], 0, 0, 1, 1, 0, a[4]);
        return periodicTest(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9], a[10]);
    case Expr::Uniform: return (a[0] + a[1]) / 2;
    case Expr::Normal: return a[0];
    case Expr::Lognormal: return a[0];
    case Expr::LognormalMuSigma: { double s = a[1]; return std::exp(a[0] + s * s / 2); }
    case Expr::Gamma: return a[0] * a[1];
    case Expr::Beta: { double x = a[0], y = a[1]; return x / (x + y); }
    case Expr::Histogram: {
        double lo = a[0], sum = 0;
        for (size_t i = 1; i + 1 < n; i += 2) {
            double hi = a[i];
            sum += (hi - lo) * a[i + 1];
            lo = hi;
        }
        return sum / (lo - a[0]);
    }
    }
    return std::numeric_limits<double>::quiet_NaN();
}

bool drawsAnything(const Expr& x) {
    if (x.isDeviate()) return true;
    for (const ExprPtr& a : x.args)
        if (drawsAnything(*a)) return true;
    return false;
}

}  // namespace

double Expr::at(double t, const double* draws) const {
    if (isDeviate() && draws && slot >= 0) return draws[slot];
    // Every argument is evaluated (none has side effects), then the operator.
    double few[16];
    std::vector<double> many;
    double* a = few;
    if (args.size() > 16) {
        many.resize(args.size());
        a = many.data();
    }
    for (size_t i = 0; i < args.size(); ++i) a[i] = args[i]->at(t, draws);
    return apply(op, value, a, args.size(), t);
}

ExprProgram::ExprProgram(const Expr& e, double t) : t_(t) {
    size_t depth = 0;
    emit(e, depth);
}

void ExprProgram::emit(const Expr& e, size_t& depth) {
    // A subexpression that draws nothing has one value at t.
    if (!drawsAnything(e)) {
        code_.push_back(Step{Expr::Const, kPush, 0, e.at(t_)});
    } else if (e.isDeviate() && e.slot >= 0) {
        code_.push_back(Step{e.op, kDraw, static_cast<uint32_t>(e.slot), 0});
    } else {
        for (const ExprPtr& a : e.args) emit(*a, depth);
        code_.push_back(Step{e.op, kApply, static_cast<uint32_t>(e.args.size()), e.value});
        depth -= e.args.size();
    }
    depth_ = std::max(depth_, ++depth);
}

double ExprProgram::run(const double* draws, double* stack) const {
    if (code_.size() == 1) {
        const Step& s = code_[0];
        return s.kind == kDraw ? draws[s.n] : s.value;
    }
    size_t sp = 0;
    for (const Step& s : code_) {
        switch (s.kind) {
        case kPush: stack[sp++] = s.value; break;
        case kDraw: stack[sp++] = draws[s.n]; break;
        default:
            sp -= s.n;
            stack[sp] = apply(s.op, s.value, stack + sp, s.n, t_);
            ++sp;
        }
    }
    return stack[0];
}

// Acklam's approximation refined by one Halley step on erfc.
double normalQuantile(double p) {
    if (!(p > 0 && p < 1)) return p == 0 ? -INFINITY : p == 1 ? INFINITY : NAN;
    const double x = normalQuantileApprox(p);
    double e = 0.5 * std::erfc(-x / std::sqrt(2.0)) - p;
    double u = e * std::sqrt(2 * kPi) * std::exp(x * x / 2);
    return x - u / (1 + x * u / 2);
}

const char* opName(LogicGate::Op op) {
    switch (op) {
    case LogicGate::And: return "and";
    case LogicGate::Or: return "or";
    case LogicGate::AtLeast: return "atleast";
    case LogicGate::Not: return "not";
    case LogicGate::Xor: return "xor";
    case LogicGate::Nand: return "nand";
    case LogicGate::Nor: return "nor";
    case LogicGate::Iff: return "iff";
    case LogicGate::Imply: return "imply";
    case LogicGate::Null: return "null";
    case LogicGate::Cardinality: return "cardinality";
    }
    return "";
}

bool Logic::hasProbability(const std::string& event) const {
    auto it = probability.find(event);
    return it != probability.end() && it->second;
}

double Logic::probabilityAt(const std::string& event, double t, const double* draws) const {
    auto it = probability.find(event);
    if (it != probability.end() && it->second) return it->second->at(t, draws);
    auto kind = eventKind.find(event);
    if (kind != eventKind.end() && kind->second == "house") {
        auto f = events.find(event);
        return f == events.end() || f->second.houseState() ? 1.0 : 0.0;
    }
    throw UsageError("basic event \"" + event + "\" has no probability (its definition gives no expression)");
}

}  // namespace fth
