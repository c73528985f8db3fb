// ZCUTSETS: order-truncated minimal cut sets of the gate analysed by a
// zero-suppressed decision diagram, and their placement in walk order.
#include "cutsets/Zcutset.h"

#include <algorithm>
#include <bit>

#include "bridges/Bridges.h"
#include "cutsets/MODLIB.h"
#include "cutsets/Mocbib.h"
#include "cutsets/ifCutIO.h"
#include "formation/Formbib.h"
#include "model/Tables.h"

namespace ft {

namespace {

constexpr int32_t ZMAXNODE = 1 << 20;  // diagram nodes (0 and 1 are the terminals)
constexpr int32_t ZHASH = 1 << 20;     // heads of the unique-node chains
constexpr int32_t ZCACHESZ = 1 << 18;  // entries of the operation cache
constexpr int16_t ZLEAF = 32767;       // variable of the terminals: below every other
constexpr int MAXVAR = IGATMX + 100;   // basic events and modules
constexpr int MAXCODE = MODCODE + 100;
constexpr int MAXW = (MAXCUT + 63) / 64;  // words of one bit row over the sets of one order
constexpr int32_t ZSAT = 1 << 30;      // counts saturate here
constexpr uint32_t POLLMASK = 0x3FFF;  // diagram steps between polls (well below a millisecond)

// A family of code sets: node n stands for {sets of ZHI(n)} each with
// variable ZV(n) added, united with the sets of ZLO(n); 0 is the empty
// family, 1 the family of the empty set. Children always precede parents.
// ZNEXT chains the nodes of one hash head; mn and mx are the sizes of the
// smallest and the largest set of the family (mn = 0: it holds the empty set).
struct ZNode {
    int32_t hi, lo, next;
    int16_t v, mn, mx, spare;
};
Tab0<ZNode, ZMAXNODE> ZN;
Tab0<int32_t, ZHASH> ZHEAD;
inline int16_t& ZV(int32_t n) { return ZN(n).v; }
inline int32_t& ZHI(int32_t n) { return ZN(n).hi; }
inline int32_t& ZLO(int32_t n) { return ZN(n).lo; }
inline int32_t& ZNEXT(int32_t n) { return ZN(n).next; }
// The terminals are records too (variable ZLEAF; 0: no set, 1: the empty set).
inline int16_t MN(int32_t f) { return ZN(f).mn; }
inline int16_t MX(int32_t f) { return ZN(f).mx; }
// An entry of the cache; k = 0 marks an empty one (k holds 8 k + op, op >= 1).
struct alignas(16) ZEntry {
    int32_t a, b, k, r;
};
Tab0<ZEntry, ZCACHESZ> ZCACHE;

// Gate records of the gate analysed, copied before the store overwrites
// TREE: inputs in record order, a gate as its number, an event code as
// minus its variable.
Tab<int16_t, MAXTREE> ZGIN;
Tab<int16_t, IGATMX + 1> ZGOFF, ZGNG, ZGNE, ZGAND, ZCOLOR, ZTOPO, ZUSES;
Tab<int32_t, IGATMX + 1> ZRES, ZPATHB, ZEQ;
Tab<int16_t, IGATMX + 1, 2> ZSTK;
Tab<int16_t, MAXCODE> ZVAROF;   // code -> variable (0: none yet)
Tab<int16_t, MAXVAR> ZCODEOF;   // variable -> code
Tab<int16_t, IGATMX + 1> ZGDEP;  // fewest gates from the gate analysed down to a gate
Tab<int16_t, MAXVAR> ZVDEP, ZVNEW;  // the same for a variable; its new number
Tab0<int16_t, IGATMX + 3> ZDCNT;    // variables per depth
Tab0<int16_t, MAXLEVEL + 1> ZPATHV;  // variables of the set being enumerated
Tab<int16_t, MAXTREE> ZSCR;     // codes of the sets of one order, L per set
Tab<int16_t, MAXCUT> ZIDX;      // their order in the store
// Truth bits of the sets of one order, 64 sets a word: row r, of MAXW words,
// of gate r + 1 (the sets that make it true) or of variable r - ROWVAR + 1
// (the sets that hold it). A group of sets meets an input in one run of words.
constexpr int ROWVAR = IGATMX + 1, NROW = ROWVAR + MAXVAR;
Tab0<uint64_t, NROW * MAXW> ZBITS;
inline int rowof(int16_t x) { return x > 0 ? x - 1 : ROWVAR - x - 1; }

// Codes below each gate, a bit per variable, and per gate a lower bound of
// the order of its minimal sets and the largest order its parents can use.
constexpr int SUPW = (MAXVAR + 63) / 64;
Tab0<uint64_t, (IGATMX + 1) * SUPW> ZSUP;
Tab<int16_t, IGATMX + 1> ZLB, ZBUD;
// 1: every parent of the gate is an OR gate, whose minimization removes any
// set of the gate that is not minimal; the gate's family is left unminimized.
Tab<int16_t, IGATMX + 1> ZLOOSE;
int supw = 0;
constexpr int MAXPACK = 64;  // inputs of an AND gate beyond which no packing is tried

inline uint64_t* supof(int g) { return &ZSUP(g * SUPW); }
inline int lbof(int16_t x) { return x > 0 ? ZLB(x) : 1; }

// Whether the codes below input x meet the variables of U.
inline bool meets(int16_t x, const uint64_t* U) {
    if (x < 0) return (U[(-x - 1) >> 6] >> ((-x - 1) & 63) & 1) != 0;
    const uint64_t* s = supof(x);
    for (int w = 0; w < supw; ++w)
        if ((s[w] & U[w]) != 0) return true;
    return false;
}

inline void addto(int16_t x, uint64_t* U) {
    if (x < 0) {
        U[(-x - 1) >> 6] |= uint64_t(1) << ((-x - 1) & 63);
        return;
    }
    const uint64_t* s = supof(x);
    for (int w = 0; w < supw; ++w) U[w] |= s[w];
}

// Pending gates of the walk shared by a group of sets: a stack of nodes
// (gate, end mark, next) in a fixed pool.
constexpr int32_t WPOOL = 1 << 16;
struct WNode {
    int16_t gate, end;
    int32_t next;
};
Tab0<WNode, WPOOL> ZW;
Tab0<int16_t, MAXCUT> ZPERM;       // the sets of one order in store order
Tab<int32_t, IGATMX + 1> ZUNI;      // group that walks the gate without a split
// Bit masks of the groups of sets being placed: a stack of word ranges.
constexpr int32_t MPOOL = 1 << 17;
Tab0<uint64_t, MPOOL> ZMASK;
int32_t mtop = 0;
// A small group is held as a list of its sets instead (ascending), which the
// walk partitions in place: ZFI is the input each set takes at the OR gate
// being split, ZLTMP and ZLCNT the scratch of that partition.
constexpr int LISTMAX = 8;  // sets of a group below which it goes on as a list
Tab0<int16_t, MAXCUT> ZLST, ZLTMP, ZFI;
Tab0<int32_t, MAXTREE + 1> ZLCNT;
int32_t masklimit = MPOOL;  // mask words that may be used (lowered by tests)
int nout = 0;

int32_t nnodes = 2;
int32_t nodelimit = ZMAXNODE;  // nodes the diagram may use (lowered by tests)
// The hash heads and the cache in use grow with the diagram, so that a small
// diagram stays within the processor caches.
constexpr uint32_t ZSTARTMASK = (1u << 12) - 1;
uint32_t hashmask = ZSTARTMASK, cachemask = ZSTARTMASK;
bool zfull = false;   // the node table is full
int16_t zpoll = 0;    // a nonzero poll answer met during diagram work
uint32_t zsteps = 0;
int ntopo = 0, nvar = 0, nin = 0, nsets = 0, wsets = 0;
int16_t ztop = 0;
int32_t cmpstamp = 0;
int32_t wtop = 1, groupid = 0;
int32_t walklimit = WPOOL;  // pending-gate nodes that may be used (lowered by tests)
bool wfull = false;
int32_t collectat = 0;  // node count that triggers the next collection
bool treelike = false;  // no gate is shared and no code occurs twice below the gate analysed

enum Op { OUNION = 1, OPROD, OMIN, OWITHOUT, OTRUNC, OCOUNT, ODIFF };

inline bool zstop() { return zfull || zpoll != 0; }

inline void tick() {
    if ((++zsteps & POLLMASK) == 0) {
        int16_t s = 0;
        POLLCANCEL(s);
        if (s != 0) zpoll = s;
    }
}

inline uint32_t nodehash(int16_t v, int32_t hi, int32_t lo) {
    uint32_t h = uint32_t(v) * 0x9E3779B1u ^ uint32_t(hi) * 0x85EBCA77u ^ uint32_t(lo) * 0xC2B2AE3Du;
    h ^= h >> 15;
    return h & hashmask;
}

inline int16_t TOPV(int32_t f) { return ZV(f); }

// Empties the cache entries from to to.
void cclear(uint32_t from, uint32_t to) {
    for (uint32_t i = from; i <= to; ++i) ZCACHE(int(i)).k = 0;
}

// Doubles the hash heads in use and the cache, keeping every node.
void zgrow() {
    hashmask = hashmask * 2 + 1;
    for (uint32_t h = 0; h <= hashmask; ++h) ZHEAD(int(h)) = 0;
    for (int32_t n = 2; n < nnodes; ++n) {
        const uint32_t h = nodehash(ZV(n), ZHI(n), ZLO(n));
        ZNEXT(n) = ZHEAD(int(h));
        ZHEAD(int(h)) = n;
    }
    if (cachemask < uint32_t(ZCACHESZ - 1)) {
        const uint32_t from = cachemask + 1;
        cachemask = cachemask * 2 + 1;
        cclear(from, cachemask);
    }
}

int32_t mk(int16_t v, int32_t hi, int32_t lo) {
    if (hi == 0) return lo;
    if (zstop()) return 0;
    uint32_t h = nodehash(v, hi, lo);
    for (int32_t n = ZHEAD(int(h)); n != 0; n = ZNEXT(n))
        if (ZV(n) == v && ZHI(n) == hi && ZLO(n) == lo) return n;
    if (uint32_t(nnodes) > hashmask && hashmask < uint32_t(ZHASH - 1)) {
        zgrow();
        h = nodehash(v, hi, lo);
    }
    if (nnodes >= nodelimit) {
        zfull = true;
        return 0;
    }
    const int32_t n = nnodes++;
    ZN(n) = ZNode{hi, lo, ZHEAD(int(h)), v, std::min<int16_t>(int16_t(MN(hi) + 1), MN(lo)),
                  std::max<int16_t>(int16_t(MX(hi) + 1), MX(lo)), 0};
    ZHEAD(int(h)) = n;
    return n;
}

inline int cslot(int op, int32_t a, int32_t b, int32_t k) {
    uint32_t h = uint32_t(a) * 0x9E3779B1u ^ uint32_t(b) * 0x85EBCA77u ^ uint32_t(k * 8 + op) * 0xC2B2AE3Du;
    h ^= h >> 13;
    return int(h & cachemask);
}

// The cache entry of an operation; r its result when the entry holds it.
// The caller fills the entry when it has computed the result (a result
// computed after the node table filled or a poll said stop is never used:
// the cache is emptied before the gate is done again or the next run).
inline ZEntry* cget(int op, int32_t a, int32_t b, int32_t k, int32_t& r) {
    ZEntry* e = &ZCACHE(cslot(op, a, b, k));
    if (e->a == a && e->b == b && e->k == k * 8 + op) {
        r = e->r;
        return nullptr;
    }
    return e;
}

inline void cput(ZEntry* e, int op, int32_t a, int32_t b, int32_t k, int32_t r) {
    *e = ZEntry{a, b, k * 8 + op, r};
}

inline bool hasempty(int32_t f) { return MN(f) == 0; }

// Union, truncation, product, removal and count answer their terminal cases
// and cache hits inline at the caller; only a miss enters the recursive part
// (the ...r functions, given the cache entry to fill).
int32_t zunionr(int32_t f, int32_t g, ZEntry* e);
int32_t ztruncr(int32_t f, int32_t k, ZEntry* e);
int32_t zprodr(int32_t f, int32_t g, int32_t k, ZEntry* e);
int32_t zwithoutr(int32_t f, int32_t g, ZEntry* e);
int32_t zcountr(int32_t f, int32_t k, ZEntry* e);

inline int32_t zunion(int32_t f, int32_t g) {
    if (f == 0) return g;
    if (g == 0 || f == g) return f;
    if (f > g) std::swap(f, g);
    int32_t r;
    ZEntry* e = cget(OUNION, f, g, 0, r);
    if (e == nullptr) return r;
    return zunionr(f, g, e);
}

[[gnu::noinline]] int32_t zunionr(int32_t f, int32_t g, ZEntry* e) {
    int32_t r;
    if (zstop()) return 0;
    tick();
    const int16_t vf = TOPV(f), vg = TOPV(g);
    if (vf < vg) r = mk(vf, ZHI(f), zunion(ZLO(f), g));
    else if (vg < vf) r = mk(vg, ZHI(g), zunion(f, ZLO(g)));
    else r = mk(vf, zunion(ZHI(f), ZHI(g)), zunion(ZLO(f), ZLO(g)));
    cput(e, OUNION, f, g, 0, r);
    return r;
}

// The sets of f with at most k members.
inline int32_t ztrunc(int32_t f, int32_t k) {
    if (MX(f) <= k) return f;
    if (MN(f) > k) return 0;
    if (k <= 0) return hasempty(f) ? 1 : 0;
    int32_t r;
    ZEntry* e = cget(OTRUNC, f, 0, k, r);
    if (e == nullptr) return r;
    return ztruncr(f, k, e);
}

[[gnu::noinline]] int32_t ztruncr(int32_t f, int32_t k, ZEntry* e) {
    int32_t r;
    if (zstop()) return 0;
    tick();
    const int32_t hi = ztrunc(ZHI(f), k - 1);
    r = mk(ZV(f), hi, ztrunc(ZLO(f), k));
    cput(e, OTRUNC, f, 0, k, r);
    return r;
}

// Every union of a set of f with a set of g that has at most k members.
inline int32_t zprod(int32_t f, int32_t g, int32_t k) {
    if (f == 0 || g == 0) return 0;
    if (f == 1) return ztrunc(g, k);
    if (g == 1) return ztrunc(f, k);
    if (k <= 0) return hasempty(f) && hasempty(g) ? 1 : 0;
    if (MN(f) > k || MN(g) > k) return 0;
    if (f > g) std::swap(f, g);
    int32_t r;
    ZEntry* e = cget(OPROD, f, g, k, r);
    if (e == nullptr) return r;
    return zprodr(f, g, k, e);
}

[[gnu::noinline]] int32_t zprodr(int32_t f, int32_t g, int32_t k, ZEntry* e) {
    int32_t r;
    if (zstop()) return 0;
    tick();
    const int16_t vf = TOPV(f), vg = TOPV(g);
    const int16_t v = std::min(vf, vg);
    const int32_t f1 = vf == v ? ZHI(f) : 0, f0 = vf == v ? ZLO(f) : f;
    const int32_t g1 = vg == v ? ZHI(g) : 0, g0 = vg == v ? ZLO(g) : g;
    const int32_t a = zprod(f1, zunion(g1, g0), k - 1);
    const int32_t b = zprod(f0, g1, k - 1);
    const int32_t hi = zunion(a, b);
    r = mk(v, hi, zprod(f0, g0, k));
    cput(e, OPROD, f, g, k, r);
    return r;
}

// The sets of f that contain no set of g.
inline int32_t zwithout(int32_t f, int32_t g) {
    if (f == 0 || g == 0) return f;
    if (f == g || g == 1) return 0;
    if (f == 1) return hasempty(g) ? 0 : 1;
    if (MN(g) > MX(f)) return f;  // every set of g is larger than those of f
    int32_t r;
    ZEntry* e = cget(OWITHOUT, f, g, 0, r);
    if (e == nullptr) return r;
    return zwithoutr(f, g, e);
}

[[gnu::noinline]] int32_t zwithoutr(int32_t f, int32_t g, ZEntry* e) {
    int32_t r;
    if (zstop()) return 0;
    tick();
    const int16_t vf = TOPV(f), vg = TOPV(g);
    if (vg < vf) {
        r = zwithout(f, ZLO(g));
    } else if (vf < vg) {
        const int32_t hi = zwithout(ZHI(f), g);
        r = mk(vf, hi, zwithout(ZLO(f), g));
    } else {
        const int32_t hi = zwithout(zwithout(ZHI(f), ZHI(g)), ZLO(g));
        r = mk(vf, hi, zwithout(ZLO(f), ZLO(g)));
    }
    cput(e, OWITHOUT, f, g, 0, r);
    return r;
}

// The sets of f that are not sets of g.
int32_t zdiff(int32_t f, int32_t g) {
    if (f == 0 || f == g) return 0;
    if (g == 0) return f;
    int32_t r;
    ZEntry* e = cget(ODIFF, f, g, 0, r);
    if (e == nullptr) return r;
    if (zstop()) return 0;
    tick();
    const int16_t vf = TOPV(f), vg = TOPV(g);
    if (vf < vg) {
        r = mk(vf, ZHI(f), zdiff(ZLO(f), g));
    } else if (vg < vf) {
        r = zdiff(f, ZLO(g));
    } else {
        const int32_t hi = zdiff(ZHI(f), ZHI(g));
        r = mk(vf, hi, zdiff(ZLO(f), ZLO(g)));
    }
    cput(e, ODIFF, f, g, 0, r);
    return r;
}

// The minimal sets of f.
int32_t zmin(int32_t f) {
    if (f <= 1) return f;
    int32_t r;
    ZEntry* e = cget(OMIN, f, 0, 0, r);
    if (e == nullptr) return r;
    if (zstop()) return 0;
    tick();
    const int32_t lo = zmin(ZLO(f));
    const int32_t hi = zwithout(zmin(ZHI(f)), lo);
    r = mk(ZV(f), hi, lo);
    cput(e, OMIN, f, 0, 0, r);
    if (r != f) cput(&ZCACHE(cslot(OMIN, r, 0, 0)), OMIN, r, 0, 0, r);
    return r;
}

// Number of sets of f with exactly k members (saturating).
inline int32_t zcount(int32_t f, int32_t k) {
    if (f == 0 || k < 0) return 0;
    if (f == 1) return k == 0 ? 1 : 0;
    if (k == 0) return hasempty(f) ? 1 : 0;
    int32_t r;
    ZEntry* e = cget(OCOUNT, f, 0, k, r);
    if (e == nullptr) return r;
    return zcountr(f, k, e);
}

[[gnu::noinline]] int32_t zcountr(int32_t f, int32_t k, ZEntry* e) {
    int32_t r;
    tick();
    r = std::min<int32_t>(ZSAT, zcount(ZHI(f), k - 1) + zcount(ZLO(f), k));
    cput(e, OCOUNT, f, 0, k, r);
    return r;
}

// Collection between gates: keeps the results that parents still need and
// the nodes below them, renumbered in their order, and forgets the cache.
void zcollect() {
    for (int32_t n = 2; n < nnodes; ++n) ZNEXT(n) = 0;
    for (int i = 1; i <= ntopo; ++i) {
        const int g = ZTOPO(i);
        if (ZRES(g) > 1 && (ZUSES(g) > 0 || g == ztop)) ZNEXT(ZRES(g)) = 1;
    }
    for (int32_t n = nnodes - 1; n >= 2; --n) {
        if (ZNEXT(n) == 0) continue;
        if (ZHI(n) > 1) ZNEXT(ZHI(n)) = 1;
        if (ZLO(n) > 1) ZNEXT(ZLO(n)) = 1;
    }
    int32_t j = 2;
    for (int32_t n = 2; n < nnodes; ++n) {
        if (ZNEXT(n) == 0) continue;
        const int16_t v = ZV(n);
        const int32_t hi = ZHI(n) > 1 ? ZNEXT(ZHI(n)) : ZHI(n);
        const int32_t lo = ZLO(n) > 1 ? ZNEXT(ZLO(n)) : ZLO(n);
        const int16_t mn = ZN(n).mn, mx = ZN(n).mx;
        ZNEXT(n) = j;
        // ZNEXT(j) still maps the old node j (its parents follow).
        ZN(j).hi = hi;
        ZN(j).lo = lo;
        ZN(j).v = v;
        ZN(j).mn = mn;
        ZN(j).mx = mx;
        ++j;
    }
    for (int i = 1; i <= ntopo; ++i) {
        const int g = ZTOPO(i);
        if (ZRES(g) > 1) ZRES(g) = (ZUSES(g) > 0 || g == ztop) ? ZNEXT(ZRES(g)) : 0;
    }
    for (uint32_t h = 0; h <= hashmask; ++h) ZHEAD(int(h)) = 0;
    for (int32_t n = 2; n < j; ++n) {
        const uint32_t h = nodehash(ZV(n), ZHI(n), ZLO(n));
        ZNEXT(n) = ZHEAD(int(h));
        ZHEAD(int(h)) = n;
    }
    nnodes = j;
    cclear(0, cachemask);
}

// Empties the diagram of the last identification (only the chains it used).
void zreset() {
    for (int32_t n = 2; n < nnodes; ++n) ZHEAD(int(nodehash(ZV(n), ZHI(n), ZLO(n)))) = 0;
    ZN(0) = ZNode{0, 0, 0, ZLEAF, ZLEAF, -1, 0};
    ZN(1) = ZNode{0, 0, 0, ZLEAF, 0, 0, 0};
    nnodes = 2;
    cclear(0, cachemask);
    hashmask = cachemask = ZSTARTMASK;
    zfull = false;
    zpoll = 0;
    zsteps = 0;
}

inline int32_t inputfamily(int16_t x) { return x > 0 ? ZRES(x) : mk(int16_t(-x), 1, 0); }

// Minimal sets of at most L codes of gate g from those of its inputs.
int32_t zgate(int g, int32_t L) {
    const int off = ZGOFF(g), n = ZGNG(g) + ZGNE(g);
    // Families over codes no other input has: their products, or their
    // union, stay minimal as they are.
    uint64_t U[SUPW];
    for (int w = 0; w < supw; ++w) U[w] = 0;
    int32_t acc;
    if (ZGAND(g)) {
        acc = 1;
        for (int i = 0; i < n && !zstop(); ++i) {
            const int16_t x = ZGIN(off + i);
            const int32_t f = inputfamily(x);
            const bool apart = !meets(x, U);
            addto(x, U);
            if (apart) {
                acc = zprod(acc, f, L);
                continue;
            }
            // A set of one factor that contains a set of the other is a
            // minimal product as it stands; only the rest are multiplied.
            const int32_t a1 = zwithout(acc, f), f1 = zwithout(f, acc);
            const int32_t kept = zunion(zdiff(acc, a1), zdiff(f, f1));
            acc = zunion(kept, zprod(a1, f1, L));
            if (i + 1 < n || !ZLOOSE(g)) acc = zmin(acc);
        }
    } else {
        acc = 0;
        bool apart = true;
        for (int i = 0; i < n && !zstop(); ++i) {
            const int16_t x = ZGIN(off + i);
            if (meets(x, U) || (x > 0 && ZLOOSE(x))) apart = false;
            addto(x, U);
            acc = zunion(acc, inputfamily(x));
        }
        if (!apart && !ZLOOSE(g)) acc = zmin(acc);
    }
    return ztrunc(acc, L);
}

bool validrecord(int g) {
    if (g < 1 || g > NGATE) return false;
    const int p = GATEPOS(1, g);
    if (p < 1 || p + 3 > MAXTREE || TREE(p) != g) return false;
    const int ng = TREE(p + 2), ne = TREE(p + 3);
    return ng >= 0 && ne >= 0 && ng + ne > 0 && p + 3 + ng + ne <= MAXTREE;
}

// Copies the record of gate g; false when an event code is out of range or
// the copy does not fit.
bool copyrecord(int g) {
    const int p = GATEPOS(1, g);
    const int ng = TREE(p + 2), ne = TREE(p + 3);
    if (nin + ng + ne > MAXTREE) return false;
    ZGOFF(g) = int16_t(nin + 1);
    ZGNG(g) = int16_t(ng);
    ZGNE(g) = int16_t(ne);
    ZGAND(g) = TREE(p + 1) == 1 ? 1 : 0;
    for (int i = 1; i <= ng; ++i) ZGIN(nin + i) = TREE(p + 3 + i);
    for (int i = ng + 1; i <= ng + ne; ++i) {
        const int16_t c = TREE(p + 3 + i);
        if (c < 1 || c > MAXCODE || (c > NBASIC && c <= MODCODE)) return false;
        if (ZVAROF(c) == 0) {
            ZVAROF(c) = int16_t(++nvar);
            ZCODEOF(nvar) = c;
        } else {
            treelike = false;
        }
        ZGIN(nin + i) = int16_t(-ZVAROF(c));
    }
    nin += ng + ne;
    return true;
}

// Depth-first over the gates below g: copies their records, numbers the
// variables in the order of the walk's first meeting, lists the gates
// children first. Status 4 for a gate without record or a cycle.
int16_t collectgates(int16_t g) {
    for (int i = 1; i <= NGATE; ++i) {
        ZCOLOR(i) = 0;
        ZUSES(i) = 0;
        ZRES(i) = 0;
        ZUNI(i) = 0;
    }
    groupid = 0;
    for (int c = 1; c <= MAXCODE; ++c) ZVAROF(c) = 0;
    ntopo = nvar = nin = 0;
    treelike = true;
    int depth = 1;
    ZSTK(1, 1) = g;
    ZSTK(2, 1) = 0;
    ZCOLOR(g) = 1;
    // Variables follow the walk: the events of a gate come after those of its
    // gate inputs, so they are numbered when the gate is left.
    if (!validrecord(g)) return 4;
    while (depth > 0) {
        const int16_t h = ZSTK(1, depth);
        const int p = GATEPOS(1, h);
        const int ng = TREE(p + 2);
        if (ZSTK(2, depth) < ng) {
            const int16_t c = TREE(p + 4 + ZSTK(2, depth));
            ++ZSTK(2, depth);
            if (c < 1 || c > NGATE || ZCOLOR(c) == 1) return 4;
            ++ZUSES(c);
            if (ZCOLOR(c) == 2) {
                treelike = false;
                continue;
            }
            if (!validrecord(c)) return 4;
            ZCOLOR(c) = 1;
            ++depth;
            ZSTK(1, depth) = c;
            ZSTK(2, depth) = 0;
            continue;
        }
        if (!copyrecord(h)) return 4;
        ZCOLOR(h) = 2;
        ZTOPO(++ntopo) = h;
        --depth;
    }
    return 0;
}

// Numbers the variables anew for the diagram: by the fewest gates between the
// gate analysed and an occurrence, nearer ones first; among equals, those
// the walk meets last first. Events high in the tree thus lie at the top of
// the diagram, which keeps the truncated families of the models small.
void ordervars(int16_t top) {
    for (int t = 1; t <= ntopo; ++t) ZGDEP(ZTOPO(t)) = IGATMX;
    ZGDEP(top) = 0;
    for (int v = 1; v <= nvar; ++v) ZVDEP(v) = IGATMX + 1;
    // Parents come after their inputs in ZTOPO.
    for (int t = ntopo; t >= 1; --t) {
        const int h = ZTOPO(t);
        const int off = ZGOFF(h), n = ZGNG(h) + ZGNE(h);
        const int16_t d = int16_t(ZGDEP(h) + 1);
        for (int i = 0; i < n; ++i) {
            const int16_t x = ZGIN(off + i);
            if (x > 0) ZGDEP(x) = std::min(ZGDEP(x), d);
            else ZVDEP(-x) = std::min(ZVDEP(-x), d);
        }
    }
    for (int d = 0; d <= IGATMX + 2; ++d) ZDCNT(d) = 0;
    for (int v = 1; v <= nvar; ++v) ++ZDCNT(ZVDEP(v) + 1);
    for (int d = 1; d <= IGATMX + 2; ++d) ZDCNT(d) = int16_t(ZDCNT(d) + ZDCNT(d - 1));
    for (int v = nvar; v >= 1; --v) ZVNEW(v) = int16_t(++ZDCNT(ZVDEP(v)));
    for (int i = 1; i <= nin; ++i)
        if (ZGIN(i) < 0) ZGIN(i) = int16_t(-ZVNEW(-ZGIN(i)));
    for (int v = 1; v <= nvar; ++v) ZSCR(ZVNEW(v)) = ZCODEOF(v);
    for (int v = 1; v <= nvar; ++v) {
        ZCODEOF(v) = ZSCR(v);
        ZVAROF(ZSCR(v)) = int16_t(v);
    }
}

// The inputs of AND gate g (at most MAXPACK) by falling bound, in record
// order among equals; their number.
int byfallingbound(int g, int* idx) {
    const int off = ZGOFF(g), n = ZGNG(g) + ZGNE(g);
    for (int i = 0; i < n; ++i) {
        const int b = lbof(ZGIN(off + i));
        int j = i;
        for (; j > 0 && lbof(ZGIN(off + idx[j - 1])) < b; --j) idx[j] = idx[j - 1];
        idx[j] = i;
    }
    return n;
}

// A lower bound of the codes that the inputs of AND gate g other than input
// skip (-1: none) add to any set of skip: the bounds of inputs without codes
// in common with skip or with each other add up, taken in the order of idx.
int packedbound(int g, int skip, const int* idx, int n) {
    const int off = ZGOFF(g);
    uint64_t U[SUPW];
    for (int w = 0; w < supw; ++w) U[w] = 0;
    if (skip >= 0) addto(ZGIN(off + skip), U);
    int sum = 0;
    for (int j = 0; j < n; ++j) {
        const int16_t x = ZGIN(off + idx[j]);
        if (idx[j] == skip || meets(x, U)) continue;
        sum += lbof(x);
        addto(x, U);
    }
    return sum;
}

// Codes and order bounds of every gate, children first, then the budgets:
// the gate analysed may use order L; an input of an OR gate what the gate
// may use, an input of an AND gate that less what its other inputs surely
// add. A shared gate takes the largest budget of its parents. Sets beyond a
// gate's budget cannot be part of a minimal set of order L of the gate
// analysed, nor can they hide one, so each gate keeps only sets within it.
// Gates that only OR gates use are marked loose.
void budgets(int16_t top, int32_t L) {
    supw = (nvar + 63) / 64;
    for (int t = 1; t <= ntopo; ++t) {
        const int g = ZTOPO(t);
        const int off = ZGOFF(g), n = ZGNG(g) + ZGNE(g);
        uint64_t* s = supof(g);
        for (int w = 0; w < supw; ++w) s[w] = 0;
        int lb = ZGAND(g) ? 0 : ZSAT;
        for (int i = 0; i < n; ++i) {
            const int16_t x = ZGIN(off + i);
            addto(x, s);
            lb = ZGAND(g) ? std::max(lb, lbof(x)) : std::min(lb, lbof(x));
        }
        if (ZGAND(g) && n <= MAXPACK) {
            int idx[MAXPACK];
            lb = packedbound(g, -1, idx, byfallingbound(g, idx));
        }
        ZLB(g) = int16_t(std::min<int>(lb, MAXLEVEL + 1));
        ZBUD(g) = -1;
    }
    for (int t = 1; t <= ntopo; ++t) ZLOOSE(ZTOPO(t)) = 1;
    ZLOOSE(top) = 0;
    for (int t = 1; t <= ntopo; ++t) {
        const int g = ZTOPO(t);
        if (ZGAND(g))
            for (int i = 0; i < ZGNG(g); ++i) ZLOOSE(ZGIN(ZGOFF(g) + i)) = 0;
    }
    ZBUD(top) = int16_t(L);
    for (int t = ntopo; t >= 1; --t) {
        const int g = ZTOPO(t);
        const int off = ZGOFF(g), n = ZGNG(g) + ZGNE(g);
        // Inputs of larger AND gates keep the gate's budget.
        const bool pack = ZGAND(g) && n <= MAXPACK;
        int idx[MAXPACK];
        if (pack) byfallingbound(g, idx);
        for (int i = 0; i < ZGNG(g); ++i) {
            const int16_t x = ZGIN(off + i);
            const int b = pack ? ZBUD(g) - packedbound(g, i, idx, n) : ZBUD(g);
            if (b > ZBUD(x)) ZBUD(x) = int16_t(b);
        }
    }
}

// The sets of order L of f, each with its codes ascending, into ZSCR; the
// rows of their variables in ZBITS get their bits.
void zenum(int32_t f, int32_t k, int depth, int32_t L) {
    if (f == 0) return;
    if (k == 0) {
        if (!hasempty(f)) return;
        int16_t* s = &ZSCR(nsets * L + 1);
        const uint64_t bit = uint64_t(1) << (nsets & 63);
        for (int i = 0; i < depth; ++i) {
            ZBITS((ROWVAR + ZPATHV(i) - 1) * MAXW + (nsets >> 6)) |= bit;
            const int16_t c = ZCODEOF(ZPATHV(i));
            int j = i;
            for (; j > 0 && s[j - 1] > c; --j) s[j] = s[j - 1];
            s[j] = c;
        }
        ++nsets;
        return;
    }
    if (f == 1 || MN(f) > k || MX(f) < k || zcount(f, k) == 0) return;
    ZPATHV(depth) = ZV(f);
    zenum(ZHI(f), k - 1, depth + 1, L);
    zenum(ZLO(f), k, depth, L);
}

inline const uint64_t* rowbits(int16_t x) { return &ZBITS(rowof(x) * MAXW); }

inline bool holds(int16_t x, int s) { return (rowbits(x)[s >> 6] >> (s & 63) & 1) != 0; }

// Empties the rows of the variables for c sets; the enumeration fills them.
void clearvarrows(int32_t c) {
    wsets = (c + 63) / 64;
    for (int v = 0; v < nvar; ++v) {
        uint64_t* r = &ZBITS((ROWVAR + v) * MAXW);
        for (int w = 0; w < wsets; ++w) r[w] = 0;
    }
}

// Which gates each set of order L makes true, 64 sets a word, from the rows
// of the variables.
void truthrows() {
    for (int t = 1; t <= ntopo; ++t) {
        const int g = ZTOPO(t);
        const int off = ZGOFF(g), n = ZGNG(g) + ZGNE(g);
        uint64_t* m = &ZBITS((g - 1) * MAXW);
        const uint64_t* a = rowbits(ZGIN(off));
        for (int w = 0; w < wsets; ++w) m[w] = a[w];
        for (int i = 1; i < n; ++i) {
            const uint64_t* b = rowbits(ZGIN(off + i));
            if (ZGAND(g))
                for (int w = 0; w < wsets; ++w) m[w] &= b[w];
            else
                for (int w = 0; w < wsets; ++w) m[w] |= b[w];
        }
    }
}

// Compares the walk's first paths inside sets s1 and s2 below gate g (both
// make g true): -1 when that of s1 comes first, 1 when that of s2 does.
// A gate found equal once in a comparison is not walked again.
int firstpath(int16_t g, int s1, int s2) {
    if (ZEQ(g) == cmpstamp) return 0;
    const int off = ZGOFF(g), n = ZGNG(g) + ZGNE(g);
    if (ZGAND(g)) {
        for (int i = 0; i < ZGNG(g); ++i) {
            const int r = firstpath(ZGIN(off + i), s1, s2);
            if (r != 0) return r;
        }
    } else {
        int i = 0;
        for (;; ++i) {
            const int16_t x = ZGIN(off + i);
            const bool a = holds(x, s1), b = holds(x, s2);
            if (a != b) return a ? -1 : 1;
            if (a) break;
            if (i + 1 >= n) return 0;  // not reached: g holds for both
        }
        const int16_t x = ZGIN(off + i);
        if (x > 0) {
            const int r = firstpath(x, s1, s2);
            if (r != 0) return r;
        }
    }
    ZEQ(g) = cmpstamp;
    return 0;
}

inline int32_t wpush(int16_t gate, int16_t end, int32_t next) {
    if (wtop >= walklimit) {
        wfull = true;
        return next;
    }
    ZW(wtop) = WNode{gate, end, next};
    return wtop++;
}

// Appends the sets of mask M (words wa to wb - 1) to the order, ascending.
void emit(const uint64_t* M, int wa, int wb) {
    for (int w = wa; w < wb; ++w)
        for (uint64_t b = M[w - wa]; b != 0 && nout < MAXCUT; b &= b - 1)
            ZPERM(nout++) = int16_t(w * 64 + std::countr_zero(b));
}

// Follows the pending gates w of group id (its own begin at mark) to the
// next OR gate the group has to look into: an end mark says the group walked
// its gate alike, a gate so walked is skipped, an AND gate's gate inputs
// become pending. Returns that gate with its end mark pending, or 0 when
// nothing is pending or the pool is full.
int16_t nextor(int32_t& w, int32_t mark, int32_t id) {
    while (w != 0 && !wfull) {
        const WNode n = ZW(w);
        if (w == wtop - 1 && w >= mark) --wtop;
        w = n.next;
        const int16_t g = n.gate;
        if (n.end) {
            ZUNI(g) = id;
            continue;
        }
        if (ZUNI(g) == id) continue;
        w = wpush(g, 1, w);
        if (!ZGAND(g)) return g;
        for (int i = ZGNG(g) - 1; i >= 0; --i) w = wpush(ZGIN(ZGOFF(g) + i), 0, w);
    }
    return 0;
}

// As refine below, for a group of m sets listed in ascending order at
// ZLST(a) and on: at an OR gate where its sets take different inputs, the
// list is partitioned stably by input and the parts go on in input order.
void refinelist(int a, int m, int32_t w) {
    const int32_t id = ++groupid;
    const int32_t mark = wtop;
    while (m > 1) {
        const int16_t g = nextor(w, mark, id);
        if (g == 0) break;
        const int off = ZGOFF(g), k = ZGNG(g) + ZGNE(g);
        int lo = k, hi = 0;
        for (int j = a; j < a + m; ++j) {
            const int sset = ZLST(j);
            int i = 0;
            while (i + 1 < k && !holds(ZGIN(off + i), sset)) ++i;
            ZFI(sset) = int16_t(i);
            lo = std::min(lo, i);
            hi = std::max(hi, i);
        }
        if (lo == hi) {
            if (ZGIN(off + lo) > 0) w = wpush(ZGIN(off + lo), 0, w);
            continue;
        }
        // Stable counting sort of the list by input.
        for (int i = lo; i <= hi + 1; ++i) ZLCNT(i) = 0;
        for (int j = a; j < a + m; ++j) ++ZLCNT(ZFI(ZLST(j)) + 1);
        for (int i = lo + 1; i <= hi; ++i) ZLCNT(i) += ZLCNT(i - 1);
        for (int j = a; j < a + m; ++j) ZLTMP(ZLCNT(ZFI(ZLST(j)))++) = ZLST(j);
        for (int j = 0; j < m; ++j) ZLST(a + j) = ZLTMP(j);
        // The parts but the last recurse; the last goes on in this frame.
        int pa = a;
        const int end = a + m;
        while (true) {
            const int i = ZFI(ZLST(pa));
            int pb = pa + 1;
            while (pb < end && ZFI(ZLST(pb)) == i) ++pb;
            const int16_t x = ZGIN(off + i);
            if (pb == end) {
                a = pa;
                m = pb - pa;
                if (x > 0) w = wpush(x, 0, w);
                break;
            }
            const int32_t keep = wtop;
            refinelist(pa, pb - pa, x > 0 ? wpush(x, 0, w) : w);
            wtop = keep;
            pa = pb;
            if (wfull) {
                // Only the sets not yet placed are appended below.
                a = pa;
                m = end - pa;
                break;
            }
        }
    }
    for (int j = a; j < a + m && nout < MAXCUT; ++j) ZPERM(nout++) = ZLST(j);
    wtop = mark;
}

// Lists the sets of mask M (words wa to wb - 1) at ZLST(0) and on; their number.
int tolist(const uint64_t* M, int wa, int wb) {
    int c = 0;
    for (int w = wa; w < wb; ++w)
        for (uint64_t b = M[w - wa]; b != 0; b &= b - 1) ZLST(c++) = int16_t(w * 64 + std::countr_zero(b));
    return c;
}

// Puts the sets of a group in the order of their first paths, all of them
// having walked alike up to the pending gates w. The group is the bit mask at
// ZMASK(moff) over the words wa to wb - 1 and holds m sets (or at least m
// when m is 2: only whether it is down to one set matters). It follows the
// walk and splits, in input order, at the first OR gate where its sets take
// different inputs: the parts are the sets that make an input true and none
// before it, found a word of 64 sets at a time. Earlier parts recurse; the
// last one goes on here, keeping this group's marks (a gate its sets walked
// alike stays alike for a part of them), so that a gate a group has walked
// without splitting is not walked again by it. Each group appends its sets
// to the order when it is down to one set or the walk ends.
void refine(int32_t moff, int wa, int wb, int m, int32_t w) {
    const int32_t id = ++groupid;
    const int32_t mark = wtop;
    uint64_t* M = &ZMASK(moff);
    while (m > 1) {
        const int16_t g = nextor(w, mark, id);
        if (g == 0) break;
        const int off = ZGOFF(g), k = ZGNG(g) + ZGNE(g);
        const int nw = wb - wa;
        int i = 0;
        bool all = true;
        for (; i < k; ++i) {
            const uint64_t* r = rowbits(ZGIN(off + i)) + wa;
            int j = 0;
            while (j < nw && (M[j] & r[j]) == 0) ++j;
            if (j == nw) continue;
            for (j = 0; j < nw && all; ++j) all = (M[j] & ~r[j]) == 0;
            break;
        }
        if (i >= k) i = k - 1;  // not reached: g holds for every set of the group
        if (all) {
            if (ZGIN(off + i) > 0) w = wpush(ZGIN(off + i), 0, w);
            continue;
        }
        for (; i < k; ++i) {
            if (mtop + nw > masklimit) {
                wfull = true;
                break;
            }
            const uint64_t* r = rowbits(ZGIN(off + i)) + wa;
            uint64_t* P = &ZMASK(mtop);
            // c: sets of the part, counted up to 2, cnt up to LISTMAX + 1; rest: sets left after it.
            int c = 0, pa = nw, pb = 0, cnt = 0;
            uint64_t rest = 0;
            for (int j = 0; j < nw; ++j) {
                const uint64_t p = M[j] & r[j];
                P[j] = p;
                if (p != 0) {
                    c += (p & (p - 1)) != 0 ? 2 : 1;
                    for (uint64_t q = p; q != 0 && cnt <= LISTMAX; q &= q - 1) ++cnt;
                    M[j] &= ~p;
                    pa = std::min(pa, j);
                    pb = j + 1;
                }
                rest |= M[j];
            }
            if (c == 0) continue;
            c = std::min(c, 2);
            const int16_t x = ZGIN(off + i);
            if (rest == 0) {
                // The last part goes on in this frame.
                for (int j = pa; j < pb; ++j) M[j] = P[j];
                moff += pa;
                M = &ZMASK(moff);
                wa += pa;
                wb = wa + (pb - pa);
                m = c;
                if (x > 0) w = wpush(x, 0, w);
                if (c > 1 && cnt <= LISTMAX) {
                    refinelist(0, tolist(M, wa, wb), w);
                    wtop = mark;
                    return;
                }
                break;
            }
            const int32_t keep = wtop, mkeep = mtop;
            const int32_t w2 = x > 0 ? wpush(x, 0, w) : w;
            if (c <= 1 || cnt <= LISTMAX) {
                refinelist(0, tolist(P + pa, wa + pa, wa + pb), w2);
            } else {
                for (int j = pa; j < pb; ++j) P[j - pa] = P[j];
                mtop += pb - pa;
                refine(mkeep, wa + pa, wa + pb, c, w2);
            }
            wtop = keep;
            mtop = mkeep;
            if (wfull) break;
        }
    }
    emit(M, wa, wb);
    wtop = mark;
}

// Upper bound of the distinct codes on one path below each gate.
void pathbounds() {
    for (int t = 1; t <= ntopo; ++t) {
        const int g = ZTOPO(t);
        const int off = ZGOFF(g), n = ZGNG(g) + ZGNE(g);
        int32_t b = 0;
        for (int i = 0; i < n; ++i) {
            const int16_t x = ZGIN(off + i);
            const int32_t bx = x > 0 ? ZPATHB(x) : 1;
            b = ZGAND(g) ? std::min<int32_t>(ZSAT, b + bx) : std::max(b, bx);
        }
        ZPATHB(g) = b;
    }
}

}  // namespace

int32_t ZNODESUSED() { return nnodes; }
void ZNODELIMIT(int32_t n) {
    nodelimit = n >= 16 && n <= ZMAXNODE ? n : ZMAXNODE;
    walklimit = n >= 16 && n < WPOOL ? n / 4 : WPOOL;
    masklimit = n >= 16 && n < MPOOL ? n : MPOOL;
}
uint32_t ZSTEPSUSED() { return zsteps; }

void ZCUTSETS(int16_t& top, int16_t order, int16_t& status) {
    const int16_t g = GATEOFNAME(top, status);
    if (g == 0) return;
    ztop = g;
    PACK2ARR();
    if (!validrecord(g)) {
        status = 3;
        return;
    }
    status = 0;
    POLLCANCEL(status);
    if (status != 0) return;
    status = collectgates(g);
    if (status != 0) return;
    ordervars(g);

    zreset();
    collectat = nodelimit - nodelimit / 4;
    NCUTSET = 0;
    int end = 1;
    const int32_t L = order < MAXLEVEL ? order : MAXLEVEL;
    if (L >= 1) {
        budgets(g, L);
        // Minimal sets of every gate within its budget, children first.
        for (int t = 1; t <= ntopo; ++t) {
            const int h = ZTOPO(t);
            if (nnodes > collectat) {
                zcollect();
                collectat = std::max(nodelimit - nodelimit / 4, nnodes + (nodelimit - nnodes) / 2);
            }
            // No set of a gate fits when its budget is below its bound.
            const int32_t B = ZBUD(h);
            int32_t r = B >= ZLB(h) ? zgate(h, B) : 0;
            if (zfull && zpoll == 0) {
                zfull = false;
                zcollect();
                r = zgate(h, B);
            }
            if (zpoll != 0) {
                status = zpoll;
                return;
            }
            if (zfull) {
                status = 2;
                return;
            }
            ZRES(h) = r;
            const int off = ZGOFF(h);
            for (int i = 0; i < ZGNG(h); ++i) --ZUSES(ZGIN(off + i));
        }
        pathbounds();
        const int32_t F = ZRES(g);
        const int32_t maxsz = MX(F);
        const int32_t maxpath = std::min<int32_t>(ZPATHB(g), nvar);
        int16_t st = 0;
        for (int32_t l = 1; l <= L; ++l) {
            POLLCANCEL(st);
            if (st < 0) {
                status = st;
                return;
            }
            const int32_t c = l <= maxsz ? zcount(F, l) : 0;
            if (NCUTSET + c >= MAXPOS || int64_t(end) + int64_t(c) * l >= STORELIM) {
                status = 2;
                return;
            }
            if (c > 0) {
                nsets = 0;
                clearvarrows(c);
                zenum(F, l, 0, l);
                truthrows();
                for (int j = 0; j < wsets; ++j)
                    ZMASK(j) = j + 1 < wsets || nsets % 64 == 0 ? ~uint64_t(0) : (uint64_t(1) << (nsets % 64)) - 1;
                mtop = wsets;
                nout = 0;
                wtop = 1;
                wfull = false;
                refine(0, 0, wsets, nsets, wpush(ztop, 0, 0));
                if (nout != nsets) {
                    // Not reached: every set is placed once.
                    wfull = true;
                    for (int s = 0; s < nsets; ++s) ZPERM(s) = int16_t(s);
                }
                for (int s = 1; s <= nsets; ++s) ZIDX(s) = ZPERM(s - 1);
                if (wfull) {
                    // The pending gates did not fit: compare the sets pairwise.
                    std::sort(&ZIDX(1), &ZIDX(1) + nsets, [](int16_t a, int16_t b) {
                        if (++cmpstamp == 0) {
                            ZEQ.fill(0);
                            cmpstamp = 1;
                        }
                        return firstpath(ztop, a, b) < 0;
                    });
                }
                for (int s = 1; s <= nsets; ++s) {
                    const int from = ZIDX(s) * l;
                    for (int i = 1; i <= l; ++i) TREE(end + i - 1) = ZSCR(from + i);
                    ++NCUTSET;
                    GATEPOS(1, NCUTSET) = int16_t(end);
                    GATEPOS(2, NCUTSET) = int16_t(l);
                    end += l;
                }
            }
            if (zpoll != 0) {
                status = zpoll;
                return;
            }
            // One more candidate of this order behind the store would reach
            // the end of the positions. In a drawing without shared gates or
            // repeated codes every path is a cut set, so none follows the
            // last one stored.
            if (end + l >= STORELIM && l <= maxpath && !treelike) {
                status = 2;
                return;
            }
            if (st != 0) {
                status = st;
                return;
            }
        }
    }
    NTREE = int16_t(end);
    for (int i = end; i <= MAXTREE; ++i) TREE(i) = 0;
    for (int c = NCUTSET + 1; c <= MAXPOS; ++c) {
        GATEPOS(1, c) = 0;
        GATEPOS(2, c) = 0;
    }
    status = 0;
}

}  // namespace ft
