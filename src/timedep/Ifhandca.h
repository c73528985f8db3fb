// Failure frequency of the top event at one time point, from the minimal cut
// sets (initiating and enabling elements) or from exact Birnbaum importances.
#pragma once
#include <cstdint>

namespace ft {

constexpr float FREQDPAR = 1.0E-15f;  // DPAR of a frequency event

// Expected number of top event occurrences per unit time at t.
// status 0 computed; 1 a cut set with two initiating elements; 2 a cut set
// without an element with a failure rate; 3 the exact calculation failed or
// was cancelled; 4 a cut set without time-dependent event (frequency not
// written). With 1, 2 or 3 frequency holds the sum so far. QI, QMOD and FMOD
// describe time t on every return but 4.
void HANDCALC(const float& t, float& frequency, int16_t& status);

}  // namespace ft
