// Operations on binary decision diagrams with complement edges (Bryant
// 1986; Brace-Rudell-Bryant 1990): conjunction with its terminal cases and
// cache hits inline (the recursive part in BddAnd.cpp), and from it the
// negation and disjunction; the probability of a diagram from
// the probabilities of its variables (BddProbability.cpp).
#pragma once
#include <cmath>
#include <cstdint>

#include "dd/Manager.h"

namespace ft::dd {

Edge bandMiss(Manager& m, Edge f, Edge g, CacheEntry* e);

inline Edge bnot(Edge f) { return f ^ kComplement; }

// The BDD of variable level: true where it is.
inline Edge bvar(Manager& m, uint32_t level) { return m.bmake(level, kTrue, kFalse); }

inline Edge band(Manager& m, Edge f, Edge g) {
    if (f == kFalse || g == kFalse || f == bnot(g)) return kFalse;
    if (f == kTrue || f == g) return g;
    if (g == kTrue) return f;
    if (f > g) {
        const Edge t = f;
        f = g;
        g = t;
    }
    uint32_t r;
    CacheEntry* e = m.lookup(Op::band, f, g, 0, r);
    if (e == nullptr) return r;
    return bandMiss(m, f, g, e);
}

inline Edge bor(Manager& m, Edge f, Edge g) { return bnot(band(m, bnot(f), bnot(g))); }

// The two cofactors of f at level v (f itself when its top lies below v).
inline void bcofactors(const Manager& m, Edge f, uint32_t v, Edge& f1, Edge& f0) {
    if (m.level(f) != v) {
        f1 = f0 = f;
        return;
    }
    const Edge c = f & kComplement;
    f1 = m.hi(f) ^ c;
    f0 = m.lo(f) ^ c;
}

// Probabilities of the nodes from..to - 1 (children first) into value, from
// q[level], the probability that the variable of each level holds; value
// needs an entry for every node in use and the entries of nodes below from
// must already be there (call with from = 0 for the whole diagram, or in
// slices to poll between them). An entry holds the smaller of the
// probability p of the node's function and 1 - p, as +p or as -(1 - p), so
// that neither loses digits to a subtraction: both come from sums of
// products of nonnegative terms.
void bnodeValues(const Manager& m, const double* q, double* value, uint32_t from, uint32_t to);

// The probability of f from the node values (bnodeValues).
inline double bprobability(Edge f, const double* value) {
    const double v = value[indexOf(f)];
    const bool stored1m = std::signbit(v);  // the entry holds 1 - p
    const double a = stored1m ? -v : v;
    return stored1m != isComplement(f) ? 1.0 - a : a;
}

}  // namespace ft::dd
