// Differential tests of the whole-tree library (ftwhole) on seeded random
// trees with every MEF connective: the exact probability and importance
// against a truth table, minimal cut sets and prime implicants against
// brute-force enumeration of the truth table, with order and probability
// truncation; bounds from cut-back diagrams; model validation, budget and
// cancellation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "ftwhole/ftwhole.h"
#include "whole/Bound.h"
#include "whole/Prep.h"
#include "whole_tree_gen.h"

namespace {

using ftw::Op;

// A random tree kept in its own form, evaluated directly (independently of
// the library's preprocessing).
struct Tree {
  // One gate with its inputs in coded form. The limits min and max matter to AtLeast, which reads
  // only min, and to Cardinality, which reads both.
  struct G {
    Op op;
    std::vector<int> in;  // >= 0: event; >= kGate: gate; -1 true, -2 false, -3 - h: house h
    int min = 0, max = 0;
  };
  // Offset that keeps gate inputs apart from event inputs, so a tree must have fewer than 1000
  // events. The generators here stay at 32 or below.
  static constexpr int kGate = 1000;
  int events = 0;
  std::vector<double> p;
  std::vector<bool> house;
  std::vector<G> gates;  // the last is the top; inputs are earlier gates

  // Bit i of x is the state of event i. One pass in list order is enough, because a gate's inputs
  // stand before it. The caller lends v as a buffer for the gate values, and the last one is the
  // result.
  bool eval(std::uint32_t x, std::vector<char>& v) const {
    v.resize(gates.size());
    for (std::size_t g = 0; g < gates.size(); ++g) {
      const G& d = gates[g];
      int n = 0, t = 0;
      // Eight places are enough for the random trees, whose gates have at most four inputs.
      char in[8];
      for (int i : d.in) {
        // Decodes an input: 1002 reads the value of gate 2, 4 reads bit 4 of x, and -4 reads
        // house[1], since -3 - (-4) = 1.
        bool b = i >= kGate ? v[i - kGate] : i >= 0 ? ((x >> i) & 1u) : i == -1 ? true : i == -2 ? false : bool(house[-3 - i]);
        in[n++] = b;
        t += b;
      }
      bool r = false;
      switch (d.op) {
        case Op::And: r = t == n; break;
        case Op::Or: r = t > 0; break;
        case Op::Nand: r = t != n; break;
        case Op::Nor: r = t == 0; break;
        case Op::Not: r = !in[0]; break;
        case Op::Null: r = in[0]; break;
        // With more than two inputs this is odd parity: three true inputs give true, two give
        // false.
        case Op::Xor: r = t % 2 == 1; break;
        case Op::Iff: r = in[0] == in[1]; break;
        case Op::Imply: r = !in[0] || in[1]; break;
        case Op::AtLeast: r = t >= d.min; break;
        // Both limits are inclusive, so min = 0 lets the gate be true with no true input.
        case Op::Cardinality: r = t >= d.min && t <= d.max; break;
      }
      v[g] = r;
    }
    return v.back();
  }

  // Holds the top's value for each of the 2^events states, indexed by the state's bits. It doubles
  // with each event, 16384 entries at 14, so the tests with larger trees do without it.
  std::vector<char> table() const {
    std::vector<char> t(std::size_t(1) << events), v;
    for (std::uint32_t x = 0; x < t.size(); ++x) t[x] = eval(x, v);
    return t;
  }

