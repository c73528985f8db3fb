// What the module evaluation hands on: the redraw it is given, called for each
// leaf in mode 3 (and written back into the event values), and the module memo
// that FINDMOD marks as not computed.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "TestHost.h"
#include "cutsets/MODLIB.h"
#include "quant/Q0LIB.h"
#include "test_fixture.h"

namespace {
std::vector<std::pair<int, double>> redrawCalls;

void redraw(const int16_t& i, double& x) {
    redrawCalls.push_back({i, x});
    if (i == 2) x = 1.0;
}
// Modules whose memo FINDMOD marked as not computed.
std::vector<int> marked() {
    std::vector<int> m;
    for (int16_t k = 1; k <= ft::MAXMOD; ++k)
        if (ft::MODMEMO(1, k) == -1.0) m.push_back(k);
    return m;
}

using ModHooks = th::Fresh;

TEST_F(ModHooks, RedrawAfterEachLeafAndMemoMarks) {
    // Module 2 = AND(e1, OR(e2, e3)); module 1 released, module 3 = OR(e4, e5).
    int16_t t[] = {1, 2, 0, 2, 2, 0, 2, 2};
    int16_t d[] = {2, 1, 4, 2, 3, 7, 4, 5};
    int16_t n[] = {0, 3, 0, 5, 0, 0, 8, 0};
    for (int i = 0; i < 8; ++i) {
        ft::NODETYPE(i + 1) = t[i];
        ft::NODEDOWN(i + 1) = d[i];
        ft::NODENEXT(i + 1) = n[i];
    }
    ft::MODHEAD(2) = 1, ft::MODHEAD(3) = 6, ft::NEXTMOD = 4, ft::NEXTNODE = 9;
    ft::QI.fill(0.5);
    EXPECT_EQ(ft::EQ(2, ft::QI, 3, redraw), 0.5 * 0.75);  // the values before the redraw
    EXPECT_EQ(redrawCalls, (std::vector<std::pair<int, double>>{{1, 0.5}, {2, 0.5}, {3, 0.5}}));
    EXPECT_EQ(ft::QI(2), 1.0);
    EXPECT_EQ(ft::QI(1), 0.5);

    redrawCalls.clear();
    ft::MODMEMO.fill(0.0);
    ft::FINDMOD();
    EXPECT_EQ(marked(), (std::vector<int>{2, 3}));
    EXPECT_TRUE(redrawCalls.empty());
    EXPECT_EQ(ft::EVMOD(3), 2);
    EXPECT_EQ(ft::EVMOD(5), 3);
}

}  // namespace
