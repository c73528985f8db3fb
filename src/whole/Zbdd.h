// Zero-suppressed decision diagrams of cut set families (Minato 1993): union,
// product truncated by order and by probability, the "without" operation and
// minimisation of Rauzy 1993, the minimal cut sets of a coherent(-approximated)
// tree built bottom-up over its gates, the prime implicants of a BDD
// (Coudert-Madre / Rauzy-Dutuit 1997), and the exact count, the most probable
// sets (best-first search), streaming, MCUB and rare-event sums. The nodes
// live in the shared diagram core (dd::Manager over an onDemand arena
// charged to the budget), the computed results in its wide cache, and the
// probability and order bounds of each node in a side table beside it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "dd/Arena.h"
#include "dd/Manager.h"
#include "whole/Bdd.h"
#include "whole/Budget.h"
#include "whole/GateOrders.h"
#include "whole/Prep.h"

namespace ftw::detail {

using Fam = std::uint32_t;  // a family: node index; 0 the empty family, 1 {{}}
constexpr Fam kEmpty = 0, kBase = 1;

// A ZBDD node as the operations read it (terminals: variable
// ft::dd::kTerminalLevel, below every other).
struct Node {
  std::uint32_t var, hi, lo;
};

class Zbdd {
 public:
  // Variable v has probability varP[v] and stands for literal varLit[v]. Sets
  // longer than `order` (< 0: no limit) or less probable than `cutoff` are dropped.
  Zbdd(Budget& budget, Poller& poll, std::size_t cacheSlots, std::vector<double> varP, std::vector<Literal> varLit,
       int order, double cutoff);

  Fam mk(std::uint32_t v, Fam hi, Fam lo);
  Fam single(std::uint32_t v) { return trunc(mk(v, kBase, kEmpty), order_, cutoff_); }
  Fam unite(Fam f, Fam g);
  Fam diff(Fam f, Fam g);
  Fam product(Fam f, Fam g) { return product(f, g, order_, cutoff_); }
  Fam trunc(Fam f) { return trunc(f, order_, cutoff_); }
  // As product() and trunc(), with the sets longer than k or less probable
  // than c dropped too.
  Fam productWithin(Fam f, Fam g, int k, double c) { return product(f, g, std::min(k, order_), std::max(c, cutoff_)); }
  Fam truncWithin(Fam f, int k, double c) { return trunc(f, std::min(k, order_), std::max(c, cutoff_)); }
  // The order limit (a very large number when there is none).
  int order() const { return order_; }
  Fam minimal(Fam f);
  Fam without(Fam f, Fam g);

  // Beyond this many nodes mk() throws NodeLimit (0: no limit).
  void setNodeLimit(std::uint64_t n) { nodeLimit_ = n; }
  // Some set was dropped by the order limit or the cut-off.
  bool truncated() const { return truncated_; }
  std::uint64_t nodes() const { return m_.nodesUsed(); }
  Node at(Fam f) const {
    const ft::dd::Node& x = m_.node(f);
    return Node{x.word & ft::dd::kTerminalLevel, x.hi, x.lo};
  }
  int maxOrder(Fam f) const { return f == kEmpty ? 0 : int(attr_[f].maxord); }

  // Exact number of sets, in all and per order (saturating at 2^128 - 1).
  void count(Fam f, Count& total, std::vector<Count>& perOrder);
  // The k most probable sets, most probable first.
  void top(Fam f, std::size_t k, std::vector<CutSet>& out);
  // Every set to the sink, literals in variable order; false when it stopped.
  bool stream(Fam f, const Sink& sink);
  double rareEvent(Fam f);
  double mcub(Fam f, double countApprox);

  // Prime implicants of the BDD node edge e (variables 2 l and 2 l + 1 for
  // the positive and negative literal of level l).
  Fam primes(Bdd& bdd, Edge e) { return primes(bdd, e, order_, cutoff_); }

  // Minimal cut sets of a BDD (Rauzy 1993): x.(mcs(f1) without mcs(f0)) or
  // mcs(f0); ZBDD variables are the BDD's levels. For a module variable the
  // family of the module is substituted (its sets share no event with the
  // rest, so the product needs no minimisation).
  Fam cutSetsOfBdd(Bdd& bdd, Edge e);
  // Before cutSetsOfBdd: the minimal cut sets of the module at `level`.
  void setModule(std::uint32_t level, Fam family);
  // Substitutes the modules' families for their variables.
  Fam expandModules(Fam f);

 private:
  struct Attr {
    double maxp, minp;
    std::uint32_t minord, maxord;
  };
  Fam product(Fam f, Fam g, int k, double c);
  Fam trunc(Fam f, int k, double c);
  Fam primes(Bdd& bdd, Edge e, int k, double c);
  Fam mcs(Bdd& bdd, Edge e, int k, double c);
  Fam expand(Fam f, int k, double c);
  double sumPow(Fam f, int j, std::vector<double>& memo, std::vector<std::uint32_t>& seenAt, std::uint32_t tag);
  double shrink(double c, std::uint32_t v) const {
    if (c <= 0.0) return 0.0;
    double p = varP_[v];
    return p > 0.0 ? c / p : 2.0;
  }

  // The wide cache under the operation numbers of Zbdd.cpp (op | k << 4).
  bool cacheGet(std::uint32_t opk, std::uint64_t a, std::uint64_t b, std::uint32_t& r) const {
    return m_.wideLookup(ft::dd::Op(std::uint32_t(ft::dd::Op::firstUserOp) + (opk & 15)), a, b, opk >> 4, r);
  }
  void cachePut(std::uint32_t opk, std::uint64_t a, std::uint64_t b, std::uint32_t r) {
    m_.widePut(ft::dd::Op(std::uint32_t(ft::dd::Op::firstUserOp) + (opk & 15)), a, b, opk >> 4, r);
  }

  Budget* budget_;
  Poller& poll_;
  BudgetMeter meter_;
  ft::dd::Arena arena_;
  ft::dd::Manager m_;
  BudgetVector<Attr> attr_;  // per node
  std::vector<double> varP_;
  std::vector<Literal> varLit_;
  int order_;
  double cutoff_;
  bool truncated_ = false;
  std::uint64_t nodeLimit_ = 0;
  struct McsMemo {
    int k;
    double c;
    Fam fam;
  };
  BudgetVector<McsMemo> mcsMemo_, primesMemo_;  // per BDD edge
  std::vector<Fam> module_;  // per level: the family of a module, or UINT32_MAX
};

// The minimal cut sets of the tree's coherent approximation (negated events
// taken as true), built bottom-up over the gates; each gate's family within
// its own limits (gateLimits; none: the order and cut-off of z).
Fam coherentCutSets(Zbdd& z, const Prepared& p, const GateLimits& limits = {});

}  // namespace ftw::detail
