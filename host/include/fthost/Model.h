// The host's own objects: a drawing (ordered pages of symbols) with its
// failure database, and the logical fault tree that model files describe.
#pragma once
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace fth {

// Symbol kinds as the engine reads them from a page.
enum Kind : int16_t {
    KOr = 1,         // OR gate; with k > 1 a k-out-of-n gate
    KAnd = 2,        // AND gate
    KBasic = 3,      // basic event
    KHouse = 4,      // house event
    KUndeveloped = 5,// basic event drawn as an undeveloped event
    KComment = 6,    // comment box, transparent
    KConnector = 8,  // page connector (head of a page, or a reference to one)
};

struct Symbol {
    int16_t number = 0;   // 1..count on its page
    int16_t kind = 0;
    std::string name;     // at most 16 characters
    int16_t output = 0;   // symbol this one is connected into, 0 for none
    int16_t k = 0;        // k of a k-out-of-n OR gate
    int16_t field2 = 0, field3 = 0;
    std::string text;     // free text of a comment box (not sent to the engine)
};

struct Page {
    std::string id;       // at most 4 characters
    std::vector<Symbol> symbols;
    // When set, the page list names this top symbol (and kind 'G'/'B') instead
    // of the one found under the head connector.
    std::string topOverride;
    char topKindOverride = 0;

    const Symbol* find(int16_t number) const;
    // The head connector: a kind-8 symbol with an input and no output (null for the top page).
    const Symbol* head() const;
    // Name and kind ('G' or 'B') of the page's top symbol; empty name for the top page.
    std::string topName(char* kind = nullptr) const;
};

// Failure model types as the engine numbers them.
enum Model : int16_t {
    MHouse = 1, MFrequency = 2, MProbability = 3, MTested = 4, MRepairable = 5, MNonRepairable = 6
};
const char* modelName(int16_t type);           // "house", ..., or "" when unknown
int16_t modelFromName(const std::string& name); // 0 when unknown

struct Failure {
    int16_t type = MProbability;
    float lambda = 0, efLambda = 1, tau = 0, efTau = 1, freq = 0, efFreq = 1, test = 0, q = 0, efQ = 1;
    std::string code;        // at most 4 characters; a house event is false when its 2nd character is 'F'
    std::string description;
    int16_t status = 0;      // lookup status answered with the record (0: complete)
    bool houseState() const { return !(code.size() >= 2 && (code[1] == 'F' || code[1] == 'f')); }
};

struct Drawing {
    std::string title;
    float missionTime = 0;                    // 0: not given
    std::vector<Page> pages;                  // the top page need not be first
    std::map<std::string, Failure> events;    // failure database by event name
    std::map<std::string, std::string> aliases; // short name -> original long name
    std::string displayName(const std::string& name) const;
    const Page* page(const std::string& id) const;  // by identifier (blanks/NULs after it ignored)
    const Page* topPage() const;                    // the page without a head connector
    std::string topGate() const;                    // first OR/AND gate without output on the top page
};

// A numeric expression of the Open-PSA MEF stochastic layer: constants,
// the time of evaluation, arithmetic, logical and conditional operators,
// the built-ins and the random deviates. A parameter is not a node: every
// use of it points at its one expression (subtrees are shared).
struct Expr;
using ExprPtr = std::shared_ptr<const Expr>;
struct Expr {
    enum Op : uint8_t {
        Const,   // value
        Time,    // the time t of the evaluation (system-mission-time)
        // Arithmetic: the arguments in order (sub and div fold left from the first).
        Neg, Add, Sub, Mul, Div, Pi, Abs, Acos, Asin, Atan, Cos, Cosh, Exp, Log, Log10, Mod, Pow,
        Sin, Sinh, Tan, Tanh, Sqrt, Ceil, Floor, Min, Max, Mean,
        // Logical (0 is false, anything else true; the result is 0 or 1).
        Not, And, Or, Eq, Df, Lt, Gt, Leq, Geq,
        Ite,     // condition, then, else
        Switch,  // condition1, value1, condition2, value2, ..., default
        // Built-ins.
        Exponential,    // lambda, t: 1 - exp(-lambda t)
        GLM,            // gamma, lambda, mu, t
        Weibull,        // alpha (scale), beta (shape), t0, t
        PeriodicTest,   // 4, 5 or 11 arguments, in the order of the standard
        // Deviates: their value is their mean unless a draw is given.
        Uniform,        // lower, upper
        Normal,         // mean, standard deviation
        Lognormal,      // mean, error factor, level
        LognormalMuSigma, // mu, sigma of the logarithm
        Gamma,          // shape k, scale theta
        Beta,           // alpha, beta
        Histogram,      // x0, then per bin its upper bound and its value: x1, E1, x2, E2, ...
    };
    Op op = Const;
    double value = 0;               // Const
    int slot = -1;                  // deviates: index in Logic::deviates and in a vector of draws
    std::vector<ExprPtr> args;

    bool isDeviate() const { return op >= Uniform; }
    // The value at time t. With draws, deviate i takes draws[i]; without,
    // every deviate takes its mean (the standard's value out of sampling).
    double at(double t, const double* draws = nullptr) const;
    // Same as at(t): the probability of a basic event at time t.
    double probabilityAt(double t) const { return at(t); }

    static ExprPtr constant(double v);
    static ExprPtr make(Op op, std::vector<ExprPtr> args);
};
// An expression compiled for evaluation at one time t with many vectors of
// draws: what draws nothing folded to its value, the rest a flat postfix
// program. run(draws, stack) equals at(t, draws) bit for bit; stack holds
// depth() values.
class ExprProgram {
public:
    ExprProgram() = default;
    ExprProgram(const Expr& e, double t);
    double run(const double* draws, double* stack) const;
    size_t depth() const { return depth_; }
    // The whole expression is a constant (its value) or one deviate's draw.
    bool constant() const { return code_.size() == 1 && code_[0].kind == kPush; }
    int draw() const { return code_.size() == 1 && code_[0].kind == kDraw ? static_cast<int>(code_[0].n) : -1; }
    double value() const { return code_.empty() ? 0 : code_[0].value; }

private:
    enum Kind : uint8_t { kPush, kDraw, kApply };
    struct Step {
        Expr::Op op;
        Kind kind;
        uint32_t n;    // kDraw: the slot; kApply: the number of arguments
        double value;  // kPush: the value; kApply: the node's own value
    };
    void emit(const Expr& e, size_t& depth);
    std::vector<Step> code_;
    size_t depth_ = 0;
    double t_ = 0;
};

// The inverse of the standard normal distribution function (z of a level),
// to double precision; the approximation alone (relative error 1.2e-9, for
// p in (0, 1)) is what sampling uses.
double normalQuantile(double p);
// Acklam's rational approximation (relative error below 1.2e-9), inline:
// sampling calls it once per normal draw. Its central part, for p in
// [0.02425, 1 - 0.02425], is a function of its own, which a loop over many
// draws runs in vectors.
namespace acklam {
inline constexpr double a[] = {-3.969683028665376e+01, 2.209460984245205e+02, -2.759285104469687e+02,
                               1.383577518672690e+02,  -3.066479806614716e+01, 2.506628277459239e+00};
inline constexpr double b[] = {-5.447609879822406e+01, 1.615858368580409e+02, -1.556989798598866e+02,
                               6.680131188771972e+01,  -1.328068155288572e+01};
inline constexpr double c[] = {-7.784894002430293e-03, -3.223964580411365e-01, -2.400758277161838e+00,
                               -2.549732539343734e+00, 4.374664141464968e+00,  2.938163982698783e+00};
inline constexpr double d[] = {7.784695709041462e-03, 3.224671290700398e-01, 2.445134137142996e+00,
                               3.754408661907416e+00};
inline constexpr double kLow = 0.02425, kHigh = 1 - 0.02425;
}  // namespace acklam
inline double normalQuantileCentral(double p) {
    using namespace acklam;
    double q = p - 0.5, r = q * q;
    return (((((a[0] * r + a[1]) * r + a[2]) * r + a[3]) * r + a[4]) * r + a[5]) * q /
           (((((b[0] * r + b[1]) * r + b[2]) * r + b[3]) * r + b[4]) * r + 1);
}
inline double normalQuantileApprox(double p) {
    using namespace acklam;
    if (p < kLow) {
        double q = std::sqrt(-2 * std::log(p));
        return (((((c[0] * q + c[1]) * q + c[2]) * q + c[3]) * q + c[4]) * q + c[5]) /
               ((((d[0] * q + d[1]) * q + d[2]) * q + d[3]) * q + 1);
    }
    if (p <= kHigh) return normalQuantileCentral(p);
    double q = std::sqrt(-2 * std::log(1 - p));
    return -(((((c[0] * q + c[1]) * q + c[2]) * q + c[3]) * q + c[4]) * q + c[5]) /
           ((((d[0] * q + d[1]) * q + d[2]) * q + d[3]) * q + 1);
}

// A logical fault tree (what MEF describes and what a drawing means).
// Nested formulas are gates of their own, generated with names the model
// does not use (a formula under gate G becomes G_1, G_2, ...), so every
// formula is one gate over references.
struct Ref {
    // Constant: the Boolean constant of name "true" or "false".
    enum Type { Gate, Basic, House, Constant } type = Basic;
    std::string name;
    bool operator==(const Ref&) const = default;
};
struct LogicGate {
    // Null: a pass-through of its one input (also what a gate of a single
    // reference is read as, with op Or and one input, as before).
    enum Op { And, Or, AtLeast, Not, Xor, Nand, Nor, Iff, Imply, Null, Cardinality } op = Or;
    int k = 0;                // AtLeast: at least k; Cardinality: at least k ...
    std::vector<Ref> inputs{};  // Imply: premise, conclusion; Not, Null: one input
    int line = 0;             // source line, for messages
    int kMax = 0;             // ... and Cardinality: at most kMax
    std::string file{};       // source file, for messages (empty: not read from a file)
};
const char* opName(LogicGate::Op op);  // "and", "or", "atleast", "not", ... as MEF writes them

// A substitution of the meta-logical layer (H, S, t): in a cut set that
// satisfies the hypothesis, the source events are removed and the target
// added. With no source it is declarative: the constraint H => t.
struct Substitution {
    std::string name, type;   // type as given ("delete-terms", "recovery-rule", "exchange-event" or other)
    std::string hypothesis;   // a gate of Logic::gates (not a candidate for the top)
    std::vector<std::string> source;
    std::vector<Ref> target;  // basic events, or one constant
    bool declarative() const { return source.empty(); }
};

// A phase of an alignment: a fraction of the mission time in which house
// events, basic events and parameters take values of their own.
struct Phase {
    std::string name;
    double timeFraction = 0;
    std::map<std::string, bool> houseEvents;     // set-house-event instructions
    std::map<std::string, ExprPtr> basicEvents;  // set-basic-event: the event's expression in the phase
    std::map<std::string, ExprPtr> parameters;   // set-parameter, by the name in Logic::parameters
};
struct Alignment {
    std::string name;
    std::vector<Phase> phases;
};

// A common-cause group after its expansion: each member is a gate (of the
// member's name) over the events of the subsets that hold it.
struct CcfGroup {
    std::string name, model;                 // model: beta-factor, MGL, alpha-factor or phi-factor
    std::vector<std::string> members;
    std::vector<std::string> events;         // the events made, in order of subset size
};

struct Logic {
    std::string title;
    std::string top;
    float missionTime = 0;
    std::vector<std::string> order;           // gate names in definition order
    std::map<std::string, LogicGate> gates;
    std::map<std::string, Failure> events;    // basic and house events (the editor's failure models)
    std::map<std::string, std::string> eventKind; // name -> "basic" | "house"
    // Each basic event's probability as an expression of time; an event
    // without an entry (or a null one) was given no expression.
    std::map<std::string, ExprPtr> probability;
    // Every deviate of the model once, a deviate's arguments before it; Expr::slot indexes here.
    std::vector<ExprPtr> deviates;
    // Every parameter's expression (the node its uses point at), by its
    // name (a private one by its full path).
    std::map<std::string, ExprPtr> parameters;
    std::vector<Substitution> substitutions;
    std::vector<Alignment> alignments;
    std::vector<CcfGroup> ccfGroups;
    // Things the reader accepted that a user should hear about (events used
    // without a definition, ...), one line each.
    std::vector<std::string> notes;
    double missionTimeOr(double fallback) const { return missionTime > 0 ? missionTime : fallback; }
    bool hasProbability(const std::string& event) const;
    // The probability of a basic event at time t (a house event: 1 or 0);
    // throws UsageError when it has no expression.
    double probabilityAt(const std::string& event, double t, const double* draws = nullptr) const;
};

// An error of use: one line of text for the user, no stack trace.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Trailing blanks and NULs removed.
std::string trimRight(const std::string& s);

}  // namespace fth
