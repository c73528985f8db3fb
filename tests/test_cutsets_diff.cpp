// The identification behind cCutIdentific against the literal expansion and
// walk (FINDCUTREF): the handed-over records item by item, and the statuses.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <sstream>

#include "TestHost.h"
#include "cutsets/Iffndcut.h"
#include "cutsets/MODLIB.h"
#include "cutsets/ifCutIO.h"
#include "ftengine/ftengine.h"
#include "model/Tables.h"
#include "cutsets/Mocbib.h"
#include "cutsets/Zcutset.h"
#include "formation/LoadLFS.h"
#include "test_cutsets_compare.h"
#include "test_cutsets_draw.h"
#include "test_fixture.h"

#if defined(__SANITIZE_ADDRESS__)
#define DIFF_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define DIFF_SANITIZED 1
#endif
#endif
#ifndef DIFF_SANITIZED
#define DIFF_SANITIZED 0
#endif

namespace {

using namespace cst;

// Random drawings: AND, OR and k-out-of-n gates over a pool of events, some
// of them house events, gates drawn again on their page, pages reached
// through connectors once or several times.
struct Gen : RandomPages {
    std::mt19937 rng;
    int events, gates = 0;
    std::map<std::string, int> house;  // event -> 0 false, 1 true

    explicit Gen(unsigned seed) : rng(seed) {
        events = pick(3, 14);
        pages = pick(1, 3);
        for (int e = 1; e <= events; ++e)
            if (pick(0, 11) == 0) house[nm("e", e)] = pick(0, 1);
    }
    int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }

    T gate(int pg, int d, std::vector<std::string>& drawn) {
        const std::string name = nm("G", ++gates);
        const int n = pick(d == 0 ? 2 : 1, d == 0 ? 5 : 4);
        std::vector<T> in;
        ++syms;
        for (int i = 0; i < n; ++i) {
            const int r = pick(0, 11);
            ++syms;
            const std::string e = nm("e", pick(1, events));
            if (r < 5 || d >= 3 || syms > 36) in.push_back(house.count(e) ? H(e) : E(e));
            else if (r < 7 && pg + 1 < pages) in.push_back(C(nm("P", pick(pg + 2, pages))));
            else if (r < 9 && !drawn.empty()) in.push_back(Again(drawn[pick(0, int(drawn.size()) - 1)]));
            else in.push_back(gate(pg, d + 1, drawn));
        }
        const int kind = pick(0, 5);
        T t = kind < 2 ? G(name, OR, in)
              : kind < 4 ? G(name, AND, in)
                         : G(name, OR, in, int16_t(n >= 2 ? pick(2, n) : 0));
        defs[name] = t;
        drawn.push_back(name);
        return t;
    }

    // Whether drawing t fails when the events of x have failed.
    bool value(const T& t, const NameSet& x) const {
        if (t.kind == BASIC) return x.count(t.name) > 0;
        if (t.kind == HOUSE) return house.at(t.name) == 1;
        if (t.kind == CONN) return value(defs.at(pageTop[std::stoi(t.name.substr(1)) - 2]), x);
        const T& d = t.in.empty() ? defs.at(t.name) : t;
        int n = 0;
        for (const T& c : d.in) n += value(c, x) ? 1 : 0;
        if (d.kind == AND) return n == int(d.in.size());
        return d.k > 0 ? n >= d.k : n > 0;
    }
    // The minimal failed sets of gate G1 of at most order events, by trying
    // every set of the events that are not house events.
    Cuts minimalSets(int order) const {
        std::vector<std::string> ev;
        for (int e = 1; e <= events; ++e)
            if (!house.count(nm("e", e))) ev.push_back(nm("e", e));
        const T& top = defs.at("G1");
        Cuts out;
        for (unsigned m = 0; m < (1u << ev.size()); ++m) {
            if (__builtin_popcount(m) > order) continue;
            auto setof = [&](unsigned b) {
                NameSet x;
                for (size_t i = 0; i < ev.size(); ++i)
                    if (b >> i & 1u) x.insert(ev[i]);
                return x;
            };
            if (!value(top, setof(m))) continue;
            bool minimal = true;
            for (size_t i = 0; i < ev.size() && minimal; ++i)
                if ((m >> i & 1u) && value(top, setof(m & ~(1u << i)))) minimal = false;
            if (minimal) out.insert(setof(m));
        }
        return out;
    }
    void draw() {
        drawPages([this](int pg, int d, std::vector<std::string>& drawn) { return gate(pg, d, drawn); });
        for (const auto& [e, v] : house) {
            th::Failure f;
            f.type = 1;
            f.code = v ? "FT" : "FF";
            th::host().addFailure(e, f);
        }
    }
};

