// The top event unavailability list (cq0List) and the single value QO: upper
// bound and exact modes, limits of the exact mode, statuses and cancellation.
#include <algorithm>
#include <cmath>
#include <random>

#include "ftengine/ftengine.h"
#include "quant/IFQ0.h"
#include "test_quant_store.h"

using namespace qt;

namespace {

// Fill value of every output array. The unavailabilities, bounds and gaps in these tests are never
// negative, so an element still equal to -7 was not written.
constexpr float UNSET = -7.0f;

// Each output array holds n elements, so a call must not ask for more points than that. The point
// count is a separate argument of the first overload, which lets a test pass 0 or a negative count
// with a non-empty time vector.
struct Out {
    std::vector<float> lower, upper, gap, q;
    explicit Out(int n) : lower(n, UNSET), upper(n, UNSET), gap(n, UNSET), q(n, UNSET) {}
    // The times are taken by value: the engine gets a pointer into this copy, so the caller's
    // vector stays as it was.
    int32_t list(std::vector<float> times, int16_t n) {
        return cq0List(n, times.data(), lower.data(), upper.data(), gap.data(), q.data());
    }
    int32_t list(const std::vector<float>& times) { return list(times, int16_t(times.size())); }
    // True only while all three arrays are untouched at i; one written value is enough to make it
    // false.
    bool boundsUnset(int i) const {
        return lower[i] == UNSET && upper[i] == UNSET && gap[i] == UNSET;
    }
};

using QuantList = QuantTest;

TEST_F(QuantList, DefaultModeGivesUpperBoundsAndLeavesBoundsAlone) {
    // e1 non-repairable (rate 0.5), e2 constant 0.25, e3 repairable (rate 0.25, tau 4).
    setEvents({{0.0f, 0.5f}, {0.25f, 0.0f}, {4.0f, 0.25f}});
    setStore({{1}, {2, 3}});
    // Modes 0 and 1 must both take the upper bound path.
    for (int16_t mode : {int16_t(0), int16_t(1)}) {
        cSetExact(mode, 0.0f);
        Out out(4);
        // Unsorted, with a repeat: every point stands on its own.
        EXPECT_EQ(out.list({160.0f, 2.0f, 0.0f, 2.0f}), 400);
        // At t = 160 event 1 has 0.5 x 160 = 80, where its unavailability counts as exactly 1. The
        // cut set {1} alone then makes the top event 1, whatever {2, 3} gives.
        EXPECT_EQ(out.q[0], 1.0f);
        // 1 - (1 - (1 - e^-1)) (1 - 0.25 x 0.5 (1 - e^-1))
        EXPECT_FLOAT_EQ(out.q[1], 0.6611885785704114f);
        // At t = 0 events 1 and 3 are both 0, and the constant 0.25 of event 2 is multiplied by
        // that zero.
        EXPECT_EQ(out.q[2], 0.0f);
        // Equal to the bit, since the same time at another position must not depend on the points
        // before it.
        EXPECT_EQ(out.q[3], out.q[1]);
        for (int i = 0; i < 4; ++i) EXPECT_TRUE(out.boundsUnset(i)) << i;
    }
}

TEST_F(QuantList, UpperBoundModeKeepsTinyTopEvents) {
    setProbabilities({1e-10f, 1e-10f, 1e-10f, 1e-10f});
    setStore({{1, 2}, {3, 4}});
    Out out(1);
    EXPECT_EQ(out.list({1.0f}), 400);
    // Each product is about 1e-20, and 1 - 1e-20 rounds to 1 in a double, so a plain 1 - P would
    // give 0. The expected value 2q leaves out only q squared, about 1e-40.
    const double q = double(1e-10f) * double(1e-10f);
    EXPECT_FLOAT_EQ(out.q[0], float(2 * q));
}

TEST_F(QuantList, ExactModeToleranceZeroAndOne) {
    setProbabilities({0.5f, 0.25f, 0.125f});
    setStore({{1, 2}, {1, 3}});
    // The products are 0.125 and 0.0625. All these numbers are binary fractions, so the
    // comparisons below can ask for equality.
    const float upperBound = 1.0f - 0.875f * 0.9375f;  // 0.1796875

    for (int16_t mode : {int16_t(2), int16_t(5)}) {
        cSetExact(mode, 0.0f);
        Out out(2);
        EXPECT_EQ(out.list({3.0f, 1.0f}), 400);
        for (int i = 0; i < 2; ++i) {
            // 0.5 (0.25 + 0.125 - 0.25 x 0.125), the midpoint of coinciding bounds.
            EXPECT_EQ(out.q[i], 0.171875f);
            EXPECT_EQ(out.lower[i], 0.171875f);
            EXPECT_EQ(out.upper[i], 0.171875f);
            // The gap only has to stay within 1e-7, while the value and both bounds must match
            // exactly.
            EXPECT_LE(out.gap[i], 1e-7f);
        }
    }

    // Tolerance 1 accepts the first bounds, 0 and 0.1796875. The value is their midpoint
    // 0.08984375, and the gap is relative to the upper bound: (0.1796875 - 0) / 0.1796875 = 1.
    cSetExact(2, 1.0f);
    Out half(1);
    EXPECT_EQ(half.list({1.0f}), 400);
    EXPECT_EQ(half.q[0], upperBound / 2);
    EXPECT_EQ(half.lower[0], 0.0f);
    EXPECT_EQ(half.upper[0], upperBound);
    EXPECT_EQ(half.gap[0], 1.0f);
}

TEST_F(QuantList, ExactModeWithoutCutSetsGivesZero) {
    cSetExact(2, 0.0f);
    Out out(2);
    EXPECT_EQ(out.list({1.0f, 5.0f}), 400);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(out.q[i], 0.0f);
        EXPECT_EQ(out.lower[i], 0.0f);
        EXPECT_EQ(out.upper[i], 0.0f);
        // With both bounds 0 a relative gap would be 0 / 0; the result must be 0, and a NaN would
        // fail here.
        EXPECT_EQ(out.gap[i], 0.0f);
    }
}

