// Number of the sets of exactly k members in a family on a zero-suppressed
// diagram (Minato 1993), saturating: the recursive part.
#include "dd/Zdd.h"

namespace ft::dd {

[[gnu::noinline]] int32_t zcountMiss(Manager& m, Edge f, int32_t k, CacheEntry* e) {
    m.tick();
    const int64_t n = int64_t(zcount(m, m.hi(f), k - 1)) + zcount(m, m.lo(f), k);
    const int32_t r = n < kCountCap ? int32_t(n) : kCountCap;
    m.put(e, Op::zcount, f, 0, uint32_t(k), uint32_t(r));
    return r;
}

}  // namespace ft::dd
