// House-event reduction of the formed gate records, and the test whether a
// gate survived it.
#pragma once
#include <cstdint>

namespace ft {

// Removes the effect of true and false house events from the gate records;
// does nothing unless a house-event symbol was met (HOUSEFLAG). A gate left
// false is marked: GATEPOS(2, g) = 1.
void DELHOUSE();
// g = -1 when gate g is marked (false after the house-event reduction).
void OKHOUSE(int16_t& g);

}  // namespace ft
