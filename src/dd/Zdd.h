// Operations on zero-suppressed decision diagrams of families of sets
// (Minato 1993; the minimisation and the removal of supersets after Rauzy
// 1993). Each answers its terminal cases and cache hits inline here; only a
// cache miss enters its recursive part (the ...Miss functions, in the file
// named after the operation). Once the manager's status leaves ok the
// results are meaningless (kEmpty on the way out) and are not cached.
#pragma once
#include <cstdint>

#include "dd/Manager.h"

namespace ft::dd {

Edge zunionMiss(Manager& m, Edge f, Edge g, CacheEntry* e);
Edge ztruncateMiss(Manager& m, Edge f, int32_t k, CacheEntry* e);
Edge zproductMiss(Manager& m, Edge f, Edge g, int32_t k, CacheEntry* e);
Edge zwithoutMiss(Manager& m, Edge f, Edge g, CacheEntry* e);
Edge zdifferenceMiss(Manager& m, Edge f, Edge g, CacheEntry* e);
Edge zminimalMiss(Manager& m, Edge f, CacheEntry* e);
int32_t zcountMiss(Manager& m, Edge f, int32_t k, CacheEntry* e);

// Counts saturate here.
constexpr int32_t kCountCap = 1 << 30;

// The family of the single set {level}.
inline Edge zsingleton(Manager& m, uint32_t level) { return m.zmake(level, kBase, kEmpty); }

// The sets of f or of g.
inline Edge zunion(Manager& m, Edge f, Edge g) {
    if (f == kEmpty) return g;
    if (g == kEmpty || f == g) return f;
    if (f > g) {
        const Edge t = f;
        f = g;
        g = t;
    }
    uint32_t r;
    CacheEntry* e = m.lookup(Op::zunion, f, g, 0, r);
    if (e == nullptr) return r;
    return zunionMiss(m, f, g, e);
}

// The sets of f with at most k members.
inline Edge ztruncate(Manager& m, Edge f, int32_t k) {
    if (m.maxSize(f) <= k) return f;
    if (m.minSize(f) > k) return kEmpty;
    if (k <= 0) return m.hasEmpty(f) ? kBase : kEmpty;
    uint32_t r;
    CacheEntry* e = m.lookup(Op::ztruncate, f, 0, uint32_t(k), r);
    if (e == nullptr) return r;
    return ztruncateMiss(m, f, k, e);
}

// Every union of a set of f with a set of g that has at most k members.
inline Edge zproduct(Manager& m, Edge f, Edge g, int32_t k) {
    if (f == kEmpty || g == kEmpty) return kEmpty;
    if (f == kBase) return ztruncate(m, g, k);
    if (g == kBase) return ztruncate(m, f, k);
    if (k <= 0) return m.hasEmpty(f) && m.hasEmpty(g) ? kBase : kEmpty;
    if (m.minSize(f) > k || m.minSize(g) > k) return kEmpty;
    if (f > g) {
        const Edge t = f;
        f = g;
        g = t;
    }
    uint32_t r;
    CacheEntry* e = m.lookup(Op::zproduct, f, g, uint32_t(k), r);
    if (e == nullptr) return r;
    return zproductMiss(m, f, g, k, e);
}

// The sets of f that contain no set of g.
inline Edge zwithout(Manager& m, Edge f, Edge g) {
    if (f == kEmpty || g == kEmpty) return f;
    if (f == g || g == kBase) return kEmpty;
    if (f == kBase) return m.hasEmpty(g) ? kEmpty : kBase;
    if (m.minSize(g) > m.maxSize(f)) return f;  // every set of g is larger than those of f
    uint32_t r;
    CacheEntry* e = m.lookup(Op::zwithout, f, g, 0, r);
    if (e == nullptr) return r;
    return zwithoutMiss(m, f, g, e);
}

// The sets of f that are not sets of g.
inline Edge zdifference(Manager& m, Edge f, Edge g) {
    if (f == kEmpty || f == g) return kEmpty;
    if (g == kEmpty) return f;
    uint32_t r;
    CacheEntry* e = m.lookup(Op::zdifference, f, g, 0, r);
    if (e == nullptr) return r;
    return zdifferenceMiss(m, f, g, e);
}

// The minimal sets of f (those that contain no other set of f).
inline Edge zminimal(Manager& m, Edge f) {
    if (f <= kBase) return f;
    uint32_t r;
    CacheEntry* e = m.lookup(Op::zminimal, f, 0, 0, r);
    if (e == nullptr) return r;
    return zminimalMiss(m, f, e);
}

// Number of sets of f with exactly k members (saturating at kCountCap).
// Counting creates no nodes and stops at nothing.
inline int32_t zcount(Manager& m, Edge f, int32_t k) {
    if (f == kEmpty || k < 0) return 0;
    if (f == kBase) return k == 0 ? 1 : 0;
    if (k == 0) return m.hasEmpty(f) ? 1 : 0;
    uint32_t r;
    CacheEntry* e = m.lookup(Op::zcount, f, 0, uint32_t(k), r);
    if (e == nullptr) return int32_t(r);
    return zcountMiss(m, f, k, e);
}

// The sizes of the sets of the families of nodes from..to - 1 into mask
// (bit s: a set of s members; bit 63: of 63 or more), from those of the
// nodes below from, which must be there already (from = 0: all nodes).
// mask needs an entry for every node in use.
void zsizeMasks(const Manager& m, uint64_t* mask, uint32_t from, uint32_t to);

}  // namespace ft::dd
