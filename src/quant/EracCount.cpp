// Component counting of a monotone family of minimal cut sets, in the way of
// weighted model counters (Bayardo and Pehoushek 2000; Sang, Beame and Kautz
// 2005; Thurley 2006, sharpSAT, on component caching): a family is split into
// components that share no variable (independent, so P(A or B) = a + (1 - a) b),
// single cut sets make their variable fail at once or work from there on,
// and a component branches on its most shared variable (P = q P(fails) +
// (1 - q) P(works)); after a variable fails, the cut sets that become
// supersets of others are absorbed, so every family stays minimal and is its
// own canonical key: the value cache is keyed by the sorted sets.
#include "quant/EracCount.h"

#include <algorithm>
#include <bit>
#include <cstring>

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

uint64_t hashFamily(const VarSet* m, int32_t len) {
    uint64_t h = 0x9E3779B97F4A7C15ull ^ uint64_t(len);
    for (int32_t i = 0; i < len; ++i) {
        h = (h ^ m[i]) * 0xBF58476D1CE4E5B9ull;
        h ^= h >> 31;
    }
    h *= 0x94D049BB133111EBull;
    return h ^ (h >> 29);
}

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

const ComponentCount::Entry* ComponentCount::lookup(uint64_t hash, int32_t off, int32_t len) const {
    const int s0 = int(hash & (COUNTCACHE - 1));
    for (int slot : {s0, s0 ^ 1}) {
        const Entry& e = cache_(slot);
        if (e.stamp == stamp_ && e.hash == hash && e.len == len &&
            std::memcmp(&keys_.v[e.key], &fam_.v[off], sizeof(VarSet) * std::size_t(len)) == 0)
            return &e;
    }
    return nullptr;
}

void ComponentCount::remember(uint64_t hash, int32_t off, int32_t len, Val v) {
    if (len > KEYPOOL) return;
    if (keyTop_ + len > KEYPOOL) {
        // The keys are full: a new generation forgets every value.
        if (++stamp_ == 0) {
            for (int i = 0; i < COUNTCACHE; ++i) cache_(i).stamp = 0;
            stamp_ = 1;
        }
        keyTop_ = 0;
    }
    const int s0 = int(hash & (COUNTCACHE - 1));
    const int slot = cache_(s0).stamp != stamp_ ? s0 : s0 ^ 1;
    std::memcpy(&keys_.v[keyTop_], &fam_.v[off], sizeof(VarSet) * std::size_t(len));
    cache_(slot) = Entry{hash, keyTop_, len, v.p, v.n, stamp_};
    keyTop_ += len;
}

Val ComponentCount::count() {
    if (++stamp_ == 0) {
        for (int i = 0; i < COUNTCACHE; ++i) cache_(i).stamp = 0;
        stamp_ = 1;
    }
    keyTop_ = 0;
    const int32_t n = nroot_;
    for (int32_t j = 0; j < n; ++j) fam_(j) = root_(j + 1);
    famTop_ = n;
    const Val p = n > 0 && fam_(0) == 0 ? VTRUE
                  : nodes_ ? family<true>(0, n)
                           : family<false>(0, n);
    famTop_ = 0;
    return p;
}

Val ComponentCount::run(const double* q, NodeTable* nodes, Budget& budget) {
    for (int v = 0; v < MAXVAR64; ++v) q_[v] = q[v];
    budget_ = &budget;
    budget.start();
    expansions_ = 0;
    nodes_ = nodes;
    const Val p = count();
    budget_ = nullptr;
    return p;
}

// P of a minimal family (none empty) in fam_(off ..), which it may reorder.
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
    const Val p = len > 0 ? split<Nodes>(off, len) : VFALSE;
    if (budget_->stopped()) return VFALSE;
    if (single == 0) return p;
    const double any = anyFail(single, q_);
    return Val{any + (1.0 - any) * p.p, node<Nodes>(ANYFAIL, p.n, low32(single), high32(single))};
}

