// Simulation of top event histories through cR0Sim: a case worked out by
// hand, statistical checks on small models, seeds, buckets, cancellation and
// refused arguments.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "TestHost.h"
#include "ftengine/ftengine.h"
#include "test_quant_store.h"
#include "timedep/IFR0SIM.h"

namespace {

constexpr float SENT = -7.0f;  // value of an output the call must not write

struct Res {
    int32_t rc = 0;
    int16_t seed = 0;
    float meanTop = SENT, meanTopSe = SENT, freq = SENT, freqSe = SENT, avail = SENT,
          availSe = SENT, present = SENT, presentSe = SENT, mttf = SENT, mttfSe = SENT;
    float relTimes[16], rel[16], fr[21];
    int16_t counts[21];
    int16_t noTop = -7;
    Res() {
        for (float& v : relTimes) v = SENT;
        for (float& v : rel) v = SENT;
        for (float& v : fr) v = SENT;
        for (int16_t& v : counts) v = -7;
    }
    // Every output bit for bit (field by field: the record has padding).
    bool sameAs(const Res& o) const {
        const float a[] = {meanTop, meanTopSe, freq,    freqSe,    avail,
                           availSe, present,   presentSe, mttf, mttfSe};
        const float b[] = {o.meanTop, o.meanTopSe, o.freq,      o.freqSe, o.avail,
                           o.availSe, o.present,   o.presentSe, o.mttf,   o.mttfSe};
        return rc == o.rc && seed == o.seed && noTop == o.noTop &&
               std::memcmp(a, b, sizeof a) == 0 &&
               std::memcmp(relTimes, o.relTimes, sizeof relTimes) == 0 &&
               std::memcmp(rel, o.rel, sizeof rel) == 0 &&
               std::memcmp(fr, o.fr, sizeof fr) == 0 &&
               std::memcmp(counts, o.counts, sizeof counts) == 0;
    }
    bool statsUntouched() const {
        for (float v : {meanTopSe, freq, freqSe, avail, availSe, present, presentSe, mttf, mttfSe})
            if (v != SENT) return false;
        for (float v : rel)
            if (v != SENT) return false;
        for (float v : fr)
            if (v != SENT) return false;
        return noTop == -7 && counts[0] == -7 && relTimes[0] == SENT;
    }
};

Res run(float T, int16_t n, int16_t seed) {
    Res r;
    r.seed = seed;
    r.rc = cR0Sim(T, n, &r.seed, &r.meanTop, &r.meanTopSe, &r.freq, &r.freqSe, &r.avail,
                  &r.availSe, &r.present, &r.presentSe, &r.mttf, &r.mttfSe, r.relTimes, r.rel,
                  r.counts, r.fr, &r.noTop);
    return r;
}

// State after k draws of the recurrence.
int32_t advance(int32_t s, int k) {
    while (k-- > 0) s = (16001 * s + 3441) % 16384;
    return s;
}

bool marksClear() {
    for (int c = 1; c <= ft::NCUTSET; ++c)
        if (ft::GATEPOS(2, c) <= 0) return false;
    return true;
}

// Module 1 = type (0 OR, 1 AND) over the basic events 1 and 2.
void moduleOfTwo(int16_t type) {
    ft::NODETYPE(1) = type, ft::NODEDOWN(1) = 2, ft::NODENEXT(1) = 0;
    ft::NODETYPE(2) = 2, ft::NODEDOWN(2) = 1, ft::NODENEXT(2) = 3;
    ft::NODETYPE(3) = 2, ft::NODEDOWN(3) = 2, ft::NODENEXT(3) = 0;
    ft::MODHEAD(1) = 1, ft::NEXTMOD = 2, ft::NEXTNODE = 4;
}

class SimTest : public qt::QuantTest {
protected:
    void TearDown() override { ft::SIMALLOC = std::malloc; }
};

// One non-repairable event, lambda = 0.01, T = 100, seed 0. History 1 draws
// u = 3441/16384, a failure at 156 > T: no top event, estimated first top
// time (1 + 1) T / (1 - 1 + 1) = 200. History 2 draws u = 12642/16384, a
// failure at t2 = -100 ln u = 25.9, present to T.
TEST_F(SimTest, TwoHistoriesWorkedOutByHand) {
    qt::setEvents({{0.0f, 0.01f}});
    qt::setStore({{1}});
    const Res r = run(100.0f, 2, 0);
    ASSERT_EQ(r.rc, 600);
    const double t2 = -double(1.0f / 0.01f) * std::log(12642.0 / 16384.0);
    const double a2 = t2 / 100.0;
    EXPECT_EQ(r.seed, 12642);
    EXPECT_FLOAT_EQ(r.meanTop, 0.5f);
    EXPECT_FLOAT_EQ(r.meanTopSe, 0.5f);  // sqrt((1 - 2 * 0.25) / (1 * 2))
    EXPECT_FLOAT_EQ(r.freq, 0.005f);
    EXPECT_FLOAT_EQ(r.freqSe, 0.005f);
    EXPECT_FLOAT_EQ(r.avail, float((1.0 + a2) / 2));
    EXPECT_NEAR(r.availSe, (1.0 - a2) / 2, 1e-5);
    EXPECT_FLOAT_EQ(r.present, 0.5f);
    EXPECT_FLOAT_EQ(r.presentSe, 0.5f);
    // Half the histories without top event: (T + t2) / (2 - 1), error the same / sqrt(1).
    EXPECT_FLOAT_EQ(r.mttf, float(100.0 + t2));
    EXPECT_FLOAT_EQ(r.mttfSe, float(100.0 + t2));
    EXPECT_EQ(r.noTop, 1);
    for (int k = 0; k < 16; ++k) {
        EXPECT_FLOAT_EQ(r.relTimes[k], float(k * 100.0 / 15));
        // t2 = 25.9 lies between 3 T/15 = 20 and 4 T/15 = 26.7.
        EXPECT_EQ(r.rel[k], k <= 3 ? 1.0f : 0.5f) << k;
    }
    for (int k = 0; k < 21; ++k) {
        EXPECT_EQ(r.counts[k], k);
        EXPECT_EQ(r.fr[k], k <= 1 ? 0.5f : 0.0f) << k;
    }
    EXPECT_TRUE(marksClear());
    // Progress once, before the second history, at 1 * 100 / 2.
    EXPECT_EQ(th::host().texts("ShowProgress"), (std::vector<std::string>{"50"}));
}

// One non-repairable event, lambda T = 0.1: about 1 - e^-0.1 of the
// histories see the top event, once, and keep it to T.
TEST_F(SimTest, NonRepairableEventFollowsTheExponentialLaw) {
    const double lambda = 1e-3, T = 100;
    qt::setEvents({{0.0f, float(lambda)}});
    qt::setStore({{1}});
    const int16_t n = 2000;
    const Res r = run(float(T), n, 321);
    ASSERT_EQ(r.rc, 600);
    const double p = 1 - std::exp(-lambda * T);
    EXPECT_NEAR(r.meanTop, p, 0.03);
    EXPECT_EQ(r.present, r.meanTop);
    EXPECT_FLOAT_EQ(r.freq, float(r.meanTop / T));
    EXPECT_NEAR(r.meanTopSe, std::sqrt(p * (1 - p) / n), 0.003);
    EXPECT_NEAR(r.avail, (1 - std::exp(-lambda * T)) / (lambda * T), 0.02);
    EXPECT_NEAR(r.fr[0], 1 - p, 0.03);
    EXPECT_FLOAT_EQ(r.fr[1], r.meanTop);
    EXPECT_EQ(r.fr[2], 0.0f);
    EXPECT_EQ(r.noTop, int(std::lround(r.fr[0] * n)));
    // More than 10 % without top event: the censored estimate, about 1 / lambda.
    EXPECT_NEAR(r.mttf, 1 / lambda, 350);
    EXPECT_FLOAT_EQ(r.mttfSe, float(r.mttf / std::sqrt(double(n - r.noTop))));
    EXPECT_EQ(r.rel[0], 1.0f);
    for (int k = 1; k < 16; ++k) {
        EXPECT_NEAR(r.rel[k], std::exp(-lambda * k * T / 15), 0.03) << k;
        EXPECT_LE(r.rel[k], r.rel[k - 1]);
    }
    EXPECT_FLOAT_EQ(r.rel[15], r.fr[0]);
    // One draw per history and nothing else.
    EXPECT_EQ(r.seed, advance(321, n));
}

// One repairable event (lambda = 0.01, mean down time 10) over T = 1000:
// about T / (1/lambda + tau) = 9.1 top events, availability about
// 1 / (1 + lambda tau), present at T with about lambda tau / (1 + lambda tau).
TEST_F(SimTest, RepairableEventAlternates) {
    qt::setEvents({{10.0f, 0.01f}});
    qt::setStore({{1}});
    const Res r = run(1000.0f, 300, 5);
    ASSERT_EQ(r.rc, 600);
    EXPECT_NEAR(r.meanTop, 1000.0 / 110, 1.0);
    EXPECT_NEAR(r.avail, 1 / 1.1, 0.02);
    EXPECT_NEAR(r.present, 0.1 / 1.1, 0.06);
    EXPECT_EQ(r.noTop, 0);
    EXPECT_NEAR(r.mttf, 100, 30);  // plain mean of the first failure times
    double sum = 0;
    for (float f : r.fr) sum += f;
    EXPECT_NEAR(sum, 1.0, 1e-5);
    EXPECT_TRUE(marksClear());
}

// Two repairable events in parallel, as a cut set {A, B} and as a module
// AND(A, B) in the cut set {10001}; and in series, as {A}, {B} and as a
// module OR(A, B). No constant events, so both layouts draw the same numbers
// and must give the same histories.
TEST_F(SimTest, ModuleAndFlatLayoutsGiveTheSameHistories) {
    struct Case {
        int16_t type;
        qt::Cuts flat;
    };
    for (const Case& c : {Case{1, {{1, 2}}}, Case{0, {{1}, {2}}}}) {
        SetUp();
        qt::setEvents({{10.0f, 0.01f}, {10.0f, 0.01f}});
        qt::setStore(c.flat);
        const Res flat = run(1000.0f, 300, 99);
        ASSERT_EQ(flat.rc, 600);
        EXPECT_TRUE(marksClear());

        moduleOfTwo(c.type);
        qt::setStore({{10001}});
        const Res mod = run(1000.0f, 300, 99);
        ASSERT_EQ(mod.rc, 600);
        EXPECT_TRUE(mod.sameAs(flat)) << "type " << c.type;

        const double q = 0.1 / 1.1;  // each event's steady-state unavailability
        if (c.type == 1) {
            // Both down: unavailability q^2, frequency 2 lambda (1 - q) q, that
            // is 1.65 over T. The generator's successive draws are correlated
            // (a restoration time and the next failure time come from
            // neighbouring states), which raises the count in this model by
            // about a quarter, so the count is held only to its order.
            EXPECT_NEAR(flat.avail, 1 - q * q, 0.006);
            EXPECT_GT(flat.meanTop, 1.0);
            EXPECT_LT(flat.meanTop, 3.0);
        } else {
            // Either down: unavailability 1 - (1 - q)^2.
            EXPECT_NEAR(flat.avail, (1 - q) * (1 - q), 0.03);
            EXPECT_GT(flat.meanTop, 12.0);
        }
    }
}

// Module AND(A, C) with A non-repairable (lambda T = 1) and C constant with
// q = 0.5: the top event occurs when A fails and C was drawn failed.
TEST_F(SimTest, ConstantEventInsideModule) {
    qt::setEvents({{0.0f, 0.01f}, {0.5f, 0.0f}});
    moduleOfTwo(1);
    qt::setStore({{10001}});
    const Res r = run(100.0f, 1000, 17);
    ASSERT_EQ(r.rc, 600);
    EXPECT_NEAR(r.meanTop, 0.5 * (1 - std::exp(-1.0)), 0.06);
    EXPECT_EQ(r.present, r.meanTop);
}

// The same module, seed 14, two histories. History 1: A draws state 14463
// (16001 * 14 + 3441 - 13 * 16384), failing at -100 ln(14463/16384) = 12.5;
// C draws below 0.5 and is failed, so the module fails: C is redrawn by the
// module evaluation, the cut set {10001} is marked and redrawn once more.
// History 2: A fails at 7.7 but C was drawn working, so the module stays
// working and nothing is redrawn. 2 + 2 + 2 draws in all.
TEST_F(SimTest, ConstantEventRedrawsWorkedOutByHand) {
    qt::setEvents({{0.0f, 0.01f}, {0.5f, 0.0f}});
    moduleOfTwo(1);
    qt::setStore({{10001}});
    const Res r = run(100.0f, 2, 14);
    ASSERT_EQ(r.rc, 600);
    EXPECT_EQ(r.seed, advance(14, 6));
    EXPECT_EQ(r.meanTop, 0.5f);
    EXPECT_EQ(r.present, 0.5f);
    EXPECT_EQ(r.noTop, 1);
    const double t1 = -double(1.0f / 0.01f) * std::log(14463.0 / 16384.0);
    EXPECT_FLOAT_EQ(r.mttf, float(t1 + 100.0));
    EXPECT_EQ(r.fr[0], 0.5f);
    EXPECT_EQ(r.fr[1], 0.5f);
    EXPECT_TRUE(marksClear());
}

// A frequency event at 10 per time unit over T = 10: about 100 top events in
// every history, each over at once, so all histories fall in the 20-or-more
// bucket and the top event is never present.
TEST_F(SimTest, FrequencyEventFillsTheLastBucket) {
    qt::setEvents({{1.0E-15f, 10.0f}});
    qt::setStore({{1}});
    const Res r = run(10.0f, 50, 3);
    ASSERT_EQ(r.rc, 600);
    EXPECT_NEAR(r.meanTop, 100, 10);
    // One draw for the first failure of each history and one per restoration
    // (each failure is restored at its own instant, without a draw).
    EXPECT_EQ(r.seed, advance(3, 50 + int(std::lround(50.0 * r.meanTop))));
    EXPECT_EQ(r.fr[20], 1.0f);
    for (int k = 0; k < 20; ++k) EXPECT_EQ(r.fr[k], 0.0f);
    EXPECT_EQ(r.present, 0.0f);
    EXPECT_NEAR(r.avail, 1.0, 1e-4);
    EXPECT_EQ(r.noTop, 0);
}

// 50000 top events in a history do not fit the 16-bit count; they still land
// in the 20-or-more bucket (a wrapped count would be negative).
TEST_F(SimTest, CountsBeyondSixteenBitsStayInTheLastBucket) {
    qt::setEvents({{1.0E-15f, 5000.0f}});
    qt::setStore({{1}});
    const Res r = run(10.0f, 2, 8);
    ASSERT_EQ(r.rc, 600);
    EXPECT_NEAR(r.meanTop, 50000, 2500);
    EXPECT_EQ(r.fr[20], 1.0f);
    EXPECT_EQ(r.fr[0], 0.0f);
}

TEST_F(SimTest, NoTopEventInAnyHistory) {
    qt::setEvents({{0.0f, 1e-9f}});
    qt::setStore({{1}});
    const Res r = run(1.0f, 20, 0);
    ASSERT_EQ(r.rc, 600);
    EXPECT_EQ(r.mttf, 9.99E30f);
    EXPECT_EQ(r.mttfSe, 9.99E30f);
    EXPECT_EQ(r.noTop, 20);
    EXPECT_EQ(r.fr[0], 1.0f);
    for (float v : r.rel) EXPECT_EQ(v, 1.0f);
    EXPECT_EQ(r.meanTop, 0.0f);
    EXPECT_EQ(r.meanTopSe, 0.0f);
    EXPECT_EQ(r.present, 0.0f);
    EXPECT_EQ(r.avail, 1.0f);
    EXPECT_EQ(r.availSe, 0.0f);
}

TEST_F(SimTest, EqualSeedsEqualResultsAndTheSeedContinues) {
    qt::setEvents({{0.0f, 0.02f}});
    qt::setStore({{1}});
    const Res a = run(50.0f, 40, 1234);
    const Res b = run(50.0f, 40, 1234);
    ASSERT_EQ(a.rc, 600);
    EXPECT_TRUE(a.sameAs(b));
    EXPECT_EQ(a.seed, advance(1234, 40));
    const Res c = run(50.0f, 40, a.seed);
    EXPECT_EQ(c.seed, advance(1234, 80));
    EXPECT_FALSE(c.sameAs(a));
    // A negative seed runs as its remainder modulo 16384.
    const Res d = run(50.0f, 40, int16_t(1234 - 16384));
    EXPECT_EQ(d.seed, a.seed);
    EXPECT_EQ(d.meanTop, a.meanTop);
}

TEST_F(SimTest, ProgressEveryFifthHistory) {
    qt::setEvents({{0.0f, 1e-9f}});
    qt::setStore({{1}});
    ASSERT_EQ(run(1.0f, 12, 0).rc, 600);
    EXPECT_EQ(th::host().texts("ShowProgress"), (std::vector<std::string>{"8", "50", "91"}));
}

// Cancelled inside a history while its top event is present: the running
// count stays in output 4, the marks are gone, no statistic is written.
TEST_F(SimTest, CancelInsideAHistory) {
    qt::setEvents({{0.0f, 1.0f}});
    qt::setStore({{1}, {1, 2}});
    ft::NBASIC = 2, ft::LAMBDA(2) = 1.0f;
    th::host().cancelAnswers = {0, 0, -1};
    const Res r = run(100.0f, 10, 6);
    EXPECT_EQ(r.rc, 601);
    EXPECT_EQ(r.meanTop, 1.0f);
    EXPECT_TRUE(r.statsUntouched());
    EXPECT_TRUE(marksClear());
    EXPECT_EQ(r.seed, advance(6, 2));
}

// Any nonzero answer of the poll between histories cancels.
TEST_F(SimTest, CancelBetweenHistories) {
    qt::setEvents({{0.0f, 1e-9f}});
    qt::setStore({{1}});
    th::host().cancelAnswers = {0, 2};  // history 1, then the poll before history 2
    const Res r = run(1.0f, 12, 0);
    EXPECT_EQ(r.rc, 601);
    EXPECT_EQ(r.meanTop, 0.0f);
    EXPECT_TRUE(r.statsUntouched());
    EXPECT_EQ(th::host().cancelCalls, 2);
}

TEST_F(SimTest, CutSetWithoutTimeDependentEvent) {
    qt::setEvents({{0.0f, 0.01f}, {0.3f, 0.0f}});
    qt::setStore({{1}, {2}});
    const Res r = run(100.0f, 10, 0);
    EXPECT_EQ(r.rc, 602);
    EXPECT_EQ(r.meanTop, SENT);
    EXPECT_TRUE(r.statsUntouched());
    EXPECT_EQ(th::host().cancelCalls, 0);
}

// Fewer than 2 histories or a mission time that is not a positive number:
// refused with 603 before anything runs; the seed is kept.
TEST_F(SimTest, RefusedArguments) {
    qt::setEvents({{0.0f, 0.01f}});
    qt::setStore({{1}});
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float T;
        int16_t n;
    };
    for (const Case& c : {Case{100, 1}, Case{100, 0}, Case{100, -5}, Case{0, 10}, Case{-1, 10},
                          Case{nan, 10}, Case{inf, 10}}) {
        ft::RANSEED = 555;
        const Res r = run(c.T, c.n, 42);
        EXPECT_EQ(r.rc, 603) << c.T << " " << c.n;
        EXPECT_EQ(r.seed, 42);
        EXPECT_EQ(r.meanTop, SENT);
        EXPECT_TRUE(r.statsUntouched());
        EXPECT_EQ(ft::RANSEED, 555);
    }
    EXPECT_EQ(th::host().cancelCalls, 0);
    EXPECT_TRUE(th::host().texts("ShowProgress").empty());
}

// Each of the four work tables missing in turn: 599, nothing run.
TEST_F(SimTest, MissingWorkTable) {
    qt::setEvents({{0.0f, 0.01f}});
    qt::setStore({{1}});
    static int failAt, calls;
    ft::SIMALLOC = [](std::size_t bytes) -> void* {
        return ++calls == failAt ? nullptr : std::malloc(bytes);
    };
    for (failAt = 1; failAt <= 4; ++failAt) {
        calls = 0;
        const Res r = run(100.0f, 10, 42);
        EXPECT_EQ(r.rc, 599) << failAt;
        EXPECT_EQ(r.seed, 42);
        EXPECT_EQ(r.meanTop, SENT);
        EXPECT_TRUE(r.statsUntouched());
        EXPECT_EQ(calls, 4);
    }
    EXPECT_EQ(th::host().cancelCalls, 0);
}

}  // namespace
