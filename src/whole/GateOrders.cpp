// Per-gate limits, top-down over the gates of a coherent tree, on an additive
// cost of the events: 1 each for the order, -log p for the probability. The
// lower bound on the cost of a gate's sets outside a set F of free events:
// an event outside F costs its own, an OR the least of its inputs, an
// at-least-k gate the k-th least, an AND the sum over inputs whose events
// outside F are pairwise disjoint (taken greedily, largest bound first), as
// a set of the AND holds a set of each of them.
#include "whole/GateOrders.h"

#include <algorithm>
#include <cmath>

namespace ftw::detail {

namespace {

class Limits {
 public:
  Limits(const Prepared& p, std::vector<double> cost, Budget& budget, Poller& poll)
      : p_(p), poll_(poll), g_(p.gates.size()), w_((p.nEvents + 63) / 64), cost_(std::move(cost)), sup_(budget),
        rest_(budget) {}

  // Each gate's largest cost of a set, the top's `total`.
  std::vector<double> run(double total) {
    sup_.assign(g_ * w_, 0);
    rest_.assign(g_ * w_, 0);
    lb_.assign(g_, 0);
    acc_.assign(w_, 0);
    // Gates come after their inputs: one forward sweep gives the supports.
    for (std::size_t g = 0; g < g_; ++g)
      for (Lit l : p_.gates[g].in) {
        std::uint64_t* s = &sup_[g * w_];
        if (p_.isEvent(l)) {
          s[p_.node(l) / 64] |= std::uint64_t(1) << (p_.node(l) % 64);
        } else {
          const std::uint64_t* c = &sup_[std::size_t(p_.gateOf(l)) * w_];
          for (std::size_t i = 0; i < w_; ++i) s[i] |= c[i];
        }
      }
    std::vector<std::vector<std::uint32_t>> parents(g_);
    for (std::uint32_t g = 0; g < g_; ++g)
      for (Lit l : p_.gates[g].in)
        if (!p_.isEvent(l)) parents[p_.gateOf(l)].push_back(g);
    std::vector<double> limit(g_, -1.0);
    std::uint32_t top = p_.gateOf(p_.top);
    limit[top] = total;
    // Parents come after their inputs: downwards, every parent is done.
    for (std::size_t g = g_; g-- > 0;) {
      if (g == top) continue;
      poll_.tick();
      const std::uint64_t* f = &sup_[g * w_];
      bounds(f);
      Lit self = p_.gateLit(std::uint32_t(g));
      double best = -HUGE_VAL;
      for (std::uint32_t q : parents[g]) {
        const PGate& x = p_.gates[q];
        double lb = 0.0;
        if (x.type == GType::And) lb = andBound(x, self, f);
        else if (x.type == GType::AtLeast && x.k >= 2) lb = kthBound(x, self, f, std::size_t(x.k) - 1);
        best = std::max(best, limit[q] - lb);
      }
      // A gate that no parent uses keeps the top's (it is not used).
      limit[g] = parents[g].empty() ? total : std::max(best, 0.0);
    }
    return limit;
  }

 private:
  bool isFree(Lit l, const std::uint64_t* f) const {
    std::uint32_t e = p_.node(l);
    return (f[e / 64] >> (e % 64)) & 1u;
  }
  double inputBound(Lit l, const std::uint64_t* f) const {
    return p_.isEvent(l) ? (isFree(l, f) ? 0.0 : cost_[p_.node(l)]) : lb_[p_.gateOf(l)];
  }

  // Lower bounds of every gate with the events of f free.
  void bounds(const std::uint64_t* f) {
    for (std::size_t x = 0; x < g_; ++x) {
      const std::uint64_t* s = &sup_[x * w_];
      std::uint64_t* r = &rest_[x * w_];
      for (std::size_t i = 0; i < w_; ++i) r[i] = s[i] & ~f[i];
      const PGate& gx = p_.gates[x];
      if (gx.type == GType::Or) {
        double m = HUGE_VAL;
        for (Lit l : gx.in) m = std::min(m, inputBound(l, f));
        lb_[x] = m;
      } else if (gx.type == GType::And) {
        lb_[x] = andBound(gx, kFalse, f);
      } else {
        lb_[x] = kthBound(gx, kFalse, f, std::size_t(gx.k));
      }
    }
  }

  // The k-th least bound over the inputs but `skip`.
  double kthBound(const PGate& x, Lit skip, const std::uint64_t* f, std::size_t k) {
    vals_.clear();
    bool skipped = false;
    for (Lit l : x.in) {
      if (l == skip && !skipped) {
        skipped = true;
        continue;
      }
      vals_.push_back(inputBound(l, f));
    }
    if (k == 0 || k > vals_.size()) return 0.0;
    std::nth_element(vals_.begin(), vals_.begin() + std::ptrdiff_t(k - 1), vals_.end());
    return vals_[k - 1];
  }

