// The message log: line assembly from its pieces, repeat suppression, the
// error and warning counts, and the limits of a line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestHost.h"
#include "bridges/Logerror.h"
#include "model/Tables.h"
#include "test_fixture.h"

namespace {

using ft::MsgText;

struct Log : th::Fresh {
    static std::vector<std::string> lines() { return th::host().messages(); }
    static void counts(int16_t nerr, int16_t nwarn) {
        int16_t e = -1, w = -1;
        ft::INQERRORS(e, w);
        EXPECT_EQ(e, nerr);
        EXPECT_EQ(w, nwarn);
    }
};

ft::Name libName(const char* s) {
    ft::Name n;
    ft::FLDSET(n, s);
    return n;
}
ft::Name hostName(const char* s) {
    ft::Name n;
    ft::FROMHOST(n.data(), ft::IDLEN, s, 17);
    return n;
}
ft::PageId hostPage(const char* s) {
    ft::PageId p;
    ft::FROMHOST(p.data(), ft::PAGESIZE, s, 5);
    return p;
}

TEST_F(Log, AssemblesPrefixNumberAndPieces) {
    const ft::Name top = libName("TOP");
    const ft::Name fromHost = hostName("PUMP1");
    const ft::Name noName = libName("");
    const ft::PageId ab = hostPage("AB");
    const ft::PageId abBlank = [] { ft::PageId p; ft::FLDSET(p, "AB"); return p; }();
    const ft::PageId blankId = [] { ft::PageId p; ft::FLDBLANK(p); return p; }();
    const char ctl[] = {'A', '\t', '\x01', '\0'};
    struct Case { int kind; int16_t number; MsgText s1, s2, s3, s4, s5; const char* line; };
    // kind 0 error, 1 warning, 2 continuation (four-blank prefix)
    const Case cases[] = {
        {0, 7, "Gate ", top, " ", " ", " ", "Error: 7 Gate TOP"},
        {0, 0, "Gate ", top, " ", " ", " ", "Error: Gate TOP"},
        {0, -5, "Gate ", top, " ", " ", " ", "Error: Gate TOP"},
        {1, 12345, "x", " ", " ", " ", " ", "Warning: 12345 x"},
        {0, 3, " ", "symbol(s) without name(s) on page ", abBlank, " ", " ",
         "Error: 3 symbol(s) without name(s) on page AB"},
        {0, 0, "Page ", ab, " ", "is empty", " ", "Error: Page AB is empty"},
        {0, 0, fromHost, " ", "is not connected, page", " ", ab,
         "Error: PUMP1 is not connected, page AB"},
        {0, 0, "Gate ", noName, " ", "does not have any inputs, page ", ab,
         "Error: Gate does not have any inputs, page AB"},
        // a missing four-character name shows as stars; five blanks are nothing
        {0, 0, blankId, "on page", " ", " ", " ", "Error: **** on page"},
        {0, 0, "    ", " ", " ", " ", " ", "Error: ****"},
        {0, 0, "     ", "x", " ", " ", " ", "Error: x"},
        // leading blanks of a piece stay, trailing blank-like characters go
        {0, 0, "a", " b", " ", " ", " ", "Error: a  b"},
        {0, 0, MsgText(ctl, 4), " ", "c", " ", " ", "Error: A c"},
        {2, 0, "first of two", top, " ", " ", " ", "    first of two TOP"},
        {2, 0, " ", "x", " ", " ", " ", " x"},
        {2, 0, "    ", " ", " ", " ", " ", "    ****"},
    };
    for (const Case& c : cases) {
        th::host().calls.clear();
        ft::RESETERRORS();
        if (c.kind == 0) ft::LOGERR(c.number, c.s1, c.s2, c.s3, c.s4, c.s5);
        if (c.kind == 1) ft::LOGWARNING(c.number, c.s1, c.s2, c.s3, c.s4, c.s5);
        if (c.kind == 2) ft::LOGIT("    ", c.number, c.s1, c.s2, c.s3, c.s4, c.s5);
        EXPECT_EQ(lines(), std::vector<std::string>{c.line}) << c.line;
        counts(c.kind == 0, c.kind == 1);
    }
}

TEST_F(Log, ReadyMadeTextsOfBuilderAndLookup) {
    ft::EVERIFY("Internal error in k oo n handle. k>n");
    ft::WVERIFY("Event not found in database. Dummy data used");
    EXPECT_EQ(lines(), (std::vector<std::string>{
                           "Error: Internal error in k oo n handle. k>n",
                           "Warning: Event not found in database. Dummy data used"}));
    counts(1, 1);
}

TEST_F(Log, RepeatsAreSuppressedButCounted) {
    ft::WVERIFY("Event not found in database. Dummy data used");
    ft::WVERIFY("Event not found in database. Dummy data used");
    counts(0, 2);
    ft::LOGERR(0, "Gate ", libName("G1"), " ", " ", " ");
    ft::LOGERR(0, "Gate ", hostName("G1"), " ", " ", " ");  // same line, other padding
    counts(2, 2);
    // an uncounted continuation line is suppressed the same way
    ft::LOGIT("    ", 0, "Gate ", libName("G1"), " ", " ", " ");
    ft::LOGIT("    ", 0, "Gate ", libName("G1"), " ", " ", " ");
    // the same text under another prefix is another line
    ft::LOGWARNING(0, "Gate ", libName("G1"), " ", " ", " ");
    // only the line immediately before counts; a shorter or longer line differs
    ft::LOGWARNING(0, "Gate ", libName("G12"), " ", " ", " ");
    ft::LOGWARNING(0, "Gate ", libName("G1"), " ", " ", " ");
    ft::LOGWARNING(0, "Gate ", libName("G12"), " ", " ", " ");
    counts(2, 6);
    EXPECT_EQ(lines(), (std::vector<std::string>{
                           "Warning: Event not found in database. Dummy data used",
                           "Error: Gate G1", "    Gate G1", "Warning: Gate G1",
                           "Warning: Gate G12", "Warning: Gate G1", "Warning: Gate G12"}));
}

TEST_F(Log, ResetForgetsCountsAndPreviousLine) {
    ft::EVERIFY("same");
    ft::EVERIFY("same");
    counts(2, 0);
    ft::RESETERRORS();
    counts(0, 0);
    ft::EVERIFY("same");
    EXPECT_EQ(lines(), (std::vector<std::string>{"Error: same", "Error: same"}));
    counts(1, 0);
}

TEST_F(Log, OnlyHundredCharactersOfThePreviousLineAreKept) {
    // "Error: " + 93 characters is exactly 100: a repeat is suppressed.
    const std::string s100(93, 'a');
    // One more character: the line is longer than what is kept, so it always goes out.
    const std::string s101(94, 'b');
    for (int i = 0; i < 2; ++i) ft::EVERIFY(MsgText(s100.data(), int(s100.size())));
    for (int i = 0; i < 2; ++i) ft::EVERIFY(MsgText(s101.data(), int(s101.size())));
    const std::vector<std::string> got = lines();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0], "Error: " + s100);
    EXPECT_EQ(got[1], "Error: " + s101);
    EXPECT_EQ(got[2], "Error: " + s101);
    counts(4, 0);
}

