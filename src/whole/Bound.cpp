// Upper and lower bounds of P(top) from BDDs whose least probable branches
// are cut off whenever the diagrams outgrow a node cap (subsetting after
// Ravi-Somenzi 1995, each cut weighted by the probability it moves), on the
// diagram core.
#include "whole/Bound.h"

#include <algorithm>

#include "dd/Arena.h"
#include "dd/Bdd.h"
#include "dd/Manager.h"
#include "whole/Bdd.h"

namespace ftw::detail {

namespace dd = ft::dd;

namespace {

constexpr std::uint32_t kMaxNodes = 0x7FFFFFF0u;

class Bounder {
 public:
  Bounder(const Prepared& p, std::span<const double> q, bool upper, std::uint64_t cap, Budget& budget, Poller& poll)
      : p_(p), upper_(upper), poll_(poll), meter_(budget), arena_(SIZE_MAX, &meter_), budget_(budget) {
    cap_ = std::max<std::uint64_t>(cap, 16);
    hard_ = std::min<std::uint64_t>(4 * cap_, kMaxNodes);
    if (p_.levels >= dd::kMaxLevels) throw BudgetError{};
    qLevel_.assign(p_.levels + 1, 0.0);
    for (std::uint32_t l = 0; l < p_.levels; ++l)
      if (p_.levelEvent[l] != UINT32_MAX) qLevel_[l] = q[p_.levelEvent[l]];
    dd::Capacity c;
    c.nodes = kMaxNodes;
    c.heads = 1u << 31;
    c.cache = 1u << 22;
    if (m_.open(arena_, c, dd::Manager::CacheStart::growing) != dd::Status::ok) throw BudgetError{};
    m_.setNodeLimit(std::uint32_t(hard_));
    m_.setPoll(&Bounder::pollCore, this);
  }

  BoundResult run() {
    BoundResult r;
    dd::Edge top = build();
    BudgetVector<double> value(budget_);
    value.assign(m_.nodesUsed(), 0.0);
    dd::bnodeValues(m_, qLevel_.data(), value.data(), 0, m_.nodesUsed());
    r.value = dd::bprobability(top, value.data());
    r.cuts = cuts_;
    r.nodes = m_.nodesUsed();
    return r;
  }

 private:
  static std::int16_t pollCore(void* self) { return static_cast<Bounder*>(self)->poll_.due() ? 0 : 1; }

  // The result of an operation; a full table is made room for (collection,
  // then cuts) and the operation run again on the rewritten operands.
  dd::Edge apply(bool isAnd, std::size_t ia, std::size_t ib) {
    for (int tries = 0;; ++tries) {
      dd::Edge a = scratch_[ia], b = scratch_[ib];
      dd::Edge r = isAnd ? dd::band(m_, a, b) : dd::bor(m_, a, b);
      if (m_.ok()) {
        if (m_.nodesUsed() > cap_) {
          scratch_.push_back(r);
          shrink();
          r = scratch_.back();
          scratch_.pop_back();
        }
        m_.followCache();
        return r;
      }
      if (m_.status() == dd::Status::stopped) throw CancelError{};
      if (tries == 64 || m_.nodesUsed() < m_.nodeLimit()) throw BudgetError{};  // the arena refused
      // The result outgrew the table: the operands are cut until it fits.
      m_.clearFull();
      collect();
      scratch_[ia] = cut(scratch_[ia]);
      scratch_[ib] = cut(scratch_[ib]);
      shrink();
    }
  }

  dd::Edge var(std::uint32_t level) {
    dd::Edge e = dd::bvar(m_, level);
    if (!m_.ok()) {
      if (m_.status() == dd::Status::stopped) throw CancelError{};
      m_.clearFull();
      shrink();
      e = dd::bvar(m_, level);
      if (!m_.ok()) throw BudgetError{};
    }
    return e;
  }

  dd::Edge lit(Lit l) {
    if (l == kTrue) return dd::kTrue;
    if (l == kFalse) return dd::kFalse;
    if (p_.isEvent(l)) return var(p_.eventLevel[p_.node(l)]);
    return gate_[p_.gateOf(l)];
  }

