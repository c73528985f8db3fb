// Small fault trees drawn from fuzzer bytes (every connective, constants,
// house events, shared gates, up to 16 basic events), the validity rules a
// model must pass, and the brute-force answers the fuzz programs compare
// with: the truth table of the top, its exact probability by Shannon
// folding, the minimal true points (the minimal cut sets of the coherent
// approximation) and the prime implicants.
#pragma once

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

namespace fz {

// The input bytes read front to back; zeros once they run out.
struct Bytes {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    std::size_t at = 0;
    std::uint8_t byte() { return at < size ? data[at++] : 0; }
    int below(int m) { return m <= 0 ? 0 : byte() % m; }
};

// In the order of ftw::Op.
enum class Op { And, Or, AtLeast, Cardinality, Not, Xor, Nand, Nor, Iff, Imply, Null };
constexpr int kOps = 11;

struct In {
    enum Kind : std::uint8_t { Basic, House, Const, Gate } kind = Basic;
    std::uint32_t index = 0;  // constant: 0 false, 1 true
};

struct Gate {
    Op op = Op::Or;
    std::vector<In> in;
    int min = 0, max = 0;
    bool defined = true;
};

struct Tree {
    std::vector<double> p;     // basic event probabilities
    std::vector<bool> house;   // house event states
    std::vector<Gate> gates;
    In top{In::Gate, 0};
    bool wild = false;         // drawn with the rules allowed to break
};

inline const double kProbabilities[] = {0.5,  0.1,  0.01, 1e-3, 1e-6, 0.9,   0.99,  0.3,  0.7, 0.0,
                                        1.0,  0.25, 1e-12, 0.999999, 0.05, 0.2, 0.6, 0.45, 1e-4, 0.8};

inline double drawProbability(Bytes& b, bool wild) {
    std::uint8_t x = b.byte();
    if (wild && x == 0xFF) return -0.25;
    if (wild && x == 0xFE) return 1.5;
    if (wild && x == 0xFD) return std::numeric_limits<double>::quiet_NaN();
    if (x >= 0xC0) return (x - 0xC0 + 0.5) / 64.0;
    return kProbabilities[x % (sizeof kProbabilities / sizeof kProbabilities[0])];
}

// Gates refer to gates after them only, unless the tree is wild (then any
// gate, itself included: cycles). A wild tree may also break arities, k,
// probabilities and leave gates undefined.
inline Tree drawTree(Bytes& b, bool allowWild, int maxEvents = 16, int maxGates = 12) {
    Tree t;
    const std::uint8_t flags = b.byte();
    t.wild = allowWild && (flags & 7) == 7;
    const int n = 1 + b.below(maxEvents);
    for (int i = 0; i < n; ++i) t.p.push_back(drawProbability(b, t.wild));
    const int nh = b.below(4);
    for (int i = 0; i < nh; ++i) t.house.push_back(b.byte() & 1);
    const int ng = 1 + b.below(maxGates);
    t.gates.resize(ng);
    for (int g = 0; g < ng; ++g) {
        Gate& x = t.gates[g];
        x.op = static_cast<Op>(b.below(kOps));
        int fan = 0;
        switch (x.op) {
        case Op::Not:
        case Op::Null: fan = 1; break;
        case Op::Imply: fan = 2; break;
        case Op::Iff: fan = 2 + b.below(2); break;
        default: fan = 1 + b.below((flags & 0x40) ? 9 : 4);
        }
        if (t.wild && b.below(8) == 0) fan = b.below(4);
        for (int i = 0; i < fan; ++i) {
            const std::uint8_t s = b.byte();
            In in;
            const int kind = s % 16;
            if (kind == 9 && nh > 0) {
                in = {In::House, std::uint32_t(b.below(nh))};
            } else if (kind == 10) {
                in = {In::Const, std::uint32_t((s >> 4) & 1)};
            } else if (kind >= 11 && (t.wild || g + 1 < ng)) {
                in = t.wild ? In{In::Gate, std::uint32_t(b.below(ng))}
                            : In{In::Gate, std::uint32_t(g + 1 + b.below(ng - g - 1))};
            } else {
                in = {In::Basic, std::uint32_t(b.below(n))};
            }
            x.in.push_back(in);
        }
        const int m = static_cast<int>(x.in.size());
        if (x.op == Op::AtLeast) x.min = t.wild ? b.below(m + 2) : 1 + b.below(m);
        if (x.op == Op::Cardinality) {
            x.min = b.below(m + 1);
            x.max = x.min + b.below(m - x.min + 1);
            if (t.wild && b.below(4) == 0) std::swap(x.min, x.max), x.max += b.below(3) - 1;
        }
        x.defined = !(t.wild && b.below(16) == 0);
    }
    const std::uint8_t s = b.byte();
    switch (s % 32) {
    case 0: t.top = {In::Basic, std::uint32_t(b.below(n))}; break;
    case 1: t.top = nh ? In{In::House, 0} : In{In::Gate, 0}; break;
    case 2: t.top = {In::Const, std::uint32_t((s >> 5) & 1)}; break;
    default: t.top = {In::Gate, 0};
    }
    return t;
}

// The rules of a model: probabilities in [0, 1]; every gate the top
// reaches defined, of a proper arity and k, and on no cycle.
inline bool arityOk(const Gate& g) {
    const int n = static_cast<int>(g.in.size());
    switch (g.op) {
    case Op::Not:
    case Op::Null: return n == 1;
    case Op::Iff: return n >= 2;
    case Op::Imply: return n == 2;
    case Op::AtLeast: return n >= 1 && g.min >= 1 && g.min <= n;
    case Op::Cardinality: return n >= 1 && g.min >= 0 && g.max >= g.min && g.max <= n;
    default: return n >= 1;
    }
}

inline bool validTree(const Tree& t) {
    for (double p : t.p)
        if (!(p >= 0.0 && p <= 1.0)) return false;
    if (t.top.kind != In::Gate) return true;
    std::vector<int> state(t.gates.size(), 0);  // 0 unseen, 1 on the path, 2 done
    bool ok = true;
    auto visit = [&](auto& self, std::uint32_t g) -> void {
        if (!ok) return;
        if (state[g] == 1) { ok = false; return; }
        if (state[g] == 2) return;
        state[g] = 1;
        const Gate& x = t.gates[g];
        if (!x.defined || !arityOk(x)) { ok = false; return; }
        for (const In& in : x.in)
            if (in.kind == In::Gate) self(self, in.index);
        state[g] = 2;
    };
    visit(visit, t.top.index);
    return ok;
}

// The truth table of the top over the 2^n assignments of the basic events
// (event i is bit i of the assignment), 64 assignments a word.
class Table {
public:
    explicit Table(const Tree& t) : t_(t), n_(static_cast<int>(t.p.size())) {
        words_ = n_ >= 6 ? (std::size_t(1) << (n_ - 6)) : 1;
        memo_.assign(t.gates.size(), {});
        top_ = value(t.top);
    }
    int events() const { return n_; }
    std::size_t points() const { return std::size_t(1) << n_; }
    bool at(std::uint32_t a) const { return (top_[a >> 6] >> (a & 63)) & 1; }

