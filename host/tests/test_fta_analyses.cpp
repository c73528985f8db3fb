// fta's importance, integrate, frequency, simulate and uncertainty runs on
// tiny drawings whose results follow by hand from the failure data.
#include <gtest/gtest.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "fthost/Engine.h"
#include "fta_run.h"

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

using namespace ftarun;

// A one-page drawing: gate lines "NAME kind output" and event records.
std::string drawing(const std::string& name, const std::string& symbols, const std::string& events,
                    const std::string& extra = "") {
    std::string file = tmp(name + ".json");
    std::ofstream(file) << "{" << extra << "\"pages\":[{\"id\":\"P1\",\"symbols\":[" << symbols << "]}],\"events\":{"
                        << events << "}}";
    return "'" + file + "'";
}

std::string sym(int n, const char* kind, const char* name, int output) {
    return std::string(n > 1 ? "," : "") + "{\"number\":" + std::to_string(n) + ",\"kind\":\"" + kind +
           "\",\"name\":\"" + name + "\",\"output\":" + std::to_string(output) + "}";
}

// TOP = OR(A, AND(B, C)) with fixed probabilities: cut sets {A}, {B, C}.
std::string orAnd() {
    static std::string f = drawing("orand",
        sym(1, "or", "TOP", 0) + sym(2, "basic", "A", 1) + sym(3, "and", "G", 1) + sym(4, "basic", "B", 3) +
            sym(5, "basic", "C", 3),
        R"("A":{"model":"probability","probability":0.1},"B":{"model":"probability","probability":0.2},)"
        R"("C":{"model":"probability","probability":0.5})");
    return f;
}

// TOP = OR(A, B), both non-repairable: the top event is the first failure, rate 1e-3.
std::string orOfTwoRates() {
    static std::string f = drawing("or2", sym(1, "or", "TOP", 0) + sym(2, "basic", "A", 1) + sym(3, "basic", "B", 1),
        R"("A":{"model":"non-repairable","lambda":4e-4},"B":{"model":"non-repairable","lambda":6e-4})",
        "\"mission_time\":1000,");
    return f;
}

json byName(const json& events) {
    json m = json::object();
    for (const auto& e : events) m[e["name"].get<std::string>()] = e;
    return m;
}

}  // namespace

