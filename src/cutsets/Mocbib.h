// Expansion of the gate analysed into the sum-of-products table XTREE, and the
// order-by-order traversal of that table that fills the minimal cut set store.
#pragma once
#include <cstdint>

#include "model/Table.h"

namespace ft {

constexpr int MAXXNODE = 5500;   // nodes of XTREE
constexpr int NODELIM = 5499;   // last node the expansion may take
constexpr int MAXSTACK = 1000;  // pending entries of GSTACK
// Distinct codes of one path: at most one per basic event (a module holds at
// least two events that occur nowhere else), so at most 1000 orders exist;
// PATH has room for the one code looked at beyond the order.
constexpr int MAXLEVEL = 1000;  // highest order the traversal runs
constexpr int MAXPATH = MAXLEVEL + 1;  // codes of PATH
constexpr int MAXEXPAND = 32000;

// Fields of an XTREE node.
constexpr int XITEM = 1, XDOWN = 2, XRIGHT = 3;
// value(n) = (item(n) AND value(down(n))) OR value(right(n)); down 0 is true,
// right 0 is false. Before its gate is expanded, item links the next
// unexpanded occurrence of the same gate.
extern Tab<int16_t, MAXXNODE, 3> XTREE;
// Expansion: (gate, gate inputs still to visit); traversal: (node, depth).
extern Tab<int16_t, MAXSTACK, 2> GSTACK;
// Distinct codes of the current traversal path, in the order met.
extern Tab<int16_t, MAXPATH> PATH;

// Expands gate `top` (host name number in, gate number out) into XTREE.
// status: last poll answer on completion; 2 a work table is full; 3 the name
// is no gate of the tree, the gate has no (or an empty) record, or too many
// expansions; 4 an inner gate has no record, or a node was not empty;
// negative: cancelled. nopack skips PACK2ARR.
void MKTREE(int16_t& top, bool nopack, int16_t& status);
// The gate number of the host name number top, also written into top; 0 with
// status 3 when the name is no gate of the tree (NGATE then one higher).
int16_t GATEOFNAME(int16_t& top, int16_t& status);
// MKTREE from step 2 on, for gate number g (already looked up).
void MKTREEG(int16_t g, bool nopack, int16_t& status);
// Expand the head occurrence of gate g as an OR / an AND gate.
void OR(int16_t g, int16_t& status);
void AND(int16_t g, int16_t& status);
// Removes duplicate gate inputs and duplicate event inputs of every record.
void PACK2ARR();
// a(from + i - 1) = a(from + i) for i = 1..count.
template <class T, int N>
inline void MEMMOVE(Tab<T, N>& a, int from, int count) {
    for (int i = 1; i <= count; ++i) a(from + i - 1) = a(from + i);
}

// Runs TRAV for the orders 1 to min(order, MAXLEVEL); status 0, 2 (store or
// stack full), the poll answer when nonzero.
void TRAVALL(int16_t order, int16_t& status);
// Adds the minimal cut sets of order L to the store.
void TRAV(int16_t L, int16_t& status);
// Stores the n codes of path as a candidate, keeping the store minimal.
// Returns true when the store is full (nothing is written when the candidate
// itself does not fit).
bool WRITEB(const Tab<int16_t, MAXPATH>& path, int16_t n);
// The candidate (the last slot written by WRITEB) is a subset of cut set j;
// when true it has been copied over j.
bool CHECK2(int16_t j);
// The candidate equals cut set j (same order).
bool CHECK3(int16_t j);
// Compacts the store, dropping entries of order 0; count = NCUTSET.
void REORG(int16_t& count);

}  // namespace ft
