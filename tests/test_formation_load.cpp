// Load driver and house events: the reduction of the gate records by true and
// false house events, the load statuses and the exports of the loaded tree.
#include <string>
#include <vector>

#include "cutsets/ifCutIO.h"
#include "formation/Delhouse.h"
#include "formation/LoadLFS.h"
#include "ftengine/ftengine.h"
#include "test_formation.h"

namespace {

using namespace ft;
using fx::GateDef;

struct Load : fx::Formation {
    // House event `name` true or false ("F" as the second code character).
    static void house(const std::string& name, bool value) {
        th::Failure f;
        f.type = 1;
        f.code = value ? "T" : "XF";
        th::host().addFailure(name, f);
    }
    static int16_t load() {
        int16_t st = -1;
        LOADLFS(st);
        return st;
    }
};

struct HouseCase {
    const char* what;
    std::vector<GateDef> gates;
    std::vector<std::pair<std::string, bool>> values;
    std::string tree;  // after the reduction; "*" marks a gate left false
    int16_t status;
};

TEST_F(Load, HouseEventsReduceTheRecords) {
    const std::vector<HouseCase> cases = {
        {"no house symbol: type-1 data change nothing",
         {{"TOP", "AND", {"A", "B"}}}, {{"A", false}}, "TOP=AND(;A,B)", 0},
        {"AND(A, H), H true", {{"TOP", "AND", {"A", "H"}}}, {{"H", true}}, "TOP=AND(;A)", 0},
        {"OR(A, H), H true", {{"TOP", "OR", {"A", "H"}}}, {{"H", true}}, "TOP=OR(;H)", 0},
        {"AND(A, H), H false", {{"TOP", "AND", {"A", "H"}}}, {{"H", false}}, "TOP=AND(;)*", 9},
        {"OR(A, H), H false", {{"TOP", "OR", {"A", "H"}}}, {{"H", false}}, "TOP=OR(;A)", 0},
        {"OR(H1, H2), both false",
         {{"TOP", "OR", {"H1", "H2"}}}, {{"H1", false}, {"H2", false}}, "TOP=OR(;)*", 9},
        {"OR(G2, B), G2 = AND(H, C), H false",
         {{"TOP", "OR", {"G2", "B"}}, {"G2", "AND", {"H", "C"}}}, {{"H", false}},
         "TOP=OR(;B) G2=AND(;)*", 0},
        {"OR(A, AND(H1, H2)), both true: certain, not false",
         {{"TOP", "OR", {"A", "G2"}}, {"G2", "AND", {"H1", "H2"}}}, {{"H1", true}, {"H2", true}},
         "TOP=OR(G2;A) G2=AND(;H2)", 0},
        {"AND(B, AND(H, C)), H false: the false gate makes its AND parent false",
         {{"TOP", "AND", {"B", "G2"}}, {"G2", "AND", {"H", "C"}}}, {{"H", false}},
         "TOP=AND(;)* G2=AND(;)*", 9},
        {"AND(OR(H, B), A), H true",
         {{"TOP", "AND", {"G2", "A"}}, {"G2", "OR", {"H", "B"}}}, {{"H", true}},
         "TOP=AND(G2;A) G2=OR(;H)", 0},
        {"falseness carried up two levels to a lower gate number",
         {{"TOP", "OR", {"G2", "A"}},
          {"G2", "OR", {"G3", "G4"}},
          {"G3", "AND", {"H", "C"}},
          {"G4", "AND", {"H", "D"}}},
         {{"H", false}},
         "TOP=OR(;A) G2=OR(;)* G3=AND(;)* G4=AND(;)*", 0},
        {"OR(A, H, H), H false: both copies go",
         {{"TOP", "OR", {"A", "H", "H"}}}, {{"H", false}}, "TOP=OR(;A)", 0},
        {"AND(A, H, H), H true: both copies go",
         {{"TOP", "AND", {"A", "H", "H"}}}, {{"H", true}}, "TOP=AND(;A)", 0},
        {"AND(H, H), H true: certain, one copy kept",
         {{"TOP", "AND", {"H", "H"}}}, {{"H", true}}, "TOP=AND(;H)", 0},
    };
    for (const HouseCase& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        draw("P1", c.gates);
        for (auto& [name, v] : c.values) house(name, v);
        EXPECT_EQ(load(), c.status);
        EXPECT_EQ(tree(), c.tree);
    }
}

TEST_F(Load, GatesWithoutRecordArePassedOver) {
    GATEPOS.fill(1);  // stale positions and marks of an earlier store
    draw("P1", {{"TOP", "OR", {">P2", "A", "H"}}});
    draw("P2", {{"Y", "AND", {"B", "C"}}}, "G9");  // its top G9 is drawn nowhere
    house("H", false);
    EXPECT_EQ(load(), 0);
    EXPECT_EQ(tree(), "TOP=OR(G9;A) G9=- Y=AND(;B,C)");
    int g9 = gateOf("G9");
    ASSERT_GT(g9, 0);
    EXPECT_EQ(GATEPOS(2, g9), 0);
    int16_t g = int16_t(g9);
    OKHOUSE(g);
    EXPECT_EQ(g, g9);
}

TEST_F(Load, StatusesOfTheLoad) {
    NCUTSET = 5;
    draw("P1", {{"TOP", "OR", {"A"}}});
    EXPECT_EQ(load(), 8);  // E4b
    EXPECT_EQ(NCUTSET, 0);

    SetUp();
    draw("P1", {{"TOP", "OR", {"A", "B"}}});
    th::Failure bad;
    bad.q = 1.5f;
    th::host().addFailure("A", bad);
    th::host().addFailure("B", th::Failure{});
    EXPECT_EQ(load(), 12);
    EXPECT_EQ(DPAR(1), 1.0f);  // stored all the same
    EXPECT_EQ(cLoadFailureData(), 1301);
    th::host().failures["A"].q = 0.25f;
    EXPECT_EQ(cLoadFailureData(), 1300);
    EXPECT_EQ(DPAR(1), 0.25f);
}

TEST_F(Load, ExportsAnswerTheTreeFormedLast) {
    draw("P1", {{"TOP", "OR", {"G2", "A"}}, {"G2", "2/3", {"B", "C", "D"}}});
    for (const char* e : {"A", "B", "C", "D"}) th::host().addFailure(e, th::Failure{});
    EXPECT_EQ(load(), 0);
    EXPECT_EQ(cNoGates(), 5);  // TOP, G2 and three internal AND gates
    EXPECT_EQ(cNoBasics(), 4);
    EXPECT_TRUE(messages().empty());
}

TEST_F(Load, IdentificationOfHouseEventTrees) {
    // AND(B, AND(H, C)) with H false: the top event cannot occur.
    draw("P1", {{"TOP", "AND", {"B", "G2"}}, {"G2", "AND", {"H", "C"}}});
    house("H", false);
    EXPECT_EQ(cCutIdentific(5, 1, th::host().number("TOP")), 211);
    EXPECT_EQ(th::host().putCount, 0);

    // OR(A, AND(H1, H2)) with both true: a cut set of the true H2 alone, d = 1.
    SetUp();
    draw("P1", {{"TOP", "OR", {"A", "G2"}}, {"G2", "AND", {"H1", "H2"}}});
    house("H1", true);
    house("H2", true);
    th::host().addFailure("A", th::Failure{});
    EXPECT_EQ(cCutIdentific(5, 1, th::host().number("TOP")), 200);
    float t = 10.0f, lower = 0, upper = 0, gap = 0, q = 0;
    EXPECT_EQ(cq0List(1, &t, &lower, &upper, &gap, &q), 400);
    EXPECT_FLOAT_EQ(q, 1.0f);
}

}  // namespace