TEST(FtaAnalyses, ImportanceOfATinyModelIsWhatTheHandGives) {
    NEED(cBirnbaum);
    // qA = 0.1, qB = 0.2, qC = 0.5; Qo = 1 - (1 - 0.1)(1 - 0.1) = 0.19 (cut sets independent).
    // Birnbaum: Qo(event failed) - Qo(event working): A 1 - qBqC = 0.9; B (1 - 0.9 * 0.5) - 0.1 = 0.45;
    // C (1 - 0.9 * 0.8) - 0.1 = 0.18. All at 0.5: Qo = 0.625, A 0.75, B and C 0.25.
    // Improvement q * IB = 0.09 for each; criticality 0.09 / 0.19. Risk achievement worth
    // Qo(failed) / Qo: A 1 / 0.19, B 0.55 / 0.19, C 0.28 / 0.19; reduction worth Qo / Qo(working)
    // = 0.19 / 0.1 for each.
    // Vesely-Fussell over the cut sets: 0.1 / 0.19 for each; inside one module over the whole
    // top: the event's share of the module term, q (QM(q = 1) - QM(q = 0)) = 0.09, / 0.19.
    struct Case {
        const char* passes;
        double vf;
        std::map<std::string, int> smallest;
    };
    const double qo = 0.19;
    for (const Case& c : {Case{"0", 0.1 / qo, {{"A", 1}, {"B", 2}, {"C", 2}}},
                          Case{"3", 0.09 / qo, {{"A", 0}, {"B", 0}, {"C", 0}}}}) {
        Result r = fta("importance " + orAnd() + " --passes " + c.passes + " --json");
        ASSERT_EQ(r.code, 0) << r.err;
        json j = r.doc();
        if (c.passes == std::string("3")) {
            ASSERT_EQ(j["cutsets"]["cutsets"], json::parse(R"([["M1"]])"));
        }
        json m = byName(j["importance"]["events"]);
        ASSERT_EQ(m.size(), 3u);
        EXPECT_NEAR(j["importance"]["q"].get<double>(), qo, 1e-6);
        // birnbaum, q0, q1, structural, improvement, raw
        const std::map<std::string, std::array<double, 6>> want = {
            {"A", {0.9, 0.1, 1.0, 0.75, 0.09, 1 / qo}}, {"B", {0.45, 0.1, 0.55, 0.25, 0.09, 0.55 / qo}},
            {"C", {0.18, 0.1, 0.28, 0.25, 0.09, 0.28 / qo}}};
        for (const auto& [name, w] : want) {
            const json& e = m[name];
            std::string what = name + ", passes " + c.passes;
            EXPECT_NEAR(e["birnbaum"].get<double>(), w[0], 1e-6) << what;
            EXPECT_NEAR(e["q0"].get<double>(), w[1], 1e-6) << what;
            EXPECT_NEAR(e["q1"].get<double>(), w[2], 1e-6) << what;
            EXPECT_NEAR(e["structural"].get<double>(), w[3], 1e-6) << what;
            EXPECT_NEAR(e["improvement"].get<double>(), w[4], 1e-6) << what;
            EXPECT_NEAR(e["improved_availability"].get<double>(), 1 - qo + w[4], 1e-6) << what;
            EXPECT_NEAR(e["criticality"].get<double>(), w[4] / qo, 1e-5) << what;
            EXPECT_NEAR(e["vesely_fussell"].get<double>(), c.vf, 1e-5) << what;
            EXPECT_NEAR(e["raw"].get<double>(), w[5], 1e-5) << what;
            EXPECT_NEAR(e["rrw"].get<double>(), 1.9, 1e-5) << what;
            EXPECT_EQ(e["smallest"], c.smallest.at(name)) << what;
        }
    }
    // The table, a chosen list of events in the order given, and a sorted one.
    Result t = fta("importance " + orAnd() + " --passes 0 --events C,A -q");
    ASSERT_EQ(t.code, 0) << t.err;
    EXPECT_NE(t.out.find("at t = 8760 (Qo = 1.9000E-01, minimal cut upper bound):"), std::string::npos) << t.out;
    EXPECT_NE(t.out.find("  Event    Birnbaum  Structural  Vesely-Fussell  Improvement  Criticality         RAW"
                         "         RRW  Smallest\n"
                         "  C      1.8000E-01  2.5000E-01      5.2632E-01   9.0000E-02   4.7368E-01  1.4737E+00"
                         "  1.9000E+00         2\n"
                         "  A      9.0000E-01  7.5000E-01      5.2632E-01   9.0000E-02   4.7368E-01  5.2632E+00"
                         "  1.9000E+00         1\n"),
              std::string::npos) << t.out;
    Result s = fta("importance " + orAnd() + " --passes 0 --sort birnbaum --json");
    ASSERT_EQ(s.code, 0) << s.err;
    std::vector<std::string> order;
    json sorted = s.doc();
    for (const auto& e : sorted["importance"]["events"]) order.push_back(e["name"]);
    EXPECT_EQ(order, (std::vector<std::string>{"A", "B", "C"}));
}

