// Per-gate order limits, top-down over the gates of a coherent tree. The
// lower bound on the length of a gate's sets outside a set F of free events:
// an event outside F counts 1, an OR the least of its inputs, an at-least-k
// gate the k-th least, an AND the sum over inputs whose events outside F are
// pairwise disjoint (taken greedily, largest bound first), as a set of the
// AND holds a set of each of them.
#include "whole/GateOrders.h"

#include <algorithm>

namespace ftw::detail {

namespace {

class Limits {
 public:
  Limits(const Prepared& p, Budget& budget, Poller& poll)
      : p_(p), poll_(poll), g_(p.gates.size()), w_((p.nEvents + 63) / 64), sup_(budget), rest_(budget) {}

  std::vector<int> run(int order) {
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
    std::vector<int> limit(g_, -1);
    std::uint32_t top = p_.gateOf(p_.top);
    limit[top] = order;
    // Parents come after their inputs: downwards, every parent is done.
    for (std::size_t g = g_; g-- > 0;) {
      if (g == top) continue;
      poll_.tick();
      const std::uint64_t* f = &sup_[g * w_];
      bounds(f);
      Lit self = p_.gateLit(std::uint32_t(g));
      int best = -1;
      for (std::uint32_t q : parents[g]) {
        if (limit[q] < 0) continue;
        const PGate& x = p_.gates[q];
        int lb = 0;
        if (x.type == GType::And) lb = andBound(x, self, f);
        else if (x.type == GType::AtLeast && x.k >= 2) lb = kthBound(x, self, f, std::size_t(x.k) - 1);
        best = std::max(best, limit[q] - lb);
      }
      // A gate no limited parent reaches keeps the order (it is not used).
      limit[g] = best < 0 ? (parents[g].empty() ? order : 0) : best;
    }
    return limit;
  }

 private:
  bool isFree(Lit l, const std::uint64_t* f) const {
    std::uint32_t e = p_.node(l);
    return (f[e / 64] >> (e % 64)) & 1u;
  }
  int inputBound(Lit l, const std::uint64_t* f) const {
    return p_.isEvent(l) ? (isFree(l, f) ? 0 : 1) : lb_[p_.gateOf(l)];
  }

  // Lower bounds of every gate with the events of f free.
  void bounds(const std::uint64_t* f) {
    for (std::size_t x = 0; x < g_; ++x) {
      const std::uint64_t* s = &sup_[x * w_];
      std::uint64_t* r = &rest_[x * w_];
      for (std::size_t i = 0; i < w_; ++i) r[i] = s[i] & ~f[i];
      const PGate& gx = p_.gates[x];
      if (gx.type == GType::Or) {
        int m = INT32_MAX;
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
  int kthBound(const PGate& x, Lit skip, const std::uint64_t* f, std::size_t k) {
    vals_.clear();
    bool skipped = false;
    for (Lit l : x.in) {
      if (l == skip && !skipped) {
        skipped = true;
        continue;
      }
      vals_.push_back(inputBound(l, f));
    }
    if (k == 0 || k > vals_.size()) return 0;
    std::nth_element(vals_.begin(), vals_.begin() + std::ptrdiff_t(k - 1), vals_.end());
    return vals_[k - 1];
  }

  // The bound of the AND of x's inputs but `skip`.
  int andBound(const PGate& x, Lit skip, const std::uint64_t* f) {
    ins_.clear();
    for (Lit l : x.in) {
      if (l == skip) continue;
      int b = inputBound(l, f);
      if (b > 0) ins_.push_back({b, l});
    }
    std::sort(ins_.begin(), ins_.end(), [](const In& a, const In& b) { return a.bound > b.bound; });
    std::fill(acc_.begin(), acc_.end(), 0);
    int sum = 0;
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
    int bound;
    Lit lit;
  };
  const Prepared& p_;
  Poller& poll_;
  std::size_t g_, w_;
  BudgetVector<std::uint64_t> sup_, rest_;  // per gate: its events; those outside the free ones
  std::vector<int> lb_, vals_;
  std::vector<std::uint64_t> acc_;
  std::vector<In> ins_;
};

}  // namespace

std::vector<int> gateOrderLimits(const Prepared& p, int order, Budget& budget, Poller& poll, std::uint64_t maxWork) {
  if (!p.coherent || order < 0 || std::size_t(order) >= p.usedEvents || isConst(p.top) || p.isEvent(p.top) ||
      p.gates.empty())
    return {};
  std::uint64_t arcs = 0;
  for (const PGate& g : p.gates) arcs += g.in.size();
  std::uint64_t words = (p.nEvents + 63) / 64;
  std::uint64_t g = p.gates.size();
  // Each gate's bounds take a pass over every gate and input.
  if (g * (g + arcs) * words > maxWork) return {};
  return Limits(p, budget, poll).run(order);
}

}  // namespace ftw::detail
