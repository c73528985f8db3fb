// The exact calculation's ordered diagram against a reference kept beside it:
// the earlier form of the same algorithm (variables ordered by weight, cubes
// joined shortest first by the OR with its own hash-consed node table and
// result memo, the kept nodes evaluated in one ascending pass). Its values
// must be the same to the bit, also on re-evaluation with other values; its
// node count decides at the exact node limit between the diagram and the
// count; and the state decomposition agrees to 1e-12 where it finishes.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "test_quant_store.h"

using namespace qt;

namespace {

// The reference diagram over the engine's variables (sets[k]: bit v - 1 is
// variable v) with the engine's values q[v].
class ReferenceDiagram {
public:
    ReferenceDiagram(const std::vector<uint64_t>& sets, int nv) {
        order(sets, nv);
        node_ = {{0, 0, -1}, {1, 1, -1}};
        std::vector<int> seq;
        for (int len = 0; len <= 64; ++len)
            for (int k = 0; k < int(sets.size()); ++k)
                if (std::popcount(sets[k]) == len) seq.push_back(k);
        int f = 0;
        for (int k : seq) {
            uint64_t levels = 0;
            for (uint64_t s = sets[k]; s != 0; s &= s - 1) levels |= uint64_t(1) << varlev_[std::countr_zero(s) + 1];
            int cube = 1;
            for (int l = 63; l >= 0; --l)
                if (levels >> l & 1) cube = make(l, 0, cube);
            f = disjoin(f, cube);
        }
        root_ = f;
        // Nodes below the root, terminals included.
        std::vector<bool> keep(node_.size(), false);
        keep[0] = keep[1] = true;
        keep[size_t(f)] = true;
        for (int i = f; i >= 2; --i)
            if (keep[size_t(i)]) keep[size_t(node_[size_t(i)].lo)] = keep[size_t(node_[size_t(i)].hi)] = true;
        kept_ = 0;
        for (bool k : keep) kept_ += k;
    }
    int made() const { return int(node_.size()); }  // every node made, terminals included
    int kept() const { return kept_; }
    double value(const std::vector<double>& q) const {
        std::vector<double> p(node_.size());
        p[0] = 0.0;
        p[1] = 1.0;
        for (size_t i = 2; i < node_.size(); ++i) {
            const double qi = q[size_t(levvar_[size_t(node_[i].lev)])];
            p[i] = qi * p[size_t(node_[i].hi)] + (1.0 - qi) * p[size_t(node_[i].lo)];
        }
        return p[size_t(root_)];
    }

private:
    struct N {
        int lo, hi, lev;
    };
    void order(const std::vector<uint64_t>& sets, int nv) {
        double weight[64] = {};
        for (uint64_t m : sets) {
            const double w = 1.0 / double(std::popcount(m));
            for (uint64_t s = m; s != 0; s &= s - 1) weight[std::countr_zero(s)] += w;
        }
        levvar_.resize(size_t(nv));
        for (int v = 0; v < nv; ++v) levvar_[size_t(v)] = v + 1;
        for (int i = 1; i < nv; ++i) {
            const int x = levvar_[size_t(i)];
            int j = i;
            while (j > 0 && weight[levvar_[size_t(j - 1)] - 1] < weight[x - 1]) {
                levvar_[size_t(j)] = levvar_[size_t(j - 1)];
                --j;
            }
            levvar_[size_t(j)] = x;
        }
        varlev_.assign(65, 0);
        for (int l = 0; l < nv; ++l) varlev_[size_t(levvar_[size_t(l)])] = l;
    }
    int make(int lev, int lo, int hi) {
        if (lo == hi) return lo;
        const auto [it, added] = unique_.try_emplace(std::tuple{lev, lo, hi}, int(node_.size()));
        if (added) node_.push_back({lo, hi, lev});
        return it->second;
    }
    int disjoin(int a, int b) {
        if (a == 1 || b == 1) return 1;
        if (a == 0) return b;
        if (b == 0 || a == b) return a;
        if (a > b) std::swap(a, b);
        if (const auto it = memo_.find({a, b}); it != memo_.end()) return it->second;
        const N na = node_[size_t(a)], nb = node_[size_t(b)];
        int lev, lo, hi;
        if (na.lev == nb.lev) {
            lev = na.lev;
            lo = disjoin(na.lo, nb.lo);
            hi = disjoin(na.hi, nb.hi);
        } else if (na.lev < nb.lev) {
            lev = na.lev;
            lo = disjoin(na.lo, b);
            hi = disjoin(na.hi, b);
        } else {
            lev = nb.lev;
            lo = disjoin(a, nb.lo);
            hi = disjoin(a, nb.hi);
        }
        const int r = make(lev, lo, hi);
        memo_[{a, b}] = r;
        return r;
    }