TEST(FtaAnalyses, RiskWorthsOfAnEventThatEveryCutSetNeeds) {
    NEED(cBirnbaum);
    // TOP = OR(AND(A, B), AND(A, C)), qA = 0.5, qB = 0.2, qC = 0.4; cut sets {A, B} 0.1 and {A, C}
    // 0.2, upper bound Qo = 1 - 0.9 * 0.8 = 0.28. With A failed: 1 - 0.8 * 0.6 = 0.52; working: 0,
    // so RRW(A) is infinite (Qo - B q would give 0.28 - 0.52 * 0.5 = 0.02 here: the upper bound is
    // not linear in qA). B failed: 1 - 0.5 * 0.8 = 0.6, working: 0.2; C failed: 1 - 0.9 * 0.5 = 0.55,
    // working: 0.1.
    std::string model = drawing("shared",
        sym(1, "or", "TOP", 0) + sym(2, "and", "G1", 1) + sym(3, "and", "G2", 1) + sym(4, "basic", "A", 2) +
            sym(5, "basic", "B", 2) + sym(6, "basic", "A", 3) + sym(7, "basic", "C", 3),
        R"("A":{"model":"probability","probability":0.5},"B":{"model":"probability","probability":0.2},)"
        R"("C":{"model":"probability","probability":0.4})");
    const double qo = 0.28;
    std::string csv = tmp("worth.csv");
    Result r = fta("importance " + model + " --passes 0 --sort rrw --json --csv '" + csv + "'");
    ASSERT_EQ(r.code, 0) << r.err;
    json events = r.doc()["importance"]["events"];
    ASSERT_EQ(events.size(), 3u);
    struct Want { const char* name; double raw, rrw; };  // in decreasing RRW, the infinite first
    const Want want[] = {{"A", 0.52 / qo, HUGE_VAL}, {"C", 0.55 / qo, qo / 0.1}, {"B", 0.6 / qo, qo / 0.2}};
    std::istringstream rows(slurp(csv));
    std::string line;
    std::getline(rows, line);
    EXPECT_EQ(line, "name,birnbaum,q0,q1,structural,vesely_fussell,improvement,improved_availability,criticality,"
                    "raw,rrw,smallest");
    for (size_t i = 0; i < 3; ++i) {
        const json& e = events[i];
        ASSERT_EQ(e["name"], want[i].name);
        EXPECT_NEAR(e["raw"].get<double>(), want[i].raw, 1e-5) << want[i].name;
        std::vector<std::string> f;
        ASSERT_TRUE(std::getline(rows, line));
        std::stringstream cells(line);
        for (std::string cell; std::getline(cells, cell, ',');) f.push_back(cell);
        ASSERT_EQ(f.size(), 12u) << line;
        EXPECT_EQ(f[0], want[i].name);
        EXPECT_NEAR(std::stod(f[9]), want[i].raw, 1e-5) << line;
        if (want[i].rrw == HUGE_VAL) {
            EXPECT_TRUE(e["rrw"].is_null()) << "JSON has no infinity";
            EXPECT_EQ(f[10], "inf");
        } else {
            EXPECT_NEAR(e["rrw"].get<double>(), want[i].rrw, 1e-5) << want[i].name;
            EXPECT_NEAR(std::stod(f[10]), want[i].rrw, 1e-5) << line;
        }
    }
    Result t = fta("importance " + model + " --passes 0 --sort raw -q");
    ASSERT_EQ(t.code, 0) << t.err;
    size_t b = t.out.find("\n  B "), c = t.out.find("\n  C "), a = t.out.find("\n  A ");
    EXPECT_TRUE(b < c && c < a && a != std::string::npos) << t.out;
    EXPECT_NE(t.out.find("1.8571E+00    infinite         2\n"), std::string::npos) << t.out;
    EXPECT_NE(t.out.find("RRW infinite: "), std::string::npos) << t.out;
}

TEST(FtaAnalyses, ImportanceFromASavedCutSetRecord) {
    NEED(cBirnbaum);
    std::string saved = tmp("orand.cut");
    Result a = fta("importance " + orAnd() + " --passes 0 --save-cutsets '" + saved + "' --json");
    Result b = fta("importance " + orAnd() + " --load-cutsets '" + saved + "' --json");
    ASSERT_EQ(a.code, 0) << a.err;
    ASSERT_EQ(b.code, 0) << b.err;
    EXPECT_EQ(a.doc()["importance"]["events"], b.doc()["importance"]["events"]);
    EXPECT_EQ(b.doc()["cutsets"]["loaded_from"], saved);
}

