// The host's callbacks as the engine calls them: buffers never overrun,
// names numbered, failure records and cut set records handed over whole.
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "fthost/CutsetFile.h"
#include "fthost/Host.h"
#include "fthost/Output.h"

using namespace fth;

namespace {

// Filled by record() and shared by the whole file: the tests call the host only through these
// pointers, as the engine would. It holds one set at a time, so installing a second host replaces
// the first one's entries.
struct Slots {
    FtCheckCancel checkCancel;
    FtShowProgress progress;
    FtShowStatus status;
    FtWriteReportText report;
    FtWriteMessage message;
    FtSpareCallback spare;
    FtGetTreeInfo treeInfo;
    FtGetPage page;
    FtGetFailureData failure;
    FtGetNameNumber nameNumber;
    FtGetNameText nameText;
    FtGetCutSets getCuts;
    FtPutCutSets putCuts;
} slots;

void FT_CALL record(FtCheckCancel a, FtShowProgress b, FtShowStatus c, FtWriteReportText d, FtWriteMessage e,
                    FtSpareCallback f, FtGetTreeInfo g, FtGetPage h, FtGetFailureData i, FtGetNameNumber j,
                    FtGetNameText k, FtGetCutSets l, FtPutCutSets m) {
    // The braces assign by position, so the members of Slots must stay in the order of these
    // parameters.
    slots = {a, b, c, d, e, f, g, h, i, j, k, l, m};
}

// Without a head, symbol 1 is an OR fed by all the others. With one, symbol 1 is a connector named
// after the page, symbol 2 an AND below it, and the rest feed the AND: pageOf("P2", 5, true) has
// the outputs 0, 1, 2, 2, 2.
Page pageOf(const std::string& id, int symbols, bool head) {
    Page p;
    p.id = id;
    for (int i = 1; i <= symbols; ++i) {
        Symbol s;
        s.number = static_cast<int16_t>(i);
        s.kind = i == 1 ? (head ? KConnector : KOr) : (i == 2 && head ? KAnd : KBasic);
        s.name = i == 1 && head ? id : "SYM" + std::to_string(i);
        s.output = static_cast<int16_t>(i == 1 ? 0 : (head && i > 2 ? 2 : 1));
        p.symbols.push_back(s);
    }
    return p;
}

class HostTest : public ::testing::Test {
protected:
    Host host;
    // Runs before each test, on a host built for that test, so no drawing or name carries over
    // through the fixture.
    void SetUp() override { host.install(record); }
};

}  // namespace

