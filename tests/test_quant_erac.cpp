// The exact calculation with bounds (ERAC): variable numbering and limits,
// the decomposition on small cut set families, tolerance, cancellation, and
// random small trees against the brute-force top event probability.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <string>

#include "dd/Arena.h"
#include "test_quant_store.h"

using namespace qt;

namespace {

class QuantErac : public QuantTest {
protected:
    // Prepares the store, sets the value of each code and runs ERAC (or the
    // state decomposition alone).
    double run(const Cuts& cuts, const std::vector<std::pair<int, double>>& values, double tol,
               int16_t& status, double* qubOut = nullptr, bool split = false) {
        setStore(cuts);
        for (auto [code, q] : values) {
            if (code > 10000) ft::QMOD(code - 10000) = q;
            else ft::QI(code) = q;
        }
        int16_t prep = -99;
        ft::PCUTERAC(prep);
        EXPECT_EQ(prep, 0);
        ft::PREP64QI();
        double qub = ft::Q0SYS();
        const double v = split ? ft::AVENSPLIT(qub, tol, status) : ft::AVEN(qub, tol, status);
        if (qubOut) *qubOut = qub;
        return v;
    }
};

TEST_F(QuantErac, VariablesByFirstAppearanceAndComplementedMasks) {
    setStore({{3, 10002}, {1, 3}});
    int16_t st = -1;
    ft::PCUTERAC(st);
    ASSERT_EQ(st, 0);
    EXPECT_EQ(ft::NVAR64, 3);
    EXPECT_EQ(ft::NCUT64, 2);
    EXPECT_EQ(ft::IVAR64(1), 3);
    EXPECT_EQ(ft::IVAR64(2), 10002);
    EXPECT_EQ(ft::IVAR64(3), 1);
    EXPECT_EQ(ft::CUTMASK(1), ~ft::VarSet(0b011));
    EXPECT_EQ(ft::CUTMASK(2), ~ft::VarSet(0b101));
    ft::QI(1) = 0.125;
    ft::QI(3) = 0.5;
    ft::QMOD(2) = 0.25;
    ft::PREP64QI();
    EXPECT_EQ(ft::Q64(1), 0.5);
    EXPECT_EQ(ft::Q64(2), 0.25);
    EXPECT_EQ(ft::Q64(3), 0.125);
}

TEST_F(QuantErac, Limits) {
    int16_t st = -1;
    // 64 distinct variables are accepted, the 65th is refused.
    Cuts cuts;
    for (int e = 1; e <= 64; ++e) cuts.push_back({e});
    setStore(cuts);
    ft::PCUTERAC(st);
    EXPECT_EQ(st, 0);
    EXPECT_EQ(ft::NVAR64, 64);
    EXPECT_EQ(ft::CUTMASK(64), ~(ft::VarSet(1) << 63));
    cuts.push_back({10001});
    setStore(cuts);
    ft::PCUTERAC(st);
    EXPECT_EQ(st, 3);

    // 2250 cut sets (triples over 64 events) are accepted, 2251 refused.
    cuts.clear();
    for (int a = 1; a <= 64 && cuts.size() < 2251; ++a)
        for (int b = a + 1; b <= 64 && cuts.size() < 2251; ++b)
            for (int c = b + 1; c <= 64 && cuts.size() < 2251; ++c) cuts.push_back({a, b, c});
    cuts.pop_back();
    setStore(cuts);
    ft::PCUTERAC(st);
    EXPECT_EQ(st, 0);
    EXPECT_EQ(ft::NCUT64, 2250);
    cuts.push_back({62, 63, 64});
    setStore(cuts);
    ft::PCUTERAC(st);
    EXPECT_EQ(st, 3);
}

TEST_F(QuantErac, SmallFamiliesAtEveryTolerance) {
    struct Case {
        const char* what;
        Cuts cuts;
        std::vector<std::pair<int, double>> q;
        double exact;
        double upperBound;  // minimal cut upper bound
    };
    const Case cases[] = {
        {"{a}", {{1}}, {{1, 0.25}}, 0.25, 0.25},
        {"{a}, {b}", {{1}, {2}}, {{1, 0.5}, {2, 0.25}}, 0.625, 0.625},
        // a is essential: q_a (q_b + q_c - q_b q_c), below the upper bound.
        {"{a, b}, {a, c}", {{1, 2}, {1, 3}}, {{1, 0.5}, {2, 0.25}, {3, 0.125}}, 0.171875,
         1.0 - 0.875 * 0.9375},
        {"module variable", {{1, 10001}, {2}}, {{1, 0.5}, {2, 0.5}, {10001, 0.5}}, 0.625, 0.625},
    };
    for (const Case& c : cases) {
        // Exact at tolerance 0, by the diagram and by the decomposition.
        for (bool split : {false, true}) {
            const std::string what = std::string(c.what) + (split ? " decomposition" : " diagram");
            int16_t st = -1;
            double qub = 0;
            const double v = run(c.cuts, c.q, 0.0, st, &qub, split);
            ASSERT_EQ(st, 0) << what;
            EXPECT_DOUBLE_EQ(v, c.exact) << what;
            EXPECT_DOUBLE_EQ(ft::ERACLOW, c.exact) << what;
            EXPECT_DOUBLE_EQ(ft::ERACUPP, c.exact) << what;
            EXPECT_EQ(qub, ft::ERACUPP) << what;
            EXPECT_LE(ft::ERACERR, 1e-15) << what;
            EXPECT_DOUBLE_EQ(ft::Q0SYS(), c.upperBound) << what;
        }
        // Above 0 the bounds hold the exact value, their gap is within the
        // tolerance and the value is their midpoint; from 1 on nothing is
        // split: lower 0, upper the minimal cut upper bound, gap 1.
        for (double tol : {1e-9, 0.05, 0.2, 0.5, 0.99, 1.0, 3.0}) {
            const std::string what = std::string(c.what) + " tol " + std::to_string(tol);
            int16_t st = -1;
            const double v = run(c.cuts, c.q, tol, st);
            ASSERT_EQ(st, 0) << what;
            EXPECT_LE(ft::ERACLOW, c.exact * (1 + 1e-15)) << what;
            EXPECT_GE(ft::ERACUPP, c.exact * (1 - 1e-15)) << what;
            EXPECT_LE(ft::ERACUPP, c.upperBound * (1 + 1e-15)) << what;
            EXPECT_DOUBLE_EQ(v, (ft::ERACLOW + ft::ERACUPP) / 2) << what;
            if (tol < 1.0) {
                EXPECT_LE(ft::ERACERR, tol) << what;
            } else {
                EXPECT_EQ(ft::ERACLOW, 0.0) << what;
                EXPECT_DOUBLE_EQ(ft::ERACUPP, c.upperBound) << what;
                EXPECT_EQ(ft::ERACERR, 1.0) << what;
            }
        }
    }
    // A single cut set is exact: lower q_a, working p_a, gap 0.
    int16_t st = -1;
    EXPECT_EQ(run({{1}}, {{1, 0.25}}, 0.0, st), 0.25);
    EXPECT_EQ(ft::ERACERR, 0.0);
}

TEST_F(QuantErac, ToleranceOneStopsBeforeTheFirstStep) {
    for (double tol : {1.0, 5.0}) {
        th::host().cancelCalls = 0;
        int16_t st = -1;
        double qub = 0;
        const double v = run({{1, 2}, {1, 3}}, {{1, 0.5}, {2, 0.25}, {3, 0.125}}, tol, st, &qub);
        const double ub = 1.0 - 0.875 * 0.9375;
        EXPECT_EQ(st, 0);
        EXPECT_EQ(v, ub / 2);
        EXPECT_EQ(qub, ub);
        EXPECT_EQ(ft::ERACLOW, 0.0);
        EXPECT_EQ(ft::ERACUPP, ub);
        EXPECT_EQ(ft::ERACERR, 1.0);
        EXPECT_EQ(th::host().cancelCalls, 1);
    }
}

TEST_F(QuantErac, ZeroUpperBoundEndsAfterOneStep) {
    // All values 0: the first step sets gap 0 and the loop ends; with
    // singletons {1}..{7} a full run would take seven steps.
    Cuts cuts;
    std::vector<std::pair<int, double>> q;
    for (int e = 1; e <= 7; ++e) cuts.push_back({e}), q.push_back({e, 0.0});
    int16_t st = -1;
    double qub = -1;
    EXPECT_EQ(run(cuts, q, 0.0, st, &qub), 0.0);
    EXPECT_EQ(st, 0);
    EXPECT_EQ(qub, 0.0);
    EXPECT_EQ(ft::ERACERR, 0.0);
    EXPECT_EQ(th::host().cancelCalls, 1);
}

TEST_F(QuantErac, NoCutSetsGiveZero) {
    setStore({});
    int16_t st = -1;
    ft::PCUTERAC(st);
    EXPECT_EQ(st, 0);
    EXPECT_EQ(ft::NVAR64, 0);
    EXPECT_EQ(ft::NCUT64, 0);
    ft::PREP64QI();
    ft::SAVEREAL(7, 8, 9);
    double qub = ft::Q0SYS();
    EXPECT_EQ(ft::AVEN(qub, 0.0, st), 0.0);
    EXPECT_EQ(st, 0);
    EXPECT_EQ(qub, 0.0);
    EXPECT_EQ(ft::ERACLOW, 0.0);
    EXPECT_EQ(ft::ERACUPP, 0.0);
    EXPECT_EQ(ft::ERACERR, 0.0);
}

TEST_F(QuantErac, PollsEveryThirdStepAndStopsOnAnyNonzeroAnswer) {
    // Singletons {1}..{7} at 0.5 take seven steps of the decomposition (one
    // child per step): polls before steps 1, 4 and 7.
    Cuts cuts;
    std::vector<std::pair<int, double>> q;
    for (int e = 1; e <= 7; ++e) cuts.push_back({e}), q.push_back({e, 0.5});
    int16_t st = -1;
    EXPECT_DOUBLE_EQ(run(cuts, q, 0.0, st, nullptr, true), 1.0 - 1.0 / 128);
    EXPECT_EQ(st, 0);
    EXPECT_EQ(th::host().cancelCalls, 3);

    for (int16_t answer : {int16_t(-3), int16_t(-1), int16_t(4)}) {
        th::host().cancelCalls = 0;
        th::host().cancelAnswers = {0, 0, answer};
        ft::SAVEREAL(7, 8, 9);
        run(cuts, q, 0.0, st, nullptr, true);
        EXPECT_EQ(st, answer);
        EXPECT_EQ(th::host().cancelCalls, 3);
        // The result record still holds the previous run.
        EXPECT_EQ(ft::ERACLOW, 7);
        EXPECT_EQ(ft::ERACUPP, 8);
        EXPECT_EQ(ft::ERACERR, 9);
    }
}

TEST_F(QuantErac, TinyProbabilityKeepsUpperAtLeastLower) {
    // 1 - working rounds to 0 (or below the lower bound) here; the result
    // must still be the probability, not half of it.
    struct Case {
        Cuts cuts;
        std::vector<std::pair<int, double>> q;
        double exact;
    };
    const Case cases[] = {
        {{{1}}, {{1, 1e-20}}, 1e-20},
        {{{1, 2}, {1, 3}}, {{1, 1e-9}, {2, 1e-9}, {3, 1e-9}}, 1e-9 * (2e-9 - 1e-18)},
        {{{1, 2}, {3, 4}}, {{1, 1e-10}, {2, 1e-10}, {3, 1e-10}, {4, 1e-10}}, 2e-20 - 1e-40},
    };
    for (const Case& c : cases) {
        int16_t st = -1;
        const double v = run(c.cuts, c.q, 0.0, st);
        ASSERT_EQ(st, 0);
        EXPECT_NEAR(v / c.exact, 1.0, 1e-9);
        EXPECT_GE(ft::ERACUPP, ft::ERACLOW);
        EXPECT_NEAR(ft::ERACLOW / c.exact, 1.0, 1e-9);
    }
}

// A random small tree over events 0..n-1: node i < n is event i; gates follow.
struct RandomTree {
    int nev = 0;
    struct Gate {
        bool isAnd;
        std::vector<int> in;
    };
    std::vector<Gate> gates;  // gate g is node nev + g; the last gate is the top

