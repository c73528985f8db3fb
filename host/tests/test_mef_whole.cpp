// Uncertainty of MEF models through libftwhole: each sample's top
// probability is exact (checked against the probability worked by hand),
// the moments of a model with two deviates are the analytic ones, and the
// samples are the same on any thread count.
#include <gtest/gtest.h>

#include <cmath>

#include "fta_run.h"

#include "fthost/Mef.h"
#include "fthost/MefWhole.h"
#include "fthost/WholeModel.h"

using namespace fth;

namespace {

std::string model(const std::string& tree, const std::string& data) {
    return "<?xml version=\"1.0\"?>\n<opsa-mef>\n<define-fault-tree name=\"FT\">\n" + tree +
           "\n</define-fault-tree>\n<model-data>\n" + data + "\n</model-data>\n</opsa-mef>\n";
}

}  // namespace

// top = A or B, A ~ uniform(0.1, 0.3), B ~ beta(2, 3): with X = 1 - A, Y = 1 - B,
// E = 1 - E[X] E[Y] = 1 - 0.8 x 0.6 = 0.52 and
// Var = E[X^2] E[Y^2] - (E[X] E[Y])^2 = (0.64 + 0.04/12)(0.36 + 0.04) - 0.48^2.
TEST(MefWhole, UncertaintyHasTheAnalyticMomentsOnAnyThreadCount) {
    Logic l = parseMef(model("<define-gate name=\"T\"><or><basic-event name=\"A\"/><basic-event name=\"B\"/></or></define-gate>",
                             "<define-basic-event name=\"A\"><uniform-deviate><float value=\"0.1\"/><float value=\"0.3\"/></uniform-deviate></define-basic-event>"
                             "<define-basic-event name=\"B\"><beta-deviate><float value=\"2\"/><float value=\"3\"/></beta-deviate></define-basic-event>"),
                       "m.xml");
    const double var = (0.64 + 0.04 / 12) * 0.4 - 0.48 * 0.48;
    // The moments at 10^5 samples with the top of an OR of independent events
    // by its formula; the diagram's values for fewer samples, on 1 and 4 threads.
    DeviateSampler sampler(l, {"A", "B"}, 0);
    auto orOf = [] { return Evaluator([](const std::vector<double>& p) { return 1 - (1 - p[0]) * (1 - p[1]); }); };
    UncertaintyResult formula = sampleUncertainty(sampler, 100000, 7, 2, orOf);
    EXPECT_NEAR(formula.mean, 0.52, 0.01 * 0.52);
    EXPECT_NEAR(formula.sd, std::sqrt(var), 0.01 * std::sqrt(var));
    UncertaintyResult one = wholeUncertainty(l, 0, 2000, 7, 1);
    UncertaintyResult four = wholeUncertainty(l, 0, 2000, 7, 4);
    EXPECT_EQ(one.samples, four.samples);
    for (size_t i = 0; i < one.samples.size(); ++i) ASSERT_NEAR(one.samples[i], formula.samples[i], 1e-15) << i;
}

// A non-coherent model with a CCF group and a shared lognormal parameter:
// every sample is the exact probability of the sampled event probabilities.
TEST(MefWhole, EachSampleIsTheExactProbability) {
    Logic l = parseMef(model("<define-gate name=\"T\"><or><atleast min=\"2\"><basic-event name=\"PA\"/><basic-event name=\"PB\"/>"
                             "<basic-event name=\"PC\"/></atleast><and><not><basic-event name=\"PA\"/></not><basic-event name=\"V\"/></and></or></define-gate>"
                             "<define-CCF-group name=\"pumps\" model=\"beta-factor\"><members><basic-event name=\"PA\"/><basic-event name=\"PB\"/>"
                             "<basic-event name=\"PC\"/></members><distribution><exponential><parameter name=\"lam\"/><system-mission-time/></exponential>"
                             "</distribution><factors><factor><float value=\"0.1\"/></factor></factors></define-CCF-group>",
                             "<define-parameter name=\"lam\"><lognormal-deviate><float value=\"1e-3\"/><float value=\"3\"/><float value=\"0.95\"/></lognormal-deviate></define-parameter>"
                             "<define-basic-event name=\"V\"><normal-deviate><float value=\"0.05\"/><float value=\"0.01\"/></normal-deviate></define-basic-event>"),
                       "m.xml");
    const double t = 100;
    UncertaintyResult r = wholeUncertainty(l, t, 50, 3, 2);
    const ftw::Model m = wholeModel(l, t);
    std::vector<std::string> events;
    for (std::uint32_t k = 0; k < m.basicCount(); ++k) events.push_back(m.basicName(k));
    DeviateSampler s(l, events, t);
    for (std::uint64_t i = 0; i < 50; ++i) {
        std::vector<double> d, p;
        s.draws(3, i, d);
        s.probabilities(d, p);
        std::map<std::string, double> q;
        for (size_t k = 0; k < events.size(); ++k) q[events[k]] = p[k];
        // By hand: with single events qa, qb, qc (equal here), triple c3 and V:
        // P = c3 + (1 - c3) [P(2 of 3 singles) + P(not [PA]) P(V) (1 - P(2 of 3 singles | not [PA]))].
        double s1 = q.at("[PA]"), c3 = q.at("[PA PB PC]"), v = q.at("V");
        double two = 3 * s1 * s1 - 2 * s1 * s1 * s1;           // 2 of 3 singles
        double twoGivenNotA = s1 * s1;                         // B and C, A not failed alone
        double noTriple = (1 - s1) * v * (1 - twoGivenNotA) + two;
        EXPECT_NEAR(r.samples[i], c3 + (1 - c3) * noTriple, 1e-14) << i;
    }
}

