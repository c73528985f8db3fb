// Importance measures through their exports on cut set stores written by hand:
// golden values from the formulas, modules, exact mode, statuses and edge cases.
#include <cmath>
#include <string>
#include <vector>

#include "ftengine/ftengine.h"
#include "test_quant_store.h"

using namespace qt;

namespace {

constexpr float UNSET = -7.0f;

// Host-known names for basic events 1..n (NAMEL2), each with a fixed
// probability in the host's failure data as well, so that a reload of the
// failure data gives the same values.
std::vector<int16_t> events(const std::vector<std::pair<std::string, float>>& evs) {
    std::vector<float> qs;
    std::vector<int16_t> nums;
    for (std::size_t i = 0; i < evs.size(); ++i) {
        const int16_t num = th::host().number(evs[i].first);
        ft::NAMEL2(int(i) + 1) = num;
        th::Failure f;
        f.type = 3;
        f.q = evs[i].second;
        th::host().addFailure(evs[i].first, f);
        qs.push_back(evs[i].second);
        nums.push_back(num);
    }
    setProbabilities(qs);
    return nums;
}

// Output arrays of one measure call, prefilled so that untouched entries show.
struct Out {
    std::vector<float> x, y, z;
    explicit Out(std::size_t n) : x(n, UNSET), y(n, UNSET), z(n, UNSET) {}
    bool untouched() const {
        for (std::size_t i = 0; i < x.size(); ++i)
            if (x[i] != UNSET || y[i] != UNSET || z[i] != UNSET) return false;
        return true;
    }
};

int16_t birnbaum(float t, std::vector<int16_t> names, Out& o) {
    return cBirnbaum(t, int16_t(names.size()), names.data(), o.x.data(), o.y.data(), o.z.data());
}
int16_t structural(float t, std::vector<int16_t> names, Out& o) {
    return cBirnbaumStr(t, int16_t(names.size()), names.data(), o.x.data(), o.y.data(), o.z.data());
}
int16_t vesely(float t, std::vector<int16_t> names, Out& o) {
    return cVeselyFussell(t, int16_t(names.size()), names.data(), o.x.data());
}
int32_t convert(float t, std::vector<int16_t> names, Out& o, int16_t from, int16_t to) {
    return cMeasureIPandCR(t, int16_t(names.size()), names.data(), o.x.data(), o.y.data(),
                           o.z.data(), from, to);
}
std::vector<int16_t> smallest(std::vector<int16_t> names) {
    std::vector<int16_t> s(names.size(), -7);
    EXPECT_EQ(cSmallest(int16_t(names.size()), names.data(), s.data()), 1400);
    return s;
}

// Relative closeness at 4-byte precision.
void near(float got, double want, const std::string& what) {
    EXPECT_NEAR(got, want, 1e-6 * std::fabs(want) + 1e-12) << what;
}

using Importance = QuantTest;

TEST_F(Importance, BirnbaumAndVeselyFussellOfSmallStores) {
    struct Want {
        int event;          // 1-based event of the store
        double q0, q1, vf;  // Qo with the event working, failed; Vesely-Fussell
    };
    struct Case {
        const char* what;
        std::vector<float> q;
        Cuts cuts;
        std::vector<Want> want;
    };
    const double a = double(0.2f), b = double(0.4f);
    const double p1 = double(0.5f), p2 = double(0.25f), p3 = double(0.125f);
    // {a, b}, {a, c}: upper bound 1 - (1 - q1 q2)(1 - q1 q3).
    const double ub = 1.0 - (1.0 - p1 * p2) * (1.0 - p1 * p3);
    const Case cases[] = {
        {"single cut set {a}", {0.3f}, {{1}}, {{1, 0.0, 1.0, 1.0}}},
        {"disjoint {a}, {b}", {0.2f, 0.4f}, {{1}, {2}},
         {{1, b, 1.0, a / (a + b - a * b)}, {2, a, 1.0, b / (a + b - a * b)}}},
        {"shared event {a, b}, {a, c}, d in no cut set", {0.5f, 0.25f, 0.125f, 0.7f},
         {{1, 2}, {1, 3}},
         {{1, 0.0, 1.0 - (1.0 - p2) * (1.0 - p3), 1.0},
          {2, p1 * p3, 1.0 - (1.0 - p1) * (1.0 - p1 * p3), p1 * p2 / ub},
          {3, p1 * p2, 1.0 - (1.0 - p1 * p2) * (1.0 - p1), p1 * p3 / ub},
          {4, ub, ub, 0.0}}},
    };
    for (const Case& c : cases) {
        SetUp();
        std::vector<std::pair<std::string, float>> evs;
        for (std::size_t i = 0; i < c.q.size(); ++i) evs.push_back({std::string(1, char('a' + i)), c.q[i]});
        const std::vector<int16_t> nums = events(evs);
        setStore(c.cuts);
        std::vector<int16_t> names;
        for (const Want& w : c.want) names.push_back(nums[w.event - 1]);
        Out bo(names.size()), vo(names.size());
        ASSERT_EQ(birnbaum(1.0f, names, bo), 1000) << c.what;
        ASSERT_EQ(vesely(1.0f, names, vo), 900) << c.what;
        for (std::size_t j = 0; j < names.size(); ++j) {
            const Want& w = c.want[j];
            const std::string what = std::string(c.what) + ", event " + std::to_string(w.event);
            near(bo.y[j], w.q0, what + " q0");
            near(bo.z[j], w.q1, what + " q1");
            EXPECT_EQ(bo.x[j], bo.z[j] - bo.y[j]) << what;  // the difference of the 4-byte values
            near(vo.x[j], w.vf, what + " vf");
        }
    }
}

TEST_F(Importance, ConversionsOfTheBirnbaumImportance) {
    // {a}, {b}: Qo = 0.52, Birnbaum a 1 - qb, b 1 - qa.
    const std::vector<int16_t> names = events({{"a", 0.2f}, {"b", 0.4f}});
    setStore({{1}, {2}});
    const float qa = 0.2f, qb = 0.4f;
    const float qo = float(1.0 - (1.0 - double(qa)) * (1.0 - double(qb)));
    const float ib[] = {1.0f - qb, 1.0f - qa};
    const float q[] = {qa, qb};

    // from -1 (Birnbaum first) to 1: improvement potentials, a = 1 - Qo, b = 1 - Qo + m.
    Out ip(2);
    EXPECT_EQ(convert(1.0f, names, ip, -1, 1), 1300);
    for (int j = 0; j < 2; ++j) {
        near(ip.x[j], double(q[j]) * double(ib[j]), "improvement potential");
        near(ip.y[j], 1.0 - double(qo), "availability");
        EXPECT_FLOAT_EQ(ip.z[j], ip.x[j] + ip.y[j]);
    }
    // from -1 to 2: criticality; a and b keep the two top event values.
    Out cr(2);
    EXPECT_EQ(convert(1.0f, names, cr, -1, 2), 1300);
    for (int j = 0; j < 2; ++j) {
        near(cr.x[j], double(q[j]) * double(ib[j]) / double(qo), "criticality");
        near(cr.y[j], double(q[1 - j]), "q0");
        EXPECT_FLOAT_EQ(cr.z[j], 1.0f);
    }
    // The measure given by the host: 1 -> 2 and 2 -> 1.
    Out c12(2);
    c12.x = {0.13f, 0.26f};
    EXPECT_EQ(convert(1.0f, names, c12, 1, 2), 1300);
    near(c12.x[0], 0.13 / double(qo), "1 -> 2");
    near(c12.x[1], 0.26 / double(qo), "1 -> 2");
    EXPECT_EQ(c12.y[0], UNSET);
    EXPECT_EQ(c12.z[1], UNSET);
    Out c21(2);
    c21.x = {0.5f, 1.0f};
    EXPECT_EQ(convert(1.0f, names, c21, 2, 1), 1300);
    near(c21.x[0], 0.5 * double(qo), "2 -> 1");
    near(c21.x[1], double(qo), "2 -> 1");
    EXPECT_FLOAT_EQ(c21.z[1], 1.0f);
    // 0 -> 2 from a measure the host holds.
    Out c02(2);
    c02.x = {1.0f, 0.5f};
    EXPECT_EQ(convert(1.0f, names, c02, 0, 2), 1300);
    near(c02.x[0], double(qa) / double(qo), "0 -> 2");
    near(c02.x[1], 0.5 * double(qb) / double(qo), "0 -> 2");

    // Refused pairs leave m as it was.
    struct Bad {
        int16_t from, to;
        int32_t result;
    };
    for (const Bad& bad : {Bad{1, 0, 1303}, Bad{2, 0, 1303}, Bad{0, 3, 1303}, Bad{-1, 0, 1302},
                           Bad{1, 1, 1302}, Bad{-5, 7, 1303}}) {
        Out o(2);
        o.x = {0.5f, 0.25f};
        EXPECT_EQ(convert(1.0f, names, o, bad.from, bad.to), bad.result) << bad.from << "->" << bad.to;
        if (bad.from >= 0) {
            EXPECT_EQ(o.x, (std::vector<float>{0.5f, 0.25f}));
            EXPECT_EQ(o.y[0], UNSET);
        }
    }
}

class ImportanceModules : public QuantTest {
protected:
    // Events e1..e5 at 0.5, 0.5, 0.5, 0.25, 0.25; module 1 = OR(e2, AND(e3, e4)).
    std::vector<int16_t> names;
    void SetUp() override {
        QuantTest::SetUp();
        names = events({{"e1", 0.5f}, {"e2", 0.5f}, {"e3", 0.5f}, {"e4", 0.25f}, {"e5", 0.25f}});
        setModuleOrAnd();
        ft::NEXTMOD = 2;
        ft::NEXTNODE = 6;
    }
    static double qm(double q2, double q3, double q4) { return 1.0 - (1.0 - q2) * (1.0 - q3 * q4); }
};

TEST_F(ImportanceModules, EventsInsideAModule) {
    // {e1, M1}, {e5}: Qo = 1 - (1 - q1 QM)(1 - q5), linear in QM.
    setStore({{1, 10001}, {5}});
    auto top = [](double m) { return 1.0 - (1.0 - 0.5 * m) * 0.75; };
    const double m = qm(0.5, 0.5, 0.25), qo = top(m);
    struct Want {
        int event;
        double q0, q1, vf;
    };
    // Vesely-Fussell of a module event: the module's cut term q1 QM times the
    // event's share q_i (QM(q_i = 1) - QM(q_i = 0)) / QM.
    const Want want[] = {
        {2, top(qm(0.0, 0.5, 0.25)), top(1.0), 0.5 * m * 0.5 * (1.0 - 0.125) / m / qo},
        {3, top(qm(0.5, 0.0, 0.25)), top(qm(0.5, 1.0, 0.25)), 0.5 * m * 0.5 * (0.625 - 0.5) / m / qo},
        {4, top(qm(0.5, 0.5, 0.0)), top(qm(0.5, 0.5, 1.0)), 0.5 * m * 0.25 * (0.75 - 0.5) / m / qo},
        {1, top(0.0) , 1.0 - (1.0 - m) * 0.75, 0.5 * m / qo},
        {5, 0.5 * m, 1.0, 0.25 / qo},
    };
    // Both orders, each after the other measure, so the memo of one must not
    // leak into the other.
    for (bool reverse : {false, true}) {
        std::vector<int16_t> ask;
        std::vector<Want> w;
        for (int j = 0; j < 5; ++j) {
            const Want& x = want[reverse ? 4 - j : j];
            ask.push_back(names[x.event - 1]);
            w.push_back(x);
        }
        Out vo(5), bo(5), v2(5);
        ASSERT_EQ(vesely(1.0f, ask, vo), 900);
        ASSERT_EQ(birnbaum(1.0f, ask, bo), 1000);
        ASSERT_EQ(vesely(1.0f, ask, v2), 900);
        for (int j = 0; j < 5; ++j) {
            const std::string what = "e" + std::to_string(w[j].event);
            near(bo.y[j], w[j].q0, what + " q0");
            near(bo.z[j], w[j].q1, what + " q1");
            near(vo.x[j], w[j].vf, what + " vf");
            EXPECT_EQ(v2.x[j], vo.x[j]) << what;
        }
        // Every forced value is back.
        const double q[] = {0.5, 0.5, 0.5, 0.25, 0.25};
        for (int e = 1; e <= 5; ++e) EXPECT_EQ(ft::QI(e), q[e - 1]) << e;
        EXPECT_DOUBLE_EQ(ft::QMOD(1), m);
    }
    // Only top-level cut sets count for the smallest order.
    EXPECT_EQ(smallest({names[0], names[1], names[4]}), (std::vector<int16_t>{2, 0, 1}));
}

TEST_F(ImportanceModules, ExactModeBirnbaumAndItsLimits) {
    // {e1, M1}, {e1, e5}: exact Qo = q1 (1 - (1 - QM)(1 - q5)); the upper
    // bound is 1 - (1 - q1 QM)(1 - q1 q5).
    setStore({{1, 10001}, {1, 5}});
    auto exact = [](double q1, double m, double q5) { return q1 * (1.0 - (1.0 - m) * (1.0 - q5)); };
    auto upper = [](double q1, double m, double q5) { return 1.0 - (1.0 - q1 * m) * (1.0 - q1 * q5); };
    const double m = qm(0.5, 0.5, 0.25);
    const double m3lo = qm(0.5, 0.0, 0.25), m3hi = qm(0.5, 1.0, 0.25);
    struct Mode {
        int16_t mode;
        double (*f)(double, double, double);
    };
    for (const Mode& md : {Mode{0, +upper}, Mode{2, +exact}}) {
        cSetExact(md.mode, 0.0f);
        const std::vector<int16_t> ask = {names[2], names[0], names[4]};
        Out bo(3);
        ASSERT_EQ(birnbaum(1.0f, ask, bo), 1000) << md.mode;
        // e3 inside the module: the pivotal decomposition over QM.
        near(bo.y[0], (1.0 - m3lo) * md.f(0.5, 0.0, 0.25) + m3lo * md.f(0.5, 1.0, 0.25), "e3 q0");
        near(bo.z[0], (1.0 - m3hi) * md.f(0.5, 0.0, 0.25) + m3hi * md.f(0.5, 1.0, 0.25), "e3 q1");
        near(bo.y[1], 0.0, "e1 q0");
        near(bo.z[1], md.f(1.0, m, 0.25), "e1 q1");
        near(bo.y[2], md.f(0.5, m, 0.0), "e5 q0");
        near(bo.z[2], md.f(0.5, m, 1.0), "e5 q1");
        // Vesely-Fussell keeps the cut set form over the upper bound in both modes.
        Out vo(1);
        ASSERT_EQ(vesely(1.0f, {names[4]}, vo), 900);
        near(vo.x[0], 0.5 * 0.25 / upper(0.5, m, 0.25), "e5 vf");
        // Criticality from the exact or upper-bound Qo.
        Out c(1);
        c.x = {1.0f};
        EXPECT_EQ(convert(1.0f, {names[0]}, c, 1, 2), 1300);
        near(c.x[0], 1.0 / double(float(md.f(0.5, m, 0.25))), "1 -> 2");
    }
}

TEST_F(ImportanceModules, CancelledModuleMemoPutsTheModuleBack) {
    // {e1, M1}: each exact evaluation takes one step and one poll. The memo of
    // M1 is cancelled while the module is forced working (first poll) or
    // failed (second poll); QMOD(1) and QI are the point values again.
    setStore({{1, 10001}});
    cSetExact(2, 0.0f);
    const double m = qm(0.5, 0.5, 0.25);
    for (std::size_t at : {std::size_t(0), std::size_t(1)}) {
        th::host().cancelCalls = 0;
        th::host().cancelAnswers = std::vector<int16_t>(at + 1, 0);
        th::host().cancelAnswers[at] = -1;
        Out o(1);
        EXPECT_EQ(birnbaum(1.0f, {names[2]}, o), 1003) << at;
        EXPECT_TRUE(o.untouched()) << at;
        EXPECT_EQ(th::host().cancelCalls, int(at) + 1);
        EXPECT_DOUBLE_EQ(ft::QMOD(1), m) << at;
        EXPECT_EQ(ft::QI(3), 0.5) << at;
    }
}

TEST_F(Importance, FailuresLeaveTheOutputsAlone) {
    std::vector<std::pair<std::string, float>> evs;
    for (int e = 1; e <= 64; ++e) evs.push_back({"x" + std::to_string(e), 0.1f});
    const std::vector<int16_t> names = events(evs);
    const std::vector<int16_t> ask = {names[0], names[63]};
    struct Case {
        const char* what;
        Cuts cuts;
        int16_t mode;
        int16_t vf, bi, bs;
        int32_t ip, ipFromBirnbaum;
    };
    const Case cases[] = {
        {"no cut sets", {}, 0, 901, 1001, 1101, 1301, 2301},
        {"no cut sets, exact", {}, 2, 901, 1001, 1101, 1301, 2301},
        {"beyond the exact limits", triples(2251), 2, 902, 1002, 1102, 1301, 2302},
    };
    for (const Case& c : cases) {
        setStore(c.cuts);
        cSetExact(c.mode, 0.0f);
        Out v(2), b(2), s(2), i(2), ib(2);
        EXPECT_EQ(vesely(1.0f, ask, v), c.vf) << c.what;
        EXPECT_EQ(birnbaum(1.0f, ask, b), c.bi) << c.what;
        EXPECT_EQ(structural(1.0f, ask, s), c.bs) << c.what;
        EXPECT_EQ(convert(1.0f, ask, i, 2, 1), c.ip) << c.what;
        EXPECT_EQ(convert(1.0f, ask, ib, -1, 1), c.ipFromBirnbaum) << c.what;
        for (const Out* o : {&v, &b, &s, &i, &ib}) EXPECT_TRUE(o->untouched()) << c.what;
    }
    // A cut set that cannot fail: Qo = 0.
    ft::DPAR(1) = 0.0f;
    setStore({{1}});
    cSetExact(0, 0.0f);
    Out b(1);
    EXPECT_EQ(birnbaum(1.0f, {names[0]}, b), 1001);
    EXPECT_TRUE(b.untouched());
    // The same many cut sets in upper-bound mode are measured: x1 lies in
    // 62 x 63 / 2 of them, all of 0.1^3 at probability 0.1 each.
    ft::DPAR(1) = 0.1f;
    setStore(triples(2251));
    cSetExact(0, 0.0f);
    Out v(1);
    EXPECT_EQ(vesely(1.0f, {names[0]}, v), 900);
    const double q3 = std::pow(double(0.1f), 3);
    near(v.x[0], (1.0 - std::pow(1.0 - q3, 1953)) / (1.0 - std::pow(1.0 - q3, 2251)), "vf x1");
}

TEST_F(Importance, CancelledExactEvaluationStopsTheMeasure) {
    // {a}: one exact step per evaluation, so one poll each; the second
    // evaluation of the second event is answered with a cancellation.
    const std::vector<int16_t> names = events({{"a", 0.25f}});
    setStore({{1}});
    cSetExact(2, 0.0f);
    for (int16_t answer : {int16_t(-1), int16_t(4)}) {
        th::host().cancelCalls = 0;
        th::host().cancelAnswers = {0, 0, 0, answer};
        Out o(2);
        EXPECT_EQ(birnbaum(1.0f, {names[0], names[0]}, o), 1003) << answer;
        EXPECT_EQ(o.x[0], 1.0f);
        EXPECT_EQ(o.y[0], 0.0f);
        EXPECT_EQ(o.x[1], UNSET);
        EXPECT_EQ(o.z[1], UNSET);
        EXPECT_EQ(th::host().cancelCalls, 4);
        EXPECT_EQ(ft::QI(1), double(0.25f));
        // The same through the conversion: 2300 + 3, nothing converted.
        th::host().cancelCalls = 0;
        Out c(2);
        EXPECT_EQ(convert(1.0f, {names[0], names[0]}, c, -1, 1), 2303) << answer;
        EXPECT_EQ(c.x[0], 1.0f);  // the Birnbaum value, not an improvement potential
        EXPECT_EQ(c.x[1], UNSET);
    }
}

TEST_F(Importance, UnknownNamesAndEmptyLists) {
    const std::vector<int16_t> names = events({{"a", 0.2f}, {"b", 0.4f}});
    setStore({{1}, {2}});
    const int16_t unknown[] = {int16_t(th::host().number("nowhere")), 0, -3, 32767};
    const float qo = float(1.0 - (1.0 - double(0.2f)) * (1.0 - double(0.4f)));
    for (int16_t name : unknown) {
        Out b(1), v(1), i(1);
        EXPECT_EQ(birnbaum(1.0f, {name}, b), 1000) << name;
        EXPECT_EQ(b.x[0], 0.0f);
        EXPECT_FLOAT_EQ(b.y[0], qo);
        EXPECT_FLOAT_EQ(b.z[0], qo);
        EXPECT_EQ(vesely(1.0f, {name}, v), 900);
        EXPECT_EQ(v.x[0], 0.0f);
        EXPECT_EQ(convert(1.0f, {name}, i, -1, 1), 1300);
        EXPECT_EQ(i.x[0], 0.0f);
        EXPECT_FLOAT_EQ(i.z[0], 1.0f - qo);
        EXPECT_EQ(smallest({name}), (std::vector<int16_t>{0}));
    }
    // n = 0 and n < 0 write nothing and succeed.
    for (int16_t n : {int16_t(0), int16_t(-4)}) {
        int16_t nm[1] = {names[0]};
        float x[1] = {UNSET}, y[1] = {UNSET}, z[1] = {UNSET};
        int16_t s[1] = {-7};
        EXPECT_EQ(cBirnbaum(1.0f, n, nm, x, y, z), 1000);
        EXPECT_EQ(cBirnbaumStr(1.0f, n, nm, x, y, z), 1100);
        EXPECT_EQ(cVeselyFussell(1.0f, n, nm, x), 900);
        EXPECT_EQ(cMeasureIPandCR(1.0f, n, nm, x, y, z, -1, 1), 1300);
        EXPECT_EQ(cSmallest(n, nm, s), 1400);
        EXPECT_EQ(x[0], UNSET);
        EXPECT_EQ(y[0], UNSET);
        EXPECT_EQ(z[0], UNSET);
        EXPECT_EQ(s[0], -7);
    }
    EXPECT_EQ(cVeselyFussell(1.0f, 0, nullptr, nullptr), 900);
    EXPECT_EQ(cSmallest(0, nullptr, nullptr), 1400);
}

TEST_F(Importance, SmallestCutSetOrder) {
    const std::vector<int16_t> n = events({{"a", 0.1f}, {"b", 0.1f}, {"c", 0.1f}, {"d", 0.1f}, {"e", 0.1f}});
    setStore({{2}, {1, 3}, {1, 4, 5}, {3, 4, 5}});
    EXPECT_EQ(smallest({n[0], n[1], n[2], n[3], n[4], n[0]}), (std::vector<int16_t>{2, 1, 2, 3, 3, 2}));
    setStore({});
    EXPECT_EQ(smallest({n[0]}), (std::vector<int16_t>{0}));
}

TEST_F(Importance, TinyProbabilitiesKeepTheirShares) {
    // {a}, {b} far below the rounding unit of 1: VF_a = qa / (qa + qb - qa qb).
    const std::vector<int16_t> names = events({{"a", 1.0e-20f}, {"b", 3.0e-20f}});
    setStore({{1}, {2}});
    Out v(2);
    ASSERT_EQ(vesely(1.0f, names, v), 900);
    const double a = double(1.0e-20f), b = double(3.0e-20f);
    near(v.x[0], a / (a + b - a * b), "vf a");
    near(v.x[1], b / (a + b - a * b), "vf b");
}

TEST_F(Importance, StructuralBirnbaumRestoresTheFailureData) {
    // {a, b}, {a, c} at probability 0.5 each, whatever the data say:
    // a: 0 and 1 - 0.5 x 0.5; b: 0.25 and 1 - 0.5 x 0.75.
    const std::vector<int16_t> names = events({{"a", 0.1f}, {"b", 0.2f}, {"c", 0.3f}});
    th::Failure f;  // c: non-repairable, rate 0.01 in the host's data
    f.type = 6;
    f.lambda = 0.01f;
    th::host().addFailure("c", f);
    ft::DPAR(3) = 0.0f;
    ft::LAMBDA(3) = 0.01f;
    ft::DPAR(2) = 0.9f;  // stale in the library: the host's 0.2 comes back
    setStore({{1, 2}, {1, 3}});
    for (float t : {0.0f, 1.0f, 1000.0f}) {
        Out o(3);
        const int before = th::host().count("GetFailureData");
        ASSERT_EQ(structural(t, names, o), 1100) << t;
        EXPECT_EQ(th::host().count("GetFailureData") - before, 3) << t;
        EXPECT_EQ(o.y, (std::vector<float>{0.0f, 0.25f, 0.25f})) << t;
        EXPECT_EQ(o.z, (std::vector<float>{0.75f, 0.625f, 0.625f})) << t;
        EXPECT_EQ(o.x, (std::vector<float>{0.75f, 0.375f, 0.375f})) << t;
        EXPECT_EQ(ft::DPAR(1), 0.1f);
        EXPECT_EQ(ft::DPAR(2), 0.2f);
        EXPECT_EQ(ft::DPAR(3), 0.0f);
        EXPECT_EQ(ft::LAMBDA(3), 0.01f);
        EXPECT_EQ(ft::LAMBDA(1), 0.0f);
    }
    // A failed measure reads the data back as well.
    ft::DPAR(2) = 0.9f;
    setStore({});
    Out o(1);
    EXPECT_EQ(structural(1.0f, {names[1]}, o), 1101);
    EXPECT_EQ(ft::DPAR(2), 0.2f);
    // The next analysis sees the host's data: Birnbaum of a at t = 100.
    setStore({{1, 2}, {1, 3}});
    Out b(1);
    ASSERT_EQ(birnbaum(100.0f, {names[0]}, b), 1000);
    const double qc = -std::expm1(-0.01 * 100.0);
    near(b.z[0], 1.0 - (1.0 - double(0.2f)) * (1.0 - qc), "q1 of a from the host's data");
}

}  // namespace
