// Exact top event probability by disjoint decomposition of the event states
// (ERAC) with its bounds, and the exact value at tolerance 0 from a decision
// diagram or decision graph of the prepared cut sets, or counted without one.
#include "quant/Erac.h"

#include <algorithm>
#include <bit>

#include "bridges/Bridges.h"
#include "cutsets/ifCutIO.h"
#include "model/Tables.h"
#include "quant/Q0LIB.h"

namespace ft {

int16_t NVAR64 = 0;
int16_t NCUT64 = 0;
Tab<int16_t, MAXVAR64> IVAR64{};
Tab<double, MAXVAR64> Q64{};
Tab<VarSet, MAXCUT64> CUTMASK{};

int32_t BDDLIMIT = MAXBDD;
int32_t ORDLIMIT = MAXBDD / 128;
int32_t CNTLIMIT = 1 << 26;
int32_t CNTLEAFVARS = 6;
int32_t CNTMEMOVARS = 10;

double ERACLOW = 0.0;
double ERACUPP = 0.0;
double ERACERR = 0.0;

namespace {

constexpr int CODEMAP = 1100;  // basic event i at i, module m at 1000 + m
Tab<int16_t, CODEMAP> VARMAP{};

// The decomposition stack. Each state holds W (fixed working) and F (free),
// its probability p (W working, every other non-free variable failed), the
// running sum of p over the stack up to itself, and the list of the cut sets
// compatible with its parent (a child's compatible cut sets are among them).
struct State {
    VarSet w;
    VarSet f;
    double p;
    double cum;
    int32_t list;   // first entry of the parent's list in CUTPOOL
    int16_t nlist;  // its length
};
Tab<State, MAXSTK64> STK{};

// Compatible cut set lists of the states on the current path, appended in
// depth-first order: the full list, then one list per level. A path fixes one
// more working variable per level, so it has at most MAXVAR64 levels.
constexpr int POOLSIZE = MAXCUT64 * (MAXVAR64 + 2);
Tab0<int16_t, POOLSIZE> CUTPOOL{};

inline VarSet bitOf(int v) { return VarSet(1) << (v - 1); }

inline int mapIndex(int code) { return code < 10000 ? code : code - 10000 + 1000; }

// The decision diagram. Node 0 is false, node 1 true; node n tests the
// variable at level lev (level 0 is tested first) and leads to hi when the
// variable fails, to lo when it works. Children always have lower numbers
// than their parents, so the probabilities are filled in one ascending pass.
struct BddNode {
    int32_t lo;
    int32_t hi;
    int32_t next;  // next node of the same unique-table bucket
    int32_t lev;
};
constexpr int32_t TERMLEV = MAXVAR64;  // level of the two terminals
Tab0<BddNode, MAXBDD> BDDN{};
// Unique table while building; afterwards the old-to-new numbering of the
// compaction.
Tab0<int32_t, BDDBUCKETS> BDDHASH{};
static_assert(BDDBUCKETS >= MAXBDD, "the unique table doubles as the compaction map");
struct BddMemo {
    int32_t a;
    int32_t b;
    int32_t r;
};
Tab0<BddMemo, BDDCACHE> BDDMEMO{};  // OR(a, b) = r, a < b; a = 0 marks a free entry
Tab0<double, MAXBDD> BDDP{};        // node probabilities of the last evaluation

// What the diagram was built from, and its state.
Tab<VarSet, MAXCUT64> BDDMASK{};
int BDDNCUT = -1;
int BDDNVAR = -1;
enum { BDDNONE, BDDREADY, BDDTOOBIG };
int BDDSTATE = BDDNONE;
int32_t BDDCOUNT = 0;              // nodes in use, terminals included
int32_t BDDROOT = 0;
Tab0<int16_t, MAXVAR64> LEVVAR{};  // variable number at each level
Tab<int32_t, MAXVAR64> VARLEV{};   // level of each variable
Tab<int16_t, MAXCUT64> BDDSEQ{};   // cut sets in the order they are added

// A build stops when the nodes run out or the host cancels.
bool BDDSTOP = false;
bool BDDFULL = false;
int16_t BDDANSWER = 0;
int32_t BDDWORK = 0;
constexpr int32_t BDDPOLLOPS = 16384;    // OR steps between polls while building
constexpr int32_t BDDPOLLNODES = 65536;  // nodes between polls while evaluating

// Counts one step of a build; every ops steps asks the host, and a nonzero
// answer stops the build with that answer. True when the build must stop.
bool BUILDPOLL(int32_t ops) {
    if (++BDDWORK < ops) return false;
    BDDWORK = 0;
    int16_t answer = 0;
    POLLCANCEL(answer);
    if (answer == 0) return false;
    BDDANSWER = answer;
    BDDSTOP = true;
    return true;
}

inline uint32_t mix(uint32_t a, uint32_t b, uint32_t c) {
    uint32_t h = a * 0x9E3779B1u ^ (b + 0x7F4A7C15u) * 0x85EBCA77u ^ (c + 0x165667B1u) * 0xC2B2AE3Du;
    return h ^ (h >> 15);
}

// The unique table and the cache grow with the diagram, so that a small
// diagram clears and touches only a small part of them.
uint32_t BDDHMASK = 0;  // buckets in use - 1
uint32_t BDDCMASK = 0;  // cache entries in use - 1
constexpr uint32_t BDDHSTART = 4096;

inline uint32_t bucketOf(const BddNode& x) {
    return mix(uint32_t(x.lev), uint32_t(x.lo), uint32_t(x.hi)) & BDDHMASK;
}

// Doubles the buckets in use (and the cache with them) and relinks the nodes.
void bddGrow() {
    const uint32_t nb = (BDDHMASK + 1) * 2;
    for (uint32_t b = 0; b < nb; ++b) BDDHASH(int(b)) = 0;
    BDDHMASK = nb - 1;
    for (int32_t n = 2; n < BDDCOUNT; ++n) {
        const uint32_t b = bucketOf(BDDN(n));
        BDDN(n).next = BDDHASH(int(b));
        BDDHASH(int(b)) = n;
    }
    const uint32_t nc = nb / 2 < uint32_t(BDDCACHE) ? nb / 2 : uint32_t(BDDCACHE);
    if (nc - 1 > BDDCMASK) {
        for (uint32_t c = BDDCMASK + 1; c < nc; ++c) BDDMEMO(int(c)) = BddMemo{0, 0, 0};
        BDDCMASK = nc - 1;
    }
}

int32_t bddMake(int32_t lev, int32_t lo, int32_t hi) {
    if (lo == hi) return lo;
    if (uint32_t(BDDCOUNT) > BDDHMASK && BDDHMASK + 1 < uint32_t(BDDBUCKETS)) bddGrow();
    const uint32_t h = mix(uint32_t(lev), uint32_t(lo), uint32_t(hi)) & BDDHMASK;
    for (int32_t n = BDDHASH(int(h)); n != 0; n = BDDN(n).next) {
        const BddNode& x = BDDN(n);
        if (x.lev == lev && x.lo == lo && x.hi == hi) return n;
    }
    if (BDDCOUNT >= MAXBDD || BDDCOUNT >= BDDLIMIT || BDDCOUNT >= ORDLIMIT) {
        BDDSTOP = true;
        BDDFULL = true;
        return 0;
    }
    const int32_t n = BDDCOUNT++;
    BDDN(n) = BddNode{lo, hi, BDDHASH(int(h)), lev};
    BDDHASH(int(h)) = n;
    return n;
}

// The diagram of (a or b). Returns 0 at once once a build has stopped.
int32_t bddOr(int32_t a, int32_t b) {
    if (a == 1 || b == 1) return 1;
    if (a == 0) return b;
    if (b == 0 || a == b) return a;
    if (a > b) {
        const int32_t t = a;
        a = b;
        b = t;
    }
    const int slot = int(mix(uint32_t(a), uint32_t(b), 0u) & BDDCMASK);
    {
        const BddMemo& m = BDDMEMO(slot);
        if (m.a == a && m.b == b) return m.r;
    }
    if (BDDSTOP) return 0;
    if (BUILDPOLL(BDDPOLLOPS)) return 0;
    const BddNode na = BDDN(a);
    const BddNode nb = BDDN(b);
    int32_t lev, lo, hi;
    if (na.lev == nb.lev) {
        lev = na.lev;
        lo = bddOr(na.lo, nb.lo);
        hi = bddOr(na.hi, nb.hi);
    } else if (na.lev < nb.lev) {
        lev = na.lev;
        lo = bddOr(na.lo, b);
        hi = bddOr(na.hi, b);
    } else {
        lev = nb.lev;
        lo = bddOr(a, nb.lo);
        hi = bddOr(a, nb.hi);
    }
    if (BDDSTOP) return 0;
    const int32_t r = bddMake(lev, lo, hi);
    if (BDDSTOP) return 0;
    BDDMEMO(slot) = BddMemo{a, b, r};
    return r;
}

// Variable order: the variables that weigh most in the cut sets first (a cut
// set of order n adds 1/n to each of its variables), ties by number. Short
// cut sets then decide near the top and absorb the longer ones below them.
void bddOrder() {
    const int nv = NVAR64;
    const int nc = NCUT64;
    const VarSet all = nv >= 64 ? ~VarSet(0) : (VarSet(1) << nv) - 1;
    double weight[MAXVAR64] = {};
    for (int k = 1; k <= nc; ++k) {
        const VarSet c = ~CUTMASK(k) & all;
        const double w = 1.0 / double(FBITCOUNT(c));
        for (VarSet s = c; s != 0; s &= s - 1) weight[std::countr_zero(s)] += w;
    }
    for (int v = 0; v < nv; ++v) LEVVAR(v) = int16_t(v + 1);
    // Insertion sort of at most 64 entries, stable for equal weights.
    for (int i = 1; i < nv; ++i) {
        const int16_t x = LEVVAR(i);
        int j = i;
        while (j > 0 && weight[LEVVAR(j - 1) - 1] < weight[x - 1]) {
            LEVVAR(j) = LEVVAR(j - 1);
            --j;
        }
        LEVVAR(j) = x;
    }
    for (int l = 0; l < nv; ++l) VARLEV(LEVVAR(l)) = l;
}

void dgBuild();

// Builds the diagram of the prepared cut sets: the OR of their cubes, shortest
// cut sets first. BDDREADY, BDDTOOBIG, or BDDNONE with BDDANSWER when
// cancelled.
void bddBuild() {
    const int nv = NVAR64;
    const int nc = NCUT64;
    const VarSet all = nv >= 64 ? ~VarSet(0) : (VarSet(1) << nv) - 1;
    bddOrder();
    BDDHMASK = BDDHSTART - 1;
    BDDCMASK = BDDHSTART / 2 - 1;
    for (uint32_t b = 0; b <= BDDHMASK; ++b) BDDHASH(int(b)) = 0;
    for (uint32_t c = 0; c <= BDDCMASK; ++c) BDDMEMO(int(c)) = BddMemo{0, 0, 0};
    BDDN(0) = BddNode{0, 0, 0, TERMLEV};
    BDDN(1) = BddNode{1, 1, 0, TERMLEV};
    BDDCOUNT = 2;
    BDDSTOP = false;
    BDDFULL = false;
    BDDANSWER = 0;
    BDDWORK = 0;

    // Counting sort of the cut sets by order, stable.
    int start[MAXVAR64 + 2] = {};
    for (int k = 1; k <= nc; ++k) ++start[FBITCOUNT(~CUTMASK(k) & all) + 1];
    for (int len = 1; len <= MAXVAR64 + 1; ++len) start[len] += start[len - 1];
    for (int k = 1; k <= nc; ++k) BDDSEQ(++start[FBITCOUNT(~CUTMASK(k) & all)]) = int16_t(k);
    int32_t f = 0;
    for (int i = 1; i <= nc && !BDDSTOP; ++i) {
        const VarSet c = ~CUTMASK(BDDSEQ(i)) & all;
        VarSet levels = 0;
        for (VarSet s = c; s != 0; s &= s - 1) levels |= VarSet(1) << VARLEV(std::countr_zero(s) + 1);
        int32_t cube = 1;
        for (VarSet s = levels; s != 0 && !BDDSTOP;) {
            const int l = 63 - std::countl_zero(s);
            cube = bddMake(l, 0, cube);
            s &= ~(VarSet(1) << l);
        }
        if (!BDDSTOP) f = bddOr(f, cube);
    }
    if (BDDSTOP) {
        if (BDDFULL) {
            dgBuild();
            return;
        }
        BDDSTATE = BDDNONE;
        BDDCOUNT = 0;
        return;
    }

    // Keep only the nodes below the root, renumbered in the same order.
    for (int32_t i = 0; i <= f; ++i) BDDHASH(i) = -1;
    BDDHASH(0) = 0;
    BDDHASH(1) = 1;
    if (f > 1) BDDHASH(f) = 0;
    for (int32_t i = f; i >= 2; --i) {
        if (BDDHASH(i) < 0) continue;
        const BddNode& x = BDDN(i);
        if (BDDHASH(x.lo) < 0) BDDHASH(x.lo) = 0;
        if (BDDHASH(x.hi) < 0) BDDHASH(x.hi) = 0;
    }
    int32_t m = 2;
    for (int32_t i = 2; i <= f; ++i) {
        if (BDDHASH(i) < 0) continue;
        const BddNode x = BDDN(i);
        BDDN(m) = BddNode{BDDHASH(x.lo), BDDHASH(x.hi), 0, x.lev};
        BDDHASH(i) = m++;
    }
    BDDROOT = f > 1 ? m - 1 : f;
    BDDCOUNT = m;
    BDDSTATE = BDDREADY;
}

// When the ordered diagram does not fit, the same node table holds a graph
// of the way down described below (nodes lev = v - 1 test variable v: hi
// when it fails, lo when it works; nodes INDEPLEV join two independent
// parts, P = P(lo) + (1 - P(lo)) P(hi)). Families on the way down are
// stacked in FAM.
constexpr int32_t INDEPLEV = MAXVAR64 + 1;
Tab0<VarSet, DGFAMPOOL> FAM{};
int32_t FAMTOP = 0;

// 1/n for the orders n of the cut sets.
constexpr auto INVORDER = [] {
    struct {
        double v[MAXVAR64 + 1];
        constexpr double operator[](int k) const { return v[k]; }
    } t{};
    for (int k = 1; k <= MAXVAR64; ++k) t.v[k] = 1.0 / k;
    return t;
}();

bool dgRoom(int32_t need) {
    if (FAMTOP + need <= DGFAMPOOL) return true;
    BDDSTOP = true;
    BDDFULL = true;
    return false;
}

// The way down, which builds the graph at the first evaluation or, when the
// graph does not fit, counts the value at each one: the family of remaining
// cut sets is split on one variable (P = q P(fails) + (1 - q) P(works)),
// single cut sets make their variable work at once, parts without common
// variables are joined as independent, and parts of at most CNTLEAFVARS
// variables are summed over their truth table. A part's cut sets are those
// of the prepared ones that meet its variables C and hold no variable fixed
// working, cut down to C (every other variable of them has failed), so the
// value depends only on C and on the working variables among those sharing
// a cut set with C: that pair of sets is the exact key of the value cache
// (a lost entry only costs time).
struct CntEntry {
    VarSet vars;
    VarSet work;
    double p;
    uint32_t stamp;  // evaluation that wrote it
    int32_t node;    // its node when the graph was built with it
};
Tab0<CntEntry, CNTCACHE> CNTMEMO{};
uint32_t CNTSTAMP = 0;
Tab0<VarSet, MAXVAR64> CNTNBR{};    // variables sharing a cut set with each variable
Tab<VarSet, MAXCUT64> CNTROOT{};    // the prepared cut sets, minimal, by order
int32_t CNTNROOT = -1;              // their number; -1 before preparation
bool CNTTOOBIG = false;             // the count ran out of room for these cut sets
int64_t CNTWORK = 0;                // parts expanded in this evaluation
double CNTQ[MAXVAR64] = {};
constexpr int32_t CNTPOLLOPS = 4096;  // expansions between polls

// Bit a of PROJ[i] is bit i of a: the truth table of one variable among six.
constexpr uint64_t PROJ[6] = {0xAAAAAAAAAAAAAAAAull, 0xCCCCCCCCCCCCCCCCull, 0xF0F0F0F0F0F0F0F0ull,
                              0xFF00FF00FF00FF00ull, 0xFFFF0000FFFF0000ull, 0xFFFFFFFF00000000ull};

// The minimal cut sets among the prepared ones, shortest first, and the
// neighbourhoods of the variables.
void cntPrepare() {
    const int nv = NVAR64;
    const int nc = NCUT64;
    const VarSet all = nv >= 64 ? ~VarSet(0) : (VarSet(1) << nv) - 1;
    int start[MAXVAR64 + 2] = {};
    for (int k = 1; k <= nc; ++k) ++start[FBITCOUNT(~CUTMASK(k) & all) + 1];
    for (int len = 1; len <= MAXVAR64 + 1; ++len) start[len] += start[len - 1];
    for (int k = 1; k <= nc; ++k) BDDSEQ(++start[FBITCOUNT(~CUTMASK(k) & all)]) = int16_t(k);
    int32_t n = 0;
    for (int i = 1; i <= nc; ++i) {
        const VarSet m = ~CUTMASK(BDDSEQ(i)) & all;
        bool absorbed = false;
        for (int32_t j = 1; j <= n && !absorbed; ++j) absorbed = (CNTROOT(j) & ~m) == 0;
        if (!absorbed) CNTROOT(++n) = m;
    }
    for (int v = 0; v < MAXVAR64; ++v) CNTNBR(v) = 0;
    for (int32_t j = 1; j <= n; ++j)
        for (VarSet s = CNTROOT(j); s != 0; s &= s - 1) CNTNBR(std::countr_zero(s)) |= CNTROOT(j);
    CNTNROOT = n;
}

// The way down counts the value and, while CNTNODES holds, builds the graph
// of the same steps in BDDN; each step gives its value and its node (0 and 1
// are the terminals). Evaluating the graph repeats the count's arithmetic
// step by step, so both give the same bits. When the nodes run out the
// graph is given up and the count goes on. Nodes beyond the tests of a
// variable (lev 0..63) and the joins (INDEPLEV):
constexpr int32_t ANDLEV = MAXVAR64 + 2;   // every variable of the set in lo, hi fails
constexpr int32_t ANYLEV = MAXVAR64 + 3;   // some variable of the set in hi, next fails, or lo
constexpr int32_t LEAFLEV = MAXVAR64 + 4;  // truth table over the set in lo, hi ...
constexpr int32_t DATALEV = MAXVAR64 + 5;  // ... which the next node holds
bool CNTNODES = false;

struct Val {
    double p;
    int32_t n;
};
constexpr Val VFALSE{0.0, 0};
constexpr Val VTRUE{1.0, 1};

inline int32_t low32(VarSet m) { return int32_t(uint32_t(m)); }
inline int32_t high32(VarSet m) { return int32_t(uint32_t(m >> 32)); }
inline VarSet setOf(const BddNode& x) { return VarSet(uint32_t(x.lo)) | VarSet(uint32_t(x.hi)) << 32; }

// A node of the graph being built, or 0 when it is not (any more).
template <bool Nodes>
inline int32_t cgNode(int32_t lev, int32_t lo, int32_t hi, int32_t next = 0) {
    if (!Nodes || !CNTNODES) return 0;
    if (BDDCOUNT >= MAXBDD || BDDCOUNT >= BDDLIMIT) {
        CNTNODES = false;
        return 0;
    }
    const int32_t n = BDDCOUNT++;
    BDDN(n) = BddNode{lo, hi, next, lev};
    return n;
}

double andValue(VarSet m) {
    double p = 1.0;
    for (VarSet s = m; s != 0; s &= s - 1) p *= CNTQ[std::countr_zero(s)];
    return p;
}

double anyValue(VarSet m) {
    double any = 0.0;
    for (VarSet s = m; s != 0; s &= s - 1) any += (1.0 - any) * CNTQ[std::countr_zero(s)];
    return any;
}

// P of the truth table tt over the variables of vars (at most 6; bit j of
// the table's index is the j-th lowest of them).
double leafValue(VarSet vars, uint64_t tt) {
    int var[6];
    int k = 0;
    for (VarSet s = vars; s != 0; s &= s - 1) var[k++] = std::countr_zero(s);
    double v[64];
    const int size = 1 << k;
    for (int a = 0; a < size; ++a) v[a] = double((tt >> a) & 1u);
    for (int j = k - 1; j >= 0; --j) {
        const int half = 1 << j;
        const double q = CNTQ[var[j]];
        for (int a = 0; a < half; ++a) v[a] = (1.0 - q) * v[a] + q * v[a + half];
    }
    return v[0];
}

template <bool Nodes>
Val opAnd(VarSet m) {
    return Val{andValue(m), cgNode<Nodes>(ANDLEV, low32(m), high32(m))};
}

// P(some variable of m fails, or b).
template <bool Nodes>
Val opAny(VarSet m, Val b) {
    const double any = anyValue(m);
    return Val{any + (1.0 - any) * b.p, cgNode<Nodes>(ANYLEV, b.n, low32(m), high32(m))};
}

// P(a or b) of independent a and b.
template <bool Nodes>
Val opJoin(Val a, Val b) {
    return Val{a.p + (1.0 - a.p) * b.p, cgNode<Nodes>(INDEPLEV, a.n, b.n)};
}

// x fails with P(fails), works with P(works).
template <bool Nodes>
Val opTest(int x, Val works, Val fails) {
    const double q = CNTQ[x];
    return Val{q * fails.p + (1.0 - q) * works.p, cgNode<Nodes>(x, works.n, fails.n)};
}

// A family over at most 6 variables from its truth table.
template <bool Nodes>
Val opLeaf(int32_t off, int32_t len, VarSet vars) {
    int var[6];
    int k = 0;
    for (VarSet s = vars; s != 0; s &= s - 1) var[k++] = std::countr_zero(s);
    uint64_t tt = 0;
    for (int32_t i = 0; i < len; ++i) {
        const VarSet m = FAM(off + i);
        uint64_t t = ~uint64_t(0);
        for (int j = 0; j < k; ++j)
            if ((m >> var[j]) & 1u) t &= PROJ[j];
        tt |= t;
    }
    const int32_t n = cgNode<Nodes>(LEAFLEV, low32(vars), high32(vars));
    cgNode<Nodes>(DATALEV, low32(tt), high32(tt));
    return Val{leafValue(vars, tt), n};
}

template <bool Nodes>
Val cntFamily(int32_t off, int32_t len, VarSet work);

// A part whose cut sets all hang together: at least two cut sets, none of
// one variable; vars are its variables.
template <bool Nodes>
Val cntPart(int32_t off, int32_t len, VarSet vars, VarSet work) {
    const int nvars = FBITCOUNT(vars);
    if (nvars <= CNTLEAFVARS && nvars <= 6) return opLeaf<Nodes>(off, len, vars);
    VarSet nbr = 0;
    for (VarSet s = vars; s != 0; s &= s - 1) nbr |= CNTNBR(std::countr_zero(s));
    const VarSet key = work & nbr;
    const bool memo = nvars > CNTMEMOVARS;
    int s0 = 0;
    if (memo) {
        uint64_t h = (vars * 0x9E3779B97F4A7C15ull) ^ (key * 0xC2B2AE3D27D4EB4Full);
        h ^= h >> 29;
        h *= 0xBF58476D1CE4E5B9ull;
        h ^= h >> 32;
        s0 = int(h & (CNTCACHE - 1));
        for (int slot : {s0, s0 ^ 1}) {
            const CntEntry& e = CNTMEMO(slot);
            if (e.stamp == CNTSTAMP && e.vars == vars && e.work == key) return Val{e.p, e.node};
        }
    }
    if (BDDSTOP) return VFALSE;
    if (++CNTWORK > int64_t(CNTLIMIT)) {
        BDDSTOP = true;
        BDDFULL = true;
        return VFALSE;
    }
    if (BUILDPOLL(CNTPOLLOPS)) return VFALSE;
    // The variable that weighs most (a cut set of order n adds 1/n).
    double weight[MAXVAR64];
    for (VarSet s = vars; s != 0; s &= s - 1) weight[std::countr_zero(s)] = 0.0;
    for (int32_t i = 0; i < len; ++i) {
        const VarSet m = FAM(off + i);
        const double w = INVORDER[FBITCOUNT(m)];
        for (VarSet s = m; s != 0; s &= s - 1) weight[std::countr_zero(s)] += w;
    }
    int x = std::countr_zero(vars);
    for (VarSet s = vars & (vars - 1); s != 0; s &= s - 1) {
        const int v = std::countr_zero(s);
        if (weight[v] > weight[x]) x = v;
    }
    const VarSet bx = VarSet(1) << x;

    // x fails: the cut sets with x lose it (none becomes empty: the part has
    // no single cut sets); those that become single make their variable work
    // further down, which drops the cut sets they lie in.
    const int32_t base = FAMTOP;
    if (!dgRoom(len)) return VFALSE;
    int32_t n1 = 0;
    for (int32_t i = 0; i < len; ++i) FAM(base + n1++) = FAM(off + i) & ~bx;
    FAMTOP = base + n1;
    const Val p1 = cntFamily<Nodes>(base, n1, work);
    // x works: the cut sets without x stay as they are.
    int32_t n0 = 0;
    for (int32_t i = 0; i < len; ++i) {
        const VarSet m = FAM(off + i);
        if (!(m & bx)) FAM(base + n0++) = m;
    }
    FAMTOP = base + n0;
    const Val p0 = n0 > 0 && !BDDSTOP ? cntFamily<Nodes>(base, n0, work | bx) : VFALSE;
    FAMTOP = base;
    if (BDDSTOP) return VFALSE;
    const Val r = opTest<Nodes>(x, p0, p1);
    if (memo) {
        const int slot = CNTMEMO(s0).stamp != CNTSTAMP ? s0 : s0 ^ 1;
        CNTMEMO(slot) = CntEntry{vars, key, r.p, CNTSTAMP, r.n};
    }
    return r;
}

// P of a family (none empty) in FAM(off ..), which it may reorder; work
// holds the variables fixed working on the way here.
template <bool Nodes>
Val cntFamily(int32_t off, int32_t len, VarSet work) {
    if (len == 0 || BDDSTOP) return VFALSE;
    // Single cut sets: P = S + (1 - S) P(the rest), where S is the chance that
    // one of them fails and the rest keeps the cut sets without their
    // variables (sums of this form keep the digits of tiny values).
    VarSet single = 0;
    for (int32_t i = 0; i < len; ++i) {
        const VarSet m = FAM(off + i);
        if ((m & (m - 1)) == 0) single |= m;
    }
    if (single != 0) {
        int32_t n = 0;
        for (int32_t i = 0; i < len; ++i) {
            const VarSet m = FAM(off + i);
            if (!(m & single)) FAM(off + n++) = m;
        }
        len = n;
        work |= single;
    }
    Val p = VFALSE;
    if (len > 0) {
        // Parts: the variables of the first cut set grown by every cut set
        // that meets them, until nothing changes; when that is not all, the
        // part is set apart and the rest split the same way.
        VarSet used = 0;
        for (int32_t i = 0; i < len; ++i) used |= FAM(off + i);
        VarSet part = FAM(off);
        for (VarSet before = 0; before != part;) {
            before = part;
            for (int32_t i = 0; i < len; ++i) {
                const VarSet m = FAM(off + i);
                if (m & part) part |= m;
            }
        }
        if (part == used) {
            p = len == 1 ? opAnd<Nodes>(FAM(off)) : cntPart<Nodes>(off, len, used, work);
        } else {
            const int32_t base = FAMTOP;
            if (!dgRoom(len)) return VFALSE;
            int32_t n = 0;
            for (int32_t i = 0; i < len; ++i)
                if (FAM(off + i) & part) FAM(base + n++) = FAM(off + i);
            const int32_t nin = n;
            for (int32_t i = 0; i < len; ++i)
                if (!(FAM(off + i) & part)) FAM(base + n++) = FAM(off + i);
            FAMTOP = base + n;
            const Val a = nin == 1 ? opAnd<Nodes>(FAM(base)) : cntPart<Nodes>(base, nin, part, work);
            const Val b = BDDSTOP ? VFALSE : cntFamily<Nodes>(base + nin, n - nin, work);
            FAMTOP = base;
            if (BDDSTOP) return VFALSE;
            p = opJoin<Nodes>(a, b);
        }
    }
    if (BDDSTOP) return VFALSE;
    return single != 0 ? opAny<Nodes>(single, p) : p;
}

// One way down from the prepared cut sets, building the graph when nodes
// is set (CNTNODES tells afterwards whether it fitted); BDDSTOP when it ran
// out of room in the families or past CNTLIMIT expansions (BDDFULL), or was
// cancelled (BDDANSWER).
Val cntRun(bool nodes) {
    if (CNTNROOT < 0) cntPrepare();
    if (++CNTSTAMP == 0) {
        for (int i = 0; i < CNTCACHE; ++i) CNTMEMO(i).stamp = 0;
        CNTSTAMP = 1;
    }
    for (int v = 0; v < NVAR64; ++v) CNTQ[v] = Q64(v + 1);
    CNTNODES = nodes;
    BDDSTOP = false;
    BDDFULL = false;
    BDDANSWER = 0;
    BDDWORK = 0;
    CNTWORK = 0;
    const int32_t n = CNTNROOT;
    for (int32_t j = 0; j < n; ++j) FAM(j) = CNTROOT(j + 1);
    FAMTOP = n;
    const Val p = n > 0 && FAM(0) == 0 ? VTRUE : nodes ? cntFamily<true>(0, n, 0) : cntFamily<false>(0, n, 0);
    FAMTOP = 0;
    return p;
}

// The value and the graph of the prepared cut sets (after the ordered
// diagram did not fit): BDDREADY when the graph fits, BDDTOOBIG when it does
// not (the value is then counted at each call) or when the count too ran
// out of room (CNTTOOBIG), BDDNONE when cancelled. PASSDONE with the value
// in PASSVALUE when the pass completed.
bool PASSDONE = false;
double PASSVALUE = 0.0;

void dgBuild() {
    for (int l = 0; l < MAXVAR64; ++l) LEVVAR(l) = int16_t(l + 1);
    BDDN(0) = BddNode{0, 0, 0, TERMLEV};
    BDDN(1) = BddNode{1, 1, 0, TERMLEV};
    BDDCOUNT = 2;
    const Val f = cntRun(true);
    if (BDDSTOP) {
        CNTTOOBIG = BDDFULL;
        BDDSTATE = BDDFULL ? BDDTOOBIG : BDDNONE;
        BDDCOUNT = 0;
        return;
    }
    PASSDONE = true;
    PASSVALUE = f.p;
    if (!CNTNODES) {
        BDDSTATE = BDDTOOBIG;
        BDDCOUNT = 0;
        return;
    }
    BDDROOT = f.n;
    BDDSTATE = BDDREADY;
}

// The exact value by counting: false when it runs out of room or past
// CNTLIMIT expansions (remembered for these cut sets); otherwise true with
// status 0 and the value, or the nonzero cancellation answer as status.
bool cntExact(double& value, int16_t& status) {
    if (CNTTOOBIG || CNTLIMIT <= 0) return false;
    const Val p = cntRun(false);
    if (BDDSTOP) {
        if (BDDFULL) {
            CNTTOOBIG = true;
            return false;
        }
        status = BDDANSWER;
        return true;
    }
    value = p.p;
    return true;
}

// True when the diagram was built from the cut set masks now prepared.
bool bddCurrent() {
    if (BDDNCUT != NCUT64 || BDDNVAR != NVAR64) return false;
    for (int k = 1; k <= NCUT64; ++k)
        if (BDDMASK(k) != CUTMASK(k)) return false;
    return true;
}

}  // namespace

bool GREQ(VarSet a, VarSet b) { return (b & ~a) == 0; }

int FBITCOUNT(VarSet w) { return std::popcount(w); }

void SAVEREAL(double lower, double upper, double gap) {
    ERACLOW = lower;
    ERACUPP = upper;
    ERACERR = gap;
}

void PCUTERAC(int16_t& status) {
    status = 0;
    if (NCUTSET > MAXCUT64) {
        status = 3;
        return;
    }
    VARMAP.fill(0);
    int n = 1;
    // Number the variables by first appearance, cut set by cut set (the store
    // is contiguous from position 1, so this is the order of the event list).
    for (int k = 1; k <= NCUTSET; ++k) {
        const int p = GATEPOS(1, k);
        const int len = GATEPOS(2, k);
        for (int j = 0; j < len; ++j) {
            const int code = TREE(p + j);
            const int idx = mapIndex(code);
            if (VARMAP(idx) == 0) {
                if (n > MAXVAR64) {
                    status = 3;
                    return;
                }
                VARMAP(idx) = int16_t(n);
                IVAR64(n) = int16_t(code);
                ++n;
            }
        }
    }
    for (int k = 1; k <= NCUTSET; ++k) {
        VarSet mask = ~VarSet(0);
        const int p = GATEPOS(1, k);
        const int len = GATEPOS(2, k);
        for (int j = 0; j < len; ++j) mask &= ~bitOf(VARMAP(mapIndex(TREE(p + j))));
        CUTMASK(k) = mask;
    }
    NCUT64 = NCUTSET;
    NVAR64 = int16_t(n - 1);
}

int BDDNODES() { return BDDSTATE == BDDREADY ? BDDCOUNT : 0; }

void BDDDROP() {
    BDDSTATE = BDDNONE;
    BDDNCUT = -1;
}

bool BDDEXACT(double& value, int16_t& status) {
    status = 0;
    value = 0.0;
    const int nv = NVAR64;
    for (int v = 1; v <= nv; ++v)
        if (!(Q64(v) >= 0.0 && Q64(v) <= 1.0)) return false;
    if (!bddCurrent()) {
        BDDSTATE = BDDNONE;
        BDDNCUT = NCUT64;
        BDDNVAR = NVAR64;
        for (int k = 1; k <= NCUT64; ++k) BDDMASK(k) = CUTMASK(k);
        CNTNROOT = -1;
        CNTTOOBIG = false;
    }
    if (BDDSTATE == BDDTOOBIG && (CNTTOOBIG || CNTLIMIT <= 0)) return false;
    int16_t answer = 0;
    POLLCANCEL(answer);
    if (answer != 0) {
        status = answer;
        return true;
    }
    if (BDDSTATE == BDDTOOBIG) return cntExact(value, status);
    if (BDDSTATE == BDDNONE) {
        PASSDONE = false;
        bddBuild();
        if (BDDSTATE == BDDNONE) {
            status = BDDANSWER;
            return true;
        }
        if (PASSDONE) {
            // The pass that built the graph (or found it too big) counted too.
            value = PASSVALUE;
            return true;
        }
        if (BDDSTATE == BDDTOOBIG) return false;
    }
    if (BDDROOT <= 1) {
        value = double(BDDROOT);
        return true;
    }
    double ql[MAXVAR64] = {};
    for (int l = 0; l < nv; ++l) ql[l] = Q64(LEVVAR(l));
    for (int v = 0; v < nv; ++v) CNTQ[v] = Q64(v + 1);
    BDDP(0) = 0.0;
    BDDP(1) = 1.0;
    const int32_t count = BDDCOUNT;
    for (int32_t i = 2; i < count; ++i) {
        if ((i & (BDDPOLLNODES - 1)) == 0) {
            POLLCANCEL(answer);
            if (answer != 0) {
                status = answer;
                return true;
            }
        }
        const BddNode& x = BDDN(i);
        if (x.lev < MAXVAR64) {
            const double q = ql[x.lev];
            BDDP(i) = q * BDDP(x.hi) + (1.0 - q) * BDDP(x.lo);
        } else if (x.lev == INDEPLEV) {
            const double a = BDDP(x.lo);
            BDDP(i) = a + (1.0 - a) * BDDP(x.hi);
        } else if (x.lev == ANDLEV) {
            BDDP(i) = andValue(setOf(x));
        } else if (x.lev == ANYLEV) {
            const double any = anyValue(VarSet(uint32_t(x.hi)) | VarSet(uint32_t(x.next)) << 32);
            BDDP(i) = any + (1.0 - any) * BDDP(x.lo);
        } else if (x.lev == LEAFLEV) {
            BDDP(i) = leafValue(setOf(x), setOf(BDDN(i + 1)));
        } else {
            BDDP(i) = 0.0;  // the truth table of the node before
        }
    }
    value = BDDP(BDDROOT);
    return true;
}

void PREP64QI() {
    for (int v = 1; v <= NVAR64; ++v) {
        const int code = IVAR64(v);
        Q64(v) = code > 10000 ? QMOD(code - 10000) : QI(code);
    }
}

double AVENSPLIT(double& qub, double tol, int16_t& status) {
    status = 0;
    if (NCUT64 <= 0) {
        // No cut sets: the top event cannot occur.
        qub = 0.0;
        SAVEREAL(0.0, 0.0, 0.0);
        return 0.0;
    }
    const int nv = NVAR64;
    const int ncut = NCUT64;
    const VarSet all = nv >= 64 ? ~VarSet(0) : (VarSet(1) << nv) - 1;
    double lower = 0.0;
    double gap = 1.0;
    long steps = 0;
    for (int k = 0; k < ncut; ++k) CUTPOOL(k) = int16_t(k + 1);
    int top = 1;
    STK(1) = State{0, all, 1.0, 1.0, 0, int16_t(ncut)};

    for (;;) {
        if (steps % 3 == 0) {
            int16_t answer = 0;
            POLLCANCEL(answer);
            if (answer != 0) {
                status = answer;
                return 0.0;
            }
        }
        if (top == 0 || gap <= tol) break;
        ++steps;
        const State st = STK(top);
        const VarSet w = st.w;
        const VarSet f = st.f;

        // Lists beyond the parent's belong to finished subtrees. Scan the
        // parent's compatible cut sets in order and keep those compatible
        // here; U collects the variables missing from some compatible cut
        // set, and the pivot B is the first with the fewest free variables.
        const int mine = st.list + st.nlist;
        int n = 0;
        VarSet u = 0;
        VarSet bmask = 0;
        int best = -1;
        for (int j = st.list; j < mine; ++j) {
            const int16_t k = CUTPOOL(j);
            const VarSet m = CUTMASK(k);
            if (!GREQ(m, w)) continue;
            CUTPOOL(mine + n) = k;
            ++n;
            u |= m;
            const int score = FBITCOUNT(f & m);
            if (score > best) {
                best = score;
                bmask = m;
            }
        }
        const VarSet bfree = f & ~bmask;  // free variables of the pivot
        const VarSet ess = f & ~u;        // free variables in every compatible cut set

        // Failure piece: the state holds and every free variable of B fails.
        double piece = st.p;
        for (VarSet s = bfree; s != 0; s &= s - 1) piece *= Q64(std::countr_zero(s) + 1);
        lower += piece;

        // The working piece (some essential variable works) needs no sum of
        // its own: the upper bound below is taken from the open states. The
        // rest of the state is split into one child per free non-essential
        // variable x_i of B: x_i works, the essential variables and B's free
        // variables below x_i fail. Children are pushed in increasing order;
        // the last is taken next.
        const VarSet xs = bfree & ~ess;
        const int m = FBITCOUNT(xs);
        if (top + m - 1 > MAXSTK64) {
            // The child at position MAXSTK64 + 1 is the (MAXSTK64 + 2 - top)-th.
            VarSet s = xs;
            for (int i = 1; i < MAXSTK64 + 2 - top; ++i) s &= s - 1;
            const int v = std::countr_zero(s) + 1;
            status = v <= 32 ? 2 : 1;
            return 0.0;
        }
        double run = st.p;
        for (VarSet s = ess; s != 0; s &= s - 1) run *= Q64(std::countr_zero(s) + 1);
        const VarSet fnon = f & ~ess;
        VarSet below = 0;
        double cum = top > 1 ? STK(top - 1).cum : 0.0;
        int pos = top;
        for (VarSet s = xs; s != 0; s &= s - 1) {
            const int i = std::countr_zero(s);
            const VarSet x = VarSet(1) << i;
            const double q = Q64(i + 1);
            const double pc = run * (1.0 - q);
            cum += pc;
            STK(pos) = State{w | x, fnon & ~below & ~x, pc, cum, mine, int16_t(n)};
            run *= q;
            below |= x;
            ++pos;
        }
        top = top + m - 1;

        // Upper bound: the failure pieces found plus every state still open,
        // which is 1 - (the working pieces), summed without cancellation so a
        // tiny top event keeps its digits. Never below the lower bound.
        const double open = top > 0 ? STK(top).cum : 0.0;
        const double candidate = lower + open;
        if (candidate < qub) qub = candidate;
        if (qub < lower) qub = lower;
        gap = qub > 0.0 ? (qub - lower) / qub : 0.0;
    }
    SAVEREAL(lower, qub, gap < 0.0 ? -gap : gap);
    return (qub + lower) * 0.5;
}

double AVEN(double& qub, double tol, int16_t& status) {
    status = 0;
    if (NCUT64 > 0 && tol <= 0.0) {
        double value = 0.0;
        if (BDDEXACT(value, status)) {
            if (status != 0) return 0.0;
            qub = value;
            SAVEREAL(value, value, 0.0);
            return value;
        }
    }
    return AVENSPLIT(qub, tol, status);
}

}  // namespace ft
