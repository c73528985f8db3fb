// Substitutions and phases of Open-PSA models in the whole-model analyses:
// each kind of substitution, declarative and not, on a small tree whose cut
// sets and probability are worked by hand; phases setting house events,
// basic events and parameters; and convert writing both back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <set>

#include "fta_run.h"
#include "refusal.h"

#include "fthost/Mef.h"
#include "fthost/MefWhole.h"
#include "fthost/Phase.h"
#include "fthost/Substitution.h"

using namespace fth;

namespace {

using Sets = std::set<std::set<std::string>>;

std::string be(const std::string& n) { return "<basic-event name=\"" + n + "\"/>"; }
std::string op(const std::string& o, const std::string& in) { return "<" + o + ">" + in + "</" + o + ">"; }

// A tree of the gate TOP over A..E (probabilities 0.1 to 0.5) and more definitions.
std::string model(const std::string& top, const std::string& more) {
    std::string data;
    const char* names[] = {"A", "B", "C", "D", "E"};
    for (int i = 0; i < 5; ++i)
        data += std::string("<define-basic-event name=\"") + names[i] + "\"><float value=\"0." + std::to_string(i + 1) +
                "\"/></define-basic-event>";
    return "<?xml version=\"1.0\"?>\n<opsa-mef>\n<define-fault-tree name=\"FT\">\n<define-gate name=\"TOP\">" + top +
           "</define-gate>\n" + more + "\n</define-fault-tree>\n<model-data>" + data + "</model-data>\n</opsa-mef>\n";
}

std::string substitution(const std::string& type, const std::string& hypothesis, const std::string& source,
                         const std::string& target) {
    return "<define-substitution name=\"S-" + type + "\" type=\"" + type + "\"><hypothesis>" + hypothesis +
           "</hypothesis>" + (source.empty() ? "" : "<source>" + source + "</source>") + "<target>" + target +
           "</target></define-substitution>";
}

// Cut sets (every one) and exact probability of the model the analyses run on.
void analyse(const Logic& l, Sets& sets, double& p) {
    ftw::Options o;
    o.order = 0;
    o.limit = 1000;
    ftw::Model m;
    std::string why;
    ASSERT_EQ(analysedModel(l, 0, "", o, m, nullptr, &why), ftw::Status::Ok) << why;
    ftw::Analysis a(m, o);
    ftw::CutSetResult c;
    ASSERT_EQ(a.cutSets(c), ftw::Status::Ok) << a.message();
    sets.clear();
    for (const ftw::CutSet& s : c.top) {
        std::set<std::string> names;
        for (const ftw::Literal& lit : s.literals) names.insert((lit.negated ? "not " : "") + m.basicName(lit.event));
        sets.insert(names);
    }
    ftw::ProbabilityResult r;
    ASSERT_EQ(a.probability(r), ftw::Status::Ok) << a.message();
    ASSERT_TRUE(r.exact);
    p = r.value;
}

const std::string kFalse = "<constant value=\"false\"/>";

struct SubCase {
    const char* what;
    std::string top, substitutions;
    Sets sets;
    double p;            // worked by hand with P(A..E) = 0.1 .. 0.5
    bool unlike = false;  // its type's shape is not the standard's: a note says so
};

const std::vector<SubCase>& subCases() {
    const std::string AB = op("and", be("A") + be("B")), AC = op("and", be("A") + be("C"));
    static const std::vector<SubCase> cases = {
        // AB or AC or D with not (A and B): A false: D (0.4); A true: (C or D) and not B = 0.8 x 0.58.
        {"delete terms: a constraint excluding the hypothesis", op("or", AB + AC + be("D")),
         substitution("delete-terms", "<atleast min=\"2\">" + be("A") + be("B") + "</atleast>", "", kFalse),
         {{"A", "C"}, {"D"}}, 0.9 * 0.4 + 0.1 * 0.8 * 0.58},
        // (AB or C) and (AB => D): AB (0.02) needs D (0.4); otherwise C (0.3).
        {"recovery rule, declarative: the target joins the sets of the hypothesis", op("or", AB + be("C")),
         substitution("recovery-rule", AB, "", be("D")), {{"A", "B", "D"}, {"C"}}, 0.02 * 0.4 + 0.98 * 0.3},
        // {A, B} becomes {D}: C or D.
        {"recovery rule with its hypothesis as source: the target replaces it", op("or", AB + be("C")),
         substitution("recovery-rule", AB, be("A") + be("B"), be("D")), {{"C"}, {"D"}}, 1 - 0.7 * 0.6},
        // {A, B} becomes {A, D}: C or AD.
        {"exchange event", op("or", AB + be("C")), substitution("exchange-event", AB, be("B"), be("D")),
         {{"A", "D"}, {"C"}}, 1 - (1 - 0.04) * 0.7},
        // The standard's example: a magnitude (A or B) makes the leak E the leak D; C has no magnitude.
        {"exchange event under a disjunction", op("or", op("and", be("A") + be("E")) + op("and", be("B") + be("E")) + be("C")),
         substitution("exchange-event", op("or", be("A") + be("B")), be("E"), be("D")),
         {{"A", "D"}, {"B", "D"}, {"C"}}, 1 - 0.7 * (1 - 0.4 * (1 - 0.9 * 0.8))},
        // Only {A, B} holds the hypothesis: it is dropped, C stays.
        {"a rewrite to false drops the set", op("or", AB + be("C")), substitution("delete-terms", AB, be("A"), kFalse),
         {{"C"}}, 0.3, true},
        // {A, B} becomes {A, C}, which {C} makes non-minimal.
        {"rewritten sets are made minimal", op("or", AB + be("C")), substitution("exchange-event", AB, be("B"), be("C")),
         {{"C"}}, 0.3},
        // {A} becomes {B}, which the second then makes {C}; D is untouched: C or D.
        {"each substitution works on the sets the ones before made", op("or", be("A") + be("D")),
         substitution("exchange-event", be("A"), be("A"), be("B")) + substitution("exchange-event", be("B"), be("B"), be("C")),
         {{"C"}, {"D"}}, 1 - 0.7 * 0.6},
        // The constraint first (AB or C) and not (A and C): {A, B} and {C} stay; then {A, B} becomes {A, D}.
        {"constraints before rewrites", op("or", AB + be("C")),
         substitution("delete-terms", AC, "", kFalse) + substitution("exchange-event", AB, be("B"), be("D")),
         {{"A", "D"}, {"C"}}, 1 - (1 - 0.04) * 0.7},
    };
    return cases;
}

}  // namespace