    using Words = std::vector<std::uint64_t>;
    std::size_t words() const { return words_; }
    // The table as 0.0 and 1.0, by assignment.
    const std::vector<double>& values() const {
        if (values_.empty())
            for (std::uint32_t a = 0; a < points(); ++a) values_.push_back(at(a) ? 1.0 : 0.0);
        return values_;
    }

    Words value(const In& in) {
        switch (in.kind) {
        case In::Basic: return event(in.index);
        case In::House: return Words(words_, t_.house[in.index] ? ~0ull : 0ull);
        case In::Const: return Words(words_, in.index ? ~0ull : 0ull);
        case In::Gate: break;
        }
        if (memo_[in.index].empty()) memo_[in.index] = gate(t_.gates[in.index]);
        return memo_[in.index];
    }

    Words event(std::uint32_t i) const {
        static const std::uint64_t low[6] = {0xAAAAAAAAAAAAAAAAull, 0xCCCCCCCCCCCCCCCCull, 0xF0F0F0F0F0F0F0F0ull,
                                             0xFF00FF00FF00FF00ull, 0xFFFF0000FFFF0000ull, 0xFFFFFFFF00000000ull};
        Words w(words_);
        for (std::size_t k = 0; k < words_; ++k) w[k] = i < 6 ? low[i] : (((k >> (i - 6)) & 1) ? ~0ull : 0ull);
        return w;
    }

