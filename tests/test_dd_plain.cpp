// Plain reduced ordered BDDs of the diagram core against brute force: the
// disjunction of cubes against truth tables and canonical, the node
// probabilities against sums over the truth table, a node store that grows
// while a disjunction runs, and the node limit and the poll stopping it.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "dd/PlainBdd.h"
#include "dd_fixture.h"

namespace {

using namespace ft::dd;
using Truth = uint64_t;  // bit a: the function at assignment a of 6 variables
constexpr int kB = 6;

// Level v holds variable v; a cube of the variables in mask, made bottom up.
Edge cube(Manager& m, uint32_t mask, int nvars) {
    Edge c = kPlainTrue;
    for (int v = nvars - 1; v >= 0; --v)
        if (mask >> v & 1) c = pmake(m, uint32_t(v), c, kPlainFalse);
    return c;
}

Truth cubeTruth(uint32_t mask) {
    Truth t = 0;
    for (uint32_t a = 0; a < (1u << kB); ++a)
        if ((a & mask) == mask) t |= Truth(1) << a;
    return t;
}

// The function at assignment a, walking down from f.
bool at(const Manager& m, Edge f, uint32_t a) {
    while (f > kPlainTrue) f = (a >> m.level(f) & 1) ? m.hi(f) : m.lo(f);
    return f == kPlainTrue;
}

Truth truthOf(const Manager& m, Edge f) {
    Truth t = 0;
    for (uint32_t a = 0; a < (1u << kB); ++a)
        if (at(m, f, a)) t |= Truth(1) << a;
    return t;
}

using ddtest::Core;

TEST(DiagramPlain, DisjunctionOfCubesMatchesTruthTablesAndIsCanonical) {
    std::mt19937 rng(1986);
    Core c;
    Manager& m = c.m;
    std::vector<std::pair<Edge, Truth>> pool = {{kPlainFalse, 0}, {kPlainTrue, ~Truth(0)}};
    for (int i = 0; i < 3000; ++i) {
        const auto a = pool[rng() % pool.size()];
        const auto b = pool[rng() % pool.size()];
        const uint32_t mask = uint32_t(rng() % (1u << kB));
        const bool withCube = rng() % 2 == 0;
        const Edge r = por(m, a.first, withCube ? cube(m, mask, kB) : b.first);
        const Truth want = a.second | (withCube ? cubeTruth(mask) : b.second);
        ASSERT_EQ(truthOf(m, r), want) << "step " << i;
        for (const auto& p : pool) {
            if (p.second == want) {
                ASSERT_EQ(p.first, r) << "step " << i;  // canonical
            }
        }
        if (pool.size() < 300) pool.push_back({r, want});
    }
    // Reduced, regular edges, children below their parents.
    for (uint32_t n = 2; n < m.nodesUsed(); ++n) {
        EXPECT_NE(m.hi(n), m.lo(n));
        EXPECT_FALSE(isComplement(m.hi(n)) || isComplement(m.lo(n)));
        EXPECT_LT(m.hi(n), n);
        EXPECT_LT(m.lo(n), n);
    }
    EXPECT_TRUE(m.ok());

    // Node probabilities in two slices against the sum over the truth table.
    std::vector<double> q(kB), value(m.nodesUsed());
    for (int v = 0; v < kB; ++v) q[size_t(v)] = 0.07 + 0.14 * v;
    pnodeValues(m, q.data(), value.data(), 0, m.nodesUsed() / 2);
    pnodeValues(m, q.data(), value.data(), m.nodesUsed() / 2, m.nodesUsed());
    for (const auto& p : pool) {
        double want = 0;
        for (uint32_t a = 0; a < (1u << kB); ++a) {
            if (!(p.second >> a & 1)) continue;
            double w = 1;
            for (int v = 0; v < kB; ++v) w *= (a >> v & 1) ? q[size_t(v)] : 1 - q[size_t(v)];
            want += w;
        }
        EXPECT_NEAR(value[p.first], want, 1e-14);
    }
}

// Over an arena that gives tables on demand the node store moves while a
// disjunction makes nodes: the diagram of many cubes over 24 variables is
// still the OR of its cubes at random assignments.
TEST(DiagramPlain, DisjunctionOverAGrowingNodeStore) {
    constexpr int kVars = 24;
    std::mt19937 rng(2026);
    Arena heap(size_t(64) << 20);
    Manager m;
    Capacity cap;
    cap.nodes = 1u << 20;
    cap.heads = 1u << 20;
    cap.cache = 1u << 14;
    ASSERT_EQ(m.open(heap, cap), Status::ok);
    std::vector<uint32_t> masks;
    Edge f = kPlainFalse;
    for (int i = 0; i < 400; ++i) {
        uint32_t mask = 0;
        for (int k = 0; k < 4; ++k) mask |= 1u << (rng() % kVars);
        masks.push_back(mask);
        f = por(m, f, cube(m, mask, kVars));
    }
    ASSERT_TRUE(m.ok());
    EXPECT_GT(m.nodesUsed(), 8192u);  // grown at least twice from 4096
    for (int t = 0; t < 20000; ++t) {
        const uint32_t a = uint32_t(rng()) & ((1u << kVars) - 1);
        bool want = false;
        for (uint32_t mask : masks) want = want || (a & mask) == mask;
        ASSERT_EQ(at(m, f, a), want) << a;
    }
}

TEST(DiagramPlain, NodeLimitAndPollStopTheDisjunction) {
    Core c;
    Manager& m = c.m;
    m.setNodeLimit(40);
    Edge f = kPlainFalse;
    for (uint32_t i = 0; i < 200 && m.ok(); ++i) f = por(m, f, cube(m, (i * 37u) % 63u + 1u, kB));
    EXPECT_EQ(m.status(), Status::nodesFull);
    EXPECT_LE(m.nodesUsed(), 40u);
    EXPECT_EQ(por(m, cube(m, 1, kB), cube(m, 2, kB)), kPlainFalse) << "nothing after a stop";

    m.clear();
    m.setNodeLimit(0);
    f = kPlainFalse;
    int polls = 0;
    m.setPoll([](void* ctx) { return int16_t(++*static_cast<int*>(ctx) >= 2 ? 7 : 0); }, &polls);
    std::mt19937 rng(5);
    for (int i = 0; i < 20000 && m.ok(); ++i) {
        uint32_t mask = 0;
        for (int k = 0; k < 3; ++k) mask |= 1u << (rng() % 30);
        f = por(m, f, cube(m, mask, 30));
    }
    EXPECT_EQ(m.status(), Status::stopped);
    EXPECT_EQ(m.pollAnswer(), 7);
    EXPECT_EQ(polls, 2);
}

}  // namespace
