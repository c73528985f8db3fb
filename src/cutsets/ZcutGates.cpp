// The gates below the gate analysed for the identification by diagram: the
// copy of their records, the variable order, the order budgets that bound
// each gate's family, and the minimal sets of each gate from those of its
// inputs (ZBDD operations after Minato 1993 and Rauzy 1993).
#include <algorithm>

#include "cutsets/ZcutWork.h"
#include "dd/Zdd.h"

namespace ft::zcut {

// Whether the codes below input x meet the variables of U.
bool Zcut::meets(int16_t x, const uint64_t* U) {
    if (x < 0) return (U[(-x - 1) >> 6] >> ((-x - 1) & 63) & 1) != 0;
    const uint64_t* s = supof(x);
    for (int w = 0; w < supw; ++w)
        if ((s[w] & U[w]) != 0) return true;
    return false;
}

void Zcut::addto(int16_t x, uint64_t* U) {
    if (x < 0) {
        U[(-x - 1) >> 6] |= uint64_t(1) << ((-x - 1) & 63);
        return;
    }
    const uint64_t* s = supof(x);
    for (int w = 0; w < supw; ++w) U[w] |= s[w];
}

// Minimal sets of at most L codes of gate g from those of its inputs.
dd::Edge Zcut::zgate(int g, int32_t L) {
    using namespace dd;
    const int off = ZGOFF(g), n = ZGNG(g) + ZGNE(g);
    // Families over codes no other input has: their products, or their
    // union, stay minimal as they are.
    uint64_t U[SUPW];
    for (int w = 0; w < supw; ++w) U[w] = 0;
    Edge acc;
    if (ZGAND(g)) {
        acc = kBase;
        for (int i = 0; i < n && !zstop(); ++i) {
            const int16_t x = ZGIN(off + i);
            const Edge f = inputfamily(x);
            const bool apart = !meets(x, U);
            addto(x, U);
            if (apart) {
                acc = zproduct(D, acc, f, L);
                continue;
            }
            // A set of one factor that contains a set of the other is a
            // minimal product as it stands; only the rest are multiplied.
            const Edge a1 = zwithout(D, acc, f), f1 = zwithout(D, f, acc);
            const Edge kept = zunion(D, zdifference(D, acc, a1), zdifference(D, f, f1));
            acc = zunion(D, kept, zproduct(D, a1, f1, L));
            if (i + 1 < n || !loose(g)) acc = zminimal(D, acc);
        }
    } else {
        acc = kEmpty;
        bool apart = true;
        for (int i = 0; i < n && !zstop(); ++i) {
            const int16_t x = ZGIN(off + i);
            if (meets(x, U) || (x > 0 && loose(x))) apart = false;
            addto(x, U);
            acc = zunion(D, acc, inputfamily(x));
        }
        if (!apart && !loose(g)) acc = zminimal(D, acc);
    }
    return ztruncate(D, acc, L);
}

bool Zcut::validrecord(int g) {
    if (g < 1 || g > NGATE) return false;
    const int p = GATEPOS(1, g);
    if (p < 1 || p + 3 > MAXTREE || TREE(p) != g) return false;
    const int ng = TREE(p + 2), ne = TREE(p + 3);
    return ng >= 0 && ne >= 0 && ng + ne > 0 && p + 3 + ng + ne <= MAXTREE;
}

// Copies the record of gate g; false when an event code is out of range or
// the copy does not fit.
bool Zcut::copyrecord(int g) {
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
// children first. ZBADRECORDS for a gate without record or a cycle.
ZStatus Zcut::collectgates(int16_t g) {
    for (int i = 1; i <= NGATE; ++i) {
        ZCOLOR(i) = 0;
        ZUSES(i) = 0;
        ZRES(i) = 0;
        ZUNI(i) = 0;
    }
    groupid = 0;
    // The codes given a variable are those of ZCODEOF(1..nvar), by the last
    // identification too (also one that ended early): only they are cleared.
    for (int v = 1; v <= nvar; ++v) ZVAROF(ZCODEOF(v)) = 0;
    ntopo = nvar = nin = 0;
    treelike = true;
    int depth = 1;
    ZSTK(1, 1) = g;
    ZSTK(2, 1) = 0;
    ZCOLOR(g) = 1;
    // Variables follow the walk: the events of a gate come after those of its
    // gate inputs, so they are numbered when the gate is left.
    if (!validrecord(g)) return ZBADRECORDS;
    while (depth > 0) {
        const int16_t h = ZSTK(1, depth);
        const int p = GATEPOS(1, h);
        const int ng = TREE(p + 2);
        if (ZSTK(2, depth) < ng) {
            const int16_t c = TREE(p + 4 + ZSTK(2, depth));
            ++ZSTK(2, depth);
            if (c < 1 || c > NGATE || ZCOLOR(c) == 1) return ZBADRECORDS;
            ++ZUSES(c);
            if (ZCOLOR(c) == 2) {
                treelike = false;
                continue;
            }
            if (!validrecord(c)) return ZBADRECORDS;
            ZCOLOR(c) = 1;
            ++depth;
            ZSTK(1, depth) = c;
            ZSTK(2, depth) = 0;
            continue;
        }
        if (!copyrecord(h)) return ZBADRECORDS;
        ZCOLOR(h) = 2;
        ZTOPO(++ntopo) = h;
        --depth;
    }
    return ZDONE;
}

// Numbers the variables anew for the diagram: by the fewest gates between the
// gate analysed and an occurrence, nearer ones first; among equals, those
// the walk meets last first. Events high in the tree thus lie at the top of
// the diagram, which keeps the truncated families of the models small.
void Zcut::ordervars(int16_t top) {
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
int Zcut::byfallingbound(int g, int* idx) {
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
int Zcut::packedbound(int g, int skip, const int* idx, int n) {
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
// Gates that only OR gates use are marked loose, those a walk can meet twice
// are marked so.
void Zcut::budgets(int16_t top, int32_t L) {
    supw = (nvar + 63) / 64;
    for (int t = 1; t <= ntopo; ++t) {
        const int g = ZTOPO(t);
        const int off = ZGOFF(g), n = ZGNG(g) + ZGNE(g);
        uint64_t* s = supof(g);
        for (int w = 0; w < supw; ++w) s[w] = 0;
        int lb = ZGAND(g) ? 0 : SAT;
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
    for (int t = 1; t <= ntopo; ++t) ZFLAGS(ZTOPO(t)) = ZLOOSE;
    ZFLAGS(top) = ZMET;
    for (int t = 1; t <= ntopo; ++t) {
        const int g = ZTOPO(t);
        if (ZGAND(g))
            for (int i = 0; i < ZGNG(g); ++i) ZFLAGS(ZGIN(ZGOFF(g) + i)) &= int16_t(~ZLOOSE);
    }
    // A gate is met twice by a walk when two inputs name it or a parent is
    // met twice; parents come after their inputs in ZTOPO.
    for (int t = ntopo; t >= 1; --t) {
        const int g = ZTOPO(t);
        for (int i = 0; i < ZGNG(g); ++i) {
            int16_t& f = ZFLAGS(ZGIN(ZGOFF(g) + i));
            if ((f & ZMET) != 0 || twice(g)) f |= ZTWICE;
            f |= ZMET;
        }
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

// Upper bound of the distinct codes on one path below each gate.
void Zcut::pathbounds() {
    for (int t = 1; t <= ntopo; ++t) {
        const int g = ZTOPO(t);
        const int off = ZGOFF(g), n = ZGNG(g) + ZGNE(g);
        int32_t b = 0;
        for (int i = 0; i < n; ++i) {
            const int16_t x = ZGIN(off + i);
            const int32_t bx = x > 0 ? ZPATHB(x) : 1;
            b = ZGAND(g) ? std::min<int32_t>(SAT, b + bx) : std::max(b, bx);
        }
        ZPATHB(g) = b;
    }
}

}  // namespace ft::zcut