TEST(MefMeta, EachSubstitutionGivesTheCutSetsAndProbabilityWorkedByHand) {
    for (const SubCase& c : subCases()) {
        SCOPED_TRACE(c.what);
        Logic l = parseMef(model(c.top, c.substitutions), "m.xml");
        EXPECT_EQ(std::count_if(l.notes.begin(), l.notes.end(),
                                [](const std::string& n) { return n.find("lacks the standard's shape") != std::string::npos; }),
                  c.unlike ? 1 : 0);
        Sets sets;
        double p = 0;
        analyse(l, sets, p);
        EXPECT_EQ(sets, c.sets);
        EXPECT_NEAR(p, c.p, 1e-14);
        // Written by convert and read back: the same substitutions, so the same results.
        Logic back = parseMef(writeMef(l, {}), "back.xml");
        ASSERT_EQ(back.substitutions.size(), l.substitutions.size());
        for (size_t i = 0; i < l.substitutions.size(); ++i) {
            EXPECT_EQ(back.substitutions[i].type, l.substitutions[i].type);
            EXPECT_EQ(back.substitutions[i].source, l.substitutions[i].source);
        }
        Sets again;
        double q = 0;
        analyse(back, again, q);
        EXPECT_EQ(again, c.sets);
        EXPECT_NEAR(q, c.p, 1e-14);
    }
}

