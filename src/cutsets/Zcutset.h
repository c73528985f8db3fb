// Cut set identification without the expansion table: the minimal cut sets of
// the gate analysed from a zero-suppressed decision diagram, stored in walk order.
#pragma once
#include <cstdint>

namespace ft {

// ZCUTSETS stands in for MKTREE followed by TRAVALL and leaves the same store:
// every minimal cut set of order 1 to min(order, 1000), ordered by order and,
// within one order, by the first path of the depth-first walk (down before
// right) that lies inside the set. That path is found without walking: at each
// OR gate the walk takes the first input that the set makes true, so two sets
// compare by walking the gates for both at once.
//
// top: host name number in, gate number out (as MKTREE). status: 0 done; 2 the
// store is full (5500 cut sets, or a position reaching 31990) or the diagram
// tables overflowed even after collection; 3 the name is no gate of the tree
// or the gate has no inputs; 4 a gate below has no record, or the gates form
// a cycle; a nonzero CheckCancel answer: stopped (negative: cancelled; a
// positive answer before an order lets that order finish).
//
// Differences from the literal walk, all outside a completed identification's
// cut sets: NTREE is one past the last cut set stored (the walk leaves it one
// past its last candidate, which may be a dropped one); TREE behind the store
// and the GATEPOS pairs behind NCUTSET are zero. The walk also fails with
// status 2 when one more candidate of order L would reach position 31990
// behind a store ending within L of it; here that is assumed whenever a path
// of L distinct codes can exist, unless no gate is shared and no code occurs
// twice (then every path is a cut set and no candidate follows the last one).
//
// Memory: nothing is allocated. The diagram and the placement take their
// tables from the region the library reserves once for the identification
// and the exact calculation (dd::sharedArena, 40 MiB), laid out again only
// after the other user claimed it: 1M diagram nodes of 16 bytes, 1M hash
// heads of 4 bytes, 256K cache entries of 16 bytes (of which a small diagram
// touches only what it uses), the set sizes of every node (8 bytes a node),
// 64K pending gates of 8 bytes and 128K words of group masks (1 MB) for the
// ordering walk and its bit table of 2101 rows x 86 words (1.4 MB); about
// 35 MiB. The copied gate records and the other tables of one gate each
// (about 0.5 MB) stay in static memory. The recursion of the diagram
// operations is at most as deep as there are codes (1100), that of the
// ordering walk as deep as the sets of one order split.
//
// Each gate keeps only the sets of the order its parents can use: the order
// asked for, less at an AND gate what its other inputs surely add (inputs
// without codes in common add their smallest orders).
void ZCUTSETS(int16_t& top, int16_t order, int16_t& status);

// Nodes of the diagram in use after the last ZCUTSETS (benchmarks, tests).
int32_t ZNODESUSED();
// Lets the diagram use only n nodes and the walk that orders the sets only
// n / 4 pending gates and n mask words (0: all), so that tests reach the
// collection between gates, the overflow of the node table and the pairwise
// ordering on small trees.
void ZNODELIMIT(int32_t n);
// Diagram operations (cache misses) of the last ZCUTSETS.
uint32_t ZSTEPSUSED();

}  // namespace ft