// A delete term (pairwise exclusive A, B) is the constraint not (A and B):
// P(top = A or B) = P(A or B, not both) = 0.1 x 0.8 + 0.9 x 0.2 (the
// substitutions that rewrite cut sets: test_mef_meta).
TEST(MefWhole, DeclarativeSubstitutionsConstrainTheTop) {
    const std::string tree =
        "<define-gate name=\"T\"><or><basic-event name=\"A\"/><basic-event name=\"B\"/></or></define-gate>"
        "<define-substitution name=\"excl\" type=\"delete-terms\"><hypothesis><atleast min=\"2\"><basic-event name=\"A\"/>"
        "<basic-event name=\"B\"/></atleast></hypothesis><target><constant value=\"false\"/></target></define-substitution>";
    const std::string data = "<define-basic-event name=\"A\"><float value=\"0.1\"/></define-basic-event>"
                             "<define-basic-event name=\"B\"><float value=\"0.2\"/></define-basic-event>"
                             "<define-basic-event name=\"C\"><float value=\"0.3\"/></define-basic-event>";
    Logic l = parseMef(model(tree, data), "m.xml");
    Logic c = constrainedLogic(l);
    ftw::Analysis a(wholeModel(c, 0));
    ftw::ProbabilityResult r;
    ASSERT_EQ(a.probability(r), ftw::Status::Ok) << a.message();
    EXPECT_NEAR(r.value, 0.1 * 0.8 + 0.9 * 0.2, 1e-15);
}

// fta uncertainty on an Open-PSA model: 64-bit samples and seeds, the same
// values on any number of threads; the editor engine keeps its limits.
TEST(MefWhole, FtaUncertaintySamplesEveryDeviateOfAModel) {
    std::string file = ftarun::tmp("unc.xml").string();
    std::ofstream(file) << model("<define-gate name=\"T\"><or><basic-event name=\"A\"/><basic-event name=\"B\"/></or></define-gate>",
                                 "<define-basic-event name=\"A\"><uniform-deviate><float value=\"0.1\"/><float value=\"0.3\"/></uniform-deviate></define-basic-event>"
                                 "<define-basic-event name=\"B\"><beta-deviate><float value=\"2\"/><float value=\"3\"/></beta-deviate></define-basic-event>");
    const std::string args = "uncertainty '" + file + "' --samples 40000 --seed 1099511627776 --json";
    ftarun::Result one = ftarun::fta(args + " --threads 1"), three = ftarun::fta(args + " --threads 3");
    ASSERT_EQ(one.code, 0) << one.err;
    ASSERT_EQ(three.code, 0) << three.err;
    const ftarun::json a = one.doc()["uncertainty"], b = three.doc()["uncertainty"];
    EXPECT_EQ(a["values"], b["values"]);
    EXPECT_EQ(a["samples"], 40000);
    EXPECT_EQ(a["seed"], 1099511627776ull);
    EXPECT_NEAR(a["mean"].get<double>(), 0.52, 0.01 * 0.52);  // 1 - 0.8 x 0.6, as above
    ftarun::Result editor = ftarun::fta("uncertainty '" + file + "' --samples 40000 --engine editor");
    EXPECT_EQ(editor.code, 2);
    EXPECT_EQ(editor.err, "fta: --samples: expected 2 to 32767 samples\n");
}