struct Diff : th::Fresh {
    void SetUp() override {
        Fresh::SetUp();
        th::host().recordProgress = false;
    }
};

TEST_F(Diff, RandomTreesGiveTheReferenceRecord) {
    const int wanted = DIFF_SANITIZED ? 400 : 3000;
    int compared = 0, full = 0, withSets = 0, beyond = 0;
    for (unsigned seed = 1; compared < wanted; ++seed) {
        SetUp();
        Gen g(seed);
        g.draw();
        if (g.products(g.defs.at("G1")) > 20000) continue;
        const int16_t order = int16_t(1 + seed % 8);
        const int16_t passes = int16_t(seed % 7 < 4 ? 0 : seed % 4);
        const int16_t top = th::host().number("G1");
        const Outcome ref = identify(true, order, passes, top);
        if (ref.status != 200 && ref.status != 204 && ref.status != 211) continue;  // beyond the reference
        freshState();
        const Outcome got = identify(false, order, passes, top);
        if (ref.status == 204 && got.status == 200 && got.rec.ncutset < 5000 && got.rec.ntree < 30000) {
            // The reference ran out of its own tables, far from a full store:
            // the cut sets are the minimal failed sets.
            ASSERT_EQ(expandedCuts(), g.minimalSets(order)) << "seed " << seed << " order " << order;
            ++beyond;
            continue;
        }
        ASSERT_EQ(differences(ref, got), "") << "seed " << seed << " order " << order << " passes " << passes;
        ++compared;
        full += ref.status == 204 ? 1 : 0;
        // Two cut sets of one order: their places come from the walk's order.
        for (int c = 1; c < ref.rec.ncutset; ++c)
            if (ref.rec.gatepos[2 * c + 1] == ref.rec.gatepos[2 * c - 1]) {
                ++withSets;
                break;
            }
    }
    std::printf("compared %d, store full %d, orders with several cut sets %d, refused by the reference only %d\n",
                compared, full, withSets, beyond);
    // The draw reaches stores of several cut sets most of the time.
    EXPECT_GT(withSets, wanted / 3);
}

// AND of ORs over distinct events, one page: "<p>1", "<p>2", ... per OR.
T product(const std::string& name, const std::string& p, const std::vector<int>& sizes) {
    std::vector<T> ors;
    for (size_t i = 0; i < sizes.size(); ++i) {
        std::vector<T> ev;
        for (int j = 1; j <= sizes[i]; ++j) ev.push_back(E(nm(p + nm("_", int(i)) + "_", j)));
        ors.push_back(ev.size() == 1 ? ev[0] : G(nm(name + "_", int(i)), OR, ev));
    }
    return G(name, AND, ors);
}

// The top page ORs one connector per further page, each page holding a tree.
void pagesUnderOr(const std::vector<T>& trees) {
    std::vector<T> conns;
    for (size_t i = 0; i < trees.size(); ++i) conns.push_back(C(nm("Q", int(i))));
    page("TOPP", G("TOP", OR, conns), true);
    for (size_t i = 0; i < trees.size(); ++i) page(nm("Q", int(i)), trees[i], false);
}

