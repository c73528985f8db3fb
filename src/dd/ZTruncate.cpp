// Truncation of a family of sets to the sets of at most k members on a
// zero-suppressed diagram (Minato 1993; the bound on the set sizes kept in
// every node ends the recursion early): the recursive part.
#include "dd/Zdd.h"

namespace ft::dd {

[[gnu::noinline]] Edge ztruncateMiss(Manager& m, Edge f, int32_t k, CacheEntry* e) {
    if (!m.ok()) return kEmpty;
    m.tick();
    const Edge hi = ztruncate(m, m.hi(f), k - 1);
    const Edge r = m.zmake(m.level(f), hi, ztruncate(m, m.lo(f), k));
    m.put(e, Op::ztruncate, f, 0, uint32_t(k), r);
    return r;
}

}  // namespace ft::dd