TEST_F(HostTest, PagesAndPageListFitTheEngineBuffers) {
    host.drawing.pages = {pageOf("TOP", 3, false), pageOf("P2", 5, true), pageOf("BIG", 60, false)};
    int16_t count = -1, kinds[200];
    // Entries have a fixed width with room for the NUL: 5 bytes for an identifier of 4 characters,
    // 17 for a name of 16. Page n, counted from 0, is read at ids + 5 * n and tops + 17 * n.
    char ids[200 * 5], tops[200 * 17];
    slots.treeInfo(&count, ids, tops, kinds);
    ASSERT_EQ(count, 3);
    EXPECT_STREQ(ids + 5, "P2");
    EXPECT_STREQ(tops, "");
    // P2 starts with a connector, so its top is the gate below it, SYM2, and not the connector's
    // own name.
    EXPECT_STREQ(tops + 17, "SYM2");
    EXPECT_EQ(kinds[1], 'G');

    // A page of 60 symbols: 50 slots written at most, the count reported as 60
    // so that the engine refuses the page; the guard entry after the buffers stays.
    char names[51 * 17];
    int16_t nums[51], f2[51], f3[51], k[51], outs[51], kv[51];
    // Index 50 is the 51st entry, one past the 50 slots the host may fill.
    for (int16_t* t : {nums, f2, f3, k, outs, kv}) t[50] = 12345;
    std::memset(names, 'x', sizeof names);
    slots.page("BIG ", &count, names, nums, f2, f3, k, outs, kv);
    EXPECT_EQ(count, 60);
    for (int16_t* t : {nums, f2, f3, k, outs, kv}) EXPECT_EQ(t[50], 12345);
    EXPECT_EQ(names[50 * 17], 'x');

    // Identifiers arrive as 4 characters, with or without a NUL.
    const char four[4] = {'P', '2', ' ', ' '};
    slots.page(four, &count, names, nums, f2, f3, k, outs, kv);
    EXPECT_EQ(count, 5);
    EXPECT_STREQ(names + 17, "SYM2");
    // Index 2 is symbol 3, a basic event that feeds the AND, symbol 2.
    EXPECT_EQ(outs[2], 2);
    // An identifier no page has is answered with a count of 0, which also replaces the 5 left by
    // the call before.
    slots.page("NONE", &count, names, nums, f2, f3, k, outs, kv);
    EXPECT_EQ(count, 0);
    // A page may name its top itself (a host that keeps the top with the page).
    host.drawing.pages[1].topOverride = "EV9";
    // Both overrides win over the SYM2 and 'G' read from the symbols above, and they show at the
    // next call without drawingChanged().
    host.drawing.pages[1].topKindOverride = 'B';
    slots.treeInfo(&count, ids, tops, kinds);
    EXPECT_STREQ(tops + 17, "EV9");
    EXPECT_EQ(kinds[1], 'B');
}

TEST_F(HostTest, NamesAreNumberedOnceAndFailureRecordsFollowTheName) {
    int16_t a = slots.nameNumber("PUMP-A", 1);
    EXPECT_EQ(slots.nameNumber("PUMP-A   ", 1), a);  // trailing blanks ignored
    // Sixteen letters and a blank: the name fills the full width and only the blank goes. The
    // number a + 1 shows that the repeated PUMP-A used up no number.
    EXPECT_EQ(slots.nameNumber("SIXTEEN-LETTERS1 ", 0), a + 1);
    EXPECT_STREQ(slots.nameText(a), "PUMP-A");
    // A number never given out yields an empty text, not a null pointer, which EXPECT_STREQ would
    // tell apart.
    EXPECT_STREQ(slots.nameText(999), "");

    Failure f;
    f.type = MRepairable;
    f.lambda = 1e-4f;
    f.tau = 24;
    f.efLambda = 3;
    f.code = "pmp";
    host.drawing.events["PUMP-A"] = f;
    host.drawing.pages = {pageOf("TOP", 3, false)};
    // Called once the events and pages are both in place, before the first record is asked for.
    host.drawingChanged();
    int16_t type = 0, status = -1;
    float v[10];
    char code[5];
    // Every argument is a pointer, the name number included. The checks below fix the order of the
    // first values: lambda, its error factor, then tau.
    slots.failure(&a, &type, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], &v[8], code, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(type, MRepairable);
    EXPECT_FLOAT_EQ(v[0], 1e-4f);
    EXPECT_FLOAT_EQ(v[1], 3);
    EXPECT_FLOAT_EQ(v[2], 24);
    EXPECT_STREQ(code, "pmp");
    // Edits the stored record in place; the callback hands on the new status without another
    // drawingChanged().
    host.drawing.events["PUMP-A"].status = 12;  // a record without uncertainty data
    slots.failure(&a, &type, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], &v[8], code, &status);
    EXPECT_EQ(status, 12);
    // A gate name is known but carries no data; an unknown name has no record.
    int16_t gate = slots.nameNumber("SYM1", 1), none = slots.nameNumber("NOBODY", 1);
    // SYM1 is the OR at the top of page TOP, hence 11. NOBODY also gets a number from nameNumber,
    // but nothing in the drawing bears that name, hence 1.
    slots.failure(&gate, &type, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], &v[8], code, &status);
    EXPECT_EQ(status, 11);
    slots.failure(&none, &type, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], &v[8], code, &status);
    EXPECT_EQ(status, 1);
}

