// Component counting of a monotone family of minimal cut sets, in the way of
// weighted model counters (Bayardo and Pehoushek 2000; Sang, Beame and Kautz
// 2005; Thurley 2006, sharpSAT, on component caching): a family is split into
// parts that share no variable (independent, so P(A or B) = a + (1 - a) b),
// single cut sets make their variable fail at once or work from there on,
// parts of at most six variables are summed over their truth table, and a
// part branches on the variable that weighs most in its sets (P = q P(fails)
// + (1 - q) P(works)). A part's sets are those of the prepared ones that meet
// its variables C and hold no variable fixed working, cut down to C (every
// other variable of them has failed), so its value depends only on C and on
// the working variables among those sharing a set with C: that pair of sets
// is the exact key of the value cache (a lost entry only costs time).
#include "quant/EracCount.h"

#include <bit>
#include <initializer_list>

namespace ft::erac {

namespace {

constexpr int32_t POLLSTEPS = 4096;  // expansions between polls
constexpr Val VFALSE{0.0, 0};
constexpr Val VTRUE{1.0, 1};

// Bit a of PROJ[i] is bit i of a: the truth table of one variable among six.
constexpr uint64_t PROJ[6] = {0xAAAAAAAAAAAAAAAAull, 0xCCCCCCCCCCCCCCCCull, 0xF0F0F0F0F0F0F0F0ull,
                              0xFF00FF00FF00FF00ull, 0xFFFF0000FFFF0000ull, 0xFFFFFFFF00000000ull};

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
    for (int v = 0; v < MAXVAR64; ++v) nbr_[v] = 0;
    for (int32_t j = 1; j <= kept; ++j)
        for (VarSet s = root_(j); s != 0; s &= s - 1) nbr_[std::countr_zero(s)] |= root_(j);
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
    if (++stamp_ == 0) {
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
    const Val p = n > 0 && fam_(0) == 0 ? VTRUE : nodes ? family<true>(0, n, 0) : family<false>(0, n, 0);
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

// A part whose sets all hang together: at least two sets, none of one
// variable; vars are its variables.
template <bool Nodes>
Val ComponentCount::part(int32_t off, int32_t len, VarSet vars, VarSet work) {
    const int nvars = std::popcount(vars);
    if (nvars <= ERACLIMITS.tableVars && nvars <= 6) return truthTable<Nodes>(off, len, vars);
    VarSet nbr = 0;
    for (VarSet s = vars; s != 0; s &= s - 1) nbr |= nbr_[std::countr_zero(s)];
    const VarSet key = work & nbr;
    const bool memo = nvars > ERACLIMITS.memoVars;
    int s0 = 0;
    if (memo) {
        uint64_t h = (vars * 0x9E3779B97F4A7C15ull) ^ (key * 0xC2B2AE3D27D4EB4Full);
        h ^= h >> 29;
        h *= 0xBF58476D1CE4E5B9ull;
        h ^= h >> 32;
        s0 = int(h & (COUNTCACHE - 1));
        for (int slot : {s0, s0 ^ 1}) {
            const Entry& e = cache_(slot);
            if (e.stamp == stamp_ && e.vars == vars && e.work == key) return Val{e.p, e.node};
        }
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
        const double w = INVORDER[std::popcount(m)];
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
    const Val p1 = family<Nodes>(base, n1, work);
    // x works: the sets without x stay as they are.
    int32_t n0 = 0;
    for (int32_t i = 0; i < len; ++i) {
        const VarSet m = fam_(off + i);
        if (!(m & bx)) fam_(base + n0++) = m;
    }
    famTop_ = base + n0;
    const Val p0 = n0 > 0 && !budget_->stopped() ? family<Nodes>(base, n0, work | bx) : VFALSE;
    famTop_ = base;
    if (budget_->stopped()) return VFALSE;
    const double q = q_[x];
    const Val r{q * p1.p + (1.0 - q) * p0.p, node<Nodes>(x, p0.n, p1.n)};
    if (memo) {
        const int slot = cache_(s0).stamp != stamp_ ? s0 : s0 ^ 1;
        cache_(slot) = Entry{vars, key, r.p, stamp_, r.n};
    }
    return r;
}

// P of a family (none empty) in fam_(off ..), which it may reorder.
template <bool Nodes>
Val ComponentCount::family(int32_t off, int32_t len, VarSet work) {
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
        work |= single;
    }
    Val p = VFALSE;
    if (len > 0) {
        // Parts: the variables of the first set grown by every set that meets
        // them, until nothing changes; when that is not all, the part is set
        // apart and the rest split the same way.
        VarSet used = 0;
        for (int32_t i = 0; i < len; ++i) used |= fam_(off + i);
        VarSet part = fam_(off);
        for (VarSet before = 0; before != part;) {
            before = part;
            for (int32_t i = 0; i < len; ++i) {
                const VarSet m = fam_(off + i);
                if (m & part) part |= m;
            }
        }
        if (part == used) {
            p = len == 1 ? allFailVal<Nodes>(fam_(off)) : this->part<Nodes>(off, len, used, work);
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
            const Val a = nin == 1 ? allFailVal<Nodes>(fam_(base)) : this->part<Nodes>(base, nin, part, work);
            const Val b = budget_->stopped() ? VFALSE : family<Nodes>(base + nin, n - nin, work);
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