  // One gate from its inputs' diagrams, every intermediate in scratch_.
  dd::Edge gateEdge(const PGate& g) {
    scratch_.clear();
    if (g.type != GType::AtLeast) {
      bool isAnd = g.type == GType::And;
      scratch_.push_back(isAnd ? dd::kTrue : dd::kFalse);
      for (Lit l : g.in) {
        scratch_.push_back(lit(l));
        dd::Edge r = apply(isAnd, 0, 1);
        scratch_.pop_back();
        scratch_[0] = r;
      }
      return scratch_[0];
    }
    // At least k of n: T_i(j) = c_i T_{i+1}(j-1) + not c_i T_{i+1}(j), from the last input.
    std::size_t k = std::size_t(g.k);
    scratch_.assign(k + 1, dd::kFalse);
    scratch_[0] = dd::kTrue;
    for (std::size_t i = g.in.size(); i-- > 0;) {
      scratch_.push_back(lit(g.in[i]));  // k + 1: the input
      for (std::size_t j = k; j >= 1; --j) {
        // c T(j-1) or T(j): T(j) implies T(j-1) here, so the ite is an or.
        dd::Edge a = apply(true, k + 1, j - 1);
        scratch_.push_back(a);  // k + 2
        dd::Edge r = apply(false, k + 2, j);
        scratch_.pop_back();
        scratch_[j] = r;
      }
      scratch_.pop_back();
    }
    return scratch_[k];
  }

  dd::Edge build() {
    if (isConst(p_.top) || p_.isEvent(p_.top)) return lit(p_.top);
    std::size_t ng = p_.gates.size();
    std::vector<std::uint32_t> refs(ng, 0);
    std::vector<bool> reach(ng, false);
    reach[p_.gateOf(p_.top)] = true;
    for (std::size_t g = ng; g-- > 0;) {
      if (!reach[g]) continue;
      for (Lit l : p_.gates[g].in)
        if (!p_.isEvent(l)) {
          reach[p_.gateOf(l)] = true;
          ++refs[p_.gateOf(l)];
        }
    }
    gate_.assign(ng, dd::kFalse);
    std::uint64_t done = 0, total = std::uint64_t(std::count(reach.begin(), reach.end(), true));
    for (std::uint32_t g = 0; g < ng; ++g) {
      if (!reach[g]) continue;
      dd::Edge e = gateEdge(p_.gates[g]);
      if (p_.module[g] && g != p_.gateOf(p_.top) && p_.gateLevel[g] != kNoLevel && dd::indexOf(e) > 1) {
        // An independent module stands as one variable of its (bounded)
        // probability: the tree is monotone in it.
        BudgetVector<double> value(budget_);
        value.assign(m_.nodesUsed(), 0.0);
        dd::bnodeValues(m_, qLevel_.data(), value.data(), 0, m_.nodesUsed());
        qLevel_[p_.gateLevel[g]] = dd::bprobability(e, value.data());
        e = var(p_.gateLevel[g]);
      }
      // Inputs no later gate reads are dropped from the roots.
      for (Lit l : p_.gates[g].in)
        if (!p_.isEvent(l) && --refs[p_.gateOf(l)] == 0) gate_[p_.gateOf(l)] = dd::kFalse;
      gate_[g] = e;
      live_.push_back(g);
      poll_.state.nodes = m_.nodesUsed();
      poll_.report("bounds", ++done, total);
    }
    return gate_[p_.gateOf(p_.top)];
  }

  // Roots: the live gates' diagrams and the intermediates.
  void collect() {
    std::vector<dd::Edge> roots;
    std::size_t w = 0;
    for (std::uint32_t g : live_) {
      if (dd::indexOf(gate_[g]) <= 1) continue;
      live_[w++] = g;
      roots.push_back(gate_[g]);
    }
    live_.resize(w);
    roots.insert(roots.end(), scratch_.begin(), scratch_.end());
    m_.collect(roots.data(), std::uint32_t(roots.size()));
    for (std::size_t i = 0; i < live_.size(); ++i) gate_[live_[i]] = roots[i];
    for (std::size_t i = 0; i < scratch_.size(); ++i) scratch_[i] = roots[live_.size() + i];
  }

