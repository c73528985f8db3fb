// The cut set store (its count; the codes live in TREE/GATEPOS) and its
// reload from the host's stored record, validated before it is taken over.
#pragma once
#include <cstdint>

namespace ft {

constexpr int MAXCUT = 5499;    // cut sets of a complete store
constexpr int STORELIM = 31990; // store positions stay below this

// Number of cut sets in the store: cut set c holds GATEPOS(2, c) codes from
// TREE(GATEPOS(1, c)) on.
extern int16_t NCUTSET;

// Reloads the store, the numbering and the module tables from the host
// (GetCutSets) through scratch copies. valid = false when the record handed
// back is not consistent; the store is then left empty (no cut sets, gates,
// events or modules).
void LOADCUTSETS(bool& valid);

}  // namespace ft
