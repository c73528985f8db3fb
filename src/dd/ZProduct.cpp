// Product of two families of sets (every union of a set of one with a set
// of the other) truncated to k members, on zero-suppressed diagrams
// (Minato 1993, with the truncation of Rauzy 1993): the recursive part.
#include "dd/Zdd.h"

namespace ft::dd {

[[gnu::noinline]] Edge zproductMiss(Manager& m, Edge f, Edge g, int32_t k, CacheEntry* e) {
    if (!m.ok()) return kEmpty;
    m.tick();
    const uint32_t vf = m.level(f), vg = m.level(g);
    const uint32_t v = vf < vg ? vf : vg;
    const Edge f1 = vf == v ? m.hi(f) : kEmpty, f0 = vf == v ? m.lo(f) : f;
    const Edge g1 = vg == v ? m.hi(g) : kEmpty, g0 = vg == v ? m.lo(g) : g;
    // (v f1 + f0)(v g1 + g0) = v (f1 (g1 + g0) + f0 g1) + f0 g0
    const Edge a = zproduct(m, f1, zunion(m, g1, g0), k - 1);
    const Edge b = zproduct(m, f0, g1, k - 1);
    const Edge hi = zunion(m, a, b);
    const Edge r = m.zmake(v, hi, zproduct(m, f0, g0, k));
    m.put(e, Op::zproduct, f, g, uint32_t(k), r);
    return r;
}

}  // namespace ft::dd