    bool eval(int node, unsigned state) const {
        if (node < nev) return (state >> node) & 1u;
        const Gate& g = gates[node - nev];
        for (int c : g.in) {
            const bool v = eval(c, state);
            if (g.isAnd && !v) return false;
            if (!g.isAnd && v) return true;
        }
        return g.isAnd;
    }
    // Minimal cut sets as event bit sets.
    std::vector<unsigned> cuts(int node) const {
        if (node < nev) return {1u << node};
        const Gate& g = gates[node - nev];
        std::vector<unsigned> acc;
        for (std::size_t k = 0; k < g.in.size(); ++k) {
            const std::vector<unsigned> sub = cuts(g.in[k]);
            if (k == 0) {
                acc = sub;
            } else if (g.isAnd) {
                std::vector<unsigned> prod;
                for (unsigned a : acc)
                    for (unsigned b : sub) prod.push_back(a | b);
                acc = prod;
            } else {
                acc.insert(acc.end(), sub.begin(), sub.end());
            }
        }
        std::sort(acc.begin(), acc.end());
        acc.erase(std::unique(acc.begin(), acc.end()), acc.end());
        std::vector<unsigned> minimal;
        for (unsigned a : acc) {
            bool keep = true;
            for (unsigned b : acc)
                if (b != a && (a & b) == b) keep = false;
            if (keep) minimal.push_back(a);
        }
        return minimal;
    }
};

TEST_F(QuantErac, RandomTreesMatchBruteForceExactProbability) {
    std::mt19937 rng(20261222);
    for (int trial = 0; trial < 400; ++trial) {
        RandomTree t;
        t.nev = 2 + int(rng() % 11);  // 2..12 events
        const int ngates = 1 + int(rng() % 6);
        for (int g = 0; g < ngates; ++g) {
            RandomTree::Gate gate{bool(rng() % 2), {}};
            const int nin = 2 + int(rng() % 3);
            for (int k = 0; k < nin; ++k) {
                // Inputs: any event (shared events are common) or an earlier gate.
                const int pool = t.nev + g;
                gate.in.push_back(int(rng() % pool));
            }
            t.gates.push_back(gate);
        }
        const int topNode = t.nev + ngates - 1;
        std::vector<unsigned> mcs = t.cuts(topNode);
        // Codes: events as basic events, some as modules.
        std::vector<int> code(t.nev);
        std::vector<double> q(t.nev);
        for (int e = 0; e < t.nev; ++e) {
            code[e] = (rng() % 4 == 0) ? 10001 + e : 1 + e;
            // Half the trials with ordinary values, half with tiny ones, whose
            // top event lies far below the rounding unit of 1.
            q[e] = trial % 2 == 0
                       ? std::uniform_real_distribution<double>(0.001, 0.999)(rng)
                       : std::exp(std::uniform_real_distribution<double>(-25.0, -2.0)(rng));
        }
        std::sort(mcs.begin(), mcs.end(), [](unsigned a, unsigned b) {
            return std::popcount(a) < std::popcount(b);
        });
        Cuts cuts;
        for (unsigned m : mcs) {
            std::vector<int> c;
            for (int e = 0; e < t.nev; ++e)
                if ((m >> e) & 1u) c.push_back(code[e]);
            std::sort(c.begin(), c.end());
            cuts.push_back(c);
        }
        std::vector<std::pair<int, double>> values;
        for (int e = 0; e < t.nev; ++e) values.push_back({code[e], q[e]});

        long double sum = 0.0L;
        for (unsigned s = 0; s < (1u << t.nev); ++s) {
            if (!t.eval(topNode, s)) continue;
            long double p = 1.0L;
            for (int e = 0; e < t.nev; ++e) p *= ((s >> e) & 1u) ? q[e] : 1.0L - q[e];
            sum += p;
        }
        const double brute = double(sum);
        int16_t st = -1;
        double qub = 0;
        const double v = run(cuts, values, 0.0, st, &qub);
        ASSERT_EQ(st, 0) << "trial " << trial;
        EXPECT_NEAR(v, brute, 1e-9 * brute) << "trial " << trial;
        EXPECT_LE(ft::ERACLOW, brute * (1 + 1e-9)) << "trial " << trial;
        EXPECT_GE(ft::ERACUPP, brute * (1 - 1e-9)) << "trial " << trial;
        EXPECT_LE(qub, ft::Q0SYS() * (1 + 1e-12)) << "trial " << trial;
        // The decision graph with independent parts, the ordered diagram not allowed.
        ft::ERACLIMITS.orderedNodes = 3;
        ft::BDDDROP();
        EXPECT_NEAR(run(cuts, values, 0.0, st), brute, 1e-9 * brute) << "graph, trial " << trial;
        // The count without nodes (no node allowed), also with every part
        // expanded down to single cut sets and every value remembered.
        ft::ERACLIMITS.nodes = 2;
        for (int32_t small : {6, 0}) {
            ft::ERACLIMITS.tableVars = small;
            ft::ERACLIMITS.memoVars = small;
            ft::BDDDROP();
            EXPECT_NEAR(run(cuts, values, 0.0, st), brute, 1e-9 * brute)
                << "count " << small << ", trial " << trial;
        }
        ft::ERACLIMITS.tableVars = 6;
        ft::ERACLIMITS.memoVars = 10;
        ft::ERACLIMITS.nodes = ft::MAXBDD;
        ft::ERACLIMITS.orderedNodes = ft::MAXBDD;
    }
}

TEST_F(QuantErac, ToleranceStopsAtTheFirstGapWithinIt) {
    // Two out of three, cut sets {1,2}, {1,3}, {2,3}, q = 0.5, 0.25, 0.125.
    // Step 1 (root, pivot {1,2}, no essential variable): lower 1/8, working 0;
    //   the minimal cut upper bound 841/4096 stays, gap 329/841. Children:
    //   W = {1} (p 1/2) and, on top, W = {2} with 1 failed (p 3/8).
    // Step 2 (W = {2}): only {1,3} left, 3 essential: lower += 3/64,
    //   working += 21/64; gap 137/841.
    // Step 3 (W = {1}): only {2,3}, both essential: lower += 1/64, working
    //   += 31/64; upper = 1 - working = 3/16 = lower, gap 0.
    const double ub = 841.0 / 4096;
    struct Case {
        double tol;
        double lower, upper, gap;
        int polls;  // before step 1, and after step 3 when it runs
    };
    const Case cases[] = {
        {0.5, 0.125, ub, 329.0 / 841, 1},
        {0.35, 0.171875, ub, 137.0 / 841, 1},
        {0.1, 0.1875, 0.1875, 0.0, 2},
    };
    for (const Case& c : cases) {
        th::host().cancelCalls = 0;
        int16_t st = -1;
        double qub = 0;
        const double v =
            run({{1, 2}, {1, 3}, {2, 3}}, {{1, 0.5}, {2, 0.25}, {3, 0.125}}, c.tol, st, &qub);
        ASSERT_EQ(st, 0) << c.tol;
        EXPECT_DOUBLE_EQ(ft::ERACLOW, c.lower) << c.tol;
        EXPECT_DOUBLE_EQ(ft::ERACUPP, c.upper) << c.tol;
        EXPECT_NEAR(ft::ERACERR, c.gap, 1e-15) << c.tol;
        EXPECT_DOUBLE_EQ(v, (c.lower + c.upper) / 2) << c.tol;
        EXPECT_EQ(qub, ft::ERACUPP) << c.tol;
        EXPECT_EQ(th::host().cancelCalls, c.polls) << c.tol;
    }
}

// The decomposition step by step as described for ERAC: full scan of the cut
// sets, the working piece as a sum over the essential variables, the upper
// bound 1 - working (never below the lower bound), children pushed in
// increasing order. Cut sets are variable bit sets (variable v = bit v - 1).
struct StepwiseErac {
    double lower = 0, upper = 0, gap = 0;
    int polls = 0;

