// Page checks of the verification (each page by itself) and the sequence of
// the seven verification passes with progress and cancellation.
#pragma once
#include <cstdint>

#include "model/Tables.h"

namespace ft {

// True when the last verification ran through all passes without an error.
extern bool VERIFIED;

// Pass 3: reads and checks every page: symbols, names, connections, gate
// inputs, comment boxes, content. status: 0 done, negative cancelled, unchanged
// without pages.
void CHK0(int16_t& status);
// Starts the next pass: progress npass * 14.29 to the host, then the
// cancellation poll; false when the host cancels.
bool SHOWPASS(int16_t& npass);
// The seven passes, with the error and warning counts found.
void VERTREE(int16_t& nerr, int16_t& nwarn, Name* GATENAMES, int16_t* GATEKIND,
             int16_t* GATEUSES);

}  // namespace ft
