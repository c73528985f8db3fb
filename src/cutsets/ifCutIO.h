// The cut set store (its count; the codes live in TREE/GATEPOS) and its
// reload from the host's stored record, validated before it is taken over.
#pragma once
#include <cstdint>

#include "bridges/Bridges.h"
#include "model/Tables.h"

namespace ft {

constexpr int MAXCUT = 5499;    // cut sets of a complete store
constexpr int STORELIM = 31990; // store positions stay below this

// The count NCUTSET lives with the tree tables (model/Tables.h).

// Reloads the store, the numbering and the module tables from the host
// (GetCutSets) through scratch copies. valid = false when the record handed
// back is not consistent; the store is then left empty (no cut sets, gates,
// events or modules).
void LOADCUTSETS(bool& valid);
// The record of the store as the host receives it: order, passes and top at
// the given addresses, then the store, the numbering and the module tables.
CutSetRecord STORERECORD(int16_t& order, int16_t& passes, int16_t& top);

}  // namespace ft
