// Disjunction of two plain reduced ordered binary decision diagrams (Bryant
// 1986): the recursive part, taken on a cache miss. The lo cofactors are
// joined before the hi ones.
#include "dd/PlainBdd.h"

namespace ft::dd {

[[gnu::noinline]] Edge porMiss(Manager& m, Edge f, Edge g, CacheEntry* e) {
    if (!m.ok()) return kPlainFalse;
    m.tick();
    if (!m.ok()) return kPlainFalse;
    // Copies: the node store may move while the children are made.
    const Node nf = m.node(f), ng = m.node(g);
    const uint32_t vf = nf.word & kTerminalLevel, vg = ng.word & kTerminalLevel;
    uint32_t v;
    Edge lo, hi;
    if (vf == vg) {
        v = vf;
        lo = por(m, nf.lo, ng.lo);
        hi = por(m, nf.hi, ng.hi);
    } else if (vf < vg) {
        v = vf;
        lo = por(m, nf.lo, g);
        hi = por(m, nf.hi, g);
    } else {
        v = vg;
        lo = por(m, f, ng.lo);
        hi = por(m, f, ng.hi);
    }
    if (!m.ok()) return kPlainFalse;
    const Edge r = pmake(m, v, hi, lo);
    if (!m.ok()) return kPlainFalse;
    m.put(e, kPlainOrOp, f, g, 0, r);
    return r;
}

}  // namespace ft::dd