TEST_F(QuantList, EmptyAndNegativeCountsWriteNothing) {
    setProbabilities({0.5f});
    setStore({{1}});
    for (int16_t mode : {int16_t(0), int16_t(2)}) {
        cSetExact(mode, 0.0f);
        // A count of 0 or below is a normal empty list: 400, nothing written and no poll of the
        // host. -32768 is the lowest int16_t, whose negation does not fit the type.
        for (int16_t n : {int16_t(0), int16_t(-1), int16_t(-32768)}) {
            th::host().cancelCalls = 0;
            Out out(1);
            EXPECT_EQ(out.list({1.0f}, n), 400) << n;
            EXPECT_EQ(out.q[0], UNSET);
            EXPECT_TRUE(out.boundsUnset(0));
            EXPECT_EQ(th::host().cancelCalls, 0);
        }
    }
}

TEST_F(QuantList, ExactLimitsGive401WithoutWriting) {
    std::vector<float> qs(65, 0.01f);
    setProbabilities(qs);
    // One cut set above the 2250 accepted at the end of this test. The other store has only 65 cut
    // sets but needs 65 different events, one more than a 64-bit set can hold.
    Cuts tooMany = triples(2251);
    Cuts tooWide;
    for (int e = 1; e <= 65; ++e) tooWide.push_back({e});
    for (const Cuts& cuts : {tooMany, tooWide}) {
        setStore(cuts);
        cSetExact(2, 0.0f);
        Out out(2);
        EXPECT_EQ(out.list({1.0f, 2.0f}), 401);
        // Even an empty list gives 401, so the limits are checked before the count matters; within
        // the limits a count of 0 gives 400.
        EXPECT_EQ(out.list({1.0f}, 0), 401);
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(out.q[i], UNSET);
            EXPECT_TRUE(out.boundsUnset(i));
        }
    }
    // The same store in upper-bound mode: 1 - (1 - q^3)^2251.
    setStore(tooMany);
    cSetExact(0, 0.0f);
    Out out(1);
    EXPECT_EQ(out.list({1.0f}), 400);
    // The engine holds 0.01 as a 4-byte real, so the reference starts from the same rounded value.
    const double q3 = std::pow(double(0.01f), 3);
    EXPECT_FLOAT_EQ(out.q[0], float(1.0 - std::pow(1.0 - q3, 2251)));
    // 2250 cut sets are accepted in exact mode.
    setStore(triples(2250));
    cSetExact(2, 0.5f);
    Out ok(1);
    EXPECT_EQ(ok.list({1.0f}), 400);
    EXPECT_NE(ok.q[0], UNSET);
}