    std::vector<N> node_;
    std::map<std::tuple<int, int, int>, int> unique_;
    std::map<std::pair<int, int>, int> memo_;
    std::vector<int> levvar_, varlev_;
    int root_ = 0;
    int kept_ = 0;
};

uint64_t bits(double x) { return std::bit_cast<uint64_t>(x); }

class EracOrdered : public QuantTest {
protected:
    // Values of the kind drawn: anything, rare, small, with some 0 and 1.
    static double draw(std::mt19937& rng, int kind) { return qt::drawValue(rng, kind); }
    // Prepares the store with the event values and runs ERAC at tolerance 0.
    double exact(const Cuts& cuts, const std::vector<double>& qe, int16_t& st, bool split = false) {
        setStore(cuts);
        for (size_t e = 0; e < qe.size(); ++e) ft::QI(int(e) + 1) = qe[e];
        int16_t prep = -1;
        ft::PCUTERAC(prep);
        EXPECT_EQ(prep, 0);
        ft::PREP64QI();
        double qub = ft::Q0SYS();
        return split ? ft::AVENSPLIT(qub, 0.0, st) : ft::AVEN(qub, 0.0, st);
    }
    // The engine's variable sets and values after PCUTERAC and PREP64QI.
    static std::vector<uint64_t> engineSets() {
        const uint64_t all = ft::NVAR64 >= 64 ? ~uint64_t(0) : (uint64_t(1) << ft::NVAR64) - 1;
        std::vector<uint64_t> s;
        for (int k = 1; k <= ft::NCUT64; ++k) s.push_back(~ft::CUTMASK(k) & all);
        return s;
    }
    static std::vector<double> engineValues() {
        std::vector<double> q(65, 0.0);
        for (int v = 1; v <= ft::NVAR64; ++v) q[size_t(v)] = ft::Q64(v);
        return q;
    }
};

TEST_F(EracOrdered, SameBitsAsTheReferenceOnRandomStores) {
    std::mt19937 rng(20261226);
    for (int trial = 0; trial < 400; ++trial) {
        const int nev = 4 + int(rng() % 33);
        const int lo = 1 + int(rng() % 3);
        const int hi = std::min(nev, lo + int(rng() % 4));
        double distinct = 0;  // cut sets of orders lo..hi there are
        for (int k = lo; k <= hi; ++k) distinct += std::tgamma(nev + 1.0) / std::tgamma(k + 1.0) / std::tgamma(nev - k + 1.0);
        const int ncut = 1 + int(rng() % unsigned(std::min(80.0, distinct / 2)));
        const Cuts cuts = randomCuts(rng, nev, ncut, lo, hi);
        const int kind = int(rng() % 3);
        std::vector<double> qe(static_cast<size_t>(nev));
        for (double& x : qe) x = draw(rng, kind);
        const std::string what = "trial " + std::to_string(trial);

        ft::ERACLIMITS.orderedNodes = ft::MAXBDD;
        ft::BDDDROP();
        int16_t st = -1;
        const double v = exact(cuts, qe, st);
        ASSERT_EQ(st, 0) << what;
        const ReferenceDiagram ref(engineSets(), ft::NVAR64);
        ASSERT_EQ(bits(v), bits(ref.value(engineValues()))) << what << ": " << v;
        ASSERT_EQ(ft::BDDNODES(), ref.kept()) << what;

        // The kept diagram evaluated again with other values.
        for (double& x : qe) x = draw(rng, kind);
        const double again = exact(cuts, qe, st);
        ASSERT_EQ(st, 0) << what;
        EXPECT_EQ(bits(again), bits(ref.value(engineValues()))) << what << " again";

        // At the limit the diagram is still built; one node less and the
        // graph of the count gives the value, as when no diagram is allowed.
        ft::ERACLIMITS.orderedNodes = ref.made();
        ft::BDDDROP();
        EXPECT_EQ(bits(exact(cuts, qe, st)), bits(again)) << what << " at the limit";
        EXPECT_EQ(ft::BDDNODES(), ref.kept()) << what << " at the limit";
        ft::ERACLIMITS.orderedNodes = 2;
        ft::BDDDROP();
        const double graph = exact(cuts, qe, st);
        const int graphNodes = ft::BDDNODES();
        ft::ERACLIMITS.orderedNodes = ref.made() - 1;
        ft::BDDDROP();
        EXPECT_EQ(bits(exact(cuts, qe, st)), bits(graph)) << what << " below the limit";
        EXPECT_EQ(ft::BDDNODES(), graphNodes) << what << " below the limit";

        // The decomposition where it is quick.
        if (nev <= 20 && ncut <= 40) {
            const double split = exact(cuts, qe, st, true);
            ASSERT_EQ(st, 0) << what;
            EXPECT_LE(std::abs(again - split), 1e-12 * std::abs(split)) << what << ": " << again << " vs " << split;
        }
    }
}

// Diagrams of more than 65536 nodes are evaluated in slices with a poll
// between them: the same bits as one pass of the reference.
TEST_F(EracOrdered, SameBitsOnDiagramsOfManyNodes) {
    ft::ERACLIMITS.orderedNodes = ft::MAXBDD;
    for (unsigned seed : {2u, 3u}) {
        std::mt19937 rng(seed);
        const Cuts cuts = randomCuts(rng, 44, 120, 2, 3);
        std::vector<double> qe(40);
        for (double& x : qe) x = draw(rng, int(seed % 3));
        ft::BDDDROP();
        int16_t st = -1;
        const double v = exact(cuts, qe, st);
        ASSERT_EQ(st, 0) << seed;
        const ReferenceDiagram ref(engineSets(), ft::NVAR64);
        EXPECT_EQ(bits(v), bits(ref.value(engineValues()))) << seed;
        EXPECT_EQ(ft::BDDNODES(), ref.kept()) << seed;
        EXPECT_GT(ref.kept(), 65536) << seed;
    }
}

}  // namespace
