// Fuzz target of the whole-tree library (ftwhole): the input bytes spell a
// small model (up to 8 basic events, gates with any connective, forward
// references, cycles, bad arities, constants and house events). An invalid
// model must be refused as such; a valid one must give the exact
// probability and the Birnbaum importance of a truth table, and as many
// prime implicants (or minimal cut sets when coherent) as brute force finds.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "ftwhole/ftwhole.h"

namespace {

struct Reader {
  const uint8_t* d;
  std::size_t n, i = 0;
  uint8_t next() { return i < n ? d[i++] : 0; }
};

struct G {
  ftw::Op op;
  std::vector<int> in;  // >= 0 event; >= 100 gate; 90 true, 91 false, 92 house on, 93 house off
  int min, max;
};

constexpr int kGate = 100;

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  Reader r{data, size};
  int events = 1 + r.next() % 8;
  std::vector<double> p(events);
  for (double& x : p) x = r.next() / 255.0;
  int ngates = 1 + r.next() % 8;
  std::vector<G> gates(ngates);
  for (G& g : gates) {
    g.op = ftw::Op(r.next() % 11);
    int nin = 1 + r.next() % 4;
    g.min = r.next() % 6;
    g.max = r.next() % 6;
    for (int k = 0; k < nin; ++k) {
      uint8_t b = r.next();
      switch (b % 4) {
        case 0:
        case 1: g.in.push_back((b / 4) % events); break;
        case 2: g.in.push_back(kGate + (b / 4) % ngates); break;
        default: g.in.push_back(90 + (b / 4) % 4);
      }
    }
  }
  int top = r.next() % ngates;

  // Validity by our own rules: arities, k, and no cycle below the top.
  std::vector<int> state(ngates, 0);
  bool valid = true;
  std::function<void(int)> visit = [&](int g) {
    if (state[g] == 2 || !valid) return;
    if (state[g] == 1) {
      valid = false;
      return;
    }
    state[g] = 1;
    const G& x = gates[g];
    int n = int(x.in.size());
    switch (x.op) {
      case ftw::Op::Not:
      case ftw::Op::Null: valid &= n == 1; break;
      case ftw::Op::Iff:
      case ftw::Op::Imply: valid &= n == 2; break;
      case ftw::Op::AtLeast: valid &= x.min >= 1 && x.min <= n; break;
      case ftw::Op::Cardinality: valid &= x.min <= x.max && x.max <= n; break;
      default: break;
    }
    for (int i : x.in)
      if (i >= kGate) visit(i - kGate);
    state[g] = 2;
  };
  visit(top);

  ftw::Model m;
  std::vector<ftw::Ref> ev;
  for (int e = 0; e < events; ++e) ev.push_back(m.addBasic("e" + std::to_string(e), p[e]));
  ftw::Ref on = m.addHouse("on", true), off = m.addHouse("off", false);
  std::vector<ftw::Ref> gr;
  for (int g = 0; g < ngates; ++g) gr.push_back(m.gate("g" + std::to_string(g)));
  for (int g = 0; g < ngates; ++g) {
    std::vector<ftw::Ref> in;
    for (int i : gates[g].in)
      in.push_back(i >= kGate ? gr[i - kGate] : i < 90 ? ev[i] : i == 90 ? ftw::Model::constant(true) : i == 91 ? ftw::Model::constant(false) : i == 92 ? on : off);
    m.define(gr[g], gates[g].op, in, gates[g].min, gates[g].max);
  }
  m.setTop(gr[top]);

  ftw::Options opt;
  opt.order = 0;
  opt.primeImplicants = true;
  ftw::Analysis a(m, opt);
  ftw::ProbabilityResult pr;
  ftw::Status s = a.probability(pr);
  if (!valid) {
    check(s == ftw::Status::InvalidModel);
    return 0;
  }
  check(s == ftw::Status::Ok && pr.exact);

