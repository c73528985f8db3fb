// Cut set identification and reload through cCutIdentific, cLoadCutset and
// the test host's stored record.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "TestHost.h"
#include "cutsets/MODLIB.h"
#include "cutsets/ifCutIO.h"
#include "ftengine/ftengine.h"
#include "model/Tables.h"
#include "test_cutsets_draw.h"
#include "test_fixture.h"

namespace {

using namespace cst;
using Codes = std::vector<std::vector<std::string>>;

// Draws small fault trees into the test host, runs the identification on a gate given by name, and
// compares the record handed to the host with cut sets written out by hand or, for random trees,
// found by brute force. The reload tests give such a record back, whole or spoiled, and check the
// tables in ft that result. Host and tables outlive a single run, so a test that goes through
// several trees calls SetUp before each one and draws only after it.
struct Ident : th::Fresh {
    static int16_t num(const std::string& name) { return th::host().number(name); }
    static int16_t run(int16_t order, int16_t passes, const std::string& top = "TOP") {
        return cCutIdentific(order, passes, num(top));
    }
};

TEST_F(Ident, CutSetsOfSmallTrees) {
    struct Case {
        const char* what;
        T tree;
        int16_t order, passes;
        Cuts cuts;
    };
    // Cut sets are given by event name, and M1 stands for module 1, stored as code 10001. In the
    // second row the products are a, ac, ab and bc; a absorbs ac and ab, which leaves {a} and {b,
    // c}. A last argument of 2 to G makes an OR gate need two of its inputs, and Again draws a
    // gate a second time by its name alone.
    const Case cases[] = {
        {"OR(a, b) without modules", G("TOP", OR, {E("a"), E("b")}), 3, 0, {{"a"}, {"b"}}},
        {"AND(OR(a, b), OR(a, c))",
         G("TOP", AND, {G("G1", OR, {E("a"), E("b")}), G("G2", OR, {E("a"), E("c")})}),
         3, 0, {{"a"}, {"b", "c"}}},
        {"AND(a, b, c) at order 2", G("TOP", AND, {E("a"), E("b"), E("c")}), 2, 0, {}},
        {"AND(a, b, c) at order 3", G("TOP", AND, {E("a"), E("b"), E("c")}), 3, 0, {{"a", "b", "c"}}},
        {"2-out-of-3", G("TOP", OR, {E("a"), E("b"), E("c")}, 2), 2, 0,
         {{"a", "b"}, {"a", "c"}, {"b", "c"}}},
        {"shared gate drawn twice",
         G("TOP", AND, {G("G1", OR, {G("G3", AND, {E("c"), E("d")}), E("a")}),
                        G("G2", OR, {Again("G3"), E("b")})}),
         4, 0, {{"a", "b"}, {"c", "d"}}},
        // AND(e1, e2, e3) with e3 also elsewhere: module 1 = AND(e1, e2).
        {"module of the single-occurrence events",
         G("TOP", OR, {G("G1", AND, {E("e1"), E("e2"), E("e3")}), G("G2", AND, {E("e3"), E("e4"), G("G5", OR, {E("e3"), E("e6")})})}),
         3, 1, {{"e3", "e4"}, {"e3", "M1"}}},
        // AND(G2, e5), G2 = OR(e1, e2): module 1 = OR(e1, e2), G2 dissolved.
        {"module from a dissolved gate",
         G("TOP", AND, {G("G2", OR, {E("e1"), E("e2")}), E("e5")}), 3, 1, {{"e5", "M1"}}},
        // One more pass makes the whole gate analysed one module.
        {"gate analysed forms one module",
         G("TOP", AND, {G("G2", OR, {E("e1"), E("e2")}), E("e5")}), 3, 2, {{"M1"}}},
    };
    for (const Case& c : cases) {
        // The expected putCount of 1 holds for each row only because the host starts afresh here.
        // It shows that a run hands its record over once, also when the record has no cut sets, as
        // in the order 2 row.
        SetUp();
        page("P1", c.tree, true);
        EXPECT_EQ(run(c.order, c.passes), 200) << c.what;
        EXPECT_EQ(th::host().putCount, 1) << c.what;
        EXPECT_EQ(storedSets(), c.cuts) << c.what;
        EXPECT_TRUE(storeWellFormed()) << c.what;
        EXPECT_EQ(ft::NCUTSET, int16_t(c.cuts.size())) << c.what;
    }
}

TEST_F(Ident, ModuleTablesHandedOver) {
    // AND(G2, e5), G2 = OR(e1, e2), one pass.
    page("P1", G("TOP", AND, {G("G2", OR, {E("e1"), E("e2")}), E("e5")}), true);
    ASSERT_EQ(run(9, 1), 200);
    const th::StoredCutSets& s = th::host().stored;
    EXPECT_EQ(s.nextmod, 2);
    // MODHEAD holds node numbers that start at 1, and 0 means no root. The lower bound is
    // therefore asserted before r - 1 is used as an index.
    const int r = s.modhead[0];
    ASSERT_GE(r, 1);
    // The root's type follows the gate that the module stands for: 0 here for OR(e1, e2), 1
    // further down for AND(e1, e2).
    EXPECT_EQ(s.nodetype[r - 1], 0);
    EXPECT_EQ(moduleSets(1), (std::vector<NameSet>{{"e1"}, {"e2"}}));
    // The hand-over: the host's order and passes, the gate number of the top.
    EXPECT_EQ(s.order, 9);
    EXPECT_EQ(s.passes, 1);
    EXPECT_EQ(s.top, 1);
    EXPECT_EQ(s.ngate, ft::NGATE);
    EXPECT_EQ(s.nbasic, ft::NBASIC);
    EXPECT_EQ(s.ntree, ft::NTREE);

    // AND(e1, e2, e3) with e3 elsewhere: module 1 = AND(e1, e2), the record
    // keeps e3 and gains 10001.
    SetUp();
    page("P1", G("TOP", OR, {G("G1", AND, {E("e1"), E("e2"), E("e3")}), G("G2", AND, {E("e3"), E("e4")})}), true);
    ASSERT_EQ(run(3, 1), 200);
    EXPECT_EQ(th::host().stored.nodetype[th::host().stored.modhead[0] - 1], 1);
    EXPECT_EQ(moduleSets(1), (std::vector<NameSet>{{"e1", "e2"}}));
    EXPECT_EQ(storedSets(), (Cuts{{"e3", "M1"}, {"e3", "e4"}}));

    // passes = 0: no module.
    SetUp();
    page("P1", G("TOP", AND, {G("G2", OR, {E("e1"), E("e2")}), E("e5")}), true);
    ASSERT_EQ(run(9, 0), 200);
    // NEXTMOD is the next free module number, so 1 means that none was formed, where one module
    // gave 2 above.
    EXPECT_EQ(th::host().stored.nextmod, 1);
    EXPECT_EQ(storedSets(), (Cuts{{"e1", "e5"}, {"e2", "e5"}}));
}

TEST_F(Ident, GateOfAFurtherKindIsAnOr) {
    // A kind-9 symbol forms a gate of type 8, expanded and evaluated as an OR.
    for (int16_t passes : {0, 1}) {
        SetUp();
        // The page carries two separate trees. Symbols 5 and 6 hang from symbol 4, which hangs
        // from nothing, so the analysis of K9 must leave out a and b although they are on the same
        // page.
        th::host().addPage("P1").add(1, OR, "TOP").add(2, BASIC, "a", 1).add(3, BASIC, "b", 1)
            .add(4, 9, "K9").add(5, BASIC, "c", 4).add(6, BASIC, "d", 4);
        ASSERT_EQ(run(3, passes, "K9"), 200) << passes;
        EXPECT_EQ(expandedCuts(), (Cuts{{"c"}, {"d"}})) << passes;
        // Without modules c and d are a cut set each. With one pass the whole gate becomes a
        // module and the record has a single cut set, while the expanded sets above stay the same.
        EXPECT_EQ(th::host().stored.ncutset, passes == 0 ? 2 : 1) << passes;
        if (passes == 1) {
            EXPECT_EQ(th::host().stored.nodetype[th::host().stored.modhead[0] - 1], 8);
        }
    }
}

TEST_F(Ident, OneModuleStore) {
    page("P1", G("TOP", OR, {E("e1"), E("e2")}), true);
    ASSERT_EQ(run(3, 1), 200);
    const th::StoredCutSets& s = th::host().stored;
    EXPECT_EQ(th::host().putCount, 1);
    EXPECT_EQ(s.ncutset, 1);
    // GATEPOS is stored as pairs, first the position in TREE and then the order. The pair 1, 1
    // says that cut set 1 starts at TREE(1) and has one code, the module code 10001.
    EXPECT_EQ(s.gatepos[0], 1);
    EXPECT_EQ(s.gatepos[1], 1);
    EXPECT_EQ(s.tree[0], 10001);
    EXPECT_EQ(s.nextmod, 2);
    EXPECT_EQ(expandedCuts(), (Cuts{{"e1"}, {"e2"}}));
}

TEST_F(Ident, FailuresHandNothingOverAndLeaveNoCutSets) {
    struct Case {
        const char* what;
        // Drawing is put off until the loop calls it, because pages and failures go into the host
        // and have to arrive after SetUp.
        std::function<void()> draw;
        // The answer 0 lets the run go on. With {0, -1} the first call passes and the second stops
        // the run with 209, while a positive second answer gives 207 instead.
        std::vector<int16_t> cancel;  // CheckCancel answers in order
        int16_t order, passes;
        std::string top;
        int16_t result;
    };
    std::vector<T> many;
    // Gates of 20 inputs are accepted in CutSetOfOrder1000IsFound, so 21 is the smallest number
    // that is refused.
    for (int i = 1; i <= 21; ++i) many.push_back(E(nm("x", i)));
    auto orOf = [](const std::string& pfx) {
        std::vector<T> v;
        for (int i = 1; i <= 20; ++i) v.push_back(E(nm(pfx, i)));
        return G("O" + pfx, OR, v);
    };
    auto twoLevels = [] { page("P1", G("TOP", OR, {E("a"), E("b")}), true); };
    const Case cases[] = {
        {"gate of 21 inputs", [&] { page("P1", G("TOP", OR, many), true); }, {}, 3, 0, "TOP", 210},
        {"cancel at the first level", twoLevels, {0, -1}, 3, 0, "TOP", 209},
        {"positive answer at the first level", twoLevels, {0, 5}, 3, 0, "TOP", 207},
        {"top is a basic event", twoLevels, {}, 3, 0, "a", 205},
        {"top is no name of the tree", twoLevels, {}, 3, 0, "NOWHERE", 205},
        {"gate analysed without record",
         [] {
             page("P1", G("TOP", AND, {C("P2"), E("a")}), true);
             th::host().addPage("P2", "G9", 'G').add(1, CONN, "P2").add(2, OR, "G8", 1).add(3, BASIC, "x", 2).add(4, BASIC, "y", 2);
         },
         {}, 3, 0, "G9", 205},
        {"inner gate without record",
         [] {
             // The drawing is the same as in the row before; only the gate asked for differs. A
             // gate without record gives 205 when it is the one analysed and 206 when it is met
             // below the top.
             page("P1", G("TOP", AND, {C("P2"), E("a")}), true);
             th::host().addPage("P2", "G9", 'G').add(1, CONN, "P2").add(2, OR, "G8", 1).add(3, BASIC, "x", 2).add(4, BASIC, "y", 2);
         },
         {}, 3, 0, "TOP", 206},
        {"gate analysed emptied by a false house event",
         [] {
             // G2 is an AND with the false house event H, so it can't occur. The tree still has b
             // under TOP, but a run that asks for G2 itself finds no gate left and answers 205.
             page("P1", G("TOP", OR, {G("G2", AND, {H("H"), E("c")}), E("b")}), true);
             th::Failure f;
             f.type = 1;
             f.code = "FF";
             th::host().addFailure("H", f);
         },
         {}, 3, 0, "G2", 205},
        {"store full",
         [&] {
             // Three OR gates of 20 different events under an AND give 20 * 20 * 20 = 8000 cut
             // sets of order 3, none absorbed by another. That is more than the store takes, and
             // with passes 0 no module can condense them.
             page("P1", G("TOP", AND, {C("P2"), C("P3"), C("P4")}), true);
             page("P2", orOf("a"), false);
             page("P3", orOf("b"), false);
             page("P4", orOf("c"), false);
         },
         {}, 3, 0, "TOP", 204},
    };
    for (const Case& c : cases) {
        SetUp();
        c.draw();
        th::host().cancelAnswers = c.cancel;
        EXPECT_EQ(run(c.order, c.passes, c.top), c.result) << c.what;
        EXPECT_EQ(th::host().count("PutCutSets"), 0) << c.what;
        EXPECT_EQ(ft::NCUTSET, 0) << c.what;
    }
}

TEST_F(Ident, FormationErrorIsInTheMessageLog) {
    std::vector<T> many;
    for (int i = 1; i <= 21; ++i) many.push_back(E(nm("x", i)));
    page("P1", G("TOP", OR, many), true);
    EXPECT_EQ(run(3, 0), 210);
    const std::vector<std::string> m = th::host().messages();
    EXPECT_TRUE(std::any_of(m.begin(), m.end(), [](const std::string& s) {
        return s.find("TOO MANY INPUT TO GATE") != std::string::npos;
    }));
}

TEST_F(Ident, HighOrderIsHandedToTheHostAsGiven) {
    page("P1", G("TOP", AND, {E("a"), G("G1", OR, {E("b"), E("c")})}), true);
    // 32767 is the largest int16_t. It must reach the record unreduced, although no cut set of
    // this tree has more than two events.
    EXPECT_EQ(run(32767, 0), 200);
    EXPECT_EQ(th::host().stored.order, 32767);
    EXPECT_EQ(storedSets(), (Cuts{{"a", "b"}, {"a", "c"}}));
}

TEST_F(Ident, CutSetOfOrder1000IsFound) {
    // 1000 events under AND gates of 20 on 50 pages, joined by AND gates.
    std::vector<T> joins;
    for (int w = 0; w < 3; ++w) {
        std::vector<T> conns;
        // The groups take pages 0 to 19, 20 to 39 and 40 to 49; std::min ends the last one after
        // ten. Event names run on across pages: page 49 has e981 to e1000, so no event occurs
        // twice.
        for (int u = w * 20; u < std::min(50, (w + 1) * 20); ++u) {
            std::vector<T> ev;
            for (int i = 1; i <= 20; ++i) ev.push_back(E(nm("e", 20 * u + i)));
            page(nm("U", u), G(nm("GU", u), AND, ev), false);
            conns.push_back(C(nm("U", u)));
        }
        page(nm("W", w), G(nm("GW", w), AND, conns), false);
        joins.push_back(C(nm("W", w)));
    }
    // The list of joins is complete only after the pages below it are drawn, so the top page comes
    // last and is inserted in front of them.
    th::host().pages.insert(th::host().pages.begin(), th::Page{});
    th::host().pages.front().id = "TOPP";
    int16_t n = 0;
    place(th::host().pages.front(), G("TOP", AND, joins), 0, n);
    // The tree has one cut set, made up of all 1000 events. Order 999 cuts it off, which is still
    // a success with an empty record; order 1000 keeps it.
    for (int16_t order : {int16_t(999), int16_t(1000)}) {
        th::host().calls.clear();
        ASSERT_EQ(run(order, 0), 200) << order;
        ASSERT_EQ(ft::NBASIC, 1000);
        EXPECT_EQ(th::host().stored.ncutset, order == 1000 ? 1 : 0) << order;
        if (order == 1000) {
            EXPECT_EQ(th::host().stored.gatepos[1], 1000);
        }
    }
}

// --- Reload -------------------------------------------------------------

struct Reload : Ident {
    // AND(G2, e5), G2 = OR(e1, e2), one pass: {e5, M1}, module 1 = OR(e1, e2).
    void identify() {
        page("P1", G("TOP", AND, {G("G2", OR, {E("e1"), E("e2")}), E("e5")}), true);
        // This gives e5 a value that the reload test can recognise in DPAR.
        th::Failure f;
        f.q = 0.25f;
        th::host().addFailure("e5", f);
        ASSERT_EQ(run(5, 1), 200);
    }
};

TEST_F(Reload, VerifyThenReloadRestoresTheStore) {
    identify();
    const Codes before = storedCodes();
    const int16_t ngate = ft::NGATE, nbasic = ft::NBASIC;
    // The codes in TREE are indices into NAMEL2. The reloaded cut sets mean the same events only
    // if this numbering comes back unchanged.
    std::vector<int16_t> namel2(ft::NAMEL2.data(), ft::NAMEL2.data() + 1000);
    int16_t nerr = 0, nwarn = 0;
    // Verifying the tree empties the live store but leaves the host's record, so what is found
    // after the reload must come from that record.
    cVerifyTree(&nerr, &nwarn);
    EXPECT_EQ(ft::NCUTSET, 0);
    // With DPAR at zero, the 0.25 expected for e5 at the end can only have been transferred by the
    // reload.
    ft::DPAR.fill(0.0f);
    th::host().calls.clear();

    EXPECT_EQ(cLoadCutset(), 0);
    EXPECT_EQ(th::host().texts("ShowStatus"),
              (std::vector<std::string>{"Refreshing cutsets in memory", "Cutsets refreshed successfully"}));
    EXPECT_EQ(ft::NCUTSET, 1);
    EXPECT_EQ(ft::NGATE, ngate);
    EXPECT_EQ(ft::NBASIC, nbasic);
    EXPECT_EQ(cNoGates(), ngate);
    EXPECT_EQ(std::vector<int16_t>(ft::NAMEL2.data(), ft::NAMEL2.data() + 1000), namel2);
    EXPECT_EQ(ft::NEXTMOD, 2);
    EXPECT_GE(ft::MODHEAD(1), 1);
    // The live store decodes to the same cut sets.
    Codes live;
    // GATEPOS(1, c) is the first position of cut set c in TREE and GATEPOS(2, c) the number of its
    // codes. Codes above 10000 are modules, so 10001 becomes M1; the others are events, named
    // through NAMEL2.
    for (int c = 1; c <= ft::NCUTSET; ++c) {
        std::vector<std::string> v;
        for (int i = 0; i < ft::GATEPOS(2, c); ++i) {
            const int code = ft::TREE(ft::GATEPOS(1, c) + i);
            v.push_back(code > 10000 ? nm("M", code - 10000)
                                     : th::host().nameOf(ft::NAMEL2(code)));
        }
        live.push_back(v);
    }
    EXPECT_EQ(live, before);
    // The failure data are transferred again.
    int e5 = 0;
    // The identification chooses the event numbers, so e5 is looked up by name before its entry in
    // DPAR is read.
    for (int e = 1; e <= ft::NBASIC; ++e)
        if (th::host().nameOf(ft::NAMEL2(e)) == "e5") e5 = e;
    ASSERT_GT(e5, 0);
    EXPECT_FLOAT_EQ(ft::DPAR(e5), 0.25f);
    EXPECT_GT(th::host().count("GetFailureData"), 0);
}

TEST_F(Reload, EmptyRecordsAreValid) {
    // A record of no cut sets handed over by an identification.
    page("P1", G("TOP", AND, {E("a"), E("b"), E("c")}), true);
    ASSERT_EQ(run(2, 0), 200);
    ASSERT_EQ(th::host().stored.ncutset, 0);
    // A wrong count is planted so that the 0 after the reload can't be left over from the
    // identification.
    ft::NCUTSET = 3;
    EXPECT_EQ(cLoadCutset(), 0);
    EXPECT_EQ(ft::NCUTSET, 0);
    EXPECT_EQ(th::host().texts("ShowStatus").back(), "Cutsets refreshed successfully");

    // The bare empty store.
    SetUp();
    // The three counters name the next free place and start at 1, also when nothing is stored. A 0
    // in one of them makes a record invalid, as the next test checks.
    th::host().stored.ntree = 1;
    th::host().stored.nextmod = 1;
    th::host().stored.nextnode = 1;
    EXPECT_EQ(cLoadCutset(), 0);
    EXPECT_EQ(ft::NCUTSET, 0);
}

TEST_F(Reload, InvalidRecordLeavesAnEmptyStoreAndReturns1) {
    identify();
    const th::StoredCutSets good = th::host().stored;
    const int r = good.modhead[0];   // root of module 1
    // NODEDOWN has two meanings: in an inner node it is the number of the first child, in a leaf
    // the number of an event. The rows below spoil both.
    const int c1 = good.nodedown[r - 1];  // its first child
    const int p1 = good.gatepos[0];  // first position of cut set 1
    // The rows rely on this shape: one cut set of two codes, the event at tree[p1 - 1] and 10001
    // at tree[p1], and a module of three nodes. NEXTNODE is therefore 4, and node 4 is the first
    // one outside the pool.
    ASSERT_EQ(good.ncutset, 1);
    ASSERT_EQ(good.gatepos[1], 2);
    ASSERT_EQ(good.nextnode, 4);
    struct Case {
        const char* what;
        std::function<void(th::StoredCutSets&)> spoil;
    };
    // Each row breaks a rule of the record: counters within their limits, codes ascending, events
    // from 1 to NBASIC, modules above 10000 and below NEXTMOD, and each node reached once. With
    // NEXTMOD 2, code 10002 names a module that doesn't exist. The rows with a cycle or a root
    // reached again also need the check to come to an end instead of following the links forever.
    const Case cases[] = {
        {"5500 cut sets", [](th::StoredCutSets& s) { s.ncutset = 5500; }},
        {"negative count", [](th::StoredCutSets& s) { s.ncutset = -1; }},
        {"NTREE 0", [](th::StoredCutSets& s) { s.ntree = 0; }},
        {"NTREE 32002", [](th::StoredCutSets& s) { s.ntree = 32002; }},
        {"1001 gates", [](th::StoredCutSets& s) { s.ngate = 1001; }},
        {"negative events", [](th::StoredCutSets& s) { s.nbasic = -1; }},
        {"NEXTMOD 0", [](th::StoredCutSets& s) { s.nextmod = 0; }},
        {"NEXTMOD 102", [](th::StoredCutSets& s) { s.nextmod = 102; }},
        {"NEXTNODE 0", [](th::StoredCutSets& s) { s.nextnode = 0; }},
        {"NEXTNODE 1002", [](th::StoredCutSets& s) { s.nextnode = 1002; }},
        {"cut set at position 0", [](th::StoredCutSets& s) { s.gatepos[0] = 0; }},
        {"cut set past TREE", [](th::StoredCutSets& s) { s.gatepos[0] = 31999; }},
        {"order 0", [](th::StoredCutSets& s) { s.gatepos[1] = 0; }},
        {"codes not ascending", [p1](th::StoredCutSets& s) { std::swap(s.tree[p1 - 1], s.tree[p1]); }},
        {"code 0", [p1](th::StoredCutSets& s) { s.tree[p1 - 1] = 0; }},
        {"code above NBASIC", [p1](th::StoredCutSets& s) { s.tree[p1 - 1] = int16_t(s.nbasic + 1); }},
        {"code 10000", [p1](th::StoredCutSets& s) { s.tree[p1] = 10000; }},
        {"module not below NEXTMOD", [p1](th::StoredCutSets& s) { s.tree[p1] = 10002; }},
        {"module without root", [](th::StoredCutSets& s) { s.modhead[0] = 0; }},
        {"root outside the pool", [](th::StoredCutSets& s) { s.modhead[0] = 4; }},
        {"negative root", [](th::StoredCutSets& s) { s.modhead[0] = -2; }},
        {"root is a leaf", [c1](th::StoredCutSets& s) { s.modhead[0] = int16_t(c1); }},
        {"child link outside the pool", [r](th::StoredCutSets& s) { s.nodedown[r - 1] = 4; }},
        {"inner node without child", [r](th::StoredCutSets& s) { s.nodedown[r - 1] = 0; }},
        {"sibling link outside the pool", [c1](th::StoredCutSets& s) { s.nodenext[c1 - 1] = 1001; }},
        {"leaf naming event 0", [c1](th::StoredCutSets& s) { s.nodedown[c1 - 1] = 0; }},
        {"leaf naming an event above NBASIC", [c1](th::StoredCutSets& s) { s.nodedown[c1 - 1] = int16_t(s.nbasic + 1); }},
        {"cycle through the siblings", [c1](th::StoredCutSets& s) { s.nodenext[c1 - 1] = int16_t(c1); }},
        {"root reached again as a child", [r, c1](th::StoredCutSets& s) { s.nodenext[c1 - 1] = int16_t(r); }},
        {"node shared by two modules",
         [r](th::StoredCutSets& s) {
             // Raising NEXTMOD to 3 makes module 2 part of the record. Its root is the node that
             // module 1 already uses, and that second use is the fault meant here.
             s.nextmod = 3;
             s.modhead[1] = int16_t(r);
         }},
    };
    for (const Case& c : cases) {
        // Each row starts from the good record again, so that the damage of earlier rows doesn't
        // add up and hide which rule was tested.
        th::host().stored = good;
        c.spoil(th::host().stored);
        // Live tables that a bad record must not leave behind.
        ft::NCUTSET = 1;
        ft::NGATE = 5;
        ft::NBASIC = 5;
        ft::NEXTMOD = 2;
        th::host().calls.clear();
        EXPECT_EQ(cLoadCutset(), 1) << c.what;
        EXPECT_EQ(ft::NCUTSET, 0) << c.what;
        EXPECT_EQ(ft::NGATE, 0) << c.what;
        EXPECT_EQ(ft::NBASIC, 0) << c.what;
        EXPECT_EQ(ft::NEXTMOD, 1) << c.what;
        // The opening status text is shown before the record is refused. The success text must be
        // missing, and no failure data may be asked for.
        EXPECT_EQ(th::host().texts("ShowStatus"), (std::vector<std::string>{"Refreshing cutsets in memory"}))
            << c.what;
        EXPECT_EQ(th::host().count("GetFailureData"), 0) << c.what;
    }
    // The record itself reloads.
    th::host().stored = good;
    // The refusals before must leave nothing behind that keeps a good record from loading.
    EXPECT_EQ(cLoadCutset(), 0);
    EXPECT_EQ(ft::NCUTSET, 1);
    // A host without GetCutSets hands back no record at all.
    th::host().install(12);
    th::host().calls.clear();
    EXPECT_EQ(cLoadCutset(), 1);
    EXPECT_EQ(ft::NCUTSET, 0);
    EXPECT_EQ(th::host().texts("ShowStatus"), (std::vector<std::string>{"Refreshing cutsets in memory"}));
}

// --- Property: random small trees against brute force ------------------

struct Random : RandomPages {
    std::mt19937 rng;
    int events;           // pool size
    int gates = 0;        // gate names used

