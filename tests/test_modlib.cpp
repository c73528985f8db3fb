// The module search on gate records built in place, the module evaluation EQ,
// FINDMOD and the integer stack.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "TestHost.h"
#include "cutsets/MODLIB.h"
#include "cutsets/SAVEINT.h"
#include "model/Tables.h"
#include "quant/Q0LIB.h"
#include "test_fixture.h"

namespace {

using ft::GATEPOS;
using ft::TREE;

constexpr int16_t HOSTBASE = 500;  // host name number of gate g is HOSTBASE + g

struct Mod : th::Fresh {
    void SetUp() override {
        Fresh::SetUp();
        ft::NTREE = 1;
    }

    // Appends the record of gate g (type, gate inputs, event inputs).
    static void gate(int g, int type, std::vector<int> gates, std::vector<int> events) {
        int p = ft::NTREE;
        GATEPOS(1, g) = int16_t(p);
        TREE(p) = int16_t(g);
        TREE(p + 1) = int16_t(type);
        TREE(p + 2) = int16_t(gates.size());
        TREE(p + 3) = int16_t(events.size());
        int at = p + 4;
        for (int x : gates) TREE(at++) = int16_t(x);
        for (int x : events) TREE(at++) = int16_t(x);
        ft::NTREE = int16_t(at);
        if (g > ft::NGATE) ft::NGATE = int16_t(g);
        for (int x : events)
            if (x < ft::MODCODE && x > ft::NBASIC) ft::NBASIC = int16_t(x);
        for (int i = 1; i <= ft::NGATE; ++i) ft::NAMEL1(i) = int16_t(HOSTBASE + i);
    }
    static std::vector<int> gins(int g) {
        int p = GATEPOS(1, g);
        std::vector<int> v;
        for (int i = 1; i <= TREE(p + 2); ++i) v.push_back(TREE(p + 3 + i));
        return v;
    }
    static std::vector<int> eins(int g) {
        int p = GATEPOS(1, g);
        std::vector<int> v;
        for (int i = 1; i <= TREE(p + 3); ++i) v.push_back(TREE(p + 3 + TREE(p + 2) + i));
        return v;
    }
    static int type(int g) { return TREE(GATEPOS(1, g) + 1); }

    // The tree of module m as text: "T(children)" for an inner node of type T,
    // the event number for a leaf; "!" marks a node reached twice or a bad link.
    static std::string tree(int m) {
        std::set<int> seen;
        std::function<std::string(int)> node = [&](int n) -> std::string {
            if (n < 1 || n > ft::MAXNODE || !seen.insert(n).second) return "!";
            if (ft::NODETYPE(n) == ft::LEAFNODE) return std::to_string(ft::NODEDOWN(n));
            std::string s = std::to_string(ft::NODETYPE(n)) + "(";
            for (int c = ft::NODEDOWN(n), k = 0; c != 0; c = ft::NODENEXT(c), ++k) {
                if (k > ft::MAXNODE) return "!";
                s += (k ? "," : "") + node(c);
                if (s.back() == '!') return s;
            }
            return s + ")";
        };
        return node(ft::MODHEAD(m));
    }

