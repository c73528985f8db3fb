// The sizes of the sets of ZBDD families as bit masks (bit s: the family
// holds a set of s members; bit 63: of 63 or more), children first, after
// the counting recursion of Minato 1993: sizes(v f1 + f0) = sizes(f0) |
// sizes(f1) << 1.
#include "dd/Zdd.h"

namespace ft::dd {

void zsizeMasks(const Manager& m, uint64_t* mask, uint32_t from, uint32_t to) {
    constexpr uint64_t kTop = uint64_t(1) << 63;
    if (from == 0) {
        mask[0] = 0;
        mask[1] = 1;
        from = 2;
    }
    for (uint32_t n = from; n < to; ++n) {
        const Node& x = m.node(n);
        FT_DD_ASSERT(x.hi < n && x.lo < n);
        const uint64_t h = mask[x.hi];
        mask[n] = mask[x.lo] | h << 1 | (h & kTop);
    }
}

}  // namespace ft::dd
