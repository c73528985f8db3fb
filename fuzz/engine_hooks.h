// The engine internals the fuzz programs reach past the exports: the literal
// reference identification, the diagram's node limit, the limits that steer
// the exact calculation onto its other ways, and the event unavailabilities
// of the last time point. Everything else goes through the C interface, so
// this is the one place to follow when those internals are renamed.
#pragma once
#include <cstdint>

#include "cutsets/Iffndcut.h"
#include "cutsets/Zcutset.h"
#include "quant/Erac.h"
#include "quant/Q0LIB.h"

namespace fz {

// The literal expansion and walk, answering with the export's status (200 + s).
inline int16_t referenceIdentify(int16_t order, int16_t passes, int16_t top) {
    int16_t st = 0;
    ft::FINDCUTREF(order, passes, top, st);
    return int16_t(200 + st);
}

// Nodes the identification's diagram may use (0: all of its tables).
inline void diagramNodeLimit(int32_t n) { ft::ZNODELIMIT(n); }

// Limits of the exact calculation: nodes of the diagram, nodes of the ordered
// diagram before the decision graph, expansions of the count, and the sizes of
// the parts summed over their truth table and remembered.
struct ExactLimits {
    int32_t nodes, ordered, count, leafVars, memoVars;
};

inline ExactLimits exactLimits() {
    const ft::ExactLimits& e = ft::ERACLIMITS;
    return {e.nodes, e.orderedNodes, e.expansions, e.tableVars, e.memoVars};
}

// Sets the limits and forgets the diagram built under the old ones.
inline void setExactLimits(const ExactLimits& l) {
    ft::ERACLIMITS.nodes = l.nodes;
    ft::ERACLIMITS.orderedNodes = l.ordered;
    ft::ERACLIMITS.expansions = l.count;
    ft::ERACLIMITS.tableVars = l.leafVars;
    ft::ERACLIMITS.memoVars = l.memoVars;
    ft::BDDDROP();
}

// Unavailability of basic event e (1-based) at the last time point computed.
inline double eventQ(int e) { return ft::QI(e); }

}  // namespace fz
