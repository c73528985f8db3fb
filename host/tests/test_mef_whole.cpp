// Uncertainty of MEF models through libftwhole: each sample's top
// probability is exact (checked against the probability worked by hand),
// the moments of a model with two deviates are the analytic ones, and the
// samples are the same on any thread count; the batch path gives the
// numbers of the literal per-sample path on seeded random models.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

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

namespace {

// A random model for the differential test: shared deviate parameters,
// events whose expressions mix constants, every deviate (some with laws
// drawn from other deviates), arithmetic, conditions and built-ins; gates
// of every connective in two subtrees over disjoint events (modules).
class RandomModel {
public:
    explicit RandomModel(std::uint32_t seed) : rng_(seed) {}

    std::string text() {
        std::string data;
        for (int k = 0; k < 3; ++k) data += "<define-parameter name=\"P" + std::to_string(k) + "\">" + deviate(k) + "</define-parameter>";
        const int events = 6 + pick(14);
        for (int e = 0; e < events; ++e)
            data += "<define-basic-event name=\"e" + std::to_string(e) + "\">" + expr(2) + "</define-basic-event>";
        std::string tree;
        const int half = events / 2;
        std::string a = subtree(tree, "a", 0, half), b = subtree(tree, "b", half, events);
        const std::string op = pick(2) ? "and" : "or";
        tree += "<define-gate name=\"T\"><" + op + ">" + a + b + "</" + op + "></define-gate>";
        return model(tree, data);
    }

private:
    int pick(int n) { return static_cast<int>(rng_() % static_cast<std::uint32_t>(n)); }
    std::string num(double x) { return "<float value=\"" + std::to_string(x) + "\"/>"; }
    std::string small() { return num(0.001 + 0.3 * std::uniform_real_distribution<double>(0, 1)(rng_)); }

    // A deviate whose law may draw from parameters P0 .. P(params - 1).
    std::string deviate(int params) {
        std::string lo = params > 0 && pick(3) == 0 ? "<parameter name=\"P" + std::to_string(pick(params)) + "\"/>" : small();
        switch (pick(7)) {
        case 0: return "<uniform-deviate>" + num(0) + lo + "</uniform-deviate>";
        case 1: return "<normal-deviate>" + lo + num(0.02) + "</normal-deviate>";
        case 2: return "<lognormal-deviate>" + lo + num(3) + num(0.95) + "</lognormal-deviate>";
        case 3: return "<lognormal-deviate>" + num(-4) + num(0.8) + "</lognormal-deviate>";
        case 4: return "<gamma-deviate>" + num(0.5 + pick(3)) + num(0.02) + "</gamma-deviate>";
        case 5: return "<beta-deviate>" + num(0.7) + num(8) + "</beta-deviate>";
        default:
            return "<histogram>" + num(0) + "<bin>" + num(0.1) + lo + "</bin><bin>" + num(0.4) + small() + "</bin></histogram>";
        }
    }

    std::string expr(int depth) {
        if (depth == 0 || pick(3) == 0) {
            switch (pick(4)) {
            case 0: return small();
            case 1: return "<parameter name=\"P" + std::to_string(pick(3)) + "\"/>";
            default: return deviate(3);
            }
        }
        const std::string x = expr(depth - 1), y = expr(depth - 1);
        switch (pick(8)) {
        case 0: return "<mul>" + x + y + "</mul>";
        case 1: return "<add>" + x + y + small() + "</add>";
        case 2: return "<sub>" + x + y + "</sub>";
        case 3: return "<min>" + x + y + "</min>";
        case 4: return "<ite><gt>" + x + num(0.1) + "</gt>" + x + y + "</ite>";
        case 5: return "<exponential>" + x + "<system-mission-time/></exponential>";
        case 6: return "<switch><case><lt>" + x + y + "</lt>" + y + "</case>" + x + "</switch>";
        default: return "<sqrt><abs>" + x + "</abs></sqrt>";
        }
    }

    // Gates over events [from, to), the last one the subtree's root.
    std::string subtree(std::string& out, const std::string& name, int from, int to) {
        std::vector<std::string> refs;
        for (int e = from; e < to; ++e) refs.push_back("<basic-event name=\"e" + std::to_string(e) + "\"/>");
        const char* ops[] = {"and", "or", "atleast", "not", "xor", "nand", "nor", "iff", "imply"};
        const int gates = 2 + pick(4);
        for (int g = 0; g < gates; ++g) {
            const std::string op = ops[pick(9)];
            const int n = op == "not" ? 1 : op == "iff" || op == "imply" ? 2 : 2 + pick(2);
            // The previous gate is always an input: one root per subtree.
            std::string in = g > 0 ? refs.back() : refs[0];
            for (int i = 1; i < n; ++i) in += refs[static_cast<size_t>(pick(static_cast<int>(refs.size())))];
            const std::string gate = name + std::to_string(g);
            out += "<define-gate name=\"" + gate + "\"><" + op + (op == "atleast" ? " min=\"2\"" : "") + ">" + in + "</" + op +
                   "></define-gate>";
            refs.push_back("<gate name=\"" + gate + "\"/>");
        }
        return refs.back();
    }

    std::mt19937 rng_;
};

}  // namespace

TEST(MefWhole, BatchSamplingGivesTheNumbersOfTheLiteralPath) {
    for (std::uint32_t trial = 0; trial < 40; ++trial) {
        // Models whose mean probabilities leave [0, 1] are refused: the next
        // one then (draws may still leave it, and are clamped).
        RandomModel gen(trial + 1);
        std::string text;
        Logic l;
        for (int attempt = 0; text.empty() && attempt < 200; ++attempt) {
            text = gen.text();
            try {
                l = parseMef(text, "m.xml");
            } catch (const UsageError&) {
                text.clear();
            }
        }
        ASSERT_FALSE(text.empty());
        // Not a multiple of the batch; 1 and 3 threads.
        const std::uint64_t n = 61;
        UncertaintyResult want = wholeUncertaintyReference(l, 50, n, trial, 1);
        for (int threads : {1, 3}) {
            UncertaintyResult got = wholeUncertainty(l, 50, n, trial, threads);
            ASSERT_EQ(got.samples, want.samples) << "model " << trial << " on " << threads << " threads:\n" << text;
            EXPECT_EQ(got.mean, want.mean);
            EXPECT_EQ(got.sd, want.sd);
        }
    }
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
