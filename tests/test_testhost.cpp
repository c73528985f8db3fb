// The test host's layer over the reference host: a name list that a test sets
// or edits directly is what the name callbacks answer.
#include <gtest/gtest.h>

#include <string>

#include "TestHost.h"
#include "bridges/Bridges.h"
#include "model/Tables.h"

namespace {

int16_t numberOf(const char* text) {
    ft::Name n{};
    ft::FROMHOST(n.data(), 16, text, 17);
    return ft::GETNAMENUMBER(n.data(), 0);
}

std::string textOf(int16_t number) {
    char out[17];
    ft::GETNAMETEXT(number, out);
    return out;
}

TEST(TestHostNames, ListSetOrEditedByATestIsWhatTheCallbacksAnswer) {
    th::Host& h = th::host();
    h.reset();
    h.install();
    EXPECT_EQ(h.number("A"), 1);
    EXPECT_EQ(numberOf("B"), 2);
    EXPECT_EQ(h.names, (std::vector<std::string>{"A", "B"}));

    h.names[0] = "C";  // edited in place: C takes number 1, A is new
    EXPECT_EQ(textOf(1), "C");
    EXPECT_EQ(numberOf("C"), 1);
    EXPECT_EQ(numberOf("A"), 3);
    EXPECT_EQ(h.nameOf(3), "A");

    h.names = {"X", "Y", "Z"};  // replaced by a list of the same length
    EXPECT_EQ(numberOf("Y"), 2);
    EXPECT_EQ(textOf(3), "Z");
    EXPECT_EQ(numberOf("C"), 4);

    h.names[3] = "X";  // an equal name keeps the first number
    EXPECT_EQ(numberOf("X"), 1);
    EXPECT_EQ(textOf(4), "X");

    h.names = {"P"};  // a shorter list
    EXPECT_EQ(textOf(2), "");
    EXPECT_EQ(numberOf("Q"), 2);
    EXPECT_EQ(h.names, (std::vector<std::string>{"P", "Q"}));
}

}  // namespace
