// Page checks of the verification, seen through cVerifyTree (every line of the
// page-check table), and the failure-data marks of page symbols.
#include <functional>

#include "bridges/Bridges.h"
#include "bridges/Logerror.h"
#include "failuredata/Marks.h"
#include "model/Pagelib.h"
#include "test_verify_fixture.h"

namespace {

using namespace vt;

// The runner takes the expected error and warning counts from the prefixes of these lines, so an
// indented continuation line belongs in the list but counts as neither.
struct PageCase {
    const char* what;
    std::function<void(th::Host&)> draw;
    Lines expected;  // before "Verify finished."
};

// Drawings on a single page (or none), each showing one line of the page checks.
const std::vector<PageCase>& pageCases() {
    // The table is built on the first call and lives until the program ends, so the returned
    // reference stays valid. The drawing functions capture nothing and can be run on a newly reset
    // host.
    static const std::vector<PageCase> cases = {
        {"one gate over two events is clean",
         [](th::Host& h) { h.addPage("P1").add(1, 1, "TOP").add(2, 3, "A", 1).add(3, 3, "B", 1); },
         {}},
        {"no pages", [](th::Host&) {}, {"Error: No pages in the fault tree."}},
        {"a page refused by the read",
         [](th::Host& h) {
             // The drawing is the clean one of the first case. Only the overridden count differs,
             // 50 against three symbols, and the read error must then be the page's sole finding.
             th::Page& p = h.addPage("P1");
             p.add(1, 1, "TOP").add(2, 3, "A", 1).add(3, 3, "B", 1);
             p.countOverride = 50;
         },
         {"Error: Error reading page P1"}},
        {"a page without symbols", [](th::Host& h) { h.addPage("P1"); }, {"Error: Page P1 is empty"}},
        {"three nameless symbols; a nameless comment box is not counted",
         [](th::Host& h) {
             // Symbols 1, 2 and 4 make the count of 3, while symbol 3 is the comment box. The
             // blanks at the end of the page id must not appear in the message.
             h.addPage("AB  ").add(1, 1, "").add(2, 3, "", 1).add(3, 6, "", 1).add(4, 3, "", 3);
         },
         {"Error: 3 symbol(s) without name(s) on page AB"}},
        {"an event standing alone",
         [](th::Host& h) {
             // X is added without the last argument, the symbol it feeds. An event left alone
             // gives one line, where the gate of the next case gives several.
             h.addPage("P1").add(1, 1, "TOP").add(2, 3, "A", 1).add(3, 3, "B", 1).add(4, 3, "X");
         },
         {"Error: X is not connected, page P1"}},
        {"a gate standing alone is also without inputs and a second top",
         [](th::Host& h) {
             // G9 gives three lines starting with "Error: " and one indented line, so four lines
             // are expected but nerr must be 3.
             h.addPage("P1").add(1, 1, "TOP").add(2, 3, "A", 1).add(3, 3, "B", 1).add(4, 2, "G9");
         },
         {"Error: G9 is not connected, page P1", "Error: Gate G9 does not have any inputs, page P1",
          "Error: Duplicate top event G9  found on page P1",
          "    First top event found was TOP  on page P1"}},
        {"a connected gate without inputs",
         [](th::Host& h) { h.addPage("P1").add(1, 1, "TOP").add(2, 2, "G2", 1).add(3, 3, "A", 1); },
         {"Error: Gate G2 does not have any inputs, page P1"}},
        {"a nameless gate without inputs",
         [](th::Host& h) { h.addPage("P1").add(1, 1, "TOP").add(2, 2, "", 1).add(3, 3, "A", 1); },
         {"Error: 1 symbol(s) without name(s) on page P1",
          "Error: Gate does not have any inputs, page P1"}},
        {"an AND gate with one input",
         [](th::Host& h) {
             // B feeds symbol 2, not the top. G2 is then left with one input while TOP still has
             // two, G2 and A, and adds no line of its own.
             h.addPage("P1").add(1, 1, "TOP").add(2, 2, "G2", 1).add(3, 3, "A", 1).add(4, 3, "B", 2);
         },
         {"Error: Gate G2 has only one input, page P1"}},
        {"a k-out-of-n gate with one input",
         [](th::Host& h) {
             // K2 has kind 1, the kind of the plain top gate; the 2 after its output is what sets
             // it apart here.
             h.addPage("P1").add(1, 1, "TOP").add(2, 1, "K2", 1, 2).add(3, 3, "A", 1).add(4, 3, "B", 2);
         },
         {"Error: Gate K2 has only one input, page P1"}},
        {"a comment box with two inputs",
         [](th::Host& h) {
             // C is there to give TOP a second input. Without it the top would have the box alone,
             // and the case would no longer show just the box's own finding.
             h.addPage("P1").add(1, 1, "TOP").add(2, 6, "note", 1).add(3, 3, "A", 2).add(4, 3, "B", 2)
                 .add(5, 3, "C", 1);
         },
         {"Error: Comment box has more than one input, page P1"}},
        {"a comment box without output",
         [](th::Host& h) {
             // The box has an input, A, but no output. It gets only the comment box line, whereas
             // the box alone on a page, with neither, is also reported as not connected.
             h.addPage("P1").add(1, 1, "TOP").add(2, 3, "B", 1).add(3, 3, "C", 1).add(4, 6, "note")
                 .add(5, 3, "A", 4);
         },
         {"Error: Comment box not properly connected, page P1"}},
        {"a comment box without input",
         [](th::Host& h) { h.addPage("P1").add(1, 1, "TOP").add(2, 6, "note", 1).add(3, 3, "B", 1); },
         {"Error: Comment box not properly connected, page P1"}},
        {"a page of one comment box",
         [](th::Host& h) { h.addPage("P1").add(1, 6, "note"); },
         {"Error: note is not connected, page P1", "Error: Comment box not properly connected, page P1",
          "Warning: No gates or events on page P1"}},
        {"symbols of kinds 7 and 9 are not gates of the input checks",
         [](th::Host& h) {
             // K7 and K9 feed TOP and have no inputs of their own. A gate of kind 2 drawn like
             // this would give the "does not have any inputs" line.
             h.addPage("P1").add(1, 1, "TOP").add(2, 7, "K7", 1).add(3, 9, "K9", 1).add(4, 3, "A", 1);
         },
         {}},
    };
    return cases;
}

struct PageChecks : VerifyTest {};

// Compares the whole list of lines, so a missing, additional or reordered line fails the case as
// well as a wrong text.
TEST_F(PageChecks, EveryLineOfThePageChecks) {
    for (const PageCase& c : pageCases()) {
        SCOPED_TRACE(c.what);
        // GoogleTest runs SetUp once for the whole test, so it is called again here; otherwise the
        // pages of one case would still be there in the next.
        SetUp();
        c.draw(h);
        Outcome o = run();
        Lines want = c.expected;
        want.push_back("Verify finished.");
        EXPECT_EQ(o.msgs, want);
        // The return code is 100 for clean and faulty drawings alike; the findings show in the two
        // counts and the lines.
        EXPECT_EQ(o.rc, 100);
        EXPECT_EQ(o.nerr, countOf(c.expected, "Error: "));
        EXPECT_EQ(o.nwarn, countOf(c.expected, "Warning: "));
    }
}

TEST_F(PageChecks, EachPageIsCheckedByItselfInPageListOrder) {
    // Page B hangs under A; its own finding names B, A's names A.
    th::Page& a = h.addPage("A");
    // Y has no output and is the one fault of page A. TOP keeps two inputs, B and X.
    a.add(1, 1, "TOP").add(2, 8, "B", 1).add(3, 3, "X", 1).add(4, 3, "Y");
    th::Page& b = h.addPage("B", "G2");
    // G2 has C as its only input. Symbol 1 has kind 8 and the page's own name, and its single
    // input G2 must not be reported.
    b.add(1, 8, "B").add(2, 2, "G2", 1).add(3, 3, "C", 2);
    Outcome o = run();
    EXPECT_EQ(o.msgs, (Lines{"Error: Y is not connected, page A",
                             "Error: Gate G2 has only one input, page B", "Verify finished."}));
    EXPECT_EQ(o.nerr, 2);
}

// Failure-data marks, on a page read straight into the cache.
struct Marks : VerifyTest {
    // Loads one page without running the verification. Errors and recorded calls are cleared last,
    // so that what a test then finds comes from the marking and not from the read.
    void read(const char* id) {
        ft::PageId pid{};
        ft::FROMHOST(pid.data(), ft::PAGESIZE, id, 4);
        ft::ERASEP();
        int16_t st = -1;
        ft::ReadPage(pid.data(), st);
        ASSERT_EQ(st, 0);
        ft::RESETERRORS();
        h.calls.clear();
    }
};

// For an event, FIRSTIN holds the mark: -1 for a complete record, 0 otherwise. Only a lowered mark
// counts as a change, so the second run over the same page reports 0.
TEST_F(Marks, FoundEventsAreMarkedOnceUnknownOnesWarned) {
    h.addPage("P1").add(1, 1, "TOP").add(2, 3, "A", 1).add(3, 5, "U", 1).add(4, 4, "H", 1)
        .add(5, 3, "N", 1);
    th::Failure noRel;
    noRel.status = 13;  // a record without reliability data
    h.addFailure("A", th::Failure{});
    h.addFailure("H", th::Failure{});
    h.addFailure("N", noRel);
    // The top gets a record as well, so its kept inputs show that a gate with a record is not
    // overwritten by a mark.
    h.addFailure("TOP", th::Failure{});
    read("P1");
    int16_t changed = -1;
    ft::CTABUP(1, changed);
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(ft::FIRSTIN(2), -1);  // complete record
    EXPECT_EQ(ft::FIRSTIN(3), 0);   // unknown: not marked
    EXPECT_EQ(ft::FIRSTIN(4), -1);  // house event with a record
    EXPECT_EQ(ft::FIRSTIN(5), 0);   // no reliability data: mark 0, nothing lowered
    EXPECT_GT(ft::FIRSTIN(1), 0);   // the gate keeps its inputs
    EXPECT_EQ(h.messages(), (Lines{"Warning: Event not found in database. Dummy data used"}));
    ft::CTABUP(1, changed);
    EXPECT_EQ(changed, 0);
}

// Reads the recorded GetNameNumber calls to see which names were asked for. Left out are kinds 6,
// 7 and 8, the empty name and the name of four blanks.
TEST_F(Marks, OnlyNamedSymbolsOfKindsUpToFiveOrNineAreLookedUp) {
    h.addPage("P1").add(1, 1, "G1").add(2, 2, "G2", 1).add(3, 3, "E3", 2).add(4, 6, "BOX", 2)
        .add(5, 3, "E5", 4).add(6, 9, "K9", 1).add(7, 7, "K7", 1).add(8, 8, "P9", 1)
        .add(9, 3, "", 1).add(10, 3, "    ", 1);
    read("P1");
    int16_t changed = -1;
    ft::CTABUP(1, changed);
    Lines asked;
    for (const th::Call& c : h.calls)
        if (c.fn == "GetNameNumber") {
            asked.push_back(th::Host::trim(c.args[0]));
            EXPECT_EQ(c.args[1], "1");  // always as a basic-event name
        }
    EXPECT_EQ(asked, (Lines{"G1", "G2", "E3", "E5", "K9"}));
}

TEST(MarksEmpty, EmptyMeansNothingAboveTheBlank) {
    // All four bytes are at or below the blank (0x20), and one is a zero byte in the middle. The
    // array has no terminator, so the length passed in must set the end.
    const char ctl[4] = {'\t', '\0', ' ', '\x01'};
    EXPECT_TRUE(ft::EMPTYSTR(ctl, 4));
    EXPECT_TRUE(ft::EMPTYSTR("                ", 16));
    // One visible character in the last place is enough, so the scan has to cover the full length.
    EXPECT_FALSE(ft::EMPTYSTR("   x", 4));
}

}  // namespace
