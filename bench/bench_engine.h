// Common start of every benchmark's setup: the test host installed without
// progress records, and the drawing, tree and module tables back at load.
#pragma once
#include "TestHost.h"
#include "cutsets/MODLIB.h"
#include "model/Tables.h"

namespace bx {

inline void freshEngine() {
    th::host().reset();
    th::host().install();
    th::host().recordProgress = false;
    ft::RESETMODEL();
    ft::RESETMODLIB();
    ft::NEXTMOD = 1;
}

}  // namespace bx
