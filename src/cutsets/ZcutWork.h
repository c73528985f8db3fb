// The working state of the identification by zero-suppressed diagram
// (ZCUTSETS): the copied gate records and what is derived from them, the
// diagram manager, and the tables of the walk-order placement. One object
// holds it all; its member functions live in three files, one per
// algorithm: Zcutset.cpp (the driver), ZcutGates.cpp (the gate collection,
// the variable order, the order budgets and the family of each gate) and
// ZcutPlace.cpp (the placement of the sets of one order in walk order).
#pragma once
#include <cstdint>

#include "cutsets/MODLIB.h"
#include "cutsets/Mocbib.h"
#include "cutsets/ifCutIO.h"
#include "dd/ArenaTab.h"
#include "dd/Manager.h"
#include "dd/Zdd.h"
#include "model/Table.h"
#include "model/Tables.h"

namespace ft::zcut {

constexpr int MAXVAR = IGATMX + 100;  // basic events and modules
constexpr int MAXCODE = MODCODE + 100;
constexpr int MAXW = (MAXCUT + 63) / 64;  // words of one bit row over the sets of one order
constexpr int32_t SAT = 1 << 30;          // sums of bounds saturate here
constexpr int ROWVAR = IGATMX + 1, NROW = ROWVAR + MAXVAR;
constexpr int SUPW = (MAXVAR + 63) / 64;
constexpr int MAXPACK = 64;         // inputs of an AND gate beyond which no packing is tried
constexpr int32_t WPOOL = 1 << 16;  // pending-gate nodes of the placement walk
constexpr int32_t MPOOL = 1 << 17;  // mask words of the placement walk
constexpr int LISTMAX = 2;          // sets of a group up to which it goes on as a list

// Diagram capacities: 1M nodes (0 and 1 are the terminals), 1M heads of the
// unique-node chains, 256K cache entries.
constexpr uint32_t ZMAXNODE = 1u << 20;
constexpr uint32_t ZHASH = 1u << 20;
constexpr uint32_t ZCACHESZ = 1u << 18;

// Statuses of the identification (the numbers ZCUTSETS hands over); a
// nonzero poll answer is handed over as it is.
enum ZStatus : int16_t {
    ZDONE = 0,
    ZSTOREFULL = 2,   // the store or the diagram tables are full
    ZNOGATE = 3,      // the name is no gate of the tree, or the gate has no inputs
    ZBADRECORDS = 4,  // a gate below has no record, or the gates form a cycle
};

// A pending gate of the walk shared by a group of sets: a stack of nodes
// (gate, end mark, next) in a fixed pool.
struct WNode {
    int16_t gate, end;
    int32_t next;
};

struct Zcut {
    // ---- Zcutset.cpp: the driver.
    void run(int16_t& top, int16_t order, int16_t& status);
    int16_t families();
    int16_t orders(int32_t L, int& end);
    // Takes the diagram's tables and the placement's from the shared arena.
    bool claimTables();
    // Collection between gates: keeps the results that parents still need.
    void collect();
    // Appends the c sets of order l of family F to the store in walk order;
    // end is the next free position of TREE.
    void placeOrder(dd::Edge F, int32_t l, int& end);

    // ---- ZcutGates.cpp: gate collection, variable order, budgets, families.
    bool validrecord(int g);
    bool copyrecord(int g);
    ZStatus collectgates(int16_t g);
    void ordervars(int16_t top);
    int byfallingbound(int g, int* idx);
    int packedbound(int g, int skip, const int* idx, int n);
    void budgets(int16_t top, int32_t L);
    dd::Edge zgate(int g, int32_t L);
    void pathbounds();
    uint64_t* supof(int g) { return &ZSUP(g * SUPW); }
    int lbof(int16_t x) { return x > 0 ? ZLB(x) : 1; }
    bool meets(int16_t x, const uint64_t* U);
    void addto(int16_t x, uint64_t* U);
    dd::Edge inputfamily(int16_t x) { return x > 0 ? ZRES(x) : dd::zsingleton(D, uint32_t(-x)); }

    // ---- ZcutPlace.cpp: walk-order placement of the sets of one order.
    void zenum(dd::Edge f, int32_t k, int depth, int32_t L);
    void clearvarrows(int32_t c);
    void truthrows();
    int firstpath(int16_t g, int s1, int s2);
    int32_t wpush(int16_t gate, int16_t end, int32_t next);
    void emit(const uint64_t* M, const int16_t* X, int nw);
    void placeone(int16_t set, int16_t x);
    int16_t nextor(int32_t& w, int32_t mark, int32_t id);
    void refinelist(int a, int m, int32_t w);
    int tolist(const uint64_t* M, const int16_t* X, int nw);
    void refine(int32_t moff, int nw, int m, int32_t w);
    // Puts the nsets sets enumerated into walk order (ZIDX).
    void walkorder();
    const uint64_t* rowbits(int16_t x) { return &ZBITS(rowof(x) * MAXW); }
    static int rowof(int16_t x) { return x > 0 ? x - 1 : ROWVAR - x - 1; }
    bool holds(int16_t x, int s) { return (rowbits(x)[s >> 6] >> (s & 63) & 1) != 0; }

