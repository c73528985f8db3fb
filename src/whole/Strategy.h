// How the top event probability is reached on trees whose BDD may not fit:
// the BDD is attempted within a bound on its work and nodes that grows
// geometrically (a small attempt first, a larger one once the cut sets at
// the cut-off are known, sized by their work), and where it stops, the
// probability is bracketed by bounds that hold whatever was truncated.
// Following the practice of truncated quantification (Rauzy 1993 on the
// truncated ZBDD, Epstein-Rauzy 2005 on what cut-offs hide), the bounds are
// rigorous rather than estimates:
//  - from the gates bottom-up (independent inputs by product, associated
//    events of a coherent tree after Esary-Proschan-Walkup 1967, else Boole
//    and Frechet), exact on a tree without shared events; a coherent AND
//    whose inputs share events is bounded by conditioning on what they
//    share (Shannon's expansion where that is a few events or independent
//    modules; else the shared events of earlier inputs set to true, which
//    leaves independent terms);
//  - lower: the exact probability of the union of the cut sets found (a
//    diagram of the family, itself within a work bound), and of those down
//    to a lower cut-off taken for the bounds alone;
//  - upper: the minimal cut upper bound of the sets found plus a bound on
//    the sets truncated (their number at most a bound counted over the
//    gates, each less probable than the cut-off or than the order allows).
#pragma once

#include <cstdint>
#include <span>

#include "whole/Budget.h"
#include "whole/Prep.h"
#include "whole/Zbdd.h"

namespace ftw::detail {

// Work and node bounds of one BDD attempt.
struct Attempt {
  std::uint64_t steps = 0, nodes = 0;
};
// The first attempt, before any cut sets: small.
Attempt firstAttempt(std::uint64_t budgetLeft);
// The attempt after the cut sets, sized by their work (poll ticks); no
// steps (no attempt) when that is not more than the first one had.
Attempt secondAttempt(std::uint64_t budgetLeft, std::uint64_t cutSetWork);

struct Bounds {
  double lower = 0.0, upper = 1.0;
};

// Bounds on the top event probability from the gates bottom-up. The event
// supports kept to find independent inputs are limited to about maxEntries
// entries in all (beyond: taken as overlapping everything, still sound).
Bounds treeBounds(const Prepared& pr, std::span<const double> p, Poller& poll, std::uint64_t maxEntries);

// Exact probability of the union of the sets of family f (literals positive,
// variables the levels of pr); false when its diagram would pass the
// attempt's bounds or the budget.
bool unionProbability(const Zbdd& z, Fam f, const Prepared& pr, std::span<const double> p, Budget& budget,
                      Poller& poll, Attempt limits, double& out);

// An upper bound on the number of minimal cut sets of the tree's coherent
// approximation (may be infinite).
double cutSetCountBound(const Prepared& pr);

// The largest probability a set dropped by the order limit (order > 0) or
// the cut-off can have.
double droppedSetBound(const Prepared& pr, std::span<const double> p, int order, double cutoff);

}  // namespace ftw::detail
