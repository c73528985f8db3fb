// Preprocessing of a whole-tree model: normalisation to AND/OR/at-least with
// constant propagation, coalescing, modules (Dutuit-Rauzy 1996) and the
// depth-first variable order.
#include "whole/Prep.h"

#include <algorithm>

#include "whole/ModelImpl.h"

namespace ftw::detail {

namespace {

// Rewrites a validated model in passes whose order matters. Converter turns model gates into a raw
// table of AND, OR and at-least gates, and Coalescer rebuilds from the top into a second table.
// findModules then marks the independent gates, and assignLevels reads those marks to give modules
// a level of their own. Both rebuilding passes create gates through Maker, which appends a gate
// after its inputs exist, so a gate's index is above those of its input gates; the forward sweep
// in findModules depends on this.
constexpr Lit kUnset = 0xFFFFFFFDu;

// Makes gates with constant propagation and the simplifications that keep
// the gate set small: duplicates dropped, x and not x folded.
class Maker {
 public:
  explicit Maker(Prepared& p) : p_(p) {}

  // The result need not be a gate: no inputs left gives the neutral constant and a single one is
  // returned as it is. No constant ever ends up among a stored gate's inputs.
  Lit andOr(GType t, std::vector<Lit> in) {
    Lit absorbing = t == GType::And ? kFalse : kTrue;
    Lit neutral = t == GType::And ? kTrue : kFalse;
    std::size_t w = 0;
    for (Lit l : in) {
      if (l == absorbing) return absorbing;
      if (l != neutral) in[w++] = l;
    }
    in.resize(w);
    std::sort(in.begin(), in.end());
    in.erase(std::unique(in.begin(), in.end()), in.end());
    // Literals of one node differ in the lowest bit, so sorting puts x right before not x (node 3:
    // 6 and 7), and a look at the neighbour is enough.
    for (std::size_t i = 1; i < in.size(); ++i)
      if ((in[i] ^ 1u) == in[i - 1]) return absorbing;
    if (in.empty()) return neutral;
    if (in.size() == 1) return in[0];
    return add(t, 0, std::move(in));
  }

  // A true input lowers k and a false one drops out: 2 of {true, a, b, false} becomes 1 of {a, b},
  // an OR.
  Lit atLeast(int k, std::vector<Lit> in) {
    std::size_t w = 0;
    for (Lit l : in) {
      if (l == kTrue) --k;
      else if (l != kFalse) in[w++] = l;
    }
    in.resize(w);
    // Must precede the unsigned cast below, as k may have gone negative.
    if (k <= 0) return kTrue;
    if (std::size_t(k) > in.size()) return kFalse;
    if (k == 1) return andOr(GType::Or, std::move(in));
    if (std::size_t(k) == in.size()) return andOr(GType::And, std::move(in));
    // Duplicates stay, unlike in andOr, because each occurrence counts: 2 of {a, a, b} holds when
    // a alone is true.
    std::sort(in.begin(), in.end());
    return add(GType::AtLeast, k, std::move(in));
  }

  // Constants fold away through andOr: with b true the first AND is false, the second is not a,
  // and the result is not a.
  Lit xor2(Lit a, Lit b) {
    return andOr(GType::Or, {andOr(GType::And, {a, negate(b)}), andOr(GType::And, {negate(a), b})});
  }

 private:
  Lit add(GType t, int k, std::vector<Lit> in) {
    std::uint32_t g = std::uint32_t(p_.gates.size());
    p_.gates.push_back(PGate{t, k, std::move(in)});
    return p_.gateLit(g);
  }
  Prepared& p_;
};

// Model gates to normalised literals, memoised per gate.
class Converter {
 public:
  Converter(const Model::Impl& m, Prepared& p) : m_(m), make_(p), memo_(m.gates.size(), kUnset) {}

  // House events end here: their state becomes a constant that Maker folds into the gates above.
  Lit ref(Ref r) {
    switch (r.kind) {
      case Ref::Kind::Basic: return r.index << 1;
      case Ref::Kind::House: return m_.houseStates[r.index] ? kTrue : kFalse;
      case Ref::Kind::Constant: return r.index ? kTrue : kFalse;
      case Ref::Kind::Gate: return gate(r.index);
      default: return kFalse;
    }
  }

