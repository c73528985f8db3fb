// The bounded BDD attempts and the rigorous bounds of the top event
// probability where they stop (see Strategy.h for the works followed).
#include "whole/Strategy.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "dd/Bdd.h"
#include "whole/Bdd.h"

namespace ftw::detail {

namespace dd = ft::dd;

namespace {
// A node of the core with its share of unique table and cache, about.
constexpr std::uint64_t kBytesPerNode = 48;
constexpr std::uint64_t kFirstSteps = std::uint64_t(1) << 23;
}  // namespace

Attempt firstAttempt(std::uint64_t budgetLeft) {
  return Attempt{kFirstSteps, std::max<std::uint64_t>(1u << 16, budgetLeft / 4 / kBytesPerNode)};
}

Attempt secondAttempt(std::uint64_t budgetLeft, std::uint64_t cutSetWork) {
  // Eight times the work of the cut sets (a poll tick for a step of
  // theirs); none when that is no more than the first attempt had.
  std::uint64_t steps = std::min<std::uint64_t>(cutSetWork, std::uint64_t(1) << 40) * 8;
  if (steps <= kFirstSteps) steps = 0;
  return Attempt{steps, std::max<std::uint64_t>(1u << 16, budgetLeft / 2 / kBytesPerNode)};
}

namespace {

// P(at least k of independent events of probabilities q).
double atLeastOf(const std::vector<double>& q, std::size_t k, std::vector<double>& t) {
  if (k == 0) return 1.0;
  if (k > q.size()) return 0.0;
  // t[j]: P(exactly j so far), j < k; t[k]: P(k or more so far).
  t.assign(k + 1, 0.0);
  t[0] = 1.0;
  for (double x : q) {
    t[k] += x * t[k - 1];
    for (std::size_t j = k - 1; j >= 1; --j) t[j] = x * t[j - 1] + (1.0 - x) * t[j];
    t[0] *= 1.0 - x;
  }
  return std::clamp(t[k], 0.0, 1.0);
}

std::vector<bool> reachable(const Prepared& pr) {
  std::vector<bool> reach(pr.gates.size(), false);
  if (isConst(pr.top) || pr.isEvent(pr.top)) return reach;
  reach[pr.gateOf(pr.top)] = true;
  for (std::size_t g = pr.gates.size(); g-- > 0;) {
    if (!reach[g]) continue;
    for (Lit l : pr.gates[g].in)
      if (!isConst(l) && !pr.isEvent(l)) reach[pr.gateOf(l)] = true;
  }
  return reach;
}

}  // namespace

Bounds treeBounds(const Prepared& pr, std::span<const double> p, Poller& poll, std::uint64_t maxEntries) {
  if (pr.top == kTrue) return Bounds{1.0, 1.0};
  if (pr.top == kFalse) return Bounds{0.0, 0.0};
  std::vector<bool> reach = reachable(pr);
  std::vector<Bounds> gb(pr.gates.size()), cb;
  // Sorted event supports of the gates; big: not kept (overlaps everything).
  std::vector<std::vector<std::uint32_t>> sup(pr.gates.size());
  std::vector<bool> big(pr.gates.size(), false);
  std::uint64_t entries = 0;
  // Elements of the supports: events, and independent modules as one
  // element each (their events appear under nothing else).
  const std::size_t nElem = pr.nEvents + pr.gates.size();
  auto elem = [&](Lit l) -> std::uint32_t {
    if (pr.isEvent(l)) return pr.node(l);
    return pr.module[pr.gateOf(l)] ? pr.node(l) : UINT32_MAX;
  };
  std::vector<std::uint32_t> stamp(nElem, 0), gateStamp(pr.gates.size(), 0);
  std::uint32_t tag = 0;
  std::vector<double> lo, up, dp;
  std::vector<std::uint32_t> merged;
  // Conditioning (below): probabilities with some events set to 1, the
  // gates of a sub-tree, and the gate visits they may take in all.
  std::vector<double> pc;
  std::vector<std::uint32_t> subGates, subStamp, used;
  std::uint32_t subTag = 0, usedTag = 0;
  std::vector<std::uint32_t> usedStamp;
  std::vector<double> usedVal;
  std::vector<std::uint32_t> countStamp;
  std::uint64_t condWork = 0;
  if (pr.coherent) {
    pc.assign(nElem, 0.0);
    std::copy(p.begin(), p.end(), pc.begin());
    usedStamp.assign(nElem, 0);
  }
  const std::uint64_t condLimit = std::max<std::uint64_t>(std::uint64_t(1) << 24, 64 * pr.gates.size());

  auto boundsIn = [&](Lit l, std::span<const double> pv, const std::vector<Bounds>& gv) {
    Bounds b = pr.isEvent(l) ? Bounds{pv[pr.node(l)], pv[pr.node(l)]} : gv[pr.gateOf(l)];
    return (l & 1u) ? Bounds{1.0 - b.upper, 1.0 - b.lower} : b;
  };
  auto boundsOf = [&](Lit l) { return boundsIn(l, p, gb); };
  // Marks the events of input l with the current tag; false when one was
  // marked already (or the input's support is not kept). (A module is no
  // exception: a sibling may hold the module gate itself.)
  auto mark = [&](Lit l) {
    if (elem(l) != UINT32_MAX) {
      std::uint32_t e = elem(l);
      if (stamp[e] == tag) return false;
      stamp[e] = tag;
      return true;
    }
    std::uint32_t g = pr.gateOf(l);
    if (gateStamp[g] == tag) return false;
    gateStamp[g] = tag;
    if (big[g]) return false;
    for (std::uint32_t e : sup[g])
      if (stamp[e] == tag) return false;
    for (std::uint32_t e : sup[g]) stamp[e] = tag;
    return true;
  };

  // The bounds of gate g from its inputs' bounds in gv, events of
  // probabilities pv.
  auto gateBounds = [&](std::uint32_t g, std::span<const double> pv, const std::vector<Bounds>& gv) {
    const PGate& x = pr.gates[g];
    std::size_t n = x.in.size();
    std::size_t k = x.type == GType::And ? n : x.type == GType::Or ? 1 : std::size_t(x.k);
    lo.clear();
    up.clear();
    double sumL = 0, sumU = 0;
    for (Lit l : x.in) {
      Bounds b = boundsIn(l, pv, gv);
      lo.push_back(b.lower);
      up.push_back(b.upper);
      sumL += b.lower;
      sumU += b.upper;
    }
    // Independent inputs: at least k of n is increasing in each probability.
    ++tag;
    bool independent = true;
    for (Lit l : x.in)
      if (!mark(l)) {
        independent = false;
        break;
      }
    Bounds r;
    if (independent) {
      r.lower = atLeastOf(lo, k, dp);
      r.upper = atLeastOf(up, k, dp);
    } else {
      // Any events: Markov's inequality on the number true, and its dual.
      r.upper = std::min(1.0, sumU / double(k));
      r.lower = std::max(0.0, (sumL - double(k - 1)) / double(n - k + 1));
      if (pr.coherent) {
        // Increasing functions of independent events are associated:
        // P(all) >= prod P and P(any) <= 1 - prod(1 - P).
        double all = 1.0, none = 1.0;
        for (std::size_t i = 0; i < n; ++i) {
          all *= lo[i];
          none *= 1.0 - up[i];
        }
        r.lower = std::max(r.lower, all);
        r.upper = std::min(r.upper, 1.0 - none);
      }
      // A subset of independent inputs: all of them no more probable than
      // all of the subset, any of them no less than any of the subset.
      std::vector<std::size_t> idx(n);
      for (std::size_t i = 0; i < n; ++i) idx[i] = i;
      if (k == n) {
        std::sort(idx.begin(), idx.end(), [&](std::size_t a, std::size_t b) { return up[a] < up[b]; });
        ++tag;
        double prod = 1.0;
        for (std::size_t i : idx)
          if (mark(x.in[i])) prod *= up[i];
        r.upper = std::min(r.upper, prod);
      }
      if (k == 1) {
        std::sort(idx.begin(), idx.end(), [&](std::size_t a, std::size_t b) { return lo[a] > lo[b]; });
        ++tag;
        double none = 1.0;
        for (std::size_t i : idx)
          if (mark(x.in[i])) none *= 1.0 - lo[i];
        r.lower = std::max(r.lower, 1.0 - none);
      }
    }
    r.lower = std::clamp(r.lower, 0.0, 1.0);
    r.upper = std::clamp(r.upper, r.lower, 1.0);
    return r;
  };

  // Whether the kept support of gate h holds one of the events in `used`.
  auto holdsUsed = [&](std::uint32_t h) {
    for (std::uint32_t e : sup[h])
      if (usedStamp[e] == usedTag) return true;
    return false;
  };

  // Bounds of gate h with the events in `used` at probability 1 (or at
  // usedVal's, when given): its
  // sub-tree evaluated again on those probabilities (no conditioning
  // within); false when that would pass the work left.
  auto conditioned = [&](std::uint32_t h, Bounds& out) {
    if (subStamp.empty()) subStamp.assign(pr.gates.size(), 0), cb.resize(pr.gates.size());
    ++subTag;
    subGates.clear();
    subGates.push_back(h);
    subStamp[h] = subTag;
    // Gates that hold none of those events keep their bounds (found with
    // conditioning of their own): not visited again.
    auto touched = [&](std::uint32_t s) { return big[s] || holdsUsed(s); };
    for (std::size_t i = 0; i < used.size(); ++i) pc[used[i]] = usedVal.empty() ? 1.0 : usedVal[i];
    auto restore = [&] {
      for (std::uint32_t e : used) pc[e] = e < pr.nEvents ? p[e] : 0.0;
    };
    for (std::size_t i = 0; i < subGates.size(); ++i) {
      if (condWork + subGates.size() > condLimit) return restore(), false;
      for (Lit l : pr.gates[subGates[i]].in)
        if (!isConst(l) && !pr.isEvent(l) && subStamp[pr.gateOf(l)] != subTag) {
          std::uint32_t s = pr.gateOf(l);
          subStamp[s] = subTag;
          if (pr.module[s] && usedStamp[pr.node(l)] == usedTag) cb[s] = Bounds{pc[pr.node(l)], pc[pr.node(l)]};
          else if (touched(s)) subGates.push_back(s);
          else cb[s] = gb[s];
        }
    }
    condWork += subGates.size();
    std::sort(subGates.begin(), subGates.end());
    for (std::uint32_t s : subGates) cb[s] = gateBounds(s, pc, cb);
    restore();
    out = cb[h];
    return true;
  };

  // A coherent AND of inputs that share events: f1 and f2 and ... lies
  // below f1 and f2[S1 := 1] and f3[S2 := 1] ..., S_i the events of the
  // inputs before i, whose terms have disjoint supports (independent): the
  // product of their upper bounds bounds the AND (each input taken in the
  // order of its own upper bound).
  auto conditionedAnd = [&](std::uint32_t g) {
    const PGate& x = pr.gates[g];
    std::vector<std::pair<double, Lit>> order;
    for (Lit l : x.in) {
      if (!pr.isEvent(l) && big[pr.gateOf(l)]) return 1.0;
      order.push_back({boundsOf(l).upper, l});
    }
    std::sort(order.begin(), order.end());
    used.clear();
    usedVal.clear();
    ++usedTag;
    double prod = 1.0;
    for (auto [u, l] : order) {
      if (elem(l) != UINT32_MAX) {
        if (usedStamp[elem(l)] != usedTag) prod *= u;
      } else {
        std::uint32_t h = pr.gateOf(l);
        Bounds v{0.0, u};
        if (holdsUsed(h) && !conditioned(h, v)) return 1.0;
        prod *= v.upper;
      }
      if (elem(l) != UINT32_MAX) {
        if (usedStamp[elem(l)] != usedTag) usedStamp[elem(l)] = usedTag, used.push_back(elem(l));
      } else {
        for (std::uint32_t e : sup[pr.gateOf(l)])
          if (usedStamp[e] != usedTag) usedStamp[e] = usedTag, used.push_back(e);
      }
    }
    return prod;
  };

  // A coherent AND whose inputs share only a few events S: given the
  // states of S the inputs are independent, so
  // P(AND) = sum over states s of P(s) prod_i P(f_i | s), each factor
  // bounded by its sub-tree evaluated again with S fixed (Shannon's
  // expansion on the shared events). False when S is large or the work
  // left would be passed.
  std::vector<std::uint32_t> count2, shared;
  std::uint32_t countTag = 0;
  auto splitAnd = [&](std::uint32_t g, Bounds& out) {
    const PGate& x = pr.gates[g];
    if (count2.empty()) count2.assign(nElem, 0), countStamp.assign(nElem, 0);
    ++countTag;
    shared.clear();
    auto see = [&](std::uint32_t e) {
      if (countStamp[e] != countTag) countStamp[e] = countTag, count2[e] = 0;
      if (++count2[e] == 2) shared.push_back(e);
    };
    for (Lit l : x.in) {
      if (elem(l) != UINT32_MAX) see(elem(l));
      else if (big[pr.gateOf(l)]) return false;
      else
        for (std::uint32_t e : sup[pr.gateOf(l)]) see(e);
    }
    if (shared.empty() || shared.size() > 8) return false;
    used = shared;
    usedVal.assign(shared.size(), 0.0);
    ++usedTag;
    for (std::uint32_t e : shared) usedStamp[e] = usedTag;
    // The sum is increasing in a module's probability (the AND is monotone
    // in it): its upper bound for the upper sum, its lower for the lower.
    double lower = 0.0, upper = 0.0;
    for (std::uint32_t st = 0; st < (1u << shared.size()); ++st) {
      double wl = 1.0, wu = 1.0;
      for (std::size_t i = 0; i < shared.size(); ++i) {
        bool on = (st >> i) & 1u;
        usedVal[i] = on ? 1.0 : 0.0;
        std::uint32_t e = shared[i];
        Bounds q = e < pr.nEvents ? Bounds{p[e], p[e]} : gb[e - pr.nEvents];
        wl *= on ? q.lower : 1.0 - q.lower;
        wu *= on ? q.upper : 1.0 - q.upper;
      }
      double lo1 = 1.0, up1 = 1.0;
      for (Lit l : x.in) {
        Bounds v;
        if (elem(l) != UINT32_MAX) {
          std::uint32_t e = elem(l);
          v = e < pr.nEvents ? Bounds{p[e], p[e]} : gb[pr.gateOf(l)];
          for (std::size_t i = 0; i < shared.size(); ++i)
            if (shared[i] == e) v = Bounds{usedVal[i], usedVal[i]};
        } else {
          std::uint32_t h = pr.gateOf(l);
          v = gb[h];
          if (holdsUsed(h) && !conditioned(h, v)) return false;
        }
        lo1 *= v.lower;
        up1 *= v.upper;
      }
      lower += wl * lo1;
      upper += wu * up1;
    }
    out = Bounds{lower, upper};
    return true;
  };

  for (std::uint32_t g = 0; g < pr.gates.size(); ++g) {
    if (!reach[g]) continue;
    poll.tick();
    const PGate& x = pr.gates[g];
    // The support of the gate, when small enough to keep.
    merged.clear();
    bool isBig = false;
    for (Lit l : x.in) {
      if (elem(l) != UINT32_MAX) merged.push_back(elem(l));
      else if (big[pr.gateOf(l)]) isBig = true;
      else merged.insert(merged.end(), sup[pr.gateOf(l)].begin(), sup[pr.gateOf(l)].end());
      if (merged.size() > maxEntries) isBig = true;
      if (isBig) break;
    }
    if (!isBig) {
      std::sort(merged.begin(), merged.end());
      merged.erase(std::unique(merged.begin(), merged.end()), merged.end());
      isBig = entries + merged.size() > maxEntries;
    }
    if (isBig) big[g] = true;
    else {
      entries += merged.size();
      sup[g] = merged;
    }
    Bounds r = gateBounds(g, p, gb);
    if (pr.coherent && x.type == GType::And && r.upper > 0.0) {
      bool plain = true;  // inputs independent: the product is exact already
      ++tag;
      for (Lit l : x.in) plain = plain && mark(l);
      if (!plain) {
        r.upper = std::clamp(conditionedAnd(g), r.lower, r.upper);
        Bounds sb;
        if (splitAnd(g, sb)) {
          r.lower = std::clamp(sb.lower, r.lower, r.upper);
          r.upper = std::clamp(sb.upper, r.lower, r.upper);
        }
      }
    }
    gb[g] = r;
  }
  return boundsOf(pr.top);
}

double cutSetCountBound(const Prepared& pr) {
  if (isConst(pr.top)) return pr.top == kTrue ? 1.0 : 0.0;
  if (pr.isEvent(pr.top)) return 1.0;
  std::vector<bool> reach = reachable(pr);
  // Per gate and polarity, as the coherent approximation builds them: a
  // negated event is true ({} alone), a negated gate its dual over negated inputs.
  std::vector<double> n2(2 * pr.gates.size(), 0.0), v, t;
  auto countOf = [&](Lit l) {
    if (isConst(l)) return l == kTrue ? 1.0 : 0.0;
    if (pr.isEvent(l)) return 1.0;
    return n2[2 * pr.gateOf(l) + (l & 1u)];
  };
  for (std::uint32_t g = 0; g < pr.gates.size(); ++g) {
    if (!reach[g]) continue;
    const PGate& x = pr.gates[g];
    std::size_t n = x.in.size();
    for (std::uint32_t neg = 0; neg < 2; ++neg) {
      std::size_t k = x.type == GType::And ? n : x.type == GType::Or ? 1 : std::size_t(x.k);
      if (neg) k = n - k + 1;
      v.clear();
      for (Lit l : x.in) v.push_back(countOf(l ^ neg));
      // Sets of at least k of n: at most the sum over k inputs of the
      // product of their counts (the elementary symmetric sum e_k).
      t.assign(k + 1, 0.0);
      t[0] = 1.0;
      for (double c : v)
        for (std::size_t j = k; j >= 1; --j) t[j] += c * t[j - 1];
      n2[2 * g + neg] = t[k];
    }
  }
  return countOf(pr.top);
}

double droppedSetBound(const Prepared& pr, std::span<const double> p, int order, double cutoff) {
  double tau = cutoff > 0.0 ? cutoff : 0.0;
  if (order > 0) {
    std::vector<double> q;
    for (std::uint32_t l = 0; l < pr.levels; ++l)
      if (pr.levelEvent[l] != UINT32_MAX) q.push_back(p[pr.levelEvent[l]]);
    if (std::size_t(order) < q.size()) {
      // A set of more than `order` events: at most the product of the
      // order + 1 largest probabilities.
      std::nth_element(q.begin(), q.begin() + order, q.end(), std::greater<double>());
      double prod = 1.0;
      for (int i = 0; i <= order; ++i) prod *= q[std::size_t(i)];
      tau = std::max(tau, prod);
    }
  }
  return tau;
}

namespace {

// A diagram core manager of its own for the union of a family, its work
// bounded like a BDD attempt.
struct UnionBdd {
  BudgetMeter meter;
  dd::Arena arena;
  dd::Manager m;
  Poller& poll;
  std::uint64_t stepLimit, polls = 0;
  bool over = false;
  UnionBdd(Budget& b, Poller& p, std::uint64_t steps) : meter(b), arena(SIZE_MAX, &meter), poll(p), stepLimit(steps) {}
  static std::int16_t pollCore(void* self) {
    UnionBdd& u = *static_cast<UnionBdd*>(self);
    if (++u.polls * 16384 > u.stepLimit) {
      u.over = true;
      return 1;
    }
    return u.poll.due() ? 0 : 1;
  }
};

}  // namespace

bool unionProbability(const Zbdd& z, Fam f, const Prepared& pr, std::span<const double> p, Budget& budget,
                      Poller& poll, Attempt limits, double& out) {
  if (f == kEmpty) return out = 0.0, true;
  if (f == kBase) return out = 1.0, true;
  if (z.nodes() > limits.nodes * 4 || pr.levels >= dd::kMaxLevels) return false;
  UnionBdd u(budget, poll, limits.steps);
  dd::Capacity cap;
  cap.nodes = 0x7FFFFFF0u;
  cap.heads = 1u << 31;
  cap.cache = 1u << 20;
  if (u.m.open(u.arena, cap, dd::Manager::CacheStart::growing) != dd::Status::ok) return false;
  u.m.setPoll(&UnionBdd::pollCore, &u);
  u.m.setNodeLimit(std::uint32_t(std::min<std::uint64_t>(limits.nodes + 2, 0x7FFFFFF0u)));
  // The family's nodes children first; each set's events all true:
  // B(v, hi, lo) = B(lo) or (x_v and B(hi)).
  BudgetVector<dd::Edge> b(budget);
  b.assign(z.nodes(), dd::kFalse);
  b[kBase] = dd::kTrue;
  std::vector<std::uint8_t> seen(z.nodes(), 0);
  std::vector<std::pair<Fam, int>> stack{{f, 0}};
  seen[f] = 1;
  while (!stack.empty()) {
    auto& [n, state] = stack.back();
    Node x = z.at(n);
    if (state < 2) {
      Fam c = state == 0 ? x.hi : x.lo;
      ++state;
      if (c > kBase && !seen[c]) {
        seen[c] = 1;
        stack.push_back({c, 0});
      }
      continue;
    }
    Fam node = n;
    stack.pop_back();
    poll.tick();
    dd::Edge hi = dd::band(u.m, dd::bvar(u.m, x.var), b[x.hi]);
    b[node] = dd::bor(u.m, b[x.lo], hi);
    if (!u.m.ok()) {
      if (u.m.status() == dd::Status::stopped && !u.over) throw CancelError{};
      return false;
    }
    u.m.followCache();
  }
  // Probability of the diagram, node by node (children have lower indices).
  dd::Edge root = b[f];
  BudgetVector<double> val(budget);
  val.assign(u.m.nodesUsed(), 0.0);
  val[0] = 0.0;  // the false terminal
  for (std::uint32_t n = 2; n < u.m.nodesUsed(); ++n) {
    if ((n & 4095) == 0) poll.tick();
    const dd::Node& x = u.m.node(n);
    std::uint32_t level = x.word & dd::kTerminalLevel;
    auto V = [&](dd::Edge e) {
      double v = val[dd::indexOf(e)];
      return dd::isComplement(e) ? 1.0 - v : v;
    };
    if (pr.levelEvent[level] == UINT32_MAX) return false;  // a module variable left
    double q = p[pr.levelEvent[level]];
    val[n] = q * V(x.hi) + (1.0 - q) * V(x.lo);
  }
  double v = val[dd::indexOf(root)];
  out = std::clamp(dd::isComplement(root) ? 1.0 - v : v, 0.0, 1.0);
  return true;
}

}  // namespace ftw::detail