    // At least k of the inputs true, on bit-sliced counters.
    Words atLeast(const std::vector<Words>& in, int k) const {
        Words out(words_);
        for (std::size_t w = 0; w < words_; ++w) {
            std::uint64_t plane[6] = {};
            for (const Words& x : in) {
                std::uint64_t carry = x[w];
                for (auto& p : plane) {
                    const std::uint64_t c = p & carry;
                    p ^= carry;
                    carry = c;
                }
            }
            if (k > 63) { out[w] = 0; continue; }
            std::uint64_t gt = 0, eq = ~0ull;
            for (int j = 5; j >= 0; --j) {
                if ((k >> j) & 1) {
                    eq &= plane[j];
                } else {
                    gt |= eq & plane[j];
                    eq &= ~plane[j];
                }
            }
            out[w] = gt | eq;
        }
        return out;
    }

private:
    Words gate(const Gate& g) {
        std::vector<Words> in;
        for (const In& x : g.in) in.push_back(value(x));
        Words out(words_, 0);
        auto fold = [&](std::uint64_t start, auto f) {
            std::fill(out.begin(), out.end(), start);
            for (const Words& x : in)
                for (std::size_t w = 0; w < words_; ++w) out[w] = f(out[w], x[w]);
        };
        switch (g.op) {
        case Op::And: fold(~0ull, [](auto a, auto b) { return a & b; }); break;
        case Op::Or: fold(0, [](auto a, auto b) { return a | b; }); break;
        case Op::Xor: fold(0, [](auto a, auto b) { return a ^ b; }); break;
        case Op::Nand: fold(~0ull, [](auto a, auto b) { return a & b; }); for (auto& w : out) w = ~w; break;
        case Op::Nor: fold(0, [](auto a, auto b) { return a | b; }); for (auto& w : out) w = ~w; break;
        case Op::Not: for (std::size_t w = 0; w < words_; ++w) out[w] = ~in[0][w]; break;
        case Op::Null: out = in[0]; break;
        case Op::Iff:  // folded from the left
            out = in[0];
            for (std::size_t i = 1; i < in.size(); ++i)
                for (std::size_t w = 0; w < words_; ++w) out[w] = ~(out[w] ^ in[i][w]);
            break;
        case Op::Imply: for (std::size_t w = 0; w < words_; ++w) out[w] = ~in[0][w] | in[1][w]; break;
        case Op::AtLeast: out = atLeast(in, g.min); break;
        case Op::Cardinality: {
            Words lo = atLeast(in, g.min), hi = atLeast(in, g.max + 1);
            for (std::size_t w = 0; w < words_; ++w) out[w] = lo[w] & ~hi[w];
            break;
        }
        }
        return out;
    }

    const Tree& t_;
    int n_;
    std::size_t words_ = 1;
    std::vector<Words> memo_;
    Words top_;
    mutable std::vector<double> values_;
};

// The syntactic coherent approximation at its loosest: negations pushed
// down to the events and every negated event taken as true, each gate
// carrying its function (plus) and that of its negation (minus), both
// coherent; xor and iff in their product-of-sums form, the larger one.
// Any rewriting that drops the negated events lies between the minimal
// true points and this.
class Loosest {
public:
    Loosest(const Tree& t, const Table& f) : t_(t), f_(f), memo_(t.gates.size()) { top_ = value(t.top).first; }
    bool at(std::uint32_t a) const { return (top_[a >> 6] >> (a & 63)) & 1; }

private:
    using Words = Table::Words;
    using Pair = std::pair<Words, Words>;

    Pair value(const In& in) {
        const std::size_t W = f_.words();
        switch (in.kind) {
        case In::Basic: return {f_.event(in.index), Words(W, ~0ull)};
        case In::House: {
            const bool s = t_.house[in.index];
            return {Words(W, s ? ~0ull : 0ull), Words(W, s ? 0ull : ~0ull)};
        }
        case In::Const: return {Words(W, in.index ? ~0ull : 0ull), Words(W, in.index ? 0ull : ~0ull)};
        case In::Gate: break;
        }
        if (memo_[in.index].first.empty()) memo_[in.index] = gate(t_.gates[in.index]);
        return memo_[in.index];
    }

    Pair gate(const Gate& g) {
        const std::size_t W = f_.words();
        std::vector<Words> plus, minus;
        for (const In& x : g.in) {
            Pair v = value(x);
            plus.push_back(std::move(v.first));
            minus.push_back(std::move(v.second));
        }
        const int n = static_cast<int>(g.in.size());
        auto all = [&](const std::vector<Words>& v) { return f_.atLeast(v, n); };
        auto any = [&](const std::vector<Words>& v) { return f_.atLeast(v, 1); };
        auto both = [&](const Words& a, const Words& b, bool conj) {
            Words o(W);
            for (std::size_t w = 0; w < W; ++w) o[w] = conj ? (a[w] & b[w]) : (a[w] | b[w]);
            return o;
        };
        // xor2 of (a+, a-) and (b+, b-): plus (a+ | b+)(a- | b-), minus (a+ | b-)(a- | b+).
        auto xor2 = [&](const Pair& a, const Pair& b) {
            return Pair{both(both(a.first, b.first, false), both(a.second, b.second, false), true),
                        both(both(a.first, b.second, false), both(a.second, b.first, false), true)};
        };
        switch (g.op) {
        case Op::And: return {all(plus), any(minus)};
        case Op::Or: return {any(plus), all(minus)};
        case Op::Nand: return {any(minus), all(plus)};
        case Op::Nor: return {all(minus), any(plus)};
        case Op::Not: return {minus[0], plus[0]};
        case Op::Null: return {plus[0], minus[0]};
        case Op::AtLeast: return {f_.atLeast(plus, g.min), f_.atLeast(minus, n - g.min + 1)};
        case Op::Cardinality: {
            // at least min, and not at least max + 1
            Words lo = f_.atLeast(plus, g.min), notHi = f_.atLeast(minus, n - g.max);
            Words notLo = f_.atLeast(minus, n - g.min + 1), hi = f_.atLeast(plus, g.max + 1);
            return {both(lo, notHi, true), both(notLo, hi, false)};
        }
        case Op::Xor: {
            Pair acc{plus[0], minus[0]};
            for (int i = 1; i < n; ++i) acc = xor2(acc, Pair{plus[i], minus[i]});
            return acc;
        }
        case Op::Iff: {
            Pair acc{plus[0], minus[0]};
            for (int i = 1; i < n; ++i) {
                Pair x = xor2(acc, Pair{plus[i], minus[i]});
                acc = {x.second, x.first};
            }
            return acc;
        }
        case Op::Imply: return {both(minus[0], plus[1], false), both(plus[0], minus[1], true)};
        }
        return {};
    }