TEST(FtaAnalyses, IntegrationGivesTheExponentialReliability) {
    NEED(cR0Int);
    // Cut sets {A}, {B}: w = (lA + lB) e^-(lA + lB)t, Q = 1 - e^-(lA + lB)t, so h = 1e-3 at every
    // point and R0(t) = e^(-t / 1000); expected top events in [0, T] = 1 - e^-1 (T = 1000 from the
    // drawing); the grid goes on to 1.1^8 T, where the integral of R0 is 1000 (1 - e^-(1.1^8)).
    std::string csv = tmp("r.csv"), svg = tmp("r.svg");
    Result r = fta("integrate " + orOfTwoRates() + " --passes 0 --json --csv '" + csv + "' --plot '" + svg + "'");
    ASSERT_EQ(r.code, 0) << r.err;
    json j = r.doc()["integrate"];
    ASSERT_EQ(j["points"].size(), 21u);
    ASSERT_EQ(j["extended"].size(), 8u);
    for (const char* part : {"points", "extended"})
        for (const auto& p : j[part]) {
            double t = p["t"].get<double>();
            EXPECT_NEAR(p["r"].get<double>(), std::exp(-t / 1000), 1e-5) << "t = " << t;
        }
    EXPECT_NEAR(j["points"][20]["t"].get<double>(), 1000, 1e-3);
    EXPECT_NEAR(j["extended"][7]["t"].get<double>(), 1000 * std::pow(1.1, 8), 1e-2);
    double expected = 1 - std::exp(-1.0);
    EXPECT_NEAR(j["expected"].get<double>(), expected, 1e-3 * expected);
    EXPECT_NEAR(j["mean_frequency"].get<double>(), j["expected"].get<double>() / 1000, 1e-9);
    double integral = 1000 * (1 - std::exp(-std::pow(1.1, 8)));
    EXPECT_NEAR(j["reliability_integral"].get<double>(), integral, 1e-3 * integral);
    std::string table = slurp(csv);
    EXPECT_EQ(table.substr(0, table.find('\n')), "t,R0");
    EXPECT_EQ(std::count(table.begin(), table.end(), '\n'), 30);
    EXPECT_EQ(slurp(svg).rfind("<svg", 0), 0u);
    // Steps growing by the ratio: 1, 2, 4 fill [0, 7]; then 7.7, 8.47, ...
    Result g = fta("integrate " + orOfTwoRates() + " --passes 0 --mission 7 --steps 3 --ratio 2 --json");
    ASSERT_EQ(g.code, 0) << g.err;
    json pg = g.doc()["integrate"];
    std::vector<double> want = {0, 1, 3, 7};
    ASSERT_EQ(pg["points"].size(), 4u);
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(pg["points"][k]["t"].get<double>(), want[k], 1e-5);
    EXPECT_NEAR(pg["extended"][0]["t"].get<double>(), 7.7, 1e-5);
    EXPECT_NEAR(pg["extended"][1]["t"].get<double>(), 8.47, 1e-5);
    // The human table marks the points beyond the mission.
    Result h = fta("integrate " + orOfTwoRates() + " --passes 0 --steps 10 -q");
    EXPECT_NE(h.out.find("       1000    3.6788E-01\n  beyond the mission time:\n       1100    3.3287E-01\n"),
              std::string::npos) << h.out;
}

TEST(FtaAnalyses, FrequencyOfAnInitiatorAndOfARepairablePair) {
    NEED(cFreqTop);
    // {I, E}: frequency 2e-3 times qE = 0.05 -> 1e-4. {A, B} repairable (l = 1e-3, tau = 10) at
    // t = 10000, far past (1/tau + l) t = 80: q = l tau / (1 + l tau) = 0.01 / 1.01 each;
    // lA qB + lB qA = 2e-3 * 0.01 / 1.01.
    std::string f = drawing("freq",
        sym(1, "or", "TOP", 0) + sym(2, "and", "G1", 1) + sym(3, "and", "G2", 1) + sym(4, "basic", "I", 2) +
            sym(5, "basic", "E", 2) + sym(6, "basic", "A", 3) + sym(7, "basic", "B", 3),
        R"("I":{"model":"frequency","frequency":2e-3},"E":{"model":"probability","probability":0.05},)"
        R"("A":{"model":"repairable","lambda":1e-3,"tau":10},"B":{"model":"repairable","lambda":1e-3,"tau":10})");
    Result r = fta("frequency " + f + " --passes 0 --time 10000 --json");
    ASSERT_EQ(r.code, 0) << r.err;
    double want = 2e-3 * 0.05 + 2e-3 * 0.01 / 1.01;
    EXPECT_NEAR(r.doc()["frequency"]["frequency"].get<double>(), want, 1e-5 * want);
    Result h = fta("frequency " + f + " --passes 0 --time 10000 -q");
    EXPECT_NE(h.out.find("Top event frequency at t = 10000 (minimal cut sets): 1.1980E-04 per unit time"),
              std::string::npos) << h.out;
}

