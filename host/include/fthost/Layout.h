// Laying a logical fault tree out as drawing pages the engine reads, and
// reading the logic back out of a drawing (for export and comparison).
#pragma once
#include <string>
#include <vector>

#include "fthost/Model.h"

namespace fth {

// Pages of at most 49 symbols: the top gate's page, one page per gate used by
// more than one parent, further pages where a subtree does not fit. Gates of
// one input pass it on; AND/OR gates over 20 gate or 20 event inputs are
// split into nested gates of the same type; names over 16 characters get
// aliases (kept in Drawing::aliases). Throws UsageError naming the capacity
// a model exceeds. Notes (e.g. gates not under the top) go to `notes`.
Drawing layoutLogic(const Logic& logic, std::vector<std::string>* notes = nullptr);

// The logic a drawing stands for, read as the engine forms it: page
// connectors followed, comment boxes passed through, the first drawing of a
// gate name defining it, an event of the kind of its record (of its first
// symbol without one). Names are the drawing's (aliases not undone).
Logic logicOfDrawing(const Drawing& d);

// Capacities of the engine that a drawing must respect.
struct Capacity {
    static constexpr int kPages = 200, kSymbols = 49, kGates = 1000, kEvents = 1000,
                         kOccurrences = 1000, kGateInputs = 20, kEventInputs = 20, kTree = 31950,
                         kName = 16, kPageId = 4;
};

}  // namespace fth