    explicit Random(unsigned seed) : rng(seed) {
        // Twelve events at most keep the brute force at 4096 states or fewer. They also let the
        // tests run with order 12 and lose no cut set to the order limit.
        events = pick(3, 12);
        pages = pick(1, 3);
    }
    int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }

    // A gate on page `pg` (0-based) at nesting depth d; `drawn` holds the gate
    // names already defined on this page, in drawing order.
    T gate(int pg, int d, std::vector<std::string>& drawn) {
        // The number is taken before the inputs are drawn, so the first gate drawn is G1, the one
        // the tests analyse, and the gates nested in it get higher numbers.
        const std::string name = nm("G", ++gates);
        const int n = pick(2, d == 0 ? 4 : 3);
        std::vector<T> in;
        ++syms;
        for (int i = 0; i < n; ++i) {
            const int r = pick(0, 9);
            ++syms;
            // A choice that isn't possible falls through to the next: on the last page r = 5 can't
            // be a connector and may become a repeated gate or a new one. Depth 2 and more than 30
            // symbols force events, which ends the recursion. Connectors lead only to later pages,
            // from page index 0 to P2 or beyond, so pages can't form a cycle.
            if (r < 5 || d >= 2 || syms > 30) in.push_back(E(nm("e", pick(1, events))));
            else if (r < 7 && pg + 1 < pages) in.push_back(C(nm("P", pick(pg + 2, pages))));
            else if (r < 8 && !drawn.empty()) in.push_back(Again(drawn[pick(0, int(drawn.size()) - 1)]));
            else in.push_back(gate(pg, d + 1, drawn));
        }
        const int kind = pick(0, 4);
        // Of five kinds two give an OR, two an AND and one a gate that needs 2 to n of its inputs.
        T t = kind < 2 ? G(name, OR, in) : kind < 4 ? G(name, AND, in) : G(name, OR, in, int16_t(pick(2, n)));
        defs[name] = t;
        // A gate joins the list only after its inputs are drawn. Again can therefore never pick a
        // gate that is still being built, and no gate contains itself.
        drawn.push_back(name);
        return t;
    }

