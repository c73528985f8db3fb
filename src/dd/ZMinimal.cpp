// Minimisation of a family of sets: the sets that contain no other set of
// the family, on zero-suppressed diagrams (Rauzy 1993: minimal(v f1 + f0) =
// v (minimal(f1) without minimal(f0)) + minimal(f0)): the recursive part.
#include "dd/Zdd.h"

namespace ft::dd {

[[gnu::noinline]] Edge zminimalMiss(Manager& m, Edge f, CacheEntry* e) {
    if (!m.ok()) return kEmpty;
    m.tick();
    const Edge lo = zminimal(m, m.lo(f));
    const Edge hi = zwithout(m, zminimal(m, m.hi(f)), lo);
    const Edge r = m.zmake(m.level(f), hi, lo);
    m.put(e, Op::zminimal, f, 0, 0, r);
    // A minimal family is its own minimum.
    if (r != f) m.putAt(Op::zminimal, r, 0, 0, r);
    return r;
}

}  // namespace ft::dd
