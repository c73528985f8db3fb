// Importance measures of cut sets identified by cCutIdentific from small
// drawings, with and without modules, in upper-bound and exact mode.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "TestHost.h"
#include "cutsets/MODLIB.h"
#include "cutsets/ifCutIO.h"
#include "ftengine/ftengine.h"
#include "model/Tables.h"
#include "test_cutsets_draw.h"
#include "test_fixture.h"

namespace {

using namespace cst;

struct ImpDraw : th::Fresh {
    void SetUp() override {
        Fresh::SetUp();
        cSetExact(0, 0.0f);
    }
    static int16_t num(const std::string& name) { return th::host().number(name); }
    static void probability(const std::string& name, float q) {
        th::Failure f;
        f.type = 3;
        f.q = q;
        th::host().addFailure(name, f);
    }
};

void near(float got, double want, const std::string& what) {
    EXPECT_NEAR(got, want, 1e-6 * std::fabs(want) + 1e-12) << what;
}

TEST_F(ImpDraw, MeasuresWithAndWithoutModules) {
    // TOP = AND(OR(e1, e2), e5) at 0.2, 0.4, 0.5. Exactly: Qo = q5 (1 - (1 - q1)(1 - q2)).
    // Birnbaum values are exact wherever modules or the exact mode make Qo exact;
    // Vesely-Fussell of a module event is its share of the module term.
    page("P1", G("TOP", AND, {G("G2", OR, {E("e1"), E("e2")}), E("e5")}), true);
    probability("e1", 0.2f);
    probability("e2", 0.4f);
    probability("e5", 0.5f);
    const double q1 = double(0.2f), q2 = double(0.4f), q5 = double(0.5f);
    const double qm = 1.0 - (1.0 - q1) * (1.0 - q2);
    // Without modules the upper bound over {e1, e5}, {e2, e5} is not exact.
    const double ub = 1.0 - (1.0 - q1 * q5) * (1.0 - q2 * q5);
    struct Case {
        int16_t passes, mode;
        std::vector<double> q0, q1, vf;
        std::vector<int16_t> small;
    };
    // Identified in this order, so each run meets the modules the previous one left.
    const Case cases[] = {
        {2, 0, {q2 * q5, q1 * q5, 0.0}, {q5, q5, qm}, {q1 * (1 - q2) / qm, q2 * (1 - q1) / qm, 1.0}, {0, 0, 0}},
        {0, 0, {q2 * q5, q1 * q5, 0.0}, {1 - (1 - q5) * (1 - q2 * q5), 1 - (1 - q1 * q5) * (1 - q5), qm},
         {q1 * q5 / ub, q2 * q5 / ub, 1.0}, {2, 2, 2}},
        {1, 0, {q2 * q5, q1 * q5, 0.0}, {q5, q5, qm}, {q1 * (1 - q2) / qm, q2 * (1 - q1) / qm, 1.0}, {0, 0, 2}},
        {0, 2, {q2 * q5, q1 * q5, 0.0}, {q5, q5, qm}, {q1 * q5 / ub, q2 * q5 / ub, 1.0}, {2, 2, 2}},
        {2, 2, {q2 * q5, q1 * q5, 0.0}, {q5, q5, qm}, {q1 * (1 - q2) / qm, q2 * (1 - q1) / qm, 1.0}, {0, 0, 0}},
    };
    std::vector<int16_t> names = {num("e1"), num("e2"), num("e5")};
    for (const Case& c : cases) {
        const std::string what = "passes " + std::to_string(c.passes) + ", mode " + std::to_string(c.mode);
        cSetExact(c.mode, 0.0f);
        ASSERT_EQ(cCutIdentific(5, c.passes, num("TOP")), 200) << what;
        std::vector<float> ib(3), b0(3), b1(3), vf(3);
        std::vector<int16_t> small(3);
        ASSERT_EQ(cBirnbaum(1.0f, 3, names.data(), ib.data(), b0.data(), b1.data()), 1000) << what;
        ASSERT_EQ(cVeselyFussell(1.0f, 3, names.data(), vf.data()), 900) << what;
        ASSERT_EQ(cSmallest(3, names.data(), small.data()), 1400) << what;
        for (int j = 0; j < 3; ++j) {
            near(b0[j], c.q0[j], what + " q0 " + std::to_string(j));
            near(b1[j], c.q1[j], what + " q1 " + std::to_string(j));
            near(ib[j], c.q1[j] - c.q0[j], what + " ib " + std::to_string(j));
            near(vf[j], c.vf[j], what + " vf " + std::to_string(j));
        }
        EXPECT_EQ(small, c.small) << what;
    }
}

TEST_F(ImpDraw, OrOfTwoTimeDependentEvents) {
    // OR(A, B): A non-repairable at rate 0.1, B repairable at rate 0.5 with
    // down time 2, both at t = 3. Birnbaum of A = 1 - qB.
    page("P1", G("TOP", OR, {E("A"), E("B")}), true);
    th::Failure a;
    a.type = 6;
    a.lambda = 0.1f;
    th::host().addFailure("A", a);
    th::Failure b;
    b.type = 5;
    b.lambda = 0.5f;
    b.tau = 2.0f;
    th::host().addFailure("B", b);
    const double qa = -std::expm1(-double(0.1f) * 3.0);
    const double qb = 0.5 * -std::expm1(-3.0);  // c = 1/2, x = (1/2 + 1/2) 3
    const double qo = qa + qb - qa * qb;
    for (int16_t passes : {int16_t(0), int16_t(1)}) {  // with 1, OR(A, B) is one module
        const std::string what = "passes " + std::to_string(passes);
        ASSERT_EQ(cCutIdentific(3, passes, num("TOP")), 200) << what;
        int16_t names[] = {num("A"), num("B")};
        float ib[2], q0[2], q1[2], vf[2], m[2], x[2], y[2];
        ASSERT_EQ(cBirnbaum(3.0f, 2, names, ib, q0, q1), 1000) << what;
        near(ib[0], 1.0 - qb, what + " ib A");
        near(ib[1], 1.0 - qa, what + " ib B");
        near(q0[0], qb, what + " q0 A");
        EXPECT_EQ(q1[0], 1.0f) << what;
        ASSERT_EQ(cVeselyFussell(3.0f, 2, names, vf), 900) << what;
        // Over the cut sets {A}, {B}: q / Qo. Inside the module: the module's
        // term Qo times the event's share q (QM(q = 1) - QM(q = 0)) / QM.
        near(vf[0], passes == 0 ? qa / qo : qa * (1.0 - qb) / qo, what + " vf A");
        near(vf[1], passes == 0 ? qb / qo : qb * (1.0 - qa) / qo, what + " vf B");
        ASSERT_EQ(cMeasureIPandCR(3.0f, 2, names, m, x, y, -1, 1), 1300) << what;
        near(m[0], qa * (1.0 - qb), what + " improvement potential A");
        near(x[0], 1.0 - qo, what + " availability");
        near(y[0], 1.0 - qo + qa * (1.0 - qb), what + " availability without A");
        ASSERT_EQ(cMeasureIPandCR(3.0f, 2, names, m, x, y, -1, 2), 1300) << what;
        near(m[1], qb * (1.0 - qa) / qo, what + " criticality B");
    }
}

TEST_F(ImpDraw, MeasuresAfterAReload) {
    // AND(OR(a, b), OR(a, c)) at 0.5, 0.25, 0.125: cut sets {a}, {b, c}.
    page("P1", G("TOP", AND, {G("G1", OR, {E("a"), E("b")}), G("G2", OR, {E("a"), E("c")})}), true);
    probability("a", 0.5f);
    probability("b", 0.25f);
    probability("c", 0.125f);
    ASSERT_EQ(cCutIdentific(3, 1, num("TOP")), 200);
    int16_t v1 = 0, v2 = 0;
    cVerifyTree(&v1, &v2);  // empties the store
    int16_t names[] = {num("a"), num("b"), num("c")};
    float ib[3], q0[3], q1[3];
    EXPECT_EQ(cBirnbaum(1.0f, 3, names, ib, q0, q1), 1001);
    ASSERT_EQ(cLoadCutset(), 0);
    ASSERT_EQ(cBirnbaum(1.0f, 3, names, ib, q0, q1), 1000);
    // a: 1 - q_b q_c; b: q_c (1 - q_a); c: q_b (1 - q_a).
    near(ib[0], 1.0 - 0.25 * 0.125, "a");
    near(ib[1], 0.125 * 0.5, "b");
    near(ib[2], 0.25 * 0.5, "c");
    int16_t small[3];
    ASSERT_EQ(cSmallest(3, names, small), 1400);
    EXPECT_EQ(small[0], 1);
    EXPECT_EQ(small[1], 2);
}

}  // namespace
