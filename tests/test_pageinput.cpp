// Reading pages into the page cache: compaction, input lists, refused pages,
// out-of-contract answers from GetPage, and the page-reference lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "TestHost.h"
#include "bridges/Bridges.h"
#include "model/Pagelib.h"
#include "model/Tables.h"
#include "test_fixture.h"

namespace {

using namespace ft;

// Tests describe pages on the test host, bring one into the cache with read(), or the page list
// with BASEOPEN, and check the result through the ft tables.
struct PageInput : th::Fresh {
    // Reads page "P1" of the test host into the cache.
    int16_t read() {
        // Page names are four characters filled up with NULs. The status starts at -1, so a
        // ReadPage that never set it could not pass for 0 (read) or 2 (refused).
        PageId id{'P', '1', 0, 0};
        ERASEP();
        int16_t st = -1;
        ReadPage(id.data(), st);
        return st;
    }
    // Returns all 16 stored characters, NULs included, so expected names must be padded with
    // host16. That takes at most 16 characters, since 16 - s.size() is unsigned and would wrap.
    std::string name(int slot) { return std::string(SYMNAME(slot).data(), 16); }
    static std::string host16(const std::string& s) { return s + std::string(16 - s.size(), '\0'); }
    // Symbols of the input list of a slot.
    std::vector<int> inputs(int slot) {
        std::vector<int> out;
        // LINK(1, e) is the symbol and LINK(2, e) the next entry, 0 at the end. A negative head,
        // such as the -1 mark on a basic event, reads as an empty list.
        for (int e = FIRSTIN(slot); e > 0; e = LINK(2, e)) out.push_back(LINK(1, e));
        return out;
    }
};

TEST_F(PageInput, CompactionMovesLastSymbolsIntoHoles) {
    auto& p = th::host().addPage("P1");
    // Kind 0 leaves a hole, here at 2 and 5. The last symbol goes to the first hole: 7 moves to 2,
    // then 6 to 5, which leaves five symbols and NEXTSYM 6.
    p.add(1, 2, "G1").add(2, 0, "").add(3, 3, "A", 1).add(4, 3, "B", 7);
    p.add(5, 0, "").add(6, 3, "C", 1).add(7, 1, "G7", 1);
    ASSERT_EQ(read(), 0);
    EXPECT_EQ(NEXTSYM, 6);
    EXPECT_EQ(name(2), host16("G7"));
    EXPECT_EQ(name(5), host16("C"));
    EXPECT_EQ(KIND(2), 1);
    EXPECT_EQ(OUTPUT(4), 2);  // B named symbol 7, now in slot 2
    EXPECT_EQ(OUTPUT(2), 1);
    EXPECT_EQ(inputs(1), (std::vector<int>{2, 3, 5}));
    EXPECT_EQ(inputs(2), (std::vector<int>{4}));
}

TEST_F(PageInput, InputListInAscendingSymbolOrder) {
    auto& p = th::host().addPage("P1");
    for (int i = 1; i <= 9; ++i) p.add(int16_t(i), 3, "E" + std::to_string(i));
    p.syms[3].kind = 2;  // symbol 4 is an AND gate
    // The outputs are set out of order on purpose: the list must follow the slots. syms counts
    // from 0, so symbol i is at i - 1.
    for (int i : {9, 2, 6}) p.syms[i - 1].output = 4;
    ASSERT_EQ(read(), 0);
    EXPECT_EQ(inputs(4), (std::vector<int>{2, 6, 9}));
}

TEST_F(PageInput, NothingIsConnectedIntoABasicEvent) {
    auto& p = th::host().addPage("P1");
    p.add(1, 3, "A", 2).add(2, 3, "B").add(3, 2, "G", 0);
    ASSERT_EQ(read(), 0);
    EXPECT_EQ(OUTPUT(1), 0);
    // At most 0 rather than exactly 0, because the head of a basic event may hold a mark.
    EXPECT_LE(FIRSTIN(2), 0);
    EXPECT_TRUE(inputs(2).empty());
}

TEST_F(PageInput, BasicEventMarksSurviveRelinking) {
    auto& p = th::host().addPage("P1");
    p.add(1, 2, "G").add(2, 3, "A", 1).add(3, 3, "B", 1);
    ASSERT_EQ(read(), 0);
    FIRSTIN(2) = -1;  // a mark of the failure-data survey
    // Relinking rebuilds the heads of gates from the outputs but must not reset those of basic
    // events.
    CLEAN();
    EXPECT_EQ(FIRSTIN(2), -1);
    EXPECT_EQ(inputs(1), (std::vector<int>{2, 3}));
}

TEST_F(PageInput, FortyNineSymbolsAreReadFiftyRefused) {
    auto& p = th::host().addPage("P1");
    for (int i = 1; i <= 49; ++i) p.add(int16_t(i), 3, "E" + std::to_string(i));
    EXPECT_EQ(read(), 0);
    EXPECT_EQ(NEXTSYM, 50);
    // The page keeps its 49 symbols and gets one more. NEXTSYM is one past the last used slot, so
    // 1 means an empty cache.
    p.add(50, 3, "E50");
    EXPECT_EQ(read(), 2);
    EXPECT_EQ(NEXTSYM, 1);
}

TEST_F(PageInput, MalformedPagesAreRefusedWithAnEmptyCache) {
    struct Case { const char* what; std::vector<int16_t> numbers; int16_t count; };
    const Case cases[] = {
        {"negative count", {1, 2, 3}, -1},
        {"repeated number", {1, 2, 2}, 3},
        {"number above count", {1, 2, 4}, 3},
        {"number 0", {0, 1, 2}, 3},
    };
    for (const Case& c : cases) {
        // The fixture is set up once per test, not per case, so the host is reset and installed
        // again before each case adds its own P1.
        th::host().reset();
        th::host().install();
        auto& p = th::host().addPage("P1");
        for (int16_t n : c.numbers) p.add(n, 3, "E");
        p.countOverride = c.count;
        EXPECT_EQ(read(), 2) << c.what;
        EXPECT_EQ(NEXTSYM, 1) << c.what;
    }
}

TEST_F(PageInput, OutputsOutsideThePageConnectNothing) {
    auto& p = th::host().addPage("P1");
    // A names a number above the count, B itself (a basic event), C a hole and D a negative
    // number; only E names a gate.
    p.add(1, 2, "G").add(2, 3, "A", 9).add(3, 3, "B", 3).add(4, 3, "C", 5).add(5, 0, "");
    p.add(6, 3, "D", -4).add(7, 3, "E", 1);
    ASSERT_EQ(read(), 0);
    // The hole 5 is filled by E (old 7), which must not inherit C's output.
    EXPECT_EQ(NEXTSYM, 7);
    // D, in slot 6, is left out: cleanByScan below skips a negative output without clearing it.
    // That D connects nothing shows in the input list of symbol 1.
    for (int s = 2; s <= 4; ++s) EXPECT_EQ(OUTPUT(s), 0) << s;
    EXPECT_EQ(OUTPUT(5), 1);
    EXPECT_EQ(inputs(1), (std::vector<int>{5}));
}

TEST_F(PageInput, NamesAreStoredUpToTheirNul) {
    auto& p = th::host().addPage("P1");
    p.add(1, 3, "ABCDEFGHIJKLMNOPQRST").add(2, 3, "XY");
    ASSERT_EQ(read(), 0);
    EXPECT_EQ(name(1), "ABCDEFGHIJKLMNOP");
    EXPECT_EQ(name(2), host16("XY"));
}

TEST_F(PageInput, PageListFieldsAsTheHostSentThem) {
    th::host().addPage("TOP");
    th::host().addPage("P2", "G7", 'G');
    th::host().addPage("ABCD", "E1", 'B');
    BASEOPEN();
    ASSERT_EQ(NPAGES, 3);
    EXPECT_EQ(std::string(PAGEID(1).data(), 4), std::string("TOP\0", 4));
    EXPECT_EQ(std::string(PAGEID(3).data(), 4), "ABCD");
    EXPECT_EQ(std::string(TOPNAME(1).data(), 16), std::string(16, '\0'));
    EXPECT_EQ(std::string(TOPNAME(2).data(), 16), host16("G7"));
    EXPECT_EQ(TOPKIND(2), 'G');
    EXPECT_EQ(TOPKIND(3), 'B');
}

TEST_F(PageInput, PageReferencesAndOverflow) {
    auto& p = th::host().addPage("P1");
    // Only P2 and P3XX count as references: symbol 4 has no name and HEAD has no output.
    p.add(1, 2, "G").add(2, 8, "P2", 1).add(3, 8, "P3XX", 1).add(4, 8, "", 1).add(5, 8, "HEAD");
    ASSERT_EQ(read(), 0);
    NREF = 0;
    UPAGEREF(1);
    EXPECT_EQ(PREFHEAD(1), 1);
    EXPECT_EQ(NREF, 2);
    EXPECT_EQ(std::string(REFPAGE(1).data(), 4), std::string("P2\0\0", 4));
    EXPECT_EQ(std::string(REFPAGE(2).data(), 4), "P3XX");
    EXPECT_EQ(REFNEXT(1), 2);
    EXPECT_EQ(REFNEXT(2), 0);
    EXPECT_EQ(REFNEXT(0), 3);
    // One entry left: the page's list is closed before the overflow mark.
    NREF = 799;
    // The cache still holds P1, so the same two references are now filed under page 2. P2 takes
    // entry 800 and P3XX finds no room. REFNEXT(0), the next free entry until now, becomes -1.
    UPAGEREF(2);
    EXPECT_EQ(PREFHEAD(2), 800);
    EXPECT_EQ(REFNEXT(800), 0);
    EXPECT_EQ(REFNEXT(0), -1);
}

// The input lists as first written: for each symbol met as an output, in
// slot order, a search of every slot for its other inputs.
void cleanByScan() {
    const int n = NEXTSYM - 1;
    for (int i = 1; i <= n; ++i) {
        if (!isBasicKind(KIND(i))) FIRSTIN(i) = 0;
        int o = OUTPUT(i);
        // The test against n comes first, so KIND is looked up only for slots in use.
        if (o > n || (o > 0 && isBasicKind(KIND(o)))) OUTPUT(i) = 0;
    }
    NEXTLINK = 1;
    auto append = [](int sym) {
        int e = NEXTLINK;
        LINK(1, e) = static_cast<int16_t>(sym);
        LINK(2, e) = 0;
        NEXTLINK = static_cast<int16_t>(e + 1);
        return e;
    };
    for (int i = 1; i <= n; ++i) {
        int o = OUTPUT(i);
        // A head other than 0 means the list of o was already built from a lower slot.
        if (o <= 0 || FIRSTIN(o) != 0) continue;
        FIRSTIN(o) = NEXTLINK;
        int lastEntry = append(i);
        // Slot i is the lowest one naming o, so the list ascends. With slots 2 and 5 both naming
        // 1, i = 2 writes entries for 2 and 5, and i = 5 is skipped.
        for (int j = 1; j <= n; ++j) {
            if (j == i || OUTPUT(j) != o) continue;
            LINK(2, lastEntry) = NEXTLINK;
            lastEntry = append(j);
        }
    }
}

// Random caches of up to 49 symbols of every kind, outputs within and
// beyond the cache, marks left in the input heads and old entries in the
// links: CLEAN leaves exactly what the scan leaves.
TEST_F(PageInput, InputListsAsByTheScanOnRandomCaches) {
    for (uint32_t seed = 1; seed <= 3000; ++seed) {
        std::mt19937 rng(seed);
        auto pick = [&rng](int lo, int hi) { return lo + int(rng() % uint32_t(hi - lo + 1)); };
        // NEXTSYM 1 gives n = 0, the empty cache.
        NEXTSYM = int16_t(pick(1, ISBMX));
        const int n = NEXTSYM - 1;
        const int fan = pick(1, n + 5);  // few targets (long lists) to many
        // Slots past n are filled too, so that a change to them would show in the comparison.
        for (int i = 1; i <= ISBMX; ++i) {
            KIND(i) = int16_t(pick(0, 9));
            OUTPUT(i) = int16_t(rng() % 8 == 0 ? pick(-2, ISBMX + 5) : pick(0, std::min(fan, ISBMX)));
            FIRSTIN(i) = int16_t(rng() % 6 == 0 ? pick(-2, ISBMX) : 0);
            LINK(1, i) = int16_t(pick(-5, 60));
            LINK(2, i) = int16_t(pick(-5, 60));
        }
        NEXTLINK = int16_t(pick(1, ISBMX));
        const auto sym = SYM;
        const auto link = LINK;
        CLEAN();
        const auto symFast = SYM;
        const auto linkFast = LINK;
        const int16_t nextFast = NEXTLINK;
        // Both ways start from the same tables. NEXTLINK needs no restoring, as cleanByScan sets
        // it to 1 itself.
        SYM = sym;
        LINK = link;
        cleanByScan();
        ASSERT_EQ(nextFast, NEXTLINK) << "seed " << seed;
        for (int i = 1; i <= ISBMX; ++i) {
            ASSERT_EQ(symFast(SOUTPUT, i), OUTPUT(i)) << "seed " << seed << " slot " << i;
            ASSERT_EQ(symFast(SFIRST, i), FIRSTIN(i)) << "seed " << seed << " slot " << i;
            ASSERT_EQ(linkFast(1, i), LINK(1, i)) << "seed " << seed << " entry " << i;
            ASSERT_EQ(linkFast(2, i), LINK(2, i)) << "seed " << seed << " entry " << i;
        }
    }
}

}  // namespace
