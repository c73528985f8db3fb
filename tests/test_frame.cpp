// Exports without analysis, the callback bridges and their handling of
// missing callbacks and out-of-contract host answers.
#include <gtest/gtest.h>

#include <cstring>

#include "TestHost.h"
#include "bridges/Bridges.h"
#include "ftengine/ftengine.h"
#include "model/Tables.h"
#include "quant/IFSET.h"
#include "test_fixture.h"

namespace {

// Each test sets the library's tables or the scripted host by hand, calls one export or bridge,
// and then checks the values written back or the calls the host recorded. The tables and the host
// are global, so expected name numbers, call positions and counts depend on the order of the steps
// within a test.
struct Frame : th::Fresh {};

TEST_F(Frame, CapacityAndCapabilityAnswers) {
    EXPECT_STREQ(cVersion(), "4.02");
    EXPECT_EQ(cVersion(), cVersion());  // one constant text
    EXPECT_EQ(WEP(12345), 1);
    EXPECT_EQ(cMaxPages(), 200);
    EXPECT_EQ(cLettersInPageID(), 4);
    EXPECT_EQ(cCanSave(), 1);
    EXPECT_EQ(cCanImport(), 0);
    // Two different counts, so that exports answering each other's table would fail.
    ft::NGATE = 17;
    ft::NBASIC = 23;
    EXPECT_EQ(cNoGates(), 17);
    EXPECT_EQ(cNoBasics(), 23);
}

TEST_F(Frame, SetExactStoresWithoutRangeCheck) {
    EXPECT_EQ(cSetExact(7, -2.5f), 1);
    EXPECT_EQ(ft::EXACTMODE, 7);
    EXPECT_EQ(ft::EXACTTOL, -2.5f);
    EXPECT_EQ(cSetExact(0, 0.0f), 1);
    EXPECT_EQ(ft::EXACTMODE, 0);
}

TEST_F(Frame, WriteRtfSendsBoldGroupAndLineBreak) {
    struct Case { int16_t newline, bold; std::vector<std::string> calls; };
    const Case cases[] = {
        {1, 1, {"{ \\b ", "text", "} ", "\\line "}},
        {0, 0, {"text"}},
        {1, 0, {"text", "\\line "}},
        {0, 1, {"{ \\b ", "text", "} "}},
    };
    // The call log is emptied for each case, as the report is compared whole. The line break
    // follows the closing brace, so it stays outside the bold group.
    for (const Case& c : cases) {
        th::host().calls.clear();
        ft::WriteRtf("text", c.newline, c.bold);
        EXPECT_EQ(th::host().report(), c.calls) << c.newline << c.bold;
    }
}

TEST_F(Frame, PageIdentifierReachesGetPageAsFourCharacters) {
    th::host().addPage("AB").add(1, 3, "E1");
    ft::PageId id{};
    ft::FROMHOST(id.data(), 4, "AB", 5);
    int16_t st = -1;
    ft::ReadPage(id.data(), st);
    EXPECT_EQ(st, 0);
    ASSERT_EQ(th::host().texts("GetPage").size(), 1u);
    // The explicit length 4 keeps the two null characters in the expected text; a plain literal
    // would end after "AB".
    EXPECT_EQ(th::host().texts("GetPage")[0], std::string("AB\0\0", 4));
    // One symbol was read, so the next free position is 2; a page that gives none leaves it at 1.
    EXPECT_EQ(ft::NEXTSYM, 2);
}

TEST_F(Frame, NameNumberGetsSixteenCharactersAndOneBlank) {
    ft::Name full;
    // The name fills all 16 characters and has no terminator. The host still gets a proper text of
    // 17 characters, the name and one blank, whereas the short name below arrives as "P1" with no
    // blank.
    std::memcpy(full.data(), "ABCDEFGHIJKLMNOP", 16);
    int16_t n = ft::GETNAMENUMBER(full.data(), 1);
    EXPECT_EQ(n, 1);
    ASSERT_EQ(th::host().calls.size(), 1u);
    EXPECT_EQ(th::host().calls[0].args[0], "ABCDEFGHIJKLMNOP ");
    EXPECT_EQ(th::host().calls[0].args[1], "1");
    ft::Name shortName{};
    ft::FROMHOST(shortName.data(), 16, "P1", 17);
    // The full name took number 1, so the host numbers this new one 2.
    EXPECT_EQ(ft::GETNAMENUMBER(shortName.data(), 0), 2);
    EXPECT_EQ(th::host().calls[1].args[0], "P1");
}

TEST_F(Frame, NameTextIsCutToSixteen) {
    th::host().names = {"SHORT", "ABCDEFGHIJKLMNOPQRSTUV"};
    char out[17];
    // The filler leaves no null character in the buffer, so the comparison holds only if the
    // bridge writes the terminator itself, at the latest in the 17th place.
    std::memset(out, 'x', sizeof out);
    ft::GETNAMETEXT(1, out);
    EXPECT_STREQ(out, "SHORT");
    ft::GETNAMETEXT(2, out);
    EXPECT_STREQ(out, "ABCDEFGHIJKLMNOP");
    ft::GETNAMETEXT(99, out);  // the host answers an empty text
    EXPECT_STREQ(out, "");
}

TEST_F(Frame, FailureDataCodeUpperCasedInItsFourCharacters) {
    // Registering the name first gives E1 number 1, the number asked for below.
    th::host().number("E1");
    th::Failure f;
    f.type = 1;
    f.code = "xfab";
    f.status = 12;
    th::host().addFailure("E1", f);
    ft::HostFailureRecord r;
    ft::GETFAILUREDATA(1, r);
    EXPECT_STREQ(r.code, "XFAB");
    EXPECT_EQ(r.status, 12);
    EXPECT_EQ(r.type, 1);
    ft::GETFAILUREDATA(2, r);  // unknown name number
    // The record still held 12 from E1, so the 1 is written by this call.
    EXPECT_EQ(r.status, 1);
}

TEST_F(Frame, SortWordsComparesUnsigned) {
    float v[3] = {0.5f, 0.25f, 1.0f};
    uint32_t w[3];
    // The bit patterns of non-negative floats rise with their values: 0.25 is 0x3E800000, 0.5 is
    // 0x3F000000 and 1.0 is 0x3F800000. Sorting the words therefore sorts the probabilities.
    std::memcpy(w, v, sizeof w);
    ft::SortWords(w, 3);
    std::memcpy(v, w, sizeof w);
    EXPECT_EQ(v[0], 0.25f);
    EXPECT_EQ(v[1], 0.5f);
    EXPECT_EQ(v[2], 1.0f);
    // Read as signed, 0x80000000 would be the lowest value and stay in front; unsigned, it goes
    // behind 1.
    uint32_t big[2] = {0x80000000u, 1u};
    ft::SortWords(big, 2);
    EXPECT_EQ(big[0], 1u);
}

TEST_F(Frame, FormatRealWidensTheValue) {
    char buf[32];
    ft::FormatReal(buf, sizeof buf, "= %.2E", 1.5e-3f);
    EXPECT_STREQ(buf, "= 1.50E-03");
    // Size 6 leaves room for five characters and the terminator, so "= 1.50E-03" ends after "=
    // 1.5".
    ft::FormatReal(buf, 6, "= %.2E", 1.5e-3f);  // never past the buffer
    EXPECT_STREQ(buf, "= 1.5");
}

TEST_F(Frame, LaterRegistrationReplacesAllSlots) {
    th::host().install(5);  // WriteMessage registered as null
    ft::WRITEMESSAGE("lost");
    ft::SHOWSTATUS("kept");
    EXPECT_EQ(th::host().count("WriteMessage"), 0);
    EXPECT_EQ(th::host().texts("ShowStatus"), std::vector<std::string>{"kept"});
}

TEST(FrameNoCallbacks, EveryBridgeCopesWithEmptySlots) {
    th::host().reset();
    cRegisterCallBacks(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                       nullptr, nullptr, nullptr, nullptr, nullptr);
    // Starting from 5, and from 9 for the page count below, shows that the bridges write their
    // fallback answers and don't just leave old values standing.
    int16_t st = 5;
    ft::POLLCANCEL(st);
    EXPECT_EQ(st, 0);
    ft::SHOWPROGRESS(10);
    ft::SHOWSTATUS("x");
    ft::WriteRtf("x", 1, 1);
    ft::WRITEMESSAGE("x");
    ft::NPAGES = 9;
    ft::ReadTreeInfo();
    EXPECT_EQ(ft::NPAGES, 0);
    ft::PageId id{'P', '1', 0, 0};
    ft::ReadPage(id.data(), st);
    EXPECT_EQ(st, 2);
    EXPECT_EQ(ft::NEXTSYM, 1);
    ft::HostFailureRecord r;
    ft::GETFAILUREDATA(1, r);
    EXPECT_EQ(r.status, 1);
    ft::Name n{};
    EXPECT_EQ(ft::GETNAMENUMBER(n.data(), 0), 0);
    char out[17];
    ft::GETNAMETEXT(1, out);
    EXPECT_STREQ(out, "");
    int16_t x = 0;
    // One variable can stand behind all the pointers, since no callback is registered to fill or
    // read them.
    ft::CutSetRecord rec{&x, &x, &x, &x, &x, &x, &x, &x, &x, &x, &x, &x, &x, &x, &x, &x, &x};
    EXPECT_FALSE(ft::GETCUTSETS(rec));
    ft::PUTCUTSETS(rec);
    EXPECT_TRUE(th::host().calls.empty());
}

TEST_F(Frame, PageListCountOutsideTheListReadsAsNoPages) {
    // The pages are P0 to P2 while PAGEID counts from 1, so PAGEID(2) is "P1".
    for (int i = 0; i < 3; ++i) th::host().addPage("P" + std::to_string(i));
    ft::ReadTreeInfo();
    EXPECT_EQ(ft::NPAGES, 3);
    EXPECT_TRUE(ft::FLDEQ(ft::PAGEID(2).data(), 4, "P1\0\0", 4));  // stored as the host sent it
    EXPECT_FALSE(ft::FLDEQ(ft::PAGEID(2).data(), 4, "P1", 2));      // not the blank-padded text
    // 201 pages: the host writes only what the buffers hold, the count is refused.
    th::host().pages.clear();
    // One page more than the capacity of 200. The count was 3 before, so the 0 shows that a
    // refused list clears it.
    for (int i = 0; i < 201; ++i) th::host().addPage("Q" + std::to_string(i));
    ft::ReadTreeInfo();
    EXPECT_EQ(ft::NPAGES, 0);
}

}  // namespace
