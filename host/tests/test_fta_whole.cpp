// fta on the whole-model engine: small Open-PSA models whose cut sets,
// probability and importance are checked against a truth table built inside
// the test, the editor engine on the same trees, the published models when
// present, the memory budget, Ctrl-C and the choice of engine.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <random>
#include <set>

#include "fta_run.h"

namespace {

using namespace ftarun;
using Names = std::set<std::string>;

// A fault tree written as MEF and evaluated by brute force. Inputs name
// gates, basic events (p) or house events (houses).
struct Tree {
    // Inputs are held by name, and gates, events and houses share one set of names. Most trees in
    // the tests are written as nested braces; a gate given without a last number there keeps k at
    // 0.
    struct Gate {
        std::string name, op;  // MEF connective
        std::vector<std::string> in;
        // Threshold of an "atleast" gate, written as min in the XML and compared with the number
        // of true inputs in eval; the other connectives ignore it.
        int k = 0;
    };
    // eval starts from gates.front(), so a tree built from its leaves upwards has to insert its
    // top gate at the front before use.
    std::vector<Gate> gates;  // the first is the top
    // The map's sorted order fixes which bit stands for which event in the truth table, since
    // events() returns the keys in this order.
    std::map<std::string, double> p;
    std::map<std::string, bool> houses;

    // Turns the tree into the model that fta reads, so the program and the truth table work from
    // the same data. A name found neither in p nor in houses is written as a gate.
    std::string xml() const {
        std::string s = "<opsa-mef><define-fault-tree name=\"T\">\n";
        for (const Gate& g : gates) {
            std::string args;
            for (const std::string& i : g.in) {
                const char* kind = p.count(i) ? "basic-event" : houses.count(i) ? "house-event" : "gate";
                args += std::string("<") + kind + " name=\"" + i + "\"/>";
            }
            // Only "atleast" carries an attribute. The opening tag is therefore built apart, while
            // the closing tag is the bare connective for every gate.
            std::string open = g.op == "atleast" ? "<atleast min=\"" + std::to_string(g.k) + "\">" : "<" + g.op + ">";
            s += "<define-gate name=\"" + g.name + "\">" + open + args + "</" + g.op + "></define-gate>\n";
        }
        s += "</define-fault-tree><model-data>\n";
        for (const auto& [e, q] : p) {
            char v[40];
            // Seventeen significant digits bring a double back exactly when it is read. With
            // fewer, fta would compute from slightly different probabilities, and the comparisons
            // at a tolerance of 1e-12 could fail.
            std::snprintf(v, sizeof v, "%.17g", q);
            s += "<define-basic-event name=\"" + e + "\"><float value=\"" + v + "\"/></define-basic-event>\n";
        }
        for (const auto& [h, on] : houses)
            s += "<define-house-event name=\"" + h + "\"><constant value=\"" + (on ? "true" : "false") +
                 "\"/></define-house-event>\n";
        return s + "</model-data></opsa-mef>\n";
    }

    std::vector<std::string> events() const {
        std::vector<std::string> v;
        for (const auto& [e, q] : p) v.push_back(e);
        return v;
    }

    // Tells whether the top is true when exactly the events in `failed` have failed. It walks down
    // recursively from the first gate and evaluates a shared gate again at each use, so the gates
    // must not form a loop. An input that has no definition makes byName.at throw.
    bool eval(const Names& failed) const {
        std::map<std::string, const Gate*> byName;
        for (const Gate& g : gates) byName[g.name] = &g;
        std::function<bool(const std::string&)> on = [&](const std::string& n) -> bool {
            if (p.count(n)) return failed.count(n) > 0;
            if (houses.count(n)) return houses.at(n);
            const Gate& g = *byName.at(n);
            // Every connective reduces to a test on t, the number of true inputs. With three
            // inputs of which two are true, "and" gives false, "atleast" with k = 2 gives true,
            // and "xor", which is odd parity here, gives false.
            int t = 0;
            for (const std::string& i : g.in) t += on(i);
            int all = static_cast<int>(g.in.size());
            if (g.op == "and") return t == all;
            if (g.op == "or") return t > 0;
            if (g.op == "atleast") return t >= g.k;
            if (g.op == "not") return t == 0;
            if (g.op == "xor") return t % 2 == 1;
            if (g.op == "nand") return t < all;
            if (g.op == "nor") return t == 0;
            ADD_FAILURE() << "no connective " << g.op;
            return false;
        };
        return on(gates.front().name);
    }

