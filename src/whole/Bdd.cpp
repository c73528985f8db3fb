// BDDs with complement edges over the modules of a preprocessed tree; exact
// probability, for one vector or many side by side, and its derivatives
// (Bryant 1986; Brace-Rudell-Bryant 1990; Rauzy-Dutuit 1997). The
// conjunction is the diagram core's (dd/Bdd.h); its manager grows on
// demand, every block charged to the analysis' budget.
#include "whole/Bdd.h"

#include <algorithm>

namespace ftw::detail {

namespace dd = ft::dd;

namespace {
// Nodes the manager may hold: its edges keep bit 31 for the complement.
constexpr std::uint32_t kMaxNodes = 0x7FFFFFF0u;
}  // namespace

Bdd::Bdd(const Prepared& p, Budget& budget, Poller& poll, std::size_t cacheSlots)
    : p_(p),
      poll_(poll),
      meter_(budget),
      arena_(SIZE_MAX, &meter_),
      prog_(budget),
      val_(budget),
      cval_(budget),
      gv_(budget),
      gc_(budget) {
  if (p_.levels >= dd::kMaxLevels) throw BudgetError{};
  dd::Capacity cap;
  cap.nodes = kMaxNodes;
  cap.heads = 1u << 31;
  std::uint32_t entries = 1u << 10;
  while (entries < cacheSlots && entries < (1u << 30)) entries <<= 1;
  cap.cache = entries;
  // The cache starts small and follows the unique table between operations.
  if (m_.open(arena_, cap, dd::Manager::CacheStart::growing) != dd::Status::ok) throw BudgetError{};
  m_.setPoll(&Bdd::pollCore, this);
}

std::int16_t Bdd::pollCore(void* self) {
  Bdd& b = *static_cast<Bdd*>(self);
  if (++b.polls_ * kStepsPerPoll > b.stepLimit_ && b.stepLimit_) {
    b.overSteps_ = true;
    return 1;
  }
  return b.poll_.due() ? 0 : 1;
}

void Bdd::setNodeLimit(std::uint64_t n) {
  nodeLimit_ = n;
  // The manager's count has one terminal more; it stops making nodes at its
  // limit, which then reads nodesFull.
  m_.setNodeLimit(n == 0 || n + 2 > kMaxNodes ? kMaxNodes : std::uint32_t(n + 2));
}

Bdd::DEdge Bdd::checked(DEdge e) {
  if (m_.ok()) {
    if (nodeLimit_ && m_.nodesUsed() > nodeLimit_ + 2) throw NodeLimit{};
    m_.followCache();
    return e;
  }
  if (m_.status() == dd::Status::stopped) {
    if (overSteps_) throw NodeLimit{};
    throw CancelError{};
  }
  if (nodeLimit_ && m_.nodesUsed() >= m_.nodeLimit()) throw NodeLimit{};
  throw BudgetError{};
}

Bdd::DEdge Bdd::lit(Lit l) {
  if (l == kTrue) return dd::kTrue;
  if (l == kFalse) return dd::kFalse;
  DEdge e = p_.isEvent(l) ? checked(dd::bvar(m_, p_.eventLevel[p_.node(l)])) : gate_[p_.gateOf(l)];
  return e ^ ((l & 1u) ? dd::kComplement : 0u);
}

Bdd::DEdge Bdd::gateEdge(const PGate& g) {
  if (g.type == GType::And || g.type == GType::Or) {
    bool isAnd = g.type == GType::And;
    DEdge acc = dd::kTrue;
    for (Lit l : g.in) {
      DEdge e = lit(l);
      acc = checked(dd::band(m_, acc, isAnd ? e : dd::bnot(e)));
    }
    return isAnd ? acc : dd::bnot(acc);
  }
  // At least k of n: T_i(j) = ite(c_i, T_{i+1}(j-1), T_{i+1}(j)), from the last input.
  std::size_t n = g.in.size();
  std::vector<DEdge> t(std::size_t(g.k) + 1, dd::kFalse);
  t[0] = dd::kTrue;
  for (std::size_t i = n; i-- > 0;) {
    DEdge c = lit(g.in[i]);
    for (std::size_t j = std::size_t(g.k); j >= 1; --j) {
      DEdge a = checked(dd::band(m_, c, t[j - 1]));
      DEdge b = checked(dd::band(m_, dd::bnot(c), t[j]));
      t[j] = checked(dd::bor(m_, a, b));
    }
  }
  return t[std::size_t(g.k)];
}

void Bdd::build() {
  gate_.assign(p_.gates.size(), dd::kFalse);
  moduleRoot_.assign(p_.levels, dd::kFalse);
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
    DEdge e = gateEdge(p_.gates[g]);
    if (p_.module[g] && g != topGate && p_.gateLevel[g] != kNoLevel && dd::indexOf(e) != 0) {
      moduleRoot_[p_.gateLevel[g]] = e;
      gate_[g] = checked(dd::bvar(m_, p_.gateLevel[g]));
    } else {
      gate_[g] = e;
    }
    poll_.state.nodes = nodes();
    poll_.report("bdd", ++done, total);
  }
  top_ = gate_[topGate] ^ ((p_.top & 1u) ? dd::kComplement : 0u);
  layout();
}

