// Checks across pages through cVerifyTree: repeated gate names, page references,
// top events, the gate-name survey, and the limits of its tables.
#include <string>

#include "bridges/Bridges.h"
#include "model/Pagelib.h"
#include "test_verify_fixture.h"
#include "verify/Chk2.h"
#include "verify/Chk5.h"

namespace {

using namespace vt;

struct Cross : VerifyTest {
    // Adds gate `name` of `kind` connected into `out`, with its inputs: an event
    // name, "box:E" (a comment box in front of event E) or "ref:C" (a page
    // connector naming page C). Returns the gate's symbol number.
    static int16_t gate(th::Page& p, int16_t kind, const std::string& name, int16_t out,
                        const std::vector<std::string>& inputs) {
        auto next = [&p] { return static_cast<int16_t>(p.syms.size() + 1); };
        const int16_t g = next();
        p.add(g, kind, name, out);
        for (const std::string& in : inputs) {
            if (in.rfind("box:", 0) == 0) {
                const int16_t b = next();
                p.add(b, 6, "note", g);
                p.add(next(), 3, in.substr(4), b);
            } else if (in.rfind("ref:", 0) == 0) {
                p.add(next(), 8, in.substr(4), g);
            } else {
                p.add(next(), 3, in, g);
            }
        }
        return g;
    }
    // The lines of the gate checks: errors on gate names and their continuations.
    static Lines gateLines(const Lines& all) {
        Lines out;
        for (const std::string& l : all)
            if (l.find("gatename") != std::string::npos || l.find(" occurs as ") != std::string::npos)
                out.push_back(l);
        return out;
    }
};

struct GateCase {
    const char* what;
    bool samePage;  // second drawing on page A too, else on page B
    int16_t kind1;
    std::vector<std::string> in1;
    int16_t kind2;
    std::vector<std::string> in2;
    Lines expected;  // before "Verify finished."
};

TEST_F(Cross, RepeatedGateNames) {
    const GateCase cases[] = {
        {"same inputs in another order", false, 1, {"X", "Y"}, 1, {"Y", "X"}, {}},
        {"an input more", false, 1, {"X", "Y"}, 1, {"X", "Y", "Z"},
         {"Error: Bad use of gatename G",
          "    G  occurs as top of different subtrees on pages A  and B"}},
        {"another input, same page", true, 2, {"X", "Y"}, 2, {"X", "Z"},
         {"Error: Bad use of gatename G", "    G  occurs as top of different subtrees on page A"}},
        {"OR and AND on two pages", false, 1, {"X", "Y"}, 2, {"X", "Y"},
         {"Warning: G occurrs as both AND and  OR gate on page: B", "Error: Bad use of gatename G",
          "    G  occurs as both 'AND' and 'OR' gate on pages A  and B"}},
        {"AND and OR on one page", true, 2, {"X", "Y"}, 1, {"X", "Y"},
         {"Warning: G occurrs as both AND and  OR gate on page: A", "Error: Bad use of gatename G",
          "    G  occurs as both 'AND' and 'OR' gate on page A"}},
        {"a comment box in front of an event is that event", false, 1, {"box:X", "Y"}, 1,
         {"Y", "X"}, {}},
    };
    for (const GateCase& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        th::Page& a = h.addPage("A");
        a.add(1, 2, "TOP");
        gate(a, c.kind1, "G", 1, c.in1);
        if (c.samePage) {
            gate(a, c.kind2, "G", 1, c.in2);
        } else {
            a.add(static_cast<int16_t>(a.syms.size() + 1), 8, "B", 1);
            th::Page& b = h.addPage("B");
            b.add(1, 8, "B");
            gate(b, c.kind2, "G", 1, c.in2);
        }
        Outcome o = run();
        Lines want = c.expected;
        want.push_back("Verify finished.");
        EXPECT_EQ(o.msgs, want);
        EXPECT_EQ(o.nerr, countOf(c.expected, "Error: "));
        EXPECT_EQ(o.nwarn, countOf(c.expected, "Warning: "));
    }
}

TEST_F(Cross, PageReferenceInputIsTheTopOfItsPage) {
    // G on A: a box in front of E, and a reference to page C whose top is H.
    // G on B: E and H. The same inputs. A reference to a missing page adds none.
    th::Page& a = h.addPage("A");
    a.add(1, 2, "TOP");
    gate(a, 1, "G", 1, {"box:E", "ref:C", "ref:Q"});
    a.add(static_cast<int16_t>(a.syms.size() + 1), 8, "B", 1);
    th::Page& b = h.addPage("B");
    b.add(1, 8, "B");
    gate(b, 1, "G", 1, {"E", "H"});
    th::Page& c = h.addPage("C");
    c.add(1, 8, "C");
    gate(c, 1, "H", 1, {"X", "Y"});
    Outcome o = run();
    EXPECT_EQ(o.msgs, (Lines{"Error: Q is referenced from A  but does not exist in the tree",
                             "Verify finished."}));
}

TEST_F(Cross, OnlyTheFirstConflictOfANameIsReported) {
    // Second drawing conflicts; the third (another kind, on B) is not examined.
    th::Page& a = h.addPage("A");
    a.add(1, 2, "TOP");
    gate(a, 1, "G", 1, {"X", "Y"});
    gate(a, 1, "G", 1, {"X", "Z"});
    a.add(static_cast<int16_t>(a.syms.size() + 1), 8, "B", 1);
    th::Page& b = h.addPage("B");
    b.add(1, 8, "B");
    gate(b, 2, "G", 1, {"X", "Y"});
    Outcome o = run();
    EXPECT_EQ(o.msgs, (Lines{"Warning: G occurrs as both AND and  OR gate on page: B",
                             "Error: Bad use of gatename G",
                             "    G  occurs as top of different subtrees on page A",
                             "Verify finished."}));
    // Passes 1, 3 and 7 read both pages; the gate checks stop after page A.
    EXPECT_EQ(h.count("GetPage"), 7);
}

TEST_F(Cross, NamesDrawnOnceAreNotReadAgain) {
    th::Page& a = h.addPage("A");
    a.add(1, 2, "TOP");
    gate(a, 1, "G", 1, {"X", "Y"});
    a.add(static_cast<int16_t>(a.syms.size() + 1), 8, "B", 1);
    th::Page& b = h.addPage("B");
    b.add(1, 8, "B");
    gate(b, 1, "H", 1, {"X", "Y"});
    Outcome o = run();
    EXPECT_EQ(o.msgs, (Lines{"Verify finished."}));
    EXPECT_EQ(h.count("GetPage"), 6);
}

TEST_F(Cross, CancelInTheGateChecksAbandonsOnlyThatName) {
    // G and K both conflict on page A. Polls 0..6 lead to pass 5; poll 7 is the
    // first read for G (cancelled), poll 8 the first read for K.
    th::Page& a = h.addPage("A");
    a.add(1, 2, "TOP");
    gate(a, 1, "G", 1, {"X", "Y"});
    gate(a, 1, "G", 1, {"X", "Z"});
    gate(a, 1, "K", 1, {"X", "Y"});
    gate(a, 2, "K", 1, {"X", "Y"});
    h.cancelAnswers = {0, 0, 0, 0, 0, 0, 0, -1, 0};
    Outcome o = run();
    EXPECT_EQ(o.msgs, (Lines{"Warning: K occurrs as both AND and  OR gate on page: A",
                             "Error: Bad use of gatename K",
                             "    K  occurs as both 'AND' and 'OR' gate on page A",
                             "Verify finished."}));
    EXPECT_EQ(h.texts("ShowProgress").back(), "100");
}

TEST_F(Cross, GateWithFortyEightInputsIsComparedWhole) {
    struct Case {
        const char* what;
        bool lastDiffers;
        Lines expected;
    };
    const Case cases[] = {
        {"same 48 inputs, reversed", false, {}},
        {"only the 48th input differs", true,
         {"Error: Bad use of gatename G",
          "    G  occurs as top of different subtrees on pages A  and B"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        std::vector<std::string> in1, in2;
        for (int i = 1; i <= 48; ++i) in1.push_back("E" + std::to_string(i));
        in2.assign(in1.rbegin(), in1.rend());
        if (c.lastDiffers) in2.front() = "F";
        gate(h.addPage("A"), 1, "G", 0, in1);
        gate(h.addPage("B"), 1, "G", 0, in2);
        ASSERT_EQ(h.pages[0].syms.size(), 49u);
        Outcome o = run();
        EXPECT_EQ(gateLines(o.msgs), c.expected);
    }
}

struct RefCase {
    const char* what;
    std::function<void(Cross&)> draw;
    Lines expected;  // before "Verify finished."
};

TEST_F(Cross, PageReferencesAndTopEvents) {
    const RefCase cases[] = {
        {"a single page", [](Cross& t) { t.cleanPage("A"); }, {}},
        {"a reference to a missing page",
         [](Cross& t) {
             t.h.addPage("A").add(1, 1, "TOP").add(2, 8, "B", 1).add(3, 8, "C", 1).add(4, 3, "X", 1);
             gate(t.h.addPage("B").add(1, 8, "B"), 1, "G2", 1, {"X", "Y"});
         },
         {"Error: C is referenced from A  but does not exist in the tree"}},
        {"a reference whose identifier is blank",
         [](Cross& t) {
             t.h.addPage("A").add(1, 1, "TOP").add(2, 8, "    X", 1).add(3, 3, "Y", 1);
         },
         {"Error: **** is referenced from A  but does not exist in the tree"}},
        {"two pages referred to by none",
         [](Cross& t) {
             t.cleanPage("A");
             t.cleanPage("B", "T2");
         },
         {"Error: Page B  is not referenced from others", "    Page A  is not referenced from others",
          "Error: Duplicate top event T2  found on page B",
          "    First top event found was TOP  on page A"}},
        {"three pages referred to by none, a long first top name",
         [](Cross& t) {
             t.cleanPage("A", "ABCDEFGHIJKLMNOP");
             t.cleanPage("B", "T2");
             t.cleanPage("C", "T3");
         },
         {"Error: Page B  is not referenced from others", "    Page A  is not referenced from others",
          "Error: Page C  is not referenced from others",
          "Error: Duplicate top event T2  found on page B",
          "    First top event found was ABCDEFGHIJKLMNOP  on page A",
          "Error: Duplicate top event T3  found on page C"}},
        {"a page that refers to itself is referenced",
         [](Cross& t) {
             t.cleanPage("A");
             gate(t.h.addPage("B").add(1, 8, "B"), 1, "G2", 1, {"ref:B", "X"});
         },
         {}},
        {"a page connector without output is no top event",
         [](Cross& t) { t.cleanPage("A").add(4, 8, "Z"); },
         {"Error: Z is not connected, page A"}},
    };
    for (const RefCase& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        c.draw(*this);
        Outcome o = run();
        Lines want = c.expected;
        want.push_back("Verify finished.");
        EXPECT_EQ(o.msgs, want);
        EXPECT_EQ(o.nerr, countOf(c.expected, "Error: "));
    }
}

TEST_F(Cross, AndOrWarningComparesWithThePreviousDrawing) {
    struct Case {
        std::vector<int16_t> kinds;  // kind of G on pages A, B, C
        Lines warnings;
    };
    const Case cases[] = {
        {{2, 1, 1}, {"Warning: G occurrs as both AND and  OR gate on page: B"}},
        {{2, 1, 2},
         {"Warning: G occurrs as both AND and  OR gate on page: B",
          "Warning: G occurrs as both AND and  OR gate on page: C"}},
    };
    for (const Case& c : cases) {
        SetUp();
        const char* ids[] = {"A", "B", "C"};
        for (int i = 0; i < 3; ++i) gate(h.addPage(ids[i]), c.kinds[i], "G", 0, {"X", "Y"});
        Outcome o = run();
        EXPECT_EQ(starting(o.msgs, "Warning: "), c.warnings);
        EXPECT_EQ(o.nwarn, static_cast<int16_t>(c.warnings.size()));
    }
}

TEST_F(Cross, SurveyFillsTheGateNameTableAndTopNames) {
    // A: no head connector. B: head -> comment box -> AND gate G. C: head -> event E.
    // D: two nameless gates.
    th::Page& a = h.addPage("A", "stale");
    a.add(1, 1, "TOP");
    gate(a, 1, "G", 1, {"X", "Y"});
    a.add(static_cast<int16_t>(a.syms.size() + 1), 8, "B", 1);
    th::Page& b = h.addPage("B");
    b.add(1, 8, "B").add(2, 6, "note", 1);
    gate(b, 2, "G", 2, {"X", "Y"});
    h.addPage("C").add(1, 8, "C").add(2, 3, "E", 1);
    th::Page& d = h.addPage("D", "stale");
    d.add(1, 1, "").add(2, 1, "", 1).add(3, 3, "X", 1).add(4, 3, "Y", 2).add(5, 3, "Z", 2);
    knowAll();
    ft::BASEOPEN();
    std::vector<ft::Name> names(ft::IGATMX);
    std::vector<int16_t> kinds(ft::IGATMX), uses(ft::IGATMX);
    ft::INICHECK(names.data(), kinds.data(), uses.data());
    ASSERT_EQ(ft::NGNAME, 3);
    EXPECT_EQ(ft::NGDISTINCT, 3);
    auto text = [](const ft::Name& n) { return th::Host::trim(std::string(n.data(), 16)); };
    EXPECT_EQ(text(names[0]), "TOP");
    EXPECT_EQ(text(names[1]), "G");
    EXPECT_EQ(text(names[2]), "");
    EXPECT_EQ(uses[0], 1);
    EXPECT_EQ(uses[1], 2);
    EXPECT_EQ(uses[2], 2);
    EXPECT_EQ(kinds[1], 2);  // the kind of the last drawing
    EXPECT_EQ(text(ft::TOPNAME(1)), "");
    EXPECT_EQ(text(ft::TOPNAME(2)), "G");
    EXPECT_EQ(ft::TOPKIND(2), 'G');
    EXPECT_EQ(text(ft::TOPNAME(3)), "E");
    EXPECT_EQ(ft::TOPKIND(3), 'B');
    EXPECT_EQ(text(ft::TOPNAME(4)), "");
    // Page A's list holds its one reference, to B.
    ASSERT_GT(ft::PREFHEAD(1), 0);
    EXPECT_EQ(std::string(ft::REFPAGE(ft::PREFHEAD(1)).data(), 1), "B");
    EXPECT_EQ(ft::REFNEXT(ft::PREFHEAD(1)), 0);
}

TEST_F(Cross, TooManyPageReferences) {
    // 18 pages, each a gate over 48 connectors to page P1: 864 references.
    // Pages 17 and 18 no longer fit; the second warning repeats the first line.
    for (int p = 1; p <= 18; ++p) {
        th::Page& pg = h.addPage("P" + std::to_string(p));
        pg.add(1, 1, "G" + std::to_string(p));
        for (int i = 2; i <= 49; ++i) pg.add(static_cast<int16_t>(i), 8, "P1", 1);
    }
    Outcome o = run();
    EXPECT_EQ(starting(o.msgs, "Warning: "), (Lines{"Warning: Too many references"}));
    EXPECT_EQ(o.nwarn, 2);
    EXPECT_EQ(ft::NREF, 800);
    EXPECT_EQ(countOf(o.msgs, "Error: P1 is referenced"), 0);
}

TEST_F(Cross, ReferencesOfAnEarlierVerificationAreForgotten) {
    // First: A refers to B. Then A cannot be read and page Y refers to Q, which
    // takes the entry that A's list used.
    th::Page& a = h.addPage("A");
    a.add(1, 1, "TOP").add(2, 8, "B", 1).add(3, 3, "X", 1);
    gate(h.addPage("B").add(1, 8, "B"), 1, "G2", 1, {"X", "Y"});
    ASSERT_EQ(run().msgs, (Lines{"Verify finished."}));
    h.reset();
    h.pages.clear();
    th::Page& a2 = h.addPage("A");
    a2.add(1, 1, "TOP").add(2, 3, "X", 1).add(3, 3, "Z", 1);
    a2.countOverride = 50;
    h.addPage("Y").add(1, 1, "TOP").add(2, 8, "Q", 1).add(3, 3, "X", 1);
    Outcome o = run();
    EXPECT_EQ(o.msgs, (Lines{"Error: Error reading page A",
                             "Error: Q is referenced from Y  but does not exist in the tree",
                             "Error: Page Y  is not referenced from others",
                             "    Page A  is not referenced from others", "Verify finished."}));
}

TEST_F(Cross, GateNameTableHoldsAThousandNames) {
    // 980 gates on pages P1..P20, 20 more on P21: the table is full. On P21 the
    // unrecorded name U is drawn as OR and AND, the recorded G1_1 again as AND.
    for (int p = 1; p <= 21; ++p) {
        th::Page& pg = h.addPage("P" + std::to_string(p));
        const int n = p <= 20 ? 49 : 20;
        for (int i = 1; i <= n; ++i)
            pg.add(static_cast<int16_t>(i), 1, "G" + std::to_string(p) + "_" + std::to_string(i));
        if (p == 21) pg.add(21, 1, "U").add(22, 2, "U").add(23, 2, "G1_1");
    }
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        Outcome o = run();
        EXPECT_EQ(o.rc, 100);
        EXPECT_EQ(countOf(o.msgs, "Error: MEMORY OVERFLOW, REDUCE THE FAULT TREE BEFORE PROCEEDING!"),
                  1);
        EXPECT_EQ(starting(o.msgs, "Warning: "),
                  (Lines{"Warning: G1_1 occurrs as both AND and  OR gate on page: P21"}));
        EXPECT_EQ(gateLines(o.msgs),
                  (Lines{"Error: Bad use of gatename G1_1",
                         "    G1_1  occurs as both 'AND' and 'OR' gate on pages P1  and P21"}));
        EXPECT_EQ(ft::NGNAME, 1000);
        EXPECT_EQ(ft::NGDISTINCT, 1000);
    }
}

TEST_F(Cross, CommentBoxChainsThatLoopAreGivenUp) {
    // head H -> box 2 -> box 3 -> gate G over X, Y; then box 3's input is made box 2.
    h.addPage("P1").add(1, 8, "H").add(2, 6, "b", 1).add(3, 6, "b", 2).add(4, 1, "G", 3)
        .add(5, 3, "X", 4).add(6, 3, "Y", 4);
    ft::BASEOPEN();
    ft::ERASEP();
    int16_t st = -1;
    ft::ReadPage(ft::PAGEID(1).data(), st);
    ASSERT_EQ(st, 0);
    ft::OFHUPDATE(1);
    EXPECT_EQ(th::Host::trim(std::string(ft::TOPNAME(1).data(), 16)), "G");
    ft::InNames list{};
    int16_t n = -1;
    ft::FILLTBL(list, n, ft::FIRSTIN(1));
    EXPECT_EQ(n, 1);
    ft::LINK(1, ft::FIRSTIN(3)) = 2;
    ft::OFHUPDATE(1);
    EXPECT_EQ(th::Host::trim(std::string(ft::TOPNAME(1).data(), 16)), "");
    ft::FILLTBL(list, n, ft::FIRSTIN(1));
    EXPECT_EQ(n, 0);
}

}  // namespace
