// The uncertainty of a logical model read from the Open-PSA MEF through
// libftwhole: every deviate drawn per sample, each sample's top probability
// exact from the diagram; and the declarative substitutions of the model as
// constraints on its top.
#pragma once
#include <cstdint>
#include <string>

#include "fthost/Model.h"
#include "fthost/Uncertainty.h"

namespace fth {

// A copy of the logic whose top is "(constrained top)" = top and (H1 => T1)
// and ... for its declarative substitutions (no source; the standard's
// global constraint H => t, T the conjunction of the targets or the
// constant); the logic itself when it has none. Throws UsageError for a
// substitution that removes events from cut sets, which no probability of
// the logic follows.
Logic constrainedLogic(const Logic& logic, const std::string& top = {});

// `samples` draws of every deviate (each parameter once per sample); each
// sample's top probability at time t exact, from ftwhole's diagram built
// once, compiled and shared by the threads, which evaluate it for a batch
// of samples at a time; the expressions are compiled once too. Basic
// events without an expression keep the value the conversion gives them
// (wholeProbabilities). Sample i depends on the seed and i only.
UncertaintyResult wholeUncertainty(const Logic& logic, double t, std::uint64_t samples, std::uint64_t seed,
                                   int threads, const std::string& top = {});
// The same numbers by the literal path (tests and benchmarks): a diagram
// per thread, each sample drawn through the expression trees and its
// probability evaluated alone.
UncertaintyResult wholeUncertaintyReference(const Logic& logic, double t, std::uint64_t samples, std::uint64_t seed,
                                            int threads, const std::string& top = {});

}  // namespace fth
