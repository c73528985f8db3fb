// A logical model read from the Open-PSA MEF as a model of libftwhole (the
// capacity-free analyses), and its uncertainty through ftwhole's exact
// probability for each sample of the deviates.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "fthost/Model.h"
#include "fthost/Uncertainty.h"
#include "ftwhole/ftwhole.h"

namespace fth {

// The logic under gate `top` (the model's top when empty), every basic
// event's probability its expression at time t. events, when given,
// receives the basic events in ftwhole's numbering. Declarative
// substitutions (no source) are constraints H => target on the top (the
// standard's global constraint). Throws UsageError when a basic event used
// has no expression, or for a substitution that removes events from cut
// sets (a post-processing that no probability of the logic follows).
ftw::Model wholeModel(const Logic& logic, double t, const std::string& top = {},
                      std::vector<std::string>* events = nullptr);

// The top event probability over `samples` draws of every deviate, each
// sample's value exact (ftwhole's diagram, built once per thread and
// evaluated again for each sample's probabilities).
UncertaintyResult wholeUncertainty(const Logic& logic, double t, std::uint64_t samples, std::uint64_t seed,
                                   int threads, const std::string& top = {});

}  // namespace fth
