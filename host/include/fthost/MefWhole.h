// The uncertainty of a logical model read from the Open-PSA MEF through
// libftwhole: every deviate drawn per sample, each sample's top probability
// exact from the diagram, on the model its substitutions make.
#pragma once
#include <cstdint>
#include <string>

#include "fthost/Model.h"
#include "fthost/Substitution.h"
#include "fthost/Uncertainty.h"

namespace fth {

// `samples` draws of every deviate (each parameter once per sample); each
// sample's top probability at time t exact, from ftwhole's diagram built
// once, compiled and shared by the threads, which evaluate it for a batch
// of samples at a time; the expressions are compiled once too. Basic
// events without an expression keep the value the conversion gives them
// (wholeProbabilities). Sample i depends on the seed and i only. The model
// is analysedModel's: the substitutions with a source rewrite the cut sets
// of `options` (order, cut-off) once, at time t.
UncertaintyResult wholeUncertainty(const Logic& logic, double t, std::uint64_t samples, std::uint64_t seed,
                                   int threads, const std::string& top = {}, const ftw::Options& options = {});
// The same numbers by the literal path (tests and benchmarks): a diagram
// per thread, each sample drawn through the expression trees and its
// probability evaluated alone.
UncertaintyResult wholeUncertaintyReference(const Logic& logic, double t, std::uint64_t samples, std::uint64_t seed,
                                            int threads, const std::string& top = {},
                                            const ftw::Options& options = {});

}  // namespace fth