TEST_F(Diff, StoreFullAndCancellationGiveTheReferenceStatus) {
    struct Case {
        const char* what;
        std::function<void()> draw;
        std::vector<int16_t> cancel;
        int16_t cancelDefault;
        int16_t order, passes;
        int16_t result;
    };
    auto orAB = [] { page("P1", G("TOP", OR, {E("a"), E("b")}), true); };
    // 13 x 400 + 280 + 19 = 5499 cut sets of order 2; one more event makes 5500.
    auto blocks = [](int last) {
        return [last] {
            std::vector<T> t;
            for (int b = 0; b < 13; ++b) t.push_back(product(nm("B", b), nm("b", b), {20, 20}));
            t.push_back(product("C", "c", {20, 14}));
            t.push_back(product("D", "d", {19, last}));
            pagesUnderOr(t);
        };
    };
    // 4096 + 1235 = 5331 cut sets of order 6 end at position 31987: every path
    // of this tree is a cut set, so no further candidate reaches 31990. One
    // more cut set of order 6 ends past it.
    auto positions = [](bool more) {
        return [more] {
            std::vector<T> t{product("A", "a", {4, 4, 4, 4, 4, 4}), product("B", "b", {19, 13, 5, 1, 1, 1})};
            if (more) t.push_back(product("C", "c", {1, 1, 1, 1, 1, 1}));
            pagesUnderOr(t);
        };
    };
    auto threeOrs = [] {
        page("TOPP", G("TOP", AND, {C("A1"), C("A2"), C("A3")}), true);
        for (int i = 1; i <= 3; ++i) page(nm("A", i), product(nm("O", i), nm("a", i), {20}).in[0], false);
    };
    const Case cases[] = {
        {"5499 cut sets", blocks(1), {}, 0, 2, 0, 200},
        {"5500 cut sets", blocks(2), {}, 0, 2, 0, 204},
        {"8000 cut sets of order 3", threeOrs, {}, 0, 3, 0, 204},
        {"8000 cut sets of order 3 not reached at order 2", threeOrs, {}, 0, 2, 0, 200},
        {"store ending at 31987", positions(false), {}, 0, 7, 0, 200},
        {"store ending at 31993", positions(true), {}, 0, 6, 0, 204},
        {"cancelled before order 1", orAB, {0, -1}, 0, 3, 0, 209},
        {"positive answer before order 1 ends after it", orAB, {0, 5}, 0, 3, 0, 207},
        {"positive answer before order 2", orAB, {0, 0, 5}, 0, 3, 0, 207},
        {"positive answer at the expansion", threeOrs, {}, 3, 3, 1, 205},
        {"every poll cancels", threeOrs, {}, -1, 3, 0, 209},
        {"every poll cancels, module search first", threeOrs, {}, -1, 3, 2, 209},
    };
    for (const Case& c : cases) {
        SetUp();
        c.draw();
        const int16_t top = th::host().number("TOP");
        const Outcome ref = identify(true, c.order, c.passes, top, c.cancel, c.cancelDefault);
        EXPECT_EQ(ref.status, c.result) << c.what;
        freshState();
        const Outcome got = identify(false, c.order, c.passes, top, c.cancel, c.cancelDefault);
        EXPECT_EQ(differences(ref, got), "") << c.what;
        EXPECT_EQ(ft::NCUTSET, c.result == 200 ? got.rec.ncutset : 0) << c.what;
    }
}

TEST_F(Diff, TreesBeyondTheExpansionTable) {
    // A_i = AND(A_i+1, B_i+1), B_i = AND(A_i+1, B_i+1) down to level 10,
    // whose gates take L = OR(a, b) and M = OR(c, d): the top is L AND M, but
    // the expansion meets 1024 occurrences of L and M on its first path.
    auto bgate = [](int j) {
        return j == 10 ? G("B10", AND, {Again("L"), Again("M")})
                       : G(nm("B", j), AND, {Again(nm("A", j + 1)), Again(nm("B", j + 1))});
    };
    std::function<T(int)> level = [&](int i) -> T {
        if (i == 10) return G("A10", AND, {G("L", OR, {E("a"), E("b")}), G("M", OR, {E("c"), E("d")})});
        return G(i == 1 ? std::string("TOP") : nm("A", i), AND, {level(i + 1), bgate(i + 1)});
    };
    page("P1", level(1), true);
    const int16_t top = th::host().number("TOP");
    EXPECT_EQ(identify(true, 2, 0, top).status, 204);
    freshState();
    const Outcome got = identify(false, 2, 0, top);
    ASSERT_EQ(got.status, 200);
    EXPECT_EQ(got.puts, 1);
    // The walk meets a before b (L) and c before d (M).
    EXPECT_EQ(storedCodes(), (std::vector<std::vector<std::string>>{{"a", "c"}, {"a", "d"}, {"b", "c"}, {"b", "d"}}));
}

TEST_F(Diff, SmallNodeTableCollectsOrReportsFull) {
    // With room for 24 diagram nodes the results still needed are collected
    // between gates: the same record as with the whole table, or status 204.
    int same = 0, collected = 0;
    for (unsigned seed = 1; same < 300; ++seed) {
        SetUp();
        Gen g(seed);
        g.draw();
        const int16_t order = int16_t(1 + seed % 8), top = th::host().number("G1");
        const Outcome whole = identify(false, order, 0, top);
        if (whole.status != 200) continue;
        const int32_t used = ft::ZNODESUSED();
        freshState();
        ft::ZNODELIMIT(24);
        const Outcome small = identify(false, order, 0, top);
        ft::ZNODELIMIT(0);
        if (small.status == 204) continue;
        ASSERT_EQ(differences(whole, small), "") << "seed " << seed;
        ++same;
        collected += used > 24 ? 1 : 0;
    }
    EXPECT_GT(collected, 30);
}

