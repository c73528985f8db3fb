// Union of two families of sets on zero-suppressed diagrams (Minato 1993):
// the recursive part, taken on a cache miss.
#include "dd/Zdd.h"

namespace ft::dd {

[[gnu::noinline]] Edge zunionMiss(Manager& m, Edge f, Edge g, CacheEntry* e) {
    if (!m.ok()) return kEmpty;
    m.tick();
    const uint32_t vf = m.level(f), vg = m.level(g);
    Edge r;
    if (vf < vg) r = m.zmake(vf, m.hi(f), zunion(m, m.lo(f), g));
    else if (vg < vf) r = m.zmake(vg, m.hi(g), zunion(m, f, m.lo(g)));
    else r = m.zmake(vf, zunion(m, m.hi(f), m.hi(g)), zunion(m, m.lo(f), m.lo(g)));
    m.put(e, Op::zunion, f, g, 0, r);
    return r;
}

}  // namespace ft::dd