TEST_F(HostTest, CancellationAnswersNegativeUntilCleared) {
    // The request is static, not part of the fixture's host, so it outlives a test and has to be
    // cleared at both ends.
    Host::clearCancel();
    EXPECT_EQ(slots.checkCancel(), 0);
    Host::requestCancel();
    EXPECT_LT(slots.checkCancel(), -1);  // below -1: every polling loop stops on it
    Host::clearCancel();
    EXPECT_EQ(slots.checkCancel(), 0);
    // Ctrl-C sets the same request.
    Host::catchInterrupt();
    // raise() returns only after the handler has run, so the next line already sees the request.
    std::raise(SIGINT);
    EXPECT_LT(slots.checkCancel(), -1);
    // Puts the default action back, so that a real Ctrl-C ends the rest of the test run again.
    std::signal(SIGINT, SIG_DFL);
    Host::clearCancel();
}

TEST_F(HostTest, CutSetRecordSurvivesTheFileAndBadRecordsAreRefused) {
    // Two cut sets {1} and {2, module 1}; module 1 = OR(event 3, event 4).
    std::vector<int16_t> gatepos(11000), tree(32000), namel1(1000), namel2(1000), modhead(100), nt(1000), nd(1000), nn(1000);
    // Pairs of first position, counted from 1, and length: set 1 is one code from position 1, set
    // 2 two codes from position 2, that is tree[1] and tree[2].
    gatepos[0] = 1; gatepos[1] = 1; gatepos[2] = 2; gatepos[3] = 2;
    // Codes above 10000 stand for modules: 10001 is module 1.
    tree[0] = 1; tree[1] = 2; tree[2] = 10001;
    namel1[0] = 5;
    for (int e = 0; e < 4; ++e) namel2[e] = static_cast<int16_t>(e + 1);
    modhead[0] = 1;
    // Node 1 is the OR and its nd leads to node 2; nodes 2 and 3 hold events 3 and 4, with nn
    // linking 2 to 3 and 0 ending the chain.
    nt[0] = 0; nd[0] = 2; nt[1] = 2; nd[1] = 3; nn[1] = 3; nt[2] = 2; nd[2] = 4;
    // ntree, nextmod and nextnode are one past the last entry in use: three codes give 4, one
    // module 2, three nodes 4.
    int16_t order = 2, passes = 3, top = 1, ncut = 2, ntree = 4, ngate = 1, nbasic = 4, nextmod = 2, nextnode = 4;
    for (const char* n : {"A", "B", "C", "D", "TOP"}) host.names.number(n);
    slots.putCuts(&order, &passes, &top, &ncut, gatepos.data(), &ntree, tree.data(), &ngate, namel1.data(), &nbasic,
                  namel2.data(), &nextmod, modhead.data(), &nextnode, nt.data(), nd.data(), nn.data());
    ASSERT_TRUE(host.haveStored);
    EXPECT_EQ(host.stored.check(), "");
    EXPECT_EQ(host.stored.cutSet(2), (std::vector<int16_t>{2, 10001}));

    // The process id keeps test runs at the same time from sharing a file.
    std::string file = (std::filesystem::temp_directory_path() / ("fthost_cutsets_" + std::to_string(getpid()) + ".json")).string();
    saveCutsets(file, host.stored, host.names, "model.json");
    Host other;
    // From here the slots answer for `other`, so getCuts below must deliver what came from the
    // file.
    other.install(record);
    loadCutsets(file, other.stored, other.names);
    // loadCutsets gets only the record and the names, so the flag is set by hand.
    other.haveStored = true;
    std::vector<int16_t> g2(11000), t2(32000), l1(1000), l2(1000), mh(100), a(1000), b(1000), c(1000);
    int16_t o2, p2, tp2, nc2, ntr2, ng2, nb2, nm2, nx2;
    slots.getCuts(&o2, &p2, &tp2, &nc2, g2.data(), &ntr2, t2.data(), &ng2, l1.data(), &nb2, l2.data(), &nm2, mh.data(),
                  &nx2, a.data(), b.data(), c.data());
    EXPECT_EQ(std::tie(o2, p2, tp2, nc2, ntr2, ng2, nb2, nm2, nx2),
              std::tie(order, passes, top, ncut, ntree, ngate, nbasic, nextmod, nextnode));
    EXPECT_EQ(g2, gatepos);
    EXPECT_EQ(t2, tree);
    EXPECT_EQ(l2, namel2);
    EXPECT_EQ(std::tie(a, b, c), std::tie(nt, nd, nn));
    // The record refers to names by number, so the numbering has to survive along with it.
    EXPECT_EQ(other.names.all(), host.names.all());

    // Records whose counts or codes lie outside the engine's tables.
    struct Case { const char* what; std::function<void(CutSetRecord&)> spoil; };
    // Each case breaks one limit: 6000 pairs in a table for 5500, event 9 of 4, module 2 of 1, 9
    // codes from position 2 where three exist, node 700 of 3, and 101 modules in a table of 100.
    std::vector<Case> cases = {
        {"cut set count", [](CutSetRecord& r) { r.ncutset = 6000; }},
        {"code beyond the events", [](CutSetRecord& r) { r.tree[0] = 9; }},
        {"module code beyond the modules", [](CutSetRecord& r) { r.tree[2] = 10002; }},
        {"cut set past the codes", [](CutSetRecord& r) { r.gatepos[3] = 9; }},
        {"module node link", [](CutSetRecord& r) { r.nodenext[1] = 700; }},
        {"module count", [](CutSetRecord& r) { r.nextmod = 102; }},
    };
    for (const Case& c : cases) {
        // A fresh copy each time, so one case's damage cannot hide the next.
        CutSetRecord r = host.stored;
        c.spoil(r);
        EXPECT_NE(r.check(), "") << c.what;
    }
    // A damaged file is refused before the engine could see it.
    std::ofstream(file) << R"({"format":"fta-cutsets","version":1,"ncutset":3})";
    EXPECT_THROW(loadCutsets(file, other.stored, other.names), UsageError);
    std::filesystem::remove(file);
}

