// Difference of two families of sets (the sets of f that are not sets of g)
// on zero-suppressed diagrams (Minato 1993): the recursive part.
#include "dd/Zdd.h"

namespace ft::dd {

[[gnu::noinline]] Edge zdifferenceMiss(Manager& m, Edge f, Edge g, CacheEntry* e) {
    if (!m.ok()) return kEmpty;
    m.tick();
    const uint32_t vf = m.level(f), vg = m.level(g);
    Edge r;
    if (vf < vg) {
        r = m.zmake(vf, m.hi(f), zdifference(m, m.lo(f), g));
    } else if (vg < vf) {
        r = zdifference(m, f, m.lo(g));
    } else {
        const Edge hi = zdifference(m, m.hi(f), m.hi(g));
        r = m.zmake(vf, hi, zdifference(m, m.lo(f), m.lo(g)));
    }
    m.put(e, Op::zdifference, f, g, 0, r);
    return r;
}

}  // namespace ft::dd
