// A small decision-diagram manager over its own heap arena, for the tests of
// the diagram core.
#pragma once
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>

#include "dd/Arena.h"
#include "dd/Manager.h"

namespace ddtest {

struct Core {
    ft::dd::Arena arena{size_t(64) << 20};
    ft::dd::Manager m;
    explicit Core(uint32_t nodes = 1u << 16) {
        ft::dd::Capacity cap;
        cap.nodes = nodes;
        cap.heads = 1u << 16;
        cap.cache = 1u << 14;
        EXPECT_EQ(m.open(arena, cap), ft::dd::Status::ok);
    }
};

}  // namespace ddtest
