// Binary decision diagrams of a preprocessed tree (Bryant 1986) with
// complement edges (Brace-Rudell-Bryant 1990): each independent module gets
// its own diagram and stands as one variable in its parents, so that its
// probability is computed once. The reachable nodes are then laid out as a
// program, evaluated bottom-up for the exact probability (again for each new
// probability vector, or for many at once in a flat copy) and top-down for the derivatives that give the
// importance measures (Rauzy-Dutuit 1997). The diagrams live in the shared
// diagram core (dd::Manager over an onDemand arena charged to the budget).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "dd/Arena.h"
#include "dd/Bdd.h"
#include "dd/Manager.h"
#include "whole/Budget.h"
#include "whole/Prep.h"

namespace ftw::detail {

// Edges as the cut set and prime implicant builders see them: (node << 1) |
// complemented, node 0 the terminal one, so that they index memos densely.
// Node n is node n + 1 of the manager (whose nodes 0 and 1 are terminals).
using Edge = std::uint32_t;
constexpr Edge kOne = 0, kZero = 1;

struct BddNode {
  std::uint32_t var;  // level
  Edge hi, lo;
};

// Charges the arena's blocks to the analysis' budget.
class BudgetMeter final : public ft::dd::ArenaMeter {
 public:
  explicit BudgetMeter(Budget& b) : b_(&b) {}
  bool charge(std::ptrdiff_t bytes) override { return b_->tryCharge(bytes); }

 private:
  Budget* b_;
};

class Bdd {
 public:
  Bdd(const Prepared& p, Budget& budget, Poller& poll, std::size_t cacheSlots);

  // Builds the diagram of the top event (and of every module under it).
  void build();
  std::uint64_t nodes() const { return m_.nodesUsed() - 1; }
  // Beyond this many nodes building throws NodeLimit (0: no limit).
  void setNodeLimit(std::uint64_t n);
  // Beyond about this many steps of the diagram operations (cache misses)
  // building throws NodeLimit too (0: no limit): the work of an attempt is
  // bounded even where its nodes stay few.
  void setStepLimit(std::uint64_t n) { stepLimit_ = n; }
  std::uint64_t steps() const { return polls_ * kStepsPerPoll; }

  // Exact probability for event probabilities p (indexed by basic event).
  double probability(std::span<const double> p);
  // The program as ProbabilityProgram evaluates it: the same nodes, only
  // the values of each that are used, module variables replaced by their
  // roots.
  void compile(std::vector<ftw::ProbabilityProgram::Step>& steps, std::uint32_t& top) const;
  // Derivatives of the top probability by each event's probability
  // (Birnbaum importance), after probability() on the same vector.
  void birnbaum(std::span<const double> p, std::vector<double>& out);

  // Structure kept for the prime implicants: the top edge, node access.
  Edge top() const { return outer(top_); }
  BddNode node(std::uint32_t n) const {
    const ft::dd::Node& x = m_.node(n + 1);
    return BddNode{x.word & ft::dd::kTerminalLevel, outer(x.hi), outer(x.lo)};
  }
  Edge moduleRoot(std::uint32_t level) const { return outer(moduleRoot_[level]); }

  Edge andOp(Edge f, Edge g) { return outer(checked(ft::dd::band(m_, inner(f), inner(g)))); }

 private:
  using DEdge = ft::dd::Edge;  // the manager's edges
  static Edge outer(DEdge e) {
    const std::uint32_t i = ft::dd::indexOf(e), c = ft::dd::isComplement(e) ? 1u : 0u;
    return i == 0 ? (c ^ 1u) : ((i - 1) << 1 | c);
  }
  static DEdge inner(Edge e) {
    const std::uint32_t n = e >> 1;
    const bool c = (e & 1u) != 0;
    return n == 0 ? (c ? ft::dd::kFalse : ft::dd::kTrue) : ((n + 1) | (c ? ft::dd::kComplement : 0u));
  }
  // e, or the failure the manager met while making it thrown.
  DEdge checked(DEdge e);
  static std::int16_t pollCore(void* self);
  DEdge gateEdge(const PGate& g);
  DEdge lit(Lit l);
  void layout();

  const Prepared& p_;
  Poller& poll_;
  BudgetMeter meter_;
  ft::dd::Arena arena_;
  ft::dd::Manager m_;
  std::uint64_t nodeLimit_ = 0;
  static constexpr std::uint64_t kStepsPerPoll = 16384;  // the core polls this often
  std::uint64_t stepLimit_ = 0, polls_ = 0;
  bool overSteps_ = false;
  std::vector<DEdge> gate_;        // per gate: its diagram (module: its variable)
  std::vector<DEdge> moduleRoot_;  // per level of a module: the module's diagram
  DEdge top_ = ft::dd::kFalse;

  // The program: reachable nodes in creation order (children first).
  struct PNode {
    std::uint32_t level;
    Edge hi, lo;  // program-local edges
  };
  BudgetVector<PNode> prog_;
  std::vector<Edge> progModuleRoot_;  // per level: program-local root edge of a module
  Edge progTop_ = kZero;
  BudgetVector<double> val_, cval_, gv_, gc_;  // P(node), P(not node), their adjoints
};

}  // namespace ftw::detail