    void run(const std::vector<uint64_t>& cut, const std::vector<double>& q, double qub,
             double tol) {
        const int nv = int(q.size());
        const uint64_t all = nv == 64 ? ~uint64_t(0) : (uint64_t(1) << nv) - 1;
        auto has = [](uint64_t s, int v) { return (s >> (v - 1)) & 1u; };
        std::vector<std::pair<uint64_t, uint64_t>> stack{{0, all}};  // (W, F)
        double low = 0, working = 0, g = 1.0;
        long steps = 0;
        for (;;) {
            if (steps % 3 == 0) ++polls;
            if (stack.empty() || g <= tol) break;
            ++steps;
            const auto [w, f] = stack.back();
            stack.pop_back();
            uint64_t u = 0, b = 0;
            int best = -1;
            for (uint64_t c : cut) {
                if (c & w) continue;
                u |= all & ~c;
                const int score = std::popcount(f & ~c);
                if (score > best) best = score, b = c;
            }
            double piece = 1.0;
            for (int v = 1; v <= nv; ++v) {
                const double qv = q[v - 1];
                if (has(w, v)) piece *= 1.0 - qv;
                else if (!has(f, v) || has(b, v)) piece *= qv;
            }
            low += piece;
            const uint64_t ess = f & ~u;
            std::vector<double> r(nv + 2, 1.0), s(nv + 2, 0.0), z(nv + 2, 1.0);
            for (int v = 1; v <= nv; ++v) {
                const double qv = q[v - 1];
                r[v] = has(w, v) ? 1.0 - qv : (has(f, v) && !has(ess, v)) ? 1.0 : qv;
                s[v] = has(ess, v) ? 1.0 - qv : 0.0;
                z[v] = s[v] + r[v];
            }
            double sum = 0;
            for (int e = 1; e <= nv; ++e) {
                if (!has(ess, e) || s[e] <= 0) continue;
                double t = s[e];
                for (int v = 1; v < e; ++v) t *= r[v];
                for (int v = e + 1; v <= nv; ++v) t *= z[v];
                sum += t;
            }
            working += sum;
            if (1.0 - working < qub) qub = 1.0 - working;
            qub = std::max(low, qub);
            g = qub > 0 ? (qub - low) / qub : 0.0;
            for (int x = 1; x <= nv; ++x) {
                if (!has(f, x) || !has(b, x) || has(ess, x)) continue;
                uint64_t nf = 0;
                for (int v = 1; v <= nv; ++v) {
                    if (!has(f, v) || v == x) continue;
                    if ((v < x && !has(b, v)) || (v >= x && !has(ess, v))) nf |= uint64_t(1) << (v - 1);
                }
                stack.push_back({w | (uint64_t(1) << (x - 1)), nf});
            }
        }
        lower = low;
        upper = qub;
        gap = std::abs(g);
    }
};

TEST_F(QuantErac, BoundsFollowTheStepwiseDecompositionAtEveryTolerance) {
    std::mt19937 rng(7031);
    int stoppedEarly = 0;
    for (int trial = 0; trial < 300; ++trial) {
        RandomTree t;
        t.nev = 3 + int(rng() % 12);
        const int ngates = 2 + int(rng() % 6);
        for (int g = 0; g < ngates; ++g) {
            RandomTree::Gate gate{bool(rng() % 2), {}};
            const int nin = 2 + int(rng() % 3);
            for (int k = 0; k < nin; ++k) gate.in.push_back(int(rng() % (t.nev + g)));
            t.gates.push_back(gate);
        }
        std::vector<unsigned> mcs = t.cuts(t.nev + ngates - 1);
        std::shuffle(mcs.begin(), mcs.end(), rng);  // any store order
        std::vector<double> qe(t.nev);
        for (double& x : qe) x = std::uniform_real_distribution<double>(0.05, 0.95)(rng);

        // Store codes are events 1..nev; variables numbered by first appearance.
        Cuts cuts;
        std::vector<int> var(t.nev, 0);
        std::vector<double> qv;
        std::vector<uint64_t> cutVars;
        std::vector<std::pair<int, double>> values;
        for (unsigned m : mcs) {
            std::vector<int> c;
            uint64_t bits = 0;
            for (int e = 0; e < t.nev; ++e) {
                if (!((m >> e) & 1u)) continue;
                c.push_back(e + 1);
                if (var[e] == 0) var[e] = int(qv.size()) + 1, qv.push_back(qe[e]);
                bits |= uint64_t(1) << (var[e] - 1);
            }
            cuts.push_back(c);
            cutVars.push_back(bits);
        }
        for (int e = 0; e < t.nev; ++e) values.push_back({e + 1, qe[e]});

        for (double tol : {0.0, 0.02, 0.1, 0.3, 0.7}) {
            // At tolerance 0 AVEN takes the diagram; the steps are those of
            // the decomposition itself.
            th::host().cancelCalls = 0;
            int16_t st = -1;
            double qub = 0;
            const double v = run(cuts, values, tol, st, &qub, tol == 0.0);
            ASSERT_EQ(st, 0);
            StepwiseErac ref;
            ref.run(cutVars, qv, ft::Q0SYS(), tol);
            const std::string what = "trial " + std::to_string(trial) + " tol " + std::to_string(tol);
            EXPECT_NEAR(ft::ERACLOW, ref.lower, 1e-12) << what;
            EXPECT_NEAR(ft::ERACUPP, ref.upper, 1e-12) << what;
            EXPECT_NEAR(ft::ERACERR, ref.gap, 1e-10) << what;
            EXPECT_NEAR(v, (ref.lower + ref.upper) / 2, 1e-12) << what;
            EXPECT_EQ(th::host().cancelCalls, ref.polls) << what;
            if (ref.gap > 0) ++stoppedEarly;
        }
    }
    // The tolerances do cut runs short, so the order of the steps is compared.
    EXPECT_GT(stoppedEarly, 100);
}

// Random stores over nev events with repeated events, some cut sets with
// one of five modules, values ordinary, tiny, 0 or 1.
struct RandomStore {
    Cuts cuts;
    std::vector<std::pair<int, double>> values;
};

RandomStore randomStore(std::mt19937& rng, int nev, int ncut) {
    RandomStore r;
    const int lo = 1 + int(rng() % 2);  // with or without single events
    r.cuts = randomCuts(rng, nev, ncut, lo, 4, [&rng](std::vector<int>& c) {
        if (rng() % 4 == 0) c.push_back(10001 + int(rng() % 5));
    });
    const int kind = int(rng() % 3);
    auto value = [&]() { return qt::drawValue(rng, kind); };
    for (int e = 1; e <= nev; ++e) r.values.push_back({e, value()});
    for (int m = 1; m <= 5; ++m) r.values.push_back({10000 + m, value()});
    return r;
}

void expectRel(double got, double want, double rel, const std::string& what) {
    EXPECT_LE(std::abs(got - want), rel * std::abs(want)) << what << ": " << got << " vs " << want;
}

TEST_F(QuantErac, DiagramMatchesTheDecompositionOnRandomStores) {
    std::mt19937 rng(5150);
    for (int trial = 0; trial < 250; ++trial) {
        const int nev = 6 + int(rng() % 25);
        const int ncut = 3 + int(rng() % 60);
        const RandomStore r = randomStore(rng, nev, ncut);
        const std::string what = "trial " + std::to_string(trial);
        int16_t st = -1;
        double qsplit = 0;
        const double split = run(r.cuts, r.values, 0.0, st, &qsplit, true);
        ASSERT_EQ(st, 0) << what;
        const double lower = ft::ERACLOW, upper = ft::ERACUPP;
        // The ordered diagram, then the decision graph with independent parts
        // (the ordered diagram allowed no node), then the count (no diagram
        // allowed at all), as it runs and with every part expanded down to
        // single cut sets and every value remembered.
        struct Way {
            const char* name;
            int32_t ordered, nodes, small;
        };
        for (const Way w : {Way{" ordered", ft::MAXBDD, ft::MAXBDD, 6}, Way{" graph", 3, ft::MAXBDD, 6},
                            Way{" count", 3, 2, 6}, Way{" count 0", 3, 2, 0}}) {
            const std::string way = what + w.name;
            ft::ERACLIMITS.orderedNodes = w.ordered;
            ft::ERACLIMITS.nodes = w.nodes;
            ft::ERACLIMITS.tableVars = w.small;
            ft::ERACLIMITS.memoVars = w.small;
            ft::BDDDROP();
            double qub = 0;
            const double v = run(r.cuts, r.values, 0.0, st, &qub);
            ASSERT_EQ(st, 0) << way;
            if (w.nodes == 2) EXPECT_EQ(ft::BDDNODES(), 0) << way;
            else EXPECT_GT(ft::BDDNODES(), 2) << way;
            expectRel(v, split, 1e-12, way);
            expectRel(ft::ERACLOW, lower, 1e-12, way);
            expectRel(ft::ERACUPP, upper, 1e-12, way);
            expectRel(qub, qsplit, 1e-12, way);
            EXPECT_EQ(ft::ERACLOW, v) << way;
            EXPECT_EQ(ft::ERACUPP, v) << way;
            EXPECT_EQ(ft::ERACERR, 0.0) << way;
            EXPECT_EQ(qub, v) << way;
        }
    }
}

TEST_F(QuantErac, DiagramTooLargeOrValuesOutsideZeroOneTakeTheDecomposition) {
    std::mt19937 rng(77);
    const RandomStore r = randomStore(rng, 14, 25);
    int16_t st = -1;
    th::host().cancelCalls = 0;
    const double split = run(r.cuts, r.values, 0.0, st, nullptr, true);
    const int splitPolls = th::host().cancelCalls;
    ASSERT_EQ(st, 0);

    // Too few nodes allowed and no count: the first call polls once for the
    // diagram, then the decomposition runs; later calls on the same cut sets
    // go straight to it. Likewise when the count runs past its expansions.
    ft::ERACLIMITS.nodes = 6;
    for (int32_t count : {0, 1}) {
        ft::ERACLIMITS.expansions = count;
        ft::BDDDROP();
        for (int call = 0; call < 2; ++call) {
            th::host().cancelCalls = 0;
            const double v = run(r.cuts, r.values, 0.0, st);
            ASSERT_EQ(st, 0);
            EXPECT_EQ(v, split);
            EXPECT_EQ(ft::BDDNODES(), 0);
            EXPECT_EQ(th::host().cancelCalls, splitPolls + (call == 0 ? 1 : 0)) << count;
        }
    }
    // With the count: each call polls once before it and gives the same value.
    ft::ERACLIMITS.expansions = 1 << 26;
    ft::BDDDROP();
    for (int call = 0; call < 2; ++call) {
        th::host().cancelCalls = 0;
        double qub = 0;
        const double v = run(r.cuts, r.values, 0.0, st, &qub);
        ASSERT_EQ(st, 0);
        expectRel(v, split, 1e-12, "count");
        EXPECT_EQ(qub, v);
        EXPECT_EQ(ft::BDDNODES(), 0);
        EXPECT_EQ(th::host().cancelCalls, 1);
    }
    // Other cut sets with room again: the diagram is built.
    ft::ERACLIMITS.nodes = ft::MAXBDD;
    Cuts more = r.cuts;
    more.push_back({1, 2, 3, 4, 5});
    run(more, r.values, 0.0, st);
    EXPECT_GT(ft::BDDNODES(), 2);

    // A value outside 0..1 (a constant probability above 1 reaching QI).
    std::vector<std::pair<int, double>> odd = r.values;
    odd[0].second = 1.5;
    const double splitOdd = run(r.cuts, odd, 0.0, st, nullptr, true);
    const double lower = ft::ERACLOW, upper = ft::ERACUPP, gap = ft::ERACERR;
    EXPECT_EQ(run(r.cuts, odd, 0.0, st), splitOdd);
    EXPECT_EQ(ft::ERACLOW, lower);
    EXPECT_EQ(ft::ERACUPP, upper);
    EXPECT_EQ(ft::ERACERR, gap);
}

TEST_F(QuantErac, DiagramPollsWhileBuildingAndStopsOnAnyNonzeroAnswer) {
    // Cut sets of orders 2 and 3 whose ordered diagram (100 over 40 events)
    // or decision graph (150 over 48 events) takes tens of thousands of build
    // steps, so the build polls more than once.
    struct Way {
        const char* what;
        int nev, ncut;
        int32_t ordered;  // nodes the ordered diagram may take
    };
    for (const Way way : {Way{"ordered", 40, 100, ft::MAXBDD}, Way{"graph", 64, 1000, 3}}) {
        ft::ERACLIMITS.orderedNodes = way.ordered;
        std::mt19937 rng(2);
        const Cuts cuts = randomCuts(rng, way.nev, way.ncut, 2, 3);
        std::vector<std::pair<int, double>> q;
        for (int e = 1; e <= way.nev; ++e) q.push_back({e, 0.01 + 0.02 * (e % 7)});
        int16_t st = -1;
        ft::BDDDROP();
        th::host().cancelCalls = 0;
        const double v = run(cuts, q, 0.0, st);
        ASSERT_EQ(st, 0) << way.what;
        const int buildPolls = th::host().cancelCalls;
        EXPECT_GT(buildPolls, 2) << way.what;
        // The kept diagram is evaluated with one poll per 65536 nodes.
        th::host().cancelCalls = 0;
        EXPECT_EQ(run(cuts, q, 0.0, st), v) << way.what;
        EXPECT_EQ(th::host().cancelCalls, 1 + (ft::BDDNODES() - 1) / 65536) << way.what;

        // Cancelled before the build, during it, and before an evaluation of
        // the kept diagram: the answer is the status and the result record stays.
        struct Case {
            bool drop;
            int at;  // poll that answers
        };
        for (const Case c :
             {Case{true, 0}, Case{true, 1}, Case{true, buildPolls - 1}, Case{false, 0}}) {
            for (int16_t answer : {int16_t(-1), int16_t(3)}) {
                if (c.drop) ft::BDDDROP();
                th::host().cancelCalls = 0;
                th::host().cancelAnswers.assign(std::size_t(c.at), 0);
                th::host().cancelAnswers.push_back(answer);
                ft::SAVEREAL(7, 8, 9);
                run(cuts, q, 0.0, st);
                EXPECT_EQ(st, answer) << way.what << " " << c.at;
                EXPECT_EQ(th::host().cancelCalls, c.at + 1) << way.what << " " << c.at;
                EXPECT_EQ(ft::ERACLOW, 7) << way.what;
                EXPECT_EQ(ft::ERACUPP, 8) << way.what;
                EXPECT_EQ(ft::ERACERR, 9) << way.what;
            }
        }
        // After a cancelled build the next call builds the diagram again.
        th::host().cancelAnswers.clear();
        EXPECT_EQ(run(cuts, q, 0.0, st), v) << way.what;
        EXPECT_EQ(st, 0) << way.what;
    }
}

TEST_F(QuantErac, CountPollsWhileExpandingAndStopsOnAnyNonzeroAnswer) {
    // No diagram allowed: 1000 cut sets of orders 2 and 3 over 64 events take
    // the count through enough expansions to poll several times, and as often
    // at every call, since nothing is kept between calls.
    ft::ERACLIMITS.nodes = 2;
    std::mt19937 rng(2);
    const Cuts cuts = randomCuts(rng, 64, 1000, 2, 3);
    std::vector<std::pair<int, double>> q;
    for (int e = 1; e <= 64; ++e) q.push_back({e, 0.01 + 0.02 * (e % 7)});
    int16_t st = -1;
    th::host().cancelCalls = 0;
    const double v = run(cuts, q, 0.0, st);
    ASSERT_EQ(st, 0);
    const int polls = th::host().cancelCalls;
    EXPECT_GT(polls, 2);
    th::host().cancelCalls = 0;
    EXPECT_EQ(run(cuts, q, 0.0, st), v);
    EXPECT_EQ(th::host().cancelCalls, polls);

    for (const int at : {0, 1, polls - 1}) {
        for (int16_t answer : {int16_t(-1), int16_t(3)}) {
            th::host().cancelCalls = 0;
            th::host().cancelAnswers.assign(std::size_t(at), 0);
            th::host().cancelAnswers.push_back(answer);
            ft::SAVEREAL(7, 8, 9);
            run(cuts, q, 0.0, st);
            EXPECT_EQ(st, answer) << at;
            EXPECT_EQ(th::host().cancelCalls, at + 1) << at;
            EXPECT_EQ(ft::ERACLOW, 7) << at;
            EXPECT_EQ(ft::ERACUPP, 8) << at;
            EXPECT_EQ(ft::ERACERR, 9) << at;
        }
    }
    th::host().cancelAnswers.clear();
    EXPECT_EQ(run(cuts, q, 0.0, st), v);
    EXPECT_EQ(st, 0);
}

// Larger stores than the decomposition can take in a test, where parts meet
// again on many ways down and come from the value cache: the graph and the
// count against the ordered diagram (itself compared with the decomposition
// above); the graph and the count do the same arithmetic, so they agree to
// the bit.
TEST_F(QuantErac, GraphAndCountMatchTheOrderedDiagramOnLargerStores) {
    std::mt19937 rng(8080);
    for (int trial = 0; trial < 6; ++trial) {
        const int nev = 36 + int(rng() % 12);
        RandomStore r = randomStore(rng, nev, 90 + int(rng() % 40));
        if (trial % 2 == 1) r.cuts = randomCuts(rng, nev, 100, 2, 3);  // no single events
        const std::string what = "trial " + std::to_string(trial);
        int16_t st = -1;
        ft::ERACLIMITS.orderedNodes = ft::MAXBDD;
        ft::BDDDROP();
        const double ordered = run(r.cuts, r.values, 0.0, st);
        ASSERT_EQ(st, 0) << what;
        ft::ERACLIMITS.orderedNodes = 3;
        ft::BDDDROP();
        const double graph = run(r.cuts, r.values, 0.0, st);
        ASSERT_EQ(st, 0) << what;
        EXPECT_GT(ft::BDDNODES(), 2) << what;
        expectRel(graph, ordered, 1e-12, what + " graph");
        EXPECT_EQ(run(r.cuts, r.values, 0.0, st), graph) << what << " kept graph";
        ft::ERACLIMITS.nodes = 2;
        for (int32_t small : {6, 0}) {
            ft::ERACLIMITS.tableVars = small;
            ft::ERACLIMITS.memoVars = small == 6 ? 10 : 0;
            ft::BDDDROP();
            const double count = run(r.cuts, r.values, 0.0, st);
            EXPECT_EQ(st, 0) << what;
            expectRel(count, ordered, 1e-12, what + " count");
            if (small == 6) {
                EXPECT_EQ(count, graph) << what;
            }
        }
        ft::ERACLIMITS.nodes = ft::MAXBDD;
        ft::ERACLIMITS.tableVars = 6;
        ft::ERACLIMITS.memoVars = 10;
    }
}

}  // namespace

