// Time integration of the top event reliability through cR0Int: the time
// grid, the curves of small stores against their closed forms, the check for
// time-dependent cut sets, cancellation and refused arguments.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "ftengine/ftengine.h"
#include "test_quant_store.h"
#include "timedep/Ifr0int.h"

using namespace qt;

namespace {

constexpr float SENTINEL = -7.0f;
constexpr int POINTS = ft::MAXR0PT;

struct R0Out {
    int32_t rc = 0;
    float expected = SENTINEL, mean = SENTINEL, integral = SENTINEL;
    std::vector<float> times = std::vector<float>(POINTS, SENTINEL);
    std::vector<float> rel = std::vector<float>(POINTS, SENTINEL);
    // The outputs are all untouched.
    bool untouched() const {
        if (expected != SENTINEL || mean != SENTINEL || integral != SENTINEL) return false;
        for (int i = 0; i < POINTS; ++i)
            if (times[i] != SENTINEL || rel[i] != SENTINEL) return false;
        return true;
    }
};

R0Out r0int(float T, int16_t n, float ratio) {
    R0Out r;
    r.rc = cR0Int(T, n, ratio, &r.expected, &r.mean, &r.integral, r.times.data(), r.rel.data());
    return r;
}

class Integ : public QuantTest {
protected:
    // Module m over the given basic events: type 0 OR, 1 AND.
    void module(int16_t m, int16_t type, const std::vector<int16_t>& events) {
        int16_t root = ft::NEXTNODE;
        ft::NODETYPE(root) = type;
        ft::NODENEXT(root) = 0;
        ft::NODEDOWN(root) = int16_t(root + 1);
        for (std::size_t k = 0; k < events.size(); ++k) {
            const int16_t leaf = int16_t(root + 1 + int(k));
            ft::NODETYPE(leaf) = ft::LEAFNODE;
            ft::NODEDOWN(leaf) = events[k];
            ft::NODENEXT(leaf) = k + 1 < events.size() ? int16_t(leaf + 1) : int16_t(0);
        }
        ft::NEXTNODE = int16_t(root + 1 + int(events.size()));
        ft::MODHEAD(m) = root;
        if (ft::NEXTMOD <= m) ft::NEXTMOD = int16_t(m + 1);
    }
    void SetUp() override {
        QuantTest::SetUp();
        ft::NEXTNODE = 1;
    }
};

void expectRel(float got, double want, double tol, const std::string& what) {
    EXPECT_NEAR(got, want, tol) << what;
}

TEST_F(Integ, GridEqualAndGrowingStepsWithProgress) {
    setEvents({{0.0f, 1.0e-4f}});
    setStore({{1}});
    struct GridCase {
        float T;
        int16_t n;
        float ratio;
        std::vector<double> times;
    };
    const GridCase cases[] = {
        {1000.0f, 10, 1.0f,
         {0, 100, 200, 300, 400, 500, 600, 700, 800, 900, 1000, 1100, 1210, 1331, 1464.1,
          1610.51, 1771.561, 1948.7171, 2143.58881}},
        {7.0f, 3, 2.0f,
         {0, 1, 3, 7, 7.7, 8.47, 9.317, 10.2487, 11.27357, 12.400927, 13.6410197, 15.00512167}},
        // Shrinking steps: 2, 1.
        {3.0f, 2, 0.5f, {0, 2, 3, 3.3, 3.63, 3.993, 4.3923, 4.83153, 5.314683, 5.8461513, 6.43076643}},
    };
    for (const GridCase& c : cases) {
        th::host().calls.clear();
        const R0Out r = r0int(c.T, c.n, c.ratio);
        ASSERT_EQ(r.rc, 700);
        const int npt = c.n + 9;
        ASSERT_EQ(int(c.times.size()), npt);
        for (int k = 0; k < npt; ++k)
            EXPECT_NEAR(r.times[k], c.times[k], 2e-6 * c.times[npt - 1]) << "T " << c.T << " point " << k + 1;
        EXPECT_EQ(r.times[npt], SENTINEL) << "nothing beyond n + 9 points";
        EXPECT_EQ(r.rel[npt], SENTINEL);
        EXPECT_EQ(r.rel[0], 1.0f);
        std::vector<std::string> want;
        for (int k = 1; k <= c.n; ++k) want.push_back(std::to_string(k * 100 / c.n));
        EXPECT_EQ(th::host().texts("ShowProgress"), want) << "T " << c.T;
    }
}

// Stores whose curves have closed forms. Non-repairable systems: w = dQ/dt,
// so R0 = 1 - Q and the expected number is Q(T). Repairable OR of single
// events: h is the sum of the rates.
TEST_F(Integ, CurvesOfSmallStores) {
    struct CurveCase {
        const char* what;
        std::vector<Ev> events;
        Cuts cuts;
        double (*R0)(double);    // reliability at t
        double (*h)(double);     // conditional intensity at t
        double expected;         // over [0, 1000]
        double tol;
    };
    const CurveCase cases[] = {
        {"single non-repairable", {{0.0f, 1.0e-3f}}, {{1}},
         [](double t) { return std::exp(-1.0e-3 * t); }, [](double) { return 1.0e-3; },
         1.0 - std::exp(-1.0), 2e-4},
        {"OR of two non-repairable", {{0.0f, 1.0e-3f}, {0.0f, 2.0e-3f}}, {{1}, {2}},
         [](double t) { return std::exp(-3.0e-3 * t); }, [](double) { return 3.0e-3; },
         1.0 - std::exp(-3.0), 5e-4},
        {"AND of two non-repairable", {{0.0f, 1.0e-3f}, {0.0f, 2.0e-3f}}, {{1, 2}},
         [](double t) { return 1.0 - (1.0 - std::exp(-1.0e-3 * t)) * (1.0 - std::exp(-2.0e-3 * t)); },
         [](double t) {
             const double qa = 1.0 - std::exp(-1.0e-3 * t), qb = 1.0 - std::exp(-2.0e-3 * t);
             const double w = 1.0e-3 * (1.0 - qa) * qb + 2.0e-3 * (1.0 - qb) * qa;
             return w / (1.0 - qa * qb);
         },
         (1.0 - std::exp(-1.0)) * (1.0 - std::exp(-2.0)), 1e-3},
        {"OR of two repairable", {{100.0f, 1.0e-3f}, {50.0f, 2.0e-3f}}, {{1}, {2}},
         [](double t) { return std::exp(-3.0e-3 * t); }, [](double) { return 3.0e-3; },
         // integral of (lA + lB)(1 - qA)(1 - qB), qX = cX (1 - e^(-(1/tau + l) t))
         -1.0, 5e-4},
    };
    for (const CurveCase& c : cases) {
        setEvents(c.events);
        setStore(c.cuts);
        const R0Out r = r0int(1000.0f, 50, 1.0f);
        ASSERT_EQ(r.rc, 700) << c.what;
        for (int k = 0; k < 59; ++k) {
            const double t = r.times[k];
            expectRel(r.rel[k], c.R0(t), c.tol, std::string(c.what) + " R0 at " + std::to_string(t));
            EXPECT_NEAR(ft::HAZRATE(k + 1), c.h(t), 1e-6 * 3e-3 + 1e-4 * c.h(t))
                << c.what << " h at " << t;
        }
        double expected = c.expected;
        if (expected < 0) {
            // Simpson's rule on the closed-form frequency, fine grid.
            auto w = [](double t) {
                const double qa = (0.1 / 1.1) * (1.0 - std::exp(-(0.01 + 1.0e-3) * t));
                const double qb = (0.1 / 1.1) * (1.0 - std::exp(-(0.02 + 2.0e-3) * t));
                return 3.0e-3 * (1.0 - qa) * (1.0 - qb);
            };
            const int m = 20000;
            const double hh = 1000.0 / m;
            double s = w(0) + w(1000.0);
            for (int i = 1; i < m; ++i) s += (i % 2 ? 4.0 : 2.0) * w(i * hh);
            expected = s * hh / 3.0;
        }
        EXPECT_NEAR(r.expected, expected, 1e-3 * expected) << c.what;
        EXPECT_NEAR(r.mean, r.expected / 1000.0f, 1e-9) << c.what;
        // The reliability integral runs to 1.1^8 T.
        const double tEnd = 1000.0 * std::pow(1.1, 8);
        const int m = 20000;
        double s = c.R0(0) + c.R0(tEnd);
        for (int i = 1; i < m; ++i) s += (i % 2 ? 4.0 : 2.0) * c.R0(i * tEnd / m);
        const double relint = s * (tEnd / m) / 3.0;
        EXPECT_NEAR(r.integral, relint, 2e-3 * relint) << c.what;
    }
}

TEST_F(Integ, RepairableSteadyState) {
    // A: l 0.01, tau 10 (c = 1/11); B: l 0.02, tau 25 (c = 1/3). Both have
    // reached steady state well before T = 2000.
    setEvents({{10.0f, 0.01f}, {25.0f, 0.02f}});
    const double cA = 1.0 / 11.0, cB = 1.0 / 3.0;
    struct SteadyCase {
        const char* what;
        Cuts cuts;
        double w, h;
    };
    const SteadyCase cases[] = {
        {"single repairable", {{1}}, 0.01 * (1 - cA), 0.01},
        {"OR", {{1}, {2}}, 0.03 * (1 - cA) * (1 - cB), 0.03},
        // lA (1 - qA) qB + lB (1 - qB) qA = 0.14 / 33, over 1 - qA qB = 32 / 33
        {"AND", {{1, 2}}, 0.01 * (1 - cA) * cB + 0.02 * (1 - cB) * cA, 0.14 / 32.0},
    };
    for (const SteadyCase& c : cases) {
        setStore(c.cuts);
        const R0Out r = r0int(2000.0f, 20, 1.0f);
        ASSERT_EQ(r.rc, 700) << c.what;
        for (int k = 11; k <= 29; ++k) {
            EXPECT_NEAR(ft::TOPFREQ(k), c.w, 1e-6 * c.w) << c.what << " point " << k;
            EXPECT_NEAR(ft::HAZRATE(k), c.h, 1e-6 * c.h) << c.what << " point " << k;
        }
    }
    // The mean frequency of the single event tends to l / (1 + l tau).
    setStore({{1}});
    const R0Out r = r0int(2000.0f, 200, 1.0f);
    ASSERT_EQ(r.rc, 700);
    const double expected = 0.01 * (1 - cA) * 2000.0 + 0.01 * cA / 0.11;
    EXPECT_NEAR(r.expected, expected, 1e-4 * expected);
    EXPECT_NEAR(r.mean, expected / 2000.0, 1e-4 * expected / 2000.0);
}

TEST_F(Integ, ZerosAtTheStartAndCertainFailure) {
    // AND of two non-repairable events: both 0 at t = 0, no frequency there.
    setEvents({{0.0f, 1.0e-3f}, {0.0f, 2.0e-3f}});
    setStore({{1, 2}});
    ASSERT_EQ(r0int(1000.0f, 10, 1.0f).rc, 700);
    EXPECT_EQ(ft::TOPFREQ(1), 0.0f);
    EXPECT_EQ(ft::HAZRATE(1), 0.0f);

    // A negative frequency at the first point has no earlier point to fall
    // back on: 0 (a constant "probability" of -0.5 makes w(0) = -0.5 lA).
    setEvents({{0.0f, 1.0e-3f}, {-0.5f, 0.0f}});
    setStore({{1, 2}});
    ASSERT_EQ(r0int(1000.0f, 10, 1.0f).rc, 700);
    EXPECT_EQ(ft::TOPFREQ(1), 0.0f);
    EXPECT_EQ(ft::HAZRATE(1), 0.0f);

    // Q = 1 from t = 80 on ({1} certainly failed, the others at 0.5): h and
    // w are 0 there, although the other cut sets still add frequency
    // through the pair correction (3 x 0.5 x 0.125).
    setEvents({{0.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, 1.0f}});
    setStore({{1}, {2}, {3}, {4}});
    ASSERT_EQ(r0int(100.0f, 10, 1.0f).rc, 700);
    for (int k = 9; k <= 19; ++k) {
        EXPECT_EQ(ft::TOPFREQ(k), 0.0f) << "point " << k;
        EXPECT_EQ(ft::HAZRATE(k), 0.0f) << "point " << k;
    }

    // h = 1 throughout (single repairable event): R0 = e^-t until the
    // integrated intensity passes 80, then exactly 0.
    setEvents({{1.0f, 1.0f}});
    setStore({{1}});
    const R0Out r = r0int(100.0f, 10, 1.0f);
    ASSERT_EQ(r.rc, 700);
    EXPECT_NEAR(r.rel[7], std::exp(-70.0), 1e-4 * std::exp(-70.0));
    for (int k = 9; k < 19; ++k) EXPECT_EQ(r.rel[k], 0.0f) << "point " << k + 1;
}

// A cut set with an element at 0 can fail only through that element: the
// others add no frequency (the product of their values left out the 0).
TEST_F(Integ, ElementAtZeroIsTheOnlyWayToFail) {
    // {Z, B}: Z has probability 0 for good, so the top event never occurs.
    setEvents({{0.0f, 0.0f}, {0.0f, 1.0e-3f}});
    setStore({{1, 2}});
    R0Out r = r0int(1000.0f, 10, 1.0f);
    ASSERT_EQ(r.rc, 700);
    EXPECT_EQ(r.expected, 0.0f);
    for (int k = 0; k < 19; ++k) EXPECT_EQ(r.rel[k], 1.0f) << "point " << k + 1;

    // {A, M}, M = OR(X, C) with C constant 0.2: at t = 0 A and X are 0, M is
    // 0.2, and the cut set fails only through A: w = lA x 0.2.
    setEvents({{0.0f, 1.0e-3f}, {0.0f, 5.0e-3f}, {0.2f, 0.0f}});
    module(1, 0, {2, 3});
    setStore({{1, 10001}});
    r = r0int(1000.0f, 10, 1.0f);
    ASSERT_EQ(r.rc, 700);
    EXPECT_NEAR(ft::TOPFREQ(1), 1.0e-3 * 0.2, 1e-10);
}

TEST_F(Integ, DyncheckFindsCutSetsWithoutTimeDependentEvent) {
    // Events: 1 rate, 2 and 3 constant, 4 rate.
    setEvents({{0.0f, 1.0e-3f}, {0.3f, 0.0f}, {0.4f, 0.0f}, {10.0f, 1.0e-2f}});
    struct CheckCase {
        const char* what;
        Cuts cuts;
        int16_t modtype;  // module 1 over events 3 and 4 (-1: none)
        int16_t ok;
    };
    const CheckCase cases[] = {
        {"events with rates", {{1, 2}, {4}}, -1, 1},
        {"constants only", {{2, 3}}, -1, 0},
        {"last cut set constant", {{1}, {1, 2}, {2}}, -1, 0},
        {"AND module with a rate", {{2, 10001}}, 1, 1},
        {"OR module with a constant", {{2, 10001}}, 0, 0},
        {"no cut sets", {}, -1, 1},
    };
    for (const CheckCase& c : cases) {
        ft::RESETMODLIB();
        ft::NEXTMOD = 1;
        ft::NEXTNODE = 1;
        if (c.modtype >= 0) module(1, c.modtype, {3, 4});
        setStore(c.cuts);
        int16_t ok = -5;
        ft::DYNCHECK(ok);
        EXPECT_EQ(ok, c.ok) << c.what;
        if (c.ok == 0) {
            const R0Out r = r0int(10.0f, 5, 1.0f);
            EXPECT_EQ(r.rc, 702) << c.what;
            EXPECT_TRUE(r.untouched()) << c.what;
        }
    }
    // The module assignment is brought up to date.
    ft::RESETMODLIB();
    ft::NEXTMOD = 1;
    ft::NEXTNODE = 1;
    module(1, 1, {3, 4});
    setStore({{2, 10001}});
    int16_t ok = 0;
    ft::DYNCHECK(ok);
    EXPECT_EQ(ft::EVMOD(4), 1);
    EXPECT_EQ(ft::EVMOD(1), 0);
}

TEST_F(Integ, CancellationPolledEvery102ndCutSet) {
    // 60 single-event cut sets: 19 points x 60 = 1140 cut set steps, polls at
    // steps 102, 204, ..., 1122.
    std::vector<Ev> evs(60, Ev{0.0f, 1.0e-5f});
    setEvents(evs);
    Cuts cuts;
    for (int i = 1; i <= 60; ++i) cuts.push_back({i});
    setStore(cuts);
    ASSERT_EQ(r0int(100.0f, 10, 1.0f).rc, 700);
    EXPECT_EQ(th::host().cancelCalls, 11);

    // Any nonzero answer stops: the first poll falls on point 2.
    for (int16_t answer : {int16_t(1), int16_t(-1)}) {
        th::host().cancelCalls = 0;
        th::host().cancelAnswers = {answer};
        const R0Out r = r0int(100.0f, 10, 1.0f);
        EXPECT_EQ(r.rc, 701);
        EXPECT_EQ(th::host().cancelCalls, 1);
        EXPECT_EQ(r.times[0], 0.0f);
        EXPECT_EQ(r.times[1], 10.0f);
        EXPECT_EQ(r.times[2], SENTINEL);
        EXPECT_EQ(r.rel[1], SENTINEL);
        EXPECT_EQ(r.expected, SENTINEL);
        EXPECT_EQ(r.mean, SENTINEL);
        EXPECT_EQ(r.integral, SENTINEL);
    }
}

TEST_F(Integ, RefusedArgumentsWriteNothing) {
    setEvents({{0.0f, 1.0e-3f}});
    setStore({{1}});
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct ArgCase {
        const char* what;
        float T;
        int16_t n;
        float ratio;
    };
    const ArgCase cases[] = {
        {"n 0", 10.0f, 0, 1.0f},
        {"n negative", 10.0f, -3, 1.0f},
        {"n 203", 10.0f, 203, 1.0f},
        {"n largest negative", 10.0f, -32768, 1.0f},
        {"T 0", 0.0f, 10, 1.0f},
        {"T negative", -5.0f, 10, 1.0f},
        {"T NaN", nan, 10, 1.0f},
        {"T infinite", inf, 10, 1.0f},
        {"T overflowing at 1.1^8 T", 3.0e38f, 10, 1.0f},
        {"ratio 0", 10.0f, 10, 0.0f},
        {"ratio negative", 10.0f, 10, -2.0f},
        {"ratio NaN", 10.0f, 10, nan},
        {"ratio so large that the first steps vanish", 10.0f, 202, 1.0e10f},
        {"ratio so small that the last steps vanish", 10.0f, 100, 1.0e-3f},
    };
    for (const ArgCase& c : cases) {
        th::host().calls.clear();
        const R0Out r = r0int(c.T, c.n, c.ratio);
        EXPECT_EQ(r.rc, 703) << c.what;
        EXPECT_TRUE(r.untouched()) << c.what;
        EXPECT_TRUE(th::host().calls.empty()) << c.what;
    }
    // Null addresses.
    float a = 0, b = 0, c = 0, t[POINTS], rl[POINTS];
    EXPECT_EQ(cR0Int(10.0f, 5, 1.0f, nullptr, &b, &c, t, rl), 703);
    EXPECT_EQ(cR0Int(10.0f, 5, 1.0f, &a, &b, &c, t, nullptr), 703);
    // The limits themselves are accepted.
    EXPECT_EQ(r0int(10.0f, 1, 1.0f).rc, 700);
    const R0Out r = r0int(10.0f, 202, 1.01f);
    EXPECT_EQ(r.rc, 700);
    EXPECT_NEAR(r.times[202], 10.0f, 1e-4f);
    EXPECT_NE(r.rel[210], SENTINEL);
}

void* noArea(std::size_t) { return nullptr; }

TEST_F(Integ, WorkAreaMissingOrLargerThanUsual) {
    setEvents({{0.0f, 1.0e-3f}});
    setStore({{1}});
    ft::R0ALLOC = noArea;
    th::host().calls.clear();
    const R0Out r = r0int(10.0f, 5, 1.0f);
    ft::R0ALLOC = std::malloc;
    EXPECT_EQ(r.rc, 699);
    EXPECT_TRUE(r.untouched());
    EXPECT_TRUE(th::host().calls.empty());

    // 3100 cut sets {i, j} of non-repairable events: more than the 3000 of the
    // usual area. Each adds q(T)^2 to the expected number.
    const float lam = 1.0e-6f;
    std::vector<Ev> evs(80, Ev{0.0f, lam});
    setEvents(evs);
    Cuts cuts;
    for (int i = 1; i <= 80 && cuts.size() < 3100; ++i)
        for (int j = i + 1; j <= 80 && cuts.size() < 3100; ++j) cuts.push_back({i, j});
    setStore(cuts);
    const R0Out big = r0int(10.0f, 4, 1.0f);
    ASSERT_EQ(big.rc, 700);
    const double q = 1.0 - std::exp(-double(lam) * 10.0);
    EXPECT_NEAR(big.expected, 3100 * q * q, 1e-3 * 3100 * q * q);
}

TEST(IntegHelpers, TrapezWithEndSlopeCorrection) {
    struct TrapCase {
        const char* what;
        std::vector<float> x, y;
        double want;
    };
    const TrapCase cases[] = {
        {"one interval", {0, 2}, {1, 3}, 4.0},
        {"two intervals: no correction", {0, 1, 2}, {0, 1, 4}, 3.0},
        // 9.5 plain, inner interval: (2 - 4) x 1 / 12
        {"x^2 on 0..3", {0, 1, 2, 3}, {0, 1, 4, 9}, 9.5 - 2.0 * 0.08333333},
        // 23 plain, inner interval h = 2: (3 - 5) x 4 / 12
        {"x^2 on 0, 1, 3, 4", {0, 1, 3, 4}, {0, 1, 9, 16}, 23.0 - 8.0 * 0.08333333},
    };
    for (const TrapCase& c : cases)
        EXPECT_NEAR(ft::TRAPEZ(int16_t(c.x.size() - 1), c.x.data(), c.y.data()), c.want, 2e-6)
            << c.what;
}

TEST(IntegHelpers, Xqk2PairsWithoutOneCutSet) {
    const float p[] = {0.1f, 0.2f, 0.3f, 0.4f};
    // All pairs: ((sum)^2 - sum of squares) / 2 = (1 - 0.3) / 2.
    EXPECT_NEAR(ft::XQK2(0, 4, p), 0.35, 1e-7);
    // Without cut set 2: 0.1 x 0.3 + 0.1 x 0.4 + 0.3 x 0.4.
    EXPECT_NEAR(ft::XQK2(2, 4, p), 0.19, 1e-7);
    EXPECT_NEAR(ft::XQK2(4, 4, p), 0.1 * 0.2 + 0.1 * 0.3 + 0.2 * 0.3, 1e-7);
    EXPECT_EQ(ft::XQK2(1, 1, p), 0.0f);
}

TEST(IntegHelpers, PairSumsFromTotalsMatchTheLiteral) {
    // The literal sums N = (n-1)(n-2)/2 products in 4 bytes, one after the
    // other: each product and each partial sum rounds by at most u = 2^-24
    // of itself, so it lies within gamma_N X of the true sum X, gamma_N =
    // (N+1)u / (1 - (N+1)u). The totals form costs a few 8-byte roundings of
    // s1^2 and the final rounding u X. The two may differ by the sum of both.
    const double u = std::ldexp(1.0, -24);
    std::mt19937 rng(4242);
    for (int n : {2, 3, 17, 60, 120}) {
        for (int kind = 0; kind < 3; ++kind) {
            std::vector<float> p(std::size_t(n) + 0);
            for (float& x : p) {
                if (rng() % 10 == 0) x = 0.0f;
                else if (kind == 0) x = std::uniform_real_distribution<float>(0.05f, 1.0f)(rng);
                else if (kind == 1) x = std::uniform_real_distribution<float>(1e-6f, 1e-2f)(rng);
                else x = std::exp(std::uniform_real_distribution<float>(-30.0f, 0.0f)(rng));
            }
            double s1 = 0, s2 = 0;
            ft::XQK2SUMS(int16_t(n), p.data(), s1, s2);
            const double npairs = double(n - 1) * double(n - 2) / 2;
            const double gamma = (npairs + 1) * u / (1 - (npairs + 1) * u);
            for (int c = 0; c <= n; ++c) {
                long double exact = 0;
                for (int i = 0; i < n; ++i)
                    for (int j = i + 1; j < n; ++j)
                        if (i + 1 != c && j + 1 != c) exact += (long double)p[i] * p[j];
                const float pc = c == 0 ? 0.0f : p[std::size_t(c) - 1];
                const double lit = ft::XQK2(int16_t(c), int16_t(n), p.data());
                const double fast = ft::XQK2PAIRS(pc, s1, s2);
                const double x = double(exact);
                const std::string what = "n " + std::to_string(n) + " kind " +
                                         std::to_string(kind) + " c " + std::to_string(c);
                EXPECT_LE(std::abs(lit - x), gamma * x) << what;
                EXPECT_LE(std::abs(fast - lit), (gamma + u) * x + 8 * std::ldexp(s1 * s1, -53))
                    << what;
                EXPECT_GE(fast, 0.0) << what;
            }
        }
    }
}

TEST_F(Integ, PairCorrectionMatchesTheLiteralOnRandomStores) {
    // Tolerance: the literal pair sum over N pairs is within gamma_N of its
    // true value X (see PairSumsFromTotalsMatchTheLiteral), the totals form
    // within u. The sum enters a = 1 - (S - q) + 0.9 X; in these stores 0.9 X
    // stays below 2a, so a, w and h move by at most 2 gamma_N relatively, and
    // the reliability R = exp(-I) by R I (at most 1/e) times that. Add four
    // roundings of R to 4 bytes.
    const double u = std::ldexp(1.0, -24);
    std::mt19937 rng(9001);
    for (int trial = 0; trial < 24; ++trial) {
        // Likely events (the pair correction runs for most cut sets) or rare
        // ones (it runs late or not at all); repairable and not.
        const bool likely = trial % 2 == 0;
        const int nev = 10 + int(rng() % 30);
        std::vector<Ev> evs;
        for (int e = 0; e < nev; ++e) {
            const float lam = (likely ? 0.05f : 2e-4f) *
                              std::uniform_real_distribution<float>(0.2f, 2.0f)(rng);
            const float tau = rng() % 3 == 0 ? 0.0f : std::uniform_real_distribution<float>(1, 50)(rng);
            evs.push_back(Ev{tau, lam});
        }
        setEvents(evs);
        const int ncut = 5 + int(rng() % 76);
        setStore(randomCuts(rng, nev, std::min(ncut, nev * (nev - 1) / 2), 1, 3));
        const float T = likely ? 100.0f : 5000.0f;
        const int16_t n = int16_t(5 + rng() % 40);
        const float ratio = trial % 3 == 0 ? 1.05f : 1.0f;

        ft::R0PAIRLITERAL = true;
        const R0Out lit = r0int(T, n, ratio);
        ft::R0PAIRLITERAL = false;
        const R0Out fast = r0int(T, n, ratio);
        const std::string what = "trial " + std::to_string(trial);
        ASSERT_EQ(lit.rc, 700) << what;
        ASSERT_EQ(fast.rc, 700) << what;
        const double npairs = double(ft::NCUTSET) * (ft::NCUTSET - 1) / 2;
        const double gamma = (npairs + 1) * u / (1 - (npairs + 1) * u);
        for (int k = 0; k < n + 9; ++k) {
            const std::string at = what + " point " + std::to_string(k);
            EXPECT_EQ(fast.times[k], lit.times[k]) << at;
            EXPECT_LE(std::abs(fast.rel[k] - lit.rel[k]), 2 * gamma / std::exp(1.0) + 4 * u) << at;
            if (k > 0) {
                EXPECT_LE(fast.rel[k], fast.rel[k - 1]) << at;
            }
        }
        EXPECT_LE(std::abs(double(fast.expected) / lit.expected - 1), 2 * gamma + 4 * u) << what;
        EXPECT_LE(std::abs(double(fast.integral) / lit.integral - 1), 2 * gamma + 4 * u) << what;
    }
}

}  // namespace
