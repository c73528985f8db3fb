// Exact top event probability from the minimal cut sets, with lower and upper
// bounds (ERAC): variable numbering, cut set masks, the state decomposition
// and the decision diagram that gives the exact value at tolerance 0.
#pragma once
#include <cstdint>

#include "model/Table.h"

namespace ft {

constexpr int MAXVAR64 = 64;    // variables (distinct events and modules in the cut sets)
constexpr int MAXCUT64 = 2250;  // cut sets
constexpr int MAXSTK64 = 500;   // states of the decomposition stack

// The exact value at tolerance 0 comes from the ordered binary decision
// diagram of the prepared cut sets, made in a manager of the diagram core
// (src/dd) of MAXBDD nodes of 16 bytes. When it grows past
// ExactLimits::orderedNodes nodes, the value is counted by components (the
// way of weighted model counters), recording the graph of the count in a
// table of as many nodes so that later evaluations only walk it; when
// the graph does not fit, the count runs at each evaluation, and only when
// the count runs out of room does the state decomposition run. The nodes,
// their values and the tables of the two ways lie in the arena shared with
// the identification (at most 36 MB of it at a time).
constexpr int MAXBDD = 1 << 20;

// The limits of the exact value's ways; tests lower them to reach the others.
struct ExactLimits {
    int32_t nodes = MAXBDD;                // nodes a diagram or graph may take
    int32_t orderedNodes = MAXBDD / 128;   // nodes the ordered diagram may take
    int32_t expansions = 1 << 26;          // expansions the count may take (0: no count)
    int32_t tableVars = 6;                 // components of at most this many variables (0..6)
                                           // are summed over their truth table
    int32_t memoVars = 2;                  // the count remembers the values of components of
                                           // more variables than this
};
extern ExactLimits ERACLIMITS;

// Variable sets are one 64-bit word: variable v is bit v - 1 (so bits 0..31
// are the first 32-bit word of the set, bits 32..63 the second).
using VarSet = uint64_t;

extern int16_t NVAR64;                // number of variables
extern int16_t NCUT64;                // number of cut sets prepared
extern Tab<int16_t, MAXVAR64> IVAR64; // event code of variable v
extern Tab<double, MAXVAR64> Q64;     // unavailability of variable v
extern Tab<VarSet, MAXCUT64> CUTMASK; // complement of the variable set of cut set k

// Result record of the last complete AVEN run.
extern double ERACLOW;  // lower bound
extern double ERACUPP;  // upper bound
extern double ERACERR;  // |relative gap| (upper - lower) / upper at the last test

// Numbers the variables by first appearance in the cut set store and builds
// the cut set masks. status 0 ready; 3 more than 2250 cut sets or 64 variables.
// No cut sets: status 0, no variables.
void PCUTERAC(int16_t& status);
// Q64(v) from QI or QMOD for every variable.
void PREP64QI();
// The ERAC value (midpoint of the bounds); qub is the minimal cut upper bound
// on entry and the final upper bound on return, tol the relative gap to reach.
// At tol <= 0 the value is exact (lower = upper, gap 0) and comes from the
// decision diagram when it fits (BDDEXACT), else from the decomposition.
// status 0; 1 or 2 when the state stack would overflow (a child fixing a
// variable numbered 33..64 or 1..32); or the nonzero cancellation answer.
// With a nonzero status the value is not meaningful and the result record
// keeps the previous run.
double AVEN(double& qub, double tol, int16_t& status);
// True when every variable of b is also in a.
bool GREQ(VarSet a, VarSet b);
// Number of variables in w.
int FBITCOUNT(VarSet w);
// The state decomposition itself at any tolerance (AVEN runs it for tol > 0,
// and at tol <= 0 when BDDEXACT cannot serve); same contract as AVEN. Tests
// and benchmarks call it as the reference of the exact value.
double AVENSPLIT(double& qub, double tol, int16_t& status);
// The exact probability of the prepared cut sets from the ordered diagram or
// the graph of the component count, built at the first call after the cut
// set masks change and kept for later calls, which only evaluate it; when
// neither fits in MAXBDD nodes (remembered for these cut sets), the value is
// counted without nodes at every call. Polls the host before it starts, about every 16000
// build steps, every 65536 nodes evaluated and every 4096 expansions counted.
// false when the count too runs out of room (remembered for these cut sets),
// or when a variable's value lies outside 0..1 (where the decomposition's
// early stop may differ); otherwise true with status 0 and the value, or the
// nonzero cancellation answer as status.
bool BDDEXACT(double& value, int16_t& status);
// Nodes of the current diagram (0 when there is none), and forgetting it so
// that the next exact evaluation builds it anew; for tests and benchmarks.
int BDDNODES();
void BDDDROP();
// Stores the result record.
void SAVEREAL(double lower, double upper, double gap);

}  // namespace ft
