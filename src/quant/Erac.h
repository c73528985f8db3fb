// Exact top event probability from the minimal cut sets, with lower and upper
// bounds (ERAC): variable numbering, cut set masks and the state decomposition.
#pragma once
#include <cstdint>

#include "model/Table.h"

namespace ft {

constexpr int MAXVAR64 = 64;    // variables (distinct events and modules in the cut sets)
constexpr int MAXCUT64 = 2250;  // cut sets
constexpr int MAXSTK64 = 500;   // states of the decomposition stack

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
// status 0; 1 or 2 when the state stack would overflow (a child fixing a
// variable numbered 33..64 or 1..32); or the nonzero cancellation answer.
// With a nonzero status the value is not meaningful and the result record
// keeps the previous run.
double AVEN(double& qub, double tol, int16_t& status);
// True when every variable of b is also in a.
bool GREQ(VarSet a, VarSet b);
// Number of variables in w.
int FBITCOUNT(VarSet w);
// Stores the result record.
void SAVEREAL(double lower, double upper, double gap);

}  // namespace ft
