// The component count of the exact value on minimal stores without
// structure: against the sum over every state, the graph it records against
// the count itself, and the count with its family-keyed value cache against
// the decomposition and the ordered diagram (the literal ways) on seeded
// random stores.
#include <bit>
#include <cmath>
#include <random>
#include <string>

#include "test_quant_store.h"

using namespace qt;

namespace {

class QuantCount : public QuantTest {
protected:
    double run(const Cuts& cuts, const std::vector<double>& q, int16_t& status, bool split = false) {
        setStore(cuts);
        for (std::size_t e = 0; e < q.size(); ++e) ft::QI(int(e) + 1) = q[e];
        int16_t prep = -99;
        ft::PCUTERAC(prep);
        EXPECT_EQ(prep, 0);
        ft::PREP64QI();
        double qub = ft::Q0SYS();
        return split ? ft::AVENSPLIT(qub, 0.0, status) : ft::AVEN(qub, 0.0, status);
    }
};

// want minimal sets of 2..5 of the nev events (fewer when none fits).
std::vector<uint64_t> minimalSets(std::mt19937& rng, int nev, int want) {
    std::vector<uint64_t> sets;
    for (int tries = 0; int(sets.size()) < want && tries < 4000; ++tries) {
        const int len = 2 + int(rng() % 4);
        uint64_t m = 0;
        while (std::popcount(m) < len) m |= uint64_t(1) << (rng() % unsigned(nev));
        bool keep = true;
        for (uint64_t c : sets)
            if ((c & m) == c || (c & m) == m) keep = false;
        if (keep) sets.push_back(m);
    }
    return sets;
}

Cuts cutsOf(const std::vector<uint64_t>& sets) {
    Cuts cuts;
    for (uint64_t m : sets) {
        std::vector<int> c;
        for (int e = 0; e < 64; ++e)
            if ((m >> e) & 1u) c.push_back(e + 1);
        cuts.push_back(c);
    }
    return cuts;
}

// Even chances, tiny ones, or log-uniform in 1e-3..1e-1.
std::vector<double> values(std::mt19937& rng, int nev, int kind) {
    std::vector<double> q(nev);
    for (double& x : q) {
        if (kind == 0) x = std::uniform_real_distribution<double>(0.05, 0.95)(rng);
        else if (kind == 1) x = std::exp(std::uniform_real_distribution<double>(-20.0, -1.0)(rng));
        else x = std::pow(10.0, std::uniform_real_distribution<double>(-3.0, -1.0)(rng));
    }
    return q;
}

void expectRel(double got, double want, double rel, const std::string& what) {
    EXPECT_LE(std::abs(got - want), rel * std::abs(want)) << what << ": " << got << " vs " << want;
}

// Stores of 9..16 events, counted every part branched down to single sets
// with every value remembered, at the default limits, and with no value
// remembered; against the probability summed over every state. The graph
// recorded with the value cache, evaluated again, gives the count's value to
// the bit.
TEST_F(QuantCount, CountOfSmallMinimalStoresMatchesEnumeration) {
    std::mt19937 rng(777);
    ft::ERACLIMITS.orderedNodes = 3;  // no ordered diagram: the count and its graph
    for (int trial = 0; trial < 48; ++trial) {
        const int nev = 9 + trial % 8;
        const std::vector<uint64_t> sets = minimalSets(rng, nev, 8 + int(rng() % 30));
        const std::vector<double> q = values(rng, nev, trial % 3);
        long double sum = 0.0L;
        for (uint32_t s = 0; s < (1u << nev); ++s) {
            bool top = false;
            for (uint64_t c : sets) top = top || (s & c) == c;
            if (!top) continue;
            long double p = 1.0L;
            for (int e = 0; e < nev; ++e) p *= ((s >> e) & 1u) ? q[e] : 1.0L - q[e];
            sum += p;
        }
        const Cuts cuts = cutsOf(sets);
        struct Limits {
            int32_t table, memo;
        };
        for (const Limits l : {Limits{0, 0}, Limits{ft::ExactLimits{}.tableVars, ft::ExactLimits{}.memoVars},
                               Limits{6, 64}}) {
            const std::string what = "trial " + std::to_string(trial) + " tables " + std::to_string(l.table) +
                                     " memo " + std::to_string(l.memo);
            ft::ERACLIMITS.tableVars = l.table;
            ft::ERACLIMITS.memoVars = l.memo;
            ft::BDDDROP();
            int16_t st = -1;
            const double v = run(cuts, q, st);
            ASSERT_EQ(st, 0) << what;
            expectRel(v, double(sum), 1e-12, what);
            ASSERT_GT(ft::BDDNODES(), 0) << what;  // the graph fitted and is kept
            EXPECT_EQ(run(cuts, q, st), v) << what << " kept graph";
        }
    }
}

// Random minimal stores of 14..30 events: the count at its limits, without
// its graph, against the state decomposition (the literal reference).
TEST_F(QuantCount, CountMatchesTheDecompositionOnRandomMinimalStores) {
    std::mt19937 rng(2026);
    for (int trial = 0; trial < 120; ++trial) {
        const int nev = 14 + int(rng() % 17);
        const Cuts cuts = cutsOf(minimalSets(rng, nev, 10 + int(rng() % 50)));
        const std::vector<double> q = values(rng, nev, trial % 3);
        const std::string what = "trial " + std::to_string(trial);
        int16_t st = -1;
        const double split = run(cuts, q, st, true);
        ASSERT_EQ(st, 0) << what;
        ft::ERACLIMITS.orderedNodes = 3;
        ft::ERACLIMITS.nodes = 2;
        ft::BDDDROP();
        const double count = run(cuts, q, st);
        ASSERT_EQ(st, 0) << what;
        expectRel(count, split, 1e-12, what);
        ft::ERACLIMITS = ft::ExactLimits{};
    }
}

// Larger stores of 36..48 events, as hard as the tests allow: the count at
// its limits, and the count with every part branched down and every value
// remembered, against the ordered diagram.
TEST_F(QuantCount, CountMatchesTheOrderedDiagramOnLargerMinimalStores) {
    std::mt19937 rng(64);
    for (int trial = 0; trial < 6; ++trial) {
        const int nev = 36 + int(rng() % 13);
        const Cuts cuts = cutsOf(minimalSets(rng, nev, 50 + int(rng() % 30)));
        const std::vector<double> q = values(rng, nev, trial % 3);
        const std::string what = "trial " + std::to_string(trial);
        int16_t st = -1;
        ft::ERACLIMITS.orderedNodes = ft::MAXBDD;
        ft::BDDDROP();
        const double ordered = run(cuts, q, st);
        ASSERT_EQ(st, 0) << what;
        ft::ERACLIMITS.orderedNodes = 3;
        ft::ERACLIMITS.nodes = 2;
        for (int32_t vars : {ft::ExactLimits{}.tableVars, 0}) {
            ft::ERACLIMITS.tableVars = vars;
            ft::ERACLIMITS.memoVars = vars == 0 ? 0 : ft::ExactLimits{}.memoVars;
            ft::BDDDROP();
            const double count = run(cuts, q, st);
            ASSERT_EQ(st, 0) << what;
            expectRel(count, ordered, 1e-12, what + " tables " + std::to_string(vars));
        }
        ft::ERACLIMITS = ft::ExactLimits{};
    }
}

}  // namespace