    const Tree& t_;
    const Table& f_;
    std::vector<Pair> memo_;
    Words top_;
};

// The probability of the table's function for event probabilities p, by
// folding the variables one by one (sums of non-negative terms only).
inline double probability(const Table& f, const std::vector<double>& p, std::vector<double>& scratch) {
    scratch = f.values();
    for (int i = f.events() - 1; i >= 0; --i) {
        const std::size_t half = std::size_t(1) << i;
        for (std::size_t a = 0; a < half; ++a) scratch[a] = (1.0 - p[i]) * scratch[a] + p[i] * scratch[a + half];
    }
    return scratch[0];
}

// A set of literals as two masks: events taken true, events taken false.
struct Term {
    std::uint32_t pos = 0, neg = 0;
    friend bool operator==(const Term&, const Term&) = default;
    friend bool operator<(const Term& a, const Term& b) { return a.pos != b.pos ? a.pos < b.pos : a.neg < b.neg; }
    int order() const { return std::popcount(pos) + std::popcount(neg); }
    double probability(const std::vector<double>& p) const {
        double q = 1.0;
        for (std::size_t i = 0; i < p.size(); ++i) {
            if ((pos >> i) & 1) q *= p[i];
            if ((neg >> i) & 1) q *= 1.0 - p[i];
        }
        return q;
    }
};

// The minimal true points: the minimal cut sets of the smallest coherent
// function above f (a set fails the top if some subset of it does alone).
inline std::vector<Term> minimalTruePoints(const Table& f) {
    const std::size_t N = f.points();
    std::vector<std::uint8_t> hull(N);  // true where some subset is a true point
    for (std::uint32_t a = 0; a < N; ++a) hull[a] = f.at(a);
    for (int i = 0; i < f.events(); ++i)
        for (std::uint32_t a = 0; a < N; ++a)
            if ((a >> i) & 1) hull[a] |= hull[a ^ (1u << i)];
    std::vector<Term> out;
    for (std::uint32_t a = 0; a < N; ++a) {
        if (!hull[a]) continue;
        bool minimal = true;
        for (int i = 0; i < f.events() && minimal; ++i)
            if (((a >> i) & 1) && hull[a & ~(1u << i)]) minimal = false;
        if (minimal) out.push_back({a, 0});
    }
    std::sort(out.begin(), out.end());
    return out;
}

// The prime implicants, over the 3^n terms (digit 0: event false, 1: true,
// 2: free); an implicant holds every point it covers.
inline std::vector<Term> primeImplicants(const Table& f) {
    const int n = f.events();
    std::vector<std::size_t> pow3(n + 1, 1);
    for (int i = 1; i <= n; ++i) pow3[i] = 3 * pow3[i - 1];
    std::vector<std::uint8_t> imp(pow3[n]);
    for (std::size_t t = 0; t < pow3[n]; ++t) {
        std::size_t x = t;
        std::uint32_t point = 0;
        int freeAt = -1;
        for (int i = 0; i < n; ++i, x /= 3) {
            const int d = x % 3;
            if (d == 2) { freeAt = i; break; }
            if (d == 1) point |= 1u << i;
        }
        imp[t] = freeAt < 0 ? f.at(point) : (imp[t - 2 * pow3[freeAt]] && imp[t - pow3[freeAt]]);
    }
    std::vector<Term> out;
    for (std::size_t t = 0; t < pow3[n]; ++t) {
        if (!imp[t]) continue;
        std::size_t x = t;
        Term term;
        bool prime = true;
        for (int i = 0; i < n; ++i, x /= 3) {
            const int d = x % 3;
            if (d == 2) continue;
            (d == 1 ? term.pos : term.neg) |= 1u << i;
            if (imp[t + (2 - d) * pow3[i]]) prime = false;
        }
        if (prime) out.push_back(term);
    }
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace fz
