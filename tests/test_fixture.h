// The fixture the engine's tests start from: the tables as at load (no tree,
// no cut sets, no modules), the message counts at zero, and the test host
// cleared and installed. Fixtures that need more call Fresh::SetUp() first.
#pragma once
#include <gtest/gtest.h>

#include "TestHost.h"
#include "bridges/Logerror.h"
#include "cutsets/MODLIB.h"
#include "model/Tables.h"

namespace th {

struct Fresh : ::testing::Test {
    void SetUp() override {
        ft::RESETMODEL();
        ft::RESETMODLIB();
        ft::RESETERRORS();
        host().reset();
        host().install();
    }
};

}  // namespace th
