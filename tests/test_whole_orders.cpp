// Per-gate limits of the bottom-up cut sets (whole-tree library): the order
// and probability limits found on small trees worked by hand, and the
// minimal cut sets within an order and a cut-off on seeded random coherent
// trees of heavily shared events and gates (AND, OR, at-least) against
// brute-force enumeration.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "ftwhole/ftwhole.h"
#include "whole/Budget.h"
#include "whole/GateOrders.h"
#include "whole/Prep.h"
#include "whole_tree_gen.h"

namespace {

using ftw::Op;
using Set = std::vector<std::uint32_t>;

ftw::detail::GateLimits limitsOf(const ftw::Model& m, int order, double cutoff) {
  ftw::detail::Prepared p;
  std::string why;
  EXPECT_EQ(ftw::detail::prepare(m, false, p, why), ftw::Status::Ok) << why;
  ftw::detail::Budget budget(1 << 26);
  ftw::detail::Poller poll(nullptr);
  std::vector<double> q;
  for (std::uint32_t e = 0; e < m.basicCount(); ++e) q.push_back(m.probability(e));
  return ftw::detail::gateLimits(p, order, cutoff, q, budget, poll, UINT64_MAX);
}

// The order limits of every gate after preprocessing, sorted.
std::vector<int> sortedLimits(const ftw::Model& m, int order) {
  std::vector<int> l = limitsOf(m, order, 0.0).order;
  std::sort(l.begin(), l.end());
  return l;
}

TEST(WholeGateOrders, LimitsCountOnlyWhatTheSiblingsAddOutsideTheGate) {
  struct Case {
    const char* what;
    std::function<ftw::Model()> make;
    int order;
    std::vector<int> limits;
  };
  auto ev = [](ftw::Model& m, const char* n) { return m.addBasic(n, 0.1); };
  const Case cases[] = {
      // and(or(a, and(b, c)), d, e): d and e take 2 of 3, the or keeps {a}.
      {"two events beside",
       [&] {
         ftw::Model m;
         auto bc = m.gate("bc"), o = m.gate("o"), top = m.gate("top");
         m.define(bc, Op::And, {ev(m, "b"), ev(m, "c")});
         m.define(o, Op::Or, {ev(m, "a"), bc});
         m.define(top, Op::And, {o, ev(m, "d"), ev(m, "e")});
         m.setTop(top);
         return m;
       },
       3, {1, 1, 3}},
      // and(or(x, y), or(x, z)) has {x}: the shared x adds nothing.
      {"shared event",
       [&] {
         ftw::Model m;
         auto x = ev(m, "x");
         auto g1 = m.gate("g1"), g2 = m.gate("g2"), top = m.gate("top");
         m.define(g1, Op::Or, {x, ev(m, "y")});
         m.define(g2, Op::Or, {x, ev(m, "z")});
         m.define(top, Op::And, {g1, g2});
         m.setTop(top);
         return m;
       },
       1, {1, 1, 1}},
      // Two of (or(a, b), c, d): one more input beside the or.
      {"at least",
       [&] {
         ftw::Model m;
         auto o = m.gate("o"), top = m.gate("top");
         m.define(o, Op::Or, {ev(m, "a"), ev(m, "b")});
         m.define(top, Op::AtLeast, {o, ev(m, "c"), ev(m, "d")}, 2);
         m.setTop(top);
         return m;
       },
       2, {1, 2}},
      // and(or(a, b), or(c, d), or(e, f)): for the first or, the other two
      // are disjoint and each adds one.
      {"disjoint siblings add up",
       [&] {
         ftw::Model m;
         auto o1 = m.gate("o1"), o2 = m.gate("o2"), o3 = m.gate("o3"), top = m.gate("top");
         m.define(o1, Op::Or, {ev(m, "a"), ev(m, "b")});
         m.define(o2, Op::Or, {ev(m, "c"), ev(m, "d")});
         m.define(o3, Op::Or, {ev(m, "e"), ev(m, "f")});
         m.define(top, Op::And, {o1, o2, o3});
         m.setTop(top);
         return m;
       },
       4, {2, 2, 2, 4}},
      // The same where the other two share c: together they add at least one
      // for the first or; for the second the third adds nothing (c).
      {"overlapping siblings count once",
       [&] {
         ftw::Model m;
         auto c = ev(m, "c");
         auto o1 = m.gate("o1"), o2 = m.gate("o2"), o3 = m.gate("o3"), top = m.gate("top");
         m.define(o1, Op::Or, {ev(m, "a"), ev(m, "b")});
         m.define(o2, Op::Or, {c, ev(m, "d")});
         m.define(o3, Op::Or, {c, ev(m, "f")});
         m.define(top, Op::And, {o1, o2, o3});
         m.setTop(top);
         return m;
       },
       4, {3, 3, 3, 4}},
  };
  for (const Case& c : cases) EXPECT_EQ(sortedLimits(c.make(), c.order), c.limits) << c.what;
  // An order that holds every event, and no order, restrict nothing.
  EXPECT_TRUE(sortedLimits(cases[0].make(), 5).empty());
  EXPECT_TRUE(sortedLimits(cases[0].make(), -1).empty());
  // Without room for their tables there are none, and no failure.
  ftw::detail::Prepared p;
  std::string why;
  ASSERT_EQ(ftw::detail::prepare(cases[0].make(), false, p, why), ftw::Status::Ok);
  ftw::detail::Budget tiny(8);
  ftw::detail::Poller poll(nullptr);
  std::vector<double> q(5, 0.1);
  ftw::detail::GateLimits none = ftw::detail::gateLimits(p, 3, 1e-3, q, tiny, poll, UINT64_MAX);
  EXPECT_TRUE(none.order.empty() && none.cutoff.empty());
  EXPECT_EQ(tiny.used(), 0u);
}

TEST(WholeGateOrders, CutOffOfAGateIsTheTopsOverWhatTheSiblingsAddAtMost) {
  // and(or(a, and(b, c)), d, e), with p(d) = 0.1 and p(e) = 0.2 and the shared
  // b also under the or: and(or(a, and(b, c)), or(b, d)).
  ftw::Model m;
  auto a = m.addBasic("a", 0.5), b = m.addBasic("b", 0.3), c = m.addBasic("c", 0.4), d = m.addBasic("d", 0.1),
       e = m.addBasic("e", 0.2);
  auto bc = m.gate("bc"), o = m.gate("o"), bd = m.gate("bd"), top = m.gate("top");
  m.define(bc, Op::And, {b, c});
  m.define(o, Op::Or, {a, bc});
  m.define(bd, Op::Or, {b, d});
  m.define(top, Op::And, {o, bd, e});
  m.setTop(top);
  ftw::detail::GateLimits l = limitsOf(m, -1, 1e-3);
  EXPECT_TRUE(l.order.empty());
  std::vector<double> got = l.cutoff;
  std::sort(got.begin(), got.end());
  // top: 1e-3; o and bc: e adds 0.2 and or(b, d) nothing (b is under o):
  // 1e-3 / 0.2; or(b, d): the or adds at most 0.5 (a) and e 0.2, apart.
  std::vector<double> want = {1e-3, 1e-3 / (0.5 * 0.2), 1e-3 / 0.2, 1e-3 / 0.2};
  std::sort(want.begin(), want.end());
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-8 * want[i]) << i;
}

