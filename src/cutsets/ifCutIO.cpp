// The cut set store count and the reload of the stored cut set record from
// the host, with the checks that keep a bad record out of the live tables.
#include "cutsets/ifCutIO.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "bridges/Bridges.h"
#include "cutsets/MODLIB.h"
#include "model/Tables.h"

namespace ft {


namespace {

// A field of the record: a count, or a table of that many entries.
template <int N>
struct Field {
    using type = int16_t[N];
};
template <>
struct Field<1> {
    using type = int16_t;
};
inline int16_t* address(int16_t& count) { return &count; }
template <std::size_t N>
int16_t* address(int16_t (&table)[N]) {
    return table;
}

// The record as the host hands it back, at the declared sizes of the tables.
struct ScratchRecord {
#define FT_SCRATCH_FIELD(name, entries) Field<entries>::type name;
    FT_CUTSET_RECORD(FT_SCRATCH_FIELD, )
#undef FT_SCRATCH_FIELD
};
ScratchRecord SCR;
static_assert(sizeof SCR.gatepos == sizeof GATEPOS && sizeof SCR.tree == sizeof TREE &&
                  sizeof SCR.namel1 == sizeof NAMEL1 && sizeof SCR.namel2 == sizeof NAMEL2 &&
                  sizeof SCR.modhead == sizeof MODHEAD && sizeof SCR.nodetype == sizeof NODETYPE &&
                  sizeof SCR.nodedown == sizeof NODEDOWN && sizeof SCR.nodenext == sizeof NODENEXT,
              "the record's tables are the store's tables");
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

}  // namespace

CutSetRecord STORERECORD(int16_t& order, int16_t& passes, int16_t& top) {
    return CutSetRecord{&order,         &passes,         &top,           &NCUTSET,
                        GATEPOS.data(), &NTREE,          TREE.data(),    &NGATE,
                        NAMEL1.data(),  &NBASIC,         NAMEL2.data(),  &NEXTMOD,
                        MODHEAD.data(), &NEXTNODE,       NODETYPE.data(), NODEDOWN.data(),
                        NODENEXT.data()};
}

void LOADCUTSETS(bool& valid) {
    CLEARSCRATCH();
#define FT_SCRATCH_ADDRESS(name, entries) address(SCR.name)
    const CutSetRecord r{FT_CUTSET_RECORD(FT_SCRATCH_ADDRESS, FT_LIST_SEP)};
#undef FT_SCRATCH_ADDRESS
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
    // Every field into the store; order, passes and top are not kept.
    int16_t order = 0, passes = 0, top = 0;
    const CutSetRecord store = STORERECORD(order, passes, top);
#define FT_TAKE_FIELD(name, entries) std::copy_n(r.name, entries, store.name);
    FT_CUTSET_RECORD(FT_TAKE_FIELD, )
#undef FT_TAKE_FIELD
}

}  // namespace ft