  // Builds the same tree through the library's interface. Events are added in index order, because
  // the tests use an event's index to read importances and literals back.
  ftw::Model model() const {
    ftw::Model m;
    std::vector<ftw::Ref> ev, hs;
    for (int e = 0; e < events; ++e) ev.push_back(m.addBasic("e" + std::to_string(e), p[e]));
    for (std::size_t h = 0; h < house.size(); ++h) hs.push_back(m.addHouse("h" + std::to_string(h), house[h]));
    // Gates named first from the top down, so that inputs are forward references.
    std::vector<ftw::Ref> gr(gates.size());
    // The test comes before the decrement, so the unsigned index runs from the last gate down to 0
    // and the loop ends without using a wrapped value.
    for (std::size_t g = gates.size(); g-- > 0;) gr[g] = m.gate("g" + std::to_string(g));
    for (std::size_t g = 0; g < gates.size(); ++g) {
      std::vector<ftw::Ref> in;
      for (int i : gates[g].in)
        in.push_back(i >= kGate ? gr[i - kGate] : i >= 0 ? ev[i] : i == -1 ? ftw::Model::constant(true) : i == -2 ? ftw::Model::constant(false) : hs[-3 - i]);
      m.define(gr[g], gates[g].op, in, gates[g].min, gates[g].max);
    }
    m.setTop(gr.back());
    return m;
  }
};

// Draws a reproducible tree: the same generator state gives the same tree. Adding or moving a draw
// changes the later trees too, and with them the case counts that some tests demand. A gate may
// repeat an input, and an earlier gate may end up feeding nothing.
Tree randomTree(std::mt19937& rng, int events, bool coherent) {
  Tree t;
  t.events = events;
  // The range stays clear of 0 and 1, which lets the importance test divide by both p and 1 - p.
  std::uniform_real_distribution<double> up(0.01, 0.6);
  for (int e = 0; e < events; ++e) t.p.push_back(up(rng));
  t.house = {true, false};
  // Gives 2 to events + 1 gates, for example 2 to 6 for five events.
  int ngates = 2 + int(rng() % std::uint32_t(events));
  // And and Or stand twice in the coherent list, so each is drawn about twice as often as AtLeast.
  // None of the three can make the top fall when an event turns true.
  std::vector<Op> ops = coherent ? std::vector<Op>{Op::And, Op::Or, Op::AtLeast, Op::And, Op::Or}
                                 : std::vector<Op>{Op::And, Op::Or, Op::AtLeast, Op::Not, Op::Xor, Op::Nand, Op::Nor,
                                                   Op::Iff, Op::Imply, Op::Cardinality, Op::Null};
  for (int g = 0; g < ngates; ++g) {
    Tree::G d;
    d.op = ops[rng() % ops.size()];
    // Not and Null take one input, Iff and Imply two, and the others 2 to 4, matching what eval
    // reads.
    int n = d.op == Op::Not || d.op == Op::Null ? 1 : d.op == Op::Iff || d.op == Op::Imply ? 2 : 2 + int(rng() % 3);
    for (int i = 0; i < n; ++i) {
      // Of the 20 values, 0 gives a constant, 1 a house event, 2 to 8 an earlier gate and the rest
      // a basic event. The first gate has no earlier one, so there 2 to 8 give events too.
      std::uint32_t r = rng() % 20;
      if (r == 0) d.in.push_back(-1 - int(rng() % 2));
      else if (r == 1) d.in.push_back(-3 - int(rng() % 2));
      else if (g > 0 && r < 9) d.in.push_back(Tree::kGate + int(rng() % std::uint32_t(g)));
      else d.in.push_back(int(rng() % std::uint32_t(events)));
    }
    // k lies between 1 and n, so the model check has no reason to refuse the gate.
    if (d.op == Op::AtLeast) d.min = 1 + int(rng() % std::uint32_t(n));
    if (d.op == Op::Cardinality) {
      // Keeps 0 <= min <= max <= n. With n = 3 and min = 2, max is drawn from 2 and 3.
      d.min = int(rng() % std::uint32_t(n + 1));
      d.max = d.min + int(rng() % std::uint32_t(n + 1 - d.min));
    }
    t.gates.push_back(d);
  }
  return t;
}

// Adds the weights of the states in which the top is true, taking the events as independent. For
// an AND of 0.5 and 0.25 only state 3 counts, giving 0.125. The table must have 2^p.size()
// entries.
double probabilityOf(const std::vector<char>& table, const std::vector<double>& p) {
  double s = 0;
  for (std::uint32_t x = 0; x < table.size(); ++x) {
    if (!table[x]) continue;
    double w = 1;
    for (std::size_t e = 0; e < p.size(); ++e) w *= (x >> e) & 1u ? p[e] : 1 - p[e];
    s += w;
  }
  return s;
}

// The relative part governs ordinary values; the absolute 1e-12 keeps the check usable when the
// wanted value is 0 or close to it.
void expectClose(double want, double got, const std::string& what) {
  EXPECT_NEAR(want, got, 1e-12 + 1e-9 * std::fabs(want)) << what;
}

// Every third tree is coherent, the others draw from all connectives. One Analysis serves the
// probability, the importances and the re-evaluation of a tree.
TEST(WholeProbability, ExactProbabilityAndImportanceMatchTheTruthTable) {
  std::mt19937 rng(20261226);
  for (int trial = 0; trial < 2000; ++trial) {
    Tree t = randomTree(rng, 2 + int(rng() % 11), trial % 3 == 0);
    std::string what = "tree " + std::to_string(trial);
    std::vector<char> table = t.table();
    double want = probabilityOf(table, t.p);
    ftw::Analysis a(t.model());
    ftw::ProbabilityResult r;
    ASSERT_EQ(a.probability(r), ftw::Status::Ok) << what << ": " << a.message();
    EXPECT_TRUE(r.exact);
    expectClose(want, r.value, what);

    std::vector<ftw::Importance> imp;
    ASSERT_EQ(a.importance(imp), ftw::Status::Ok) << what;
    // There must be an entry for each event, even one that no gate leading to the top uses.
    ASSERT_EQ(imp.size(), std::size_t(t.events));
    // P(top | e) and P(top | not e) of every event in one pass over the table.
    std::vector<double> p1(t.events, 0.0), p0(t.events, 0.0);
    for (std::uint32_t x = 0; x < table.size(); ++x) {
      if (!table[x]) continue;
      double w = 1;
      for (int e = 0; e < t.events; ++e) w *= (x >> e) & 1u ? t.p[e] : 1 - t.p[e];
      for (int e = 0; e < t.events; ++e) {
        // The weight w contains the factor of e's own state. Dividing it out turns the sum of
        // joint probabilities into one conditional on e being true, or on e being false in the
        // other branch.
        if ((x >> e) & 1u) p1[e] += w / t.p[e];
        else p0[e] += w / (1 - t.p[e]);
      }
    }
    for (int e = 0; e < t.events; ++e) {
      std::string w = what + " event " + std::to_string(e);
      // The difference can be negative in a tree that is not coherent, so the sign is compared
      // too.
      expectClose(p1[e] - p0[e], imp[e].birnbaum, w + " birnbaum");
      // The other measures divide by the top's probability, which is 0 for a tree that reduces to
      // false. For an AND of 0.5 and 0.25, the first event has p1 = 0.25 and p0 = 0, giving raw 2
      // and dif, criticality and Fussell-Vesely 1.
      if (want > 1e-9) {
        expectClose(p1[e] / want, imp[e].raw, w + " raw");
        expectClose(t.p[e] * p1[e] / want, imp[e].dif, w + " dif");
        expectClose((p1[e] - p0[e]) * t.p[e] / want, imp[e].criticality, w + " criticality");
        expectClose((want - p0[e]) / want, imp[e].fussellVesely, w + " fussell-vesely");
        if (p0[e] > 1e-9) expectClose(want / p0[e], imp[e].rrw, w + " rrw");
        // If the top cannot occur without e, the ratio has a zero divisor and must be reported as
        // infinity. Values between 0 and 1e-9 are not compared.
        if (p0[e] == 0.0) {
          EXPECT_TRUE(std::isinf(imp[e].rrw)) << w;
        }
      }
    }

    // A new probability vector without building again.
    std::vector<double> q = t.p;
    // The truth table does not depend on the probabilities, so it still gives the wanted value for
    // the new vector.
    for (double& x : q) x = std::uniform_real_distribution<double>(0, 1)(rng);
    double got = -1;
    ASSERT_EQ(a.probability(q, got), ftw::Status::Ok);
    expectClose(probabilityOf(table, q), got, what + " re-evaluated");
  }
}

// Two random trees over disjoint events under one random gate: each is an
// independent module of the whole.
Tree modularTree(std::mt19937& rng, bool coherent) {
  // Each part has 2 to 16 events, so the whole has at most 32. That is too many for a truth table.
  Tree a = randomTree(rng, 2 + int(rng() % 15), coherent), b = randomTree(rng, 2 + int(rng() % 15), coherent);
  // Starting from a copy of the first part also keeps its house events. Both parts have the same
  // two, so house inputs of the second need no shift.
  Tree t = a;
  t.events = a.events + b.events;
  t.p.insert(t.p.end(), b.p.begin(), b.p.end());
  const int shift = int(a.gates.size());
  for (Tree::G g : b.gates) {
    // Moves the second part's inputs behind the first's. With 5 events and 4 gates in the first,
    // event 3 becomes 8 and gate 1002 becomes 1006; the negative codes for constants and house
    // events stay.
    for (int& i : g.in) i = i >= Tree::kGate ? i + shift : i >= 0 ? i + a.events : i;
    t.gates.push_back(g);
  }
  const Op tops[] = {Op::And, Op::Or, Op::Xor, Op::Nand};
  // Joins the last gate of each part. The second index uses the gate count before the new top is
  // added. Coherent trees draw only from the first two entries, And and Or.
  Tree::G top{tops[rng() % (coherent ? 2 : 4)], {Tree::kGate + shift - 1, Tree::kGate + int(t.gates.size()) - 1}};
  t.gates.push_back(top);
  return t;
}

// The reference is the single-vector evaluation, not a truth table, which allows up to 32 events.
// Odd trials use two joined trees, and every fifth trial switches the modules option off.
TEST(WholeProbability, BatchProgramEqualsTheSingleVectorPassBitForBit) {
  std::mt19937 rng(523);
  std::uniform_real_distribution<double> u(0, 1);
  for (int trial = 0; trial < 600; ++trial) {
    const bool coherent = trial % 3 == 0;
    Tree t = trial % 2 ? modularTree(rng, coherent) : randomTree(rng, 2 + int(rng() % 30), coherent);
    ftw::Options o;
    o.modules = trial % 5 != 0;
    ftw::Analysis a(t.model(), o);
    ftw::ProbabilityProgram prog;
    ASSERT_EQ(a.compile(prog), ftw::Status::Ok) << a.message();
    ASSERT_EQ(prog.events(), std::size_t(t.events));
    // Not a multiple of the lanes: the last batch is partial. Some vectors
    // hold the extremes 0 and 1.
    const std::size_t n = 1 + rng() % (3 * prog.lanes());
    // The vectors lie one after another: event e of vector j is at j * events + e. Results start
    // at -1, which no probability can be, so a place left unwritten shows up.
    std::vector<double> p(n * std::size_t(t.events)), q(n, -1.0), scratch;
    for (double& x : p) {
      const std::uint32_t r = rng() % 16;
      x = r == 0 ? 0.0 : r == 1 ? 1.0 : u(rng);
    }
    ASSERT_EQ(prog.evaluate(p, q, scratch), ftw::Status::Ok);
    for (std::size_t j = 0; j < n; ++j) {
      double want = -1;
      ASSERT_EQ(a.probability(std::span<const double>(p).subspan(j * t.events, t.events), want), ftw::Status::Ok);
      // Plain equality on doubles, with no tolerance as in expectClose: a difference in the last
      // digit fails.
      EXPECT_EQ(want, q[j]) << "tree " << trial << " vector " << j;
    }
  }
}

TEST(WholeProbability, BatchProgramRefusesVectorsOfTheWrongSize) {
  Tree t;
  t.events = 2;
  t.p = {0.5, 0.25};
  t.gates = {Tree::G{Op::And, {0, 1}}};
  ftw::Analysis a(t.model());
  // Five values cannot be split into vectors of two events, and the two results asked for would
  // need four.
  std::vector<double> p(5), q(2), scratch;
  ftw::ProbabilityProgram none;
  EXPECT_EQ(none.evaluate({}, {}, scratch), ftw::Status::InvalidArgument);  // never compiled
  ftw::ProbabilityProgram prog;
  ASSERT_EQ(a.compile(prog), ftw::Status::Ok);
  EXPECT_EQ(prog.evaluate(p, q, scratch), ftw::Status::InvalidArgument);
  // Two vectors for the same AND: 0.5 * 0.25 = 0.125 and 1 * 0 = 0. Both are exact in binary, so
  // they can be compared with plain equality.
  p = {0.5, 0.25, 1.0, 0.0};
  ASSERT_EQ(prog.evaluate(p, q, scratch), ftw::Status::Ok);
  EXPECT_EQ(q[0], 0.125);
  EXPECT_EQ(q[1], 0.0);
}

// Brute-force minimal true points (coherent functions) or prime implicants,
// as sorted literal lists, filtered by order and probability.
using Term = std::vector<std::pair<int, bool>>;  // (event, negated)

// In a coherent tree, turning an event on never makes the top false, so the events that are true
// in a minimal true state form a minimal cut set. Ascending e gives the sorted order that the set
// comparison needs.
std::set<Term> bruteMinimalCutSets(const Tree& t, const std::vector<char>& table) {
  std::set<Term> out;
  for (std::uint32_t x : wt::minimalTruePoints(table, t.events)) {
    Term s;
    for (int e = 0; e < t.events; ++e)
      if ((x >> e) & 1u) s.push_back({e, false});
    out.insert(s);
  }
  return out;
}

// Works through all 3^n terms, which is 19683 for the nine events its caller uses at most. Each
// term is first marked as implicant or not, and then those that cannot lose a literal are kept.
std::set<Term> brutePrimeImplicants(const Tree& t, const std::vector<char>& table) {
  // Terms in base 3 (digit 0 free, 1 positive, 2 negative); a term is an
  // implicant when both of its halves on a free variable are.
  int n = t.events;
  std::size_t terms = 1;
  for (int i = 0; i < n; ++i) terms *= 3;
  std::vector<char> imp(terms, 0);
  std::vector<std::size_t> pow3(n + 1, 1);
  for (int i = 1; i <= n; ++i) pow3[i] = pow3[i - 1] * 3;
  // With two events, term 5 = 2 + 1 * 3 has digits 2 and 1, which stands for not e0 and e1.
  auto digit = [&](std::size_t term, int i) { return int(term / pow3[i] % 3); };
  // By number of free variables: terms without free variables first.
  std::vector<std::vector<std::size_t>> byFree(n + 1);
  // Grouping by free variables sets the order of work: a term's two halves have one free variable
  // fewer and must be settled before it.
  for (std::size_t term = 0; term < terms; ++term) {
    int free = 0;
    for (int i = 0; i < n; ++i) free += digit(term, i) == 0;
    byFree[free].push_back(term);
  }
  for (int f = 0; f <= n; ++f)
    for (std::size_t term : byFree[f]) {
      // A term with no free variable is a single state. Digit 1 sets the event's bit and digit 2
      // leaves it clear, so term 5 of two events reads table[2].
      if (f == 0) {
        std::uint32_t x = 0;
        for (int i = 0; i < n; ++i)
          if (digit(term, i) == 1) x |= 1u << i;
        imp[term] = table[x];
        continue;
      }
      // Splitting on one free variable is enough, whichever it is. With f above 0 there is at
      // least one, so the search stops.
      int i = 0;
      while (digit(term, i) != 0) ++i;
      // Adding pow3[i] once or twice changes digit i from free to positive or negative. With two
      // events, term 2 (not e0) is an implicant when terms 5 and 8 are.
      imp[term] = imp[term + pow3[i]] && imp[term + 2 * pow3[i]];
    }
  std::set<Term> out;
  for (std::size_t term = 0; term < terms; ++term) {
    if (!imp[term]) continue;
    bool prime = true;
    // Subtracting the digit frees that variable. Trying single literals is enough: if a term could
    // lose several, it could also lose one of them. For a tree that is true in all states only the
    // empty term remains.
    for (int i = 0; i < n && prime; ++i)
      if (digit(term, i) != 0 && imp[term - std::size_t(digit(term, i)) * pow3[i]]) prime = false;
    if (!prime) continue;
    Term s;
    for (int i = 0; i < n; ++i)
      if (digit(term, i) != 0) s.push_back({i, digit(term, i) == 2});
    out.insert(s);
  }
  return out;
}

// The empty term gives 1, the probability of a tree that cannot be false.
double termProbability(const Tree& t, const Term& s) {
  double w = 1;
  for (auto [e, neg] : s) w *= neg ? 1 - t.p[e] : t.p[e];
  return w;
}

// An order of 0 or less means no limit, and a cutoff of 0 keeps all sets. Otherwise a set has to
// lie above the cutoff by a relative 1e-9 to be wanted.
std::set<Term> filtered(const Tree& t, const std::set<Term>& all, int order, double cutoff) {
  std::set<Term> out;
  for (const Term& s : all)
    if ((order <= 0 || int(s.size()) <= order) && termProbability(t, s) >= cutoff * (1 + 1e-9)) out.insert(s);
  return out;
}

// Checks three outputs of one Analysis against the wanted family: the counts and sums, the
// streamed sets, and the list of the most probable ones.
void checkFamily(const Tree& t, const std::set<Term>& want, ftw::Options opt, const std::string& what) {
  ftw::Analysis a(t.model(), opt);
  ftw::CutSetResult r;
  ASSERT_EQ(a.cutSets(r), ftw::Status::Ok) << what << ": " << a.message();
  EXPECT_EQ(r.count.value, want.size()) << what;
  EXPECT_EQ(r.count.decimal, std::to_string(want.size())) << what;
  std::map<std::size_t, std::uint64_t> perOrder;
  double rare = 0, logNot = 0;
  std::vector<double> probs;
  for (const Term& s : want) {
    ++perOrder[s.size()];
    double w = termProbability(t, s);
    rare += w;
    // Sums logarithms of 1 - w to get 1 minus their product, which stays accurate when w is tiny.
    // Sets of 0.1 and 0.2 give a rare-event sum of 0.3 and an mcub of 0.28.
    logNot += std::log1p(-w);
    probs.push_back(w);
  }
  // Looking up an order that is not in the map yields 0, so orders without sets are checked as
  // well.
  for (std::size_t k = 0; k < r.perOrder.size(); ++k) EXPECT_EQ(r.perOrder[k].value, perOrder[k]) << what << " order " << k;
  expectClose(rare, r.rareEvent, what + " rare event");
  expectClose(-std::expm1(logNot), r.mcub, what + " mcub");

  std::set<Term> streamed;
  // The literals are sorted because the wanted terms are in event order, and the insertion result
  // reveals a repeated set. Returning true keeps the stream going.
  ASSERT_EQ(a.streamCutSets([&](std::span<const ftw::Literal> set) {
              Term s;
              for (const ftw::Literal& l : set) s.push_back({int(l.event), l.negated});
              std::sort(s.begin(), s.end());
              EXPECT_TRUE(streamed.insert(s).second) << what << ": a set streamed twice";
              return true;
            }),
            ftw::Status::Ok);
  EXPECT_EQ(streamed, want) << what;

  // The listed sets: the most probable, in order.
  std::sort(probs.rbegin(), probs.rend());
  // The list is shorter than the limit when the family itself is.
  ASSERT_EQ(r.top.size(), std::min(opt.limit, want.size())) << what;
  for (std::size_t i = 0; i < r.top.size(); ++i) {
    Term s;
    for (const ftw::Literal& l : r.top[i].literals) s.push_back({int(l.event), l.negated});
    // Membership and probability are checked separately, because sets of equal probability may
    // come in either order. The literals are not sorted here, so the list must give them in event
    // order.
    EXPECT_TRUE(want.count(s)) << what << ": listed set " << i << " is not one";
    expectClose(probs[i], r.top[i].probability, what + " listed " + std::to_string(i));
  }
}

// Bounds from diagrams cut back to a few nodes: the lower one never above
// the truth table's probability, the upper one never below, and both equal
// to it when the cap is never reached.
TEST(WholeProbability, CutDiagramsBoundTheTruthTable) {
  std::mt19937 rng(61226);
  std::uint64_t cutRuns = 0;
  for (int trial = 0; trial < 400; ++trial) {
    Tree t = randomTree(rng, 8 + int(rng() % 7), true);
    std::string what = "tree " + std::to_string(trial);
    double want = probabilityOf(t.table(), t.p);
    ftw::Model model = t.model();
    ftw::detail::Prepared prep;
    std::string why;
    ASSERT_EQ(ftw::detail::prepare(model, true, prep, why), ftw::Status::Ok) << what;
    // The caps of 16 and 40 are there to force cuts, while 2^20 is large enough that none may
    // happen. Each cap gets a new budget, shared by its lower and upper run.
    for (std::uint64_t cap : {16u, 40u, 1u << 20}) {
      ftw::detail::Budget budget(64u << 20);
      ftw::detail::Poller poll(nullptr);
      ftw::detail::BoundResult lo = ftw::detail::boundProbability(prep, t.p, false, cap, budget, poll);
      ftw::detail::BoundResult up = ftw::detail::boundProbability(prep, t.p, true, cap, budget, poll);
      std::string w = what + " cap " + std::to_string(cap);
      EXPECT_LE(lo.value, want + 1e-12) << w;
      EXPECT_GE(up.value, want - 1e-12) << w;
      // Without cuts the bound is the exact probability, so closeness is demanded and not just the
      // right side.
      if (lo.cuts == 0) {
        expectClose(want, lo.value, w + " lower, uncut");
      }
      if (up.cuts == 0) {
        expectClose(want, up.value, w + " upper, uncut");
      }
      if (cap == (1u << 20)) {
        EXPECT_EQ(lo.cuts + up.cuts, 0u) << w;
      }
      // Counts only runs in which both bounds were cut, so that the inequalities cannot pass
      // merely because the diagrams were small.
      cutRuns += lo.cuts > 0 && up.cuts > 0;
    }
  }
  // The small caps must have made the cuts this test is about.
  EXPECT_GT(cutRuns, 40u);
}

TEST(WholeCutSets, MinimalCutSetsOfCoherentTreesMatchBruteForce) {
  std::mt19937 rng(7);
  struct Setting {
    int order;
    double cutoff;
  };
  // No truncation, order alone, both together, and cutoff alone. Both methods must yield the same
  // family under each setting.
  const Setting settings[] = {{0, 0.0}, {2, 0.0}, {3, 1e-3}, {0, 5e-3}};
  for (int trial = 0; trial < 600; ++trial) {
    Tree t = randomTree(rng, 2 + int(rng() % 13), true);
    std::set<Term> all = bruteMinimalCutSets(t, t.table());
    for (const Setting& s : settings)
      for (auto method : {ftw::Options::Method::Bdd, ftw::Options::Method::BottomUp}) {
        ftw::Options opt;
        opt.order = s.order;
        opt.cutoff = s.cutoff;
        // A small limit makes the list shorter than many families, which tests that the most
        // probable sets are chosen.
        opt.limit = 5;
        opt.method = method;
        checkFamily(t, filtered(t, all, s.order, s.cutoff), opt,
                    "tree " + std::to_string(trial) + " order " + std::to_string(s.order) + " cutoff " +
                        std::to_string(s.cutoff) + " method " + std::to_string(int(method)));
      }
  }
}

TEST(WholeCutSets, PrimeImplicantsOfNonCoherentTreesMatchBruteForce) {
  std::mt19937 rng(11);
  int noncoherent = 0;
  for (int trial = 0; trial < 400; ++trial) {
    // At most nine events, since the brute force grows as 3^n.
    Tree t = randomTree(rng, 2 + int(rng() % 8), false);
    std::set<Term> all = brutePrimeImplicants(t, t.table());
    for (auto [order, cutoff] : {std::pair{0, 0.0}, std::pair{2, 0.0}, std::pair{0, 0.02}}) {
      ftw::Options opt;
      opt.order = order;
      opt.cutoff = cutoff;
      opt.primeImplicants = true;
      opt.limit = 4;
      ftw::Analysis probe(t.model(), opt);
      ftw::CutSetResult r;
      ASSERT_EQ(probe.cutSets(r), ftw::Status::Ok);
      // Random connectives may cancel out, so a tree drawn as non-coherent can still reduce to a
      // coherent one.
      if (r.coherent) continue;  // simplified to a coherent tree: minimal cut sets
      ++noncoherent;
      checkFamily(t, filtered(t, all, order, cutoff), opt, "tree " + std::to_string(trial) + " order " + std::to_string(order));
    }
  }
  // Guards against the skip above emptying the test: more than 300 of the 1200 runs have to be
  // non-coherent.
  EXPECT_GT(noncoherent, 300);
}

TEST(WholeCutSets, CoherentApproximationDropsNegatedEvents) {
  // top = (a and not b) or (b and c) or (not a and d): the sets of the
  // approximation are {a}, {b c}, {d}; the prime implicants differ.
  ftw::Model m;
  // The events get the indices 0 to 3 in this order, which the expected sets below refer to.
  auto a = m.addBasic("a", 0.1), b = m.addBasic("b", 0.2), c = m.addBasic("c", 0.3), d = m.addBasic("d", 0.4);
  auto nb = m.gate("nb"), na = m.gate("na"), g1 = m.gate("g1"), g2 = m.gate("g2"), g3 = m.gate("g3"), top = m.gate("top");
  m.define(nb, Op::Not, {b});
  m.define(na, Op::Not, {a});
  m.define(g1, Op::And, {a, nb});
  m.define(g2, Op::And, {b, c});
  m.define(g3, Op::And, {na, d});
  m.define(top, Op::Or, {g1, g2, g3});
  m.setTop(top);
  // Prime implicants are not requested, so the default treatment applies: {a, not b} is reported
  // as {a} and {not a, d} as {d}. The result still says that the tree is not coherent.
  ftw::Analysis approx(m);
  ftw::CutSetResult r;
  ASSERT_EQ(approx.cutSets(r), ftw::Status::Ok);
  EXPECT_FALSE(r.coherent);
  EXPECT_EQ(r.count.value, 3u);
  std::set<std::vector<std::uint32_t>> sets;
  for (const auto& s : r.top) {
    std::vector<std::uint32_t> v;
    for (auto l : s.literals) {
      EXPECT_FALSE(l.negated);
      v.push_back(l.event);
    }
    sets.insert(v);
  }
  EXPECT_EQ(sets, (std::set<std::vector<std::uint32_t>>{{0}, {1, 2}, {3}}));
}

TEST(WholeModel, InvalidModelsAreReportedWithTheirFault) {
  // Each case has one fault and a piece of text that the message must contain, such as the name of
  // the undefined gate or the k that is too large.
  struct Case {
    const char* name;
    std::function<void(ftw::Model&)> build;
    const char* says;
  };
  const Case cases[] = {
      {"undefined gate", [](ftw::Model& m) { auto t = m.gate("top"); m.define(t, Op::Or, {m.addBasic("a", .1), m.gate("ghost")}); m.setTop(t); }, "ghost"},
      {"cycle", [](ftw::Model& m) { auto t = m.gate("top"), g = m.gate("g"); m.define(t, Op::And, {g, m.addBasic("a", .1)}); m.define(g, Op::Or, {t}); m.setTop(t); }, "cycle"},
      {"bad k", [](ftw::Model& m) { auto t = m.gate("top"); m.define(t, Op::AtLeast, {m.addBasic("a", .1), m.addBasic("b", .1)}, 3); m.setTop(t); }, "k = 3"},
      {"no top", [](ftw::Model& m) { m.addBasic("a", .1); }, "no top"},
      {"probability", [](ftw::Model& m) { auto t = m.gate("top"); m.define(t, Op::Or, {m.addBasic("a", 1.5), m.addBasic("b", .1)}); m.setTop(t); }, "outside"},
      {"not of two", [](ftw::Model& m) { auto t = m.gate("top"); m.define(t, Op::Not, {m.addBasic("a", .1), m.addBasic("b", .1)}); m.setTop(t); }, "one input"},
      {"defined twice", [](ftw::Model& m) { auto t = m.gate("top"); m.define(t, Op::Or, {m.addBasic("a", .1)}); m.define(t, Op::And, {m.addBasic("a", .1)}); m.setTop(t); }, "2 times"},
  };
  for (const Case& c : cases) {
    ftw::Model m;
    c.build(m);
    ftw::Analysis a(m);
    ftw::ProbabilityResult r;
    // The building calls return no status here; the fault comes out when the analysis is asked for
    // a result.
    EXPECT_EQ(a.probability(r), ftw::Status::InvalidModel) << c.name;
    EXPECT_NE(a.message().find(c.says), std::string::npos) << c.name << ": " << a.message();
  }
}

// A tree whose diagrams grow: nested 2-out-of-3 votes over shared events.
ftw::Model votingTree(int levels, int width) {
  ftw::Model m;
  std::vector<ftw::Ref> layer;
  // The probabilities differ from event to event, from 0.01 up to 0.049 at a width of 40.
  for (int i = 0; i < width; ++i) layer.push_back(m.addBasic("e" + std::to_string(i), 0.01 + 0.001 * i));
  for (int l = 0; l < levels; ++l) {
    std::vector<ftw::Ref> next;
    for (int i = 0; i < width; ++i) {
      auto g = m.gate("g" + std::to_string(l) + "_" + std::to_string(i));
      // Even levels vote and odd levels are ORs. The strides 7 and 13 spread each gate over the
      // layer below: gate 0 takes 0, 3 and 5, and gate 1 at width 40 takes 1, 10 and 18. This
      // sharing keeps the tree from splitting into independent parts.
      m.define(g, l % 2 ? Op::Or : Op::AtLeast,
               {layer[i], layer[(i * 7 + 3) % width], layer[(i * 13 + 5) % width]}, 2);
      next.push_back(g);
    }
    layer = next;
  }
  auto top = m.gate("top");
  m.define(top, Op::AtLeast, layer, width / 2);
  m.setTop(top);
  return m;
}

// One model is stopped in two ways, and both must come back as a status with the caller still in
// control. The memory limit is tried on cut sets and on the probability, which must not be marked
// exact.
TEST(WholeLimits, ExhaustedBudgetAndCancellationAreStatuses) {
  ftw::Model m = votingTree(6, 40);
  ftw::Options small;
  small.memory = 1 << 20;
  small.order = 0;
  {
    ftw::Analysis a(m, small);
    ftw::CutSetResult r;
    EXPECT_EQ(a.cutSets(r), ftw::Status::BudgetExhausted);
    EXPECT_NE(a.message().find("budget"), std::string::npos);
  }
  {
    ftw::Analysis a(m, small);
    ftw::ProbabilityResult r;
    ftw::Status s = a.probability(r);
    EXPECT_TRUE(s == ftw::Status::BudgetExhausted) << ftw::statusName(s);
    EXPECT_FALSE(r.exact);
  }
  ftw::Options cancel;
  cancel.order = 0;
  int calls = 0;
  // The first two reports let the work go on and the third stops it, so the run has to report its
  // progress at least three times.
  cancel.progress = [&](const ftw::Progress&) { return ++calls < 3; };
  ftw::Analysis a(m, cancel);
  ftw::CutSetResult r;
  EXPECT_EQ(a.cutSets(r), ftw::Status::Cancelled);
}

TEST(WholeLimits, DeepTreesRecurseOnTheirOwnStack) {
  // g_i = e_i or (f_i and g_{i-1}), 4,000 levels deep: P_i = 1 - (1 - p)(1 - q P_{i-1});
  // the minimal cut sets of the top are {e_n}, {f_n e_n-1}, {f_n f_n-1 e_n-2}, ...,
  // one of each order.
  const int levels = 4000;
  const double p = 1e-3, q = 0.5;
  ftw::Model m;
  ftw::Ref below = m.addBasic("e0", p);
  double want = p;
  // Event e0 is level 0, so the loop adds 3999 levels to reach 4000.
  for (int i = 1; i < levels; ++i) {
    auto a = m.gate("a" + std::to_string(i)), g = m.gate("g" + std::to_string(i));
    m.define(a, Op::And, {m.addBasic("f" + std::to_string(i), q), below});
    m.define(g, Op::Or, {m.addBasic("e" + std::to_string(i), p), a});
    below = g;
    // Follows the recurrence alongside the model. The first step gives 1 - 0.999 * 0.9995 =
    // 0.0014995.
    want = 1 - (1 - p) * (1 - q * want);
  }
  m.setTop(below);
  ftw::Options opt;
  // The full family would have 4000 sets, one for each order; the limit leaves those of orders 1
  // to 3.
  opt.order = 3;
  ftw::Analysis a(m, opt);
  ftw::ProbabilityResult r;
  ASSERT_EQ(a.probability(r), ftw::Status::Ok) << a.message();
  expectClose(want, r.value, "chain");
  ftw::CutSetResult cs;
  ASSERT_EQ(a.cutSets(cs), ftw::Status::Ok) << a.message();
  EXPECT_EQ(cs.count.value, 3u);  // {e_n}, {f_n e_n-1}, {f_n f_n-1 e_n-2}
}

TEST(WholeCutSets, WrittenFileHoldsOneLinePerSet) {
  ftw::Model m = wt::twoOrs();  // four sets of two
  std::FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  ftw::Analysis a(m);
  ASSERT_EQ(a.writeCutSets(f), ftw::Status::Ok);
  // The stream was just written, and C requires a repositioning before it is read. It also takes
  // the reading back to the start.
  std::rewind(f);
  // A set is used because the order of the lines is not part of the check. fgets keeps the line
  // end, hence the "\n" in the expected strings.
  std::set<std::string> lines;
  char buf[256];
  while (std::fgets(buf, sizeof buf, f)) lines.insert(buf);
  std::fclose(f);
  EXPECT_EQ(lines, (std::set<std::string>{"a c\n", "a d\n", "b c\n", "b d\n"}));
}

}  // namespace
