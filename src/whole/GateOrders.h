// Per-gate order limits for the bottom-up cut sets of a coherent tree: how
// long a minimal cut set of a gate can be and still be part of a minimal cut
// set of the top within the order limit, from lower bounds on what the
// gate's AND and at-least siblings must add outside the gate's own events.
#pragma once

#include <cstdint>
#include <vector>

#include "whole/Budget.h"
#include "whole/Prep.h"

namespace ftw::detail {

// Limits per gate (none above `order`), or an empty vector when the tree is
// not coherent, has no gate on top, the order does not restrict it, or the
// bounds would take more than `maxWork` steps (word operations) to find.
// For gate g with parent p: limit(g) >= limit(p) - lb(siblings of g in p),
// where lb is a lower bound on the events a set of the siblings (an AND's
// other inputs; an at-least gate's k - 1 others) holds outside the events
// under g. With these limits each gate's family is exactly its minimal cut
// sets within its limit, and the top's within `order`.
std::vector<int> gateOrderLimits(const Prepared& p, int order, Budget& budget, Poller& poll, std::uint64_t maxWork);

}  // namespace ftw::detail