  // The truth table.
  std::vector<char> table(std::size_t(1) << events);
  for (std::uint32_t x = 0; x < table.size(); ++x) {
    std::vector<int> v(ngates, -1);
    std::function<bool(int)> eval = [&](int g) -> bool {
      if (v[g] >= 0) return v[g];
      int n = 0, t = 0;
      std::vector<bool> in;
      for (int i : gates[g].in) {
        bool b = i >= kGate ? eval(i - kGate) : i < 90 ? bool((x >> i) & 1u) : (i == 90 || i == 92);
        in.push_back(b);
        ++n;
        t += b;
      }
      bool out = false;
      switch (gates[g].op) {
        case ftw::Op::And: out = t == n; break;
        case ftw::Op::Or: out = t > 0; break;
        case ftw::Op::Nand: out = t != n; break;
        case ftw::Op::Nor: out = t == 0; break;
        case ftw::Op::Not: out = !in[0]; break;
        case ftw::Op::Null: out = in[0]; break;
        case ftw::Op::Xor: out = t % 2 == 1; break;
        case ftw::Op::Iff: out = in[0] == in[1]; break;
        case ftw::Op::Imply: out = !in[0] || in[1]; break;
        case ftw::Op::AtLeast: out = t >= gates[g].min; break;
        case ftw::Op::Cardinality: out = t >= gates[g].min && t <= gates[g].max; break;
      }
      v[g] = out;
      return out;
    };
    table[x] = eval(top);
  }
  auto prob = [&](const std::vector<double>& q) {
    double sum = 0;
    for (std::uint32_t x = 0; x < table.size(); ++x) {
      if (!table[x]) continue;
      double w = 1;
      for (int e = 0; e < events; ++e) w *= (x >> e) & 1u ? q[e] : 1 - q[e];
      sum += w;
    }
    return sum;
  };
  double want = prob(p);
  check(std::fabs(pr.value - want) <= 1e-12 + 1e-9 * want);
  std::vector<ftw::Importance> imp;
  check(a.importance(imp) == ftw::Status::Ok);
  for (int e = 0; e < events; ++e) {
    std::vector<double> q = p;
    q[e] = 1;
    double p1 = prob(q);
    q[e] = 0;
    double p0 = prob(q);
    check(std::fabs(imp[e].birnbaum - (p1 - p0)) <= 1e-9);
  }

  // Prime implicants by brute force: terms in base 3, an implicant when both
  // halves on a free variable are; prime when no literal can go.
  std::size_t terms = 1;
  for (int e = 0; e < events; ++e) terms *= 3;
  std::vector<char> isImp(terms, 0);
  std::vector<std::size_t> pow3(events + 1, 1);
  for (int e = 1; e <= events; ++e) pow3[e] = pow3[e - 1] * 3;
  auto digit = [&](std::size_t t, int e) { return int(t / pow3[e] % 3); };
  for (int free = 0; free <= events; ++free)
    for (std::size_t t = 0; t < terms; ++t) {
      int f = 0, first = -1;
      for (int e = 0; e < events; ++e)
        if (digit(t, e) == 0) {
          ++f;
          if (first < 0) first = e;
        }
      if (f != free) continue;
      if (f == 0) {
        std::uint32_t x = 0;
        for (int e = 0; e < events; ++e)
          if (digit(t, e) == 1) x |= 1u << e;
        isImp[t] = table[x];
      } else {
        isImp[t] = isImp[t + pow3[first]] && isImp[t + 2 * pow3[first]];
      }
    }
  std::uint64_t primes = 0, monotoneMinimal = 0;
  for (std::size_t t = 0; t < terms; ++t) {
    if (!isImp[t]) continue;
    bool prime = true;
    for (int e = 0; e < events && prime; ++e)
      if (digit(t, e) != 0 && isImp[t - std::size_t(digit(t, e)) * pow3[e]]) prime = false;
    primes += prime;
  }
  for (std::uint32_t x = 0; x < table.size(); ++x) {
    if (!table[x]) continue;
    bool minimal = true;
    for (int e = 0; e < events && minimal; ++e)
      if (((x >> e) & 1u) && table[x & ~(1u << e)]) minimal = false;
    monotoneMinimal += minimal;
  }
  ftw::CutSetResult cs;
  check(a.cutSets(cs) == ftw::Status::Ok);
  // A coherent tree's prime implicants are its minimal cut sets.
  check(cs.count.value == (cs.coherent ? monotoneMinimal : primes));
  return 0;
}