TEST_F(Diff, SharedLaddersAgreeWithBruteForce) {
    // Levels i = 1..12 of two gates A_i, B_i of random types, both over
    // A_i+1 and B_i+1 (and now and then an event), the bottom gates over an
    // event and gate Z of a second page: a gate of level i is reached by
    // 2^i paths, Z by 4096, more than the expansion table holds. The cut sets
    // agree with the minimal true sets.
    constexpr int levels = 12, events = 8;
    int refused = 0, ran = 0;
    for (unsigned seed = 1; ran < 40; ++seed) {
        SetUp();
        std::mt19937 rng(seed);
        auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
        int type[levels + 1][2], extra[levels + 1][2], bottom[2][2];
        for (int i = 1; i <= levels; ++i)
            for (int j = 0; j < 2; ++j) {
                type[i][j] = pick(0, 1);
                extra[i][j] = pick(0, 15) == 0 ? pick(1, events) : 0;
            }
        bottom[0][1] = pick(1, events);
        do bottom[1][1] = pick(1, events); while (bottom[1][1] == bottom[0][1]);
        const int ztype = pick(0, 1);
        for (int j = 0; j < 2; ++j) bottom[j][0] = pick(1, events);
        auto gname = [&](int i, int j) { return i == 1 && j == 0 ? std::string("TOP") : nm(j ? "B" : "A", i); };
        std::function<T(int, int)> def = [&](int i, int j) -> T {
            std::vector<T> in;
            if (i == levels) in = {C("P2"), E(nm("e", bottom[j][0]))};
            else if (j == 1) in = {Again(gname(i + 1, 0)), Again(gname(i + 1, 1))};
            else in = {def(i + 1, 0), def(i + 1, 1)};
            if (extra[i][j]) in.push_back(E(nm("e", extra[i][j])));
            return G(gname(i, j), type[i][j] ? AND : OR, in);
        };
        page("P1", def(1, 0), true);
        if (th::host().pages[0].syms.size() > 49) continue;
        page("P2", G("Z", ztype ? AND : OR, {E(nm("e", bottom[0][1])), E(nm("e", bottom[1][1]))}), false);
        ++ran;
        // The top's value in state x (bit e: event e failed), level by level.
        auto value = [&](unsigned x) {
            bool below[2] = {false, false};
            for (int i = levels; i >= 1; --i) {
                bool now[2];
                for (int j = 0; j < 2; ++j) {
                    std::vector<bool> v;
                    const bool z0 = x >> bottom[0][1] & 1u, z1 = x >> bottom[1][1] & 1u;
                    if (i == levels) v = {ztype ? z0 && z1 : z0 || z1, bool(x >> bottom[j][0] & 1u)};
                    else v = {below[0], below[1]};
                    if (extra[i][j]) v.push_back(x >> extra[i][j] & 1u);
                    bool r = type[i][j] != 0;
                    for (bool b : v) r = type[i][j] ? r && b : r || b;
                    now[j] = r;
                }
                below[0] = now[0];
                below[1] = now[1];
            }
            return below[0];
        };
        Cuts want;
        for (unsigned x = 0; x < (2u << events); x += 2) {
            if (!value(x)) continue;
            bool minimal = true;
            for (int e = 1; e <= events && minimal; ++e)
                if ((x >> e & 1u) && value(x & ~(1u << e))) minimal = false;
            if (!minimal) continue;
            NameSet c;
            for (int e = 1; e <= events; ++e)
                if (x >> e & 1u) c.insert(nm("e", e));
            want.insert(c);
        }
        const int16_t top = th::host().number("TOP");
        const Outcome got = identify(false, int16_t(events), 0, top);
        ASSERT_EQ(got.status, 200) << "seed " << seed;
        EXPECT_EQ(storedSets(), want) << "seed " << seed;
        EXPECT_TRUE(storeWellFormed()) << "seed " << seed;
        // Whether the literal expansion fits its table (its walk may take
        // very long where it does).
        int16_t st = 0, t = top;
        ft::LOADLFS(st);
        ASSERT_EQ(st, 0);
        ft::MKTREE(t, false, st);
        refused += st != 0 ? 1 : 0;
    }
    EXPECT_GT(refused, 20);
}

}  // namespace
