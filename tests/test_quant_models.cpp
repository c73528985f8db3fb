// Event unavailability models, module unavailabilities and frequencies, and
// the minimal cut upper bound over the cut set store.
#include <cmath>

#include "test_quant_store.h"

using namespace qt;

namespace {

struct QitCase {
    const char* what;
    float t, d, lambda;
    double expected;
};

TEST(QuantQit, BranchesAndLimits) {
    const double e1 = 0.6321205588285577;  // 1 - e^-1
    const QitCase cases[] = {
        {"constant at t 0", 0.0f, 0.3f, 0.0f, 0.30000001192092896},
        {"constant at large t", 1.0e6f, 0.3f, 0.0f, 0.30000001192092896},
        {"constant above 1 kept", 5.0f, 1.5f, 0.0f, 1.5},
        {"constant negative kept", 5.0f, -0.25f, 0.0f, -0.25},
        {"non-repairable at t 0", 0.0f, 0.0f, 0.5f, 0.0},
        {"non-repairable x = 1", 2.0f, 0.0f, 0.5f, e1},
        {"non-repairable x = 80 exactly", 160.0f, 0.0f, 0.5f, 1.0},
        {"non-repairable far beyond", 1.0e30f, 0.0f, 0.5f, 1.0},
        {"repairable at t 0", 0.0f, 4.0f, 0.25f, 0.0},
        {"repairable x = 1", 2.0f, 4.0f, 0.25f, 0.5 * e1},
        {"repairable x = 80: steady state", 160.0f, 4.0f, 0.25f, 0.5},
        {"repairable far beyond", 1.0e30f, 4.0f, 0.25f, 0.5},
    };
    for (const QitCase& c : cases) EXPECT_DOUBLE_EQ(ft::QIT(c.t, c.d, c.lambda), c.expected) << c.what;
    // Exactly the limits, not merely close to them.
    EXPECT_EQ(ft::QIT(160.0f, 0.0f, 0.5f), 1.0);
    EXPECT_EQ(ft::QIT(160.0f, 4.0f, 0.25f), 0.5);
}

TEST(QuantQit, FrequencyEventIsPracticallyZero) {
    // tau = 1e-15 (as a 4-byte real), rate 2: about rate x tau.
    const double q = ft::QIT(10.0f, 1.0e-15f, 2.0f);
    EXPECT_NEAR(q, 2.0000000072549835e-15, 1e-24);
    EXPECT_EQ(ft::QIT(0.0f, 1.0e-15f, 2.0f), 0.0);
}

class QuantModels : public QuantTest {
protected:
    // Module 1 = OR(e2, AND(e3, e4)) in the node pool; module 2 released.
    void buildModule() {
        setModuleOrAnd();
        ft::MODHEAD(2) = 0;
        ft::NEXTMOD = 3;
        ft::NEXTNODE = 6;
    }
};

TEST_F(QuantModels, PrepqiFillsEventsAndModulesInUse) {
    setEvents({{0.5f, 0.0f}, {0.5f, 0.0f}, {0.5f, 0.0f}, {0.25f, 0.0f}, {0.0f, 0.5f}});
    buildModule();
    ft::QMOD(2) = 0.77;  // a released number keeps its old value
    ft::QI(6) = 0.9;     // beyond NBASIC: not touched
    ft::PREPQI(2.0f);
    EXPECT_EQ(ft::QI(1), 0.5);
    EXPECT_EQ(ft::QI(4), 0.25);
    EXPECT_DOUBLE_EQ(ft::QI(5), 0.6321205588285577);
    EXPECT_EQ(ft::QI(6), 0.9);
    // 1 - (1 - 0.5)(1 - 0.5 x 0.25)
    EXPECT_DOUBLE_EQ(ft::QMOD(1), 0.5625);
    EXPECT_EQ(ft::QMOD(2), 0.77);
}

TEST_F(QuantModels, Q0sysUpperBoundWithModuleCode) {
    setEvents({{0.5f, 0.0f}, {0.5f, 0.0f}, {0.5f, 0.0f}, {0.25f, 0.0f}, {0.25f, 0.0f}});
    buildModule();
    // {e1, M1}, {e5}: 1 - (1 - 0.5 x 0.5625)(1 - 0.25)
    setStore({{5}, {1, 10001}});
    ft::PREPQI(1.0f);
    EXPECT_DOUBLE_EQ(ft::Q0SYS(), 1.0 - (1.0 - 0.28125) * 0.75);
}

TEST_F(QuantModels, Q0sysEarlyExits) {
    // No cut sets.
    EXPECT_EQ(ft::Q0SYS(), 0.0);

    // A cut set holding an event of unavailability 0 changes nothing.
    ft::NBASIC = 4;
    ft::QI(1) = 0.5; ft::QI(2) = 0.0; ft::QI(3) = 0.25; ft::QI(4) = 1.0;
    setStore({{1}, {2, 3}});
    const double withZero = ft::Q0SYS();
    setStore({{1}});
    EXPECT_EQ(withZero, ft::Q0SYS());
    EXPECT_EQ(withZero, 0.5);

    // A cut set whose product reaches 1 gives exactly 1, whatever follows.
    setStore({{1}, {4}, {3}});
    EXPECT_EQ(ft::Q0SYS(), 1.0);
    ft::QI(3) = 2.0;  // a value above 1 in a product of one
    setStore({{1, 2}, {3}});
    EXPECT_EQ(ft::Q0SYS(), 1.0);

    // A cut set is abandoned at its first zero factor, before an undefined
    // value behind it is multiplied in; an undefined value reached in a
    // product gives an undefined top event, 1 - (1 - NaN), not 1.
    ft::QI(3) = std::nan("");
    setStore({{1}, {2, 3}});
    EXPECT_EQ(ft::Q0SYS(), 0.5);
    setStore({{1}, {3}});
    EXPECT_TRUE(std::isnan(ft::Q0SYS()));
}

TEST_F(QuantModels, Q0sysKeepsTinyTopEvents) {
    // Products far below the rounding unit of 1 must not vanish in 1 - P.
    ft::NBASIC = 4;
    for (int e = 1; e <= 4; ++e) ft::QI(e) = 1e-10;
    setStore({{1, 2}, {3, 4}});
    EXPECT_NEAR(ft::Q0SYS() / (2e-20 - 1e-40), 1.0, 1e-12);
    ft::QI(1) = 0.5; ft::QI(2) = 0.5; ft::QI(3) = 0.25; ft::QI(4) = 0.5;
    EXPECT_DOUBLE_EQ(ft::Q0SYS(), 1.0 - 0.75 * 0.875);
}

TEST_F(QuantModels, PrepfmodBirnbaumTimesRate) {
    setEvents({{0.0f, 8.0f}, {0.0f, 2.0f}, {0.5f, 0.0f}, {0.0f, 4.0f}, {0.5f, 0.0f}, {0.5f, 0.0f}});
    buildModule();
    // Module 2 = AND(e5, e6): no rates.
    ft::NODETYPE(6) = 1; ft::NODEDOWN(6) = 7; ft::NODENEXT(6) = 0;
    ft::NODETYPE(7) = 2; ft::NODEDOWN(7) = 5; ft::NODENEXT(7) = 8;
    ft::NODETYPE(8) = 2; ft::NODEDOWN(8) = 6; ft::NODENEXT(8) = 0;
    ft::MODHEAD(2) = 6;
    ft::NEXTNODE = 9;
    ft::FINDMOD();
    ASSERT_EQ(ft::EVMOD(1), 0);
    ASSERT_EQ(ft::EVMOD(2), 1);
    ft::QI(1) = 0.5; ft::QI(2) = 0.5; ft::QI(3) = 0.5; ft::QI(4) = 0.25;
    ft::QI(5) = 0.5; ft::QI(6) = 0.5;
    ft::FMOD(2) = 9.0;
    ft::PREPFMOD();
    // d/dq2 = 1 - q3 q4 = 0.875 (rate 2); d/dq4 = (1 - q2) q3 = 0.25 (rate 4);
    // e3 has no rate, e1 lies in no module.
    EXPECT_DOUBLE_EQ(ft::FMOD(1), 0.875 * 2.0 + 0.25 * 4.0);
    EXPECT_EQ(ft::FMOD(2), 0.0);
    // Every entry restored.
    EXPECT_EQ(ft::QI(2), 0.5);
    EXPECT_EQ(ft::QI(4), 0.25);
}

}  // namespace