 private:
  // The recursion ends because validate has excluded cycles, and in[0] and in[1] exist because it
  // checked the arities.
  Lit gate(std::uint32_t g) {
    // kUnset lies just below the two constants, so a gate that folded to a constant counts as
    // memoised too.
    if (memo_[g] != kUnset) return memo_[g];
    const Model::Impl::Gate& x = m_.gates[g];
    std::vector<Lit> in;
    in.reserve(x.inputs.size());
    for (Ref r : x.inputs) in.push_back(ref(r));
    Lit out = kFalse;
    switch (x.op) {
      case Op::And: out = make_.andOr(GType::And, std::move(in)); break;
      case Op::Or: out = make_.andOr(GType::Or, std::move(in)); break;
      case Op::Nand: out = negate(make_.andOr(GType::And, std::move(in))); break;
      case Op::Nor: out = negate(make_.andOr(GType::Or, std::move(in))); break;
      case Op::Not: out = negate(in[0]); break;
      case Op::Null: out = in[0]; break;
      case Op::AtLeast: out = make_.atLeast(x.min, std::move(in)); break;
      // At least min and not at least max + 1. For 1..2 of three inputs that is their OR and not
      // their AND; with max equal to the input count, hi is false and its negation drops out.
      case Op::Cardinality: {
        Lit lo = make_.atLeast(x.min, in);
        Lit hi = make_.atLeast(x.max + 1, std::move(in));
        out = make_.andOr(GType::And, {lo, negate(hi)});
        break;
      }
      case Op::Xor: {
        out = in[0];
        for (std::size_t i = 1; i < in.size(); ++i) out = make_.xor2(out, in[i]);
        break;
      }
      // Folding is not "all equal": true, false, false gives false after two inputs and true after
      // the third.
      case Op::Iff: {
        out = in[0];
        for (std::size_t i = 1; i < in.size(); ++i) out = negate(make_.xor2(out, in[i]));
        break;
      }
      case Op::Imply: out = make_.andOr(GType::Or, {negate(in[0]), in[1]}); break;
    }
    memo_[g] = out;
    return out;
  }

  const Model::Impl& m_;
  Maker make_;
  std::vector<Lit> memo_;
};

// Rebuilds the gates reachable from the top, splicing a positive AND (OR)
// input used nowhere else into its AND (OR) parent.
class Coalescer {
 public:
  Coalescer(const Prepared& from, Prepared& to) : f_(from), make_(to), memo_(from.gates.size(), kUnset), refs_(from.gates.size(), 0) {
    countRefs();
  }
  // gate may return a constant, since splicing can bring x and not x together; the XOR with the
  // sign bit turns one constant into the other just as it negates a gate.
  Lit lit(Lit l) {
    if (isConst(l) || f_.isEvent(l)) return l;
    return gate(f_.gateOf(l)) ^ (l & 1u);
  }

