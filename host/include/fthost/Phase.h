// The phases of an Open-PSA model's alignments: finding one by name, and
// the logic as it stands in a phase (its instructions applied).
#pragma once
#include <string>

#include "fthost/Model.h"

namespace fth {

struct PhaseRef {
    const Alignment* alignment = nullptr;
    const Phase* phase = nullptr;
};

// The phase named "PHASE" (a name one alignment of the logic uses) or
// "ALIGNMENT.PHASE". Throws UsageError naming the phases there are when
// none matches or the name is ambiguous.
PhaseRef findPhase(const Logic& logic, const std::string& name);

// A copy of the logic in the phase: its set-parameter instructions first
// (every expression over a parameter set, deviates included, rebuilt over
// the phase's value), then its set-basic-event and set-house-event
// instructions. The mission time and the time of an analysis stay as they
// are: the phase's time fraction weighs results over the mission, it does
// not shorten the time.
Logic inPhase(const Logic& logic, const Phase& phase);

}  // namespace fth
