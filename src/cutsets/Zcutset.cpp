// ZCUTSETS: order-truncated minimal cut sets of the gate analysed by a
// zero-suppressed decision diagram, and their placement in walk order. This
// file holds the driver: the tables in the shared arena, the collection
// between gates, the gates' families children first and the store order by
// order. The gates' algorithms are in ZcutGates.cpp, the placement in
// ZcutPlace.cpp.
#include "cutsets/Zcutset.h"

#include <algorithm>

#include "bridges/Bridges.h"
#include "cutsets/ZcutWork.h"
#include "dd/Zdd.h"
#include "formation/Formbib.h"

namespace ft {

namespace zcut {

namespace {

// The identification's one working state.
Zcut Z;

int16_t pollhost(void*) {
    int16_t s = 0;
    POLLCANCEL(s);
    return s;
}

}  // namespace

bool Zcut::claimTables() {
    // The tables stay where they are while nobody else has claimed the
    // region since; otherwise they are laid out anew.
    if (!D.isOpen() || epoch != dd::sharedArenaEpoch()) {
        epoch = dd::claimSharedArena();
        dd::Arena& arena = dd::sharedArena();
        dd::Capacity cap;
        cap.nodes = ZMAXNODE;
        cap.heads = ZHASH;
        cap.cache = ZCACHESZ;
        if (D.open(arena, cap) != dd::Status::ok) return false;
        if (!ZBITS.place(arena, NROW * MAXW) || !ZSIZES.place(arena, int32_t(ZMAXNODE)) ||
            !ZW.place(arena, WPOOL) || !ZMASK.place(arena, MPOOL) || !ZMIDX.place(arena, MPOOL))
            return false;
        D.setPoll(pollhost, nullptr);
    }
    D.clear();
    D.setNodeLimit(nodelimit);
    return true;
}

// Collection between gates: keeps the results that parents still need and
// the nodes below them, renumbered in their order, and forgets the cache.
void Zcut::collect() {
    uint32_t n = 0;
    for (int i = 1; i <= ntopo; ++i) {
        const int g = ZTOPO(i);
        if (ZRES(g) <= dd::kBase) continue;
        if (ZUSES(g) > 0 || g == ztop) ZROOTS(int(n++)) = ZRES(g);
        else ZRES(g) = dd::kEmpty;
    }
    D.collect(ZROOTS.data(), n);
    n = 0;
    for (int i = 1; i <= ntopo; ++i) {
        const int g = ZTOPO(i);
        if (ZRES(g) > dd::kBase) ZRES(g) = ZROOTS(int(n++));
    }
}

void Zcut::placeOrder(dd::Edge F, int32_t l, int& end) {
    nsets = 0;
    clearvarrows(dd::zcount(D, F, l));
    zenum(F, l, 0, l);
    truthrows();
    walkorder();
    for (int s = 1; s <= nsets; ++s) {
        const int from = ZIDX(s) * l;
        for (int i = 1; i <= l; ++i) TREE(end + i - 1) = ZSCR(from + i);
        ++NCUTSET;
        GATEPOS(1, NCUTSET) = int16_t(end);
        GATEPOS(2, NCUTSET) = int16_t(l);
        end += l;
    }
}

// Minimal sets of every gate within its budget, children first, collecting
// between gates as the diagram fills. ZDONE, ZSTOREFULL (the diagram does
// not fit even after a collection) or the poll's nonzero answer.
int16_t Zcut::families() {
    for (int t = 1; t <= ntopo; ++t) {
        const int h = ZTOPO(t);
        if (D.nodesUsed() > collectat) {
            collect();
            const uint32_t used = D.nodesUsed();
            collectat = std::max(nodelimit - nodelimit / 4, used + (nodelimit - used) / 2);
        }
        // No set of a gate fits when its budget is below its bound.
        const int32_t B = ZBUD(h);
        dd::Edge r = B >= ZLB(h) ? zgate(h, B) : dd::kEmpty;
        if (D.status() == dd::Status::nodesFull) {
            D.clearFull();
            collect();
            r = zgate(h, B);
        }
        if (D.status() == dd::Status::stopped) return D.pollAnswer();
        if (!D.ok()) return ZSTOREFULL;
        ZRES(h) = r;
        const int off = ZGOFF(h);
        for (int i = 0; i < ZGNG(h); ++i) --ZUSES(ZGIN(off + i));
    }
    return ZDONE;
}

// The store, order by order from 1 to L, from the family of the gate
// analysed; end is the next free position of TREE. ZDONE, ZSTOREFULL or a
// poll's answer (a positive answer before an order lets that order finish).
int16_t Zcut::orders(int32_t L, int& end) {
    pathbounds();
    dd::zsizeMasks(D, ZSIZES.v, 0, D.nodesUsed());
    const dd::Edge F = ZRES(ztop);
    const int32_t maxsz = MX(F);
    const int32_t maxpath = std::min<int32_t>(ZPATHB(ztop), nvar);
    int16_t st = 0;
    for (int32_t l = 1; l <= L; ++l) {
        POLLCANCEL(st);
        if (st < 0) return st;
        const int32_t c = l <= maxsz ? dd::zcount(D, F, l) : 0;
        if (NCUTSET + c >= MAXPOS || int64_t(end) + int64_t(c) * l >= STORELIM) return ZSTOREFULL;
        if (c > 0) placeOrder(F, l, end);
        if (D.pollAnswer() != 0) return D.pollAnswer();
        // One more candidate of this order behind the store would reach the
        // end of the positions. In a drawing without shared gates or repeated
        // codes every path is a cut set, so none follows the last one stored.
        if (end + l >= STORELIM && l <= maxpath && !treelike) return ZSTOREFULL;
        if (st != 0) return st;
    }
    return ZDONE;
}

void Zcut::run(int16_t& top, int16_t order, int16_t& status) {
    const int16_t g = GATEOFNAME(top, status);
    if (g == 0) return;
    ztop = g;
    PACK2ARR();
    if (!validrecord(g)) {
        status = ZNOGATE;
        return;
    }
    status = ZDONE;
    POLLCANCEL(status);
    if (status != 0) return;
    status = collectgates(g);
    if (status != ZDONE) return;
    ordervars(g);
    for (int i = 1; i <= nin; ++i) ZGROW(i) = rowof(ZGIN(i)) * MAXW;

    if (!claimTables()) {
        status = ZSTOREFULL;  // not reached: the tables fit in the arena
        return;
    }
    collectat = nodelimit - nodelimit / 4;
    NCUTSET = 0;
    int end = 1;
    const int32_t L = order < MAXLEVEL ? order : MAXLEVEL;
    if (L >= 1) {
        budgets(g, L);
        status = families();
        if (status != ZDONE) return;
        status = orders(L, end);
        if (status != ZDONE) return;
    }
    NTREE = int16_t(end);
    for (int i = end; i <= MAXTREE; ++i) TREE(i) = 0;
    for (int c = NCUTSET + 1; c <= MAXPOS; ++c) {
        GATEPOS(1, c) = 0;
        GATEPOS(2, c) = 0;
    }
    status = ZDONE;
}

}  // namespace zcut

int32_t ZNODESUSED() { return int32_t(zcut::Z.D.isOpen() ? zcut::Z.D.nodesUsed() : 2); }
void ZNODELIMIT(int32_t n) {
    using namespace zcut;
    Z.nodelimit = n >= 16 && n <= int32_t(ZMAXNODE) ? uint32_t(n) : ZMAXNODE;
    Z.walklimit = n >= 16 && n < WPOOL ? n / 4 : WPOOL;
    Z.masklimit = n >= 16 && n < MPOOL ? n : MPOOL;
}
uint32_t ZSTEPSUSED() { return zcut::Z.D.steps(); }

void ZCUTSETS(int16_t& top, int16_t order, int16_t& status) { zcut::Z.run(top, order, status); }

}  // namespace ft
