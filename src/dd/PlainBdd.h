// Plain reduced ordered binary decision diagrams (Bryant 1986), without
// complement edges, in the manager's node store: the node maker with only
// the rule hi == lo, the disjunction with its terminal cases and cache hits
// inline (the recursive part in PlainOr.cpp), and the probability of every
// node by Shannon expansion, children first (PlainProbability.cpp).
//
// A plain edge is a node index and is never complemented: node 0 is false
// (kPlainFalse), node 1 true (kPlainTrue). For a fixed variable order the
// diagram of a function is unique, and so is every node's probability
// p = q p(hi) + (1 - q) p(lo), computed in that order of operations: the
// value does not depend on the cache, the table sizes or the order in which
// the nodes were made. Plain and complemented BDD nodes must not be mixed
// in one diagram (node 1 means true here, nothing there).
#pragma once
#include <cstdint>

#include "dd/Manager.h"

namespace ft::dd {

constexpr Edge kPlainFalse = 0;
constexpr Edge kPlainTrue = 1;

// The cache operation of the plain disjunction.
constexpr Op kPlainOrOp = Op::firstUserOp;

// The node (level, hi, lo): hi when hi == lo. hi and lo lie below level.
// kPlainFalse once the status is not ok.
inline Edge pmake(Manager& m, uint32_t level, Edge hi, Edge lo) {
    FT_DD_ASSERT(!isComplement(hi) && !isComplement(lo));
    // With regular children the manager's maker applies no other rule.
    return m.bmake(level, hi, lo);
}

Edge porMiss(Manager& m, Edge f, Edge g, CacheEntry* e);

// f or g; kPlainFalse once the status is not ok.
inline Edge por(Manager& m, Edge f, Edge g) {
    if (f == kPlainTrue || g == kPlainTrue) return kPlainTrue;
    if (f == kPlainFalse) return g;
    if (g == kPlainFalse || f == g) return f;
    if (f > g) {
        const Edge t = f;
        f = g;
        g = t;
    }
    uint32_t r;
    CacheEntry* e = m.lookup(kPlainOrOp, f, g, 0, r);
    if (e == nullptr) return r;
    return porMiss(m, f, g, e);
}

// Probabilities of the nodes from..to - 1 (children first) into value, from
// q[level], the probability that the variable of each level holds (takes
// the hi edge); the entries of the nodes below from must already be there
// (from = 0 starts with the terminals; slices let the caller poll between
// them).
void pnodeValues(const Manager& m, const double* q, double* value, uint32_t from, uint32_t to);

}  // namespace ft::dd
