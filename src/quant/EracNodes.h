// The node table that holds the graph the component count records, its node
// kinds, and the poll budget of a build or a count.
#pragma once
#include <cstdint>

#include "dd/ArenaTab.h"
#include "model/Table.h"
#include "quant/Erac.h"

namespace ft::erac {

// Node 0 is false, node 1 true. A node of level lev < MAXVAR64 tests the
// variable lev + 1 and leads to hi when it fails, to lo when it works.
// Children always have lower numbers than their parents, so one ascending
// pass evaluates the table.
struct Node {
    int32_t lo;
    int32_t hi;
    int32_t next;  // ANYFAIL: the high word of its set
    int32_t lev;
};
enum NodeKind : int32_t {
    TERMINAL = MAXVAR64,      // the two terminals
    JOIN = MAXVAR64 + 1,      // independent lo or hi: P = P(lo) + (1 - P(lo)) P(hi)
    ALLFAIL = MAXVAR64 + 2,   // every variable of the set (lo, hi: low and high word) fails
    ANYFAIL = MAXVAR64 + 3,   // some variable of the set (hi, next) fails, or lo
    TRUTHTABLE = MAXVAR64 + 4,  // truth table over the set (lo, hi), held by the next node
    TABLEDATA = MAXVAR64 + 5,   // that truth table (lo, hi: low and high word)
};

// Its MAXBDD nodes lie in the shared arena (place) while the exact value keeps
// them.
struct NodeTable {
    dd::ArenaTab<Node> node;
    int32_t count = 0;  // nodes in use, terminals included
    // Starts an empty table with its two terminals.
    void clear() {
        node(0) = Node{0, 0, 0, TERMINAL};
        node(1) = Node{1, 1, 0, TERMINAL};
        count = 2;
    }
};

// Why a build or a count stopped.
enum class Stop : uint8_t {
    none,       // it completed
    full,       // out of nodes, families or expansions
    cancelled,  // the host answered the poll (answer)
};

// Counts the steps of one build or count and asks the host every `every`
// steps; the first nonzero answer stops it.
struct Budget {
    Stop stop = Stop::none;
    int16_t answer = 0;
    int32_t work = 0;
    void start() {
        stop = Stop::none;
        answer = 0;
        work = 0;
    }
    bool stopped() const { return stop != Stop::none; }
    // True when the run must stop.
    bool poll(int32_t every);
    void full() { stop = Stop::full; }
};

inline VarSet allVars(int nv) { return nv >= 64 ? ~VarSet(0) : (VarSet(1) << nv) - 1; }

// Probability that every variable of m fails, and that some variable of m
// fails, from the values q of the variables (bit v - 1 is variable v).
double allFail(VarSet m, const double* q);
double anyFail(VarSet m, const double* q);
// P of the truth table tt over the variables of vars (at most 6; bit j of the
// table's index is the j-th lowest of them).
double truthTableValue(VarSet vars, uint64_t tt, const double* q);

}  // namespace ft::erac
