// Entry of the verification: reads the page list, discards any formed tree and
// cut sets, runs the passes and reports a verified drawing.
#pragma once
#include <cstddef>
#include <cstdint>

#include "model/Tables.h"

namespace ft {

// Runs one verification on the caller's gate-name work tables (IGATMX entries
// each); nerr and nwarn receive the counts, status is always 0.
void DOVERIFY(int16_t& nerr, int16_t& nwarn, int16_t& status, int16_t* GATEKIND,
              int16_t* GATEUSES, Name* GATENAMES);

// How cVerifyTree obtains each of its three work areas (nullptr: not
// available); the areas are given back with std::free. Replaceable, so that a
// missing work area can be exercised.
extern void* (*VERIFYALLOC)(std::size_t bytes);

}  // namespace ft
