// Event and module unavailabilities at one time point, the minimal cut upper
// bound of the top event and the module failure frequencies.
#pragma once
#include <cstdint>

#include "model/Table.h"
#include "model/Tables.h"

namespace ft {

constexpr int MAXMODQ = 100;  // modules with an unavailability and a frequency

// Unavailability of basic event i at the time point of the last PREPQI.
extern Tab<double, IGATMX> QI;
// Unavailability of module m at the time point of the last PREPQI.
extern Tab<double, MAXMODQ> QMOD;
// Failure frequency of module m (PREPFMOD).
extern Tab<double, MAXMODQ> FMOD;

// Unavailability at time t of an event with down-time parameter d (constant
// probability when lambda = 0, else mean down time, 0 = never restored) and
// failure rate lambda.
double QIT(float t, float d, float lambda);
// Fills QI for events 1..NBASIC and QMOD for every module in use at time t.
void PREPQI(float t);
// Minimal cut upper bound 1 - prod(1 - Q_k) over the cut set store, from the
// current QI and QMOD. Changes nothing.
double Q0SYS();
// Fills FMOD from QI, LAMBDA and EVMOD (PREPQI and FINDMOD must be current).
void PREPFMOD();

}  // namespace ft
