// Conjunction of two binary decision diagrams with complement edges
// (Bryant 1986; Brace-Rudell-Bryant 1990): the recursive part, taken on a
// cache miss.
#include "dd/Bdd.h"

namespace ft::dd {

[[gnu::noinline]] Edge bandMiss(Manager& m, Edge f, Edge g, CacheEntry* e) {
    if (!m.ok()) return kFalse;
    m.tick();
    const uint32_t vf = m.level(f), vg = m.level(g);
    const uint32_t v = vf < vg ? vf : vg;
    Edge f1, f0, g1, g0;
    bcofactors(m, f, v, f1, f0);
    bcofactors(m, g, v, g1, g0);
    const Edge hi = band(m, f1, g1);
    const Edge r = m.bmake(v, hi, band(m, f0, g0));
    m.put(e, Op::band, f, g, 0, r);
    return r;
}

}  // namespace ft::dd