// The components of a family without single cut sets, each counted apart.
template <bool Nodes>
Val ComponentCount::split(int32_t off, int32_t len) {
    VarSet used = 0;
    VarSet nbr[MAXVAR64];
    for (int32_t i = 0; i < len; ++i) used |= fam_(off + i);
    for (VarSet s = used; s != 0; s &= s - 1) nbr[std::countr_zero(s)] = 0;
    for (int32_t i = 0; i < len; ++i) {
        const VarSet m = fam_(off + i);
        for (VarSet s = m; s != 0; s &= s - 1) nbr[std::countr_zero(s)] |= m;
    }
    VarSet comp[MAXVAR64 / 2];
    int ncomp = 0;
    for (VarSet rest = used; rest != 0;) {
        VarSet c = rest & (~rest + 1);
        for (VarSet todo = c; todo != 0;) {
            const VarSet add = nbr[std::countr_zero(todo)] & ~c;
            todo &= todo - 1;
            c |= add;
            todo |= add;
        }
        comp[ncomp++] = c;
        rest &= ~c;
    }
    if (ncomp == 1) return part<Nodes>(off, len, used);
    // The sets of each component side by side above the family.
    const int32_t base = famTop_;
    if (!room(len)) return VFALSE;
    int32_t first[MAXVAR64 / 2 + 1];
    int32_t n = 0;
    for (int c = 0; c < ncomp; ++c) {
        first[c] = n;
        for (int32_t i = 0; i < len; ++i)
            if (fam_(off + i) & comp[c]) fam_(base + n++) = fam_(off + i);
    }
    first[ncomp] = n;
    famTop_ = base + n;
    Val acc = VFALSE;
    for (int c = 0; c < ncomp; ++c) {
        const Val v = part<Nodes>(base + first[c], first[c + 1] - first[c], comp[c]);
        if (budget_->stopped()) break;
        acc = c == 0 ? v : Val{acc.p + (1.0 - acc.p) * v.p, node<Nodes>(JOIN, acc.n, v.n)};
    }
    famTop_ = base;
    return budget_->stopped() ? VFALSE : acc;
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

// One component: its variables vars hang together through its sets.
template <bool Nodes>
Val ComponentCount::part(int32_t off, int32_t len, VarSet vars) {
    if (len == 1) {
        const VarSet m = fam_(off);
        return Val{allFail(m, q_), node<Nodes>(ALLFAIL, low32(m), high32(m))};
    }
    const int nvars = std::popcount(vars);
    if (nvars <= ERACLIMITS.tableVars && nvars <= 6) return truthTable<Nodes>(off, len, vars);
    const bool memo = nvars > ERACLIMITS.memoVars;
    uint64_t hash = 0;
    if (memo) {
        std::sort(&fam_.v[off], &fam_.v[off] + len);
        hash = hashFamily(&fam_.v[off], len);
        if (const Entry* e = lookup(hash, off, len)) return Val{e->p, e->node};
    }
    if (budget_->stopped()) return VFALSE;
    if (++expansions_ > int64_t(ERACLIMITS.expansions)) {
        budget_->full();
        return VFALSE;
    }
    if (budget_->poll(POLLSTEPS)) return VFALSE;
    // The most shared variable; among equals the one in the shortest sets
    // (a set of order n adds 1/n), then the lowest.
    int count[MAXVAR64];
    double weight[MAXVAR64];
    for (VarSet s = vars; s != 0; s &= s - 1) {
        count[std::countr_zero(s)] = 0;
        weight[std::countr_zero(s)] = 0.0;
    }
    for (int32_t i = 0; i < len; ++i) {
        const VarSet m = fam_(off + i);
        const double w = 1.0 / double(std::popcount(m));
        for (VarSet s = m; s != 0; s &= s - 1) {
            ++count[std::countr_zero(s)];
            weight[std::countr_zero(s)] += w;
        }
    }
    int x = std::countr_zero(vars);
    for (VarSet s = vars & (vars - 1); s != 0; s &= s - 1) {
        const int v = std::countr_zero(s);
        if (weight[v] > weight[x] || (weight[v] == weight[x] && count[v] > count[x])) x = v;
    }
    const VarSet bx = VarSet(1) << x;

    // x fails: the sets with x lose it (none becomes empty, the component has
    // no single sets), and absorb the sets without x that hold what is left.
    const int32_t base = famTop_;
    if (!room(len)) return VFALSE;
    int32_t n1 = 0;
    for (int32_t i = 0; i < len; ++i) {
        const VarSet m = fam_(off + i);
        if (m & bx) fam_(base + n1++) = m & ~bx;
    }
    const int32_t reduced = n1;
    for (int32_t i = 0; i < len; ++i) {
        const VarSet m = fam_(off + i);
        if (m & bx) continue;
        bool absorbed = false;
        for (int32_t j = 0; j < reduced && !absorbed; ++j) absorbed = (fam_(base + j) & ~m) == 0;
        if (!absorbed) fam_(base + n1++) = m;
    }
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
    if (memo) remember(hash, off, len, r);
    return r;
}

}  // namespace ft::erac