// Every analysis of fta runs on the substituted model: cut sets, Qo,
// importance (the exchange event: Qo = 1 - (1 - P(A) P(D))(1 - P(C)), so
// Birnbaum(C) = 1 - 0.04 and Birnbaum(D) = P(A)(1 - P(C))) and uncertainty.
TEST(MefMeta, EveryAnalysisOfFtaRunsOnTheSubstitutedModel) {
    const SubCase& c = subCases()[3];
    std::string file = ftarun::tmp("exchange.xml").string();
    std::ofstream(file) << model(c.top, c.substitutions);
    ftarun::Result r = ftarun::fta("importance '" + file + "' --time 0 --json");
    ASSERT_EQ(r.code, 0) << r.err;
    const ftarun::json j = r.doc();
    EXPECT_EQ(j["substitutions"]["rewriting"], 1);
    EXPECT_EQ(j["substitutions"]["changed"], 1);
    EXPECT_EQ(j["cutsets"]["count"], 2);
    EXPECT_NEAR(j["importance"]["q"].get<double>(), c.p, 1e-14);
    std::map<std::string, double> birnbaum;
    for (const auto& e : j["importance"]["events"]) birnbaum[e["name"]] = e["birnbaum"].get<double>();
    EXPECT_EQ(birnbaum.count("B"), 0u);  // exchanged out of every set
    EXPECT_NEAR(birnbaum.at("C"), 0.96, 1e-14);
    EXPECT_NEAR(birnbaum.at("D"), 0.1 * 0.7, 1e-14);
    UncertaintyResult u = wholeUncertainty(parseMef(model(c.top, c.substitutions), "m.xml"), 0, 4, 1, 1);
    for (double s : u.samples) EXPECT_NEAR(s, c.p, 1e-14);
}

namespace {

// TOP = A.H or B or A.C with A = pa, C = pc (defined as pa), B = 2 pb;
// pa = pb = 0.1, H false. Each phase and Qo worked by hand.
std::string phaseModel() {
    return "<?xml version=\"1.0\"?>\n<opsa-mef>\n<define-fault-tree name=\"FT\"><define-gate name=\"TOP\"><or>"
           "<and><basic-event name=\"A\"/><house-event name=\"H\"/></and><basic-event name=\"B\"/>"
           "<and><basic-event name=\"A\"/><basic-event name=\"C\"/></and></or></define-gate></define-fault-tree>\n"
           "<model-data><define-house-event name=\"H\"><constant value=\"false\"/></define-house-event>"
           "<define-parameter name=\"pa\"><float value=\"0.1\"/></define-parameter>"
           "<define-parameter name=\"pc\"><parameter name=\"pa\"/></define-parameter>"
           "<define-parameter name=\"pb\"><float value=\"0.1\"/></define-parameter>"
           "<define-basic-event name=\"A\"><parameter name=\"pa\"/></define-basic-event>"
           "<define-basic-event name=\"C\"><parameter name=\"pc\"/></define-basic-event>"
           "<define-basic-event name=\"B\"><mul><parameter name=\"pb\"/><float value=\"2\"/></mul></define-basic-event>"
           "</model-data>\n"
           "<define-alignment name=\"plant\">"
           "<define-phase name=\"run\" time-fraction=\"0.5\"/>"
           "<define-phase name=\"maint\" time-fraction=\"0.2\"><set-house-event name=\"H\"><constant value=\"true\"/></set-house-event></define-phase>"
           "<define-phase name=\"wet\" time-fraction=\"0.1\"><set-parameter name=\"pa\"><float value=\"0.5\"/></set-parameter></define-phase>"
           "<define-phase name=\"alias\" time-fraction=\"0.1\"><set-parameter name=\"pc\" direction=\"both\"><float value=\"0.9\"/></set-parameter></define-phase>"
           "<define-phase name=\"dry\" time-fraction=\"0.1\"><set-basic-event name=\"B\"><float value=\"0.4\"/></set-basic-event></define-phase>"
           "</define-alignment>\n"
           "<define-alignment name=\"test\"><define-phase name=\"run\" time-fraction=\"1\"/></define-alignment>\n</opsa-mef>\n";
}

struct PhaseCase {
    const char* phase;
    double q;
};
const PhaseCase kPhases[] = {
    {"", 1 - 0.8 * (1 - 0.01)},          // B or AC
    {"plant.run", 1 - 0.8 * (1 - 0.01)},  // sets nothing
    {"maint", 1 - 0.9 * 0.8},             // H true: A or B
    {"wet", 1 - 0.8 * (1 - 0.25)},        // pa, and pc through it: A = C = 0.5
    {"alias", 1 - 0.8 * (1 - 0.09)},      // pc alone: C = 0.9, A stays 0.1
    {"dry", 1 - 0.6 * (1 - 0.01)},        // B = 0.4
};

double qoOf(const ftarun::Result& r) { return r.doc()["quantify"]["points"][0]["q"].get<double>(); }

}  // namespace