TEST(FtaAnalyses, SimulationOfTheFirstOfTwoFailures) {
    NEED(cR0Sim);
    // Never restored: one top event at most, at rate 1e-3, so over T = 1000 the mean number of
    // top events, the chance to be failed at T, and 1 - R0(T) are all p = 1 - e^-1. For 0/1
    // values the standard error is sqrt(p (1 - p) / (n - 1)) of the sample's own p.
    const int n = 2000;
    Result r = fta("simulate " + orOfTwoRates() + " --passes 0 --histories 2000 --seed 7 --json");
    ASSERT_EQ(r.code, 0) << r.err;
    json j = r.doc()["simulate"], s = j["statistics"];
    double p = s["top_events"]["mean"].get<double>(), se = s["top_events"]["se"].get<double>();
    EXPECT_NEAR(se, std::sqrt(p * (1 - p) / (n - 1)), 1e-4 * se);
    EXPECT_NEAR(p, 1 - std::exp(-1.0), 4 * se);
    EXPECT_FLOAT_EQ(s["present_at_end"]["mean"].get<float>(), s["top_events"]["mean"].get<float>());
    EXPECT_NEAR(s["frequency"]["mean"].get<double>(), p / 1000, 1e-6 * p / 1000);
    // The fraction of [0, T] without top event: E[min(tau, T)] / T = 1 - e^-1 too.
    EXPECT_NEAR(s["availability"]["mean"].get<double>(), 1 - std::exp(-1.0), 4 * s["availability"]["se"].get<double>());
    // More than 10 % without top event: total time observed over the top events, 1/rate = 1000.
    double mttf = s["first_top_time"]["mean"].get<double>();
    EXPECT_NEAR(mttf, 1000, 4 * s["first_top_time"]["se"].get<double>());
    int noTop = j["histories_without_top"];
    EXPECT_NEAR(noTop, n * (1 - p), 0.5);
    ASSERT_EQ(j["reliability"].size(), 16u);
    EXPECT_EQ(j["reliability"][0]["r"], 1.0);
    EXPECT_NEAR(j["reliability"][15]["t"].get<double>(), 1000, 1e-3);
    EXPECT_FLOAT_EQ(j["reliability"][15]["r"].get<float>(), float(noTop) / n);
    ASSERT_EQ(j["counts"].size(), 21u);
    EXPECT_FLOAT_EQ(j["counts"][0]["fraction"].get<float>(), float(noTop) / n);
    EXPECT_NEAR(j["counts"][1]["fraction"].get<double>(), p, 1e-6);
    EXPECT_EQ(j["counts"][20]["count"], 20);
    // The same seed, the same histories; the generator's end state is reported.
    Result again = fta("simulate " + orOfTwoRates() + " --passes 0 --histories 2000 --seed 7 --json");
    EXPECT_EQ(again.doc()["simulate"]["statistics"], s);
    EXPECT_EQ(again.doc()["simulate"]["next_seed"], j["next_seed"]);
    Result h = fta("simulate " + orOfTwoRates() + " --passes 0 --histories 2000 --seed 7 -q");
    EXPECT_NE(h.out.find("Histories without top event: " + std::to_string(noTop)), std::string::npos) << h.out;
    EXPECT_NE(h.out.find("(seed 7; the generator ends at " + std::to_string(j["next_seed"].get<int>()) + "):"),
              std::string::npos) << h.out;
}

