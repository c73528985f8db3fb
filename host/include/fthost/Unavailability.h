// The unavailability of one basic event at a time point, from its failure
// record, computed as the engine's event models compute it.
#pragma once
#include "fthost/Model.h"

namespace fth {

// The parameters the engine derives from a record: d (constant probability,
// or mean down time when the rate is above 0) and the rate.
void failureParameters(const Failure& f, float& d, float& lambda);
// q(t) of the event: d when the rate is 0; 1 - exp(-lambda t) when never
// restored; lambda tau / (1 + lambda tau) (1 - exp(-(lambda + 1/tau) t)) otherwise.
double eventUnavailability(const Failure& f, double t);

}  // namespace fth
