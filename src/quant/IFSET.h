// Exact-calculation options: the mode and tolerance set by the host with
// cSetExact, read by every quantification that can run the exact calculation.
#pragma once
#include <cstdint>

namespace ft {

extern int16_t EXACTMODE;  // 0: minimal cut upper bound; otherwise exact calculation
extern float EXACTTOL;     // relative tolerance of the exact calculation

void SETEXACT(int16_t mode, float tolerance);

}  // namespace ft
