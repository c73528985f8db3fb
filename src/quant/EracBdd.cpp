// The ordered binary decision diagram of a family of cut sets (Bryant 1986):
// hash-consed nodes in a unique table, the OR of the cubes with a result
// cache, shortest cut sets first, the variables ordered by their weight in
// the cut sets; afterwards only the nodes below the root are kept.
#include "quant/EracBdd.h"

#include <bit>

namespace ft::erac {

namespace {

constexpr int32_t POLLSTEPS = 16384;  // OR steps between polls
constexpr uint32_t HASHSTART = 4096;

}  // namespace

uint32_t OrderedDiagram::bucketOf(const Node& x) const {
    return mix(uint32_t(x.lev), uint32_t(x.lo), uint32_t(x.hi)) & hmask_;
}

// Doubles the buckets in use (and the cache with them) and relinks the
// nodes, so that a small diagram clears and touches only a small part of them.
void OrderedDiagram::grow() {
    const uint32_t nb = (hmask_ + 1) * 2;
    for (uint32_t b = 0; b < nb; ++b) hash_(int(b)) = 0;
    hmask_ = nb - 1;
    for (int32_t n = 2; n < nodes_->count; ++n) {
        const uint32_t b = bucketOf(nodes_->node(n));
        nodes_->node(n).next = hash_(int(b));
        hash_(int(b)) = n;
    }
    const uint32_t nc = nb / 2 < uint32_t(BDDCACHE) ? nb / 2 : uint32_t(BDDCACHE);
    if (nc - 1 > cmask_) {
        for (uint32_t c = cmask_ + 1; c < nc; ++c) memo_(int(c)) = Memo{0, 0, 0};
        cmask_ = nc - 1;
    }
}

int32_t OrderedDiagram::make(int32_t lev, int32_t lo, int32_t hi) {
    if (lo == hi) return lo;
    if (uint32_t(nodes_->count) > hmask_ && hmask_ + 1 < uint32_t(BDDBUCKETS)) grow();
    const uint32_t h = mix(uint32_t(lev), uint32_t(lo), uint32_t(hi)) & hmask_;
    for (int32_t n = hash_(int(h)); n != 0; n = nodes_->node(n).next) {
        const Node& x = nodes_->node(n);
        if (x.lev == lev && x.lo == lo && x.hi == hi) return n;
    }
    if (nodes_->count >= MAXBDD || nodes_->count >= limit_) {
        budget_->full();
        return 0;
    }
    const int32_t n = nodes_->count++;
    nodes_->node(n) = Node{lo, hi, hash_(int(h)), lev};
    hash_(int(h)) = n;
    return n;
}

// The diagram of (a or b); 0 at once once the build has stopped.
int32_t OrderedDiagram::disjoin(int32_t a, int32_t b) {
    if (a == 1 || b == 1) return 1;
    if (a == 0) return b;
    if (b == 0 || a == b) return a;
    if (a > b) {
        const int32_t t = a;
        a = b;
        b = t;
    }
    const int slot = int(mix(uint32_t(a), uint32_t(b), 0u) & cmask_);
    {
        const Memo& m = memo_(slot);
        if (m.a == a && m.b == b) return m.r;
    }
    if (budget_->stopped()) return 0;
    if (budget_->poll(POLLSTEPS)) return 0;
    const Node na = nodes_->node(a);
    const Node nb = nodes_->node(b);
    int32_t lev, lo, hi;
    if (na.lev == nb.lev) {
        lev = na.lev;
        lo = disjoin(na.lo, nb.lo);
        hi = disjoin(na.hi, nb.hi);
    } else if (na.lev < nb.lev) {
        lev = na.lev;
        lo = disjoin(na.lo, b);
        hi = disjoin(na.hi, b);
    } else {
        lev = nb.lev;
        lo = disjoin(a, nb.lo);
        hi = disjoin(a, nb.hi);
    }
    if (budget_->stopped()) return 0;
    const int32_t r = make(lev, lo, hi);
    if (budget_->stopped()) return 0;
    memo_(slot) = Memo{a, b, r};
    return r;
}

// Variable order: the variables that weigh most in the cut sets first (a cut
// set of order n adds 1/n to each of its variables), ties by number. Short
// cut sets then decide near the top and absorb the longer ones below them.
void OrderedDiagram::order(const VarSet* sets, int n, int nv) {
    double weight[MAXVAR64] = {};
    for (int k = 0; k < n; ++k) {
        const double w = 1.0 / double(std::popcount(sets[k]));
        for (VarSet s = sets[k]; s != 0; s &= s - 1) weight[std::countr_zero(s)] += w;
    }
    for (int v = 0; v < nv; ++v) levvar_(v) = int16_t(v + 1);
    // Insertion sort of at most 64 entries, stable for equal weights.
    for (int i = 1; i < nv; ++i) {
        const int16_t x = levvar_(i);
        int j = i;
        while (j > 0 && weight[levvar_(j - 1) - 1] < weight[x - 1]) {
            levvar_(j) = levvar_(j - 1);
            --j;
        }
        levvar_(j) = x;
    }
    for (int l = 0; l < nv; ++l) varlev_(levvar_(l)) = l;
}

void OrderedDiagram::build(const VarSet* sets, int n, int nv, NodeTable& nodes, int32_t limit,
                           Budget& budget) {
    nodes_ = &nodes;
    budget_ = &budget;
    limit_ = limit;
    order(sets, n, nv);
    hmask_ = HASHSTART - 1;
    cmask_ = HASHSTART / 2 - 1;
    for (uint32_t b = 0; b <= hmask_; ++b) hash_(int(b)) = 0;
    for (uint32_t c = 0; c <= cmask_; ++c) memo_(int(c)) = Memo{0, 0, 0};
    nodes.clear();
    budget.start();

    // Counting sort of the cut sets by order, stable.
    int start[MAXVAR64 + 2] = {};
    for (int k = 0; k < n; ++k) ++start[std::popcount(sets[k]) + 1];
    for (int len = 1; len <= MAXVAR64 + 1; ++len) start[len] += start[len - 1];
    for (int k = 0; k < n; ++k) seq_(start[std::popcount(sets[k])]++) = int16_t(k);
    int32_t f = 0;
    for (int i = 0; i < n && !budget.stopped(); ++i) {
        const VarSet c = sets[seq_(i)];
        VarSet levels = 0;
        for (VarSet s = c; s != 0; s &= s - 1) levels |= VarSet(1) << varlev_(std::countr_zero(s) + 1);
        int32_t cube = 1;
        for (VarSet s = levels; s != 0 && !budget.stopped();) {
            const int l = 63 - std::countl_zero(s);
            cube = make(l, 0, cube);
            s &= ~(VarSet(1) << l);
        }
        if (!budget.stopped()) f = disjoin(f, cube);
    }
    if (budget.stopped()) return;

    // Keep only the nodes below the root, renumbered in the same order.
    for (int32_t i = 0; i <= f; ++i) hash_(i) = -1;
    hash_(0) = 0;
    hash_(1) = 1;
    if (f > 1) hash_(f) = 0;
    for (int32_t i = f; i >= 2; --i) {
        if (hash_(i) < 0) continue;
        const Node& x = nodes.node(i);
        if (hash_(x.lo) < 0) hash_(x.lo) = 0;
        if (hash_(x.hi) < 0) hash_(x.hi) = 0;
    }
    int32_t m = 2;
    for (int32_t i = 2; i <= f; ++i) {
        if (hash_(i) < 0) continue;
        const Node x = nodes.node(i);
        nodes.node(m) = Node{hash_(x.lo), hash_(x.hi), 0, x.lev};
        hash_(i) = m++;
    }
    root_ = f > 1 ? m - 1 : f;
    nodes.count = m;
}

}  // namespace ft::erac