// A random coherent tree over few events: every gate's inputs drawn from
// all events and earlier gates, so that both are shared everywhere.
struct Tree {
  struct G {
    Op op;
    int k = 0;
    std::vector<int> in;  // < events: event; else gate in - events
  };
  int events = 0;
  std::vector<double> p;
  std::vector<G> gates;  // the last is the top

  bool eval(std::uint32_t x, std::vector<char>& v) const {
    v.assign(gates.size(), 0);
    for (std::size_t g = 0; g < gates.size(); ++g) {
      int t = 0;
      for (int i : gates[g].in) t += i < events ? int((x >> i) & 1u) : v[std::size_t(i - events)];
      int n = int(gates[g].in.size());
      v[g] = gates[g].op == Op::And ? t == n : gates[g].op == Op::Or ? t > 0 : t >= gates[g].k;
    }
    return v.back();
  }

  ftw::Model model() const {
    ftw::Model m;
    std::vector<ftw::Ref> r;
    for (int e = 0; e < events; ++e) r.push_back(m.addBasic("e" + std::to_string(e), p[std::size_t(e)]));
    for (std::size_t g = 0; g < gates.size(); ++g) r.push_back(m.gate("g" + std::to_string(g)));
    for (std::size_t g = 0; g < gates.size(); ++g) {
      std::vector<ftw::Ref> in;
      for (int i : gates[g].in) in.push_back(r[std::size_t(i)]);
      m.define(r[std::size_t(events) + g], gates[g].op, in, gates[g].k);
    }
    m.setTop(r.back());
    return m;
  }
};

