// The process-wide random generator and its samplers, checked against states
// worked out from the recurrence, and the constant-event redraw EFUNC.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "cutsets/MODLIB.h"
#include "model/Tables.h"
#include "quant/Q0LIB.h"
#include "timedep/IFR0SIM.h"

namespace {

// Next state by the recurrence, for the expected values.
int32_t nextState(int32_t s) { return (16001 * s + 3441) % 16384; }

TEST(SimRng, StatesFollowTheRecurrenceFromZero) {
    // 3441; 16001 * 3441 + 3441 = 55062882 = 3360 * 16384 + 12642; ...
    const int32_t expected[] = {3441, 12642, 11219, 15556, 9269, 8742, 13975, 8584};
    ft::RANSEED = 0;
    for (int32_t e : expected) {
        const float u = ft::RANUNI();
        EXPECT_EQ(ft::RANSEED, e);
        EXPECT_EQ(u, float(e) / 16384.0f);
    }
    // The whole period: every state 0..16383 once.
    std::vector<bool> seen(16384, false);
    ft::RANSEED = 0;
    for (int k = 0; k < 16384; ++k) {
        ft::RANUNI();
        ASSERT_FALSE(seen[ft::RANSEED]);
        seen[ft::RANSEED] = true;
    }
}

TEST(SimRng, NegativeOrLargeSeedIsTakenModulo16384) {
    // -1 and 16383 are the same state modulo 16384: (16001 * 16383 + 3441) mod 16384 = 3441 - 16001 + 16384.
    for (int32_t s : {-1, 16383, 32767, -32768}) {
        ft::RANSEED = s;
        ft::RANUNI();
        const int32_t r = ((s % 16384) + 16384) % 16384;
        EXPECT_EQ(ft::RANSEED, nextState(r)) << s;
        EXPECT_GE(ft::RANSEED, 0);
    }
    ft::RANSEED = -1;
    ft::RANUNI();
    EXPECT_EQ(ft::RANSEED, 3824);
}

TEST(SimRng, Samplers) {
    // RANBIN(0.5) from 0 draws 3441 / 16384 = 0.21 and answers 1; 0.2 answers 0.
    ft::RANSEED = 0;
    EXPECT_EQ(ft::RANBIN(0.5f), 1);
    ft::RANSEED = 0;
    EXPECT_EQ(ft::RANBIN(0.2f), 0);
    // p <= 0 and p >= 1 take no draw.
    ft::RANSEED = 77;
    EXPECT_EQ(ft::RANBIN(0.0f), 0);
    EXPECT_EQ(ft::RANBIN(-1.0f), 0);
    EXPECT_EQ(ft::RANBIN(1.0f), 1);
    EXPECT_EQ(ft::RANBIN(2.0f), 1);
    EXPECT_EQ(ft::RANSEED, 77);

    // RANEXP: -mean * ln(u), one draw.
    ft::RANSEED = 0;
    EXPECT_FLOAT_EQ(ft::RANEXP(2.0f), float(-2.0 * std::log(3441.0 / 16384.0)));
    EXPECT_EQ(ft::RANSEED, 3441);
    // 16001 * 2319 + 3441 = 37109760 = 2265 * 16384: the state becomes 0 and
    // u = 0.1 / 16384, so the variate is mean * ln(163840).
    ft::RANSEED = 2319;
    const float big = ft::RANEXP(1.0f);
    EXPECT_EQ(ft::RANSEED, 0);
    EXPECT_FLOAT_EQ(big, float(std::log(163840.0)));

    // RANGAU: 25 states from 0 sum to 234613; (234613 / 16384 - 12.5) * 0.69082.
    ft::RANSEED = 0;
    int32_t sum = 0, s = 0;
    for (int k = 0; k < 25; ++k) sum += (s = nextState(s));
    ASSERT_EQ(sum, 234613);
    EXPECT_FLOAT_EQ(ft::RANGAU(), float((234613.0 / 16384.0 - 12.5) * 0.69082));
    EXPECT_EQ(ft::RANSEED, s);
}

TEST(SimRng, EfuncRedrawsOnlyConstantEventsThroughModuleEvaluation) {
    ft::RESETMODLIB();
    ft::NBASIC = 2;
    ft::DPAR(1) = 0.5f, ft::LAMBDA(1) = 0.0f;   // constant, q = 0.5
    ft::DPAR(2) = 10.0f, ft::LAMBDA(2) = 0.1f;  // with a rate
    // Module 1 = AND(e1, e2).
    ft::NODETYPE(1) = 1, ft::NODEDOWN(1) = 2, ft::NODENEXT(1) = 0;
    ft::NODETYPE(2) = 2, ft::NODEDOWN(2) = 1, ft::NODENEXT(2) = 3;
    ft::NODETYPE(3) = 2, ft::NODEDOWN(3) = 2, ft::NODENEXT(3) = 0;
    ft::MODHEAD(1) = 1, ft::NEXTMOD = 2, ft::NEXTNODE = 4;

    static ft::Tab<double, ft::IGATMX> st;
    st.fill(0.0);
    st(2) = 1.0;
    ft::RANSEED = 0;
    EXPECT_EQ(ft::EQ(1, st, 3, ft::EFUNC), 0.0);  // the value before the redraw
    EXPECT_EQ(st(1), 1.0);             // 0.21 < 0.5
    EXPECT_EQ(st(2), 1.0);             // untouched
    EXPECT_EQ(ft::RANSEED, 3441);      // one draw

    double x = 0.25;
    ft::EFUNC(2, x);
    EXPECT_EQ(x, 0.25);
    ft::DPAR(1) = 0.0f;
    ft::EFUNC(1, x);
    EXPECT_EQ(x, 0.0);
    ft::RESETMODLIB();
}

}  // namespace
