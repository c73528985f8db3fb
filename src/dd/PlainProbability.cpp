// Probability of the nodes of a plain reduced ordered binary decision
// diagram by Shannon expansion, children first (Bryant 1986):
// p(n) = q p(hi) + (1 - q) p(lo).
#include "dd/PlainBdd.h"

namespace ft::dd {

void pnodeValues(const Manager& m, const double* q, double* value, uint32_t from, uint32_t to) {
    if (from == 0) {
        value[0] = 0.0;  // false
        value[1] = 1.0;  // true
        from = 2;
    }
    for (uint32_t n = from; n < to; ++n) {
        const Node& x = m.node(n);
        const double qv = q[x.word & kTerminalLevel];
        value[n] = qv * value[x.hi] + (1.0 - qv) * value[x.lo];
    }
}

}  // namespace ft::dd
