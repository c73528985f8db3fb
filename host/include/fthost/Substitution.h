// The substitutions of an Open-PSA model's meta-logical layer applied before
// any analysis: the declarative ones (no source) as global constraints on
// the top, the others as the rewrite of its minimal cut sets (the Open-PSA
// MEF standard, "the notion of substitution").
#pragma once
#include <cstdint>
#include <string>

#include "ftwhole/ftwhole.h"
#include "fthost/Model.h"

namespace fth {

// A copy of the logic whose top is "(constrained top)" = top and (H1 => T1)
// and ... over its declarative substitutions (the global constraint H => t,
// T the conjunction of the targets or the constant); the logic itself, top
// set, when it has none. The others are left to analysedModel.
Logic constrainedLogic(const Logic& logic, const std::string& top = {});

struct SubstitutionReport {
    int declarative = 0;           // applied as constraints on the top
    int rewriting = 0;             // applied to the minimal cut sets
    std::uint64_t cutSets = 0;     // sets of the constrained top that were rewritten
    std::uint64_t changed = 0;     // sets some substitution applied to
    std::uint64_t discarded = 0;   // sets a target false (or an event and its negation) removed
    std::uint64_t kept = 0;        // distinct sets after the rewrite (before minimization)
};

// The model every analysis of `top` (default: the logic's top) runs on, with
// probabilities at time t: the tree under the constrained top; when
// substitutions with a source are there, the union of the rewritten minimal
// cut sets of that tree instead ("(substituted top)", an OR of one AND per
// set; its own cut sets are the rewritten sets made minimal, its exact
// probability is the probability of that union). The sets are those of
// `options` (order, cut-off, prime implicants); the rewrite applies each
// such substitution in the order of the model to the result of the ones
// before: a set that satisfies the hypothesis (its events true, every
// other event false) loses the source events and gains the target
// (constant true: nothing; false: the set is dropped). Budget, cancel or
// invalid model: the library's status, with `message` said.
ftw::Status analysedModel(const Logic& logic, double t, const std::string& top, const ftw::Options& options,
                          ftw::Model& out, SubstitutionReport* report, std::string* message);

}  // namespace fth
