// The verification driver through cVerifyTree: texts and progress of a clean
// run, warnings and errors, cancellation, missing work memory, discarded tree.
#include <cstdlib>

#include "cutsets/ifCutIO.h"
#include "test_verify_fixture.h"
#include "verify/CHK0.h"
#include "verify/ifVerify.h"

namespace {

using namespace vt;

struct Driver : VerifyTest {
    void TearDown() override { ft::VERIFYALLOC = std::malloc; }
    // Status texts, progress values and message lines in the order the host got them.
    Lines sequence() const {
        Lines out;
        for (const th::Call& c : h.calls)
            if (c.fn == "ShowStatus" || c.fn == "ShowProgress" || c.fn == "WriteMessage")
                out.push_back(c.fn + ": " + (c.args.empty() ? "" : c.args[0]));
        return out;
    }
};

TEST_F(Driver, CleanTreeSendsTheFullSequenceAndDiscardsTheFormedTree) {
    cleanPage("P1");
    ft::NGATE = 12;
    ft::NBASIC = 30;
    ft::NTREE = 400;
    ft::NCUTSET = 77;
    Outcome o = run();
    EXPECT_EQ(o.rc, 100);
    EXPECT_EQ(o.nerr, 0);
    EXPECT_EQ(o.nwarn, 0);
    EXPECT_EQ(sequence(),
              (Lines{"ShowStatus: Starting verify", "ShowProgress: 14", "ShowProgress: 28",
                     "ShowProgress: 42", "ShowProgress: 57", "ShowProgress: 71", "ShowProgress: 85",
                     "ShowProgress: 100", "WriteMessage: Verify finished.",
                     "ShowStatus: Fault tree verification finished"}));
    EXPECT_EQ(h.calls.front().fn, "GetTreeInfo");
    EXPECT_TRUE(ft::VERIFIED);
    EXPECT_EQ(cNoGates(), 0);
    EXPECT_EQ(cNoBasics(), 0);
    EXPECT_EQ(ft::NTREE, 1);
    EXPECT_EQ(ft::NCUTSET, 0);
    EXPECT_EQ(ft::NEXTSYM, 1);  // no page stays in the cache
}

TEST_F(Driver, ErrorsAndWarningsDecideTheClosingTexts) {
    struct Case {
        const char* what;
        bool known;  // failure records for every name
        bool lonely; // an extra event connected to nothing
        int16_t nerr, nwarn;
        bool finished;  // "Fault tree verification finished" sent
    };
    const Case cases[] = {
        {"warnings only", false, false, 0, 3, true},
        {"one error", true, true, 1, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        th::Page& p = cleanPage("P1");
        if (c.lonely) p.add(4, 3, "X");
        Outcome o = run(c.known);
        EXPECT_EQ(o.rc, 100);
        EXPECT_EQ(o.nerr, c.nerr);
        EXPECT_EQ(o.nwarn, c.nwarn);
        ASSERT_FALSE(o.msgs.empty());
        EXPECT_EQ(o.msgs.back(), "Verify finished.");
        Lines st = h.texts("ShowStatus");
        EXPECT_EQ(st.back() == "Fault tree verification finished", c.finished);
        EXPECT_EQ(ft::VERIFIED, c.finished);
    }
}

TEST_F(Driver, CancellationStopsThePasses) {
    struct Case {
        const char* what;
        std::vector<int16_t> answers;  // CheckCancel answers in order, then 0
        Lines progress;
        bool cancelled;
        int16_t nwarn;
        int pageReads;
    };
    // Polls: pass 1 (0), pass 2 (1), pass 3 (2), the page checks once per page
    // (3, 4), pass 4 (5), the reference check once per page (6, 7), ...
    const Case cases[] = {
        {"before pass 1", {-1}, {"14"}, true, 0, 0},
        {"in the page checks", {0, 0, 0, -1}, {"14", "28", "42"}, true, 1, 2},
        {"a positive answer goes on", {5, 5, 5, 5, 5}, {"14", "28", "42", "57", "71", "85", "100"},
         false, 1, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        // Two pages; G drawn as OR on A and AND on B: a survey warning.
        th::Page& a = h.addPage("A");
        a.add(1, 1, "G").add(2, 3, "X", 1).add(3, 3, "Y", 1);
        th::Page& b = h.addPage("B");
        b.add(1, 2, "G").add(2, 3, "X", 1).add(3, 3, "Y", 1);
        h.cancelAnswers = c.answers;
        Outcome o = run();
        EXPECT_EQ(o.rc, 100);
        EXPECT_EQ(h.texts("ShowProgress"), c.progress);
        EXPECT_EQ(o.nwarn, c.nwarn);
        Lines st = h.texts("ShowStatus");
        if (c.cancelled) {
            EXPECT_EQ(st, (Lines{"Starting verify", "Verify canceled"}));
            EXPECT_EQ(o.nerr, 0);
            EXPECT_EQ(countOf(o.msgs, "Verify finished."), 0);
            EXPECT_EQ(h.count("GetPage"), c.pageReads);
        } else {
            EXPECT_EQ(o.msgs.back(), "Verify finished.");
        }
        EXPECT_FALSE(ft::VERIFIED);
    }
}

TEST_F(Driver, CancelInsideAReferenceCheckSkipsThatPage) {
    // A and B refer to nothing: B is the second unreferenced page, A the first.
    cleanPage("A");
    cleanPage("B", "T2");
    // Polls 0..9 lead to pass 6; 10 and 11 are its polls for A and B.
    struct Case {
        const char* what;
        int at;  // poll answered -1
        Lines expected;
        bool cancelled;
    };
    const Case cases[] = {
        {"A skipped: B is the first unreferenced page", 10,
         {"Error: Duplicate top event T2  found on page B",
          "    First top event found was TOP  on page A", "Verify finished."},
         false},
        {"B skipped and the pass ends on the cancel", 11, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        h.cancelAnswers.assign(12, 0);
        h.cancelAnswers[c.at] = -1;
        h.cancelCalls = 0;
        Outcome o = run();
        EXPECT_EQ(o.msgs, c.expected);
        EXPECT_EQ(h.texts("ShowStatus").back(), c.cancelled ? "Verify canceled" : "Starting verify");
    }
}

TEST_F(Driver, MissingWorkMemory) {
    cleanPage("P1");
    ft::NGATE = 12;
    for (int refused = 1; refused <= 3; ++refused) {
        SCOPED_TRACE(refused);
        static int calls, refuse;
        calls = 0;
        refuse = refused;
        ft::VERIFYALLOC = [](std::size_t n) -> void* {
            return ++calls == refuse ? nullptr : std::malloc(n);
        };
        h.calls.clear();
        int16_t e = -7, w = -7;
        EXPECT_EQ(cVerifyTree(&e, &w), 99);
        EXPECT_EQ(e, 1);
        EXPECT_EQ(w, 0);
        EXPECT_TRUE(h.calls.empty());  // nothing else done
        EXPECT_EQ(calls, 3);
        EXPECT_EQ(ft::NGATE, 12);
    }
}

}  // namespace