 private:
  // Counts uses only from gates the top reaches, so gates left over from folding in the raw table
  // do not keep a gate from being spliced.
  void countRefs() {
    std::vector<bool> seen(f_.gates.size(), false);
    std::vector<std::uint32_t> stack;
    if (!isConst(f_.top) && !f_.isEvent(f_.top)) {
      stack.push_back(f_.gateOf(f_.top));
      refs_[stack.back()] = 1;
      seen[stack.back()] = true;
    }
    while (!stack.empty()) {
      std::uint32_t g = stack.back();
      stack.pop_back();
      for (Lit l : f_.gates[g].in) {
        if (f_.isEvent(l)) continue;
        std::uint32_t c = f_.gateOf(l);
        ++refs_[c];
        if (!seen[c]) {
          seen[c] = true;
          stack.push_back(c);
        }
      }
    }
  }
  // A gate used more than once is not spliced, so it stays one shared gate instead of having its
  // inputs copied into each parent.
  void flatten(std::uint32_t g, GType t, std::vector<Lit>& out) {
    for (Lit l : f_.gates[g].in) {
      if (!f_.isEvent(l) && !(l & 1u)) {
        std::uint32_t c = f_.gateOf(l);
        if (f_.gates[c].type == t && refs_[c] == 1) {
          flatten(c, t, out);
          continue;
        }
      }
      out.push_back(lit(l));
    }
  }
  Lit gate(std::uint32_t g) {
    if (memo_[g] != kUnset) return memo_[g];
    // Stays valid through the recursion, as new gates go to the other table.
    const PGate& x = f_.gates[g];
    std::vector<Lit> in;
    Lit out;
    if (x.type == GType::AtLeast) {
      for (Lit l : x.in) in.push_back(lit(l));
      out = make_.atLeast(x.k, std::move(in));
    } else {
      flatten(g, x.type, in);
      out = make_.andOr(x.type, std::move(in));
    }
    memo_[g] = out;
    return out;
  }
  const Prepared& f_;
  Maker make_;
  std::vector<Lit> memo_;
  std::vector<std::uint32_t> refs_;
};

// Dutuit-Rauzy: a gate is a module when every visit of its descendants falls
// between its own first visit and the end of that visit.
void findModules(Prepared& p) {
  std::size_t ng = p.gates.size();
  p.module.assign(ng, false);
  if (isConst(p.top) || p.isEvent(p.top)) return;
  std::uint32_t nodes = p.nEvents + std::uint32_t(ng);
  // Dates start at 1, so a first date of 0 means not visited.
  std::vector<std::uint64_t> first(nodes, 0), last(nodes, 0), exitT(ng, 0);
  std::uint64_t t = 0;
  struct Frame {
    std::uint32_t g;
    std::size_t next;
  };
  std::vector<Frame> stack;
  auto enter = [&](std::uint32_t g) {
    std::uint32_t n = p.nEvents + g;
    first[n] = last[n] = ++t;
    stack.push_back({g, 0});
  };
  enter(p.gateOf(p.top));
  while (!stack.empty()) {
    Frame& f = stack.back();
    const PGate& x = p.gates[f.g];
    if (f.next == x.in.size()) {
      exitT[f.g] = ++t;
      stack.pop_back();
      continue;
    }
    std::uint32_t n = p.node(x.in[f.next++]);
    // A later visit only moves the last date and does not descend again, which keeps the walk
    // linear.
    if (first[n] != 0) {
      last[n] = ++t;
    } else if (n < p.nEvents) {
      first[n] = last[n] = ++t;
    } else {
      enter(n - p.nEvents);
    }
  }
  // Bottom-up ranges of the descendants' visit dates: gates come after
  // their inputs in the array (made bottom-up), so one forward sweep does.
  std::vector<std::uint64_t> lo(ng, UINT64_MAX), hi(ng, 0);
  for (std::uint32_t g = 0; g < ng; ++g) {
    if (first[p.nEvents + g] == 0) continue;
    for (Lit l : p.gates[g].in) {
      std::uint32_t n = p.node(l);
      lo[g] = std::min(lo[g], first[n]);
      hi[g] = std::max(hi[g], last[n]);
      if (n >= p.nEvents) {
        lo[g] = std::min(lo[g], lo[n - p.nEvents]);
        hi[g] = std::max(hi[g], hi[n - p.nEvents]);
      }
    }
    // Take top = OR(a, G) with G = AND(a, b): a is seen at 2 and 4, G entered at 3, b seen at 5, G
    // left at 6. G's range starts at 2, before its entry, so G is no module; the top spans 2 to 5
    // between its dates 1 and 7 and is one.
    p.module[g] = first[p.nEvents + g] < lo[g] && hi[g] < exitT[g];
  }
}

void assignLevels(Prepared& p) {
  p.eventLevel.assign(p.nEvents, kNoLevel);
  p.gateLevel.assign(p.gates.size(), kNoLevel);
  p.levelEvent.clear();
  p.levels = 0;
  p.usedEvents = 0;
  if (isConst(p.top)) return;
  if (p.isEvent(p.top)) {
    p.eventLevel[p.node(p.top)] = p.levels++;
    p.levelEvent.push_back(p.node(p.top));
    p.usedEvents = 1;
    return;
  }
  std::vector<bool> seen(p.gates.size(), false);
  struct Frame {
    std::uint32_t g;
    std::size_t next;
  };
  std::vector<Frame> stack;
  std::uint32_t top = p.gateOf(p.top);
  // Marked before the loop, so the top gets no level even when it is a module.
  seen[top] = true;
  stack.push_back({top, 0});
  while (!stack.empty()) {
    Frame& f = stack.back();
    const PGate& x = p.gates[f.g];
    if (f.next == x.in.size()) {
      stack.pop_back();
      continue;
    }
    Lit l = x.in[f.next++];
    if (p.isEvent(l)) {
      std::uint32_t e = p.node(l);
      if (p.eventLevel[e] == kNoLevel) {
        p.eventLevel[e] = p.levels++;
        p.levelEvent.push_back(e);
        ++p.usedEvents;
      }
      continue;
    }
    std::uint32_t c = p.gateOf(l);
    if (seen[c]) continue;
    seen[c] = true;
    if (p.module[c]) {
      p.gateLevel[c] = p.levels++;
      // The placeholder keeps levelEvent indexed by level.
      p.levelEvent.push_back(UINT32_MAX);
    }
    stack.push_back({c, 0});
  }
}

}  // namespace

// On a validation failure out is left untouched.
Status prepare(const Model& model, bool modules, Prepared& out, std::string& message) {
  Status s = model.validate(&message);
  if (s != Status::Ok) return s;
  const Model::Impl& m = model.impl();
  Prepared raw;
  // Set before any gate is made, since gate literals are numbered from nEvents upwards.
  raw.nEvents = std::uint32_t(m.basicNames.size());
  raw.top = Converter(m, raw).ref(m.top);
  out = Prepared{};
  out.nEvents = raw.nEvents;
  out.top = Coalescer(raw, out).lit(raw.top);
  out.coherent = isConst(out.top) || !(out.top & 1u);
  for (const PGate& g : out.gates)
    for (Lit l : g.in)
      if (l & 1u) out.coherent = false;
  // Either branch sizes module for all gates, which assignLevels indexes next.
  if (modules) findModules(out);
  else out.module.assign(out.gates.size(), false);
  assignLevels(out);
  return Status::Ok;
}

}  // namespace ftw::detail