namespace {

// Another user of the shared arena (the identification) lays its tables over
// the kept diagram: the next exact value builds it anew instead of reading
// what is left there.
TEST_F(QuantErac, KeptDiagramIsBuiltAnewAfterAnotherUserTookTheArena) {
    std::mt19937 rng(31);
    const RandomStore r = randomStore(rng, 20, 40);
    for (int32_t ordered : {ft::MAXBDD, 3}) {  // the ordered diagram, the count's graph
        ft::ERACLIMITS.orderedNodes = ordered;
        ft::BDDDROP();
        int16_t st = -1;
        const double v = run(r.cuts, r.values, 0.0, st);
        ASSERT_EQ(st, 0);
        ASSERT_GT(ft::BDDNODES(), 2);
        ft::dd::claimSharedArena();
        ft::dd::Arena& arena = ft::dd::sharedArena();
        const size_t bytes = ft::dd::kSharedArenaBytes - arena.mark();
        std::memset(arena.take(bytes), 0x5a, bytes);
        EXPECT_EQ(run(r.cuts, r.values, 0.0, st), v) << ordered;
        EXPECT_EQ(st, 0);
    }
}

// Minimal stores without structure, small enough to enumerate: the count
// (no ordered diagram allowed) against the probability summed over every
// state of the events.
TEST_F(QuantErac, CountOfMinimalStoresWithoutStructureMatchesEnumeration) {
    std::mt19937 rng(4242);
    ft::ERACLIMITS.orderedNodes = 3;
    for (int trial = 0; trial < 60; ++trial) {
        const int nev = 8 + int(rng() % 7);  // 8..14 events
        const int want = 6 + int(rng() % 30);
        std::vector<uint32_t> sets;
        for (int tries = 0; int(sets.size()) < want && tries < 2000; ++tries) {
            const int len = 2 + int(rng() % 4);
            uint32_t m = 0;
            while (std::popcount(m) < len) m |= 1u << (rng() % unsigned(nev));
            bool keep = true;
            for (uint32_t c : sets)
                if ((c & m) == c || (c & m) == m) keep = false;
            if (keep) sets.push_back(m);
        }
        std::vector<double> q(nev);
        for (double& x : q)
            x = trial % 3 == 0 ? std::uniform_real_distribution<double>(0.05, 0.95)(rng)
                               : std::exp(std::uniform_real_distribution<double>(-20.0, -1.0)(rng));
        long double sum = 0.0L;
        for (uint32_t s = 0; s < (1u << nev); ++s) {
            bool top = false;
            for (uint32_t c : sets) top = top || (s & c) == c;
            if (!top) continue;
            long double p = 1.0L;
            for (int e = 0; e < nev; ++e) p *= ((s >> e) & 1u) ? q[e] : 1.0L - q[e];
            sum += p;
        }
        Cuts cuts;
        for (uint32_t m : sets) {
            std::vector<int> c;
            for (int e = 0; e < nev; ++e)
                if ((m >> e) & 1u) c.push_back(e + 1);
            cuts.push_back(c);
        }
        std::vector<std::pair<int, double>> values;
        for (int e = 0; e < nev; ++e) values.push_back({e + 1, q[e]});
        ft::BDDDROP();
        int16_t st = -1;
        const double v = run(cuts, values, 0.0, st);
        ASSERT_EQ(st, 0) << trial;
        expectRel(v, double(sum), 1e-12, "trial " + std::to_string(trial));
    }
}

}  // namespace
