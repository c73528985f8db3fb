// Probability of the functions of binary decision diagrams with complement
// edges by Shannon expansion, children first (Bryant 1986): p(n) = q p(hi)
// + (1 - q) p(lo), and the same for 1 - p(n) from the complements, so that
// each node keeps the smaller of the two without a subtraction.
#include "dd/Bdd.h"

namespace ft::dd {

namespace {
// p and 1 - p of an edge from the stored entry of its node.
inline void both(Edge e, const double* value, double& p, double& np) {
    const double v = value[indexOf(e)];
    const bool stored1m = std::signbit(v);
    const double a = stored1m ? -v : v;
    const double b = 1.0 - a;  // the larger of the two: no digits lost
    const bool flip = stored1m != isComplement(e);
    p = flip ? b : a;
    np = flip ? a : b;
}
}  // namespace

void bnodeValues(const Manager& m, const double* q, double* value, uint32_t from, uint32_t to) {
    if (from == 0) {
        value[0] = 0.0;  // false
        value[1] = 0.0;  // not a BDD node
        from = 2;
    }
    for (uint32_t n = from; n < to; ++n) {
        const Node& x = m.node(n);
        const uint32_t lev = x.word & kTerminalLevel;
        const double qv = q[lev], nq = 1.0 - qv;
        double ph, nph, pl, npl;
        both(x.hi, value, ph, nph);
        both(x.lo, value, pl, npl);
        const double p = qv * ph + nq * pl;
        const double np = qv * nph + nq * npl;
        value[n] = p <= np ? p : -np;
    }
}

}  // namespace ft::dd