    // ---- The diagram: families of code sets, variables as levels.
    dd::Manager D;
    int32_t MN(dd::Edge f) const { return D.minSize(f); }
    int32_t MX(dd::Edge f) const { return D.maxSize(f); }
    bool hasempty(dd::Edge f) const { return D.hasEmpty(f); }
    bool zstop() const { return !D.ok(); }
    // Whether family f holds a set of k >= 1 members (ZSIZES, filled after
    // the gates, answers below 63).
    bool hassize(dd::Edge f, int32_t k) {
        if (k < 63) return (ZSIZES(int(f)) >> k & 1) != 0;
        return f != dd::kBase && MN(f) <= k && MX(f) >= k && dd::zcount(D, f, k) != 0;
    }

    // ---- Gate records of the gate analysed, copied before the store
    // overwrites TREE: inputs in record order, a gate as its number, an
    // event code as minus its variable.
    Tab<int16_t, MAXTREE> ZGIN;
    Tab<int32_t, MAXTREE> ZGROW;  // where the bit row of each input begins in ZBITS
    Tab<int16_t, IGATMX + 1> ZGOFF, ZGNG, ZGNE, ZGAND, ZCOLOR, ZTOPO, ZUSES;
    Tab<dd::Edge, IGATMX + 1> ZRES;  // the family of each gate done
    Tab<int32_t, IGATMX + 1> ZPATHB, ZEQ;
    Tab<int16_t, IGATMX + 1, 2> ZSTK;
    Tab<int16_t, MAXCODE> ZVAROF;      // code -> variable (0: none yet)
    Tab<int16_t, MAXVAR> ZCODEOF;      // variable -> code
    Tab<int16_t, IGATMX + 1> ZGDEP;    // fewest gates from the gate analysed down to a gate
    Tab<int16_t, MAXVAR> ZVDEP, ZVNEW;  // the same for a variable; its new number
    Tab0<int16_t, IGATMX + 3> ZDCNT;   // variables per depth
    Tab0<int16_t, MAXLEVEL + 1> ZPATHV;  // variables of the set being enumerated
    Tab0<int16_t, MAXLEVEL + 1> ZPATHC;  // their codes, ascending
    Tab<int16_t, MAXTREE> ZSCR;        // codes of the sets of one order, L per set
    Tab<int16_t, MAXCUT> ZIDX;         // their order in the store
    Tab0<dd::Edge, IGATMX + 1> ZROOTS;  // roots kept by a collection
    // Codes below each gate, a bit per variable, and per gate a lower bound
    // of the order of its minimal sets and the largest order its parents
    // can use.
    Tab0<uint64_t, (IGATMX + 1) * SUPW> ZSUP;
    Tab<int16_t, IGATMX + 1> ZLB, ZBUD;
    // Flags of each gate: ZLOOSE, every parent of the gate is an OR gate,
    // whose minimization removes any set of the gate that is not minimal
    // (the gate's family is left unminimized); ZTWICE, a walk can meet the
    // gate twice (it is shared, or lies below a shared gate), so the
    // placement marks it once walked; ZMET, while the flags are worked out.
    enum : int16_t { ZLOOSE = 1, ZTWICE = 2, ZMET = 4 };
    Tab<int16_t, IGATMX + 1> ZFLAGS;
    bool loose(int g) const { return (ZFLAGS(g) & ZLOOSE) != 0; }
    bool twice(int g) const { return (ZFLAGS(g) & ZTWICE) != 0; }
    int supw = 0;

    // ---- Placement, in the shared arena. Truth bits of the sets of one
    // order, 64 sets a word: row r, of MAXW words, of gate r + 1 (the sets
    // that make it true) or of variable r - ROWVAR + 1 (the sets that hold
    // it). A group of sets meets an input in one run of words.
    dd::ArenaTab<uint64_t> ZBITS;
    dd::ArenaTab<uint64_t> ZSIZES;  // set sizes of each node's family (dd::zsizeMasks)
    dd::ArenaTab<WNode> ZW;
    // Bit masks of the groups of sets being placed, a stack of sparse
    // masks: the nonzero words and which word of the sets each is.
    dd::ArenaTab<uint64_t> ZMASK;
    dd::ArenaTab<int16_t> ZMIDX;
    Tab0<int16_t, MAXCUT> ZPERM;   // the sets of one order in store order
    Tab<int32_t, IGATMX + 1> ZUNI;  // group that walks the gate without a split
    // A small group is held as a list of its sets instead (ascending), which
    // the walk partitions in place: ZFI is the input each set takes at the
    // OR gate being split.
    Tab0<int16_t, MAXCUT> ZLST, ZFI;
    int32_t mtop = 0;
    int nout = 0;

    // ---- Limits (lowered by tests) and counters.
    uint32_t nodelimit = ZMAXNODE;  // nodes the diagram may use
    int32_t walklimit = WPOOL;      // pending-gate nodes that may be used
    int32_t masklimit = MPOOL;      // mask words that may be used
    uint32_t epoch = 0;  // of the shared arena when the tables were laid out
    int ntopo = 0, nvar = 0, nin = 0, nsets = 0, wsets = 0;
    int16_t ztop = 0;
    int32_t cmpstamp = 0;
    int32_t wtop = 1, groupid = 0;
    bool wfull = false;
    uint32_t collectat = 0;  // node count that triggers the next collection
    bool treelike = false;   // no gate is shared and no code occurs twice below the gate analysed
};

}  // namespace ft::zcut
