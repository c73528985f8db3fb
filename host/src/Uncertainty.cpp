// Monte Carlo uncertainty over the deviates of an Open-PSA MEF model: one
// random stream per sample (splitmix64 of the seed and the sample number
// into xoshiro256**), samples spread over threads in blocks. The literal
// path draws and evaluates sample by sample through the expression trees;
// the fast one runs the expressions compiled once, draws a batch of
// samples and hands it to a batch evaluator.
#include "fthost/Uncertainty.h"

#include <algorithm>
#include <cmath>
#include <thread>

namespace fth {

namespace {

std::uint64_t splitmix(std::uint64_t& x) {
    std::uint64_t z = (x += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

class Stream {
public:
    Stream(std::uint64_t seed, std::uint64_t i) {
        std::uint64_t x = seed ^ splitmix(i);
        for (auto& w : s_) w = splitmix(x);
    }
    // Uniform in (0, 1).
    double uniform() { return (static_cast<double>(next() >> 11) + 0.5) * 0x1.0p-53; }
    double normal() { return normalQuantileApprox(uniform()); }
    // Gamma of shape k and scale 1 (Marsaglia and Tsang, 2000).
    double gamma(double k) {
        if (k < 1) return gamma(k + 1) * std::pow(uniform(), 1 / k);
        const double d = k - 1.0 / 3, c = 1 / std::sqrt(9 * d);
        for (;;) {
            double z = normal(), v = 1 + c * z;
            if (v <= 0) continue;
            v = v * v * v;
            if (std::log(uniform()) < 0.5 * z * z + d - d * v + d * std::log(v)) return d * v;
        }
    }

private:
    static std::uint64_t rotl(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
    std::uint64_t next() {
        const std::uint64_t r = rotl(s_[1] * 5, 7) * 9, t = s_[1] << 17;
        s_[2] ^= s_[0];
        s_[3] ^= s_[1];
        s_[1] ^= s_[2];
        s_[0] ^= s_[3];
        s_[2] ^= t;
        s_[3] = rotl(s_[3], 45);
        return r;
    }
    std::uint64_t s_[4];
};

// The parameters of a deviate's law from its arguments' values: a lognormal
// by mean, error factor and level becomes mu and sigma of its logarithm
// (sigma = ln EF / z_level, mu = ln mean - sigma^2 / 2).
void lawOf(const Expr& e, std::vector<double>& v) {
    if (e.op == Expr::Lognormal) {
        double sigma = std::log(v[1]) / normalQuantile(v[2]);
        v = {std::log(v[0]) - sigma * sigma / 2, sigma};
    }
}

// One draw of deviate e whose law has parameters v (arguments of a
// histogram: its bounds; its values are evaluated when a bin is drawn).
double drawOne(const Expr& e, const std::vector<double>& v, double t, const double* draws, Stream& rng) {
    switch (e.op) {
    case Expr::Uniform: return v[0] + (v[1] - v[0]) * rng.uniform();
    case Expr::Normal: return v[0] + v[1] * rng.normal();
    case Expr::Lognormal:
    case Expr::LognormalMuSigma: return std::exp(v[0] + v[1] * rng.normal());
    case Expr::Gamma: return v[1] * rng.gamma(v[0]);
    case Expr::Beta: {
        double x = rng.gamma(v[0]), y = rng.gamma(v[1]);
        return x / (x + y);
    }
    case Expr::Histogram: {
        const size_t bins = (e.args.size() - 1) / 2;
        double lo = v[0], hi = v[e.args.size() - 2];
        double z = lo + (hi - lo) * rng.uniform();
        for (size_t b = 0; b < bins; ++b)
            if (z <= v[1 + 2 * b] || b + 1 == bins) return e.args[2 + 2 * b]->at(t, draws);
        return e.args.back()->at(t, draws);
    }
    default: return e.at(t, draws);
    }
}

// Wider vectors where the processor has them, picked at load time; the
// same operations either way (no fused multiply-add).
#if defined(__x86_64__) && defined(__linux__) && (defined(__GNUC__) || defined(__clang__))
#define FTH_WIDE __attribute__((target_clones("avx2", "default")))
#else
#define FTH_WIDE
#endif

// z[i] = normalQuantileApprox(u[i]): the central part for every draw in a
// loop the compiler vectorises, then the tails one by one.
FTH_WIDE void normalQuantiles(const double* u, double* z, size_t n) {
    for (size_t i = 0; i < n; ++i) z[i] = normalQuantileCentral(u[i]);
    for (size_t i = 0; i < n; ++i)
        if (!(u[i] >= acklam::kLow && u[i] <= acklam::kHigh)) z[i] = normalQuantileApprox(u[i]);
}

// Mean, extremes and standard deviation, summed in sample order: the same
// numbers whatever the thread count.
void summarise(UncertaintyResult& r) {
    const std::uint64_t samples = r.samples.size();
    if (samples == 0) return;
    double sum = 0;
    r.min = r.max = r.samples[0];
    for (double v : r.samples) {
        sum += v;
        r.min = std::min(r.min, v);
        r.max = std::max(r.max, v);
    }
    r.mean = sum / static_cast<double>(samples);
    double ss = 0;
    for (double v : r.samples) ss += (v - r.mean) * (v - r.mean);
    r.sd = samples > 1 ? std::sqrt(ss / static_cast<double>(samples - 1)) : 0;
}

// Runs work(from, to) over `threads` contiguous blocks of the samples.
void spread(std::uint64_t samples, int threads, const std::function<void(std::uint64_t, std::uint64_t)>& work) {
    threads = std::max(1, threads);
    if (static_cast<std::uint64_t>(threads) > samples) threads = static_cast<int>(std::max<std::uint64_t>(1, samples));
    std::vector<std::thread> pool;
    const std::uint64_t block = (samples + static_cast<std::uint64_t>(threads) - 1) / static_cast<std::uint64_t>(threads);
    for (int k = 1; k < threads; ++k) {
        std::uint64_t from = block * static_cast<std::uint64_t>(k);
        if (from >= samples) break;
        pool.emplace_back(work, from, std::min(samples, from + block));
    }
    work(0, std::min(samples, block));
    for (std::thread& th : pool) th.join();
}

double clamped(double p) { return std::isnan(p) ? 0.0 : std::clamp(p, 0.0, 1.0); }

bool hasDeviate(const Expr& x) {
    if (x.isDeviate()) return true;
    for (const ExprPtr& a : x.args)
        if (hasDeviate(*a)) return true;
    return false;
}

}  // namespace

DeviateSampler::DeviateSampler(const Logic& logic, std::vector<std::string> events, double t, std::vector<double> fixed)
    : logic_(logic), events_(std::move(events)), values_(std::move(fixed)), t_(t) {
    // Laws whose arguments draw nothing are worked out once.
    laws_.resize(logic.deviates.size());
    fixed_.assign(logic.deviates.size(), false);
    for (size_t s = 0; s < logic.deviates.size(); ++s) {
        const Expr& d = *logic.deviates[s];
        bool fixed = true;
        for (const ExprPtr& a : d.args) fixed = fixed && !hasDeviate(*a);
        if (!fixed) continue;
        for (const ExprPtr& a : d.args) laws_[s].push_back(a->at(t));
        lawOf(d, laws_[s]);
        fixed_[s] = true;
    }
    for (size_t i = 0; i < events_.size(); ++i) {
        auto it = logic.probability.find(events_[i]);
        bool given = it != logic.probability.end() && it->second;
        if (!given && i >= values_.size())
            throw UsageError("basic event \"" + events_[i] + "\" has no probability (its definition gives no expression)");
        exprs_.push_back(given ? it->second.get() : nullptr);
    }
    plan_.resize(logic.deviates.size());
    for (size_t s = 0; s < logic.deviates.size(); ++s) {
        if (!fixed_[s]) continue;
        const Expr::Op op = logic.deviates[s]->op;
        Draw& d = plan_[s];
        d.kind = op == Expr::Lognormal || op == Expr::LognormalMuSigma ? Draw::Lognormal
                 : op == Expr::Normal                                  ? Draw::Normal
                 : op == Expr::Uniform                                 ? Draw::Uniform
                                                                       : Draw::Other;
        if (d.kind != Draw::Other) {
            d.a = laws_[s][0];
            d.b = laws_[s][1];
        }
    }
    runEnd_.assign(plan_.size(), 0);
    for (size_t s = plan_.size(); s-- > 0;)
        if (plan_[s].kind != Draw::Other)
            runEnd_[s] = s + 1 < plan_.size() && plan_[s + 1].kind != Draw::Other ? runEnd_[s + 1] : static_cast<std::uint32_t>(s + 1);
    // Compiled once: what draws nothing is a value.
    programs_.resize(events_.size());
    constant_.assign(events_.size(), 0.0);
    for (size_t i = 0; i < events_.size(); ++i) {
        if (!exprs_[i]) {
            constant_[i] = clamped(values_[i]);
            continue;
        }
        programs_[i] = ExprProgram(*exprs_[i], t);
        if (programs_[i].constant()) constant_[i] = clamped(programs_[i].value());
        else if (programs_[i].draw() >= 0)
            direct_.emplace_back(static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(programs_[i].draw()));
        else drawn_.push_back(static_cast<std::uint32_t>(i));
        depth_ = std::max(depth_, programs_[i].depth());
    }
}

void DeviateSampler::sample(std::uint64_t seed, std::uint64_t i, Workspace& w, double* p, bool all) const {
    const size_t n = logic_.deviates.size();
    w.draws.assign(n, 0.0);  // no allocation once sized
    if (w.stack.size() < depth_) w.stack.resize(depth_);
    double* out = w.draws.data();
    Stream rng(seed, i);
    if (w.u.size() != n) {
        w.u.assign(n, 0.0);
        w.z.assign(n, 0.0);
    }
    for (size_t s = 0; s < n; ++s) {
        if (plan_[s].kind != Draw::Other) {
            // A run of the common fixed laws, one uniform each in the
            // stream's order: their normal quantiles in one vector pass,
            // then drawOne's formulas.
            const size_t end = runEnd_[s];
            for (size_t k = s; k < end; ++k) w.u[k] = rng.uniform();
            normalQuantiles(w.u.data() + s, w.z.data() + s, end - s);
            for (size_t k = s; k < end; ++k) {
                const Draw& x = plan_[k];
                out[k] = x.kind == Draw::Lognormal ? std::exp(x.a + x.b * w.z[k])
                         : x.kind == Draw::Normal  ? x.a + x.b * w.z[k]
                                                   : x.a + (x.b - x.a) * w.u[k];
            }
            s = end - 1;
            continue;
        }
        const Expr& d = *logic_.deviates[s];
        if (fixed_[s]) {
            out[s] = drawOne(d, laws_[s], t_, out, rng);
            continue;
        }
        w.law.clear();
        for (const ExprPtr& a : d.args) w.law.push_back(a->at(t_, out));
        lawOf(d, w.law);
        out[s] = drawOne(d, w.law, t_, out, rng);
    }
    if (all)
        for (size_t e = 0; e < events_.size(); ++e) p[e] = constant_[e];
    for (const auto& [e, slot] : direct_) p[e] = clamped(out[slot]);
    double* stack = w.stack.data();
    for (std::uint32_t e : drawn_) p[e] = clamped(programs_[e].run(out, stack));
}

void DeviateSampler::draws(std::uint64_t seed, std::uint64_t i, std::vector<double>& out) const {
    out.assign(logic_.deviates.size(), 0.0);
    Stream rng(seed, i);
    // Slots are in an order where a deviate's arguments come first.
    std::vector<double> v;
    for (size_t s = 0; s < logic_.deviates.size(); ++s) {
        const Expr& d = *logic_.deviates[s];
        if (fixed_[s]) {
            out[s] = drawOne(d, laws_[s], t_, out.data(), rng);
            continue;
        }
        v.clear();
        for (const ExprPtr& a : d.args) v.push_back(a->at(t_, out.data()));
        lawOf(d, v);
        out[s] = drawOne(d, v, t_, out.data(), rng);
    }
}

void DeviateSampler::probabilities(const std::vector<double>& draws, std::vector<double>& out) const {
    out.resize(exprs_.size());
    for (size_t i = 0; i < exprs_.size(); ++i) {
        double p = exprs_[i] ? exprs_[i]->at(t_, draws.data()) : values_[i];
        out[i] = std::isnan(p) ? 0.0 : std::clamp(p, 0.0, 1.0);
    }
}

double UncertaintyResult::quantile(double p) const {
    if (samples.empty()) return 0;
    std::vector<double> s = samples;
    size_t k = static_cast<size_t>(std::clamp(p, 0.0, 1.0) * static_cast<double>(s.size() - 1) + 0.5);
    std::nth_element(s.begin(), s.begin() + static_cast<ptrdiff_t>(k), s.end());
    return s[k];
}

UncertaintyResult sampleUncertainty(const DeviateSampler& sampler, std::uint64_t samples, std::uint64_t seed,
                                    int threads, const std::function<Evaluator()>& makeEvaluator) {
    UncertaintyResult r;
    r.samples.assign(samples, 0.0);
    spread(samples, threads, [&](std::uint64_t from, std::uint64_t to) {
        Evaluator eval = makeEvaluator();
        std::vector<double> d, p;
        for (std::uint64_t i = from; i < to; ++i) {
            sampler.draws(seed, i, d);
            sampler.probabilities(d, p);
            r.samples[i] = eval(p);
        }
    });
    summarise(r);
    return r;
}

UncertaintyResult sampleUncertainty(const DeviateSampler& sampler, std::uint64_t samples, std::uint64_t seed,
                                    int threads, std::size_t batch, const BatchEvaluator& evaluate) {
    UncertaintyResult r;
    r.samples.assign(samples, 0.0);
    batch = std::max<std::size_t>(1, batch);
    const size_t events = sampler.events().size();
    spread(samples, threads, [&](std::uint64_t from, std::uint64_t to) {
        DeviateSampler::Workspace w;
        std::vector<double> p(batch * events), scratch;
        for (std::uint64_t i = from; i < to; i += batch) {
            // The first batch is the largest: it writes every row in full.
            const size_t n = static_cast<size_t>(std::min<std::uint64_t>(batch, to - i));
            for (size_t j = 0; j < n; ++j) sampler.sample(seed, i + j, w, p.data() + j * events, i == from);
            evaluate(std::span<const double>(p.data(), n * events), std::span<double>(r.samples.data() + i, n), scratch);
        }
    });
    summarise(r);
    return r;
}

}  // namespace fth