TEST(MefMeta, APhaseSetsItsHouseEventsBasicEventsAndParameters) {
    std::string file = ftarun::tmp("phases.xml").string(), back = ftarun::tmp("phases-back.xml").string();
    std::ofstream(file) << phaseModel();
    ASSERT_EQ(ftarun::fta("convert '" + file + "' -o '" + back + "' -q").code, 0);
    for (const PhaseCase& c : kPhases) {
        SCOPED_TRACE(c.phase);
        const std::string phase = *c.phase ? std::string(" --phase ") + c.phase : "";
        ftarun::Result r = ftarun::fta("quantify '" + file + "' --times 0 --json" + phase);
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_NEAR(qoOf(r), c.q, 1e-14);
        if (*c.phase) {
            EXPECT_EQ(r.doc()["phase"]["alignment"], "plant");
        }
        // The export holds the alignments: the same value in the same phase.
        ftarun::Result b = ftarun::fta("quantify '" + back + "' --times 0 --json" + phase);
        ASSERT_EQ(b.code, 0) << b.err;
        EXPECT_NEAR(qoOf(b), c.q, 1e-14);
    }
    // Every phase of the alignment, and their average weighted by the time fractions.
    ftarun::Result all = ftarun::fta("quantify '" + file + "' --alignment plant --times 0 --json");
    ASSERT_EQ(all.code, 0) << all.err;
    const ftarun::json al = all.doc()["alignment"];
    ASSERT_EQ(al["phases"].size(), 5u);
    for (size_t k = 0; k < 5; ++k) EXPECT_NEAR(al["phases"][k]["points"][0]["q"].get<double>(), kPhases[k + 1].q, 1e-14) << k;
    const double mean = 0.5 * kPhases[1].q + 0.2 * kPhases[2].q + 0.1 * (kPhases[3].q + kPhases[4].q + kPhases[5].q);
    EXPECT_NEAR(al["average"][0]["q"].get<double>(), mean, 1e-14);
    EXPECT_NEAR(al["time_fraction_sum"].get<double>(), 1, 1e-15);
    // The phase's house event changes the cut sets, and uncertainty runs in the phase too.
    ftarun::Result cuts = ftarun::fta("cutsets '" + file + "' --phase maint --json");
    ASSERT_EQ(cuts.code, 0) << cuts.err;
    EXPECT_EQ(cuts.doc()["cutsets"]["cutsets"], ftarun::json::parse(R"([["B"], ["A"]])"));
    EXPECT_EQ(cuts.doc()["phase"]["time_fraction"], 0.2);
    ftarun::Result unc = ftarun::fta("uncertainty '" + file + "' --phase dry --time 0 --samples 2 --json");
    ASSERT_EQ(unc.code, 0) << unc.err;
    EXPECT_NEAR(unc.doc()["uncertainty"]["mean"].get<double>(), kPhases[5].q, 1e-14);
}

// A phase's parameter reaches the deviates drawn from it: A ~ uniform(0, p)
// has mean p / 2, 0.1 with p = 0.2 and 0.4 in the phase that sets p = 0.8.
TEST(MefMeta, APhaseParameterChangesTheDeviatesDrawnFromIt) {
    Logic l = parseMef("<opsa-mef><define-fault-tree name=\"FT\"><define-gate name=\"TOP\"><or><basic-event name=\"A\"/>"
                       "<basic-event name=\"B\"/></or></define-gate></define-fault-tree><model-data>"
                       "<define-parameter name=\"p\"><float value=\"0.2\"/></define-parameter>"
                       "<define-basic-event name=\"A\"><uniform-deviate><float value=\"0\"/><parameter name=\"p\"/></uniform-deviate></define-basic-event>"
                       "<define-basic-event name=\"B\"><float value=\"0\"/></define-basic-event></model-data>"
                       "<define-alignment name=\"M\"><define-phase name=\"hi\" time-fraction=\"1\"><set-parameter name=\"p\">"
                       "<float value=\"0.8\"/></set-parameter></define-phase></define-alignment></opsa-mef>",
                       "m.xml");
    UncertaintyResult base = wholeUncertainty(l, 0, 4000, 5, 2);
    UncertaintyResult hi = wholeUncertainty(inPhase(l, l.alignments[0].phases[0]), 0, 4000, 5, 2);
    EXPECT_NEAR(base.mean, 0.1, 0.01);
    EXPECT_LE(base.max, 0.2);
    EXPECT_NEAR(hi.mean, 0.4, 0.02);
    EXPECT_GT(hi.max, 0.7);
}

