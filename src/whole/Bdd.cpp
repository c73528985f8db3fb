// BDDs with complement edges over the modules of a preprocessed tree; exact
// probability and its derivatives (Bryant 1986; Brace-Rudell-Bryant 1990;
// Rauzy-Dutuit 1997).
#include "whole/Bdd.h"

#include <algorithm>

namespace ftw::detail {

namespace {
constexpr std::uint32_t kOpAnd = 1;
inline std::uint32_t nodeOf(Edge e) { return e >> 1; }
}  // namespace

Bdd::Bdd(const Prepared& p, Budget& budget, Poller& poll, std::size_t cacheSlots)
    : p_(p), poll_(poll), store_(budget, 1), cache_(budget, std::min<std::size_t>(cacheSlots, 1 << 12)),
      cacheCap_(cacheSlots),
      prog_(budget),
      val_(budget),
      cval_(budget),
      gv_(budget),
      gc_(budget) {}

Edge Bdd::mk(std::uint32_t level, Edge hi, Edge lo) {
  if (hi == lo) return hi;
  // The high edge is kept regular; a complemented one moves to the result.
  Edge c = hi & 1u;
  bool fresh;
  std::uint32_t n = store_.find(level, hi ^ c, lo ^ c, fresh);
  if (fresh) {
    poll_.tick();
    if ((n & 0xFFF) == 0) cache_.follow(n, cacheCap_);
    if (nodeLimit_ && n > nodeLimit_) throw NodeLimit{};
  }
  return (n << 1) | c;
}

Edge Bdd::andOp(Edge f, Edge g) {
  if (f == g) return f;
  if (f == (g ^ 1u) || f == kZero || g == kZero) return kZero;
  if (f == kOne) return g;
  if (g == kOne) return f;
  if (f > g) std::swap(f, g);
  std::uint32_t r;
  if (cache_.get(kOpAnd, f, g, r)) return r;
  poll_.tick();
  const Node& nf = store_[nodeOf(f)];
  const Node& ng = store_[nodeOf(g)];
  std::uint32_t v = std::min(nf.var, ng.var);
  Edge f1 = f, f0 = f, g1 = g, g0 = g;
  if (nf.var == v) {
    f1 = nf.hi ^ (f & 1u);
    f0 = nf.lo ^ (f & 1u);
  }
  if (ng.var == v) {
    g1 = ng.hi ^ (g & 1u);
    g0 = ng.lo ^ (g & 1u);
  }
  Edge hi = andOp(f1, g1);
  Edge lo = andOp(f0, g0);
  r = mk(v, hi, lo);
  cache_.put(kOpAnd, f, g, r);
  return r;
}

Edge Bdd::lit(Lit l) {
  if (l == kTrue) return kOne;
  if (l == kFalse) return kZero;
  Edge e = p_.isEvent(l) ? mk(p_.eventLevel[p_.node(l)], kOne, kZero) : gate_[p_.gateOf(l)];
  return e ^ (l & 1u);
}

Edge Bdd::gateEdge(const PGate& g) {
  if (g.type == GType::And || g.type == GType::Or) {
    bool isAnd = g.type == GType::And;
    Edge acc = kOne;
    for (Lit l : g.in) {
      Edge e = lit(l);
      acc = andOp(acc, isAnd ? e : e ^ 1u);
    }
    return isAnd ? acc : acc ^ 1u;
  }
  // At least k of n: T_i(j) = ite(c_i, T_{i+1}(j-1), T_{i+1}(j)), from the last input.
  std::size_t n = g.in.size();
  std::vector<Edge> t(std::size_t(g.k) + 1, kZero);
  t[0] = kOne;
  for (std::size_t i = n; i-- > 0;) {
    Edge c = lit(g.in[i]);
    for (std::size_t j = std::size_t(g.k); j >= 1; --j) t[j] = orOp(andOp(c, t[j - 1]), andOp(c ^ 1u, t[j]));
  }
  return t[std::size_t(g.k)];
}

void Bdd::build() {
  gate_.assign(p_.gates.size(), kZero);
  moduleRoot_.assign(p_.levels, kZero);
  if (isConst(p_.top) || p_.isEvent(p_.top)) {
    top_ = lit(p_.top);
    layout();
    return;
  }
  // Reachable gates, built in array order (inputs before their gates).
  std::vector<bool> reach(p_.gates.size(), false);
  reach[p_.gateOf(p_.top)] = true;
  for (std::size_t g = p_.gates.size(); g-- > 0;) {
    if (!reach[g]) continue;
    for (Lit l : p_.gates[g].in)
      if (!p_.isEvent(l)) reach[p_.gateOf(l)] = true;
  }
  std::uint32_t topGate = p_.gateOf(p_.top);
  std::uint64_t done = 0, total = std::uint64_t(std::count(reach.begin(), reach.end(), true));
  for (std::uint32_t g = 0; g < p_.gates.size(); ++g) {
    if (!reach[g]) continue;
    Edge e = gateEdge(p_.gates[g]);
    if (p_.module[g] && g != topGate && p_.gateLevel[g] != kNoLevel && nodeOf(e) != 0) {
      moduleRoot_[p_.gateLevel[g]] = e;
      gate_[g] = mk(p_.gateLevel[g], kOne, kZero);
    } else {
      gate_[g] = e;
    }
    poll_.state.nodes = store_.size();
    poll_.report("bdd", ++done, total);
  }
  top_ = gate_[topGate] ^ (p_.top & 1u);
  layout();
}

void Bdd::layout() {
  // Reachable nodes from the top, through module variables into their roots.
  std::vector<std::uint32_t> local(store_.size(), 0);
  std::vector<std::uint32_t> order, stack;
  auto visit = [&](std::uint32_t n) {
    if (n != 0 && local[n] == 0) {
      local[n] = 1;
      stack.push_back(n);
    }
  };
  visit(nodeOf(top_));
  while (!stack.empty()) {
    std::uint32_t n = stack.back();
    stack.pop_back();
    order.push_back(n);
    const Node& x = store_[n];
    visit(nodeOf(x.hi));
    visit(nodeOf(x.lo));
    if (p_.levelEvent[x.var] == UINT32_MAX) visit(nodeOf(moduleRoot_[x.var]));
  }
  std::sort(order.begin(), order.end());
  for (std::size_t i = 0; i < order.size(); ++i) local[order[i]] = std::uint32_t(i + 1);
  auto edge = [&](Edge e) { return (local[nodeOf(e)] << 1) | (e & 1u); };
  prog_.assign(1, PNode{UINT32_MAX, 0, 0});
  for (std::uint32_t n : order) {
    const Node& x = store_[n];
    prog_.push_back(PNode{x.var, edge(x.hi), edge(x.lo)});
  }
  progModuleRoot_.assign(p_.levels, kZero);
  for (std::uint32_t l = 0; l < p_.levels; ++l)
    if (p_.levelEvent[l] == UINT32_MAX) progModuleRoot_[l] = edge(moduleRoot_[l]);
  progTop_ = edge(top_);
  val_.assign(prog_.size(), 0.0);
  cval_.assign(prog_.size(), 0.0);
}

double Bdd::probability(std::span<const double> p) {
  // P(node) and P(not node) both by sums of positive terms, so that a
  // complement edge costs no cancellation.
  double* v = val_.data();
  double* c = cval_.data();
  v[0] = 1.0;
  c[0] = 0.0;
  auto V = [&](Edge e) { return (e & 1u) ? c[e >> 1] : v[e >> 1]; };
  auto C = [&](Edge e) { return (e & 1u) ? v[e >> 1] : c[e >> 1]; };
  for (std::size_t i = 1; i < prog_.size(); ++i) {
    const PNode& x = prog_[i];
    std::uint32_t e = p_.levelEvent[x.level];
    double q, nq;
    if (e != UINT32_MAX) {
      q = p[e];
      nq = 1.0 - q;
    } else {
      q = V(progModuleRoot_[x.level]);
      nq = C(progModuleRoot_[x.level]);
    }
    v[i] = q * V(x.hi) + nq * V(x.lo);
    c[i] = q * C(x.hi) + nq * C(x.lo);
  }
  return V(progTop_);
}

void Bdd::birnbaum(std::span<const double> p, std::vector<double>& out) {
  out.assign(p_.nEvents, 0.0);
  std::size_t n = prog_.size();
  gv_.assign(n, 0.0);
  gc_.assign(n, 0.0);
  const double* v = val_.data();
  const double* c = cval_.data();
  auto V = [&](Edge e) { return (e & 1u) ? c[e >> 1] : v[e >> 1]; };
  auto C = [&](Edge e) { return (e & 1u) ? v[e >> 1] : c[e >> 1]; };
  // Adjoint of an edge's value V and complement C, pushed to its node.
  auto push = [&](Edge e, double dV, double dC) {
    if (e & 1u) std::swap(dV, dC);
    gv_[e >> 1] += dV;
    gc_[e >> 1] += dC;
  };
  push(progTop_, 1.0, 0.0);
  for (std::size_t i = n; i-- > 1;) {
    const PNode& x = prog_[i];
    double gv = gv_[i], gc = gc_[i];
    if (gv == 0.0 && gc == 0.0) continue;
    std::uint32_t e = p_.levelEvent[x.level];
    double q, nq;
    if (e != UINT32_MAX) {
      q = p[e];
      nq = 1.0 - q;
    } else {
      q = V(progModuleRoot_[x.level]);
      nq = C(progModuleRoot_[x.level]);
    }
    push(x.hi, q * gv, q * gc);
    push(x.lo, nq * gv, nq * gc);
    double dq = gv * V(x.hi) + gc * C(x.hi);   // by the variable's probability
    double dnq = gv * V(x.lo) + gc * C(x.lo);  // by its complement
    if (e != UINT32_MAX) out[e] += dq - dnq;
    else push(progModuleRoot_[x.level], dq, dnq);
  }
}

}  // namespace ftw::detail