TEST(FtaAnalyses, UncertaintyOfALognormalProbability) {
    NEED(cUncertainty);
    // A: mean 0.01, error factor 3; B: 0.001 and certain. E[Qo] = 1 - (1 - 0.01)(1 - 0.001);
    // the median of A is 0.01 e^(-s^2/2) with s = ln 3 / 1.645, so that of Qo is
    // 1 - (1 - median A)(1 - 0.001).
    std::string f = drawing("unc", sym(1, "or", "TOP", 0) + sym(2, "basic", "A", 1) + sym(3, "basic", "B", 1),
        R"("A":{"model":"probability","probability":0.01,"ef_probability":3},)"
        R"("B":{"model":"probability","probability":0.001})");
    const int n = 500;
    std::string png = tmp("u.png"), csv = tmp("u.csv");
    Result r = fta("uncertainty " + f + " --samples 500 --seed 3 --json --plot '" + png + "' --csv '" + csv + "'");
    ASSERT_EQ(r.code, 0) << r.err;
    json j = r.doc()["uncertainty"];
    double mean = j["mean"], sd = j["sd"];
    EXPECT_NEAR(mean, 1 - 0.99 * 0.999, 4 * sd / std::sqrt(n));
    EXPECT_NEAR(sd * sd, j["variance"].get<double>(), 1e-5 * sd * sd);
    double s = std::log(3.0) / 1.645, median = 1 - (1 - 0.01 * std::exp(-s * s / 2)) * 0.999;
    const float levels[13] = {0.01f, 0.05f, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f, 0.95f, 0.99f};
    ASSERT_EQ(j["percentiles"].size(), 13u);
    std::vector<float> values = j["values"];
    ASSERT_EQ(values.size(), size_t(n));
    EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
    EXPECT_EQ(values.front(), j["min"].get<float>());
    EXPECT_EQ(values.back(), j["max"].get<float>());
    for (int k = 0; k < 13; ++k) {
        EXPECT_EQ(j["percentiles"][k]["level"].get<float>(), levels[k]);
        // The sample at rank level * n, halves rounded up.
        int rank = int(std::floor(double(levels[k]) * n + 0.5));
        EXPECT_EQ(j["percentiles"][k]["value"].get<float>(), values[rank - 1]) << levels[k];
    }
    EXPECT_NEAR(j["percentiles"][6]["value"].get<double>(), median, 0.1 * median);
    EXPECT_EQ(slurp(png).substr(1, 3), "PNG");
    std::string table = slurp(csv);
    EXPECT_EQ(table.substr(0, table.find('\n')), "sample,Qo");
    EXPECT_EQ(std::count(table.begin(), table.end(), '\n'), n + 1);
    Result again = fta("uncertainty " + f + " --samples 500 --seed 3 --json");
    EXPECT_EQ(again.doc()["uncertainty"]["values"], j["values"]);
    // Below 51 samples: the statistics without percentiles.
    Result few = fta("uncertainty " + f + " --samples 50 -q");
    ASSERT_EQ(few.code, 0) << few.err;
    EXPECT_NE(few.out.find("Percentiles need at least 51 samples."), std::string::npos) << few.out;
    EXPECT_NE(few.out.find("  standard deviation  "), std::string::npos) << few.out;
}

TEST(FtaAnalyses, AnalysesThatCannotRunSayWhyInOneLine) {
    NEED(cUncertainty);
    std::string two = drawing("twoinit", sym(1, "and", "TOP", 0) + sym(2, "basic", "I", 1) + sym(3, "basic", "J", 1),
        R"("I":{"model":"frequency","frequency":1e-3},"J":{"model":"frequency","frequency":1e-3})");
    struct Case { std::string args; int code; std::string err; };
    const std::vector<Case> cases = {
        {"integrate " + orAnd(), 1, "a minimal cut set has no event with a failure rate"},
        {"frequency " + orAnd(), 1, "not every minimal cut set contains a time-dependent event"},
        {"frequency " + two + " --passes 0", 1, "a minimal cut set has two initiating elements"},
        {"simulate " + orAnd(), 1, "not every minimal cut set contains a time-dependent event; nothing to simulate"},
        {"uncertainty " + orAnd(), 1, "no basic event has an error factor above 1"},
        {"importance " + orOfTwoRates() + " --time 0", 1, "is 0, so the importance measures are not defined"},
        {"importance " + orAnd() + " --events A,NOPE", 2, "--events NOPE: not a basic event of the analysed tree"},
        {"integrate " + orOfTwoRates() + " --steps 203", 2, "--steps"},
        {"integrate " + orOfTwoRates() + " --ratio 0", 2, "--ratio"},
        {"simulate " + orOfTwoRates() + " --histories 1", 2, "--histories"},
        {"simulate " + orOfTwoRates() + " --seed 16384", 2, "--seed"},
        {"simulate " + orOfTwoRates() + " --plot r.gif", 2, "expected a picture file ending in .svg, .png or .pdf"},
        {"uncertainty " + orAnd() + " --samples 1", 2, "--samples"},
    };
    for (const Case& c : cases) {
        Result r = fta(c.args + " -q");
        EXPECT_EQ(r.code, c.code) << c.args << "\n" << r.err;
        EXPECT_NE(r.err.find(c.err), std::string::npos) << c.args << "\nstderr: " << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << c.args << "\nstderr: " << r.err;
    }
}

