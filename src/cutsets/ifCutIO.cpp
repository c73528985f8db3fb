// The cut set store count and the reload of the stored cut set record from
// the host, with the checks that keep a bad record out of the live tables.
#include "cutsets/ifCutIO.h"

#include <cstring>

#include "bridges/Bridges.h"
#include "cutsets/MODLIB.h"
#include "model/Tables.h"

namespace ft {


namespace {

// The record as the host hands it back, at the declared sizes of the tables.
struct ScratchRecord {
    int16_t order, passes, top;
    int16_t ncutset;
    int16_t gatepos[2 * MAXPOS];
    int16_t ntree;
    int16_t tree[MAXTREE];
    int16_t ngate;
    int16_t namel1[IGATMX];
    int16_t nbasic;
    int16_t namel2[IGATMX];
    int16_t nextmod;
    int16_t modhead[MAXMOD];
    int16_t nextnode;
    int16_t nodetype[MAXNODE];
    int16_t nodedown[MAXNODE];
    int16_t nodenext[MAXNODE];
};
ScratchRecord SCR;
// Nodes met by the check of the module trees, and its work stack.
bool NODESEEN[MAXNODE + 1];
int16_t NODESTACK[MAXNODE];

// Empty store: what a host that writes nothing back hands over.
void CLEARSCRATCH() {
    std::memset(&SCR, 0, sizeof SCR);
    SCR.ntree = 1;
    SCR.nextmod = 1;
    SCR.nextnode = 1;
}

// The module trees: roots (inner nodes) and links inside the pool, leaves
// naming basic events, no node reached twice.
bool MODULESVALID(const ScratchRecord& s) {
    const int nodes = s.nextnode - 1;
    for (int n = 1; n <= nodes; ++n) NODESEEN[n] = false;
    auto inpool = [&](int n) { return n >= 1 && n <= nodes; };
    for (int m = 1; m < s.nextmod; ++m) {
        const int r = s.modhead[m - 1];
        if (r == 0) continue;
        // A root is an inner node: EQ takes its down link as the first child.
        if (!inpool(r) || NODESEEN[r] || s.nodetype[r - 1] == LEAFNODE) return false;
        NODESEEN[r] = true;
        int top = 0;
        NODESTACK[top++] = int16_t(r);
        while (top > 0) {
            const int n = NODESTACK[--top];
            if (s.nodetype[n - 1] == LEAFNODE) {
                const int e = s.nodedown[n - 1];
                if (e < 1 || e > s.nbasic) return false;
                continue;
            }
            // Inner node: its children through the down and next links.
            int c = s.nodedown[n - 1];
            if (!inpool(c)) return false;
            while (c != 0) {
                if (!inpool(c) || NODESEEN[c]) return false;
                NODESEEN[c] = true;
                NODESTACK[top++] = int16_t(c);
                c = s.nodenext[c - 1];
            }
        }
    }
    return true;
}

bool RECORDVALID(const ScratchRecord& s) {
    if (s.ncutset < 0 || s.ncutset > MAXCUT) return false;
    if (s.ntree < 1 || s.ntree > MAXTREE + 1) return false;
    if (s.ngate < 0 || s.ngate > IGATMX || s.nbasic < 0 || s.nbasic > IGATMX) return false;
    if (s.nextmod < 1 || s.nextmod > MAXMOD + 1) return false;
    if (s.nextnode < 1 || s.nextnode > MAXNODE + 1) return false;
    for (int m = 1; m < s.nextmod; ++m) {
        const int r = s.modhead[m - 1];
        if (r < 0 || r >= s.nextnode) return false;
    }
    for (int c = 1; c <= s.ncutset; ++c) {
        const int p = s.gatepos[2 * (c - 1)];
        const int n = s.gatepos[2 * (c - 1) + 1];
        if (n < 1 || p < 1 || p + n - 1 > MAXTREE) return false;
        int prev = 0;
        for (int i = 0; i < n; ++i) {
            const int code = s.tree[p - 1 + i];
            if (code <= prev) return false;
            prev = code;
            if (code >= 1 && code <= s.nbasic) continue;
            const int m = code - MODCODE;
            if (m < 1 || m >= s.nextmod || s.modhead[m - 1] <= 0) return false;
        }
    }
    return MODULESVALID(s);
}

template <class T, std::size_t N>
void COPYIN(T* dst, const int16_t (&src)[N]) {
    for (std::size_t i = 0; i < N; ++i) dst[i] = src[i];
}

}  // namespace

void LOADCUTSETS(bool& valid) {
    CLEARSCRATCH();
    CutSetRecord r{&SCR.order,   &SCR.passes,  &SCR.top,      &SCR.ncutset, SCR.gatepos,
                   &SCR.ntree,   SCR.tree,     &SCR.ngate,    SCR.namel1,   &SCR.nbasic,
                   SCR.namel2,   &SCR.nextmod, SCR.modhead,   &SCR.nextnode, SCR.nodetype,
                   SCR.nodedown, SCR.nodenext};
    // A host without GetCutSets gives no record: that counts as a rejected one.
    valid = GETCUTSETS(r) && RECORDVALID(SCR);
    if (!valid) {
        // A record that cannot be trusted leaves an empty store.
        NCUTSET = 0;
        NTREE = 1;
        NGATE = 0;
        NBASIC = 0;
        NEXTMOD = 1;
        NEXTNODE = 1;
        FREEMOD = 0;
        return;
    }
    NCUTSET = SCR.ncutset;
    COPYIN(GATEPOS.data(), SCR.gatepos);
    NTREE = SCR.ntree;
    COPYIN(TREE.data(), SCR.tree);
    NGATE = SCR.ngate;
    COPYIN(NAMEL1.data(), SCR.namel1);
    NBASIC = SCR.nbasic;
    COPYIN(NAMEL2.data(), SCR.namel2);
    NEXTMOD = SCR.nextmod;
    COPYIN(MODHEAD.data(), SCR.modhead);
    NEXTNODE = SCR.nextnode;
    COPYIN(NODETYPE.data(), SCR.nodetype);
    COPYIN(NODEDOWN.data(), SCR.nodedown);
    COPYIN(NODENEXT.data(), SCR.nodenext);
}

}  // namespace ft
