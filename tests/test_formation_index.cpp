// The formation's name indexes against STORE's scan: random drawings of many
// pages, shared gates, connectors, comment boxes, k-out-of-n gates and name
// pools up to beyond the capacity of 1000, formed both ways with the same
// status, records, numbering, marks and messages.
#include <random>
#include <string>
#include <vector>

#include "test_formation.h"

namespace {

using namespace ft;
using fx::GateDef;

struct Formed {
    int16_t status = 0, ntree = 0, ngate = 0, nbasic = 0;
    bool house = false;
    std::vector<int16_t> tree, gatepos, namel1, namel2;
    size_t messages = 0;
    std::string lastMessage;

    bool operator==(const Formed&) const = default;
};

struct FormationIndex : fx::Formation {
    void TearDown() override {
        FORMINDEX(true);
        fx::Formation::TearDown();
    }

    Formed formWith(bool indexed) {
        FORMINDEX(indexed);
        RESETERRORS();
        const size_t before = messages().size();
        Formed f;
        f.status = form();
        f.ntree = NTREE;
        f.ngate = NGATE;
        f.nbasic = NBASIC;
        f.house = HOUSEFLAG;
        for (int i = 1; i < NTREE && i <= MAXTREE; ++i) f.tree.push_back(TREE(i));
        for (int g = 1; g <= MAXPOS; ++g) {
            f.gatepos.push_back(GATEPOS(1, g));
            f.gatepos.push_back(GATEPOS(2, g));
        }
        for (int i = 1; i <= IGATMX; ++i) {
            f.namel1.push_back(NAMEL1(i));
            f.namel2.push_back(NAMEL2(i));
        }
        const std::vector<std::string> m = messages();
        f.messages = m.size() - before;
        if (f.messages > 0) f.lastMessage = m.back();
        return f;
    }

    // A drawing of up to 40 pages of at most 50 symbols, each page's gates
    // taking events from a pool of `pool` names, gates of their page and
    // connectors to the other pages.
    // Dense pages carry five gates of eight inputs each.
    void drawRandom(std::mt19937& rng, int pages, int pool, bool dense) {
        auto pick = [&rng](int n) { return int(rng() % uint32_t(n)); };
        for (int p = 1; p <= pages; ++p) {
            const int ngates = dense ? 5 : 1 + pick(5);
            std::vector<GateDef> gates;
            for (int g = 0; g < ngates; ++g)
                gates.push_back({"G" + std::to_string(p) + "_" + std::to_string(g), "OR", {}});
            int symbols = ngates + 1;
            for (int g = 0; g < ngates; ++g) {
                GateDef& d = gates[size_t(g)];
                const int nin = dense ? 8 : 2 + pick(6);
                for (int i = 0; i < nin && symbols < 46; ++i) {
                    const int what = pick(20);
                    std::string in;
                    if (what == 0 && g + 1 < ngates) in = gates[size_t(g + 1 + pick(ngates - g - 1))].name;
                    else if (what == 1 && pages > 1) in = ">P" + std::to_string(1 + pick(pages));
                    else if (what == 2) in = "~E" + std::to_string(pick(pool)), ++symbols;
                    else if (what == 3) in = "H" + std::to_string(pick(pool));
                    else in = "E" + std::to_string(pick(pool));
                    d.inputs.push_back(in);
                    ++symbols;
                }
                const int n = int(d.inputs.size());
                const int r = pick(8);
                if (r == 0) d.type = "AND";
                else if (r == 1 && n >= 2 && n <= 6) d.type = std::to_string(1 + pick(n)) + "/" + std::to_string(n);
                else if (r == 2) d.type = "K" + std::to_string(3 + pick(3));  // events drawn as gates
            }
            draw("P" + std::to_string(p), gates, p == 1 ? "" : gates[0].name);
        }
    }
};

TEST_F(FormationIndex, RandomDrawingsFormAsByTheScan) {
    int formed = 0, overflows = 0;
    for (uint32_t seed = 1; seed <= 300; ++seed) {
        std::mt19937 rng(seed);
        const bool dense = seed % 5 == 0;
        const int pages = dense ? 20 + int(rng() % 20) : 1 + int(rng() % 40);
        const int pool = dense ? 1500 : 3 + int(rng() % 400);
        Fresh::SetUp();
        drawRandom(rng, pages, pool, dense);
        const Formed indexed = formWith(true);
        const Formed scanned = formWith(false);
        ASSERT_EQ(indexed, scanned) << "seed " << seed << " status " << indexed.status << " / "
                                    << scanned.status;
        formed += indexed.status == 0;
        overflows += indexed.status == 8;
    }
    // Both kinds of run are among the drawings.
    EXPECT_GT(formed, 100);
    EXPECT_GT(overflows, 0);
}

// Whatever the formation leaves, STORE outside it scans the tables as they
// are, so that a store read back from the host numbers names as before.
TEST_F(FormationIndex, StoreOutsideAFormationScansTheTables) {
    draw("P1", {{"TOP", "OR", {"A", "B", "C"}}});
    ASSERT_EQ(formWith(true).status, 0);
    ASSERT_EQ(NBASIC, 3);
    // Events 1 and 3 swap places behind the formation's back.
    std::swap(NAMEL2(1), NAMEL2(3));
    Name c;
    FLDBLANK(c);
    c[0] = 'C';
    EXPECT_EQ(STORE(c, NAMEL2, NBASIC, 1), 1);
    EXPECT_EQ(NBASIC, 3);
}

}  // namespace
