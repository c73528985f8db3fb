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

// The exact value at tolerance 0 comes from a binary decision diagram of the
// prepared cut sets, in fixed tables of about 31 MB: MAXBDD nodes of 16 bytes,
// their unique table (4 bytes per bucket), the OR result cache (12 bytes per
// entry) and the node probabilities (8 bytes per node).
constexpr int MAXBDD = 1 << 20;
constexpr int BDDBUCKETS = 1 << 20;
constexpr int BDDCACHE = 1 << 18;
// When the ordered diagram grows past ORDLIMIT nodes, the same nodes hold a
// decision graph instead, which tests a variable chosen per family of
// remaining cut sets, lets single cut sets decide at once, joins parts
// without common variables and sums parts of a few variables over their
// truth table; the families on the way down take DGFAMPOOL entries of 8
// bytes (4 MB) and the values or nodes of the parts met a cache of CNTCACHE
// entries of 32 bytes (16 MB). When the graph too needs more than MAXBDD
// nodes, the same way down counts the value afresh at each evaluation, with
// the same arithmetic; only when the count needs more than CNTLIMIT
// expansions or more room in the families does the state decomposition run.
// All tables together: about 51 MB.
constexpr int DGFAMPOOL = 1 << 19;
constexpr int CNTCACHE = 1 << 19;
// Nodes a diagram may take (MAXBDD), and nodes the ordered diagram may take
// before the decision graph is tried instead (MAXBDD / 128); tests lower them
// to reach the other ways.
extern int32_t BDDLIMIT;
extern int32_t ORDLIMIT;
// Expansions the count may take (tests set 0 to leave it out); parts of at
// most CNTLEAFVARS variables (0..6) it sums over their truth table, and it
// remembers the values of parts of more than CNTMEMOVARS variables (smaller
// ones are cheaper to count again than to look up, being seldom met twice).
// Tests lower the last two to reach every way.
extern int32_t CNTLIMIT;
extern int32_t CNTLEAFVARS;
extern int32_t CNTMEMOVARS;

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
// the decision graph, built at the first call after the cut set masks change
// and kept for later calls, which only evaluate it; when neither fits in
// MAXBDD nodes (remembered for these cut sets), the value is counted without
// nodes at every call. Polls the host before it starts, about every 16000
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
