// The cut set identification through its export or through the literal
// reference, both answering with the export's status.
#pragma once
#include <cstdint>

#include "cutsets/Iffndcut.h"
#include "ftengine/ftengine.h"

namespace cst {

// cCutIdentific, or FINDCUTREF with its status as the export gives it (200 + it).
inline int16_t identifyStatus(bool literal, int16_t order, int16_t passes, int16_t top) {
    if (!literal) return cCutIdentific(order, passes, top);
    int16_t st = 0;
    ft::FINDCUTREF(order, passes, top, st);
    return int16_t(200 + st);
}

}  // namespace cst
