// Tree builder and k-out-of-n expansion: numbering, records, page connectors,
// comment boxes, the drawing errors and the capacity limits.
#include <string>
#include <vector>

#include "test_formation.h"

namespace {

using namespace ft;
using fx::E8;
using fx::GateDef;
using Builder = fx::Formation;

// Draws small fault trees as pages on the test host, forms them and compares the result as text or
// position by position. form() reads the page list and runs FORMTR, which fills the gate and event
// numbers, the records in TREE and their start positions in GATEPOS; tree() turns these back into
// names. Status 0 means a formed tree, 4 a drawing error and 8 an overflow, and the error cases
// also compare the exact message, in which this helper expects names padded to full width. A few
// tests at the end of the capacity checks skip the drawing and set the tables by hand to call
// single routines. Tests with several cases call SetUp() again, because pages, tables and messages
// are global.
std::string e4b(const std::string& page4, const std::string& gate16) {
    return "Error: ERROR ON PAGE \"" + page4 + "\"   GATE \"" + gate16 +
           "\" HAS ONLY ONE OUTPUT GATE/EVENT";
}

TEST_F(Builder, OnePageNumbersTopGateFirstThenSlotAndInputOrder) {
    auto& p = th::host().addPage("P1");
    p.add(1, 2, "G1", 3).add(2, 3, "A", 3).add(3, 1, "TOP").add(4, 3, "B", 1);
    p.add(5, 3, "C", 1).add(6, 1, "G2", 1).add(7, 3, "D", 6).add(8, 3, "E", 6);
    ASSERT_EQ(form(), 0);
    ASSERT_EQ(NGATE, 3);
    ASSERT_EQ(NBASIC, 5);
    EXPECT_EQ(gateName(1), "TOP");
    EXPECT_EQ(gateName(2), "G1");
    EXPECT_EQ(gateName(3), "G2");
    std::vector<std::string> ev;
    for (int e = 1; e <= NBASIC; ++e) ev.push_back(eventName(e));
    // Events are numbered as their gate is formed: B and C with G1, then A with TOP, then D and E
    // with G2, although A sits in a lower slot than B.
    EXPECT_EQ(ev, (std::vector<std::string>{"B", "C", "A", "D", "E"}));
    // G1 (slot 1) is formed first, then TOP, then G2; gate inputs before events.
    const std::vector<int16_t> rec{2, 1, 1, 2, 3, 1, 2, 1, 0, 1, 1, 2, 3, 3, 0, 0, 2, 4, 5};
    // A record is gate number, type (1 for AND), count of gate inputs, count of event inputs, then
    // the inputs. 2,1,1,2,3,1,2 at positions 1 to 7 is G1 as an AND of gate 3 and events 1 and 2.
    // TOP follows at 8 to 13 and G2 at 14 to 19, so NTREE, the next free position, is 20.
    for (int i = 0; i < int(rec.size()); ++i) EXPECT_EQ(TREE(i + 1), rec[i]) << "position " << i + 1;
    EXPECT_EQ(NTREE, 20);
    EXPECT_EQ(GATEPOS(1, 1), 8);
    EXPECT_EQ(GATEPOS(1, 2), 1);
    EXPECT_EQ(GATEPOS(1, 3), 14);
    EXPECT_FALSE(HOUSEFLAG);
    EXPECT_TRUE(messages().empty());
}

TEST_F(Builder, FirstDrawingOfAGateDefinesItAndConnectorsBringTheirPagesTop) {
    draw("P1", {{"TOP", "OR", {"G5", ">P2"}}, {"G5", "AND", {"B", "C"}}});
    // ">P2" stands for X, the top name of that page, and P2's own drawing of G5 has to leave the
    // record from P1 as it is.
    draw("P2", {{"X", "OR", {"G5", "D"}}, {"G5", "OR", {"E", "F", "H1"}}}, "X");
    ASSERT_EQ(form(), 0);
    EXPECT_EQ(tree(), "TOP=OR(G5,X;) G5=AND(;B,C) X=OR(G5;D)");
    EXPECT_EQ(NBASIC, 6);     // E, F and H1 are numbered although no record has them
    EXPECT_TRUE(HOUSEFLAG);  // and the house symbol is seen
    EXPECT_TRUE(messages().empty());
}

TEST_F(Builder, ConnectorToAPageWhoseTopIsAGateOrAnEvent) {
    draw("P1", {{"TOP", "OR", {">P2", ">P3", "A"}}});
    draw("P2", {{"G7", "AND", {"B", "C"}}}, "G7");
    // Top kind 'B' makes the connector bring an event: E9 is listed behind the semicolon, ahead of
    // A as drawn, and gets no gate record.
    auto& p3 = th::host().addPage("P3", "E9", 'B');
    p3.add(1, 3, "E9", 2).add(2, 8, "");
    ASSERT_EQ(form(), 0);
    EXPECT_EQ(tree(), "TOP=OR(G7;E9,A) G7=AND(;B,C)");
}

struct InputCase {
    const char* what;
    std::vector<GateDef> gates;  // on page P1, the first being TOP
    std::string tree;            // formed tree, or empty when E4b is expected
};

// What counts is the number of inputs left after boxes are followed and empty ones dropped; a
// single one is the error. A gate of kind 7 or 10 is not taken as an input but still gets its own
// record. The kind 10 gate shows as OR only because show() writes OR for every type other than 1.
TEST_F(Builder, InputsThroughBoxesConnectorsAndIgnoredKinds) {
    const std::vector<InputCase> cases = {
        {"box chain above an event", {{"TOP", "OR", {"~~A", "B"}}}, "TOP=OR(;A,B)"},
        {"box without input skipped", {{"TOP", "OR", {"~", "A", "B"}}}, "TOP=OR(;A,B)"},
        {"connector to a missing page", {{"TOP", "OR", {">P9", "A", "B"}}}, "TOP=OR(;A,B)"},
        {"kind 7 input ignored",
         {{"TOP", "OR", {"G", "A", "B"}}, {"G", "K7", {"C", "D"}}},
         "TOP=OR(;A,B) G=AND(;C,D)"},
        {"kind 10 input ignored",
         {{"TOP", "OR", {"G", "A", "B"}}, {"G", "K10", {"C", "D"}}},
         "TOP=OR(;A,B) G=OR(;C,D)"},
        {"box above one event", {{"TOP", "OR", {"~A"}}}, ""},
        {"missing page and one event", {{"TOP", "OR", {">P9", "A"}}}, ""},
        {"box without input and one event", {{"TOP", "OR", {"~", "A"}}}, ""},
    };
    for (const InputCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the pages, tables and messages of the former case, which would otherwise be
        // formed along with this one.
        SetUp();
        draw("P1", c.gates);
        int16_t st = form();
        if (c.tree.empty()) {
            EXPECT_EQ(st, 4);
            EXPECT_EQ(messages(), std::vector<std::string>{e4b("P1  ", "TOP             ")});
        } else {
            EXPECT_EQ(st, 0);
            EXPECT_EQ(tree(), c.tree);
        }
    }
}

// Kind 7 gives type 1, like an AND; the other kinds give kind minus one. -32768 has no smaller
// 16-bit value and stays as it is instead of wrapping round to 32767.
TEST_F(Builder, KindSevenAndOtherKindsFormGatesOfTypeKindMinusOne) {
    const std::vector<std::pair<int, int>> kinds = {
        {2, 1}, {7, 1}, {9, 8}, {300, 299}, {-5, -6}, {-32768, -32768}, {32767, 32766}};
    for (auto [kind, type] : kinds) {
        SCOPED_TRACE(kind);
        SetUp();
        // G is not an input of TOP, yet it is drawn and therefore has to be formed.
        draw("P1", {{"TOP", "OR", {"C", "D"}}, {"G", "K" + std::to_string(kind), {"A", "B"}}});
        ASSERT_EQ(form(), 0);
        int g = gateOf("G");
        ASSERT_GT(g, 0);
        EXPECT_EQ(TREE(GATEPOS(1, g) + 1), type);
    }
}

// Twenty inputs pass and twenty-one do not, for events and gates alike. The count has to be
// checked before any input gets a number, so NBASIC stays 0, NTREE stays at its first position and
// NGATE counts TOP alone.
TEST_F(Builder, TooManyInputsEndsBeforeAnythingIsStored) {
    std::vector<std::string> ev, gt;
    std::vector<GateDef> gates = {{"TOP", "AND", {}}};
    for (int i = 1; i <= 21; ++i) {
        ev.push_back("E" + std::to_string(i));
        gt.push_back("G" + std::to_string(i));
    }
    const std::string e4a = "Error: ERROR ON PAGE \"P1  \"  TOO MANY INPUT TO GATE TOP";

    draw("P1", {{"TOP", "AND", ev}});
    EXPECT_EQ(form(), 4);
    EXPECT_EQ(messages(), std::vector<std::string>{e4a});
    EXPECT_EQ(NBASIC, 0);
    EXPECT_EQ(NTREE, 1);

    SetUp();
    // The 21 names need definitions of their own, since draw() would take an undefined name for an
    // event.
    for (const std::string& g : gt) gates.push_back({g, "AND", {}});
    gates[0].inputs = gt;
    draw("P1", gates);
    EXPECT_EQ(form(), 4);
    EXPECT_EQ(messages(), std::vector<std::string>{e4a});
    EXPECT_EQ(NGATE, 1);

    SetUp();
    ev.pop_back();
    draw("P1", {{"TOP", "AND", ev}});
    EXPECT_EQ(form(), 0);
    EXPECT_EQ(NBASIC, 20);
    EXPECT_EQ(TREE(GATEPOS(1, 1) + 3), 20);
}

// The limit reached here is on occurrences, not on names: 25 pages of 48 events make 1200
// occurrences, while NBASIC ends at the 600 distinct events.
TEST_F(Builder, EventOccurrencesAboveCapacityEndWithOverflow) {
    // 600 distinct events, each drawn twice, on pages of 48 events; the
    // first page also holds the top gate over two of them.
    std::vector<std::string> order;
    for (int r = 0; r < 2; ++r)
        for (int i = 1; i <= 600; ++i) order.push_back("E" + std::to_string(i));
    for (int pg = 0; pg < 25; ++pg) {
        th::Page& p = th::host().addPage("P" + std::to_string(pg + 1), pg == 0 ? "" : "X");
        int16_t n = 0;
        if (pg == 0) p.add(++n, 1, "TOP");
        // Two events go to the top gate, which keeps it clear of the single-input error; the
        // others have no output.
        for (int i = 0; i < 48; ++i) p.add(++n, 3, order[pg * 48 + i], pg == 0 && i < 2 ? 1 : 0);
    }
    EXPECT_EQ(form(), 8);
    EXPECT_EQ(NBASIC, 600);
    EXPECT_EQ(messages(), std::vector<std::string>{E8});
}

TEST_F(Builder, TopPageWithBlankTopNameIsMovedFirst) {
    draw("A1", {{"G1", "AND", {"A", "B"}}}, "G1");
    draw("A2", {{"G2", "AND", {"C", "D"}}}, "G2");
    draw("TP", {{"TOP", "OR", {">A1", ">A2"}}}, std::string(16, ' '));
    ASSERT_EQ(form(), 0);
    // The top page changes places with the first one, so A1, A2, TP becomes TP, A2, A1. The gates
    // are still numbered in the order of TOP's connectors, G1 before G2.
    EXPECT_EQ(std::string(PAGEID(1).data(), 2), "TP");
    EXPECT_EQ(std::string(PAGEID(2).data(), 2), "A2");
    EXPECT_EQ(std::string(PAGEID(3).data(), 2), "A1");
    EXPECT_EQ(TOPNAME(1), (Name{' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
                                ' ', ' ', ' '}));
    EXPECT_EQ(std::string(TOPNAME(3).data(), 3), std::string("G1\0", 3));
    EXPECT_EQ(TOPKIND(1), ' ');
    EXPECT_EQ(TOPKIND(3), 'G');
    EXPECT_EQ(tree(), "TOP=OR(G1,G2;) G1=AND(;A,B) G2=AND(;C,D)");
}

TEST_F(Builder, FormationClearsPositionsOfTheTreeBefore) {
    GATEPOS.fill(7);  // left by an earlier tree or cut set store
    draw("P1", {{"TOP", "OR", {">P2", "A"}}});
    draw("P2", {{"Y", "AND", {"B", "C"}}}, "G9");  // the page does not draw its top G9
    ASSERT_EQ(form(), 0);
    // The connector gives G9 a number, but no page draws it, so it has no record. Its position has
    // to be 0; with the old 7 left in place, show() would read a record from the middle of the
    // table.
    EXPECT_EQ(tree(), "TOP=OR(G9;A) G9=- Y=AND(;B,C)");
    int g9 = gateOf("G9");
    ASSERT_GT(g9, 0);
    EXPECT_EQ(GATEPOS(1, g9), 0);
    EXPECT_EQ(GATEPOS(2, g9), 0);
    // Clearing goes beyond the gates in use, up to the last entry of both rows.
    EXPECT_EQ(GATEPOS(1, NGATE + 1), 0);
    EXPECT_EQ(GATEPOS(2, MAXPOS), 0);
}

TEST_F(Builder, RefusedPageEndsWithItsReadStatus) {
    draw("P1", {{"TOP", "OR", {">P2", "A"}}});
    th::Page& p2 = th::host().addPage("P2", "G7");
    p2.countOverride = 50;
    // The status of the failed page read comes through unchanged, distinct from 4 for drawing
    // errors and 8 for overflow.
    EXPECT_EQ(form(), 2);
    EXPECT_EQ(messages(), std::vector<std::string>{
                              "Error: Error after reading from fault tree page on file."});
}

// Direct checks of the capacity tests: nothing is written past a table.
TEST_F(Builder, StoreAndChildListRefuseBeyondCapacity) {
    // Fills the gate table with internal numbers, which are negative and so match no host name.
    for (int i = 1; i <= IGATMX; ++i) NAMEL1(i) = int16_t(-i);
    NGATE = IGATMX;
    Name nm;
    FLDSET(nm, "NEW");
    EXPECT_EQ(STORE(nm, NAMEL1, NGATE, 0), 0);
    EXPECT_EQ(NGATE, IGATMX);
    EXPECT_EQ(NAMEL1(IGATMX), -IGATMX);
    FLDSET(nm, "OLD");
    NAMEL1(IGATMX) = th::host().number("OLD");
    // A full table refuses new names only; a name already stored is still found, here in the last
    // entry.
    EXPECT_EQ(STORE(nm, NAMEL1, NGATE, 0), IGATMX);

    NameList gates{}, events{};
    FLDSET(SYMNAME(1), "G");
    FLDSET(SYMNAME(2), "E");
    for (int kind : {2, 3, 8}) {
        // Both lists are full, so whichever one the kind leads to must refuse: kind 2 adds a gate,
        // kind 3 an event, and kind 8 the top of page "E", an event by its top kind 'B'.
        int16_t ng = MAXINPUT, ne = MAXINPUT;
        bool ok = true;
        NPAGES = 1;
        FLDSET(PAGEID(1).data(), PAGESIZE, "E");  // kind 8 named "E" finds page "E"
        TOPKIND(1) = kind == 8 ? 'B' : 'G';
        CHILDLIST(int16_t(kind), int16_t(kind == 2 ? 1 : 2), ng, ne, gates, events, ok);
        EXPECT_FALSE(ok) << kind;
        EXPECT_EQ(ng, MAXINPUT);
        EXPECT_EQ(ne, MAXINPUT);
    }
}

TEST_F(Builder, RecordsEndBeforePosition31950) {
    NameList gates{}, events{};
    FLDSET(events(1), "A");
    FLDSET(events(2), "B");
    bool ok = true;
    NTREE = 31949;
    // The two inputs would take positions 31949 and 31950. The refusal has to come before the
    // events are numbered, so NBASIC stays 0.
    HANDLECHILDREN(0, 2, gates, events, ok);  // would end at 31950
    EXPECT_FALSE(ok);
    EXPECT_EQ(NTREE, 31949);
    EXPECT_EQ(NBASIC, 0);
    // ok is still false from the refusal, so the call has to set it to true itself.
    HANDLECHILDREN(0, 1, gates, events, ok);  // ends at 31949
    EXPECT_TRUE(ok);
    EXPECT_EQ(NTREE, 31950);
    EXPECT_EQ(TREE(31949), 1);
}

TEST_F(Builder, CommentBoxChainsEndAtALoopOrAMissingInput) {
    NEXTSYM = 4;
    KIND(1) = 6;  // boxes 1 and 2 are each other's input
    KIND(2) = 6;
    KIND(3) = 3;
    // FIRSTIN gives the number of a link entry, and LINK(1, n) the symbol that entry leads to. Box
    // 1 thus leads to box 2 and back, and a walk without a loop check would not end.
    FIRSTIN(1) = 1;
    LINK(1, 1) = 2;
    FIRSTIN(2) = 2;
    LINK(1, 2) = 1;
    EXPECT_EQ(THROUGHBOX(1), 0);
    LINK(1, 2) = 3;  // box 1 -> box 2 -> event 3
    EXPECT_EQ(THROUGHBOX(1), 3);
    FIRSTIN(2) = 0;
    EXPECT_EQ(THROUGHBOX(1), 0);
    // A symbol that is not a box is its own answer.
    EXPECT_EQ(THROUGHBOX(3), 3);
}

TEST_F(Builder, NextSubsetInLexicographicOrder) {
    Subset a{};
    bool more = false;
    std::vector<std::string> seen;
    // more = false asks for the first subset; afterwards each call advances a in place, and more
    // turns false with the last one. The bound of 10 ends the loop if that fails to happen, as
    // only 6 subsets exist.
    do {
        NEXKSB(4, 2, a, more);
        seen.push_back(std::to_string(a(1)) + std::to_string(a(2)));
    } while (more && seen.size() < 10);
    EXPECT_EQ(seen, (std::vector<std::string>{"12", "13", "14", "23", "24", "34"}));
    more = false;
    // With k = n there is one subset, so more is false at once, and the 3 and 4 left in a have to
    // be replaced.
    NEXKSB(3, 3, a, more);
    EXPECT_FALSE(more);
    EXPECT_EQ(a(1) * 100 + a(2) * 10 + a(3), 123);
}

struct KoonCase {
    const char* what;
    std::vector<GateDef> gates;
    std::string result;  // formed tree, or the message of the error
};

// Every choice of k inputs becomes an AND gate with an internal name, numbered on across gates,
// and the k-out-of-n gate becomes the OR over them: 2 of 3 gives three, 3 of 3 gives one. In the
// last case X is of kind 7 and adds no child, so four drawn inputs leave three children and the
// counts disagree.
TEST_F(Builder, KOutOfNGatesBecomeAnOrOverAndGates) {
    const std::vector<KoonCase> cases = {
        {"2 of 3",
         {{"TOP", "2/3", {"A", "B", "D"}}},
         "TOP=OR(@1,@2,@3;) @1=AND(;A,B) @2=AND(;A,D) @3=AND(;B,D)"},
        {"3 of 3", {{"TOP", "3/3", {"A", "B", "D"}}}, "TOP=OR(@1;) @1=AND(;A,B,D)"},
        {"1 of 3 is a plain OR", {{"TOP", "1/3", {"A", "B", "D"}}}, "TOP=OR(;A,B,D)"},
        {"through a comment box",
         {{"TOP", "2/3", {"A", "~B", "D"}}},
         "TOP=OR(@1,@2,@3;) @1=AND(;A,B) @2=AND(;A,D) @3=AND(;B,D)"},
        {"names continue over two gates",
         {{"TOP", "OR", {"K1", "K2"}}, {"K1", "2/3", {"A", "B", "C"}}, {"K2", "2/3", {"D", "E", "F"}}},
         "TOP=OR(K1,K2;) K1=OR(@1,@2,@3;) K2=OR(@4,@5,@6;) @1=AND(;A,B) @2=AND(;A,C) "
         "@3=AND(;B,C) @4=AND(;D,E) @5=AND(;D,F) @6=AND(;E,F)"},
        {"4 of 3", {{"TOP", "4/3", {"A", "B", "D"}}}, "Error: Internal error in k oo n handle. k>n"},
        {"k far above n",
         {{"TOP", "32767/3", {"A", "B", "D"}}},
         "Error: Internal error in k oo n handle. k>n"},
        {"an input that adds nothing",
         {{"TOP", "2/3", {"A", "B", "X", "D"}}, {"X", "K7", {"C", "E"}}},
         "Error: Internal error in k oo n. #Children not equal n"},
    };
    for (const KoonCase& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        draw("P1", c.gates);
        int16_t st = form();
        // The expected text itself selects the branch: one starting with "Error" is a message,
        // anything else a tree.
        if (c.result.rfind("Error", 0) == 0) {
            EXPECT_EQ(st, 4);
            EXPECT_EQ(messages(), std::vector<std::string>{c.result});
        } else {
            EXPECT_EQ(st, 0);
            EXPECT_EQ(tree(), c.result);
            EXPECT_TRUE(messages().empty());
        }
    }
}

TEST_F(Builder, KOutOfNWithGateAndEventInputs) {
    auto& p = th::host().addPage("P1");
    p.add(1, 1, "TOP", 0, 2).add(2, 2, "G1", 1).add(3, 3, "E1", 1).add(4, 2, "G2", 1);
    p.add(5, 3, "A", 2).add(6, 3, "B", 2).add(7, 3, "C", 4).add(8, 3, "D", 4);
    ASSERT_EQ(form(), 0);
    // Subsets follow the drawing order G1, E1, G2, which puts G1 with E1 ahead of G1 with G2.
    // Within a record the gates still come first, so the pair E1 and G2 shows as (G2;E1).
    EXPECT_EQ(tree(),
              "TOP=OR(@1,@2,@3;) @1=AND(G1;E1) @2=AND(G1,G2;) @3=AND(G2;E1) G1=AND(;A,B) "
              "G2=AND(;C,D)");
    // Internal gates are stored under negative numbers, @1 as -1, and share the gate numbering
    // with the drawn ones.
    EXPECT_EQ(NAMEL1(2), -1);
    EXPECT_EQ(NAMEL1(4), -3);
}

// A k-out-of-n gate TOP over ng gate inputs (undrawn gates) and ne events.
std::vector<GateDef> koon(const std::string& type, int ng, int ne) {
    std::vector<GateDef> gates = {{"TOP", type, {}}};
    for (int i = 1; i <= ng; ++i) {
        // Without a definition draw() would turn the name into an event and the gate inputs would
        // be lost.
        gates.push_back({"G" + std::to_string(i), "AND", {}});
        gates[0].inputs.push_back("G" + std::to_string(i));
    }
    for (int i = 1; i <= ne; ++i) gates[0].inputs.push_back("E" + std::to_string(i));
    return gates;
}

TEST_F(Builder, FortyOneInputEntriesEndWithE4d) {
    auto gates = koon("2/40", 20, 20);
    // The kind 7 symbol is a 41st input entry that adds no child, while the gate and event lists
    // stay within their limit of 20 each.
    gates[0].inputs.push_back("!X");
    draw("P1", gates);
    EXPECT_EQ(form(), 4);
    EXPECT_EQ(messages(),
              std::vector<std::string>{"Error: Internal error in k oo n. #Children not equal n"});
}

TEST_F(Builder, CombinationsBeyondCapacityEndBeforeAnyGateIsMade) {
    // C(26, 5) = 65780 (244 in 16 bits), C(40, 20) = 137846528820 gates; C(40, 38) =
    // 780 gates fit, but their records need 1 + 4 + 780 + 780 * 42 = 33545 positions.
    for (const auto& gates :
         {koon("5/26", 13, 13), koon("20/40", 20, 20), koon("38/40", 20, 20)}) {
        // The number of combinations has to be judged at full width, since 65780 cut to 16 bits
        // would pass as 244. For 38 of 40, each AND record takes 4 + 38 = 42 positions, so the
        // gates fit but the records do not.
        SetUp();
        draw("P1", gates);
        EXPECT_EQ(form(), 8);
        EXPECT_EQ(messages(), std::vector<std::string>{E8});
        // Only TOP has a number and no record is written, so the check has to come before the
        // first internal gate is stored.
        EXPECT_EQ(NGATE, 1);
        EXPECT_EQ(NTREE, 1);
    }
}

}  // namespace
