// ZBDD families of cut sets and prime implicants with truncation by order
// and probability (Minato 1993; Rauzy 1993; Coudert-Madre 1992 and
// Rauzy-Dutuit 1997 for the prime implicants).
#include "whole/Zbdd.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <queue>

namespace ftw::detail {

namespace {
// Operations of the computed cache.
constexpr std::uint32_t kOpUnion = 2, kOpProduct = 3, kOpTrunc = 4, kOpWithout = 5, kOpMinimal = 6, kOpDiff = 7,
                        kOpExpand = 10;
constexpr std::uint32_t kNoOrder = 1u << 20;
constexpr Fam kNotModule = UINT32_MAX;
inline std::uint32_t withK(std::uint32_t op, int k) { return op | (std::uint32_t(k) << 4); }
inline std::uint64_t bitsOf(double d) {
  std::uint64_t u;
  std::memcpy(&u, &d, sizeof u);
  return u;
}
}  // namespace

Zbdd::Zbdd(Budget& budget, Poller& poll, std::size_t cacheSlots, std::vector<double> varP, std::vector<Literal> varLit,
           int order, double cutoff)
    : budget_(&budget),
      poll_(poll),
      meter_(budget),
      arena_(SIZE_MAX, &meter_),
      attr_(budget),
      varP_(std::move(varP)),
      varLit_(std::move(varLit)),
      order_(order < 0 ? int(kNoOrder) : order),
      // Products of the same probabilities in another order may differ in
      // the last bits: a set exactly at the cut-off is kept.
      cutoff_(cutoff > 0.0 ? cutoff * (1.0 - 1e-12) : 0.0),
      mcsMemo_(budget),
      primesMemo_(budget) {
  attr_.push_back(Attr{0.0, HUGE_VAL, kNoOrder, 0});
  attr_.push_back(Attr{1.0, 1.0, 0, 0});
  if (varP_.size() >= ft::dd::kMaxLevels) throw BudgetError{};
  ft::dd::Capacity cap;
  cap.nodes = 0x7FFFFFF0u;
  cap.heads = 1u << 31;
  cap.cache = 1u << 10;  // the two-edge cache is not used
  std::uint32_t wide = 1u << 10;
  while (wide < cacheSlots && wide < (1u << 28)) wide <<= 1;
  if (m_.open(arena_, cap, ft::dd::Manager::CacheStart::growing) != ft::dd::Status::ok || !m_.openWideCache(wide))
    throw BudgetError{};
}

Fam Zbdd::mk(std::uint32_t v, Fam hi, Fam lo) {
  if (hi == kEmpty) return lo;
  const std::uint32_t before = m_.nodesUsed();
  Fam n = m_.zmake(v, hi, lo);
  if (!m_.ok()) throw BudgetError{};  // no room for another node
  if (m_.nodesUsed() != before) {
    const Attr& h = attr_[hi];
    const Attr& l = attr_[lo];
    double p = varP_[v];
    Attr a{std::max(p * h.maxp, l.maxp), std::min(p * h.minp, l.minp), std::min(h.minord + 1, l.minord),
           std::max(h.maxord + 1, lo == kEmpty ? 0u : l.maxord)};
    attr_.push_back(a);
    poll_.tick();
    if ((n & 0xFFF) == 0) m_.followWideCache();
    if (nodeLimit_ && n > nodeLimit_) throw NodeLimit{};
  }
  return n;
}

Fam Zbdd::unite(Fam f, Fam g) {
  if (f == kEmpty) return g;
  if (g == kEmpty || f == g) return f;
  if (f > g) std::swap(f, g);
  std::uint32_t r;
  if (cacheGet(kOpUnion, f, g, r)) return r;
  poll_.tick();
  Node nf = at(f), ng = at(g);
  if (nf.var < ng.var) r = mk(nf.var, nf.hi, unite(nf.lo, g));
  else if (ng.var < nf.var) r = mk(ng.var, ng.hi, unite(f, ng.lo));
  else r = mk(nf.var, unite(nf.hi, ng.hi), unite(nf.lo, ng.lo));
  cachePut(kOpUnion, f, g, r);
  return r;
}

Fam Zbdd::diff(Fam f, Fam g) {
  if (f == kEmpty || f == g) return kEmpty;
  if (g == kEmpty) return f;
  std::uint32_t r;
  if (cacheGet(kOpDiff, f, g, r)) return r;
  poll_.tick();
  Node nf = at(f), ng = at(g);
  if (nf.var < ng.var) r = mk(nf.var, nf.hi, diff(nf.lo, g));
  else if (ng.var < nf.var) r = diff(f, ng.lo);
  else r = mk(nf.var, diff(nf.hi, ng.hi), diff(nf.lo, ng.lo));
  cachePut(kOpDiff, f, g, r);
  return r;
}

Fam Zbdd::trunc(Fam f, int k, double c) {
  if (f == kEmpty) return f;
  const Attr& a = attr_[f];
  if (k < 0 || a.minord > std::uint32_t(k) || a.maxp < c) {
    truncated_ = true;
    return kEmpty;
  }
  if (a.maxord <= std::uint32_t(k) && a.minp >= c) return f;
  std::uint32_t r;
  if (cacheGet(withK(kOpTrunc, k), f, bitsOf(c), r)) return r;
  poll_.tick();
  Node n = at(f);
  Fam hi = trunc(n.hi, k - 1, shrink(c, n.var));
  r = mk(n.var, hi, trunc(n.lo, k, c));
  cachePut(withK(kOpTrunc, k), f, bitsOf(c), r);
  return r;
}

Fam Zbdd::product(Fam f, Fam g, int k, double c) {
  if (f == kEmpty || g == kEmpty) return kEmpty;
  if (k < 0) {
    truncated_ = true;
    return kEmpty;
  }
  if (f == kBase) return trunc(g, k, c);
  if (g == kBase) return trunc(f, k, c);
  const Attr& af = attr_[f];
  const Attr& ag = attr_[g];
  // A union of two sets is at least as long and at most as probable as either.
  if (std::max(af.minord, ag.minord) > std::uint32_t(k) || std::min(af.maxp, ag.maxp) < c) {
    truncated_ = true;
    return kEmpty;
  }
  if (f > g) std::swap(f, g);
  std::uint32_t r;
  if (cacheGet(withK(kOpProduct, k), (std::uint64_t(f) << 32) | g, bitsOf(c), r)) return r;
  poll_.tick();
  Node nf = at(f), ng = at(g);
  std::uint32_t v = std::min(nf.var, ng.var);
  Fam f1 = kEmpty, f0 = f, g1 = kEmpty, g0 = g;
  if (nf.var == v) f1 = nf.hi, f0 = nf.lo;
  if (ng.var == v) g1 = ng.hi, g0 = ng.lo;
  double c1 = shrink(c, v);
  Fam hi = product(f1, g1, k - 1, c1);
  hi = unite(hi, product(f1, g0, k - 1, c1));
  hi = unite(hi, product(f0, g1, k - 1, c1));
  Fam lo = product(f0, g0, k, c);
  r = mk(v, hi, lo);
  cachePut(withK(kOpProduct, k), (std::uint64_t(f) << 32) | g, bitsOf(c), r);
  return r;
}

Fam Zbdd::without(Fam f, Fam g) {
  if (f == kEmpty || f == g) return kEmpty;
  if (g == kEmpty) return f;
  if (attr_[g].minord == 0) return kEmpty;  // {} in g is a subset of everything
  if (f == kBase) return f;
  std::uint32_t r;
  if (cacheGet(kOpWithout, f, g, r)) return r;
  poll_.tick();
  Node nf = at(f), ng = at(g);
  if (nf.var < ng.var) r = mk(nf.var, without(nf.hi, g), without(nf.lo, g));
  else if (ng.var < nf.var) r = without(f, ng.lo);
  else r = mk(nf.var, without(without(nf.hi, ng.hi), ng.lo), without(nf.lo, ng.lo));
  cachePut(kOpWithout, f, g, r);
  return r;
}

Fam Zbdd::minimal(Fam f) {
  if (f <= kBase) return f;
  std::uint32_t r;
  if (cacheGet(kOpMinimal, f, 0, r)) return r;
  poll_.tick();
  Node n = at(f);
  Fam lo = minimal(n.lo);
  Fam hi = without(minimal(n.hi), lo);
  r = mk(n.var, hi, lo);
  cachePut(kOpMinimal, f, 0, r);
  return r;
}

Fam Zbdd::primes(Bdd& bdd, Edge e, int k, double c) {
  if (e == kZero) return kEmpty;
  if (k < 0 || (e == kOne && c > 1.0)) {
    truncated_ = true;
    return kEmpty;
  }
  if (e == kOne) return kBase;
  // As for the minimal cut sets: kept at the loosest truncation made.
  if (e >= primesMemo_.size()) primesMemo_.resize(std::max<std::size_t>(e + 1, primesMemo_.size() * 2), McsMemo{-1, 0.0, kEmpty});
  McsMemo memo = primesMemo_[e];
  if (memo.k >= k && memo.c <= c) return memo.k == k && memo.c == c ? memo.fam : trunc(memo.fam, k, c);
  poll_.tick();
  BddNode n = bdd.node(e >> 1);
  Edge f1 = n.hi ^ (e & 1u), f0 = n.lo ^ (e & 1u);
  Edge both = bdd.andOp(f1, f0);
  std::uint32_t vp = 2 * n.var, vn = vp + 1;
  Fam common = primes(bdd, both, k, c);
  double cp = shrink(c, vp), cn = shrink(c, vn);
  // An implicant x.p is prime when p is a prime implicant of f1 that does
  // not imply f0, i.e. is not a prime implicant of f1 and f0.
  Fam pos = diff(primes(bdd, f1, k - 1, cp), primes(bdd, both, k - 1, cp));
  Fam neg = diff(primes(bdd, f0, k - 1, cn), primes(bdd, both, k - 1, cn));
  Fam r = mk(vp, pos, mk(vn, neg, common));
  if (memo.k < k || (memo.k == k && memo.c > c) || memo.fam == kEmpty) primesMemo_[e] = McsMemo{k, c, r};
  return r;
}

void Zbdd::setModule(std::uint32_t level, Fam family) {
  if (module_.size() <= level) module_.resize(level + 1, kNotModule);
  module_[level] = family;
  // Its sets are at most this probable: the bound for the truncation above it.
  varP_[level] = family == kEmpty ? 0.0 : attr_[family].maxp;
}

Fam Zbdd::expandModules(Fam f) { return expand(f, order_, cutoff_); }

Fam Zbdd::cutSetsOfBdd(Bdd& bdd, Edge e) {
  Fam f = mcs(bdd, e, order_, cutoff_);
  bool modules = false;
  for (Fam m : module_) modules |= m != kNotModule;
  return modules ? expand(f, order_, cutoff_) : f;
}

Fam Zbdd::mcs(Bdd& bdd, Edge e, int k, double c) {
  if (e == kZero) return kEmpty;
  if (k < 0 || (c > 1.0 && e == kOne)) {
    truncated_ = true;
    return kEmpty;
  }
  if (e == kOne) return kBase;
  // The family of an edge is kept with the loosest truncation it was made
  // with; a tighter one is a truncation of it.
  if (e >= mcsMemo_.size()) mcsMemo_.resize(std::max<std::size_t>(e + 1, mcsMemo_.size() * 2), McsMemo{-1, 0.0, kEmpty});
  McsMemo m = mcsMemo_[e];
  if (m.k >= k && m.c <= c) return m.k == k && m.c == c ? m.fam : trunc(m.fam, k, c);
  poll_.tick();
  BddNode n = bdd.node(e >> 1);
  Edge f1 = n.hi ^ (e & 1u), f0 = n.lo ^ (e & 1u);
  Fam lo = mcs(bdd, f0, k, c);
  Fam hi = kEmpty;
  if (attr_[lo].minord != 0) hi = without(mcs(bdd, f1, k - 1, shrink(c, n.var)), lo);
  Fam r = mk(n.var, hi, lo);
  if (m.k < k || (m.k == k && m.c > c) || m.fam == kEmpty) mcsMemo_[e] = McsMemo{k, c, r};
  return r;
}

Fam Zbdd::expand(Fam f, int k, double c) {
  if (f == kEmpty) return f;
  if (k < 0 || c > 1.0) {
    truncated_ = true;
    return kEmpty;
  }
  if (f == kBase) return f;
  std::uint32_t r;
  if (cacheGet(withK(kOpExpand, k), f, bitsOf(c), r)) return r;
  poll_.tick();
  Node n = at(f);
  Fam lo = expand(n.lo, k, c);
  Fam m = n.var < module_.size() ? module_[n.var] : kNotModule;
  if (m == kNotModule) {
    r = mk(n.var, expand(n.hi, k - 1, shrink(c, n.var)), lo);
  } else {
    const Attr& a = attr_[m];
    double cm = c > 0.0 ? (a.maxp > 0.0 ? c / a.maxp : 2.0) : 0.0;
    Fam hi = expand(n.hi, k - int(a.minord), cm);
    r = unite(product(m, hi, k, c), lo);
  }
  cachePut(withK(kOpExpand, k), f, bitsOf(c), r);
  return r;
}

namespace {

using U128 = unsigned __int128;
constexpr U128 kU128Max = ~U128(0);
inline U128 addSat(U128 a, U128 b) { return a > kU128Max - b ? kU128Max : a + b; }

Count toCount(U128 x) {
  Count c;
  c.fits = x <= U128(UINT64_MAX);
  c.value = c.fits ? std::uint64_t(x) : UINT64_MAX;
  c.approx = double(x);
  std::string s;
  if (x == 0) s = "0";
  while (x > 0) {
    s.push_back(char('0' + int(x % 10)));
    x /= 10;
  }
  std::reverse(s.begin(), s.end());
  c.decimal = s;
  return c;
}

// Reachable nodes of f below the terminals, children before parents.
std::vector<Fam> postOrder(const Zbdd& s, Fam f, Poller& poll) {
  std::vector<Fam> order;
  if (f <= kBase) return order;
  std::vector<std::uint8_t> mark(s.nodes(), 0);
  std::vector<std::pair<Fam, int>> stack{{f, 0}};
  mark[f] = 1;
  while (!stack.empty()) {
    poll.tick();
    auto& [n, state] = stack.back();
    if (state == 2) {
      order.push_back(n);
      stack.pop_back();
      continue;
    }
    Fam c = state == 0 ? s.at(n).hi : s.at(n).lo;
    ++state;
    if (c > kBase && !mark[c]) {
      mark[c] = 1;
      stack.push_back({c, 0});
    }
  }
  return order;
}

}  // namespace

void Zbdd::count(Fam f, Count& total, std::vector<Count>& perOrder) {
  perOrder.clear();
  if (f == kEmpty) {
    total = toCount(0);
    return;
  }
  std::size_t width = std::size_t(attr_[f].maxord) + 1;
  std::vector<Fam> order = postOrder(*this, f, poll_);
  std::vector<std::uint32_t> index(m_.nodesUsed(), 0);
  index[kBase] = 1;
  for (std::size_t i = 0; i < order.size(); ++i) index[order[i]] = std::uint32_t(i + 2);
  BudgetVector<U128> cnt(*budget_);
  cnt.assign((order.size() + 2) * width, 0);
  cnt[width] = 1;  // {{}}: one set of order 0
  for (std::size_t i = 0; i < order.size(); ++i) {
    Node n = at(order[i]);
    U128* row = &cnt[(i + 2) * width];
    const U128* hi = &cnt[index[n.hi] * width];
    const U128* lo = &cnt[index[n.lo] * width];
    for (std::size_t j = 0; j < width; ++j) row[j] = addSat(lo[j], j > 0 ? hi[j - 1] : U128(0));
    if ((i & 1023) == 0) poll_.tick();
  }
  const U128* root = &cnt[index[f] * width];
  U128 all = 0;
  for (std::size_t j = 0; j < width; ++j) {
    perOrder.push_back(toCount(root[j]));
    all = addSat(all, root[j]);
  }
  total = toCount(all);
}

void Zbdd::top(Fam f, std::size_t k, std::vector<CutSet>& out) {
  out.clear();
  if (k == 0 || f == kEmpty) return;
  // Best-first: a partial path's bound is its probability times the largest
  // probability of a set below it, so sets come out most probable first.
  struct Item {
    double bound, prob;
    Fam node;
    std::uint32_t path;
    bool operator<(const Item& o) const { return bound < o.bound; }
  };
  std::vector<std::pair<std::uint32_t, std::uint32_t>> paths{{UINT32_MAX, 0}};  // (parent, variable)
  std::priority_queue<Item> queue;
  queue.push(Item{attr_[f].maxp, 1.0, f, 0});
  while (!queue.empty() && out.size() < k) {
    Item it = queue.top();
    queue.pop();
    poll_.tick();
    if (it.node == kBase) {
      CutSet c;
      c.probability = it.prob;
      for (std::uint32_t p = it.path; p != 0; p = paths[p].first) c.literals.push_back(varLit_[paths[p].second]);
      std::sort(c.literals.begin(), c.literals.end(),
                [](const Literal& a, const Literal& b) { return a.event < b.event || (a.event == b.event && a.negated < b.negated); });
      out.push_back(std::move(c));
      continue;
    }
    Node n = at(it.node);
    double hp = it.prob * varP_[n.var];
    paths.push_back({it.path, n.var});
    queue.push(Item{hp * attr_[n.hi].maxp, hp, n.hi, std::uint32_t(paths.size() - 1)});
    if (n.lo != kEmpty) queue.push(Item{it.prob * attr_[n.lo].maxp, it.prob, n.lo, it.path});
  }
}

bool Zbdd::stream(Fam f, const Sink& sink) {
  std::vector<Literal> buf;
  // Depth-first over the high edges; the low edges are followed in a loop.
  struct Rec {
    Zbdd& z;
    const Sink& sink;
    std::vector<Literal>& buf;
    std::uint64_t n = 0;
    bool go(Fam f) {
      while (f != kEmpty) {
        if (f == kBase) {
          if ((++n & 4095) == 0) z.poll_.tick();
          return sink(std::span<const Literal>(buf.data(), buf.size()));
        }
        Node x = z.at(f);
        buf.push_back(z.varLit_[x.var]);
        bool more = go(x.hi);
        buf.pop_back();
        if (!more) return false;
        f = x.lo;
      }
      return true;
    }
  } rec{*this, sink, buf};
  return rec.go(f);
}

double Zbdd::rareEvent(Fam f) {
  std::vector<Fam> order = postOrder(*this, f, poll_);
  std::vector<double> s(m_.nodesUsed(), 0.0);
  s[kBase] = 1.0;
  for (Fam n : order) {
    s[n] = varP_[at(n).var] * s[at(n).hi] + s[at(n).lo];
    poll_.tick();
  }
  return s[f];
}

double Zbdd::mcub(Fam f, double countApprox) {
  if (f == kEmpty) return 0.0;
  if (f == kBase) return 1.0;
  if (attr_[f].maxp >= 0.3 && countApprox <= 2e7) {
    // 1 - prod(1 - P(C)) set by set, as a sum of logarithms.
    double logSum = 0.0;
    struct Rec {
      Zbdd& z;
      double& logSum;
      std::uint64_t n = 0;
      void go(Fam f, double p) {
        while (f != kEmpty) {
          if (f == kBase) {
            logSum += std::log1p(-std::min(p, 1.0));
            if ((++n & 4095) == 0) z.poll_.tick();
            return;
          }
          Node x = z.at(f);
          go(x.hi, p * z.varP_[x.var]);
          f = x.lo;
        }
      }
    } rec{*this, logSum};
    rec.go(f, 1.0);
    return -std::expm1(logSum);
  }
  // Too many sets to visit: log(1 - x) = -sum x^j / j, each power sum by
  // one pass over the diagram.
  double maxp = attr_[f].maxp;
  if (maxp >= 0.5) return 1.0 - std::exp(-rareEvent(f));
  std::vector<Fam> order = postOrder(*this, f, poll_);
  std::vector<double> s(m_.nodesUsed(), 0.0);
  double logSum = 0.0;
  std::vector<double> pw(varP_.size(), 1.0);
  for (int j = 1; j <= 200; ++j) {
    for (std::size_t v = 0; v < pw.size(); ++v) pw[v] *= varP_[v];
    s[kBase] = 1.0;
    for (Fam n : order) {
      s[n] = pw[at(n).var] * s[at(n).hi] + s[at(n).lo];
      poll_.tick();
    }
    double term = s[f] / j;
    logSum -= term;
    if (term < 1e-17 * -logSum) break;
  }
  return -std::expm1(logSum);
}

// The coherent approximation: a negated event is true, so its family is {{}};
// negations above are pushed down to the events (De Morgan, and at least k of
// n negated is at least n - k + 1 of the negated inputs).
namespace {

class CutSetBuilder {
 public:
  CutSetBuilder(Zbdd& z, const Prepared& p, const GateLimits& limits)
      : z_(z), p_(p), limits_(limits), memo_(2 * p.gates.size(), UINT32_MAX) {}
  Fam top() {
    Fam f = lit(p_.top);
    return modules_ ? z_.expandModules(f) : f;
  }
  Fam lit(Lit l) {
    if (l == kTrue) return kBase;
    if (l == kFalse) return kEmpty;
    if (p_.isEvent(l)) return (l & 1u) ? kBase : z_.single(p_.eventLevel[p_.node(l)]);
    return gate(p_.gateOf(l), l & 1u);
  }