Tree sharedTree(std::mt19937& rng) {
  Tree t;
  t.events = 6 + int(rng() % 9);
  std::uniform_real_distribution<double> up(0.02, 0.5);
  for (int e = 0; e < t.events; ++e) t.p.push_back(up(rng));
  int ngates = 3 + int(rng() % 12);
  for (int g = 0; g < ngates; ++g) {
    Tree::G d;
    std::uint32_t r = rng() % 5;
    d.op = r < 2 ? Op::And : r < 4 ? Op::Or : Op::AtLeast;
    int n = 2 + int(rng() % 4);
    std::set<int> in;
    while (int(in.size()) < n) {
      bool gate = g > 0 && rng() % 2 == 0;
      in.insert(gate ? t.events + int(rng() % std::uint32_t(g)) : int(rng() % std::uint32_t(t.events)));
    }
    d.in.assign(in.begin(), in.end());
    if (d.op == Op::AtLeast) d.k = 2 + int(rng() % std::uint32_t(n - 1));
    t.gates.push_back(d);
  }
  return t;
}

// Minimal cut sets by enumeration (the tree is monotone).
std::set<Set> bruteMinimal(const Tree& t) {
  std::vector<char> table(std::size_t(1) << t.events), v;
  for (std::uint32_t x = 0; x < table.size(); ++x) table[x] = t.eval(x, v);
  std::set<Set> out;
  for (std::uint32_t x : wt::minimalTruePoints(table, t.events)) {
    Set s;
    for (int e = 0; e < t.events; ++e)
      if ((x >> e) & 1u) s.push_back(std::uint32_t(e));
    out.insert(s);
  }
  return out;
}

TEST(WholeGateOrders, CutSetsWithinTheOrderOfSharedTreesMatchBruteForce) {
  std::mt19937 rng(22);
  for (int trial = 0; trial < 400; ++trial) {
    Tree t = sharedTree(rng);
    std::set<Set> all = bruteMinimal(t);
    ftw::Model model = t.model();
    for (int order = 0; order <= 5; ++order)
      for (double cutoff : {0.0, 2e-3, 2e-2}) {
        std::set<Set> want;
        for (const Set& s : all) {
          double q = 1;
          for (std::uint32_t e : s) q *= t.p[e];
          if ((order == 0 || int(s.size()) <= order) && q >= cutoff * (1 + 1e-9)) want.insert(s);
        }
        for (bool modules : {true, false}) {
          std::string what = "tree " + std::to_string(trial) + " order " + std::to_string(order) + " cutoff " +
                             std::to_string(cutoff) + (modules ? " modules" : "");
          ftw::Options opt;
          opt.order = order;
          opt.cutoff = cutoff;
          opt.modules = modules;
          opt.method = ftw::Options::Method::BottomUp;
          ftw::Analysis a(model, opt);
          ftw::CutSetResult r;
          ASSERT_EQ(a.cutSets(r), ftw::Status::Ok) << what << ": " << a.message();
          EXPECT_EQ(r.count.value, want.size()) << what;
          std::set<Set> got;
          ASSERT_EQ(a.streamCutSets([&](std::span<const ftw::Literal> set) {
                      Set s;
                      for (const ftw::Literal& l : set) s.push_back(l.event);
                      std::sort(s.begin(), s.end());
                      got.insert(s);
                      return true;
                    }),
                    ftw::Status::Ok);
          ASSERT_EQ(got, want) << what;
        }
      }
  }
}

}  // namespace
