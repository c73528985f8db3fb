// Walk-order placement of the minimal sets of one order: the sets are
// enumerated from the diagram, each gate gets the bits of the sets that make
// it true, and the sets are ordered by the first path of the depth-first
// walk (down before right) that lies inside each, by following the walk
// once for whole groups of sets and splitting a group where its sets take
// different inputs of an OR gate.
#include <algorithm>
#include <bit>

#include "cutsets/ZcutWork.h"
#include "dd/Zdd.h"

namespace ft::zcut {

// The sets of order L of f, each with its codes ascending, into ZSCR; the
// rows of their variables in ZBITS get their bits. The codes of the path
// taken so far are kept ascending in ZPATHC as the walk goes down, so that
// sets sharing a beginning share its sorting.
void Zcut::zenum(dd::Edge f, int32_t k, int depth, int32_t L) {
    // The lo edges are followed in this frame, the hi edges recurse.
    for (;;) {
        if (f == dd::kEmpty) return;
        if (k == 0) {
            if (!hasempty(f)) return;
            int16_t* s = &ZSCR(nsets * L + 1);
            const uint64_t bit = uint64_t(1) << (nsets & 63);
            const int word = nsets >> 6;
            for (int i = 0; i < depth; ++i) {
                ZBITS((ROWVAR + ZPATHV(i) - 1) * MAXW + word) |= bit;
                s[i] = ZPATHC(i);
            }
            ++nsets;
            return;
        }
        if (!hassize(f, k)) return;
        const int16_t v = int16_t(D.level(f));
        const int16_t c = ZCODEOF(v);
        ZPATHV(depth) = v;
        int j = depth;
        for (; j > 0 && ZPATHC(j - 1) > c; --j) ZPATHC(j) = ZPATHC(j - 1);
        ZPATHC(j) = c;
        zenum(D.hi(f), k - 1, depth + 1, L);
        // The codes moved up are those above c, so the loop ends on them
        // (a loop on a count alone would become a call to memmove).
        for (; j < depth && ZPATHC(j + 1) > c; ++j) ZPATHC(j) = ZPATHC(j + 1);
        f = D.lo(f);
    }
}

// Empties the rows of the variables for c sets; the enumeration fills them.
void Zcut::clearvarrows(int32_t c) {
    wsets = (c + 63) / 64;
    for (int v = 0; v < nvar; ++v) {
        uint64_t* r = &ZBITS((ROWVAR + v) * MAXW);
        for (int w = 0; w < wsets; ++w) r[w] = 0;
    }
}

// Which gates each set of order L makes true, 64 sets a word, from the rows
// of the variables.
void Zcut::truthrows() {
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
int Zcut::firstpath(int16_t g, int s1, int s2) {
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

int32_t Zcut::wpush(int16_t gate, int16_t end, int32_t next) {
    if (wtop >= walklimit) {
        wfull = true;
        return next;
    }
    ZW(wtop) = WNode{gate, end, next};
    return wtop++;
}

// Appends the sets of mask M (nw words, word X[j] of the sets at M[j]) to
// the order, ascending.
void Zcut::emit(const uint64_t* M, const int16_t* X, int nw) {
    for (int j = 0; j < nw; ++j)
        for (uint64_t b = M[j]; b != 0 && nout < MAXCUT; b &= b - 1)
            ZPERM(nout++) = int16_t(X[j] * 64 + std::countr_zero(b));
}

// A part of one set, which goes on to input x: it takes its place at once,
// as the walk would place it (a full pool of pending gates is noted all the
// same, as the walk's push of x would note it).
void Zcut::placeone(int16_t set, int16_t x) {
    if (x > 0 && wtop >= walklimit) wfull = true;
    if (nout < MAXCUT) ZPERM(nout++) = set;
}

// Follows the pending gates w of group id (its own begin at mark) to the
// next OR gate the group has to look into: an end mark says the group walked
// its gate alike, a gate so walked is skipped, an AND gate's gate inputs
// become pending. Only a gate that the walk can meet twice gets an end mark.
// Returns that gate (with its end mark pending), or 0 when nothing is
// pending or the pool is full.
int16_t Zcut::nextor(int32_t& w, int32_t mark, int32_t id) {
    while (w != 0 && !wfull) {
        const WNode n = ZW(w);
        if (w == wtop - 1 && w >= mark) --wtop;
        w = n.next;
        const int16_t g = n.gate;
        if (n.end) {
            ZUNI(g) = id;
            continue;
        }
        if (twice(g)) {
            if (ZUNI(g) == id) continue;
            w = wpush(g, 1, w);
        }
        if (!ZGAND(g)) return g;
        for (int i = ZGNG(g) - 1; i >= 0; --i) w = wpush(ZGIN(ZGOFF(g) + i), 0, w);
    }
    return 0;
}

// As refine below, for a group of m sets listed in ascending order at
// ZLST(a) and on: at an OR gate where its sets take different inputs, the
// list is partitioned stably by input and the parts go on in input order.
void Zcut::refinelist(int a, int m, int32_t w) {
    const int32_t id = ++groupid;
    const int32_t mark = wtop;
    while (m > 1) {
        const int16_t g = nextor(w, mark, id);
        if (g == 0) break;
        const int off = ZGOFF(g), k = ZGNG(g) + ZGNE(g);
        int lo = k, hi = 0;
        const int32_t* rows = &ZGROW(off);
        const uint64_t* bits = ZBITS.v;
        for (int j = a; j < a + m; ++j) {
            const int sset = ZLST(j);
            const uint64_t* at = bits + (sset >> 6);
            const uint64_t bit = uint64_t(1) << (sset & 63);
            int i = 0;
            while (i + 1 < k && (at[rows[i]] & bit) == 0) ++i;
            ZFI(sset) = int16_t(i);
            lo = std::min(lo, i);
            hi = std::max(hi, i);
        }
        if (lo == hi) {
            if (ZGIN(off + lo) > 0) w = wpush(ZGIN(off + lo), 0, w);
            continue;
        }
        // Stable insertion sort of the short list by input.
        for (int j = a + 1; j < a + m; ++j) {
            const int16_t x = ZLST(j);
            const int16_t key = ZFI(x);
            int p = j;
            for (; p > a && ZFI(ZLST(p - 1)) > key; --p) ZLST(p) = ZLST(p - 1);
            ZLST(p) = x;
        }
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
            if (pb - pa == 1) {
                placeone(ZLST(pa), x);
            } else {
                const int32_t keep = wtop;
                refinelist(pa, pb - pa, x > 0 ? wpush(x, 0, w) : w);
                wtop = keep;
            }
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

// Lists the sets of mask M (as in emit) at ZLST(0) and on; their number.
int Zcut::tolist(const uint64_t* M, const int16_t* X, int nw) {
    int c = 0;
    for (int j = 0; j < nw; ++j)
        for (uint64_t b = M[j]; b != 0; b &= b - 1) ZLST(c++) = int16_t(X[j] * 64 + std::countr_zero(b));
    return c;
}

// Puts the sets of a group in the order of their first paths, all of them
// having walked alike up to the pending gates w. The group is a sparse bit
// mask: ZMASK(moff) on holds its nw nonzero words, ascending, ZMIDX(moff) on
// which word of 64 sets each is; it holds m sets (or at least m when m is 2:
// only whether it is down to one set matters). It follows the walk and
// splits, in input order, at the first OR gate where its sets take
// different inputs: the parts are the sets that make an input true and none
// before it, found a word of 64 sets at a time. Earlier parts recurse; the
// last one goes on here, keeping this group's marks (a gate its sets walked
// alike stays alike for a part of them), so that a gate a group has walked
// without splitting is not walked again by it. Each group appends its sets
// to the order when it is down to one set or the walk ends.
void Zcut::refine(int32_t moff, int nw, int m, int32_t w) {
    const int32_t id = ++groupid;
    const int32_t mark = wtop;
    uint64_t* M = &ZMASK(moff);
    int16_t* X = &ZMIDX(moff);
    while (m > 1) {
        const int16_t g = nextor(w, mark, id);
        if (g == 0) break;
        const int off = ZGOFF(g), k = ZGNG(g) + ZGNE(g);
        int i = 0;
        bool all = true;
        for (; i < k; ++i) {
            const uint64_t* r = &ZBITS(ZGROW(off + i));
            int j = 0;
            while (j < nw && (M[j] & r[X[j]]) == 0) ++j;
            if (j == nw) continue;
            for (j = 0; j < nw && all; ++j) all = (M[j] & ~r[X[j]]) == 0;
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
            const uint64_t* r = &ZBITS(ZGROW(off + i));
            uint64_t* P = &ZMASK(mtop);
            int16_t* PX = &ZMIDX(mtop);
            // c: sets of the part, counted up to 2, cnt up to LISTMAX + 1; np its
            // words; the words left after it are packed down in M.
            int c = 0, np = 0, nr = 0, cnt = 0;
            for (int j = 0; j < nw; ++j) {
                const uint64_t p = M[j] & r[X[j]];
                if (p != 0) {
                    P[np] = p;
                    PX[np++] = X[j];
                    c += (p & (p - 1)) != 0 ? 2 : 1;
                    for (uint64_t q = p; q != 0 && cnt <= LISTMAX; q &= q - 1) ++cnt;
                }
                const uint64_t q = M[j] & ~p;
                if (q != 0) {
                    M[nr] = q;
                    X[nr++] = X[j];
                }
            }
            if (c == 0) continue;
            c = std::min(c, 2);
            const int16_t x = ZGIN(off + i);
            if (nr == 0) {
                // The last part goes on in this frame.
                for (int j = 0; j < np; ++j) {
                    M[j] = P[j];
                    X[j] = PX[j];
                }
                nw = np;
                m = c;
                if (x > 0) w = wpush(x, 0, w);
                if (c > 1 && cnt <= LISTMAX) {
                    refinelist(0, tolist(M, X, nw), w);
                    wtop = mark;
                    return;
                }
                break;
            }
            nw = nr;
            if (c <= 1) {
                placeone(int16_t(PX[0] * 64 + std::countr_zero(P[0])), x);
                if (wfull) break;
                continue;
            }
            const int32_t keep = wtop, mkeep = mtop;
            const int32_t w2 = x > 0 ? wpush(x, 0, w) : w;
            if (cnt <= LISTMAX) {
                refinelist(0, tolist(P, PX, np), w2);
            } else {
                mtop += np;
                refine(mkeep, np, c, w2);
            }
            wtop = keep;
            mtop = mkeep;
            if (wfull) break;
        }
    }
    emit(M, X, nw);
    wtop = mark;
}

// Puts the nsets sets enumerated into walk order (ZIDX): by the grouping
// walk above, or, when its pools do not suffice, by pairwise comparison of
// the first paths.
void Zcut::walkorder() {
    for (int j = 0; j < wsets; ++j) {
        ZMASK(j) = j + 1 < wsets || nsets % 64 == 0 ? ~uint64_t(0) : (uint64_t(1) << (nsets % 64)) - 1;
        ZMIDX(j) = int16_t(j);
    }
    mtop = wsets;
    nout = 0;
    wtop = 1;
    wfull = false;
    refine(0, wsets, nsets, wpush(ztop, 0, 0));
    if (nout != nsets) {
        // Not reached: every set is placed once.
        wfull = true;
        for (int s = 0; s < nsets; ++s) ZPERM(s) = int16_t(s);
    }
    for (int s = 1; s <= nsets; ++s) ZIDX(s) = ZPERM(s - 1);
    if (wfull) {
        // The pending gates did not fit: compare the sets pairwise.
        std::sort(&ZIDX(1), &ZIDX(1) + nsets, [this](int16_t a, int16_t b) {
            if (++cmpstamp == 0) {
                ZEQ.fill(0);
                cmpstamp = 1;
            }
            return firstpath(ztop, a, b) < 0;
        });
    }
}

}  // namespace ft::zcut