    // Every assignment: the exact probability with event e's probability
    // replaced by `pe` (e empty: none replaced), and the minimal true points.
    double probability(const std::string& e = "", double pe = 0) const {
        std::vector<std::string> ev = events();
        double q = 0;
        // Bit i of x says whether event ev[i] has failed. The work doubles with each event, and
        // the shift needs fewer events than an unsigned has bits, so the larger models further
        // down are never passed to this method.
        for (unsigned x = 0; x < (1u << ev.size()); ++x) {
            Names s;
            double w = 1;
            for (size_t i = 0; i < ev.size(); ++i) {
                double pi = ev[i] == e ? pe : p.at(ev[i]);
                bool f = x >> i & 1;
                if (f) s.insert(ev[i]);
                // Events are independent, so a point weighs the product of p for the failed events
                // and 1 - p for the others. With events of 0.1 and 0.2, the point where only the
                // first failed weighs 0.1 * 0.8 = 0.08. The weights of all points add up to 1.
                w *= f ? pi : 1 - pi;
            }
            if (eval(s)) q += w;
        }
        return q;
    }
    // The minimal cut sets (of the coherent approximation where the tree has
    // negations: the minimal sets whose failure alone fails the top).
    std::set<Names> minimalCutSets() const {
        std::vector<std::string> ev = events();
        // The failed sets that make the top true, kept as bit masks so that the subset test below
        // is a single AND.
        std::vector<unsigned> trues;
        for (unsigned x = 0; x < (1u << ev.size()); ++x) {
            Names s;
            for (size_t i = 0; i < ev.size(); ++i)
                if (x >> i & 1) s.insert(ev[i]);
            if (eval(s)) trues.push_back(x);
        }
        std::set<Names> mcs;
        for (unsigned x : trues) {
            // (y & x) == y means that y is a subset of x, so x is minimal when no other true point
            // lies inside it: 011 is dropped if 001 is also true. If the top is true with nothing
            // failed, mask 0 lies inside every other and the result is the one empty set.
            bool minimal = std::none_of(trues.begin(), trues.end(), [&](unsigned y) { return y != x && (y & x) == y; });
            if (!minimal) continue;
            Names s;
            for (size_t i = 0; i < ev.size(); ++i)
                if (x >> i & 1) s.insert(ev[i]);
            mcs.insert(s);
        }
        return mcs;
    }
    // Probability that all events of the set fail together; the empty set gives 1. Names must be
    // keys of p, so a negated literal such as "not B" would throw.
    double product(const Names& s) const {
        double v = 1;
        for (const std::string& e : s) v *= p.at(e);
        return v;
    }
};

// Returns the path in single quotes, ready to be pasted into a command line. The temporary stream
// closes at the end of its statement, so the text is on disk before fta is started. A second call
// with the same name replaces the file.
std::string write(const std::string& name, const std::string& text) {
    std::string f = tmp(name).string();
    std::ofstream(f) << text;
    return "'" + f + "'";
}

// Drops the order of the sets and of the events in them, so that results can be compared whatever
// their listing order. Repeated sets would merge, which is why the tests also look at "count".
std::set<Names> setsOf(const json& cutsets) {
    std::set<Names> s;
    for (const auto& c : cutsets["cutsets"]) s.insert(c.get<Names>());
    return s;
}

// The tolerance is relative to the larger of the two values: at 1e-5 with rel = 1e-12 a difference
// of about 1e-17 passes. The tiny constant only matters next to zero, and a NaN on either side
// gives false.
bool near(double a, double b, double rel) { return std::fabs(a - b) <= rel * std::max(std::fabs(a), std::fabs(b)) + 1e-300; }

// Seeded random coherent trees of 6 to 13 events: AND, OR and k-out-of-n
// gates of 2 to 4 inputs, events and gates shared between parents.
Tree randomTree(unsigned seed) {
    // The standard fixes the output sequence of mt19937 but not that of the library's
    // distributions. Taking remainders of the raw numbers makes a seed name the same tree with
    // every standard library.
    std::mt19937 rng(seed);
    Tree t;
    int events = 6 + static_cast<int>(rng() % 8), gates = 4 + static_cast<int>(rng() % 6);
    for (int e = 0; e < events; ++e) t.p["E" + std::to_string(e)] = 0.001 + 0.3 * ((rng() % 1000) / 1000.0);
    for (int g = 0; g < gates; ++g) {
        Tree::Gate gate{"G" + std::to_string(g), "", {}, 0};
        // Of the five values of kind, two give OR, two give AND and one gives "atleast"; n is 2, 3
        // or 4.
        int kind = static_cast<int>(rng() % 5), n = 2 + static_cast<int>(rng() % 3);
        gate.op = kind < 2 ? "or" : kind < 4 ? "and" : "atleast";
        std::set<std::string> in;
        // The set swallows repeated draws, so the loop runs until n different inputs are found. It
        // ends because there are at least 6 events to draw from and n is at most 4.
        while (static_cast<int>(in.size()) < n) {
            // A gate refers only to gates of a higher number, which keeps the tree free of loops.
            // With 5 gates, G1 can draw G2 to G4, as 2 + rng() % 3. The last gate takes events
            // only, and the first test also avoids a remainder by zero.
            bool sub = g + 1 < gates && rng() % 3 == 0;
            in.insert(sub ? "G" + std::to_string(g + 1 + rng() % (gates - g - 1)) : "E" + std::to_string(rng() % events));
        }
        gate.in.assign(in.begin(), in.end());
        // With two inputs this is the same as an AND; with three or four it is a real vote.
        if (gate.op == "atleast") gate.k = 2;
        t.gates.push_back(gate);
    }
    return t;
}

}  // namespace