TEST_F(QuantList, CancellationBetweenPoints) {
    setProbabilities({0.5f});
    setStore({{1}});
    struct Case {
        std::vector<int16_t> answers;  // one poll per point (upper-bound mode)
        int32_t result;
        int written;
    };
    // The last poll decides the result: 0 gives 400, a negative answer 402, a positive one is
    // added to 400. Only an answer below -1 ends the loop early, so {0, -2, 0} never reaches its
    // third answer.
    const Case cases[] = {
        {{0, -2, 0}, 402, 2},   // below -1 stops after the current point
        {{0, 0, -5}, 402, 3},
        {{-1, 0, 0}, 400, 3},   // -1 does not stop the list
        {{0, 0, -1}, 402, 3},   // a final -1 still reads as cancelled
        {{4, 0, 0}, 400, 3},    // a positive answer only counts when last
        {{0, 0, 3}, 403, 3},
    };
    for (const Case& c : cases) {
        th::host().cancelCalls = 0;
        th::host().cancelAnswers = c.answers;
        Out out(3);
        EXPECT_EQ(out.list({1.0f, 2.0f, 3.0f}), c.result);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(out.q[i] != UNSET, i < c.written) << i;
        // The poll comes after a point is written, so polls and written values agree in number
        // even when the list stops.
        EXPECT_EQ(th::host().cancelCalls, c.written);
    }
}

TEST_F(QuantList, CancellationInsideTheExactCalculation) {
    setProbabilities({0.5f, 0.25f, 0.125f});
    setStore({{1, 2}, {1, 3}});
    cSetExact(2, 0.0f);
    struct Case {
        int16_t answer;  // the first poll of the exact calculation
        int32_t result;
    };
    // Here a positive answer stops at once (400 + 7 = 407), and so does -1, which between points
    // lets the list go on. The second point is never started, hence a single poll.
    for (const Case& c : {Case{7, 407}, Case{-1, 402}, Case{-9, 402}}) {
        th::host().cancelCalls = 0;
        th::host().cancelAnswers = {c.answer};
        Out out(2);
        EXPECT_EQ(out.list({1.0f, 2.0f}), c.result);
        EXPECT_TRUE(out.boundsUnset(0));
        EXPECT_EQ(out.q[1], UNSET);
        EXPECT_TRUE(out.boundsUnset(1));
        EXPECT_EQ(th::host().cancelCalls, 1);
    }
}

TEST_F(QuantList, QoByMode) {
    setProbabilities({0.5f, 0.25f, 0.125f});
    setStore({{1, 2}, {1, 3}});
    int16_t st = 77;
    EXPECT_EQ(ft::QO(1.0f, st), 1.0f - 0.875f * 0.9375f);
    EXPECT_EQ(st, 77);  // upper-bound mode leaves the status alone

    ft::SETEXACT(2, 0.0f);
    st = 77;
    EXPECT_EQ(ft::QO(1.0f, st), 0.171875f);
    EXPECT_EQ(st, 0);

    // Beyond the exact limits: status 3 and the upper bound as a defined value.
    std::vector<float> qs(64, 0.01f);
    // 64 events stay within the variable limit, so only the 2251 cut sets exceed the exact mode.
    setProbabilities(qs);
    setStore(triples(2251));
    st = 77;
    const float v = ft::QO(1.0f, st);
    EXPECT_EQ(st, 3);
    EXPECT_EQ(v, ft::UPPERBOUND(1.0f));
    EXPECT_GT(v, 0.0f);
}

