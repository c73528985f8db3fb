// Failure-data transfer: the model parameters d, lambda and the two error
// factors of every basic event, derived from its failure-data record.
#pragma once
#include <cstdint>

namespace ft {

// Fills DPAR, LAMBDA and EFACT for basic events 1..NBASIC from their records.
// status 0, or 1 when some value was out of range (replaced) or an error factor
// was below 1 (kept).
void TRANSFAIL(int16_t& status);
// DPAR = 0.5, LAMBDA = 0 for every basic event (EFACT unchanged).
void LOADBIRN();

}  // namespace ft