TEST_F(Log, LineIsCutAt199Characters) {
    const std::string p1(60, '1'), p2(60, '2'), p3(60, '3'), p4(60, '4'), p5(60, '5');
    ft::LOGERR(9, MsgText(p1.data(), 60), MsgText(p2.data(), 60), MsgText(p3.data(), 60),
               MsgText(p4.data(), 60), MsgText(p5.data(), 60));
    const std::string full = "Error: 9 " + p1 + " " + p2 + " " + p3 + " " + p4 + " " + p5;
    ASSERT_EQ(lines().size(), 1u);
    EXPECT_EQ(lines()[0], full.substr(0, 199));
    // a piece that no longer fits is dropped with its separating blank
    th::host().calls.clear();
    const std::string q(191, 'q');
    ft::LOGWARNING(0, MsgText(q.data(), 190), "xyz", " ", " ", " ");
    EXPECT_EQ(lines(), std::vector<std::string>{"Warning: " + q.substr(0, 190)});
}

TEST_F(Log, CountsStopAt32767) {
    for (int i = 0; i < 33000; ++i) {
        ft::EVERIFY("again");
        ft::WVERIFY("again");
    }
    counts(32767, 32767);
    EXPECT_EQ(lines().size(), 66000u);  // error and warning lines alternate: none is a repeat
}

}  // namespace
