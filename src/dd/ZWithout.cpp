// Removal of supersets: the sets of f that contain no set of g, on
// zero-suppressed diagrams (the "without" operator of Rauzy 1993): the
// recursive part.
#include "dd/Zdd.h"

namespace ft::dd {

[[gnu::noinline]] Edge zwithoutMiss(Manager& m, Edge f, Edge g, CacheEntry* e) {
    if (!m.ok()) return kEmpty;
    m.tick();
    const uint32_t vf = m.level(f), vg = m.level(g);
    Edge r;
    if (vg < vf) {
        // Sets of g holding vg contain no set of f's.
        r = zwithout(m, f, m.lo(g));
    } else if (vf < vg) {
        const Edge hi = zwithout(m, m.hi(f), g);
        r = m.zmake(vf, hi, zwithout(m, m.lo(f), g));
    } else {
        const Edge hi = zwithout(m, zwithout(m, m.hi(f), m.hi(g)), m.lo(g));
        r = m.zmake(vf, hi, zwithout(m, m.lo(f), m.lo(g)));
    }
    m.put(e, Op::zwithout, f, g, 0, r);
    return r;
}

}  // namespace ft::dd