TEST(MefMeta, PhasesAreRefusedWhereTheyCannotApply) {
    std::string file = ftarun::tmp("phases.xml").string();
    std::ofstream(file) << phaseModel();
    struct Use {
        std::string args, message;
    };
    const Use uses[] = {
        {"cutsets '" + file + "' --phase run", "several alignments have a phase of that name (give ALIGNMENT.PHASE"},
        {"cutsets '" + file + "' --phase plant.nap", "no phase of that name (the phases: plant.run, plant.maint"},
        {"cutsets '" + file + "' --phase maint --engine editor", "--phase: phases are run on the whole-model engine only"},
        {"cutsets " + std::string(FTA_EXAMPLES) + "/pumping.json --phase maint --engine whole", "only an Open-PSA model has alignments"},
        {"uncertainty '" + file + "' --phase nap", "no phase of that name"},
        {"quantify '" + file + "' --alignment works", "--alignment works: no alignment of that name (the alignments: plant, test)"},
    };
    for (const Use& u : uses) {
        ftarun::Result r = ftarun::fta(u.args);
        EXPECT_EQ(r.code, 2) << u.args;
        EXPECT_NE(r.err.find(u.message), std::string::npos) << u.args << "\n" << r.err;
    }
    // The reader's rules for phase instructions: one line naming the file, the line and the element.
    auto phased = [](const std::string& instructions) {
        return model(be("A"), "") .replace(model(be("A"), "").find("</opsa-mef>"), 11,
                                           "<define-alignment name=\"M\"><define-phase name=\"P\" time-fraction=\"1\">" +
                                               instructions + "</define-phase></define-alignment></opsa-mef>");
    };
    const std::pair<std::string, std::string> rules[] = {
        {phased("<set-parameter name=\"p\"><float value=\"1\"/></set-parameter>"), "<set-parameter>: parameter \"p\" is not defined"},
        {phased("<set-basic-event name=\"A\"><float value=\"2\"/></set-basic-event>"), "<float>: a probability must lie from 0 to 1"},
        {phased("<set-basic-event name=\"A\"><float value=\"0.2\"/></set-basic-event><set-basic-event name=\"A\"><float value=\"0.3\"/></set-basic-event>"),
         "<set-basic-event>: basic event \"A\" is set twice in this phase"},
        {phased("<set-basic-event name=\"A\" direction=\"sideways\"><float value=\"0.2\"/></set-basic-event>"),
         "direction=\"sideways\" is not forward, backward or both"},
        {phased("<set-gate name=\"TOP\"><basic-event name=\"B\"/></set-gate>"), "<set-gate>: not supported in a phase"},
        {model(be("A"), "").replace(model(be("A"), "").find("</opsa-mef>"), 11,
                                    "<define-alignment name=\"M\"><define-phase name=\"P\" time-fraction=\"0.5\"/>"
                                    "<define-phase name=\"P\" time-fraction=\"0.5\"/></define-alignment></opsa-mef>"),
         "<define-phase>: phase \"P\" is defined twice in this alignment"},
    };
    for (const auto& rule : rules) {
        std::string got = refusal([&] { parseMef(rule.first, "m.xml"); });
        EXPECT_EQ(got.rfind("m.xml: line ", 0), 0u) << got;
        EXPECT_NE(got.find(rule.second), std::string::npos) << got;
    }
}
