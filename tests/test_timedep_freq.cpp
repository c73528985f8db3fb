// Top event frequency through cFreqTop: initiating and enabling elements,
// modules, the statuses of malformed cut sets, and the exact calculation.
#include <cmath>
#include <limits>
#include <vector>

#include "ftengine/ftengine.h"
#include "test_quant_store.h"
#include "timedep/Ifhandca.h"

using namespace qt;

namespace {

constexpr float SENTINEL = -7.0f;
const float FREQ = ft::FREQDPAR;  // DPAR of a frequency event

// Unavailabilities by the event models: non-repairable and repairable.
double qNonrep(double l, double t) { return 1.0 - std::exp(-l * t); }
double qRep(double l, double tau, double t) {
    return l * tau / (l * tau + 1.0) * (1.0 - std::exp(-(1.0 / tau + l) * t));
}

struct ModDef {
    int16_t type = -1;  // 0 OR, 1 AND; -1 no module
    std::vector<int16_t> events;
};

struct FreqCase {
    const char* what;
    std::vector<Ev> events;
    ModDef mod;
    Cuts cuts;
    float t;
    int16_t rc;
    double frequency;  // SENTINEL: not written
};

class Freq : public QuantTest {
protected:
    void SetUp() override {
        QuantTest::SetUp();
        ft::NEXTNODE = 1;
    }
    // Module 1 over the given basic events.
    void module1(const ModDef& m) {
        if (m.type < 0) return;
        ft::NODETYPE(1) = m.type;
        ft::NODENEXT(1) = 0;
        ft::NODEDOWN(1) = 2;
        for (std::size_t k = 0; k < m.events.size(); ++k) {
            const int16_t leaf = int16_t(2 + k);
            ft::NODETYPE(leaf) = ft::LEAFNODE;
            ft::NODEDOWN(leaf) = m.events[k];
            ft::NODENEXT(leaf) = k + 1 < m.events.size() ? int16_t(leaf + 1) : int16_t(0);
        }
        ft::NEXTNODE = int16_t(2 + m.events.size());
        ft::MODHEAD(1) = 1;
        ft::NEXTMOD = 2;
    }
    // A fresh module library holding the case's events, module and cut sets.
    void load(const FreqCase& c) {
        ft::RESETMODLIB();
        ft::NEXTMOD = 1;
        ft::NEXTNODE = 1;
        setEvents(c.events);
        module1(c.mod);
        setStore(c.cuts);
    }
};

TEST_F(Freq, CutSetSums) {
    const double lA = 0.01, lB = 0.02;
    const double qA50 = qRep(lA, 10, 50), qB50 = qRep(lB, 25, 50);
    // OR(X, Y) of non-repairable events 1e-3, 2e-3; AND(X, Y) likewise at t 100.
    const double qX = qNonrep(1e-3, 100), qY = qNonrep(2e-3, 100);
    const double andQ = qX * qY, andF = 1e-3 * qY + 2e-3 * qX;
    const double orQ = 1 - (1 - qX) * (1 - 0.2);  // OR(X, C 0.2)
    const FreqCase cases[] = {
        {"frequency event enabled by a constant", {{FREQ, 0.5f}, {0.2f, 0.0f}}, {}, {{1, 2}}, 10.0f,
         800, 0.5 * 0.2},
        {"two repairable events", {{10.0f, 0.01f}, {25.0f, 0.02f}}, {}, {{1, 2}}, 50.0f, 800,
         lA * qB50 + lB * qA50},
        {"OR of two events: the rates, no (1 - q) factor", {{0.0f, 1e-3f}, {0.0f, 2e-3f}}, {},
         {{1}, {2}}, 100.0f, 800, 3e-3},
        {"both events at 0 at t = 0", {{0.0f, 1e-3f}, {0.0f, 2e-3f}}, {}, {{1, 2}}, 0.0f, 800, 0.0},
        {"OR module at t = 0 initiates, enabled by a constant",
         {{0.0f, 1e-3f}, {0.0f, 2e-3f}, {0.3f, 0.0f}}, {0, {1, 2}}, {{3, 10001}}, 0.0f, 800,
         3e-3 * 0.3},
        {"frequency event enabled by a module", {{0.0f, 1e-3f}, {0.2f, 0.0f}, {FREQ, 0.5f}},
         {0, {1, 2}}, {{3, 10001}}, 100.0f, 800, 0.5 * orQ},
        {"module and event without initiator", {{0.0f, 1e-3f}, {0.0f, 2e-3f}, {10.0f, 0.01f}},
         {1, {1, 2}}, {{3, 10001}}, 100.0f, 800,
         0.01 * andQ + andF * qRep(0.01, 10, 100)},
        {"two frequency events", {{FREQ, 0.5f}, {FREQ, 0.25f}, {0.2f, 0.0f}}, {},
         {{1, 3}, {1, 2}}, 10.0f, 801, 0.5 * 0.2},
        {"frequency event and an initiating module", {{0.0f, 1e-3f}, {0.0f, 2e-3f}, {FREQ, 0.5f}},
         {0, {1, 2}}, {{3, 10001}}, 0.0f, 801, 0.0},
        {"constants only, found before two initiators", {{FREQ, 0.5f}, {FREQ, 0.25f}, {0.2f, 0.0f}},
         {}, {{1, 2}, {3}}, 10.0f, 804, SENTINEL},
        // AND(Z, X), Z of probability 0: no frequency, no initiator; the sum
        // so far is the one of {A}.
        {"a module that never fails and a constant",
         {{0.0f, 0.0f}, {0.0f, 1e-3f}, {0.4f, 0.0f}, {0.0f, 1e-3f}}, {1, {1, 2}},
         {{4}, {3, 10001}}, 10.0f, 802, 1e-3},
    };
    for (const FreqCase& c : cases) {
        load(c);
        float f = SENTINEL;
        EXPECT_EQ(cFreqTop(c.t, &f), c.rc) << c.what;
        if (c.frequency == SENTINEL)
            EXPECT_EQ(f, SENTINEL) << c.what;
        else
            EXPECT_NEAR(f, c.frequency, 1e-6 * std::fabs(c.frequency) + 1e-12) << c.what;
    }
}

// A cut set with an element at 0 fails only through that element.
TEST_F(Freq, ElementAtZeroIsTheOnlyWayToFail) {
    const FreqCase cases[] = {
        // At t = 0 A is 0 and the cut set fails through A alone.
        {"event at 0 beside a constant", {{0.0f, 1e-3f}, {0.2f, 0.0f}}, {}, {{1, 2}}, 0.0f, 800,
         1e-3 * 0.2},
        // AND(Z, X) with Z of probability 0: never fails, and B cannot fail the cut set.
        {"module that never fails beside an event", {{0.0f, 0.0f}, {0.0f, 1e-3f}, {0.0f, 2e-3f}},
         {1, {1, 2}}, {{3, 10001}}, 10.0f, 800, 0.0},
        {"event of probability 0 beside an event", {{0.0f, 0.0f}, {0.0f, 2e-3f}}, {}, {{1, 2}},
         10.0f, 800, 0.0},
    };
    for (const FreqCase& c : cases) {
        load(c);
        float f = SENTINEL;
        EXPECT_EQ(cFreqTop(c.t, &f), c.rc) << c.what;
        EXPECT_NEAR(f, c.frequency, 1e-6 * c.frequency + 1e-15) << c.what;
    }
}

TEST_F(Freq, ExactCalculationUsesBirnbaumImportance) {
    // {A, B}, {A, C}, B and C constant: the cut set sum counts A's rate with
    // qB + qC, the exact importance of A is qB + qC - qB qC.
    setEvents({{10.0f, 0.01f}, {0.3f, 0.0f}, {0.4f, 0.0f}});
    setStore({{1, 2}, {1, 3}});
    const double qB = double(0.3f), qC = double(0.4f);
    float f = SENTINEL;
    ASSERT_EQ(cFreqTop(50.0f, &f), 800);
    EXPECT_NEAR(f, 0.01 * (qB + qC), 1e-9);
    cSetExact(2, 0.0f);
    ASSERT_EQ(cFreqTop(50.0f, &f), 800);
    EXPECT_NEAR(f, 0.01 * (qB + qC - qB * qC), 1e-9);

    // A single cut set {A}: lA x (1 - 0).
    setStore({{1}});
    ASSERT_EQ(cFreqTop(50.0f, &f), 800);
    EXPECT_NEAR(f, 0.01, 1e-9);

    // A module: its frequency times the exact importance; the event values
    // describe t afterwards.
    ft::NEXTNODE = 1;
    setEvents({{0.0f, 1e-3f}, {0.0f, 2e-3f}, {0.3f, 0.0f}});
    module1({0, {1, 2}});
    setStore({{3, 10001}});
    ASSERT_EQ(cFreqTop(100.0f, &f), 800);
    const double qX = qNonrep(1e-3, 100), qY = qNonrep(2e-3, 100);
    EXPECT_NEAR(f, (1e-3 * (1 - qY) + 2e-3 * (1 - qX)) * 0.3, 1e-9);
    EXPECT_NEAR(ft::QMOD(1), 1 - (1 - qX) * (1 - qY), 1e-7);
    EXPECT_NEAR(ft::QI(3), 0.3, 1e-7);
}

TEST_F(Freq, ExactCalculationFailures) {
    cSetExact(2, 0.0f);
    // 65 distinct events: beyond the exact calculation. The cut set sum stays.
    std::vector<Ev> evs(65, Ev{0.0f, 1e-4f});
    setEvents(evs);
    Cuts cuts;
    for (int i = 1; i <= 65; ++i) cuts.push_back({i});
    setStore(cuts);
    float f = SENTINEL;
    EXPECT_EQ(cFreqTop(10.0f, &f), 803);
    EXPECT_NEAR(f, 65 * 1e-4, 1e-9);

    // Cancelled inside the exact calculation (any answer): 803, and the
    // forced module and event values are restored to those of t.
    ft::NEXTNODE = 1;
    setEvents({{0.0f, 1e-3f}, {0.0f, 2e-3f}, {10.0f, 0.01f}});
    module1({0, {1, 2}});
    setStore({{3, 10001}});
    const double qX = qNonrep(1e-3, 100), qY = qNonrep(2e-3, 100);
    for (int16_t answer : {int16_t(-1), int16_t(1)}) {
        for (int when = 0; when < 3; ++when) {
            th::host().cancelCalls = 0;
            th::host().cancelAnswers.assign(std::size_t(when), 0);
            th::host().cancelAnswers.push_back(answer);
            f = SENTINEL;
            EXPECT_EQ(cFreqTop(100.0f, &f), 803) << answer << " at poll " << when;
            EXPECT_NEAR(ft::QMOD(1), 1 - (1 - qX) * (1 - qY), 1e-7) << answer << " at poll " << when;
            EXPECT_NEAR(ft::QI(3), qRep(0.01, 10, 100), 1e-8) << answer << " at poll " << when;
        }
    }
}

TEST_F(Freq, NullFrequencyRefused) {
    setEvents({{0.0f, 1e-3f}});
    setStore({{1}});
    EXPECT_EQ(cFreqTop(1.0f, nullptr), 805);
}

}  // namespace
