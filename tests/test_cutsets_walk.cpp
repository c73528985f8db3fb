// Expansion into XTREE and the traversal with minimization, driven on
// hand-built gate records and expansion tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <vector>

#include "TestHost.h"
#include "cutsets/MODLIB.h"
#include "cutsets/Mocbib.h"
#include "cutsets/ifCutIO.h"
#include "model/Tables.h"
#include "test_fixture.h"

namespace {

using Codes = std::vector<int16_t>;
using CodeSet = std::set<int16_t>;

// One gate record as a test writes it down. In these tests type 0 is an OR gate and type 1 an AND
// gate; records() derives the two input counts from the list sizes.
struct Rec {
    int16_t g, type;
    Codes gates, events;
};

// One XTREE node. Down leads to the codes that join item in the same product, right to the
// alternatives of item, and a link of 0 ends either direction. The defaulted comparison lets a
// test check all three fields at once.
struct Node {
    int16_t item, down, right;
    bool operator==(const Node&) const = default;
};

// Fixture for the expansion, the traversal and the cut set store. Tests that run several cases
// call SetUp() again between them, because all of these work on shared tables and counters in ft.
struct Walk : th::Fresh {
    void SetUp() override {
        Fresh::SetUp();
        // Nodes that nothing has written must read as {0, 0, 0}; the node limit test relies on
        // this to see that node 5500 stays untouched.
        ft::XTREE.fill(0);
    }

    // Writes the records one after another from TREE(1); NGATE = highest gate.
    static void records(const std::vector<Rec>& recs) {
        int v = 1;
        for (const Rec& r : recs) {
            ft::GATEPOS(1, r.g) = int16_t(v);
            // A record is four header words (gate, type, number of gates, number of events)
            // followed by the gates and then the events. For example {1, 0, {}, {7, 9}} fills
            // TREE(1) to TREE(6) with 1, 0, 0, 2, 7, 9 and leaves NTREE at 7, the next free
            // position.
            ft::TREE(v) = r.g;
            ft::TREE(v + 1) = r.type;
            ft::TREE(v + 2) = int16_t(r.gates.size());
            ft::TREE(v + 3) = int16_t(r.events.size());
            v += 4;
            for (int16_t c : r.gates) ft::TREE(v++) = c;
            for (int16_t c : r.events) ft::TREE(v++) = c;
            ft::NGATE = std::max(ft::NGATE, r.g);
        }
        ft::NTREE = int16_t(v);
    }

    static Node node(int n) { return {ft::XTREE(ft::XITEM, n), ft::XTREE(ft::XDOWN, n), ft::XTREE(ft::XRIGHT, n)}; }
    static void setNode(int n, Node x) {
        ft::XTREE(ft::XITEM, n) = x.item;
        ft::XTREE(ft::XDOWN, n) = x.down;
        ft::XTREE(ft::XRIGHT, n) = x.right;
    }

    // The products of the table read from node 1, as sets of codes.
    static std::multiset<CodeSet> products() {
        // The lambda calls itself, so it needs a named std::function captured by reference.
        std::function<std::vector<CodeSet>(int)> of = [&](int n) {
            std::vector<CodeSet> out;
            if (n == 0) return out;
            Node x = node(n);
            // A missing down link yields one empty product, so that a leaf gives {item}. A missing
            // right link, the n == 0 case above, yields no product at all. Mixing up the two would
            // either lose all products or add false ones.
            std::vector<CodeSet> rest = x.down == 0 ? std::vector<CodeSet>{CodeSet{}} : of(x.down);
            for (CodeSet s : rest) {
                s.insert(x.item);
                out.push_back(s);
            }
            for (const CodeSet& s : of(x.right)) out.push_back(s);
            return out;
        };
        std::vector<CodeSet> v = of(1);
        // A multiset keeps equal products apart, so a product expanded twice shows up as a
        // difference.
        return std::multiset<CodeSet>(v.begin(), v.end());
    }

