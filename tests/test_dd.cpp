// The diagram core against brute force: ZBDD operations against sets of bit
// masks, BDD operations against truth tables, on seeded random inputs; the
// collection, the node limit, the poll and both arena kinds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <set>
#include <vector>

#include "dd/Bdd.h"
#include "dd/Zdd.h"
#include "dd_fixture.h"

namespace {

using namespace ft::dd;
using Family = std::set<uint32_t>;  // sets of levels 0..31 as bit masks

constexpr int kVars = 9;

using ddtest::Core;

Edge build(Manager& m, const Family& f) {
    Edge r = kEmpty;
    for (uint32_t s : f) {
        Edge p = kBase;
        for (int v = kVars - 1; v >= 0; --v)
            if (s >> v & 1) p = m.zmake(uint32_t(v), p, kEmpty);
        r = zunion(m, r, p);
    }
    return r;
}

void sets(const Manager& m, Edge f, uint32_t path, Family& out) {
    if (f == kEmpty) return;
    if (f == kBase) {
        out.insert(path);
        return;
    }
    ASSERT_NE(m.hi(f), kEmpty) << "zero suppression";
    sets(m, m.hi(f), path | 1u << m.level(f), out);
    sets(m, m.lo(f), path, out);
}

Family sets(const Manager& m, Edge f) {
    Family out;
    sets(m, f, 0, out);
    return out;
}

Family randomFamily(std::mt19937& rng) {
    Family f;
    const int n = int(rng() % 14);
    for (int i = 0; i < n; ++i) {
        uint32_t s = 0;
        const int k = int(rng() % 5);
        for (int j = 0; j < k; ++j) s |= 1u << (rng() % kVars);
        f.insert(s);
    }
    return f;
}

int bits(uint32_t s) { return std::popcount(s); }
bool subset(uint32_t a, uint32_t b) { return (a & ~b) == 0; }

TEST(DiagramZdd, OperationsMatchSetsOfSets) {
    std::mt19937 rng(20261226);
    for (int round = 0; round < 300; ++round) {
        Core c;
        Manager& m = c.m;
        const Family F = randomFamily(rng), G = randomFamily(rng);
        const Edge f = build(m, F), g = build(m, G);
        ASSERT_EQ(sets(m, f), F);
        // Canonical: the same family built in another order is the same node.
        Family Fr(F.rbegin(), F.rend());
        ASSERT_EQ(build(m, Fr), f);

        Family U = F, D, W, Mn;
        U.insert(G.begin(), G.end());
        for (uint32_t s : F) {
            if (!G.count(s)) D.insert(s);
            if (std::none_of(G.begin(), G.end(), [&](uint32_t t) { return subset(t, s); })) W.insert(s);
            if (std::none_of(F.begin(), F.end(), [&](uint32_t t) { return t != s && subset(t, s); }))
                Mn.insert(s);
        }
        EXPECT_EQ(sets(m, zunion(m, f, g)), U);
        EXPECT_EQ(sets(m, zdifference(m, f, g)), D);
        EXPECT_EQ(sets(m, zwithout(m, f, g)), W);
        EXPECT_EQ(sets(m, zminimal(m, f)), Mn);
        for (int k = 0; k <= 6; ++k) {
            Family P, T;
            for (uint32_t a : F)
                for (uint32_t b : G)
                    if (bits(a | b) <= k) P.insert(a | b);
            int count = 0;
            for (uint32_t s : F) {
                if (bits(s) <= k) T.insert(s);
                count += bits(s) == k;
            }
            EXPECT_EQ(sets(m, zproduct(m, f, g, k)), P) << "k " << k;
            EXPECT_EQ(sets(m, ztruncate(m, f, k)), T) << "k " << k;
            EXPECT_EQ(zcount(m, f, k), count) << "k " << k;
        }
        int mn = kSizeCap, mx = -1;
        for (uint32_t s : F) {
            mn = std::min(mn, bits(s));
            mx = std::max(mx, bits(s));
        }
        EXPECT_EQ(m.minSize(f), mn);
        EXPECT_EQ(m.maxSize(f), mx);
        EXPECT_TRUE(m.ok());
    }
}

// Emptying the diagram many times over (the cache's generations wrap
// around): no result of an earlier diagram is ever taken.
TEST(DiagramZdd, ClearedDiagramsNeverSeeEarlierResults) {
    std::mt19937 rng(1023);
    Core c;
    Manager& m = c.m;
    for (int round = 0; round < 2100; ++round) {
        m.clear();
        const Family F = randomFamily(rng), G = randomFamily(rng);
        Family U = F;
        U.insert(G.begin(), G.end());
        ASSERT_EQ(sets(m, zunion(m, build(m, F), build(m, G))), U) << "round " << round;
    }
}

// Sets larger than the exact range of the size bounds: the bounds turn into
// bounds, the operations stay exact.
TEST(DiagramZdd, LargeSetsKeepExactResults) {
    Core c;
    Manager& m = c.m;
    Edge big = kBase, half = kBase;
    for (int v = 99; v >= 0; --v) {
        big = m.zmake(uint32_t(v), big, kEmpty);
        if (v % 2 == 0) half = m.zmake(uint32_t(v), half, kEmpty);
    }
    EXPECT_EQ(m.maxSize(big), kUnbounded);
    EXPECT_GE(m.minSize(big), kSizeCap - 1);
    const Edge both = zunion(m, big, half);
    EXPECT_EQ(zcount(m, both, 100), 1);
    EXPECT_EQ(zcount(m, both, 50), 1);
    EXPECT_EQ(ztruncate(m, both, 99), half);
    EXPECT_EQ(ztruncate(m, both, 100), both);
    EXPECT_EQ(zminimal(m, both), half);
    EXPECT_EQ(zwithout(m, big, half), kEmpty);
    EXPECT_EQ(zproduct(m, half, big, 100), big);
    EXPECT_EQ(zproduct(m, half, big, 99), kEmpty);
}

TEST(DiagramZdd, CollectionKeepsTheRootsAndRenumbers) {
    std::mt19937 rng(7);
    Core c;
    Manager& m = c.m;
    std::vector<Family> kept;
    std::vector<Edge> roots;
    for (int i = 0; i < 40; ++i) {
        const Family F = randomFamily(rng);
        const Edge f = zminimal(m, build(m, F));
        if (i % 3 == 0) {
            kept.push_back(sets(m, f));
            roots.push_back(f);
        }
    }
    const uint32_t before = m.nodesUsed();
    const uint32_t after = m.collect(roots.data(), uint32_t(roots.size()));
    EXPECT_LT(after, before);
    EXPECT_EQ(after, m.nodesUsed());
    for (size_t i = 0; i < roots.size(); ++i) {
        EXPECT_EQ(sets(m, roots[i]), kept[i]);
        const Edge r = roots[i];
        if (r > kBase) {
            EXPECT_TRUE(m.hi(r) < r && m.lo(r) < r) << "children first";
        }
    }
    // The unique table was rebuilt: the same families are the same nodes.
    for (size_t i = 0; i < roots.size(); ++i) EXPECT_EQ(build(m, kept[i]), roots[i]);
}

TEST(DiagramZdd, NodeLimitAndPollStopTheWork) {
    Core c;
    Manager& m = c.m;
    m.setNodeLimit(40);
    Edge f = kEmpty;
    for (int i = 0; i < 200 && m.ok(); ++i) f = zunion(m, f, zsingleton(m, uint32_t(i % 300)));
    EXPECT_EQ(m.status(), Status::nodesFull);
    EXPECT_LE(m.nodesUsed(), 40u);
    m.clearFull();
    EXPECT_TRUE(m.ok());

    m.clear();
    m.setNodeLimit(0);
    int polls = 0;
    m.setPoll([](void* ctx) { return int16_t(++*static_cast<int*>(ctx) >= 2 ? -1 : 0); }, &polls);
    Edge g = kBase;
    for (int i = 0; i < 400 && m.ok(); ++i) {
        const Edge x = zunion(m, zsingleton(m, uint32_t(2 * i)), zsingleton(m, uint32_t(2 * i + 1)));
        g = zproduct(m, g, x, 1000);
    }
    EXPECT_EQ(m.status(), Status::stopped);
    EXPECT_EQ(m.pollAnswer(), -1);
    EXPECT_EQ(polls, 2);
    m.clear();
    EXPECT_TRUE(m.ok());
    EXPECT_EQ(m.nodesUsed(), 2u);
}

TEST(DiagramArena, FixedRegionNeverGrowsOnDemandStopsAtItsBudget) {
    alignas(64) static unsigned char region[1 << 16];
    Arena fixed(region, sizeof region);
    EXPECT_NE(fixed.take(1000), nullptr);
    EXPECT_EQ(fixed.take(sizeof region), nullptr);
    fixed.rewind();
    EXPECT_EQ(fixed.mark(), 0u);
    Manager small;
    Capacity cap;
    EXPECT_EQ(small.open(fixed, cap), Status::noRoom);  // 1M nodes do not fit in 64 KB

    // On demand: the tables double as the diagram grows, until the budget.
    Arena heap(size_t(1) << 20);
    Manager m;
    cap.nodes = 1u << 20;
    cap.cache = 1u << 12;
    ASSERT_EQ(m.open(heap, cap), Status::ok);
    const size_t start = heap.mark();
    Edge f = kEmpty;
    for (uint32_t i = 0; m.ok() && i < 100000; ++i)
        f = zunion(m, f, m.zmake(i % 500, zsingleton(m, 500 + i % 777), kEmpty));
    EXPECT_EQ(m.status(), Status::nodesFull);
    EXPECT_GT(heap.mark(), start);
    EXPECT_LE(heap.mark(), size_t(1) << 20);
    EXPECT_GT(m.nodesUsed(), 4096u);
}

// A meter with a budget of its own: the arena's blocks are charged to it,
// refused beyond it, and given back when freed.
struct CountingMeter final : ArenaMeter {
    std::ptrdiff_t used = 0, limit = 0;
    bool charge(std::ptrdiff_t bytes) override {
        if (bytes > 0 && used + bytes > limit) return false;
        used += bytes;
        return true;
    }
};

TEST(DiagramArena, MeteredArenaChargesItsBlocksAndStopsWhereTheMeterRefuses) {
    CountingMeter meter;
    meter.limit = std::ptrdiff_t(1) << 20;
    {
        Arena heap(SIZE_MAX, &meter);
        void* a = heap.take(1000);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(meter.used, 1024);  // rounded to the block alignment
        // Enlarging charges the growth alone.
        ASSERT_TRUE(heap.enlarge(a, 1000, 4096));
        EXPECT_EQ(meter.used, 4096);
        EXPECT_EQ(heap.mark(), 4096u);
        EXPECT_FALSE(heap.enlarge(a, 4096, size_t(2) << 20));
        EXPECT_EQ(meter.used, 4096) << "a refused growth charges nothing";
        unsigned char* z = static_cast<unsigned char*>(heap.takeZeroed(100000));
        ASSERT_NE(z, nullptr);
        EXPECT_TRUE(std::all_of(z, z + 100000, [](unsigned char b) { return b == 0; }));
        EXPECT_EQ(heap.take(size_t(1) << 20), nullptr);
        EXPECT_EQ(size_t(meter.used), heap.mark());
    }
    EXPECT_EQ(meter.used, 0) << "the arena's end gives every block back";

    // A manager over a metered arena with a growing cache: the same diagrams
    // as with the cache taken whole, until the meter refuses a growth.
    meter.limit = std::ptrdiff_t(3) << 20;
    Arena metered(SIZE_MAX, &meter);
    Core plain(1u << 20);
    Manager m;
    Capacity cap;
    cap.cache = 1u << 16;
    ASSERT_EQ(m.open(metered, cap, Manager::CacheStart::growing), Status::ok);
    EXPECT_LT(m.cacheEntriesTaken(), cap.cache);
    std::mt19937 rng(2026);
    Edge f = kFalse, g = kFalse;
    for (int i = 0; m.ok() && i < 20000; ++i) {
        const uint32_t a = rng() % 40, b = rng() % 40;
        f = bor(m, f, band(m, bvar(m, a), bvar(m, b)));
        g = bor(plain.m, g, band(plain.m, bvar(plain.m, a), bvar(plain.m, b)));
        if (m.ok()) {
            ASSERT_EQ(f, g) << "step " << i;
        }
        m.followCache();
    }
    EXPECT_EQ(m.cacheEntriesTaken(), cap.cache);
    EXPECT_EQ(m.status(), Status::nodesFull);
    EXPECT_TRUE(plain.m.ok());
    EXPECT_LE(meter.used, meter.limit);
}

// The wide cache: a hit only on the same operation and all three operands
// (operands that differ in their upper 32 bits alone included), entries gone
// after clearCache and collect, and its growth within operations keeps
// answering.
TEST(DiagramWideCache, HitsOnlyTheSameKeyAndForgetsWithTheCache) {
    Arena heap(size_t(64) << 20);
    Manager m;
    Capacity cap;
    cap.nodes = 1u << 20;
    cap.heads = 1u << 20;
    cap.cache = 1u << 12;
    ASSERT_EQ(m.open(heap, cap, Manager::CacheStart::growing), Status::ok);
    ASSERT_TRUE(m.openWideCache(1u << 16));
    const Op op = Op::firstUserOp, other = Op(uint32_t(Op::firstUserOp) + 1);
    const uint64_t hiBit = uint64_t(1) << 40;
    uint32_t r = 0;
    EXPECT_FALSE(m.wideLookup(op, 7, 9, 3, r)) << "an empty table";
    m.widePut(op, 7, 9, 3, 42);
    ASSERT_TRUE(m.wideLookup(op, 7, 9, 3, r));
    EXPECT_EQ(r, 42u);
    struct Miss {
        Op op;
        uint64_t a, b;
        uint32_t k;
    };
    for (const Miss& x : {Miss{other, 7, 9, 3}, Miss{op, 7 | hiBit, 9, 3}, Miss{op, 7, 9 | hiBit, 3},
                          Miss{op, 7, 9, 4}, Miss{op, 9, 7, 3}})
        EXPECT_FALSE(m.wideLookup(x.op, x.a, x.b, x.k, r)) << x.a << " " << x.b << " " << x.k;
    m.clearCache();
    EXPECT_FALSE(m.wideLookup(op, 7, 9, 3, r)) << "a new generation";

    // Many entries while the unique table grows and the wide table follows:
    // every hit is the value put under its key.
    std::mt19937_64 rng(1993);
    std::vector<std::pair<uint64_t, uint64_t>> keys;
    Edge f = kEmpty;
    for (uint32_t i = 0; i < 20000; ++i) {
        f = zunion(m, f, m.zmake(i % 300, zsingleton(m, 300 + i % 1000), kEmpty));
        keys.push_back({rng(), rng()});
        m.widePut(op, keys.back().first, keys.back().second, i, i * 3 + 1);
        if ((i & 1023) == 0) {
            EXPECT_TRUE(m.followWideCache());
        }
    }
    ASSERT_TRUE(m.ok());
    EXPECT_GT(m.wideEntriesTaken(), 1u << 13) << "the table followed the diagram";
    uint32_t hits = 0;
    for (uint32_t i = 0; i < keys.size(); ++i) {
        if (m.wideLookup(op, keys[i].first, keys[i].second, i, r)) {
            ++hits;
            ASSERT_EQ(r, i * 3 + 1);
        }
    }
    EXPECT_GT(hits, 0u);
    Edge roots[1] = {f};
    m.collect(roots, 1);
    for (uint32_t i = 0; i < keys.size(); ++i) ASSERT_FALSE(m.wideLookup(op, keys[i].first, keys[i].second, i, r));
}

// BDDs over kB variables against truth tables of 2^kB bits.
constexpr int kB = 6;
using Truth = uint64_t;

// if f then g else h, composed of the core's operations (the library needs
// no if-then-else of its own).
Edge bite(Manager& m, Edge f, Edge g, Edge h) {
    if (f == kTrue) return g;
    if (f == kFalse) return h;
    if (g == h) return g;
    return bor(m, band(m, f, g), band(m, bnot(f), h));
}

Truth truthOf(const Manager& m, Edge f) {
    Truth t = 0;
    for (int a = 0; a < (1 << kB); ++a) {
        Edge e = f;
        bool neg = false;
        while (!m.isTerminal(e)) {
            neg ^= isComplement(e);
            const uint32_t v = m.level(e);
            e = (a >> v & 1) ? m.hi(e) : m.lo(e);
        }
        neg ^= isComplement(e);
        if (neg) t |= Truth(1) << a;  // node 0 is false, its complement true
    }
    return t;
}

Truth varTruth(int v) {
    Truth t = 0;
    for (int a = 0; a < (1 << kB); ++a)
        if (a >> v & 1) t |= Truth(1) << a;
    return t;
}

TEST(DiagramBdd, OperationsMatchTruthTablesAndAreCanonical) {
    std::mt19937 rng(1990);
    Core c;
    Manager& m = c.m;
    std::vector<std::pair<Edge, Truth>> pool;
    for (int v = 0; v < kB; ++v) pool.push_back({bvar(m, uint32_t(v)), varTruth(v)});
    pool.push_back({kTrue, ~Truth(0)});
    pool.push_back({kFalse, 0});
    for (int i = 0; i < 3000; ++i) {
        const auto& a = pool[rng() % pool.size()];
        const auto& b = pool[rng() % pool.size()];
        const auto& x = pool[rng() % pool.size()];
        std::pair<Edge, Truth> r;
        switch (rng() % 4) {
        case 0: r = {band(m, a.first, b.first), a.second & b.second}; break;
        case 1: r = {bor(m, a.first, b.first), a.second | b.second}; break;
        case 2: r = {bnot(a.first), ~a.second}; break;
        default:
            r = {bite(m, x.first, a.first, b.first), (x.second & a.second) | (~x.second & b.second)};
        }
        ASSERT_EQ(truthOf(m, r.first), r.second) << "step " << i;
        // Canonical: an equal function made before is the same edge.
        for (const auto& p : pool) {
            if (p.second == r.second) {
                ASSERT_EQ(p.first, r.first);
            }
        }
        if (!m.isTerminal(r.first)) {
            ASSERT_FALSE(isComplement(m.hi(r.first))) << "regular hi edges";
        }
        if (pool.size() < 400) pool.push_back(r);
    }
    EXPECT_TRUE(m.ok());

    // Probabilities against the sum over the truth table, for every node.
    std::vector<double> q(kB), value(m.nodesUsed());
    for (int v = 0; v < kB; ++v) q[size_t(v)] = 0.05 + 0.15 * v;
    bnodeValues(m, q.data(), value.data(), 0, m.nodesUsed() / 2);
    bnodeValues(m, q.data(), value.data(), m.nodesUsed() / 2, m.nodesUsed());
    for (const auto& p : pool) {
        double want = 0;
        for (int a = 0; a < (1 << kB); ++a) {
            if (!(p.second >> a & 1)) continue;
            double w = 1;
            for (int v = 0; v < kB; ++v) w *= (a >> v & 1) ? q[size_t(v)] : 1 - q[size_t(v)];
            want += w;
        }
        EXPECT_NEAR(bprobability(p.first, value.data()), want, 1e-14);
        EXPECT_NEAR(bprobability(bnot(p.first), value.data()), 1 - want, 1e-14);
    }
}

// A function near certainty and its complement near impossibility: both keep
// their relative precision.
TEST(DiagramBdd, ProbabilityOfRareAndNearCertainFunctionsKeepsItsDigits) {
    Core c;
    Manager& m = c.m;
    Edge any = kFalse;
    for (int v = kB - 1; v >= 0; --v) any = bor(m, any, bvar(m, uint32_t(v)));
    const Edge none = bnot(any);  // all variables fail to hold
    std::vector<double> q(kB, 1.0 - 1e-3), value(m.nodesUsed());
    bnodeValues(m, q.data(), value.data(), 0, m.nodesUsed());
    const double want = std::pow(1e-3, kB);  // 1e-18
    EXPECT_NEAR(bprobability(none, value.data()) / want, 1.0, 1e-9);
    std::fill(q.begin(), q.end(), 1e-4);
    bnodeValues(m, q.data(), value.data(), 0, m.nodesUsed());
    const Edge all = band(m, band(m, bvar(m, 0), bvar(m, 1)), bvar(m, 2));
    value.resize(m.nodesUsed());
    bnodeValues(m, q.data(), value.data(), 0, m.nodesUsed());
    EXPECT_NEAR(bprobability(all, value.data()) / 1e-12, 1.0, 1e-9);
    EXPECT_NEAR(bprobability(bnot(any), value.data()) / std::pow(1 - 1e-4, kB), 1.0, 1e-12);
    EXPECT_NEAR(bprobability(any, value.data()) / (1 - std::pow(1 - 1e-4, kB)), 1.0, 1e-9);
}

// The checked builds stop at a node whose children do not lie below it and
// at an edge to a node not made yet.
TEST(DiagramChecks, BrokenInvariantsAbortInCheckedBuilds) {
#ifndef FTENGINE_CHECKED
    GTEST_SKIP() << "invariants are checked in the checked builds only";
#else
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Core c;
    const Edge low = zsingleton(c.m, 3);
    EXPECT_DEATH(c.m.zmake(5, low, kEmpty), "diagram invariant");
    EXPECT_DEATH(c.m.level(Edge(c.m.nodesUsed() + 7)), "diagram invariant");
#endif
}

TEST(DiagramOrder, LevelsAndVariablesAreInverse) {
    Arena heap(size_t(1) << 20);
    Manager m;
    Capacity cap;
    cap.nodes = 1024;
    cap.heads = 1024;
    cap.cache = 1024;
    cap.vars = 5;
    ASSERT_EQ(m.open(heap, cap), Status::ok);
    const uint32_t lev[5] = {3, 0, 4, 1, 2};
    m.setOrder(lev, 5);
    for (uint32_t v = 0; v < 5; ++v) {
        EXPECT_EQ(m.levelOf(v), lev[v]);
        EXPECT_EQ(m.varAt(lev[v]), v);
    }
}

}  // namespace