    void draw() {
        drawPages([this](int pg, int d, std::vector<std::string>& drawn) { return gate(pg, d, drawn); });
    }

    bool eval(const T& t, const std::map<std::string, bool>& x) const {
        switch (t.kind) {
        case BASIC: return x.at(t.name);
        // pageTop starts with page 2, since no connector leads to page 1: P2 is entry 0 and P3
        // entry 1.
        case CONN: return eval(defs.at(pageTop[std::stoi(t.name.substr(1)) - 2]), x);
        default: break;
        }
        // A gate drawn again carries only its name, so its inputs are taken from defs.
        const T& d = t.in.empty() ? defs.at(t.name) : t;
        int on = 0;
        for (const T& c : d.in) on += eval(c, x) ? 1 : 0;
        if (d.kind == AND) return on == int(d.in.size());
        // An OR without a number has a k below 2 and needs one true input; a gate with k = 2 needs
        // two.
        return on >= std::max<int>(1, d.k);
    }

    // Minimal true sets of the top gate over all states of the events used.
    Cuts bruteForce(const std::string& top) const {
        std::vector<std::string> used;
        std::function<void(const T&)> collect = [&](const T& t) {
            if (t.kind == BASIC) {
                if (std::find(used.begin(), used.end(), t.name) == used.end()) used.push_back(t.name);
                return;
            }
            if (t.kind == CONN) return collect(defs.at(pageTop[std::stoi(t.name.substr(1)) - 2]));
            for (const T& c : (t.in.empty() ? defs.at(t.name) : t).in) collect(c);
        };
        // Only events reached from the top gate are collected, each once. Events of the pool that
        // the tree doesn't use would double the number of states without changing a cut set.
        collect(defs.at(top));
        const int n = int(used.size());
        auto value = [&](unsigned s) {
            std::map<std::string, bool> x;
            for (int i = 0; i < n; ++i) x[used[i]] = (s >> i) & 1u;
            return eval(defs.at(top), x);
        };
        // The gate's value is worked out for all states first, because the test for minimality
        // looks up the states with one event less. Bit i of s is the state of used[i].
        std::vector<char> val(1u << n);
        for (unsigned s = 0; s < (1u << n); ++s) val[s] = value(s);
        Cuts out;
        for (unsigned s = 0; s < (1u << n); ++s) {
            if (!val[s]) continue;
            // Clearing one event at a time is enough, as no gate here turns false when an input
            // becomes true. For AND(OR(a, b), OR(a, c)) with a as bit 0, s = 3 is dropped because
            // s = 1 is already true, while s = 6, {b, c}, stays since 2 and 4 are both false.
            bool minimal = true;
            for (int i = 0; i < n && minimal; ++i)
                if (((s >> i) & 1u) && val[s & ~(1u << i)]) minimal = false;
            if (!minimal) continue;
            NameSet c;
            for (int i = 0; i < n; ++i)
                if ((s >> i) & 1u) c.insert(used[i]);
            out.insert(c);
        }
        return out;
    }
};