  // The bound of the AND of x's inputs but `skip`.
  double andBound(const PGate& x, Lit skip, const std::uint64_t* f) {
    ins_.clear();
    for (Lit l : x.in) {
      if (l == skip) continue;
      double b = inputBound(l, f);
      if (b > 0) ins_.push_back({b, l});
    }
    std::sort(ins_.begin(), ins_.end(), [](const In& a, const In& b) { return a.bound > b.bound; });
    std::fill(acc_.begin(), acc_.end(), 0);
    double sum = 0.0;
    for (const In& in : ins_) {
      if (p_.isEvent(in.lit)) {
        std::uint32_t e = p_.node(in.lit);
        std::uint64_t bit = std::uint64_t(1) << (e % 64);
        if (acc_[e / 64] & bit) continue;
        acc_[e / 64] |= bit;
        sum += in.bound;
        continue;
      }
      const std::uint64_t* r = &rest_[std::size_t(p_.gateOf(in.lit)) * w_];
      bool disjoint = true;
      for (std::size_t i = 0; i < w_ && disjoint; ++i) disjoint = (r[i] & acc_[i]) == 0;
      if (!disjoint) continue;
      for (std::size_t i = 0; i < w_; ++i) acc_[i] |= r[i];
      sum += in.bound;
    }
    return sum;
  }

  struct In {
    double bound;
    Lit lit;
  };
  const Prepared& p_;
  Poller& poll_;
  std::size_t g_, w_;
  std::vector<double> cost_;  // per event
  BudgetVector<std::uint64_t> sup_, rest_;  // per gate: its events; those outside the free ones
  std::vector<double> lb_, vals_;
  std::vector<std::uint64_t> acc_;
  std::vector<In> ins_;
};

// The limits asked for, into out.
void limitsOf(const Prepared& p, int order, double cutoff, std::span<const double> probability, bool byOrder,
              bool byCutoff, Budget& budget, Poller& poll, GateLimits& out) {
  if (byOrder) {
    std::vector<double> limit = Limits(p, std::vector<double>(p.nEvents, 1.0), budget, poll).run(order);
    out.order.reserve(limit.size());
    for (double l : limit) out.order.push_back(int(l));
  }
  if (byCutoff) {
    std::vector<double> cost(p.nEvents);
    for (std::uint32_t e = 0; e < p.nEvents; ++e) cost[e] = probability[e] > 0.0 ? -std::log(probability[e]) : HUGE_VAL;
    std::vector<double> limit = Limits(p, std::move(cost), budget, poll).run(-std::log(cutoff));
    // A little below the bound, against the rounding of the logarithms (the
    // top is held to the cut-off itself).
    out.cutoff.reserve(limit.size());
    for (double l : limit) out.cutoff.push_back(std::exp(-l) * (1.0 - 1e-9));
  }
  if (byOrder && byCutoff) {
    // Where one limit of a gate implies the other, the other is the tree's:
    // the diagram's computed table then meets fewer pairs of them.
    double pmax = 0.0, pmin = 1.0;
    for (std::uint32_t e = 0; e < p.nEvents; ++e)
      if (p.eventLevel[e] != kNoLevel) {
        pmax = std::max(pmax, probability[e]);
        pmin = std::min(pmin, probability[e]);
      }
    for (std::size_t g = 0; g < out.order.size(); ++g) {
      if (std::pow(pmax, out.order[g] + 1) < out.cutoff[g] * (1.0 - 1e-6)) out.order[g] = order;
      else if (std::pow(pmin, out.order[g]) > out.cutoff[g] * (1.0 + 1e-6)) out.cutoff[g] = cutoff;
    }
  }
}

}  // namespace

GateLimits gateLimits(const Prepared& p, int order, double cutoff, std::span<const double> probability, Budget& budget,
                      Poller& poll, std::uint64_t maxWork) {
  GateLimits out;
  if (!p.coherent || isConst(p.top) || p.isEvent(p.top) || p.gates.empty()) return out;
  bool byOrder = order >= 0 && std::size_t(order) < p.usedEvents;
  bool byCutoff = cutoff > 0.0;
  if (!byOrder && !byCutoff) return out;
  std::uint64_t arcs = 0;
  for (const PGate& g : p.gates) arcs += g.in.size();
  std::uint64_t words = (p.nEvents + 63) / 64;
  std::uint64_t g = p.gates.size();
  // Each gate's bounds take a pass over every gate and input.
  if (g * (g + arcs) * words * (byOrder + byCutoff) > maxWork) return out;
  // The limits only save work: without room for their tables, none.
  try {
    limitsOf(p, order, cutoff, probability, byOrder, byCutoff, budget, poll, out);
  } catch (const BudgetError&) {
    return GateLimits{};
  }
  return out;
}

}  // namespace ftw::detail