    // Reads the cut sets back in store order: row 1 of GATEPOS holds the position of a set in
    // TREE, row 2 its length. The codes are compared in sequence, so the tests also fix their
    // ascending order within a set.
    static std::vector<Codes> store() {
        std::vector<Codes> out;
        for (int c = 1; c <= ft::NCUTSET; ++c) {
            Codes s;
            for (int i = 0; i < ft::GATEPOS(2, c); ++i) s.push_back(ft::TREE(ft::GATEPOS(1, c) + i));
            out.push_back(s);
        }
        return out;
    }

    // Fills the store directly, without a traversal. A high first position brings NTREE close to
    // the end of TREE without storing thousands of sets.
    static void putStore(const std::vector<Codes>& sets, int first = 1) {
        int v = first;
        ft::NCUTSET = int16_t(sets.size());
        for (std::size_t c = 0; c < sets.size(); ++c) {
            ft::GATEPOS(1, int(c) + 1) = int16_t(v);
            ft::GATEPOS(2, int(c) + 1) = int16_t(sets[c].size());
            for (int16_t x : sets[c]) ft::TREE(v++) = x;
        }
        ft::NTREE = int16_t(v);
    }

    static void path(const Codes& codes) {
        for (std::size_t i = 0; i < codes.size(); ++i) ft::PATH(int(i) + 1) = codes[i];
    }
};

// --- Expansion ----------------------------------------------------------

TEST_F(Walk, OrOfTwoEventsLayout) {
    records({{1, 0, {}, {7, 9}}});
    // Starting from a value other than 0 shows that MKTREEG sets the status itself on success.
    int16_t status = -5;
    ft::MKTREEG(1, false, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(node(1), (Node{7, 0, 2}));
    EXPECT_EQ(node(2), (Node{9, 0, 0}));
    EXPECT_EQ(ft::NTREE, 3);
}

TEST_F(Walk, AndOfTwoOrsSharesTheContinuation) {
    // 1 = AND(G2, G3), G2 = OR(a, b), G3 = OR(c, d) with a..d = 1..4.
    records({{1, 1, {2, 3}, {}}, {2, 0, {}, {1, 2}}, {3, 0, {}, {3, 4}}});
    int16_t status = -5;
    ft::MKTREEG(1, false, status);
    EXPECT_EQ(status, 0);
    // Nodes 1 and 4 are the alternatives a and b, and both go down to node 2, the head of c or d.
    // Four nodes thus describe four products of two codes; a separate continuation for each
    // alternative would take six.
    EXPECT_EQ(node(1), (Node{1, 2, 4}));
    EXPECT_EQ(node(2), (Node{3, 0, 3}));
    EXPECT_EQ(node(3), (Node{4, 0, 0}));
    EXPECT_EQ(node(4), (Node{2, 2, 0}));
    EXPECT_EQ(ft::NTREE, 5);
}

TEST_F(Walk, GateReachedByTwoPathsIsExpandedForEach) {
    // 1 = AND(G2, G3), G2 = OR(G4, a), G3 = OR(G4, b), G4 = AND(c, d).
    const int16_t a = 1, b = 2, c = 3, d = 4;
    records({{1, 1, {2, 3}, {}}, {2, 0, {4}, {a}}, {3, 0, {4}, {b}}, {4, 1, {}, {c, d}}});
    int16_t status = 0;
    ft::MKTREEG(1, false, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(th::host().cancelCalls, 5);  // gates 1, 3, 4, 2, 4: one poll per expansion
    // (cd + a)(cd + b), each product as a set.
    EXPECT_EQ(products(), (std::multiset<CodeSet>{{c, d}, {b, c, d}, {a, c, d}, {a, b}}));
}

TEST_F(Walk, SingleInputGateTakesItsInputInPlace) {
    // 1 = OR(G2, a); G2 = AND(b) after a house-event reduction.
    records({{1, 0, {2}, {1}}, {2, 1, {}, {2}}});
    int16_t status = 0;
    ft::MKTREEG(1, false, status);
    EXPECT_EQ(status, 0);
    // NTREE is the next free node, so 3 means two nodes, one per event: the gate with one input
    // adds no node of its own.
    EXPECT_EQ(ft::NTREE, 3);
    EXPECT_EQ(products(), (std::multiset<CodeSet>{{2}, {1}}));
}

TEST_F(Walk, Pack2ArrRemovesRepeatedInputs) {
    // Gate 1 lists gate 2 twice and event 5 three times; gate 3 follows.
    records({{1, 0, {2, 3, 2}, {5, 5, 6, 5}}, {2, 1, {}, {5, 7}}, {3, 0, {}, {8, 9}}});
    // Gate 1 takes 4 + 3 + 4 = 11 words, so gate 2 starts at 12. The position is kept from before
    // the call to show that shortening record 1 does not move record 2.
    const int16_t p2 = ft::GATEPOS(1, 2);
    ft::GATEPOS(1, 4) = 0;  // a dissolved gate is passed over
    ft::NGATE = 4;
    ft::PACK2ARR();
    const int p = ft::GATEPOS(1, 1);
    EXPECT_EQ(ft::TREE(p + 2), 2);
    EXPECT_EQ(ft::TREE(p + 3), 2);
    EXPECT_EQ((Codes{ft::TREE(p + 4), ft::TREE(p + 5), ft::TREE(p + 6), ft::TREE(p + 7)}),
              (Codes{2, 3, 5, 6}));
    // The following record keeps its place and content.
    EXPECT_EQ(ft::GATEPOS(1, 2), p2);
    EXPECT_EQ((Codes{ft::TREE(p2), ft::TREE(p2 + 1), ft::TREE(p2 + 2), ft::TREE(p2 + 3),
                     ft::TREE(p2 + 4), ft::TREE(p2 + 5)}),
              (Codes{2, 1, 0, 2, 5, 7}));
}

TEST_F(Walk, MissingOrEmptyRecordsEndTheExpansion) {
    // Status 3 means that the analysed gate itself has no usable record, status 4 that a gate met
    // below it has none.
    struct Case {
        const char* what;
        std::vector<Rec> recs;
        int16_t top;
        int16_t status;
    };
    const Case cases[] = {
        {"gate analysed without record", {{1, 0, {}, {1, 2}}}, 2, 3},
        {"gate analysed with an empty record", {{1, 0, {2}, {1}}, {2, 1, {}, {}}}, 2, 3},
        {"inner gate without record", {{1, 0, {3}, {1}}}, 1, 4},
        {"inner gate with an empty record", {{1, 0, {2}, {1}}, {2, 1, {}, {}}}, 1, 4},
    };
    for (const Case& c : cases) {
        SetUp();
        records(c.recs);
        // Raises the highest gate number above the recorded gates, so that gates 2 and 3 are in
        // range and it is their record that is lacking.
        ft::NGATE = 3;
        int16_t status = 0;
        ft::MKTREEG(c.top, false, status);
        EXPECT_EQ(status, c.status) << c.what;
    }
}

TEST_F(Walk, NodeTableEndsAtNode5499) {
    for (int n : {5499, 5500}) {
        SetUp();
        Codes ev(n);
        for (int i = 0; i < n; ++i) ev[i] = int16_t(i + 1);
        // An OR of n events needs n nodes, so the two sizes lie exactly on both sides of the
        // limit.
        records({{1, 0, {}, ev}});
        int16_t status = 0;
        ft::MKTREEG(1, true, status);
        EXPECT_EQ(status, n == 5499 ? 0 : 2) << n;
        EXPECT_LE(ft::NTREE, 5500);
        EXPECT_EQ(node(5500), (Node{0, 0, 0})) << n;
    }
}

TEST_F(Walk, PendingGatesBeyondTheStackGiveStatus2) {
    // Gates 1..chain each OR(L, next); the last is OR(L, L2); L, L2 = AND(a, b).
    for (int chain : {1000, 1001}) {
        SetUp();
        const int16_t L = int16_t(chain + 1), L2 = int16_t(chain + 2);
        std::vector<Rec> recs;
        // Each gate has two gate inputs, so one waits while the other is expanded, and the chain
        // piles up one waiting gate per level. The last gate takes L2 because g + 1 would be L
        // again. With about 2000 nodes the node table is far from full, so status 2 comes from the
        // stack.
        for (int g = 1; g <= chain; ++g)
            recs.push_back({int16_t(g), 0, {L, int16_t(g == chain ? L2 : g + 1)}, {}});
        recs.push_back({L, 1, {}, {1, 2}});
        recs.push_back({L2, 1, {}, {1, 3}});
        records(recs);
        int16_t status = 0;
        ft::MKTREEG(1, false, status);
        EXPECT_EQ(status, chain == 1000 ? 0 : 2) << chain;
    }
}

TEST_F(Walk, GateListedAsItsOwnInputStaysInsideTheTables) {
    // Gate 2 would expand without end. The test leaves open which limit stops it and asks for a
    // positive status and an NTREE within range.
    records({{1, 0, {2}, {1}}, {2, 0, {2}, {3}}});
    int16_t status = 0;
    ft::MKTREEG(1, false, status);
    EXPECT_GT(status, 0);
    EXPECT_LE(ft::NTREE, 5500);
}

// --- Traversal ----------------------------------------------------------

TEST_F(Walk, OrderByOrderTraversalOfTheExpansion) {
    struct Case {
        const char* what;
        std::vector<Rec> recs;
        int16_t order;
        std::vector<Codes> cuts;
    };
    const Case cases[] = {
        {"OR(a, b)", {{1, 0, {}, {1, 2}}}, 1, {{1}, {2}}},
        {"AND(OR(a, b), OR(a, c))",
         {{1, 1, {2, 3}, {}}, {2, 0, {}, {1, 2}}, {3, 0, {}, {1, 3}}},
         2,
         {{1}, {2, 3}}},
        {"AND(a, b, c) at order 2", {{1, 1, {}, {3, 1, 2}}}, 2, {}},
        {"AND(a, b, c) at order 3", {{1, 1, {}, {3, 1, 2}}}, 3, {{1, 2, 3}}},
        {"order 0", {{1, 0, {}, {1, 2}}}, 0, {}},
        {"module codes follow the events",
         {{1, 1, {}, {10002, 4}}},
         2,
         {{4, 10002}}},
        {"OR(AND(a, b), AND(b, a)): duplicate dropped",
         {{1, 0, {2, 3}, {}}, {2, 1, {}, {1, 2}}, {3, 1, {}, {2, 1}}},
         3,
         {{1, 2}}},
        {"cut at the order inside the path",
         {{1, 1, {2, 3}, {}}, {2, 1, {}, {1, 2}}, {3, 0, {}, {3, 4}}},
         2,
         {}},
    };
    for (const Case& c : cases) {
        SetUp();
        records(c.recs);
        int16_t status = 0;
        ft::MKTREEG(1, false, status);
        ASSERT_EQ(status, 0) << c.what;
        // The store must be empty before the traversal starts, since new candidates are compared
        // with the sets already counted in NCUTSET.
        ft::NCUTSET = 0;
        status = 0;
        // Orders run upwards so that smaller sets are stored first. For AND(OR(a, b), OR(a, c))
        // order 1 stores {1}; at order 2 the path b, a gives {1, 2}, which contains {1} and is
        // dropped, and {2, 3} stays.
        ft::TRAVALL(c.order, status);
        EXPECT_EQ(status, 0) << c.what;
        EXPECT_EQ(store(), c.cuts) << c.what;
    }
}

TEST_F(Walk, PathEndingOnARepeatSkipsTheRemainingAlternatives) {
    // AND(OR(a, b), OR(a, c)) at order 2 alone: without the skip the path
    // a, c would store {a, c}.
    records({{1, 1, {2, 3}, {}}, {2, 0, {}, {1, 2}}, {3, 0, {}, {1, 3}}});
    int16_t status = 0;
    ft::MKTREEG(1, false, status);
    ft::NCUTSET = 0;
    // The path a, a has one distinct code and ends there, which covers a, c as well. The set {1,
    // 2} survives here because order 1 was not run and {1} is not in the store.
    ft::TRAV(2, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(store(), (std::vector<Codes>{{1, 2}, {2, 3}}));
}

TEST_F(Walk, PollsAtEvery102ndBranchPointAndStopsOnCancel) {
    // Chain of inner nodes a, each with the alternative leaf b: a + b.
    auto chain = [](int inner) {
        // All inner nodes carry the same code, so the path keeps one distinct code and order 1
        // does not cut it, however deep the chain gets. Each inner node leaves one branch point
        // pending.
        for (int i = 1; i <= inner; ++i) setNode(i, {1, int16_t(i + 1), int16_t(inner + 2)});
        setNode(inner + 1, {1, 0, 0});
        setNode(inner + 2, {2, 0, 0});
    };
    chain(1000);
    int16_t status = 0;
    ft::TRAV(1, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(th::host().cancelCalls, 9);  // branch points 102, 204, ..., 918
    EXPECT_EQ(store(), (std::vector<Codes>{{1}, {2}}));

    SetUp();
    chain(1000);
    // The first poll answers 0 and the second -3, so the walk must end at branch point 204 with
    // the answer as its status.
    th::host().cancelAnswers = {0, -3};
    status = 0;
    ft::TRAV(1, status);
    EXPECT_EQ(status, -3);
    EXPECT_EQ(th::host().cancelCalls, 2);

    // A positive answer lets the walk go on.
    SetUp();
    chain(1000);
    th::host().cancelDefault = 4;
    status = 0;
    ft::TRAV(1, status);
    EXPECT_EQ(status, 4);
    EXPECT_EQ(th::host().cancelCalls, 9);
    EXPECT_EQ(store(), (std::vector<Codes>{{1}, {2}}));

    // 1001 pending branch points do not fit the stack.
    SetUp();
    chain(1001);
    status = 0;
    ft::TRAV(1, status);
    EXPECT_EQ(status, 2);
}

TEST_F(Walk, TraversalOfTheHighestOrdersStaysInsidePath) {
    // A path of n distinct codes (a chain of AND nodes).
    auto chain = [](int n) {
        // Codes run from n down to 1 along the path, so finding 1 at TREE(1) and 1000 at
        // TREE(1000) also shows that a set is sorted when stored.
        for (int i = 1; i <= n; ++i) setNode(i, {int16_t(n + 1 - i), int16_t(i < n ? i + 1 : 0), 0});
    };
    chain(1000);
    int16_t status = 0;
    ft::TRAV(1000, status);
    EXPECT_EQ(status, 0);
    ASSERT_EQ(ft::NCUTSET, 1);
    EXPECT_EQ(ft::GATEPOS(2, 1), 1000);
    EXPECT_EQ(ft::TREE(1), 1);
    EXPECT_EQ(ft::TREE(1000), 1000);

    // At order 1000 the 1001st code is looked at and the path dropped.
    SetUp();
    chain(1001);
    ft::TRAV(1000, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(ft::NCUTSET, 0);

    // Higher orders run the levels 1 to 1000, one poll before each.
    SetUp();
    setNode(1, {5, 0, 2});
    setNode(2, {6, 0, 0});
    // 32767 is the largest int16_t, so a 16-bit level counter could not step past this order; the
    // cap on the levels has to end the loop.
    ft::TRAVALL(32767, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(th::host().cancelCalls, 1000);
    EXPECT_EQ(store(), (std::vector<Codes>{{5}, {6}}));
}

// --- Store --------------------------------------------------------------

TEST_F(Walk, WritebKeepsTheStoreMinimal) {
    struct Case {
        const char* what;
        std::vector<Codes> before;
        Codes cand;
        std::vector<Codes> after;  // after the final compaction
    };
    const Case cases[] = {
        {"superset of a stored set", {{2}, {3, 5}}, {5, 3, 9}, {{2}, {3, 5}}},
        {"equal to a stored set", {{2}, {3, 5}}, {5, 3}, {{2}, {3, 5}}},
        {"new set kept", {{2}, {3, 5}}, {9, 3}, {{2}, {3, 5}, {3, 9}}},
        {"subset replaces the first larger set, deletes the others",
         {{1, 4, 6}, {2}, {4, 6, 8}, {3, 4, 5, 6}},
         {6, 4},
         {{4, 6}, {2}}},
        {"stored set sharing a prefix is no subset", {{3, 7}}, {3, 5, 6}, {{3, 7}, {3, 5, 6}}},
    };
    for (const Case& c : cases) {
        SetUp();
        putStore(c.before);
        path(c.cand);
        // WRITEB returns true when the store is full. A candidate dropped as a superset or
        // duplicate gives false, just like one that was stored.
        EXPECT_FALSE(ft::WRITEB(ft::PATH, int16_t(c.cand.size()))) << c.what;
        int16_t count = 0;
        // Sets deleted by WRITEB are cleared out of the store here, so contents and count are
        // compared after this call. With {4, 6}, the set {1, 4, 6} is replaced in slot 1, {4, 6,
        // 8} and {3, 4, 5, 6} go, and {2} moves up behind it.
        ft::REORG(count);
        EXPECT_EQ(count, int16_t(c.after.size())) << c.what;
        EXPECT_EQ(store(), c.after) << c.what;
        // Compacted sets lie one after another from position 1.
        int v = 1;
        for (int j = 1; j <= ft::NCUTSET; ++j) {
            EXPECT_EQ(ft::GATEPOS(1, j), v) << c.what;
            v += ft::GATEPOS(2, j);
        }
    }
}

TEST_F(Walk, The5500thCutSetIsCountedThenTheStoreIsFull) {
    std::vector<Codes> sets;
    for (int i = 1; i <= 5499; ++i) sets.push_back({int16_t(i)});
    putStore(sets);
    path({6000});
    // True does not mean refused: the set is stored and counted, and the answer says that no
    // further one fits.
    EXPECT_TRUE(ft::WRITEB(ft::PATH, 1));
    EXPECT_EQ(ft::NCUTSET, 5500);
    EXPECT_EQ(ft::TREE(ft::GATEPOS(1, 5500)), 6000);
}

TEST_F(Walk, CandidateThatWouldPassPosition31989IsNotWritten) {
    putStore({{1, 2, 3}}, 31985);  // next slot at 31988
    // Marker values show any write. Three codes from 31988 would reach 31990, one past the last
    // usable position, so the candidate must be refused before its first code or its GATEPOS entry
    // is written.
    ft::TREE(31988) = ft::TREE(31989) = ft::TREE(31990) = -7;
    ft::GATEPOS(1, 2) = -7;
    path({4, 5, 6});
    EXPECT_TRUE(ft::WRITEB(ft::PATH, 3));
    EXPECT_EQ(ft::NCUTSET, 1);
    EXPECT_EQ(ft::NTREE, 31988);
    EXPECT_EQ(ft::GATEPOS(1, 2), -7);
    EXPECT_EQ((Codes{ft::TREE(31988), ft::TREE(31989), ft::TREE(31990)}), (Codes{-7, -7, -7}));

    // Two codes fit: stored, and the store is full behind them.
    path({5, 4});
    // Two codes end exactly at 31989. They are stored in ascending order, and the marker at 31990
    // stays.
    EXPECT_TRUE(ft::WRITEB(ft::PATH, 2));
    EXPECT_EQ(ft::NCUTSET, 2);
    EXPECT_EQ(ft::NTREE, 31990);
    EXPECT_EQ((Codes{ft::TREE(31988), ft::TREE(31989), ft::TREE(31990)}), (Codes{4, 5, -7}));
}

TEST_F(Walk, StoreFullEndsTheTraversalWithStatus2) {
    // OR of n codes: n cut sets of order 1.
    auto alternatives = [](int n) {
        for (int i = 1; i <= n; ++i) setNode(i, {int16_t(i), 0, int16_t(i < n ? i + 1 : 0)});
    };
    alternatives(5499);
    int16_t status = 0;
    ft::TRAVALL(2, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(ft::NCUTSET, 5499);

    SetUp();
    // The nodes are set by hand because the expansion stops at 5499 nodes and could not supply
    // 5500 alternatives.
    alternatives(5500);
    ft::TRAVALL(2, status);
    EXPECT_EQ(status, 2);
    EXPECT_EQ(ft::NCUTSET, 5500);
}

}  // namespace