 private:
  Fam gate(std::uint32_t g, std::uint32_t neg) {
    Fam& m = memo_[2 * g + neg];
    if (m != UINT32_MAX) return m;
    const PGate& x = p_.gates[g];
    Fam r;
    GType t = x.type;
    if (neg && t == GType::And) t = GType::Or;
    else if (neg && t == GType::Or) t = GType::And;
    // The gate's own limits where there are: its longer or less probable
    // sets are in no minimal cut set of the top within the order and cut-off.
    int k = limits_.order.empty() ? z_.order() : limits_.order[g];
    double c = limits_.cutoff.empty() ? 0.0 : limits_.cutoff[g];
    bool limited = !limits_.order.empty() || !limits_.cutoff.empty();
    if (t == GType::And) {
      r = kBase;
      for (Lit l : x.in) {
        r = z_.minimal(z_.productWithin(r, lit(l ^ neg), k, c));
        if (r == kEmpty) break;
      }
    } else if (t == GType::Or) {
      r = kEmpty;
      for (Lit l : x.in) r = z_.unite(r, limited ? z_.truncWithin(lit(l ^ neg), k, c) : lit(l ^ neg));
      r = z_.minimal(r);
    } else {
      std::size_t n = x.in.size();
      std::size_t n1 = neg ? n - std::size_t(x.k) + 1 : std::size_t(x.k);
      std::vector<Fam> t(n1 + 1, kEmpty);
      t[0] = kBase;
      for (std::size_t i = n; i-- > 0;) {
        Fam in = lit(x.in[i] ^ neg);
        for (std::size_t j = n1; j >= 1; --j) t[j] = z_.unite(t[j], z_.productWithin(in, t[j - 1], k, c));
      }
      r = z_.minimal(t[n1]);
    }
    // A module of a coherent tree stands as one variable in its parents;
    // its family is substituted at the end.
    if (p_.coherent && p_.module[g] && p_.gateLevel[g] != kNoLevel && r > kBase) {
      z_.setModule(p_.gateLevel[g], modules_ ? z_.expandModules(r) : r);
      r = z_.single(p_.gateLevel[g]);
      modules_ = true;
    }
    memo_[2 * g + neg] = r;
    return r;
  }
  bool modules_ = false;
  Zbdd& z_;
  const Prepared& p_;
  const GateLimits& limits_;
  std::vector<Fam> memo_;
};

}  // namespace

Fam coherentCutSets(Zbdd& z, const Prepared& p, const GateLimits& limits) {
  return CutSetBuilder(z, p, limits).top();
}

}  // namespace ftw::detail