TEST(FtaWhole, CutSetsProbabilityAndBoundsAreThoseOfTheTruthTable) {
    // Shared events and gates, a 2-out-of-3 gate, house events (a true one in
    // an AND, a false one in an OR), a NOT and an XOR (cut sets of the
    // coherent approximation, exact probability of the tree itself).
    Tree shared{{{"TOP", "or", {"TRAINS", "SUPPLY", "RUPTURE"}},
                 {"TRAINS", "atleast", {"A", "B", "C"}, 2},
                 {"A", "or", {"PA", "VA", "POWER"}},
                 {"B", "or", {"PB", "VB", "POWER", "MAINT-B"}},
                 {"C", "or", {"PC", "VC"}},
                 {"POWER", "and", {"GRID", "DG", "NIGHT"}},
                 {"SUPPLY", "and", {"TANK", "MAKEUP"}}},
                {{"PA", 0.01}, {"VA", 0.002}, {"PB", 0.012}, {"VB", 0.003}, {"PC", 0.02}, {"VC", 0.001},
                 {"GRID", 0.05}, {"DG", 0.1}, {"TANK", 1e-3}, {"MAKEUP", 0.2}, {"RUPTURE", 1e-5}},
                {{"MAINT-B", false}, {"NIGHT", true}}};
    // By hand: A alone, B alone and C alone each make TOP true, so the cut sets are {A}, {B} and
    // {C}. Their rare event sum is 0.6 and their upper bound 1 - 0.9 * 0.8 * 0.7 = 0.496. The tree
    // itself has 0.8 * 0.37 + 0.2 * 0.712 = 0.4384, which shows that q does not come from the cut
    // sets.
    Tree negated{{{"TOP", "or", {"G1", "G2", "G4"}},
                  {"G1", "and", {"A", "G3"}},
                  {"G3", "not", {"B"}},
                  {"G2", "xor", {"B", "C"}},
                  {"G4", "and", {"D", "A", "C"}}},
                 {{"A", 0.1}, {"B", 0.2}, {"C", 0.3}, {"D", 0.4}},
                 {}};
    struct Case {
        const char* what;
        const Tree& tree;
        int order;
        double cutoff;
    };
    const Case cases[] = {
        {"shared, no limits", shared, 20, 0},
        {"shared, order 2", shared, 2, 0},
        {"shared, order 1", shared, 1, 0},
        {"shared, cut-off 1e-5", shared, 20, 1e-5},
        {"shared, cut-off 2e-4 and order 2", shared, 2, 2e-4},
        {"not and xor", negated, 20, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string file = write("truth.xml", c.tree.xml());
        // The limit is far above the number of sets, so the listing is complete and can be
        // compared as a whole. std::to_string writes six decimals, enough for the cut-offs used
        // here: 1e-5 becomes 0.000010. A cut-off below that resolution would need another format.
        Result r = fta("quantify " + file + " --times 0 --json --limit 100000 --order " + std::to_string(c.order) +
                       (c.cutoff > 0 ? " --cutoff " + std::to_string(c.cutoff) : ""));
        ASSERT_EQ(r.code, 0) << r.err;
        json j = r.doc();
        std::set<Names> want;
        // The limits are applied to the finished minimal sets. Order 1 leaves only {RUPTURE}, and
        // the cut-off 1e-5 still keeps it because its probability equals the cut-off.
        for (const Names& s : c.tree.minimalCutSets())
            if (static_cast<int>(s.size()) <= c.order && c.tree.product(s) >= c.cutoff) want.insert(s);
        EXPECT_EQ(setsOf(j["cutsets"]), want);
        EXPECT_EQ(j["cutsets"]["count"], want.size());
        // Most probable first, each with the product of its events.
        double before = 2, rare = 0, keep = 0;
        // `before` starts at 2, above any probability, so the first set passes and each later one
        // is held against its predecessor.
        for (size_t i = 0; i < j["cutsets"]["cutsets"].size(); ++i) {
            Names s = j["cutsets"]["cutsets"][i].get<Names>();
            double q = j["cutsets"]["probabilities"][i].get<double>();
            EXPECT_TRUE(near(q, c.tree.product(s), 1e-12)) << i;
            EXPECT_LE(q, before) << i;
            before = q;
        }
        for (const Names& s : want) {
            rare += c.tree.product(s);
            keep += std::log1p(-c.tree.product(s));  // log of the product of 1 - P(C), without cancellation
        }
        const json& pt = j["quantify"]["points"][0];
        EXPECT_EQ(j["quantify"]["method"], "exact");
        // q is the value of the whole tree and must stay the same whatever the order or cut-off,
        // while mcub and rare_event follow the sets that were kept. At order 1 both bounds come
        // from RUPTURE alone, though {GRID, DG} by itself already has probability 0.005.
        EXPECT_TRUE(near(pt["q"].get<double>(), c.tree.probability(), 1e-12)) << pt;
        EXPECT_TRUE(near(pt["mcub"].get<double>(), -std::expm1(keep), 1e-9)) << pt;
        EXPECT_TRUE(near(pt["rare_event"].get<double>(), rare, 1e-12)) << pt;
        for (const char* k : {"read_s", "cutsets_s", "probability_s"}) EXPECT_TRUE(j["timing"][k].is_number()) << k;
    }
}

TEST(FtaWhole, PrimeImplicantsKeepTheNegatedEvents) {
    // TOP = A.not B + C: prime implicants {A, not B} and {C}; the coherent approximation {A}, {C}.
    Tree t{{{"TOP", "or", {"G", "C"}}, {"G", "and", {"A", "NB"}}, {"NB", "not", {"B"}}},
           {{"A", 0.1}, {"B", 0.2}, {"C", 0.3}},
           {}};
    std::string file = write("pi.xml", t.xml());
    Result plain = fta("cutsets " + file + " --json");
    Result prime = fta("cutsets " + file + " --prime-implicants --json");
    ASSERT_EQ(plain.code, 0) << plain.err;
    ASSERT_EQ(prime.code, 0) << prime.err;
    // With A failed and B working the top is true, so A alone counts as a cut set here. The
    // "coherent" flag being false tells the reader that a negation was left out of the sets.
    EXPECT_EQ(setsOf(plain.doc()["cutsets"]), (std::set<Names>{{"A"}, {"C"}}));
    EXPECT_FALSE(plain.doc()["cutsets"]["coherent"].get<bool>());
    EXPECT_EQ(setsOf(prime.doc()["cutsets"]), (std::set<Names>{{"A", "not B"}, {"C"}}));
    EXPECT_EQ(prime.doc()["cutsets"]["kind"], "prime-implicants");
    Result text = fta("cutsets " + file);
    EXPECT_NE(text.out.find("coherent approximation"), std::string::npos) << text.out;
}

TEST(FtaWhole, ListingIsTheMostProbableSetsUpToTheLimitAndTheCountStaysExact) {
    // TOP = AND of three ORs of 4, 5 and 6 events: 120 sets.
    Tree t;
    t.gates.push_back({"TOP", "and", {"X", "Y", "Z"}});
    const std::pair<const char*, int> groups[] = {{"X", 4}, {"Y", 5}, {"Z", 6}};
    for (const auto& [g, n] : groups) {
        Tree::Gate gate{g, "or", {}, 0};
        for (int i = 0; i < n; ++i) {
            std::string e = std::string(g) + std::to_string(i);
            // Each group is shifted by a thousandth against the one before: X3 is 0.04, Y4 is
            // 0.051 and Z5 is 0.062. These are the largest of their groups, so the first set
            // listed has probability 1.2648e-4.
            t.p[e] = 0.01 * (i + 1) + (g[0] - 'X') * 0.001;
            gate.in.push_back(e);
        }
        t.gates.push_back(gate);
    }
    std::string file = write("limit.xml", t.xml());
    std::vector<double> all;
    for (const Names& s : t.minimalCutSets()) all.push_back(t.product(s));
    // Sorting through reverse iterators puts the largest first, the order in which fta lists its
    // sets.
    std::sort(all.rbegin(), all.rend());
    ASSERT_EQ(all.size(), 120u);
    // The limits cover an empty listing, a single set, a part and more than there are. "count" and
    // "per_order" must be 120 in all four cases.
    for (int limit : {0, 1, 7, 500}) {
        Result r = fta("cutsets " + file + " --json --limit " + std::to_string(limit));
        ASSERT_EQ(r.code, 0) << r.err;
        json c = r.doc()["cutsets"];
        EXPECT_EQ(c["count"], 120);
        EXPECT_EQ(c["per_order"], json::parse(R"([{"order":3,"count":120}])"));
        size_t listed = std::min<size_t>(limit, 120);
        ASSERT_EQ(c["cutsets"].size(), listed) << limit;
        // Only the probabilities are compared, so sets of equal probability may come in either
        // order.
        for (size_t i = 0; i < listed; ++i) EXPECT_TRUE(near(c["probabilities"][i].get<double>(), all[i], 1e-12)) << i;
    }
    // Every set streamed to a file, one line each, whatever the limit.
    std::string all3 = tmp("all.txt").string();
    ASSERT_EQ(fta("cutsets " + file + " --limit 2 --save-cutsets '" + all3 + "'").code, 0);
    std::ifstream in(all3);
    std::set<Names> lines;
    for (std::string line; std::getline(in, line);) {
        // Names are separated by blanks in the saved file; the event names here contain none, so
        // splitting on white space recovers each set.
        std::istringstream words(line);
        Names s;
        for (std::string w; words >> w;) s.insert(w);
        lines.insert(s);
    }
    EXPECT_EQ(lines, t.minimalCutSets());
}

TEST(FtaWhole, ImportanceIsExactFromTheTruthTable) {
    Tree t{{{"TOP", "or", {"G1", "G2"}}, {"G1", "and", {"A", "B"}}, {"G2", "atleast", {"A", "C", "D"}, 2}},
           {{"A", 0.1}, {"B", 0.2}, {"C", 0.05}, {"D", 0.3}},
           {}};
    Result r = fta("importance " + write("imp.xml", t.xml()) + " --json");
    ASSERT_EQ(r.code, 0) << r.err;
    json imp = r.doc()["importance"];
    double q = t.probability();
    EXPECT_TRUE(near(imp["q"].get<double>(), q, 1e-12));
    ASSERT_EQ(imp["events"].size(), 4u);
    for (const auto& e : imp["events"]) {
        std::string n = e["name"];
        SCOPED_TRACE(n);
        // q1 and q0 are the top's probability with the event certain and impossible, and every
        // measure follows from them. For A: q1 = 1 - 0.8 * 0.95 * 0.7 = 0.468, q0 = 0.05 * 0.3 =
        // 0.015 and q = 0.0603, so Birnbaum is 0.453 and RRW is 4.02. Since q = q0 + p * b,
        // criticality and Vesely-Fussell agree in exact arithmetic.
        double p = t.p.at(n), q1 = t.probability(n, 1), q0 = t.probability(n, 0), b = q1 - q0;
        EXPECT_TRUE(near(e["birnbaum"].get<double>(), b, 1e-9));
        EXPECT_TRUE(near(e["criticality"].get<double>(), b * p / q, 1e-9));
        EXPECT_TRUE(near(e["vesely_fussell"].get<double>(), 1 - q0 / q, 1e-9));
        EXPECT_TRUE(near(e["raw"].get<double>(), q1 / q, 1e-9));
        EXPECT_TRUE(near(e["rrw"].get<double>(), q / q0, 1e-9));
        EXPECT_TRUE(near(e["dif"].get<double>(), p * q1 / q, 1e-9));
    }
    // An event every cut set needs: RRW infinite (null in JSON, "infinite" in the table).
    Tree all{{{"TOP", "and", {"A", "G"}}, {"G", "or", {"B", "C"}}}, {{"A", 0.1}, {"B", 0.2}, {"C", 0.3}}, {}};
    std::string file = write("rrw.xml", all.xml());
    Result k = fta("importance " + file + " --json --events A");
    ASSERT_EQ(k.code, 0) << k.err;
    EXPECT_TRUE(k.doc()["importance"]["events"][0]["rrw"].is_null());
    EXPECT_NE(fta("importance " + file + " --events A").out.find("infinite"), std::string::npos);
}

TEST(FtaWhole, SameCutSetsAndUpperBoundAsTheEditorEngineWithoutModules) {
    NEED(cCutIdentific);
    NEED(cq0List);
    // Seeded random trees inside the editor's capacities, at orders 2, 3 and 4
    // (the lower ones truncate).
    for (unsigned seed = 1; seed <= 30; ++seed) {
        // Seed 1 runs at order 3, seed 2 at order 4 and seed 3 at order 2, and so on in turn.
        std::string order = std::to_string(2 + seed % 3);
        SCOPED_TRACE("seed " + std::to_string(seed) + ", order " + order);
        Tree t = randomTree(seed);
        std::string file = write("random.xml", t.xml());
        Result w = fta("quantify " + file + " --order " + order + " --times 8760 --limit 100000 --json");
        // Passes are set to 0 so that the editor's sets name basic events and not modules, which
        // would stand in a set under names of their own. The editor's q is compared below with the
        // whole-model engine's mcub, not with its exact q.
        Result e = fta("quantify " + file + " --order " + order + " --times 8760 --engine editor --passes 0 --json -q");
        ASSERT_EQ(w.code, 0) << w.err;
        ASSERT_EQ(e.code, 0) << e.err;
        json jw = w.doc(), je = e.doc();
        EXPECT_EQ(jw["cutsets"]["count"], je["cutsets"]["count"]);
        EXPECT_EQ(setsOf(jw["cutsets"]), setsOf(je["cutsets"]));
        // The editor computes in 4-byte reals.
        EXPECT_TRUE(near(jw["quantify"]["points"][0]["mcub"].get<double>(), je["quantify"]["points"][0]["q"].get<double>(), 2e-5))
            << jw["quantify"] << je["quantify"];
        // And against the truth table: the sets within the order, the exact value of the whole tree.
        std::set<Names> want;
        for (const Names& m : t.minimalCutSets())
            if (m.size() <= std::stoul(order)) want.insert(m);
        EXPECT_EQ(setsOf(jw["cutsets"]), want);
        {
            // The order limits the cut sets only, so q is checked against the full truth table
            // even where sets were cut away.
            EXPECT_TRUE(near(jw["quantify"]["points"][0]["q"].get<double>(), t.probability(), 1e-12));
        }
    }
}

TEST(FtaWhole, PublishedModelsGiveTheirCountsAndExactProbability) {
    // aralia/ in the folder $FTENGINE_MODELS names, else ../shared/models.
    const char* models = std::getenv("FTENGINE_MODELS");
    const fs::path dir = (models && *models ? fs::path(models) : fs::path(FTA_SOURCE).parent_path() / "shared/models") / "aralia";
    if (!fs::exists(dir / "whole.json"))
        GTEST_SKIP() << "no published models at " << dir << " (FTENGINE_MODELS names their folder)";
    json all = json::parse(slurp(dir / "whole.json"));
    // Counts the models really compared. Without the check after the loop, a list in which every
    // entry is passed over would count as success.
    int run = 0;
    for (const auto& m : all) {
        // The quick ones: an established analyser needs under 20 ms for their BDD.
        if (!m.contains("exact_probability") || !m.contains("order3_count") || !m.contains("peer_ms") ||
            m["peer_ms"].value("bdd", 1e9) > 20)
            continue;
        std::string name = m["model"], file = "'" + (dir / m["file"].get<std::string>()).string() + "'";
        SCOPED_TRACE(name);
        // A limit of 0 lists no sets, as only the count is compared. Order 3 shortens the cut sets
        // but leaves the exact probability alone.
        Result r = fta("quantify " + file + " --order 3 --limit 0 --times 0 --memory 2048 --json");
        ASSERT_EQ(r.code, 0) << r.err;
        json j = r.doc();
        EXPECT_EQ(j["cutsets"]["count"], m["order3_count"]);
        EXPECT_TRUE(near(j["quantify"]["points"][0]["q"].get<double>(), m["exact_probability"].get<double>(), 1e-5));
        // Every event has p = 0.01: a cut-off of 5e-7 keeps exactly the sets of order 3 or less.
        Result c = fta("cutsets " + file + " --cutoff 5e-7 --limit 0 --memory 2048 --json");
        // With p = 0.01 a set of order 3 has probability 1e-6, above the cut-off, and one of order
        // 4 has 1e-8, below it. Two different ways of truncating must therefore give one count.
        ASSERT_EQ(c.code, 0) << c.err;
        EXPECT_EQ(c.doc()["cutsets"]["count"], m["order3_count"]);
        ++run;
    }
    EXPECT_GT(run, 0);
}

TEST(FtaWhole, AnExhaustedBudgetIsOneLineAndExitOne) {
    // 24 ANDs of three ORs over a pool of 150 shared events: cut sets beyond
    // 1 MB of diagrams, a BDD beyond 64 MB.
    std::mt19937 rng(7);
    Tree t;
    Tree::Gate top{"TOP", "or", {}, 0};
    for (int e = 0; e < 150; ++e) t.p["E" + std::to_string(e)] = 0.01;
    for (int a = 0; a < 24; ++a) {
        Tree::Gate g{"A" + std::to_string(a), "and", {}, 0};
        for (int o = 0; o < 3; ++o) {
            Tree::Gate h{g.name + "-" + std::to_string(o), "or", {}, 0};
            std::set<std::string> in;
            while (in.size() < 8) in.insert("E" + std::to_string(rng() % 150));
            h.in.assign(in.begin(), in.end());
            g.in.push_back(h.name);
            t.gates.push_back(h);
        }
        top.in.push_back(g.name);
        t.gates.push_back(g);
    }
    // The ORs and ANDs were added first, so the top is put in front of them now: the sampling
    // below relies on TOP being gate 0.
    t.gates.insert(t.gates.begin(), top);
    std::string file = write("budget.xml", t.xml());
    for (const char* cmd : {"cutsets", "analyze"}) {
        Result r = fta(std::string(cmd) + " " + file + " --memory 1");
        EXPECT_EQ(r.code, 1) << cmd << "\n" << r.err;
        EXPECT_EQ(r.err.rfind("fta: ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find("memory budget"), std::string::npos) << r.err;
        // Exactly one line end: the message must not be followed by usage text or a second report.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
    // A larger budget: the cut sets, and bounds where the BDD does not fit, saying so.
    EXPECT_EQ(fta("cutsets " + file + " --memory 64 --limit 1").code, 0);
    Result q = fta("quantify " + file + " --memory 64 --limit 1 --times 0 --json");
    ASSERT_EQ(q.code, 0) << q.err;
    json pt = q.doc()["quantify"]["points"][0];
    // Either outcome is accepted at this budget. If the BDD fits, the value is exact; if not, the
    // bounds must be in order and the truncation text must give the reason.
    if (!q.doc()["quantify"]["exact"].get<bool>()) {
        EXPECT_LE(pt["lower"].get<double>(), pt["upper"].get<double>()) << pt;
        EXPECT_FALSE(q.doc()["quantify"]["truncation"].get<std::string>().empty());
    }

    // quantify needs only the probability: cut sets that do not fit the
    // budget leave it its bounds, which say what stopped and hold the top's
    // probability, here sampled (seeded; five standard errors).
    std::mt19937_64 draw(11);
    std::bernoulli_distribution fails(0.01);
    const int samples = 200000;
    int hits = 0;
    // A vector of char and not of bool, because the loop below needs a real reference to each
    // element.
    std::vector<char> down(150);
    for (int s = 0; s < samples; ++s) {
        for (char& d : down) d = fails(draw);
        bool top = false;
        // TOP, gate 0, is an OR of the ANDs, so one true AND decides the sample and ends the loop.
        // The ORs in the list are passed over here and evaluated only as inputs of their AND.
        for (size_t g = 1; g < t.gates.size() && !top; ++g) {
            if (t.gates[g].op != "and") continue;
            bool all = true;
            for (const std::string& o : t.gates[g].in) {
                const Tree::Gate& h = *std::find_if(t.gates.begin(), t.gates.end(), [&](const Tree::Gate& x) { return x.name == o; });
                // An event's number is its index in `down`: "E17" without its first letter gives
                // 17.
                all = all && std::any_of(h.in.begin(), h.in.end(), [&](const std::string& e) { return down[std::stoi(e.substr(1))]; });
            }
            top = all;
        }
        hits += top;
    }
    // Standard error of a sampled proportion. If all the ORs were independent, the top would be
    // near 24 * 0.0773^3 = 0.011 and sigma near 0.00023, so five of them leave a narrow margin.
    const double truth = double(hits) / samples, sigma = std::sqrt(truth * (1 - truth) / samples);
    // Without a single hit both truth and sigma would be 0, and the checks of the bounds would
    // mean nothing.
    ASSERT_GT(hits, 0);
    Result tiny = fta("quantify " + file + " --memory 1 --times 0 --json");
    ASSERT_EQ(tiny.code, 0) << tiny.err;
    json tq = tiny.doc()["quantify"];
    // "method" names the way of computing, while the "exact" flag says whether it reached a single
    // value. Here the first stays "exact" and the second is false.
    EXPECT_EQ(tq["method"], "exact");
    EXPECT_FALSE(tq["exact"].get<bool>());
    json b = tq["points"][0];
    EXPECT_GT(b["lower"].get<double>(), 0.0) << b;
    EXPECT_LE(b["lower"].get<double>(), truth + 5 * sigma) << b << " sampled " << truth;
    EXPECT_GE(b["upper"].get<double>(), truth - 5 * sigma) << b << " sampled " << truth;
    EXPECT_LT(b["upper"].get<double>(), 1.0) << b;
    EXPECT_GE(b["q"].get<double>(), b["lower"].get<double>()) << b;
    EXPECT_LE(b["q"].get<double>(), b["upper"].get<double>()) << b;
    EXPECT_NE(tq["truncation"].get<std::string>().find("cut sets do not fit"), std::string::npos) << tq;
    EXPECT_NE(tq["cutsets_stopped"].get<std::string>().find("skipped"), std::string::npos) << tq;
    EXPECT_FALSE(tiny.doc().contains("cutsets"));
    Result text = fta("quantify " + file + " --memory 1 --times 0");
    ASSERT_EQ(text.code, 0) << text.err;
    EXPECT_NE(text.out.find("lower"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("No cut sets: cut set identification skipped"), std::string::npos) << text.out;
}

// 10^8 cut sets (an AND of eight ORs of ten events): writing them all takes
// seconds of work, polled throughout.
static std::string longModel() {
    Tree t;
    Tree::Gate top{"TOP", "and", {}, 0};
    for (int g = 0; g < 8; ++g) {
        Tree::Gate o{"G" + std::to_string(g), "or", {}, 0};
        for (int e = 0; e < 10; ++e) {
            std::string n = "E" + std::to_string(g) + "-" + std::to_string(e);
            t.p[n] = 0.01;
            o.in.push_back(n);
        }
        top.in.push_back(o.name);
        t.gates.push_back(o);
    }
    t.gates.insert(t.gates.begin(), top);
    // The path is returned without quotes because one caller hands it straight to execl; the
    // caller that builds a shell line adds its own.
    std::string file = tmp("long.xml").string();
    std::ofstream(file) << t.xml();
    return file;
}

TEST(FtaWhole, CtrlCIsAnsweredWithinATenthOfASecond) {
    std::string file = longModel();
    double best = 1e9;
    for (int attempt = 0; attempt < 3; ++attempt) {
        // fta is started directly, with no shell in between, so the signal reaches fta itself and
        // the status collected is its own.
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            execl(FTA_EXE, FTA_EXE, "cutsets", file.c_str(), "--save-cutsets", "/dev/null", "--limit", "1", (char*)nullptr);
            // Reached only if execl fails. _exit leaves at once, so the child does not go on
            // running the test program, and 127 then fails the check for 130.
            _exit(127);
        }
        // Gives fta time to start and get into its work. A signal that came before it handles
        // SIGINT would end the process by the default action, and WIFEXITED would be false.
        usleep(400000);
        auto sent = std::chrono::steady_clock::now();
        kill(pid, SIGINT);
        int st = 0;
        waitpid(pid, &st, 0);
        double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - sent).count();
        // True only for a process that ended by itself and was not killed by the signal, so fta
        // has to catch SIGINT. The code 130 is the shell convention of 128 plus the signal number
        // 2.
        ASSERT_TRUE(WIFEXITED(st));
        EXPECT_EQ(WEXITSTATUS(st), 130);
        best = std::min(best, ms);
    }
    // The best of three, so that a busy machine's pause does not count.
    EXPECT_LT(best, 100) << "ms from SIGINT to the end of fta";
}

TEST(FtaWhole, ATerminalShowsTheCountsOfTheWork) {
    if (std::system("script -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "script(1) is not installed";
    std::string out = tmp("tty.txt").string();
    // script provides a pseudo-terminal. Standard output of fta goes to /dev/null, so what remains
    // on the terminal is its standard error, where the counts must appear. timeout interrupts the
    // run after one second, long before all the sets are written.
    std::string inner = "timeout -s INT 1 '" + std::string(FTA_EXE) + "' cutsets '" + longModel() +
                        "' --save-cutsets /dev/null --limit 1 >/dev/null";
    (void)std::system(("script -qec \"" + inner + "\" /dev/null >'" + out + "' 2>&1 </dev/null").c_str());
    std::string tty = slurp(out);
    EXPECT_NE(tty.find(" writing the cut sets  "), std::string::npos) << tty;
    EXPECT_NE(tty.find(" written  "), std::string::npos) << tty;
}

TEST(FtaWhole, EngineChoiceAndWhatStaysOnTheEditor) {
    const std::string pumping = std::string("'") + FTA_EXAMPLES + "/pumping.json'";
    const std::string xml = std::string("'") + FTA_EXAMPLES + "/pumping.xml'";
    // A drawing stays on the editor engine unless asked; both engines give its plain cut sets.
    Result editor = fta("cutsets " + pumping + " --passes 0 --json");
    Result whole = fta("cutsets " + pumping + " --engine whole --json");
    Result mef = fta("cutsets " + xml + " --json");
    ASSERT_EQ(whole.code, 0) << whole.err;
    ASSERT_EQ(mef.code, 0) << mef.err;
    EXPECT_EQ(mef.doc()["cutsets"]["engine"], "whole");
    EXPECT_EQ(setsOf(whole.doc()["cutsets"]), setsOf(mef.doc()["cutsets"]));
    // The comparison is made only if the editor engine could run the drawing; the results of the
    // whole-model engine are required in any case.
    if (editor.code == 0) {
        EXPECT_FALSE(editor.doc()["cutsets"].contains("engine"));
        EXPECT_EQ(setsOf(whole.doc()["cutsets"]), setsOf(editor.doc()["cutsets"]));
    }
    struct Case { std::string args, says; };
    const Case refused[] = {
        {"integrate " + xml + " --engine whole", "--engine whole: integrate runs on the editor engine only"},
        {"quantify " + xml + " --load-cutsets " + write("x.cut", "{}"), "--load-cutsets reloads the editor engine's record; add --engine editor"},
        {"importance " + xml + " --sort structural", "--sort structural: not a measure of the whole-model engine"},
        {"cutsets " + xml + " --engine other", "--engine"},
        {"cutsets " + xml + " --cutoff 2", "--cutoff"},
    };
    // Each combination must be refused as an error of use, with code 2. Only a part of the message
    // is compared, so the text around it may change.
    for (const Case& c : refused) {
        Result r = fta(c.args);
        EXPECT_EQ(r.code, 2) << c.args;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << c.args << "\n" << r.err;
    }
}

TEST(FtaWhole, ReportsAndDiagramsOfTheWholeModel) {
    const std::string xml = std::string("'") + FTA_EXAMPLES + "/pumping.xml'";
    fs::path html = tmp("whole.html"), svg = tmp("whole.svg"), rtf = tmp("whole.rtf");
    Result a = fta("analyze " + xml + " --html '" + html.string() + "' --report '" + rtf.string() + "' --limit 3 --json");
    ASSERT_EQ(a.code, 0) << a.err;
    json j = a.doc();
    EXPECT_EQ(j["html"]["sections"], json({"model", "diagrams", "cutsets", "qo", "importance"}));
    std::string s = slurp(html);
    size_t table = s.find("id=\"cutset-table\""), end = s.find("</table>", table), rows = 0;
    // Counts the rows between the table's id and its first closing tag, so rows of other tables
    // are not included. When no further row is found, `at` becomes npos and the loop ends.
    for (size_t at = s.find("<tr data-marks", table); at < end; at = s.find("<tr data-marks", at + 1)) ++rows;
    EXPECT_EQ(rows, 3u);
    EXPECT_NE(s.find("id=\"order-table\""), std::string::npos);
    EXPECT_NE(s.find("<div class=\"page\""), std::string::npos);
    EXPECT_EQ(slurp(rtf).rfind("{\\rtf1", 0), 0u);
    // The first listed set marked in the diagram: its events, as listed.
    Result d = fta("draw " + xml + " -o '" + svg.string() + "' --highlight 1 --json");
    ASSERT_EQ(d.code, 0) << d.err;
    json names = d.doc()["draw"]["highlight"]["names"];
    // --highlight 1 means the first set of the listing. The names come from a separate run of fta,
    // so analyze and draw must put the same set first.
    EXPECT_EQ(names, j["cutsets"]["cutsets"][0]);
    for (const auto& n : names) EXPECT_NE(slurp(svg).find(n.get<std::string>()), std::string::npos) << n;
}
