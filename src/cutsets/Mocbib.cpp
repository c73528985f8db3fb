// Tree expansion (MKTREE, OR, AND, PACK2ARR) into XTREE and the traversal with
// minimization (TRAVALL, TRAV, WRITEB, CHECK2, CHECK3, REORG) into the store.
#include "cutsets/Mocbib.h"

#include "bridges/Bridges.h"
#include "cutsets/ifCutIO.h"
#include "formation/Formbib.h"
#include "model/Tables.h"

namespace ft {

Tab<int16_t, MAXXNODE, 3> XTREE{};
Tab<int16_t, MAXSTACK, 2> GSTACK{};
Tab<int16_t, MAXPATH> PATH{};

namespace {

// Expansion work values.
int32_t nexpand = 0;   // gate expansions of this MKTREE
int16_t savedtop = 0;  // gate number of the gate analysed
int16_t depth = 0;     // entries on GSTACK

// Traversal work values.
int16_t pollcount = 0;    // branch points since the last poll
int16_t lastreorg = 0;    // NCUTSET at the last compaction triggered by WRITEB
int16_t candpos = 0;      // first position of the candidate written by WRITEB
int16_t candlen = 0;      // its number of codes

inline int16_t& ITEM(int n) { return XTREE(XITEM, n); }
inline int16_t& DOWN(int n) { return XTREE(XDOWN, n); }
inline int16_t& RIGHT(int n) { return XTREE(XRIGHT, n); }

// Common part of OR and AND: the inputs of g's record go into its head
// occurrence node k and into new nodes; `isand` chooses how they are linked.
void EXPANDGATE(int16_t g, bool isand, int16_t& status) {
    const int k = GATEPOS(2, g);
    const int p = GATEPOS(1, g);
    const int ng = TREE(p + 2);
    const int ne = TREE(p + 3);
    const int n = ng + ne;
    const int16_t sdown = DOWN(k);
    const int16_t sright = RIGHT(k);
    const int16_t snext = ITEM(k);

    // Input i (1..n) into node v: a gate input joins its gate's chain.
    auto fill = [&](int i, int v) {
        const int16_t c = TREE(p + 3 + i);
        if (i <= ng) {
            ITEM(v) = GATEPOS(2, c);
            GATEPOS(2, c) = int16_t(v);
        } else {
            ITEM(v) = c;
        }
    };

    fill(1, k);
    int prev = k;
    for (int i = 2; i <= n; ++i) {
        const int v = NTREE;
        if (v > NODELIM) {
            status = 2;
            return;
        }
        if (ITEM(v) > 0) {
            status = 4;
            return;
        }
        NTREE = int16_t(v + 1);
        fill(i, v);
        if (isand) {
            DOWN(prev) = int16_t(v);
            RIGHT(v) = 0;
            DOWN(v) = sdown;
        } else {
            RIGHT(prev) = int16_t(v);
            DOWN(v) = sdown;
            RIGHT(v) = sright;
        }
        prev = v;
    }
    GATEPOS(2, g) = snext;
}

// True when gate g has a record at a valid position.
inline bool HASRECORD(int g) {
    const int p = GATEPOS(1, g);
    return p >= 1 && p + 3 <= MAXTREE && TREE(p) == g;
}

}  // namespace

void OR(int16_t g, int16_t& status) { EXPANDGATE(g, false, status); }

void AND(int16_t g, int16_t& status) { EXPANDGATE(g, true, status); }

void PACK2ARR() {
    for (int g = 1; g <= NGATE; ++g) {
        const int p = GATEPOS(1, g);
        if (p == 0) continue;
        int ng = TREE(p + 2);
        int ne = TREE(p + 3);
        int k = 1;
        while (k < ng) {
            int j = k + 1;
            while (j <= ng && TREE(p + 3 + j) != TREE(p + 3 + k)) ++j;
            if (j <= ng) {
                MEMMOVE(TREE, p + 3 + j, ng - j);
                MEMMOVE(TREE, p + 3 + ng, ne);
                --ng;
            } else {
                ++k;
            }
        }
        k = ng + 1;
        while (k < ng + ne) {
            int j = k + 1;
            while (j <= ng + ne && TREE(p + 3 + j) != TREE(p + 3 + k)) ++j;
            if (j <= ng + ne) {
                MEMMOVE(TREE, p + 3 + j, ng + ne - j);
                --ne;
            } else {
                ++k;
            }
        }
        TREE(p + 2) = int16_t(ng);
        TREE(p + 3) = int16_t(ne);
    }
}

void MKTREEG(int16_t g, bool nopack, int16_t& status) {
    status = 0;
    int16_t top = g;
    savedtop = top;
    depth = 0;
    NTREE = 2;
    nexpand = 0;
    for (int n = 1; n <= MAXXNODE; ++n) ITEM(n) = 0;
    for (int i = 1; i <= MAXPOS; ++i) GATEPOS(2, i) = 0;
    if (!nopack) PACK2ARR();
    // The gate analysed needs a record with inputs.
    if (!HASRECORD(top) || TREE(GATEPOS(1, top) + 2) + TREE(GATEPOS(1, top) + 3) <= 0) {
        status = 3;
        return;
    }
    GATEPOS(2, top) = 1;
    ITEM(1) = top;
    DOWN(1) = 0;
    RIGHT(1) = 0;
    for (;;) {
        ++nexpand;
        POLLCANCEL(status);
        if (status < 0) return;
        // A gate reached through an input must have a record with inputs.
        if (!HASRECORD(top) || TREE(GATEPOS(1, top) + 2) + TREE(GATEPOS(1, top) + 3) <= 0) {
            status = 4;
            return;
        }
        // Its head occurrence must be a node of the table (a gate listed as
        // its own input loses its chain).
        if (GATEPOS(2, top) < 1 || GATEPOS(2, top) > NODELIM) {
            status = 4;
            return;
        }
        const int p = GATEPOS(1, top);
        const int ng = TREE(p + 2);
        if (TREE(p + 1) == 1) AND(top, status);
        else OR(top, status);
        if (status > 0) return;
        if (ng >= 2) {
            if (depth >= MAXSTACK) {
                status = 2;
                return;
            }
            ++depth;
            GSTACK(1, depth) = top;
            GSTACK(2, depth) = int16_t(ng);
            top = TREE(p + 3 + ng);
        } else if (ng == 1) {
            top = TREE(p + 4);
        } else {
            if (depth == 0) {
                return;
            }
            const int16_t pg = GSTACK(1, depth);
            const int16_t cnt = int16_t(GSTACK(2, depth) - 1);
            GSTACK(2, depth) = cnt;
            top = TREE(GATEPOS(1, pg) + 3 + cnt);
            if (cnt <= 1) --depth;
        }
        if (nexpand > MAXEXPAND) {
            nexpand = 0;
            status = 3;
            return;
        }
    }
}

int16_t GATEOFNAME(int16_t& top, int16_t& status) {
    // A name that STORE has to append is no gate.
    char text[17];
    GETNAMETEXT(top, text);
    Name name;
    FROMHOST(name.data(), IDLEN, text, 17);
    const int16_t before = NGATE;
    const int16_t g = STORE(name, NAMEL1, NGATE, 0);
    if (g != 0) top = g;
    if (g == 0 || NGATE != before) {
        status = 3;
        return 0;
    }
    return g;
}

void MKTREE(int16_t& top, bool nopack, int16_t& status) {
    const int16_t g = GATEOFNAME(top, status);
    if (g == 0) return;
    MKTREEG(g, nopack, status);
    top = savedtop;
}

// ---------------------------------------------------------------------------
// Traversal and minimization.

bool CHECK2(int16_t j) {
    const int pj = GATEPOS(1, j);
    const int nj = GATEPOS(2, j);
    int c = 0;  // codes of the candidate matched so far
    for (int i = 0; i < nj; ++i) {
        const int16_t cj = TREE(pj + i);
        const int16_t cc = TREE(candpos + c);
        if (cc == cj) {
            ++c;
            if (c == candlen) {
                for (int t = 0; t < candlen; ++t) TREE(pj + t) = TREE(candpos + t);
                GATEPOS(2, j) = candlen;
                return true;
            }
        } else if (cc < cj) {
            return false;
        }
    }
    return false;
}

bool CHECK3(int16_t j) {
    const int pj = GATEPOS(1, j);
    for (int i = 0; i < candlen; ++i)
        if (TREE(pj + i) != TREE(candpos + i)) return false;
    return true;
}

void REORG(int16_t& count) {
    int next = 1;
    int kept = 0;
    for (int j = 1; j <= NCUTSET; ++j) {
        const int nj = GATEPOS(2, j);
        if (nj <= 0) continue;
        const int pj = GATEPOS(1, j);
        for (int t = 0; t < nj; ++t) TREE(next + t) = TREE(pj + t);
        ++kept;
        GATEPOS(1, kept) = int16_t(next);
        GATEPOS(2, kept) = int16_t(nj);
        next += nj;
    }
    NCUTSET = int16_t(kept);
    count = NCUTSET;
}

namespace {

// All codes of cut set j occur in the candidate (both ascending).
bool CONTAINED(int j) {
    const int pj = GATEPOS(1, j);
    const int nj = GATEPOS(2, j);
    int c = 0;
    for (int i = 0; i < nj; ++i) {
        const int16_t cj = TREE(pj + i);
        while (c < candlen && TREE(candpos + c) < cj) ++c;
        if (c == candlen || TREE(candpos + c) != cj) return false;
        ++c;
    }
    return true;
}

}  // namespace

bool WRITEB(const Tab<int16_t, MAXPATH>& path, int16_t n) {
    int16_t k = NCUTSET;
    int slot;
    if (k > 0 && k - lastreorg > 100) {
        REORG(k);
        lastreorg = k;
    }
    if (k <= 0) slot = 1;
    else slot = GATEPOS(1, k) + GATEPOS(2, k);
    // Room for the candidate first: nothing is written when it does not fit.
    if (k + 1 > MAXPOS || slot + n - 1 > STORELIM - 1) return true;
    GATEPOS(1, k + 1) = int16_t(slot);
    NTREE = int16_t(slot);
    int16_t prev = 0;
    for (int i = 0; i < n; ++i) {
        int16_t best = 32000;
        for (int t = 1; t <= n; ++t) {
            const int16_t c = path(t);
            if (c > prev && c < best) best = c;
        }
        TREE(NTREE) = best;
        ++NTREE;
        prev = best;
    }
    GATEPOS(2, k + 1) = n;
    candpos = int16_t(slot);
    candlen = n;

    bool placed = false;
    bool store = true;
    for (int j = 1; j <= k && store; ++j) {
        const int nj = GATEPOS(2, j);
        if (nj < n) {
            if (!placed && nj > 0 && CONTAINED(j)) store = false;
        } else if (nj > n) {
            if (CHECK2(int16_t(j))) {
                if (placed) GATEPOS(2, j) = 0;
                placed = true;
            }
        } else {
            if (!placed && CHECK3(int16_t(j))) store = false;
        }
    }
    if (store && !placed) NCUTSET = int16_t(k + 1);
    return NCUTSET >= MAXPOS || NTREE >= STORELIM;
}

void TRAV(int16_t L, int16_t& status) {
    int N = 1;
    int D = 0;
    int nstack = 0;
    bool repeat = false;
    pollcount = 0;

    auto inpath = [&](int16_t item) {
        for (int i = 1; i <= D; ++i)
            if (PATH(i) == item) return true;
        return false;
    };

    for (;;) {
        // Down the path while the current node has a down link.
        bool cut = false;  // the path cannot stay at order L
        while (DOWN(N) != 0) {
            bool pushed = false;
            if (RIGHT(N) != 0) {
                if (pollcount < 101) {
                    ++pollcount;
                } else {
                    POLLCANCEL(status);
                    if (status < 0) return;
                    pollcount = 0;
                }
                if (nstack >= MAXSTACK) {
                    status = 2;
                    return;
                }
                ++nstack;
                GSTACK(1, nstack) = int16_t(N);
                GSTACK(2, nstack) = int16_t(D);
                pushed = true;
            }
            const int16_t item = ITEM(N);
            if (!inpath(item)) {
                if (D == L) {
                    if (pushed) --nstack;
                    if (RIGHT(N) != 0) {
                        N = RIGHT(N);
                        continue;
                    }
                    cut = true;
                    break;
                }
                ++D;
                PATH(D) = item;
            }
            N = DOWN(N);
        }
        if (!cut) {
            // Last node of the path.
            bool full = false;
            const int16_t item = ITEM(N);
            if (inpath(item)) {
                if (D == L) full = WRITEB(PATH, int16_t(D));
                repeat = true;
            } else {
                PATH(D + 1) = item;
                if (D + 1 == L) full = WRITEB(PATH, int16_t(D + 1));
            }
            if (full) {
                status = 2;
                return;
            }
        }
        // Next path.
        if (RIGHT(N) == 0 || repeat) {
            if (nstack == 0) {
                int16_t count = 0;
                REORG(count);
                return;
            }
            const int n = GSTACK(1, nstack);
            D = GSTACK(2, nstack);
            --nstack;
            N = RIGHT(n);
        } else {
            N = RIGHT(N);
        }
        repeat = false;
    }
}

void TRAVALL(int16_t order, int16_t& status) {
    const int last = order < MAXLEVEL ? order : MAXLEVEL;
    for (int L = 1; L <= last; ++L) {
        POLLCANCEL(status);
        if (status < 0) return;
        TRAV(int16_t(L), status);
        if (status != 0) return;
    }
}

}  // namespace ft