// Unavailability of one event, written out independently.
long double eventQ(float t, float d, float lambda) {
    // The order of the tests gives d its meaning: without a rate it is the probability itself,
    // with a rate and d = 0 there is no repair, otherwise it is the down time. Testing d = 0
    // before the division keeps 1 / d finite.
    if (lambda == 0.0f) return d;
    const long double lt = (long double)lambda * t;
    // expm1 keeps the digits of small arguments that 1 - exp would lose. From 80 on, e^-80 is
    // about 2e-35 and no longer changes 1.
    if (d == 0.0f) return lt >= 80 ? 1.0L : -std::expm1(-lt);
    const long double ltau = (long double)lambda * d;
    const long double x = (1.0L / d + lambda) * t;
    // The steady state, approached as x grows. For rate 0.25, d = 4 and t = 2, c is 0.5 and x is
    // 1, which gives 0.5 x 0.632 = 0.316.
    const long double c = ltau / (1.0L + ltau);
    return x >= 80 ? c : c * -std::expm1(-x);
}

TEST_F(QuantList, UpperBoundModeMatchesIndependentMinimalCutBound) {
    std::mt19937 rng(4711);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (int trial = 0; trial < 40; ++trial) {
        const int nb = 20 + int(rng() % 200);
        std::vector<Ev> evs;
        for (int e = 0; e < nb; ++e) {
            switch (rng() % 4) {
                case 0: evs.push_back({unit(rng) * 0.1f, 0.0f}); break;                    // constant
                case 1: evs.push_back({0.0f, unit(rng) * 1e-3f}); break;                   // non-repairable
                case 2: evs.push_back({1.0f + unit(rng) * 50.0f, unit(rng) * 1e-2f}); break; // repairable
                default: evs.push_back({1.0e-15f, unit(rng)}); break;                      // frequency
            }
        }
        setEvents(evs);
        Cuts cuts;
        const int nc = 1 + int(rng() % 300);
        for (int k = 0; k < nc; ++k) {
            std::vector<int> c;
            const int len = 1 + int(rng() % 4);
            // Repeats are drawn again, as an event twice in one cut set would square its factor.
            // The loop ends because at least 20 events exist and at most 4 are wanted.
            while (int(c.size()) < len) {
                const int e = 1 + int(rng() % nb);
                if (std::find(c.begin(), c.end(), e) == c.end()) c.push_back(e);
            }
            std::sort(c.begin(), c.end());
            cuts.push_back(c);
        }
        // Sorted by number of events only; the order within one length is left open and does not
        // matter to the product below.
        std::sort(cuts.begin(), cuts.end(),
                  [](const auto& a, const auto& b) { return a.size() < b.size(); });
        setStore(cuts);
        std::vector<float> times;
        for (int i = 0; i < 6; ++i) times.push_back(unit(rng) * 2000.0f);
        times.push_back(0.0f);
        Out out(int(times.size()));
        ASSERT_EQ(out.list(times), 400);
        for (std::size_t i = 0; i < times.size(); ++i) {
            long double prod = 1.0L;
            for (const auto& c : cuts) {
                long double qk = 1.0L;
                for (int e : c) qk *= eventQ(times[i], evs[e - 1].d, evs[e - 1].lambda);
                prod *= 1.0L - qk;
            }
            const double expected = double(1.0L - prod);
            // The relative part leaves room for the rounding to a 4-byte result. The absolute part
            // keeps the tolerance above zero when the expected value is 0, as at t = 0 when each
            // cut set holds an event with a rate.
            EXPECT_NEAR(out.q[i], expected, 1e-6 * expected + 1e-30)
                << "trial " << trial << " t " << times[i];
            EXPECT_TRUE(out.boundsUnset(int(i)));
        }
    }
}

}  // namespace