    static void run(int16_t passes, int16_t topGate, int16_t expectStatus, bool expectOne) {
        bool one = !expectOne;
        int16_t status = -99;
        ft::MODULES(passes, int16_t(HOSTBASE + topGate), one, status);
        EXPECT_EQ(status, expectStatus);
        EXPECT_EQ(one, expectOne);
    }
};

using V = std::vector<int>;

TEST_F(Mod, GroupsSingleEventsOfOneRecord) {
    // G2 = AND(e1, e2, e3); e3 occurs in G3 as well.
    gate(1, 0, {2, 3}, {});
    gate(2, 1, {}, {1, 2, 3});
    gate(3, 0, {}, {3, 4});
    run(1, 1, 0, false);
    EXPECT_EQ(ft::NEXTMOD, 2);
    EXPECT_EQ(tree(1), "1(1,2)");
    EXPECT_EQ(type(2), 1);
    EXPECT_EQ(gins(2), V{});
    EXPECT_EQ(eins(2), (V{3, 10001}));
    EXPECT_EQ(eins(3), (V{3, 4}));  // a single flag makes no module
    EXPECT_EQ(ft::NEXTNODE, 4);
    EXPECT_EQ(GATEPOS(2, 2001), 1);
}

TEST_F(Mod, DissolvesGateLeftWithOneModule) {
    // Top AND(G2, e5), G2 = OR(e1, e2); one pass.
    gate(1, 1, {2}, {5});
    gate(2, 0, {}, {1, 2});
    run(1, 1, 0, false);
    EXPECT_EQ(tree(1), "0(1,2)");
    EXPECT_EQ(GATEPOS(1, 2), 0);
    EXPECT_EQ(gins(1), V{});
    EXPECT_EQ(eins(1), (V{10001, 5}));
    EXPECT_EQ(GATEPOS(2, 2001), 1);
}

TEST_F(Mod, NestedModuleBecomesTheWholeGateAnalysed) {
    // Same tree, two passes: the top groups {M1, e5}, M1 is absorbed and the
    // top is dissolved into one module.
    gate(1, 1, {2}, {5});
    gate(2, 0, {}, {1, 2});
    run(2, 1, 2, true);
    EXPECT_EQ(ft::NEXTMOD, 2);
    EXPECT_EQ(ft::FREEMOD, 0);
    EXPECT_EQ(tree(1), "1(0(1,2),5)");
    EXPECT_EQ(GATEPOS(1, 1), 0);
}

TEST_F(Mod, GateAnalysedFormingOneModule) {
    struct Case {
        int top;          // gate analysed
        int16_t status;
        bool one;
    };
    // G1 = OR(G2, G3); G2 = OR(e1, e2); G3 lists e3 twice and is not grouped.
    for (Case c : {Case{1, 0, false}, Case{2, 2, true}}) {
        SCOPED_TRACE(c.top);
        SetUp();
        gate(1, 0, {2, 3}, {});
        gate(2, 0, {}, {1, 2});
        gate(3, 1, {}, {3, 4, 3});
        run(1, int16_t(c.top), c.status, c.one);
        EXPECT_EQ(tree(1), "0(1,2)");
        EXPECT_EQ(ft::NEXTMOD, 2);
    }
}

TEST_F(Mod, NoPassesMakeNoModule) {
    gate(1, 0, {}, {1, 2});
    run(0, 1, 0, false);
    EXPECT_EQ(ft::NEXTMOD, 1);
    EXPECT_EQ(ft::NEXTNODE, 1);
    EXPECT_EQ(eins(1), (V{1, 2}));
    EXPECT_EQ(GATEPOS(2, 1), 1);  // the counts were taken all the same
}

TEST_F(Mod, ModuleNumbersExhausted) {
    // Gi = AND(G(i+1), a_i, b_i, c) for i = 1..101: each needs a module.
    for (int i = 1; i <= 101; ++i)
        gate(i, 1, i < 101 ? V{i + 1} : V{}, {2 * i, 2 * i + 1, 1});
    run(1, 1, 1, false);
    EXPECT_EQ(ft::NEXTMOD, 101);
    EXPECT_EQ(ft::NEXTNODE, 301);
    for (int m = 1; m <= 100; ++m) ASSERT_GT(ft::MODHEAD(m), 0) << m;
    EXPECT_EQ(tree(100), "1(200,201)");
    EXPECT_EQ(eins(100), (V{1, 10100}));
    EXPECT_EQ(eins(101), (V{202, 203, 1}));  // untouched
}

TEST_F(Mod, NodePoolExhaustedChangesNothing) {
    // G2 has 500 single events (501 nodes); G3's 500 do not fit any more.
    // The flags cover every event input of a record, far more than 12.
    V a, b;
    for (int e = 1; e <= 500; ++e) a.push_back(e), b.push_back(500 + e);
    gate(1, 0, {2, 3}, {});
    gate(2, 1, {}, a);
    gate(3, 0, {}, b);
    run(1, 1, 1, false);
    EXPECT_EQ(ft::NEXTMOD, 2);
    EXPECT_EQ(ft::NEXTNODE, 502);
    EXPECT_EQ(eins(1), V{10001});
    EXPECT_EQ(eins(3), b);
    EXPECT_EQ(ft::FREEMOD, 0);
}

TEST_F(Mod, FlagsReachBeyondTwelveInputs) {
    // G2 = AND(G4, e1..e15): e1..e12 occur in G3 too, e13..e15 only here.
    V shared, mine;
    for (int e = 1; e <= 12; ++e) shared.push_back(e);
    for (int e : {1, 2, 3, 4, 5, 6, 13, 14, 7, 8, 9, 10, 11, 12, 15}) mine.push_back(e);
    gate(1, 0, {2, 3}, {});
    gate(2, 1, {4}, mine);
    gate(3, 0, {}, shared);
    gate(4, 0, {}, {16, 16});
    run(1, 1, 0, false);
    EXPECT_EQ(tree(1), "1(13,14,15)");
    V expect = shared;
    expect.push_back(10001);
    EXPECT_EQ(gins(2), V{4});
    EXPECT_EQ(eins(2), expect);
    EXPECT_EQ(eins(4), (V{16, 16}));  // listed twice: counted twice, not grouped
}

TEST_F(Mod, ReleasedNumbersAreReusedAndClearedAfterTheSearch) {
    // G2 = AND(G3, e5, e7), G3 = OR(e1, e2), G4 = AND(e7, e8),
    // G6 = AND(G7, e12), G7 = OR(e13, e14); G5 = OR(G6, e7).
    gate(1, 0, {2, 4, 5}, {});
    gate(2, 1, {3}, {5, 7});
    gate(3, 0, {}, {1, 2});
    gate(4, 1, {}, {7, 8});
    gate(5, 0, {6}, {7});
    gate(6, 1, {7}, {12});
    gate(7, 0, {}, {13, 14});
    run(2, 1, 0, false);
    // Pass 1: M1 = G3, M2 = G7. Pass 2: G2 makes M3 from {M1, e5} and
    // releases 1; G6 takes 1 again for {M2, e12} and releases 2.
    EXPECT_EQ(ft::NEXTMOD, 4);
    EXPECT_EQ(ft::FREEMOD, 0);
    EXPECT_EQ(tree(3), "1(0(1,2),5)");
    EXPECT_EQ(tree(1), "1(0(13,14),12)");
    EXPECT_EQ(ft::MODHEAD(2), 0);
    EXPECT_EQ(eins(2), (V{7, 10003}));
    EXPECT_EQ(GATEPOS(1, 6), 0);  // G6 = (M1) alone is dissolved
    EXPECT_EQ(gins(5), V{});
    EXPECT_EQ(eins(5), (V{10001, 7}));

    ft::QI.fill(0.0);
    ft::EVMOD.fill(77);
    ft::FINDMOD();
    std::vector<int> evmod;
    for (int e = 1; e <= 14; ++e) evmod.push_back(ft::EVMOD(e));
    EXPECT_EQ(evmod, (V{3, 3, 0, 0, 3, 0, 0, 0, 0, 0, 0, 1, 1, 1}));
    EXPECT_EQ(ft::EVMOD(1000), 0);
}

TEST_F(Mod, ParentListingTheDissolvedGateTwice) {
    // G1 = AND(G2, G3, G2), G4 = OR(G2, e6): G2 = OR(e1, e2) is dissolved.
    gate(1, 1, {2, 3, 2}, {5});
    gate(2, 0, {}, {1, 2});
    gate(3, 0, {}, {5, 6});
    gate(4, 0, {2}, {6});
    run(1, 1, 0, false);
    EXPECT_EQ(GATEPOS(1, 2), 0);
    EXPECT_EQ(gins(1), V{3});
    EXPECT_EQ(eins(1), (V{10001, 5}));
    EXPECT_EQ(gins(4), V{});
    EXPECT_EQ(eins(4), (V{10001, 6}));
    EXPECT_EQ(GATEPOS(2, 2001), 2);  // once per parent
}

TEST_F(Mod, DissolvingIntoAParentThatHoldsTheModuleAlready) {
    // TOP = OR(G2, G3); G2 lost all but G3 (house events), G3 = OR(a, b).
    // TOP = OR(G3, G3) = G3: one module, with a sound tree.
    gate(1, 0, {2, 3}, {});
    gate(2, 1, {3}, {});
    gate(3, 0, {}, {1, 2});
    run(3, 1, 2, true);
    EXPECT_EQ(tree(1), "0(1,2)");
    EXPECT_EQ(ft::NEXTMOD, 2);
}

TEST_F(Mod, CountOfAModuleHeldByTwoGatesSurvivesADissolve) {
    // TOP = OR(P1, P2), P1 = AND(G2, e7), P2 = OR(G3, e9), G2 = AND(G3)
    // (reduced by house events), G3 = OR(e1, e2). M1 = G3 is held by G2 and
    // P2; dissolving G2 hands it to P1, so it still occurs twice and P1 must
    // not absorb it.
    gate(1, 0, {2, 3}, {});
    gate(2, 1, {4}, {7});
    gate(3, 0, {5}, {9});
    gate(4, 1, {5}, {});
    gate(5, 0, {}, {1, 2});
    run(3, 1, 0, false);
    EXPECT_EQ(GATEPOS(2, 2001), 2);
    EXPECT_EQ(eins(2), (V{10001, 7}));
    EXPECT_EQ(eins(3), (V{10001, 9}));
    EXPECT_EQ(ft::NEXTMOD, 2);
    EXPECT_EQ(tree(1), "0(1,2)");
}

TEST_F(Mod, CancelledSearchStillReleasesNumbers) {
    // G2 = AND(G3, G4, e9), G3 = OR(e1, e2), G4 = OR(e3, e4); G1 = OR(G2, e9).
    // Pass 2 absorbs M1 and M2 into M3 at gate 2; the poll at gate 3 cancels.
    gate(1, 0, {2}, {9});
    gate(2, 1, {3, 4}, {9});
    gate(3, 0, {}, {1, 2});
    gate(4, 0, {}, {3, 4});
    th::host().cancelAnswers = {0, 0, 0, 0, 0, 0, -1};
    run(5, 1, -1, false);
    EXPECT_EQ(th::host().cancelCalls, 7);
    EXPECT_EQ(tree(3), "1(0(3,4),0(1,2))");  // record order: M2 came first
    EXPECT_EQ(ft::FREEMOD, 0);
    EXPECT_EQ(ft::MODHEAD(1), 0);
    EXPECT_EQ(ft::MODHEAD(2), 0);
}

// Random small trees: the module search keeps the function of the gate
// analysed (modules evaluated by EQ on event states 0/1) and leaves the
// module tables consistent.
TEST_F(Mod, RandomTreesKeepTheirFunction) {
    std::mt19937 rng(12345);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    struct Rec {
        int type;
        V gates, events;
    };
    for (int trial = 0; trial < 2000; ++trial) {
        SCOPED_TRACE(trial);
        SetUp();
        int nb = pick(2, 9), ng = pick(1, 7);
        std::vector<Rec> recs(ng + 1);
        for (int g = 1; g <= ng; ++g) {
            int types[] = {0, 1, 8};
            Rec& r = recs[g];
            r.type = types[pick(0, 2)];
            int n = pick(0, 2) == 0 ? 1 : pick(2, 4);  // one input: reduced by house events
            for (int k = 0; k < n; ++k) {
                if (g < ng && pick(0, 1) == 0)
                    r.gates.push_back(pick(g + 1, ng));
                else
                    r.events.push_back(pick(1, nb));
            }
            gate(g, r.type, r.gates, r.events);
        }
        ft::NBASIC = int16_t(nb);
        int top = pick(1, ng);
        int16_t passes = int16_t(pick(0, 4)), status = -99;
        bool one = false;
        ft::MODULES(passes, int16_t(HOSTBASE + top), one, status);
        ASSERT_TRUE(status == 0 || (status == 2 && one)) << status;
        ASSERT_EQ(ft::FREEMOD, 0);

        // Module trees: sound, disjoint, members nowhere in the records.
        std::set<int> members;
        std::function<void(int)> collect = [&](int n) {
            if (ft::NODETYPE(n) == ft::LEAFNODE) {
                ASSERT_TRUE(members.insert(ft::NODEDOWN(n)).second) << "event in two modules";
                return;
            }
            for (int c = ft::NODEDOWN(n); c != 0; c = ft::NODENEXT(c)) collect(c);
        };
        int lastmod = one ? 1 : ft::NEXTMOD - 1;
        for (int m = 1; m <= lastmod; ++m) {
            if (ft::MODHEAD(m) == 0) continue;
            ASSERT_EQ(tree(m).find('!'), std::string::npos) << tree(m);
            collect(ft::MODHEAD(m));
        }
        if (!one) {
            for (int g = 1; g <= ng; ++g) {
                if (GATEPOS(1, g) == 0) continue;
                for (int x : gins(g)) ASSERT_NE(GATEPOS(1, x), 0) << "input of a dissolved gate";
                for (int c : eins(g)) {
                    if (c > ft::MODCODE)
                        ASSERT_GT(ft::MODHEAD(c - ft::MODCODE), 0) << c;
                    else
                        ASSERT_EQ(members.count(c), 0u) << "member left in a record";
                }
            }
        }

        // Same function over all event states.
        for (int bits = 0; bits < (1 << nb); ++bits) {
            auto x = [&](int e) { return (bits >> (e - 1)) & 1; };
            std::function<int(int)> before = [&](int g) {
                const Rec& r = recs[g];
                std::vector<int> v;
                for (int c : r.gates) v.push_back(before(c));
                for (int e : r.events) v.push_back(x(e));
                bool andGate = r.type == 1;
                int res = andGate ? 1 : 0;
                for (int y : v) res = andGate ? (res & y) : (res | y);
                return res;
            };
            for (int e = 1; e <= nb; ++e) ft::QI(e) = x(e);
            auto module = [&](int m) { return int(ft::EQ(int16_t(m), ft::QI, 0)); };
            std::function<int(int)> after = [&](int g) {
                int p = GATEPOS(1, g);
                bool andGate = TREE(p + 1) == 1;
                int res = andGate ? 1 : 0;
                for (int c : gins(g)) res = andGate ? (res & after(c)) : (res | after(c));
                for (int c : eins(g)) {
                    int y = c > ft::MODCODE ? module(c - ft::MODCODE) : x(c);
                    res = andGate ? (res & y) : (res | y);
                }
                return res;
            };
            int want = before(top);
            int got = one ? module(1) : after(top);
            ASSERT_EQ(got, want) << "states " << bits << " top " << top << " passes " << passes;
        }
    }
}

// Builds module 1 from a list of nodes (type, down, next) at nodes 1...
void nodes(std::vector<std::array<int, 3>> ns) {
    ft::RESETMODLIB();
    for (std::size_t i = 0; i < ns.size(); ++i) {
        ft::NODETYPE(int(i + 1)) = int16_t(ns[i][0]);
        ft::NODEDOWN(int(i + 1)) = int16_t(ns[i][1]);
        ft::NODENEXT(int(i + 1)) = int16_t(ns[i][2]);
    }
    ft::MODHEAD(1) = 1;
    ft::NEXTMOD = 2;
    ft::NEXTNODE = int16_t(ns.size() + 1);
}

TEST_F(Mod, EqHasFourBytePrecision) {
    // OR(e1, AND(e2, e3)): leaf and node values are handed over in 4 bytes.
    nodes({{0, 2, 0}, {2, 1, 3}, {1, 4, 0}, {2, 2, 5}, {2, 3, 0}});
    ft::QI.fill(0.0);
    ft::QI(1) = 0.762, ft::QI(2) = 0.002, ft::QI(3) = 0.445;
    double r = ft::EQ(1, ft::QI, 0);
    float q1 = 0.762f, q2 = 0.002f, q3 = 0.445f;
    float a = float(double(q2) * double(q3));
    float expect = float(1.0 - (1.0 - double(q1)) * (1.0 - double(a)));
    EXPECT_EQ(r, double(expect));  // differs from the value without 4-byte leaves
    EXPECT_NEAR(r, 1.0 - 0.238 * (1.0 - 0.00089), 1e-7);
}

TEST_F(Mod, EqTakesTypeOneAsAndAndEveryOtherTypeAsOr) {
    struct Case {
        int type;
        double value;
    };
    for (Case c : {Case{0, 0.75}, Case{1, 0.25}, Case{8, 0.75}, Case{9, 0.75}, Case{-2, 0.75}}) {
        SCOPED_TRACE(c.type);
        nodes({{c.type, 2, 0}, {2, 1, 3}, {2, 2, 0}});
        ft::QI(1) = 0.5, ft::QI(2) = 0.5;
        EXPECT_EQ(ft::EQ(1, ft::QI, 0), c.value);
    }
}

TEST_F(Mod, EqDepthGuard) {
    // A chain of inner nodes ending in a leaf of value 0.25; alternating
    // AND / OR with one child keeps the value.
    auto chain = [](int inner, bool leaf) {
        std::vector<std::array<int, 3>> ns;
        for (int i = 1; i <= inner; ++i)
            ns.push_back({i % 2, (i < inner || leaf) ? i + 1 : 0, 0});
        if (leaf) ns.push_back({2, 7, 0});
        nodes(ns);
    };
    ft::QI(7) = 0.25;
    chain(150, true);  // beyond the former 99 levels
    EXPECT_EQ(ft::EQ(1, ft::QI, 0), 0.25);
    chain(999, true);  // the whole pool: 999 levels open
    EXPECT_EQ(ft::EQ(1, ft::QI, 0), 0.25);
    chain(1000, false);  // 1000 levels would be open
    EXPECT_EQ(ft::EQ(1, ft::QI, 0), -1.0);
}

TEST_F(Mod, EqModesListAndAssignEvents) {
    // AND(e4, OR(e2, e9), e6) as module 5.
    nodes({{1, 2, 0}, {2, 4, 3}, {0, 5, 7}, {0, 0, 0}, {2, 2, 6}, {2, 9, 0}, {2, 6, 0}});
    ft::MODHEAD(5) = 1;
    ft::MODHEAD(1) = 0;
    ft::NEXTMOD = 6;
    ft::QI.fill(0.5);
    double v0 = ft::EQ(5, ft::QI, 0);
    EXPECT_EQ(v0, 0.5 * 0.75 * 0.5);
    EXPECT_EQ(th::host().count("ShowStatus"), 0);

    ft::SAVEINI();
    EXPECT_EQ(ft::EQ(5, ft::QI, 1), v0);
    std::vector<int> popped;
    for (int16_t v = -1; (ft::POPINT(v), v) != 0;) popped.push_back(v);
    EXPECT_EQ(popped, (V{6, 9, 2, 4}));
    EXPECT_EQ(th::host().texts("ShowStatus"), std::vector<std::string>{""});

    ft::EVMOD.fill(0);
    ft::EQ(5, ft::QI, 2);
    for (int e : {2, 4, 6, 9}) EXPECT_EQ(ft::EVMOD(e), 5) << e;
    EXPECT_EQ(ft::EVMOD(1), 0);

    ft::EVMOD.fill(0);
    ft::FINDMOD();  // module 1 is not in use and is skipped
    for (int e : {2, 4, 6, 9}) EXPECT_EQ(ft::EVMOD(e), 5) << e;
    EXPECT_EQ(ft::EVMOD(1), 0);
}

TEST(IntStack, EmptyAndFull) {
    ft::SAVEINI();
    int16_t v = -1;
    ft::POPINT(v);
    EXPECT_EQ(v, 0);
    for (int i = 1; i <= 1001; ++i) ft::PUSHINT(int16_t(i));
    EXPECT_EQ(ft::NINTSTK, 1000);
    for (int i = 1000; i >= 1; --i) {
        ft::POPINT(v);
        ASSERT_EQ(v, i);
    }
    ft::POPINT(v);
    EXPECT_EQ(v, 0);
    ft::PUSHINT(int16_t(3));
    ft::SAVEINI();
    ft::POPINT(v);
    EXPECT_EQ(v, 0);
}

}  // namespace