TEST(Output, RtfDocumentIsBalancedAndTextKeepsTheListing) {
    RtfDoc doc;
    doc.title = "Pumps {A} \\ B";
    doc.facts = {{"Model", "m.json"}};
    doc.fragments = {" \\line Cut set(s) with 1 component (Total: 1)", "\\line ", "   \\{", "PUMP A,M3\\}", "{ \\b ",
                     " \\line Cutset unavailability = 1.00E-03", "} ", "\\line "};
    std::string rtf = rtfDocument(doc);
    EXPECT_EQ(rtf.rfind("{\\rtf1", 0), 0u);
    int depth = 0;
    for (size_t i = 0; i < rtf.size(); ++i) {
        // Skips the character after a backslash too, so escaped braces such as \{ do not count
        // towards the depth.
        if (rtf[i] == '\\') { ++i; continue; }
        depth += rtf[i] == '{' ? 1 : rtf[i] == '}' ? -1 : 0;
        ASSERT_GE(depth, 0);
    }
    EXPECT_EQ(depth, 0);
    EXPECT_NE(rtf.find("Pumps \\{A\\} \\\\ B"), std::string::npos);
    // Each \line becomes a newline and group braces and \b vanish, together with the blanks around
    // them, while the three blanks before the escaped brace stay as the listing's indent.
    EXPECT_EQ(rtfToText(doc.fragments),
              "\nCut set(s) with 1 component (Total: 1)\n   {PUMP A,M3}\nCutset unavailability = 1.00E-03\n");
}
