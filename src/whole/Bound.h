// Bounds of the top event probability of a coherent tree whose BDD does not
// fit: the BDD is built gate by gate as usual (each independent module a
// variable of its own bounded probability), and whenever the diagrams grow
// past a node cap, the branches that move the probability least are cut
// off, replaced by true or by their hi child (which lies above a monotone
// function) for an upper bound, or by false for a lower one. AND,
// OR and at-least are monotone, so a function made larger (smaller) at one
// gate stays larger (smaller) up to the top; the probability of each final
// diagram is exact, hence a sound bound. This is the over- and
// under-approximation of BDDs by subsetting (after Ravi and Somenzi 1995),
// each cut weighted by its path probability times the probability it moves.
#pragma once

#include <cstdint>
#include <span>

#include "whole/Budget.h"
#include "whole/Prep.h"

namespace ftw::detail {

struct BoundResult {
  double value = 0.0;           // P of the final diagram: a bound of P(top)
  std::uint64_t cuts = 0;       // how many times branches were cut off
  std::uint64_t nodes = 0;      // nodes of the final diagram's manager
};

// Upper (or lower) bound of P(top) for event probabilities p, the diagrams
// kept under `nodeCap` nodes. Coherent trees only (a negation would turn an
// upper bound into a lower one). No cut made: the value is exact.
BoundResult boundProbability(const Prepared& prep, std::span<const double> p, bool upper, std::uint64_t nodeCap,
                             Budget& budget, Poller& poll);

}  // namespace ftw::detail
