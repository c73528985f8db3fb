// Monte Carlo uncertainty analysis (cUncertainty): samples against the
// lognormal formulas and the generator's rule, statistics and percentiles,
// the ranking and sample lists, exact mode, cancellation and bad arguments.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "ftengine/ftengine.h"
#include "test_quant_store.h"
#include "uncertainty/Ifuncert.h"

using namespace qt;

namespace {

constexpr float UNSET = -7.0f;

// The generator as its rule defines it: 25 successive states per deviate.
struct RefGen {
    int32_t s;
    float gau() {
        int32_t sum = 0;
        for (int k = 0; k < 25; ++k) {
            s = (16001 * s + 3441) % 16384;
            sum += s;
        }
        return float((sum * 6.103515625E-05 - 12.5) * 0.69082);
    }
};

double sigmaOf(double ef) { return std::log(ef) / 1.645; }
// Median of a lognormal parameter with mean m, as a stored 4-byte value.
float medianOf(float m, double ef) {
    const double s = sigmaOf(ef);
    return float(double(m) * std::exp(-0.5 * s * s));
}
float draw(float median, double ef, float z) {
    return float(double(median) * std::exp(sigmaOf(ef) * double(z)));
}

struct UncOut {
    float mean = UNSET, var = UNSET, sd = UNSET, mn = UNSET, mx = UNSET;
    std::vector<float> levels = std::vector<float>(13, UNSET);
    std::vector<float> values = std::vector<float>(13, UNSET);
    std::vector<float> samples;
    int16_t seedArg = 0;
    // Two guard entries behind the n samples the host sized.
    explicit UncOut(int n) : samples(std::size_t(std::max(n, 0) + 2), UNSET) {}
    int16_t run(float t, int16_t n, int16_t seed) {
        seedArg = seed;
        return cUncertainty(t, n, &seedArg, &mean, &var, &sd, &mn, &mx, levels.data(),
                            values.data(), samples.data());
    }
    bool statsUnset() const {
        return mean == UNSET && var == UNSET && sd == UNSET && mn == UNSET && mx == UNSET;
    }
    bool tablesUnset() const {
        return std::all_of(levels.begin(), levels.end(), [](float v) { return v == UNSET; }) &&
               std::all_of(values.begin(), values.end(), [](float v) { return v == UNSET; });
    }
};

class Uncertainty : public QuantTest {
protected:
    // Constant-probability events with their error factors of d and lambda.
    void events(const std::vector<float>& q, const std::vector<float>& efd,
                const std::vector<float>& efl = {}) {
        setProbabilities(q);
        for (std::size_t i = 0; i < q.size(); ++i) {
            ft::EFACT(1, int(i) + 1) = efd[i];
            ft::EFACT(2, int(i) + 1) = i < efl.size() ? efl[i] : 1.0f;
        }
    }
    // The failure data are bit for bit what was set.
    void expectDataRestored(const std::vector<float>& d, const std::vector<float>& lambda) {
        for (std::size_t i = 0; i < d.size(); ++i) {
            EXPECT_EQ(ft::DPAR(int(i) + 1), d[i]) << i;
            EXPECT_EQ(ft::LAMBDA(int(i) + 1), lambda[i]) << i;
        }
    }
    // Reference samples of a single constant event a as the only cut set.
    static std::vector<float> singleEvent(float q, float ef, int n, int16_t seed) {
        RefGen g{seed};
        const float med = medianOf(q, ef);
        std::vector<float> out;
        for (int j = 0; j < n; ++j) out.push_back(std::min(draw(med, ef, g.gau()), 1.0f));
        return out;
    }
};

TEST_F(Uncertainty, NoErrorFactorAboveOneIs501AndWritesNothing) {
    events({0.1f, 0.2f, 0.3f}, {1.0f, 0.5f, 0.0f}, {1.0f, 1.0f, -2.0f});
    setStore({{1}, {2, 3}});
    UncOut o(60);
    EXPECT_EQ(o.run(1.0f, 60, 1), 501);
    EXPECT_TRUE(o.statsUnset());
    EXPECT_TRUE(o.tablesUnset());
    EXPECT_TRUE(std::all_of(o.samples.begin(), o.samples.end(), [](float v) { return v == UNSET; }));
    EXPECT_EQ(th::host().cancelCalls, 0);
}

TEST_F(Uncertainty, SingleEventSamplesFollowTheLognormalRuleInDrawingOrder) {
    // n = 50: drawing order, values(1) = -1, the levels untouched.
    events({0.01f}, {3.0f});
    setStore({{1}});
    UncOut o(50);
    EXPECT_EQ(o.run(5.0f, 50, 123), 500);
    EXPECT_EQ(o.seedArg, 123);  // read, not written back
    const std::vector<float> ref = singleEvent(0.01f, 3.0f, 50, 123);
    double sum = 0;
    for (int j = 0; j < 50; ++j) {
        EXPECT_FLOAT_EQ(o.samples[j], ref[j]) << j;
        sum += ref[j];
    }
    EXPECT_EQ(o.samples[50], UNSET);
    EXPECT_EQ(o.values[0], -1.0f);
    EXPECT_TRUE(std::all_of(o.values.begin() + 1, o.values.end(), [](float v) { return v == UNSET; }));
    EXPECT_TRUE(std::all_of(o.levels.begin(), o.levels.end(), [](float v) { return v == UNSET; }));
    const double mean = sum / 50;
    double ss = 0;
    for (float s : ref) ss += (s - mean) * (s - mean);
    EXPECT_FLOAT_EQ(o.mean, float(mean));
    EXPECT_FLOAT_EQ(o.var, float(ss / 49));
    EXPECT_FLOAT_EQ(o.sd, float(std::sqrt(ss / 49)));
    EXPECT_EQ(o.mn, *std::min_element(ref.begin(), ref.end()));
    EXPECT_EQ(o.mx, *std::max_element(ref.begin(), ref.end()));
    expectDataRestored({0.01f}, {0.0f});
}

TEST_F(Uncertainty, PercentilesFromTheSortedSamplesWithHalvesRoundedUp) {
    struct Case {
        int n;
        std::vector<int> ranks;  // nearest integer to level x n, halves up
    };
    const Case cases[] = {
        {51, {1, 3, 5, 10, 15, 20, 26, 31, 36, 41, 46, 48, 50}},
        {53, {1, 3, 5, 11, 16, 21, 27, 32, 37, 42, 48, 50, 52}},
        {200, {2, 10, 20, 40, 60, 80, 100, 120, 140, 160, 180, 190, 198}},
    };
    const float levels[13] = {0.01f, 0.05f, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f,
                              0.6f,  0.7f,  0.8f, 0.9f, 0.95f, 0.99f};
    events({0.02f}, {5.0f});
    setStore({{1}});
    for (const Case& c : cases) {
        UncOut o(c.n);
        EXPECT_EQ(o.run(1.0f, int16_t(c.n), 7), 500) << c.n;
        std::vector<float> ref = singleEvent(0.02f, 5.0f, c.n, 7);
        std::sort(ref.begin(), ref.end());
        for (int j = 0; j < c.n; ++j) EXPECT_FLOAT_EQ(o.samples[j], ref[j]) << c.n << " " << j;
        EXPECT_EQ(o.samples[c.n], UNSET);
        for (int k = 0; k < 13; ++k) {
            EXPECT_EQ(o.levels[k], levels[k]) << k;
            EXPECT_EQ(o.values[k], o.samples[c.ranks[k] - 1]) << c.n << " level " << k;
            if (k > 0) {
                EXPECT_LE(o.values[k - 1], o.values[k]);
            }
        }
        EXPECT_EQ(o.mn, o.samples[0]);
        EXPECT_EQ(o.mx, o.samples[c.n - 1]);
        if (c.n == 51) {
            EXPECT_EQ(o.values[0], o.mn);  // the 1 % percentile is the smallest
        }
    }
}

TEST_F(Uncertainty, LargeSampleMatchesTheLognormalMeanMedianAndErrorFactor) {
    // The stored value is the mean; the median is q e^(-sigma^2/2); the 95 %
    // percentile over the median is the error factor.
    const float q = 1.0e-3f, ef = 3.0f;
    events({q}, {ef});
    setStore({{1}});
    UncOut o(2000);
    ASSERT_EQ(o.run(10.0f, 2000, 4321), 500);
    const double s = sigmaOf(ef);
    EXPECT_NEAR(o.mean, q, 0.1 * q);
    EXPECT_NEAR(o.values[6], q * std::exp(-0.5 * s * s), 0.1 * q);
    EXPECT_NEAR(o.values[11] / o.values[6], ef, 0.15 * ef);
    EXPECT_NEAR(o.sd / o.mean, std::sqrt(std::exp(s * s) - 1.0), 0.25);
    EXPECT_FLOAT_EQ(o.sd * o.sd, o.var);
}

TEST_F(Uncertainty, SampledProbabilityAboveOneIsCutToOne) {
    // Cut set {1, 2} with q2 = 0.5: a cut q1 of 1 gives exactly 0.5.
    events({0.9f, 0.5f}, {10.0f, 1.0f});
    setStore({{1, 2}});
    UncOut o(100);
    ASSERT_EQ(o.run(1.0f, 100, 99), 500);
    EXPECT_EQ(o.mx, 0.5f);
    EXPECT_EQ(o.values[12], 0.5f);
    EXPECT_LT(o.mn, 0.45f);
}

TEST_F(Uncertainty, RateAndDownTimeDrawnLambdaFirst) {
    // Repairable event: tau 10, lambda 0.01, at t = 1000 the steady state
    // lambda tau / (lambda tau + 1). Kind 2: the lambda deviate comes first.
    setEvents({{10.0f, 0.01f}});
    ft::EFACT(1, 1) = 3.0f;
    ft::EFACT(2, 1) = 2.0f;
    setStore({{1}});
    UncOut o(30);
    ASSERT_EQ(o.run(1000.0f, 30, 555), 500);
    EXPECT_EQ(ft::SAMPKIND(1), ft::SAMPDL);
    RefGen g{555};
    const float medD = medianOf(10.0f, 3.0), medL = medianOf(0.01f, 2.0);
    for (int j = 0; j < 30; ++j) {
        const float lam = draw(medL, 2.0, g.gau());
        const float tau = draw(medD, 3.0, g.gau());
        const double lt = double(lam) * double(tau);
        EXPECT_FLOAT_EQ(o.samples[j], float(lt / (lt + 1.0))) << j;
    }
    expectDataRestored({10.0f}, {0.01f});
}

TEST_F(Uncertainty, RankingTakesTheTenHighestScoresLowerNumberFirstOnTies) {
    // Twelve single-event cut sets of q = 0.01: the Vesely-Fussell numerator
    // of each is 0.01, so the score is 0.01 x error factor.
    std::vector<float> efd = {2, 3, 2, 1.5f, 1, 1.5f, 1.5f, 1.5f, 1.5f, 1.5f, 1.5f, 1.5f};
    std::vector<float> efl = {1.2f, 1, 1, 1, 2, 1, 1, 1, 1, 1, 1, 5};
    events(std::vector<float>(12, 0.01f), efd, efl);
    Cuts cuts;
    for (int i = 1; i <= 12; ++i) cuts.push_back({i});
    setStore(cuts);
    ft::RankList lq, ll;
    ft::FIND10(1.0f, lq, ll);
    const int wantQ[10] = {2, 1, 3, 4, 6, 7, 8, 9, 10, 11};  // 12 ties with the tenth and drops
    for (int k = 1; k <= 10; ++k) EXPECT_EQ(lq.event(k), wantQ[k - 1]) << k;
    EXPECT_FLOAT_EQ(lq.score(1), 0.03f);
    EXPECT_FLOAT_EQ(lq.score(10), 0.015f);
    const int wantL[3] = {12, 5, 1};
    for (int k = 1; k <= 3; ++k) EXPECT_EQ(ll.event(k), wantL[k - 1]) << k;
    for (int k = 4; k <= 10; ++k) EXPECT_EQ(ll.score(k), 0.0f) << k;

    // Sample list: the d list with kind 1, event 1 also by lambda (kind 2),
    // the lambda-only events 12 and 5 appended from entry 11.
    UncOut o(2);
    o.run(1.0f, 2, 3);
    for (int k = 1; k <= 10; ++k) {
        EXPECT_EQ(ft::SAMPEV(k), wantQ[k - 1]) << k;
        EXPECT_EQ(ft::SAMPKIND(k), wantQ[k - 1] == 1 ? ft::SAMPDL : ft::SAMPD) << k;
    }
    EXPECT_EQ(ft::SAMPEV(11), 12);
    EXPECT_EQ(ft::SAMPKIND(11), ft::SAMPL);
    EXPECT_EQ(ft::SAMPEV(12), 5);
    EXPECT_EQ(ft::SAMPKIND(12), ft::SAMPL);
    for (int k = 13; k <= 20; ++k) EXPECT_EQ(ft::SAMPKIND(k), ft::SAMPEMPTY) << k;
    expectDataRestored(std::vector<float>(12, 0.01f), std::vector<float>(12, 0.0f));
}

TEST_F(Uncertainty, FewEventsFillOnlyTheirEntries) {
    // Three events, the third in no cut set (score 0): two entries only.
    events({0.1f, 0.2f, 0.3f}, {2.0f, 2.0f, 4.0f});
    setStore({{1}, {2}});
    UncOut o(10);
    ASSERT_EQ(o.run(1.0f, 10, 11), 500);
    EXPECT_EQ(ft::SAMPEV(1), 2);
    EXPECT_EQ(ft::SAMPEV(2), 1);
    for (int k = 3; k <= 20; ++k) {
        EXPECT_EQ(ft::SAMPKIND(k), ft::SAMPEMPTY) << k;
        EXPECT_EQ(ft::SAMPEV(k), 0) << k;
    }
}

TEST_F(Uncertainty, EventInsideAModuleReevaluatesTheModule) {
    // Module 1 = AND(e1, e2); cut sets {module 1}, {e3}; only e1 is uncertain.
    events({0.2f, 0.5f, 0.1f}, {4.0f, 1.0f, 1.0f});
    ft::NEXTMOD = 2;
    ft::NEXTNODE = 4;
    ft::MODHEAD(1) = 1;
    ft::NODETYPE(1) = 1;
    ft::NODEDOWN(1) = 2;
    ft::NODETYPE(2) = 2;
    ft::NODEDOWN(2) = 1;
    ft::NODENEXT(2) = 3;
    ft::NODETYPE(3) = 2;
    ft::NODEDOWN(3) = 2;
    setStore({{10001}, {3}});
    UncOut o(40);
    ASSERT_EQ(o.run(1.0f, 40, 77), 500);
    const std::vector<float> q1 = singleEvent(0.2f, 4.0f, 40, 77);
    for (int j = 0; j < 40; ++j) {
        const double qm = float(double(q1[j]) * 0.5);
        EXPECT_NEAR(o.samples[j], qm + (1.0 - qm) * double(0.1f), 1e-6) << j;
    }
    expectDataRestored({0.2f, 0.5f, 0.1f}, {0, 0, 0});
}

TEST_F(Uncertainty, ExactModeScalesEverySampleByTheExactOverUpperBoundRatio) {
    // Cut sets {1,2}, {1,3} with q = 0.5, 0.4, 0.6: exact 0.5 (0.4 + 0.6 -
    // 0.24) = 0.38, minimal cut upper bound 1 - 0.8 x 0.7 = 0.44.
    events({0.5f, 0.4f, 0.6f}, {2.0f, 1.0f, 1.0f});
    setStore({{1, 2}, {1, 3}});
    cSetExact(2, 0.0f);
    UncOut o(40);
    ASSERT_EQ(o.run(1.0f, 40, 5), 500);
    const double factor = 0.38 / 0.44;
    const std::vector<std::string> st = th::host().texts("ShowStatus");
    ASSERT_EQ(st.size(), 1u);
    EXPECT_EQ(st[0], "Upper bound approximation adjusted due to ERAC by a factor : 0.864");
    const std::vector<float> q1 = singleEvent(0.5f, 2.0f, 40, 5);
    for (int j = 0; j < 40; ++j) {
        const double a = double(q1[j]) * double(0.4f), b = double(q1[j]) * double(0.6f);
        const double ub = a + (1.0 - a) * b;
        EXPECT_NEAR(o.samples[j], ub * factor, 1e-5 * ub) << j;
    }
    expectDataRestored({0.5f, 0.4f, 0.6f}, {0, 0, 0});
}

TEST_F(Uncertainty, ExactModeFailures) {
    // 65 distinct events exceed the exact calculation: 502. Upper bound 0: 503.
    std::vector<float> q(65, 0.01f), ef(65, 2.0f);
    events(q, ef);
    Cuts cuts;
    for (int i = 1; i <= 65; ++i) cuts.push_back({i});
    setStore(cuts);
    cSetExact(2, 0.0f);
    UncOut o(60);
    EXPECT_EQ(o.run(1.0f, 60, 1), 502);
    EXPECT_TRUE(o.statsUnset());
    EXPECT_EQ(o.samples[0], UNSET);

    events({0.0f, 0.0f}, {3.0f, 3.0f});
    setStore({{1, 2}});
    UncOut z(60);
    EXPECT_EQ(z.run(1.0f, 60, 1), 503);
    EXPECT_TRUE(z.statsUnset());
    EXPECT_EQ(z.samples[0], UNSET);
    EXPECT_EQ(th::host().count("ShowStatus"), 0);
    expectDataRestored({0.0f, 0.0f}, {0, 0});
}

TEST_F(Uncertainty, ExactCalculationStoppedByThePollGivesNoFactor) {
    // The exact calculation polls before its first step: a negative answer
    // is the user's cancellation (504), any other nonzero answer leaves the
    // factor undefined (502). No sample is drawn either way.
    struct Case {
        int16_t answer;
        int16_t want;
    };
    for (const Case c : {Case{-1, 504}, Case{2, 502}}) {
        th::host().reset();
        th::host().install();
        th::host().cancelAnswers = {c.answer};
        events({0.5f, 0.4f, 0.6f}, {2.0f, 1.0f, 1.0f});
        setStore({{1, 2}, {1, 3}});
        cSetExact(2, 0.0f);
        UncOut o(60);
        EXPECT_EQ(o.run(1.0f, 60, 5), c.want) << c.answer;
        EXPECT_EQ(th::host().cancelCalls, 1);
        EXPECT_TRUE(o.statsUnset());
        EXPECT_EQ(o.samples[0], UNSET);
        EXPECT_EQ(th::host().count("ShowStatus"), 0);
        expectDataRestored({0.5f, 0.4f, 0.6f}, {0, 0, 0});
    }
}

TEST_F(Uncertainty, CancelledOnAnyNonzeroPollKeepsTheSamplesDrawn) {
    for (int16_t answer : {int16_t(1), int16_t(-1)}) {
        th::host().cancelAnswers = {0, 0, 0, answer};
        th::host().cancelCalls = 0;
        setEvents({{0.0f, 0.001f}, {0.3f, 0.0f}});
        ft::EFACT(1, 1) = 1.0f;
        ft::EFACT(2, 1) = 3.0f;
        ft::EFACT(1, 2) = 2.0f;
        ft::EFACT(2, 2) = 1.0f;
        setStore({{1, 2}});
        UncOut o(60);
        EXPECT_EQ(o.run(100.0f, 60, 2), 504) << answer;
        EXPECT_TRUE(o.statsUnset());
        EXPECT_TRUE(o.tablesUnset());
        for (int j = 0; j < 3; ++j) EXPECT_NE(o.samples[j], UNSET) << j;
        EXPECT_EQ(o.samples[3], UNSET);
        expectDataRestored({0.0f, 0.3f}, {0.001f, 0.0f});
    }
}

TEST_F(Uncertainty, ProgressEveryFifthSampleAsTheNearestPercent) {
    events({0.05f}, {2.0f});
    setStore({{1}});
    UncOut o(12);
    ASSERT_EQ(o.run(1.0f, 12, 9), 500);
    // j = 1, 6, 11 of 12: 8.3, 50, 91.7.
    EXPECT_EQ(th::host().texts("ShowProgress"), (std::vector<std::string>{"8", "50", "92"}));
    EXPECT_EQ(th::host().cancelCalls, 12);
}

TEST_F(Uncertainty, NoSpreadIs505) {
    // Only the event outside every cut set is uncertain: every sample is the
    // point value and there is no spread. n below 2 has none either; n <= 0
    // draws nothing and touches no sample entry.
    struct Case {
        int16_t n;
        bool uncertainInTree;
    };
    const Case cases[] = {{60, false}, {1, true}, {0, true}, {-5, true}, {-32768, true}};
    for (const Case& c : cases) {
        events({0.2f, 0.3f}, {c.uncertainInTree ? 3.0f : 1.0f, 4.0f});
        setStore({{1}});
        th::host().cancelCalls = 0;
        UncOut o(c.n);
        EXPECT_EQ(o.run(1.0f, c.n, 3), 505) << c.n;
        EXPECT_TRUE(o.statsUnset()) << c.n;
        EXPECT_TRUE(o.tablesUnset()) << c.n;
        const int drawn = std::max<int>(c.n, 0);
        EXPECT_EQ(th::host().cancelCalls, drawn) << c.n;
        for (int j = 0; j < drawn; ++j) {
            if (!c.uncertainInTree) {
                EXPECT_EQ(o.samples[j], 0.2f) << j;
            } else {
                EXPECT_NE(o.samples[j], UNSET);
            }
        }
        EXPECT_EQ(o.samples[drawn], UNSET) << c.n;
        expectDataRestored({0.2f, 0.3f}, {0, 0});
    }
}

TEST_F(Uncertainty, SeedsRepeatAndNegativeSeedsStartFromTheirResidue) {
    events({0.01f, 0.02f}, {3.0f, 2.0f});
    setStore({{1}, {2}});
    auto run = [](int16_t seed) {
        UncOut o(80);
        EXPECT_EQ(o.run(1.0f, 80, seed), 500) << seed;
        EXPECT_EQ(o.seedArg, seed);
        return o;
    };
    const UncOut a = run(17), b = run(17), c = run(18);
    EXPECT_EQ(a.samples, b.samples);
    EXPECT_EQ(a.values, b.values);
    EXPECT_EQ(a.mean, b.mean);
    EXPECT_EQ(a.var, b.var);
    EXPECT_NE(a.samples, c.samples);
    // Seeds equal modulo 16384 give the same sequence; a negative one is not
    // drawn from negative states (that would put every deviate far below 0).
    EXPECT_EQ(run(16384 + 17).samples, a.samples);
    const UncOut neg = run(-3), res = run(16381);
    EXPECT_EQ(neg.samples, res.samples);
    EXPECT_NEAR(neg.mean, 0.03, 0.015);
    EXPECT_EQ(run(-32768).samples, run(0).samples);
}

TEST(UncertaintySqrt, GuardedSquareRoot) {
    th::host().reset();
    th::host().install();
    EXPECT_EQ(ft::SQRT2(4.0), 2.0);
    EXPECT_EQ(ft::SQRT2(0.0), 0.0);
    EXPECT_EQ(th::host().count("ShowStatus"), 0);
    EXPECT_EQ(ft::SQRT2(-1.0), 0.0);
    EXPECT_EQ(th::host().texts("ShowStatus"), std::vector<std::string>{"Negative argument in SQRT"});
}

}  // namespace
