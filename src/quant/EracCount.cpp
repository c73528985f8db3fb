// Component counting of a monotone family of minimal cut sets, in the way of
// weighted model counters (Bayardo and Pehoushek 2000; Sang, Beame and Kautz
// 2005; Thurley 2006, sharpSAT, on component caching): a family is split into
// parts that share no variable (independent, so P(A or B) = a + (1 - a) b),
// single cut sets make their variable fail at once or work from there on,
// parts of at most six variables are summed over their truth table, and a
// part branches on the variable that weighs most in its sets (P = q P(fails)
// + (1 - q) P(works)). A part's value depends only on its family (its sets,
// cut down to its variables), which is the key of the value cache (a lost
// entry only costs time; of two, the one of fewer variables goes; small parts
// keep to a small corner of it).
#include "quant/EracCount.h"

#include <bit>
#include <initializer_list>

namespace ft::erac {

namespace {

constexpr int32_t POLLSTEPS = 4096;  // expansions between polls
// Parts of at most NEARVARS variables keep their values in the first NEAR
// slots of the cache (4 MB), a table small enough to stay in the processor's
// caches more often (they are the most and come back soonest), larger ones
// in the rest: a lookup of the count mostly waits for memory.
constexpr int NEARVARS = 16;
constexpr int NEAR = 1 << 17;
static_assert(NEAR < COUNTCACHE);
constexpr Val VFALSE{0.0, 0};
constexpr Val VTRUE{1.0, 1};

// Bit a of PROJ[i] is bit i of a: the truth table of one variable among six.
constexpr uint64_t PROJ[6] = {0xAAAAAAAAAAAAAAAAull, 0xCCCCCCCCCCCCCCCCull, 0xF0F0F0F0F0F0F0F0ull,
                              0xFF00FF00FF00FF00ull, 0xFFFF0000FFFF0000ull, 0xFFFFFFFF00000000ull};

// Two unrelated finalisers of 64-bit words (Stafford's Mix13 of splitmix64,
// and the finaliser of MurmurHash3).
inline uint64_t mixA(uint64_t x) {
    x ^= 0x243F6A8885A308D3ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}
inline uint64_t mixB(uint64_t x) {
    x += 0x13198A2E03707344ull;
    x = (x ^ (x >> 33)) * 0xFF51AFD7ED558CCDull;
    x = (x ^ (x >> 33)) * 0xC4CEB9FE1A85EC53ull;
    return x ^ (x >> 33);
}

// The number of variables in m, counted in the word (the builds need not
// have the instruction for it).
inline int bits(VarSet m) {
    m -= (m >> 1) & 0x5555555555555555ull;
    m = (m & 0x3333333333333333ull) + ((m >> 2) & 0x3333333333333333ull);
    m = (m + (m >> 4)) & 0x0F0F0F0F0F0F0F0Full;
    return int((m * 0x0101010101010101ull) >> 56);
}

inline int32_t low32(VarSet m) { return int32_t(uint32_t(m)); }
inline int32_t high32(VarSet m) { return int32_t(uint32_t(m >> 32)); }

// 1/n for the orders n of the cut sets.
constexpr auto INVORDER = [] {
    struct {
        double v[MAXVAR64 + 1];
        constexpr double operator[](int k) const { return v[k]; }
    } t{};
    for (int k = 1; k <= MAXVAR64; ++k) t.v[k] = 1.0 / k;
    return t;
}();

}  // namespace

double allFail(VarSet m, const double* q) {
    double p = 1.0;
    for (VarSet s = m; s != 0; s &= s - 1) p *= q[std::countr_zero(s)];
    return p;
}

double anyFail(VarSet m, const double* q) {
    double any = 0.0;
    for (VarSet s = m; s != 0; s &= s - 1) any += (1.0 - any) * q[std::countr_zero(s)];
    return any;
}

double truthTableValue(VarSet vars, uint64_t tt, const double* q) {
    int var[6];
    int k = 0;
    for (VarSet s = vars; s != 0 && k < 6; s &= s - 1) var[k++] = std::countr_zero(s);
    double v[64];
    const int size = 1 << k;
    for (int a = 0; a < size; ++a) v[a] = double((tt >> a) & 1u);
    for (int j = k - 1; j >= 0; --j) {
        const int half = 1 << j;
        const double qj = q[var[j]];
        for (int a = 0; a < half; ++a) v[a] = (1.0 - qj) * v[a] + qj * v[a + half];
    }
    return v[0];
}

void ComponentCount::prepare(const VarSet* sets, int n) {
    // The sets by order (stable), every set that holds an earlier one dropped.
    int32_t kept = 0;
    for (int len = 0; len <= MAXVAR64; ++len) {
        for (int i = 0; i < n; ++i) {
            const VarSet m = sets[i];
            if (std::popcount(m) != len) continue;
            bool absorbed = false;
            for (int32_t j = 1; j <= kept && !absorbed; ++j) absorbed = (root_(j) & ~m) == 0;
            if (!absorbed) root_(++kept) = m;
        }
    }
    nroot_ = kept;
}

bool ComponentCount::room(int32_t need) {
    if (famTop_ + need <= FAMPOOL) return true;
    budget_->full();
    return false;
}

template <bool Nodes>
int32_t ComponentCount::node(int32_t lev, int32_t lo, int32_t hi, int32_t next) {
    if (!Nodes || nodes_ == nullptr) return 0;
    if (nodes_->count >= MAXBDD || nodes_->count >= ERACLIMITS.nodes) {
        nodes_ = nullptr;
        return 0;
    }
    const int32_t n = nodes_->count++;
    nodes_->node(n) = Node{lo, hi, next, lev};
    return n;
}

Val ComponentCount::run(const double* q, NodeTable* nodes, Budget& budget) {
    if (++stamp_ == STAMPS) {
        for (int i = 0; i < COUNTCACHE; ++i) cache_(i).stamp = 0;
        stamp_ = 1;
    }
    for (int v = 0; v < MAXVAR64; ++v) q_[v] = q[v];
    nodes_ = nodes;
    budget_ = &budget;
    budget.start();
    expansions_ = 0;
    const int32_t n = nroot_;
    for (int32_t j = 0; j < n; ++j) fam_(j) = root_(j + 1);
    famTop_ = n;
    const Val p = n > 0 && fam_(0) == 0 ? VTRUE : nodes ? family<true>(0, n) : family<false>(0, n);
    famTop_ = 0;
    budget_ = nullptr;
    return p;
}

// A family over at most 6 variables from its truth table.
template <bool Nodes>
Val ComponentCount::truthTable(int32_t off, int32_t len, VarSet vars) {
    int var[6];
    int k = 0;
    for (VarSet s = vars; s != 0 && k < 6; s &= s - 1) var[k++] = std::countr_zero(s);
    uint64_t tt = 0;
    for (int32_t i = 0; i < len; ++i) {
        const VarSet m = fam_(off + i);
        uint64_t t = ~uint64_t(0);
        for (int j = 0; j < k; ++j)
            if ((m >> var[j]) & 1u) t &= PROJ[j];
        tt |= t;
    }
    const int32_t n = node<Nodes>(TRUTHTABLE, low32(vars), high32(vars));
    node<Nodes>(TABLEDATA, low32(tt), high32(tt));
    return Val{truthTableValue(vars, tt, q_), n};
}

// The key of a family: the sums of the mixes of its sets and of their
// squares, started from its variables. Equal families (the same sets, in any
// order) have equal keys; unequal ones share both words by chance only (at
// odds of about 2^-128 a comparison). A set met twice only makes an equal
// family look different.
ComponentCount::Key ComponentCount::familyKey(int32_t off, int32_t len, VarSet vars) const {
    const uint64_t h = mixA(vars);
    Key k{h, mixB(vars)};
    for (int32_t i = 0; i < len; ++i) {
        const uint64_t x = mixA(fam_(off + i));
        k.a += x;
        k.b += x * (x | 1u);
    }
    return k;
}

void ComponentCount::remember(int s0, Key key, int nvars, Val r) {
    const Entry& e0 = cache_(s0);
    const Entry& e1 = cache_(s0 ^ 1);
    const int slot = e0.stamp != stamp_                       ? s0
                     : e1.stamp != stamp_ || e1.vars < e0.vars ? s0 ^ 1
                                                               : s0;
    cache_(slot) = Entry{key.a, key.b, r.p, stamp_, uint32_t(nvars), r.n};
}

// A part whose sets all hang together: at least two sets, none of one
// variable; vars are its variables.
template <bool Nodes>
Val ComponentCount::part(int32_t off, int32_t len, VarSet vars) {
    const int nvars = bits(vars);
    const bool table = nvars <= ERACLIMITS.tableVars && nvars <= 6;
    const bool memo = nvars > ERACLIMITS.memoVars;
    Key key{};
    int s0 = 0;
    if (memo) {
        key = familyKey(off, len, vars);
        s0 = int(key.a & (COUNTCACHE - 1));
        if (nvars <= NEARVARS) s0 &= NEAR - 1;
        else if (s0 < NEAR) s0 += NEAR;
        for (int slot : {s0, s0 ^ 1}) {
            const Entry& e = cache_(slot);
            if (e.stamp == stamp_ && e.a == key.a && e.b == key.b) return Val{e.p, e.node};
        }
    }
    if (table) {
        const Val r = truthTable<Nodes>(off, len, vars);
        if (memo) remember(s0, key, nvars, r);
        return r;
    }
    if (budget_->stopped()) return VFALSE;
    if (++expansions_ > int64_t(ERACLIMITS.expansions)) {
        budget_->full();
        return VFALSE;
    }
    if (budget_->poll(POLLSTEPS)) return VFALSE;
    // The variable that weighs most (a set of order n adds 1/n), the lowest
    // among equals.
    double weight[MAXVAR64];
    for (VarSet s = vars; s != 0; s &= s - 1) weight[std::countr_zero(s)] = 0.0;
    for (int32_t i = 0; i < len; ++i) {
        const VarSet m = fam_(off + i);
        const double w = INVORDER[bits(m)];
        for (VarSet s = m; s != 0; s &= s - 1) weight[std::countr_zero(s)] += w;
    }
    int x = std::countr_zero(vars);
    for (VarSet s = vars & (vars - 1); s != 0; s &= s - 1) {
        const int v = std::countr_zero(s);
        if (weight[v] > weight[x]) x = v;
    }
    const VarSet bx = VarSet(1) << x;

    // x fails: the sets with x lose it (none becomes empty: the part has no
    // single sets); those that become single make their variable work
    // further down, which drops the sets they lie in.
    const int32_t base = famTop_;
    if (!room(len)) return VFALSE;
    int32_t n1 = 0;
    for (int32_t i = 0; i < len; ++i) fam_(base + n1++) = fam_(off + i) & ~bx;
    famTop_ = base + n1;
    const Val p1 = family<Nodes>(base, n1);
    // x works: the sets without x stay as they are.
    int32_t n0 = 0;
    for (int32_t i = 0; i < len; ++i) {
        const VarSet m = fam_(off + i);
        if (!(m & bx)) fam_(base + n0++) = m;
    }
    famTop_ = base + n0;
    const Val p0 = n0 > 0 && !budget_->stopped() ? family<Nodes>(base, n0) : VFALSE;
    famTop_ = base;
    if (budget_->stopped()) return VFALSE;
    const double q = q_[x];
    const Val r{q * p1.p + (1.0 - q) * p0.p, node<Nodes>(x, p0.n, p1.n)};
    if (memo) remember(s0, key, nvars, r);
    return r;
}

// P of a family (none empty) in fam_(off ..), which it may reorder.
template <bool Nodes>
Val ComponentCount::family(int32_t off, int32_t len) {
    if (len == 0 || budget_->stopped()) return VFALSE;
    // Single cut sets: P = S + (1 - S) P(the rest), where S is the chance that
    // one of them fails and the rest keeps the cut sets without their
    // variables (sums of this form keep the digits of tiny values).
    VarSet single = 0;
    for (int32_t i = 0; i < len; ++i) {
        const VarSet m = fam_(off + i);
        if ((m & (m - 1)) == 0) single |= m;
    }
    if (single != 0) {
        int32_t n = 0;
        for (int32_t i = 0; i < len; ++i) {
            const VarSet m = fam_(off + i);
            if (!(m & single)) fam_(off + n++) = m;
        }
        len = n;
    }
    Val p = VFALSE;
    if (len > 0) {
        // Parts: the variables of the first set grown by every set that meets
        // them, until nothing changes or it holds them all; when it does not,
        // the part is set apart and the rest split the same way.
        VarSet used = 0;
        for (int32_t i = 0; i < len; ++i) used |= fam_(off + i);
        VarSet part = fam_(off);
        for (VarSet before = 0; before != part && part != used;) {
            before = part;
            for (int32_t i = 0; i < len; ++i) {
                const VarSet m = fam_(off + i);
                if (m & part) part |= m;
            }
        }
        if (part == used) {
            p = len == 1 ? allFailVal<Nodes>(fam_(off)) : this->part<Nodes>(off, len, used);
        } else {
            const int32_t base = famTop_;
            if (!room(len)) return VFALSE;
            int32_t n = 0;
            for (int32_t i = 0; i < len; ++i)
                if (fam_(off + i) & part) fam_(base + n++) = fam_(off + i);
            const int32_t nin = n;
            for (int32_t i = 0; i < len; ++i)
                if (!(fam_(off + i) & part)) fam_(base + n++) = fam_(off + i);
            famTop_ = base + n;
            const Val a = nin == 1 ? allFailVal<Nodes>(fam_(base)) : this->part<Nodes>(base, nin, part);
            const Val b = budget_->stopped() ? VFALSE : family<Nodes>(base + nin, n - nin);
            famTop_ = base;
            if (budget_->stopped()) return VFALSE;
            p = Val{a.p + (1.0 - a.p) * b.p, node<Nodes>(JOIN, a.n, b.n)};
        }
    }
    if (budget_->stopped()) return VFALSE;
    if (single == 0) return p;
    const double any = anyFail(single, q_);
    return Val{any + (1.0 - any) * p.p, node<Nodes>(ANYFAIL, p.n, low32(single), high32(single))};
}

// Every variable of one set fails.
template <bool Nodes>
Val ComponentCount::allFailVal(VarSet m) {
    return Val{allFail(m, q_), node<Nodes>(ALLFAIL, low32(m), high32(m))};
}

}  // namespace ft::erac
