// The cut set report through cListCuts: headers, cut set lines, value lines,
// the total line and the module list, call by call as the host receives them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestHost.h"
#include "cutsets/MODLIB.h"
#include "cutsets/ifCutIO.h"
#include "ftengine/ftengine.h"
#include "model/Tables.h"
#include "quant/Q0LIB.h"
#include "test_cut_store.h"
#include "test_fixture.h"

namespace {

using Calls = std::vector<std::string>;

// The helpers write straight into the process-wide tables that cListCuts reads, so a test fills
// events, store and modules before the call. The host records each call, and the tests compare
// that record.
struct Report : th::Fresh {
    void SetUp() override {
        Fresh::SetUp();
        cSetExact(0, 0.0f);
    }
    // Basic events 1..n with host names and constant probabilities.
    static void events(const std::vector<std::string>& names, const std::vector<float>& q) {
        ft::NBASIC = int16_t(names.size());
        for (std::size_t i = 0; i < names.size(); ++i) {
            const int e = int(i) + 1;
            // The table holds only the number the host gives for a name; the text is fetched back
            // through GetNameText when the report is written.
            ft::NAMEL2(e) = th::host().number(names[i]);
            // A list shorter than the names is filled up with 0, so {} gives every event
            // probability 0.
            ft::DPAR(e) = i < q.size() ? q[i] : 0.0f;
            ft::LAMBDA(e) = 0.0f;
        }
    }
    // The store: cut sets in the order given, codes as given (ascending).
    static void store(const std::vector<std::vector<int16_t>>& cuts) {
        // Codes up to NBASIC are basic events; 10000 + m stands for module m, so 10001 prints as
        // M1.
        qt::Cuts c;
        for (const std::vector<int16_t>& cut : cuts) c.emplace_back(cut.begin(), cut.end());
        qt::setStore(c);
    }
    // Module m of the given type (1 AND, 0 OR) over basic events, in tree order.
    static void module(int16_t m, int16_t type, const std::vector<int16_t>& evs) {
        // Link value 0 marks the end of a chain, so the first node used must be 1.
        if (ft::NEXTNODE < 1) ft::NEXTNODE = 1;
        // NEXTMOD stays above the highest number in use. Building module 3 alone raises it to 4
        // and leaves 1 and 2 below it without a tree.
        if (ft::NEXTMOD <= m) ft::NEXTMOD = int16_t(m + 1);
        const int16_t root = ft::NEXTNODE++;
        ft::MODHEAD(m) = root;
        ft::NODETYPE(root) = type;
        ft::NODENEXT(root) = 0;
        int16_t prev = 0;
        for (int16_t e : evs) {
            const int16_t n = ft::NEXTNODE++;
            ft::NODETYPE(n) = ft::LEAFNODE;
            ft::NODEDOWN(n) = e;
            ft::NODENEXT(n) = 0;
            // The first leaf hangs below the root, each later one behind its predecessor. For
            // events {3, 4} in an empty pool the root is node 1, NODEDOWN(1) = 2 and NODENEXT(2) =
            // 3.
            if (prev == 0) ft::NODEDOWN(root) = n; else ft::NODENEXT(prev) = n;
            prev = n;
        }
    }
    // Keeps report texts and status messages in the order they arrived and skips other host calls.
    // The brackets tell a status from a report text with the same words.
    static Calls reportAndStatus() {
        Calls out;
        for (const th::Call& c : th::host().calls)
            if (c.fn == "WriteReportText") out.push_back(c.args[0]);
            else if (c.fn == "ShowStatus") out.push_back("<status:" + c.args[0] + ">");
        return out;
    }
};

const std::string BOLD = "{ \\b ", UNBOLD = "} ", BREAK = "\\line ";
// Both titles are padded to 30 characters, so the values after them line up.
const std::string IMPTITLE = " \\line Cutset importance      ";
const std::string UNAVTITLE = " \\line Cutset unavailability  ";

TEST_F(Report, ExampleCallByCall) {
    ASSERT_EQ(IMPTITLE.size(), 30u);
    ASSERT_EQ(UNAVTITLE.size(), 30u);
    // q: A 0.1, B 0.5, C 0.2, D 0.3; module 1 = AND(C, D) = 0.06;
    // Qo = 1 - 0.9 * (1 - 0.5 * 0.06) = 0.127; importances 0.1/0.127, 0.03/0.127
    events({"A", "B", "C", "D"}, {0.1f, 0.5f, 0.2f, 0.3f});
    store({{1}, {2, 10001}});
    module(1, 1, {3, 4});
    // Orders up to 2, with mode 3 asking for both value lines. The time 10 has no effect, because
    // all events are constant.
    EXPECT_EQ(cListCuts(2, 3, 10.0f), 300);
    // A module's elements are listed against tree order: built as {3, 4}, it reads "D, C". The
    // empty status comes between the module's heading and its opening brace.
    const Calls want = {
        " \\line Cut set(s) with 1 component (Total: 1)", BREAK,
        "   \\{A\\}",
        BOLD, IMPTITLE + "= 7.87E-01", UNBOLD,
        BOLD, UNAVTITLE + "= 1.00E-01", UNBOLD,
        " ", BREAK,
        " \\line Cut set(s) with 2 components (Total: 1)", BREAK,
        "   \\{B,M1\\}",
        BOLD, IMPTITLE + "= 2.36E-01", UNBOLD,
        BOLD, UNAVTITLE + "= 3.00E-02", UNBOLD,
        " ", BREAK,
        BOLD, "Total number of cut sets up to order 2: 2 ", UNBOLD, BREAK,
        " ", BREAK,
        " ", BREAK,
        BOLD, "List of modules:", UNBOLD, BREAK,
        "Contents of module \\{M1\\}:\\t",
        "<status:>",
        "\\{",
        "D, C",
        "\\}", BREAK,
    };
    EXPECT_EQ(reportAndStatus(), want);
    // A and B for the cut sets, D and C for the module list; M1 is named without asking the host.
    EXPECT_EQ(th::host().count("GetNameText"), 4);
}

TEST_F(Report, EmptyStoreAndCounts) {
    struct Case { int16_t count; Calls want; };
    // Each order from 1 to the count gets its line even when nothing is stored, so count 0 leaves
    // only the total. No module is in use, so no module list follows.
    const Case cases[] = {
        {2, {" \\line Cut set(s) with 1 component (None found)", BREAK,
             " \\line Cut set(s) with 2 components (None found)", BREAK,
             BOLD, "Total number of cut sets up to order 2: 0 ", UNBOLD, BREAK}},
        {0, {BOLD, "Total number of cut sets up to order 0: 0 ", UNBOLD, BREAK}},
    };
    for (const Case& c : cases) {
        th::host().calls.clear();
        EXPECT_EQ(cListCuts(c.count, 0, 0.0f), 300);
        EXPECT_EQ(th::host().report(), c.want) << c.count;
    }
}

TEST_F(Report, OrdersAboveTheStoredOnesAndCountZeroWithModules) {
    events({"A", "B", "C"}, {});
    store({{1}, {2}, {1, 10001}});
    module(1, 0, {3});
    // The stored cut sets end at order 2, and order 3 must still be reported as not found. Mode 0
    // leaves out the value lines.
    EXPECT_EQ(cListCuts(3, 0, 0.0f), 300);
    const Calls want = {
        " \\line Cut set(s) with 1 component (Total: 2)", BREAK,
        "   \\{A\\}", " ", BREAK,
        "   \\{B\\}", " ", BREAK,
        " \\line Cut set(s) with 2 components (Total: 1)", BREAK,
        "   \\{A,M1\\}", " ", BREAK,
        " \\line Cut set(s) with 3 components (None found)", BREAK,
        BOLD, "Total number of cut sets up to order 3: 3 ", UNBOLD, BREAK,
        " ", BREAK, " ", BREAK, BOLD, "List of modules:", UNBOLD, BREAK,
        "Contents of module \\{M1\\}:\\t", "\\{", "C", "\\}", BREAK,
    };
    EXPECT_EQ(th::host().report(), want);

    // count 0: the total line of order 0, then the module list
    th::host().calls.clear();
    // The total covers only the orders listed, so it is 0 although three cut sets are stored. The
    // modules are listed all the same.
    EXPECT_EQ(cListCuts(0, 0, 0.0f), 300);
    const Calls want0 = {
        BOLD, "Total number of cut sets up to order 0: 0 ", UNBOLD, BREAK,
        " ", BREAK, " ", BREAK, BOLD, "List of modules:", UNBOLD, BREAK,
        "Contents of module \\{M1\\}:\\t", "\\{", "C", "\\}", BREAK,
    };
    EXPECT_EQ(th::host().report(), want0);
}

TEST_F(Report, ImportanceWhenQoIsZeroIsSentAtFullWidth) {
    // With both events at 0, Qo is 0 and the importance would be 0 / 0; a fixed text takes its
    // place.
    events({"A", "B"}, {0.0f, 0.0f});
    store({{1}, {2}});
    EXPECT_EQ(cListCuts(1, 2, 5.0f), 300);
    std::string na = IMPTITLE + " not available when Qo = 0.0";
    // The text has 30 + 28 = 58 characters and goes out with 196 trailing blanks, while ordinary
    // value lines are sent without padding.
    na += std::string(254 - na.size(), ' ');
    const Calls want = {
        " \\line Cut set(s) with 1 component (Total: 2)", BREAK,
        "   \\{A\\}", BOLD, na, UNBOLD, " ", BREAK,
        "   \\{B\\}", BOLD, na, UNBOLD, " ", BREAK,
        BOLD, "Total number of cut sets up to order 1: 2 ", UNBOLD, BREAK,
    };
    EXPECT_EQ(th::host().report(), want);
    EXPECT_EQ(na.size(), 254u);
}

TEST_F(Report, ModeChoosesTheValueLines) {
    events({"A"}, {0.25f});
    store({{1}});
    struct Case { int16_t mode; Calls lines; };
    // Mode 1 gives the unavailability, mode 2 the importance, here 0.25 / 0.25 = 1. Modes 4 and -1
    // print neither, yet the event values are still computed.
    const Case cases[] = {
        {1, {BOLD, UNAVTITLE + "= 2.50E-01", UNBOLD}},
        {2, {BOLD, IMPTITLE + "= 1.00E+00", UNBOLD}},
        {4, {}},
        {-1, {}},
    };
    for (const Case& c : cases) {
        th::host().calls.clear();
        // A value no calculation here can give, so finding 0.25 afterwards proves that this very
        // call computed it.
        ft::QI(1) = -1.0;
        EXPECT_EQ(cListCuts(1, c.mode, 0.0f), 300);
        // Only the middle part depends on the mode; the lines before and after it are the same in
        // all cases.
        Calls want = {" \\line Cut set(s) with 1 component (Total: 1)", BREAK, "   \\{A\\}"};
        want.insert(want.end(), c.lines.begin(), c.lines.end());
        for (const std::string& s : {std::string(" "), BREAK, BOLD,
                                     std::string("Total number of cut sets up to order 1: 1 "),
                                     UNBOLD, BREAK})
            want.push_back(s);
        EXPECT_EQ(th::host().report(), want) << c.mode;
        EXPECT_DOUBLE_EQ(ft::QI(1), 0.25) << "event values computed in mode " << c.mode;
    }
    // mode 0 computes nothing
    ft::QI(1) = -1.0;
    cListCuts(1, 0, 0.0f);
    EXPECT_EQ(ft::QI(1), -1.0);
}

TEST_F(Report, ElementNamesAndUnusedModuleNumbers) {
    // an interior blank stays, an empty name prints as nothing, a long one is cut to 16
    events({"PUMP A", "", "ABCDEFGHIJKLMNOPQRS"}, {});
    store({{1, 2, 3, 10003}});
    module(3, 0, {2, 3});  // modules 1 and 2 not in use
    cListCuts(4, 0, 0.0f);
    const Calls got = th::host().report();
    // Stops the test before the fixed indexes and end() - 5 below could reach outside a short
    // list.
    ASSERT_GE(got.size(), 9u);
    // Orders 1 to 3 are empty and take two calls each, indexes 0 to 5. The heading of order 4 is
    // therefore at 6, its line break at 7 and the cut set at 8.
    EXPECT_EQ(got[6], " \\line Cut set(s) with 4 components (Total: 1)");
    EXPECT_EQ(got[8], "   \\{PUMP A,,ABCDEFGHIJKLMNOP,M3\\}");
    // Module 3 holds events 2 and 3 and is listed backwards: the name cut to 16 characters, the
    // separator, then the empty name of event 2.
    const Calls tail(got.end() - 5, got.end());
    EXPECT_EQ(tail, (Calls{"Contents of module \\{M3\\}:\\t", "\\{", "ABCDEFGHIJKLMNOP, ", "\\}",
                           BREAK}));
    int contents = 0;
    // rfind with start 0 matches only at the beginning of the text. Just one heading may appear,
    // as modules 1 and 2 have no tree.
    for (const std::string& s : got) contents += s.rfind("Contents of module", 0) == 0;
    EXPECT_EQ(contents, 1);
}

TEST_F(Report, LongCutSetsAndModulesAreSentWhole) {
    const int n = 400;
    std::vector<std::string> names;
    std::vector<int16_t> all;
    for (int i = 1; i <= n; ++i) {
        // Zero padding makes every name exactly 16 characters, the longest printed uncut: event 7
        // becomes EVENT-0000000007.
        names.push_back("EVENT-" + std::string(10 - std::to_string(i).size(), '0') + std::to_string(i));
        all.push_back(int16_t(i));
    }
    events(names, {});
    store({all});
    module(1, 0, all);
    ft::NEXTMOD = 2;
    cListCuts(int16_t(n), 0, 0.0f);
    std::string line = "   \\{", contents;
    // The cut set is expected in ascending order with bare commas, the module contents in reverse
    // order with a comma and a blank.
    for (int i = 0; i < n; ++i) line += names[i] + (i + 1 < n ? "," : "\\}");
    for (int i = n - 1; i >= 0; --i) contents += names[i] + (i > 0 ? ", " : "");
    const Calls got = th::host().report();
    bool sawLine = false, sawContents = false;
    // The 399 empty orders come first, so the whole record is searched. Comparing complete strings
    // shows that each text arrived in a single call, not in pieces.
    for (const std::string& s : got) {
        sawLine = sawLine || s == line;
        sawContents = sawContents || s == contents;
    }
    EXPECT_TRUE(sawLine) << line.size();
    EXPECT_TRUE(sawContents) << contents.size();
    // Three blanks and the escaped brace, 400 names of 16, 399 commas and the closing brace: 6806
    // characters.
    EXPECT_EQ(line.size(), 5u + 400u * 16u + 399u + 2u);
}

}  // namespace