TEST_F(Ident, RandomTreesMatchBruteForce) {
    int checked = 0;
    // The loop counts compared trees, not seeds: a tree with too many products is skipped and the
    // next seed takes its place.
    for (unsigned seed = 1; checked < 500; ++seed) {
        SetUp();
        Random r(seed);
        r.draw();
        if (r.products(r.defs.at("G1")) > 5000) continue;  // keep the walks short
        // The seeds go through 0 to 3 passes in turn. The brute force knows no modules, so its
        // result must match the expanded cut sets for each number of passes.
        const int16_t passes = int16_t(seed % 4);
        ASSERT_EQ(run(12, passes, "G1"), 200) << "seed " << seed;
        ASSERT_EQ(th::host().putCount, 1) << "seed " << seed;
        EXPECT_TRUE(storeWellFormed()) << "seed " << seed;
        EXPECT_EQ(expandedCuts(), r.bruteForce("G1")) << "seed " << seed << " passes " << passes;
        ++checked;
    }
}

TEST_F(Ident, RecordsOfRandomTreesReloadAsHandedOver) {
    // Every record an identification hands over is taken back whole, also
    // with nested modules and released module numbers (MODHEAD 0).
    int checked = 0, released = 0;
    for (unsigned seed = 1; checked < 300; ++seed) {
        SetUp();
        Random r(seed);
        r.draw();
        if (r.products(r.defs.at("G1")) > 5000) continue;
        // 1 + seed % 3 gives 1 to 3 passes, never 0, so that each run may form modules.
        ASSERT_EQ(run(12, int16_t(1 + seed % 3), "G1"), 200) << "seed " << seed;
        const th::StoredCutSets s = th::host().stored;
        // A module number below NEXTMOD whose MODHEAD is 0 has been released. The reload must
        // accept such gaps and keep the numbers of the other modules.
        for (int m = 1; m < s.nextmod; ++m) released += s.modhead[m - 1] == 0 ? 1 : 0;
        // The live counters are set to those of an empty store, so the values compared below must
        // come from the reload.
        ft::NCUTSET = 0;
        ft::NEXTMOD = 1;
        ASSERT_EQ(cLoadCutset(), 0) << "seed " << seed;
        ASSERT_EQ(ft::NCUTSET, s.ncutset) << "seed " << seed;
        ASSERT_EQ(ft::NEXTMOD, s.nextmod) << "seed " << seed;
        for (int c = 1; c <= ft::NCUTSET; ++c) {
            ASSERT_EQ(ft::GATEPOS(1, c), s.gatepos[2 * c - 2]) << "seed " << seed;
            ASSERT_EQ(ft::GATEPOS(2, c), s.gatepos[2 * c - 1]) << "seed " << seed;
        }
        for (int m = 1; m < ft::NEXTMOD; ++m) ASSERT_EQ(ft::MODHEAD(m), s.modhead[m - 1]) << "seed " << seed;
        ++checked;
    }
    // Without at least one released number among the 300 records, the case of a gap in the module
    // numbers would go untested.
    EXPECT_GT(released, 0);
}

}  // namespace
