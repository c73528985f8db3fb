// The node table that holds the exact value's diagram (the ordered diagram of
// the cut sets, or the graph the component count records), its node kinds,
// the limits tests may lower, and the poll budget of a build or a count.
#pragma once
#include <cstdint>

#include "dd/ArenaTab.h"
#include "model/Table.h"
#include "quant/Erac.h"

namespace ft::erac {

// Node 0 is false, node 1 true. A node of level lev < MAXVAR64 tests a
// variable (the ordered diagram: the variable at that level; the graph: the
// variable lev + 1) and leads to hi when it fails, to lo when it works. The
// other kinds belong to the graph. Children always have lower numbers than
// their parents, so one ascending pass evaluates the table.
struct Node {
    int32_t lo;
    int32_t hi;
    int32_t next;  // ordered diagram: next node of its unique-table bucket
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

inline uint32_t mix(uint32_t a, uint32_t b, uint32_t c) {
    uint32_t h = a * 0x9E3779B1u ^ (b + 0x7F4A7C15u) * 0x85EBCA77u ^ (c + 0x165667B1u) * 0xC2B2AE3Du;
    return h ^ (h >> 15);
}

inline VarSet allVars(int nv) { return nv >= 64 ? ~VarSet(0) : (VarSet(1) << nv) - 1; }

// Probability that every variable of m fails, and that some variable of m
// fails, from the values q of the variables (bit v - 1 is variable v).
double allFail(VarSet m, const double* q);
double anyFail(VarSet m, const double* q);
// P of the truth table tt over the variables of vars (at most 6; bit j of the
// table's index is the j-th lowest of them).
double truthTableValue(VarSet vars, uint64_t tt, const double* q);

}  // namespace ft::erac
