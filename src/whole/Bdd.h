// Binary decision diagrams of a preprocessed tree (Bryant 1986) with
// complement edges (Brace-Rudell-Bryant 1990): each independent module gets
// its own diagram and stands as one variable in its parents, so that its
// probability is computed once. The reachable nodes are then laid out as a
// program, evaluated bottom-up for the exact probability (again for each new
// probability vector) and top-down for the derivatives that give the
// importance measures (Rauzy-Dutuit 1997).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "whole/Prep.h"
#include "whole/Store.h"

namespace ftw::detail {

// Edges: (node << 1) | complemented; node 0 is the terminal one.
using Edge = std::uint32_t;
constexpr Edge kOne = 0, kZero = 1;

class Bdd {
 public:
  Bdd(const Prepared& p, Budget& budget, Poller& poll, std::size_t cacheSlots);

  // Builds the diagram of the top event (and of every module under it).
  void build();
  std::uint64_t nodes() const { return store_.size(); }
  // Beyond this many nodes building throws NodeLimit (0: no limit).
  void setNodeLimit(std::uint64_t n) { nodeLimit_ = n; }

  // Exact probability for event probabilities p (indexed by basic event).
  double probability(std::span<const double> p);
  // Derivatives of the top probability by each event's probability
  // (Birnbaum importance), after probability() on the same vector.
  void birnbaum(std::span<const double> p, std::vector<double>& out);

  // Structure kept for the prime implicants: the top edge, node access.
  Edge top() const { return top_; }
  const Node& node(std::uint32_t n) const { return store_[n]; }
  Edge moduleRoot(std::uint32_t level) const { return moduleRoot_[level]; }

  Edge mk(std::uint32_t level, Edge hi, Edge lo);
  Edge andOp(Edge f, Edge g);
  Edge orOp(Edge f, Edge g) { return andOp(f ^ 1u, g ^ 1u) ^ 1u; }

 private:
  Edge gateEdge(const PGate& g);
  Edge lit(Lit l);
  void layout();

  const Prepared& p_;
  Poller& poll_;
  NodeStore store_;
  Cache cache_;
  std::size_t cacheCap_;
  std::uint64_t nodeLimit_ = 0;
  std::vector<Edge> gate_;        // per gate: its diagram (module: its variable)
  std::vector<Edge> moduleRoot_;  // per level of a module: the module's diagram
  Edge top_ = kZero;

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
