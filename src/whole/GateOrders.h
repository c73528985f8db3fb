// Per-gate limits for the bottom-up cut sets of a coherent tree: how long a
// minimal cut set of a gate can be, and how improbable, and still be part of
// a minimal cut set of the top within the order limit and the probability
// cut-off, from bounds on what the gate's AND and at-least siblings must add
// outside the gate's own events.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "whole/Budget.h"
#include "whole/Prep.h"

namespace ftw::detail {

// Per gate: the order limit (none above the tree's order) and the cut-off
// (none below the tree's). Either is empty where it restricts nothing: the
// tree is not coherent or has no gate on top, the order holds every event,
// there is no cut-off, or the bounds would take more than `maxWork` steps.
struct GateLimits {
  std::vector<int> order;
  std::vector<double> cutoff;
};

// For gate g with parent p: limit(g) >= limit(p) - lb(siblings of g in p),
// where lb bounds from below what a set of the siblings (an AND's other
// inputs; an at-least gate's k - 1 others) holds outside the events under g:
// events in number, or -log of their probability. With these limits each
// gate's family is exactly its minimal cut sets within its limits, and the
// top's within `order` and `cutoff` (order < 0, cutoff <= 0: none).
GateLimits gateLimits(const Prepared& p, int order, double cutoff, std::span<const double> probability, Budget& budget,
                      Poller& poll, std::uint64_t maxWork);

}  // namespace ftw::detail