  // Nodes reachable from e, each numbered in local_ (stamped with a new
  // epoch, so that nothing of the size of the manager is cleared per call).
  void reachable(dd::Edge e, std::vector<std::uint32_t>& nodes) {
    nodes.clear();
    if (stamp_.size() < m_.nodesUsed()) {
      stamp_.assign(m_.nodesUsed(), 0);
      local_.assign(m_.nodesUsed(), 0);
      epoch_ = 0;
    }
    ++epoch_;
    std::vector<std::uint32_t>& stack = stack_;
    auto visit = [&](dd::Edge x) {
      std::uint32_t i = dd::indexOf(x);
      if (i > 1 && stamp_[i] != epoch_) {
        stamp_[i] = epoch_;
        stack.push_back(i);
      }
    };
    visit(e);
    while (!stack.empty()) {
      std::uint32_t i = stack.back();
      stack.pop_back();
      nodes.push_back(i);
      visit(m_.hi(i));
      visit(m_.lo(i));
    }
  }

  // Collection, then cuts of the largest diagrams until the nodes in use
  // are at most half the cap.
  void shrink() {
    collect();
    for (int round = 0; round < 64 && m_.nodesUsed() > cap_ / 2; ++round) {
      std::vector<std::pair<std::uint64_t, dd::Edge*>> roots;
      for (std::uint32_t g : live_) roots.push_back({0, &gate_[g]});
      for (dd::Edge& e : scratch_) roots.push_back({0, &e});
      std::vector<std::uint32_t> nodes;
      for (auto& r : roots) {
        reachable(*r.second, nodes);
        r.first = nodes.size();
      }
      std::sort(roots.begin(), roots.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
      // Only the large ones: a cut of a small diagram moves much
      // probability for few nodes.
      std::uint64_t freed = 0, excess = m_.nodesUsed() - cap_ / 2;
      std::uint64_t least = std::max<std::uint64_t>(2, roots.empty() ? 0 : roots[0].first / 16);
      for (auto& r : roots) {
        if (r.first < least || freed >= excess) break;
        if (m_.nodesUsed() + r.first > 2 * hard_) collect();
        *r.second = cut(*r.second);
        freed += r.first / 2;
      }
      collect();
    }
    if (m_.nodesUsed() > cap_) throw BudgetError{};
  }

  // The diagram of f with the half of its (node, polarity) pairs that cost
  // least replaced by true or their hi child (upper), or by false (lower).
  dd::Edge cut(dd::Edge f) {
    if (dd::indexOf(f) <= 1) return f;
    std::vector<std::uint32_t> nodes;
    reachable(f, nodes);
    // Children have smaller numbers than their parents: ascending is
    // bottom-up, descending top-down. Local numbers follow that order.
    std::sort(nodes.begin(), nodes.end());
    std::size_t n = nodes.size();
    for (std::size_t k = 0; k < n; ++k) local_[nodes[k]] = std::uint32_t(k);
    auto slot = [&](dd::Edge e) { return 2 * std::size_t(local_[dd::indexOf(e)]) + (dd::isComplement(e) ? 1 : 0); };
    // P of each node (plain: the cost needs no more digits), bottom-up.
    BudgetVector<double> prob(budget_), reach(budget_);
    prob.assign(n, 0.0);
    auto pOf = [&](dd::Edge e) {
      double x = dd::indexOf(e) <= 1 ? 0.0 : prob[local_[dd::indexOf(e)]];
      return dd::isComplement(e) ? 1.0 - x : x;
    };
    for (std::size_t k = 0; k < n; ++k) {
      double q = qLevel_[m_.level(nodes[k])];
      prob[k] = q * pOf(m_.hi(nodes[k])) + (1.0 - q) * pOf(m_.lo(nodes[k]));
    }
    // The probability of reaching each (node, polarity) pair, top-down.
    reach.assign(2 * n, 0.0);
    reach[slot(f)] = 1.0;
    // What a cut costs: its reach times the probability it adds or takes
    // away. A pair may be cut to a constant (true above: 1 - P added; false
    // below: P taken) or, above, remapped to its hi child (after
    // Ravi-Somenzi 1995): every function met below a monotone root is
    // monotone, so its hi child lies above it, at a cost of (1 - q) times
    // the children's difference, far less than 1 - P where the variable
    // matters little. Each pair of the upper bound takes the cheaper of the
    // two. (Below, the lo child is as sound but frees fewer nodes a cut: on
    // large trees the rounds it adds cost more than the few digits it
    // gains, so the lower bound keeps its constants.)
    auto costs = [&](std::size_t k, std::uint32_t c, bool& remap) {
      const dd::Edge flip = c ? dd::kComplement : 0u;
      const double q = qLevel_[m_.level(nodes[k])];
      const double pr = c ? 1.0 - prob[k] : prob[k];
      const double toConst = upper_ ? 1.0 - pr : pr;
      const double diff = std::max(0.0, pOf(m_.hi(nodes[k]) ^ flip) - pOf(m_.lo(nodes[k]) ^ flip));
      const double toChild = (upper_ ? 1.0 - q : q) * diff;
      remap = upper_ && toChild < toConst;
      return reach[2 * k + c] * (remap ? toChild : toConst);
    };
    auto cost = [&](std::size_t k, std::uint32_t c) {
      bool remap;
      return costs(k, c, remap);
    };
    std::vector<double> weights;
    for (std::size_t k = n; k-- > 0;) {
      std::uint32_t i = nodes[k];
      double q = qLevel_[m_.level(i)];
      for (std::uint32_t c = 0; c < 2; ++c) {
        double w = reach[2 * k + c];
        if (w == 0.0) continue;
        weights.push_back(cost(k, c));
        dd::Edge flip = c ? dd::kComplement : 0u;
        dd::Edge hi = m_.hi(i) ^ flip, lo = m_.lo(i) ^ flip;
        if (dd::indexOf(hi) > 1) reach[slot(hi)] += w * q;
        if (dd::indexOf(lo) > 1) reach[slot(lo)] += w * (1.0 - q);
      }
    }
    std::size_t half = weights.size() / 2;
    std::nth_element(weights.begin(), weights.begin() + std::ptrdiff_t(half), weights.end());
    double eps = weights[half];
    bool strict = std::any_of(weights.begin(), weights.end(), [&](double x) { return x < eps; });
    const dd::Edge cutTo = upper_ ? dd::kTrue : dd::kFalse;
    std::vector<dd::Edge> made(2 * n, cutTo);
    auto mapped = [&](dd::Edge e) { return dd::indexOf(e) <= 1 ? e : made[slot(e)]; };
    // The rebuilt half may go past the operations' limit, not past twice it.
    m_.setNodeLimit(std::uint32_t(std::min<std::uint64_t>(2 * hard_, kMaxNodes)));
    for (std::size_t k = 0; k < n; ++k) {
      std::uint32_t i = nodes[k];
      std::uint32_t level = m_.level(i);
      for (std::uint32_t c = 0; c < 2; ++c) {
        if (reach[2 * k + c] == 0.0) continue;
        bool remap;
        double x = costs(k, c, remap);
        dd::Edge flip = c ? dd::kComplement : 0u;
        if (strict ? x < eps : x <= eps) {
          // Cut: the constant (already there), or the hi child.
          if (remap) made[2 * k + c] = mapped(m_.hi(i) ^ flip);
          continue;
        }
        made[2 * k + c] = m_.bmake(level, mapped(m_.hi(i) ^ flip), mapped(m_.lo(i) ^ flip));
      }
    }
    m_.setNodeLimit(std::uint32_t(hard_));
    if (!m_.ok()) throw BudgetError{};  // a cut never guesses: no room is a failure
    ++cuts_;
    return mapped(f);
  }

  const Prepared& p_;
  bool upper_;
  Poller& poll_;
  BudgetMeter meter_;
  dd::Arena arena_;
  dd::Manager m_;
  Budget& budget_;
  std::uint64_t cap_ = 0, hard_ = 0, cuts_ = 0;
  std::vector<double> qLevel_;
  std::vector<dd::Edge> gate_, scratch_;
  std::vector<std::uint32_t> live_;
  std::vector<std::uint32_t> stamp_, local_, stack_;
  std::uint32_t epoch_ = 0;
};

}  // namespace

BoundResult boundProbability(const Prepared& prep, std::span<const double> p, bool upper, std::uint64_t nodeCap,
                             Budget& budget, Poller& poll) {
  Bounder b(prep, p, upper, nodeCap, budget, poll);
  return b.run();
}

}  // namespace ftw::detail
