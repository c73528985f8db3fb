// A logical fault tree as a model of the capacity-free analysis library
// (ftwhole), each basic event with its probability at one time point.
#pragma once
#include <string>
#include <vector>

#include "ftwhole/ftwhole.h"
#include "fthost/Model.h"

namespace fth {

// The tree under `top` (default: the logic's top): its gates, house events
// and basic events, only those the top reaches. Probabilities at time t are
// the events' own expressions where the model gives them, else their
// unavailabilities from the failure records as the editor path computes
// them; an event without either fails at rate 1, never restored (the
// engine's dummy data). Throws UsageError when `top` is not a
// gate or event of the logic.
ftw::Model wholeModel(const Logic& logic, double t, const std::string& top = "");

// The probabilities of the model's basic events at time t, by basic event number.
std::vector<double> wholeProbabilities(const Logic& logic, const ftw::Model& model, double t);

}  // namespace fth
