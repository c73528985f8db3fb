// The whole-tree library where the BDD of a tree does not fit its bounded
// attempts: the bounds from the gates, the exact probability of the union
// of the cut sets found and the bound on the sets truncated, the ANDs of
// inputs that share events bounded by conditioning on them, each checked
// against brute force over the event states of small seeded trees; a
// generated tree of a thousand events answered with bounds; and a cancel
// raised at random moments of heavy runs answered within 100 ms.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "ftwhole/ftwhole.h"
#include "whole/Strategy.h"
#include "whole_tree_gen.h"

namespace {

using ftw::Op;
namespace d = ftw::detail;

// A small tree in its own form: gate g's inputs are events (>= 0) or
// earlier gates (kGate + g), possibly negated (the gate Not of one input).
struct Tree {
  static constexpr int kGate = 1000;
  struct G {
    Op op;
    std::vector<int> in;
    int k = 0;
  };
  int events = 0;
  std::vector<double> p;
  std::vector<G> gates;  // the last is the top

  bool eval(std::uint32_t x) const {
    std::vector<char> v(gates.size());
    for (std::size_t g = 0; g < gates.size(); ++g) {
      int t = 0, n = int(gates[g].in.size());
      for (int i : gates[g].in) t += i >= kGate ? v[std::size_t(i - kGate)] : int((x >> i) & 1u);
      const G& d = gates[g];
      v[g] = d.op == Op::And ? t == n : d.op == Op::Or ? t > 0 : d.op == Op::Not ? t == 0 : t >= d.k;
    }
    return v.back();
  }
  double weight(std::uint32_t x) const {
    double w = 1;
    for (int e = 0; e < events; ++e) w *= (x >> e) & 1u ? p[std::size_t(e)] : 1 - p[std::size_t(e)];
    return w;
  }
  double exact() const {
    double s = 0;
    for (std::uint32_t x = 0; x < (1u << events); ++x)
      if (eval(x)) s += weight(x);
    return s;
  }
  ftw::Model model() const {
    ftw::Model m;
    std::vector<ftw::Ref> ev, gr(gates.size());
    for (int e = 0; e < events; ++e) ev.push_back(m.addBasic("e" + std::to_string(e), p[std::size_t(e)]));
    for (std::size_t g = 0; g < gates.size(); ++g) gr[g] = m.gate("g" + std::to_string(g));
    for (std::size_t g = 0; g < gates.size(); ++g) {
      std::vector<ftw::Ref> in;
      for (int i : gates[g].in) in.push_back(i >= kGate ? gr[std::size_t(i - kGate)] : ev[std::size_t(i)]);
      m.define(gr[g], gates[g].op, in, gates[g].k);
    }
    m.setTop(gr.back());
    return m;
  }
};

// Gates of 2 to 4 inputs over events and earlier gates; `shared`: inputs
// drawn again and again, else each event and gate used once (a tree).
Tree randomTree(std::mt19937& rng, int events, bool shared, bool negations) {
  Tree t;
  t.events = events;
  std::uniform_real_distribution<double> up(0.01, 0.7);
  for (int e = 0; e < events; ++e) t.p.push_back(up(rng));
  std::vector<int> free;  // unused events and gates (a tree)
  for (int e = 0; e < events; ++e) free.push_back(e);
  std::shuffle(free.begin(), free.end(), rng);
  while (true) {
    Tree::G g;
    std::uint32_t r = rng() % 10;
    std::size_t n = 2 + rng() % 3;
    if (negations && r == 0) g.op = Op::Not, n = 1;
    else g.op = r < 4 ? Op::And : r < 8 ? Op::Or : Op::AtLeast;
    if (shared) {
      int gs = int(t.gates.size());
      for (std::size_t i = 0; i < n; ++i)
        g.in.push_back(gs > 0 && rng() % 2 ? Tree::kGate + int(rng() % std::uint32_t(gs)) : int(rng() % std::uint32_t(events)));
      if (gs > 0) g.in.back() = Tree::kGate + gs - 1;  // every gate reaches the top
      if (t.gates.size() + 1 >= std::size_t(events)) {
        if (g.op == Op::AtLeast) g.k = 1 + int(rng() % n);
        t.gates.push_back(g);
        break;
      }
    } else {
      if (free.size() == 1) break;
      n = std::min(n, free.size());
      if (g.op == Op::Not) n = 1;
      for (std::size_t i = 0; i < n; ++i) {
        std::size_t j = rng() % free.size();
        g.in.push_back(free[j]);
        free.erase(free.begin() + std::ptrdiff_t(j));
      }
      free.push_back(Tree::kGate + int(t.gates.size()));
    }
    if (g.op == Op::AtLeast) g.k = 1 + int(rng() % g.in.size());
    t.gates.push_back(g);
  }
  return t;
}

d::Prepared prepared(const ftw::Model& m) {
  d::Prepared pr;
  std::string why;
  EXPECT_EQ(d::prepare(m, true, pr, why), ftw::Status::Ok) << why;
  return pr;
}

TEST(WholeStrategy, BoundsFromTheGatesHoldTheExactProbability) {
  // With shared events and negations the bounds bracket the probability,
  // with every support kept and with none; on a tree they are exact.
  struct Case {
    const char* name;
    bool shared, negations;
    std::uint64_t supports;
    bool exact;
  } cases[] = {{"shared", true, false, 1u << 20, false},
               {"shared, no supports kept", true, false, 0, false},
               {"shared with negations", true, true, 1u << 20, false},
               {"tree", false, false, 1u << 20, true},
               {"tree with negations", false, true, 1u << 20, true}};
  std::mt19937 rng(4242);
  for (const Case& c : cases) {
    for (int trial = 0; trial < 300; ++trial) {
      Tree t = randomTree(rng, 3 + int(rng() % 10), c.shared, c.negations);
      ftw::Model m = t.model();
      d::Prepared pr = prepared(m);
      d::Poller poll(nullptr);
      d::Bounds b = d::treeBounds(pr, t.p, poll, c.supports);
      double want = t.exact();
      SCOPED_TRACE(std::string(c.name) + " #" + std::to_string(trial));
      EXPECT_LE(b.lower, want + 1e-12);
      EXPECT_GE(b.upper, want - 1e-12);
      if (c.exact) {
        EXPECT_NEAR(b.lower, want, 1e-12);
        EXPECT_NEAR(b.upper, want, 1e-12);
      }
    }
  }
}

// Alternating AND/OR levels of 2 to 4 inputs with an extra input now and
// then drawn from any event or lower gate, as the large generated trees.
Tree levelTree(std::mt19937& rng, int events) {
  Tree t;
  t.events = events;
  std::uniform_real_distribution<double> up(0.01, 0.5);
  std::vector<int> level, all;
  for (int e = 0; e < events; ++e) t.p.push_back(up(rng)), level.push_back(e), all.push_back(e);
  for (bool isAnd = true; level.size() > 1 || t.gates.empty(); isAnd = !isAnd) {
    std::shuffle(level.begin(), level.end(), rng);
    std::vector<int> next;
    for (std::size_t i = 0; i < level.size();) {
      Tree::G g;
      g.op = isAnd ? Op::And : Op::Or;
      for (std::size_t k = 0, n = 2 + rng() % 3; k < n && i < level.size(); ++k) g.in.push_back(level[i++]);
      if (rng() % 2 == 0 || g.in.size() < 2) g.in.push_back(all[rng() % all.size()]);
      next.push_back(Tree::kGate + int(t.gates.size()));
      all.push_back(next.back());
      t.gates.push_back(g);
    }
    level = next;
  }
  return t;
}

TEST(WholeStrategy, SharedEventsOfAnAndAreConditionedOut) {
  // (a b + c)(a d + e): the inputs share a alone, so given a they are
  // independent: P = p_a P(b + c) P(d + e) + (1 - p_a) P(c) P(e), the
  // bounds exact (either input's own bound is far above).
  Tree t;
  t.events = 5;
  t.p = {0.1, 0.1, 0.1, 0.1, 0.1};  // a b c d e
  const int G = Tree::kGate;
  t.gates = {{Op::And, {0, 1}}, {Op::Or, {G + 0, 2}}, {Op::And, {0, 3}},
             {Op::Or, {G + 2, 4}}, {Op::And, {G + 1, G + 3}}};
  ftw::Model m = t.model();
  d::Prepared pr = prepared(m);
  d::Poller poll(nullptr);
  d::Bounds b = d::treeBounds(pr, t.p, poll, 1u << 20);
  const double either = 0.1 + 0.1 - 0.01, want = 0.1 * either * either + 0.9 * 0.1 * 0.1;
  EXPECT_NEAR(t.exact(), want, 1e-15);
  EXPECT_NEAR(b.upper, want, 1e-15);
  EXPECT_NEAR(b.lower, want, 1e-15);

  // Trees of levels as the generated ones: the bounds bracket the exact
  // probability across seeds.
  std::mt19937 rng(9090);
  for (int trial = 0; trial < 300; ++trial) {
    Tree lt = levelTree(rng, 4 + int(rng() % 11));
    ftw::Model lm = lt.model();
    d::Prepared lp = prepared(lm);
    d::Bounds lb = d::treeBounds(lp, lt.p, poll, 1u << 20);
    double want = lt.exact();
    SCOPED_TRACE("levels #" + std::to_string(trial));
    EXPECT_LE(lb.lower, want * (1 + 1e-12) + 1e-300);
    EXPECT_GE(lb.upper, want * (1 - 1e-12));
  }
}

// The minimal cut sets of a coherent tree by brute force: the minimal
// states (as event masks) where it is true.
std::vector<std::uint32_t> minimalCutSets(const Tree& t) {
  std::vector<std::uint32_t> out;
  for (std::uint32_t x = 0; x < (1u << t.events); ++x) {
    if (!t.eval(x)) continue;
    bool minimal = true;
    for (int e = 0; e < t.events && minimal; ++e)
      if ((x >> e) & 1u) minimal = !t.eval(x & ~(1u << e));
    if (minimal) out.push_back(x);
  }
  return out;
}

double setProbability(const Tree& t, std::uint32_t set) {
  double w = 1;
  for (int e = 0; e < t.events; ++e)
    if ((set >> e) & 1u) w *= t.p[std::size_t(e)];
  return w;
}

TEST(WholeStrategy, CutSetsFoundAndTruncatedBoundTheProbability) {
  // Truncated by order and by cut-off: the exact probability of the union
  // of the sets found (a lower bound), the number of minimal cut sets and
  // the largest probability of one dropped (whose product bounds the rest).
  std::mt19937 rng(777);
  struct Trunc {
    int order;
    double cutoff;
  } truncs[] = {{0, 0.0}, {2, 0.0}, {0, 0.05}, {3, 0.01}};
  for (int trial = 0; trial < 300; ++trial) {
    Tree t = randomTree(rng, 3 + int(rng() % 10), true, false);
    ftw::Model m = t.model();
    d::Prepared pr = prepared(m);
    std::vector<std::uint32_t> all = minimalCutSets(t);
    EXPECT_GE(d::cutSetCountBound(pr), double(all.size()));
    for (const Trunc& tr : truncs) {
      SCOPED_TRACE("#" + std::to_string(trial) + " order " + std::to_string(tr.order) + " cutoff " +
                   std::to_string(tr.cutoff));
      d::Budget budget(1u << 30);
      d::Poller poll(nullptr);
      std::vector<double> varP(pr.levels, 1.0);
      std::vector<ftw::Literal> varLit(pr.levels);
      for (std::uint32_t l = 0; l < pr.levels; ++l)
        if (pr.levelEvent[l] != UINT32_MAX) {
          varP[l] = t.p[pr.levelEvent[l]];
          varLit[l] = ftw::Literal{pr.levelEvent[l], false};
        }
      d::Zbdd z(budget, poll, 1024, varP, varLit, tr.order > 0 ? tr.order : -1, tr.cutoff);
      d::Fam f = d::coherentCutSets(z, pr);
      std::set<std::uint32_t> found;
      z.stream(f, [&](std::span<const ftw::Literal> s) {
        std::uint32_t mask = 0;
        for (const ftw::Literal& l : s) mask |= 1u << l.event;
        found.insert(mask);
        return true;
      });
      // The union of the sets found, by brute force over the states.
      double want = 0;
      for (std::uint32_t x = 0; x < (1u << t.events); ++x)
        for (std::uint32_t s : found)
          if ((x & s) == s) {
            want += t.weight(x);
            break;
          }
      double got = -1;
      ASSERT_TRUE(d::unionProbability(z, f, pr, t.p, budget, poll, d::Attempt{1u << 24, 1u << 20}, got));
      EXPECT_NEAR(got, want, 1e-12);
      double tau = d::droppedSetBound(pr, t.p, tr.order, tr.cutoff);
      for (std::uint32_t s : all)
        if (!found.count(s)) {
          EXPECT_LE(setProbability(t, s), tau * (1 + 1e-12)) << "dropped set " << s;
        }
    }
  }
}


TEST(WholeStrategy, LargeGeneratedTreeGetsBoundsThatSayWhatWasTruncated) {
  ftw::Model m = wt::generatedTree(1000, 2026);
  ftw::Options o;
  o.order = 0;
  o.cutoff = 1e-12;
  o.memory = 512u << 20;
  ftw::Analysis a(m, o);
  ftw::ProbabilityResult r;
  ASSERT_EQ(a.probability(r), ftw::Status::Ok) << a.message();
  EXPECT_FALSE(r.exact);
  EXPECT_GT(r.lower, 0.0);
  EXPECT_LE(r.lower, r.value);
  EXPECT_LE(r.value, r.upper);
  EXPECT_LT(r.upper, 1e-3);
  EXPECT_NE(r.truncation.find("stopped"), std::string::npos) << r.truncation;
  EXPECT_NE(r.truncation.find("cut-off"), std::string::npos) << r.truncation;
  // No set reaches the cut-off: the lower bound is the union of sets below
  // it, taken for the bounds only (none listed or counted), and the bounds
  // are within a factor 10^6 (the gates' conditioned ANDs above).
  EXPECT_NE(r.truncation.find("bounds only"), std::string::npos) << r.truncation;
  EXPECT_LT(r.upper, 1e6 * r.lower);
  ftw::CutSetResult cs;
  ASSERT_EQ(a.cutSets(cs), ftw::Status::Ok);
  EXPECT_EQ(cs.count.value, 0u);
  EXPECT_TRUE(cs.top.empty());
  // Again: the same bounds; another probability vector: no unbounded
  // attempt behind the same answer.
  ftw::ProbabilityResult again;
  ASSERT_EQ(a.probability(again), ftw::Status::Ok);
  EXPECT_EQ(again.lower, r.lower);
  EXPECT_EQ(again.upper, r.upper);
  EXPECT_EQ(again.truncation, r.truncation);
  std::vector<double> p(m.basicCount());
  for (std::uint32_t e = 0; e < p.size(); ++e) p[e] = m.probability(e) / 2;
  double q = -1;
  EXPECT_EQ(a.probability(p, q), ftw::Status::BudgetExhausted);
  EXPECT_NE(a.message().find("bounded attempt"), std::string::npos) << a.message();
}

TEST(WholeStrategy, CutSetsBeyondTheirBoundOfWorkLeaveTheCheapBounds) {
  // No cut-off and no order limit: the cut sets would take the whole
  // budget; they stop at their bound of work, and the bounds of the gates
  // and of the cut-back diagrams stand, saying so.
  ftw::Model m = wt::generatedTree(1000, 2026);
  ftw::Options o;
  o.order = 0;
  o.memory = 512u << 20;
  ftw::Analysis a(m, o);
  ftw::ProbabilityResult r;
  ASSERT_EQ(a.probability(r), ftw::Status::Ok) << a.message();
  EXPECT_FALSE(r.exact);
  EXPECT_GT(r.lower, 0.0);
  EXPECT_LE(r.lower, r.value);
  EXPECT_LE(r.value, r.upper);
  EXPECT_LT(r.upper, 1e-3);
  EXPECT_NE(r.truncation.find("the cut sets stopped at their bound of work"), std::string::npos) << r.truncation;
}

using Clock = std::chrono::steady_clock;

// One heavy call, cancelled `after` its start: the time from the cancel
// to the call's answer (negative when it finished before).
double cancelLatency(const ftw::Model& m, int call, std::chrono::microseconds after, ftw::Status& st) {
  std::atomic<bool> stop{false};
  std::atomic<std::int64_t> raised{0};
  ftw::Options o;
  o.order = 0;
  o.cutoff = call == 1 ? 0.0 : 1e-12;
  o.memory = 512u << 20;
  o.progress = [&](const ftw::Progress&) { return !stop.load(); };
  ftw::Analysis a(m, o);
  std::atomic<bool> done{false};
  std::thread raiser([&] {
    auto until = Clock::now() + after;
    while (!done.load() && Clock::now() < until) std::this_thread::sleep_for(std::chrono::microseconds(200));
    if (done.load()) return;
    raised = Clock::now().time_since_epoch().count();
    stop = true;
  });
  ftw::ProbabilityResult pr;
  ftw::CutSetResult cr;
  std::vector<ftw::Importance> imp;
  st = call == 0 ? a.probability(pr) : call == 1 ? a.cutSets(cr) : a.importance(imp);
  auto end = Clock::now().time_since_epoch().count();
  done = true;
  raiser.join();
  if (!stop.load()) return -1.0;
  return double(end - raised.load()) * Clock::period::num / Clock::period::den;
}

TEST(WholeStrategy, CancelIsAnsweredWithin100Milliseconds) {
  // Probability, cut sets without a cut-off and importance on generated
  // trees, cancelled at random moments; each cancel is retried up to three
  // times (a loaded machine may hold the thread), the best of them counts.
  ftw::Model probable = wt::generatedTree(1000, 2026);
  ftw::Model many = wt::generatedTree(300, 7);
  std::mt19937 rng(99);
  int answered = 0;
  for (int i = 0; i < 5; ++i) {
    int call = i % 3;
    const ftw::Model& m = call == 1 ? many : probable;
    auto after = std::chrono::microseconds(20000 + rng() % 400000);
    double best = 1e9;
    for (int tries = 0; tries < 3 && best > 0.1; ++tries) {
      ftw::Status st;
      double l = cancelLatency(m, call, after, st);
      if (l < 0) continue;  // finished before the cancel
      EXPECT_EQ(st, ftw::Status::Cancelled) << "call " << call;
      best = std::min(best, l);
    }
    if (best == 1e9) continue;
    ++answered;
    EXPECT_LE(best, 0.1) << "call " << call << " cancelled after " << after.count() << " us";
  }
  EXPECT_GT(answered, 0);
}

}  // namespace