TEST(FtaAnalyses, CtrlCEndsASimulationThroughTheCancellationPoll) {
    NEED(cR0Sim);
    // Two fast-cycling repairable events over a long mission: hours of histories unless cancelled.
    std::string busy = drawing("busy", sym(1, "and", "TOP", 0) + sym(2, "basic", "A", 1) + sym(3, "basic", "B", 1),
        R"("A":{"model":"repairable","lambda":1,"tau":1},"B":{"model":"repairable","lambda":1,"tau":1})");
    busy = busy.substr(1, busy.size() - 2);
    std::string err = tmp("cancel.err");
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        setenv("FTENGINE_LIBRARY", FTA_ENGINE, 1);
        int fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(fd, 2);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        execl(FTA_EXE, FTA_EXE, "simulate", busy.c_str(), "--mission", "100000", "--histories", "32767", "--passes",
              "0", "-q", static_cast<char*>(nullptr));
        _exit(127);
    }
    std::this_thread::sleep_for(std::chrono::seconds(1));
    kill(pid, SIGINT);
    int st = 0;
    bool ended = false;
    for (int i = 0; i < 200 && !ended; ++i) {
        ended = waitpid(pid, &st, WNOHANG) == pid;
        if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (!ended) {
        kill(pid, SIGKILL);
        waitpid(pid, &st, 0);
        FAIL() << "fta simulate did not stop within 10 s of Ctrl-C";
    }
    ASSERT_TRUE(WIFEXITED(st));
    EXPECT_EQ(WEXITSTATUS(st), 130);
    EXPECT_EQ(slurp(err), "fta: simulation cancelled\n");
}

TEST(FtaAnalyses, TheDocumentedAnalysesPrintWhatTheirDocumentationShows) {
    NEED(cUncertainty);
    // The example file is the drawing format's complete example.
    std::string format = slurp(FTA_SOURCE "/docs/drawing-format.md");
    size_t a = format.find("```json\n"), b = format.find("```", a + 8);
    ASSERT_NE(a, std::string::npos);
    EXPECT_EQ(json::parse(format.substr(a + 8, b - a - 8)), json::parse(slurp(FTA_SOURCE "/docs/three-pumps.json")));
    // Every documented run on it prints the lines shown, in order ("..." stands for lines left out).
    std::istringstream doc(slurp(FTA_SOURCE "/docs/fta.md"));
    std::string line, file = "docs/three-pumps.json";
    std::vector<std::pair<std::string, std::vector<std::string>>> runs;
    bool inBlock = false;
    while (std::getline(doc, line)) {
        if (line.rfind("```", 0) == 0) { inBlock = !inBlock; continue; }
        if (!inBlock) continue;
        if (line.rfind("$ fta ", 0) == 0) {
            runs.push_back({line.substr(6), {}});
        } else if (!runs.empty() && line.find_first_not_of(' ') != line.find("...")) {
            runs.back().second.push_back(line);
        }
    }
    int checked = 0;
    for (auto& [args, lines] : runs) {
        size_t at = args.find(file);
        if (at == std::string::npos) continue;
        ++checked;
        Result r = fta(args.substr(0, at) + "'" FTA_SOURCE "/" + file + "'" + args.substr(at + file.size()) + " -q");
        ASSERT_EQ(r.code, 0) << args << "\n" << r.err;
        size_t pos = 0;
        for (const std::string& want : lines) {
            size_t found = r.out.find(want + "\n", pos);
            EXPECT_NE(found, std::string::npos) << args << ": the line\n" << want << "\nafter what was shown before it in\n" << r.out;
            if (found != std::string::npos) pos = found + want.size();
        }
    }
    EXPECT_GE(checked, 5);
}