void Bdd::layout() {
  // Reachable nodes from the top, through module variables into their roots.
  std::vector<std::uint32_t> local(m_.nodesUsed(), 0);
  std::vector<std::uint32_t> order, stack;
  auto visit = [&](DEdge e) {
    const std::uint32_t n = dd::indexOf(e);
    if (n > 1 && local[n] == 0) {
      local[n] = 1;
      stack.push_back(n);
    }
  };
  visit(top_);
  while (!stack.empty()) {
    poll_.tick();
    std::uint32_t n = stack.back();
    stack.pop_back();
    order.push_back(n);
    const std::uint32_t level = m_.level(n);
    visit(m_.hi(n));
    visit(m_.lo(n));
    if (p_.levelEvent[level] == UINT32_MAX) visit(moduleRoot_[level]);
  }
  std::sort(order.begin(), order.end());
  for (std::size_t i = 0; i < order.size(); ++i) local[order[i]] = std::uint32_t(i + 1);
  // Program edges: (local << 1) | complemented, local 0 the terminal one
  // (the manager's terminal is false, so its regular edge is complemented).
  auto edge = [&](DEdge e) {
    const std::uint32_t n = dd::indexOf(e);
    const std::uint32_t c = dd::isComplement(e) ? 1u : 0u;
    return n == 0 ? (c ^ 1u) : (local[n] << 1 | c);
  };
  prog_.assign(1, PNode{UINT32_MAX, 0, 0});
  for (std::uint32_t n : order) prog_.push_back(PNode{m_.level(n), edge(m_.hi(n)), edge(m_.lo(n))});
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

void Bdd::compile(std::vector<ftw::ProbabilityProgram::Step>& steps, std::uint32_t& top) const {
  // Which values of each node are used (1: its probability, 2: its
  // complement's), from the top down: a complement edge swaps them, a
  // module's root gives both to the nodes of its variable.
  const std::size_t n = prog_.size();
  std::vector<unsigned char> need(n, 0);
  auto use = [&](Edge e, unsigned bits) {
    if (e & 1u) bits = ((bits & 1u) << 1) | (bits >> 1);
    need[e >> 1] |= static_cast<unsigned char>(bits);
  };
  use(progTop_, 1);
  for (std::size_t i = n; i-- > 1;) {
    const PNode& x = prog_[i];
    if (!need[i]) continue;
    if (p_.levelEvent[x.level] == UINT32_MAX) use(progModuleRoot_[x.level], 3);
    use(x.hi, need[i]);
    use(x.lo, need[i]);
  }
  // Slots: the constants, the events, then each used value in node order.
  std::vector<std::uint32_t> vslot(n, 0), cslot(n, 0);
  std::uint32_t next = 2 + 2 * p_.nEvents;
  for (std::size_t i = 1; i < n; ++i) {
    if (need[i] & 1u) vslot[i] = next++;
    if (need[i] & 2u) cslot[i] = next++;
  }
  // The slot of an edge's probability (wantV) or of its complement's.
  auto value = [&](Edge e, bool wantV) -> std::uint32_t {
    const bool v = wantV != ((e & 1u) != 0);
    if ((e >> 1) == 0) return v ? 0 : 1;  // the terminal one
    return v ? vslot[e >> 1] : cslot[e >> 1];
  };
  steps.clear();
  steps.reserve(next - 2 - 2 * p_.nEvents);
  for (std::size_t i = 1; i < n; ++i) {
    const PNode& x = prog_[i];
    const std::uint32_t e = p_.levelEvent[x.level];
    std::uint32_t q, nq;
    if (e != UINT32_MAX) {
      q = 2 + 2 * e;
      nq = 3 + 2 * e;
    } else {
      q = value(progModuleRoot_[x.level], true);
      nq = value(progModuleRoot_[x.level], false);
    }
    if (need[i] & 1u) steps.push_back({q, nq, value(x.hi, true), value(x.lo, true)});
    if (need[i] & 2u) steps.push_back({q, nq, value(x.hi, false), value(x.lo, false)});
  }
  top = value(progTop_, true);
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

// The batch loops live outside namespace ftw: a clone's load-time resolver
// may be a global symbol (clang), and the library exports ftw::* alone.
namespace ftw_batch {

// Wider vectors where the processor has them, picked at load time; the
// same operations lane by lane either way (no fused multiply-add).
#if defined(__x86_64__) && defined(__linux__) && (defined(__GNUC__) || defined(__clang__))
#define FTW_WIDE __attribute__((target_clones("avx2", "default")))
#else
#define FTW_WIDE
#endif
#if defined(__GNUC__) || defined(__clang__)
#define FTW_INLINE inline __attribute__((always_inline))
#else
#define FTW_INLINE inline
#endif

// One pass over the steps for L lanes of every slot (see evaluate); inlined
// into each width's clones below.
template <std::size_t L>
FTW_INLINE void runSteps(const ftw::ProbabilityProgram::Step* step, std::size_t count, double* s, double* out) {
  for (std::size_t i = 0; i < count; ++i) {
    const ftw::ProbabilityProgram::Step& x = step[i];
    const double *q = s + x.q * L, *nq = s + x.nq * L, *hi = s + x.hi * L, *lo = s + x.lo * L;
    double v[L];
    for (std::size_t k = 0; k < L; ++k) v[k] = q[k] * hi[k] + nq[k] * lo[k];
    for (std::size_t k = 0; k < L; ++k) out[k] = v[k];
    out += L;
  }
}

FTW_WIDE void runSteps8(const ftw::ProbabilityProgram::Step* step, std::size_t count, double* s, double* out) {
  runSteps<8>(step, count, s, out);
}
FTW_WIDE void runSteps16(const ftw::ProbabilityProgram::Step* step, std::size_t count, double* s, double* out) {
  runSteps<16>(step, count, s, out);
}

}  // namespace ftw_batch

namespace ftw {

namespace {

using ftw_batch::runSteps16;
using ftw_batch::runSteps8;

// The exact probabilities of q.size() vectors, L at a time.
template <std::size_t L>
void evaluateIn(std::span<const ProbabilityProgram::Step> steps, std::size_t E, std::uint32_t top,
                std::span<const double> p, std::span<double> q, std::vector<double>& scratch) {
  const std::size_t n = q.size();
  // Slot s holds its value in lanes [Ls, Ls + L).
  const std::size_t slots = 2 + 2 * E + steps.size();
  if (scratch.size() < L * slots) scratch.assign(L * slots, 0.0);
  double* const s = scratch.data();
  for (std::size_t k = 0; k < L; ++k) {
    s[k] = 1.0;
    s[L + k] = 0.0;
  }
  for (std::size_t from = 0; from < n; from += L) {
    const std::size_t lanes = std::min(L, n - from);
    for (std::size_t e = 0; e < E; ++e) {
      double* v = s + (2 + 2 * e) * L;
      for (std::size_t k = 0; k < L; ++k) {
        // Missing lanes of the last batch repeat its first vector.
        const double x = p[(from + (k < lanes ? k : 0)) * E + e];
        v[k] = x;
        v[L + k] = 1.0 - x;
      }
    }
    // The same sums of positive terms as the single-vector pass, lane by lane.
    (L == 16 ? runSteps16 : runSteps8)(steps.data(), steps.size(), s, s + (2 + 2 * E) * L);
    const double* t = s + top * L;
    for (std::size_t k = 0; k < lanes; ++k) q[from + k] = t[k];
  }
}

}  // namespace

Status ProbabilityProgram::evaluate(std::span<const double> p, std::span<double> q,
                                    std::vector<double>& scratch) const {
  if (!made_ || p.size() != q.size() * events_) return Status::InvalidArgument;
  if (lanes_ == 16) evaluateIn<16>(steps_, events_, top_, p, q, scratch);
  else evaluateIn<8>(steps_, events_, top_, p, q, scratch);
  return Status::Ok;
}

}  // namespace ftw
