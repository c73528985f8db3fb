// Module search over the formed tree, the module tables (roots, node pool,
// module of each event, the importance memo) and the module evaluation EQ used
// by the quantification.
#pragma once
#include <cstdint>

#include "model/Table.h"
#include "model/Tables.h"

namespace ft {

constexpr int MAXMOD = 100;     // module numbers 1..100
constexpr int MAXNODE = 1000;   // nodes of the module pool
constexpr int MODCODE = 10000;  // event code 10000 + m is module m
constexpr int MODCOUNT = 2000;  // GATEPOS(2, 2000 + m): occurrence count of module m
constexpr int NCOUNTS = 3000;   // occurrence counts cleared before counting
// Grouping flags: one per event input a record can hold (up to IGATMX gate
// inputs of an expanded k-out-of-n gate may become module codes, plus the
// drawn inputs).
constexpr int MAXFLAG = IGATMX + 40;
constexpr int EQLEVELS = 1000;  // open levels of the EQ stacks (one per node)

constexpr int16_t LEAFNODE = 2; // NODETYPE of a leaf (a basic event)

// Module tables (zero at load; handed to the host with the cut sets).
extern Tab<int16_t, MAXMOD> MODHEAD;   // root node of a module in use; next released number
extern int16_t NEXTMOD;                // next module number never used
extern int16_t FREEMOD;                // first released module number, 0 when none
extern int16_t NEXTNODE;               // next free node of the pool
extern Tab<int16_t, MAXNODE> NODETYPE; // 2 leaf; otherwise gate type (1 AND, other OR)
extern Tab<int16_t, MAXNODE> NODEDOWN; // leaf: basic event; inner node: first child
extern Tab<int16_t, MAXNODE> NODENEXT; // next sibling, 0 for the last child and a root
extern Tab<int16_t, IGATMX> EVMOD;     // module holding basic event e (FINDMOD), 0 none

// Module memo of the importance evaluations, two values per module. FINDMOD
// sets MODMEMO(1, m) = -1 for every module in use (not yet computed). The
// Birnbaum evaluation keeps there Qo with module m working (1) and failed
// (2); the Vesely-Fussell evaluation keeps in MODMEMO(1, m) the top-level term
// of the module. Zero at load; not cleared by RESETMODLIB.
extern Tab<double, MAXMOD, 2> MODMEMO;

using ModFlags = Tab<bool, MAXFLAG>;

// Module search: status 0 done, 1 module tables full (modules made so far
// stay), 2 the gate analysed (host name number top) is one module
// (onemod = true), negative: cancelled. Released numbers are cleared on every
// path.
void MODULES(const int16_t& passes, const int16_t& top, bool& onemod, int16_t& status);
// Clears the occurrence counts 1..3000 in GATEPOS row 2 and counts every
// event-input slot of every gate with a record.
void ESTABCNT();
// flags(k) = event input k of the record at p occurs exactly once; ns = flags set.
void FILLSNG(const int16_t& p, ModFlags& flags, int16_t& ns);
// Builds a module from the flagged event inputs of the record at p; m = its
// number, 0 when the module numbers or nodes are exhausted (nothing changed).
void MAKEMOD(const int16_t& p, const ModFlags& flags, int16_t& m);
// Replaces the flagged event inputs of the record at p by the code 10000 + m.
void PACKARR(const int16_t& p, const ModFlags& flags, const int16_t& ns, const int16_t& m);
// Dissolves gate g, whose only input is module m: each parent takes the
// module once in place of every reference to g.
void DELGATE(const int16_t& g, const int16_t& m);
// Makes module m module 1 and the only module.
void TOPTOP(const int16_t& m);

// Redraw of the state x of basic event e, called by EQ in mode 3.
using Redraw = void (*)(const int16_t& e, double& x);

// Unavailability of module m from the event values q (indexed by basic event
// number), with 4-byte precision; -1.0 when its tree is deeper than the
// stacks. Type 1 nodes are AND, every other inner node OR. mode 0 computes
// only; 1 pushes each leaf's event on the integer stack and shows an empty
// status text at the end; 2 sets EVMOD(e) = m; 3 calls redraw(e, q(e)) after
// each leaf's value is taken (nothing without a redraw).
double EQ(const int16_t& m, Tab<double, IGATMX>& q, const int16_t& mode, Redraw redraw = nullptr);
// EVMOD for every basic event, and the first memo value of every module in
// use marked as not yet computed (MODMEMO(1, m) = -1).
void FINDMOD();

// Resets the module tables to their load state.
void RESETMODLIB();

}  // namespace ft
