// The model builder of the whole-tree library and its validation: undefined
// gates, cycles, arities and k of the Open-PSA MEF connectives, probabilities.
#include <cmath>
#include <string>

#include "whole/ModelImpl.h"

namespace ftw {

// Collects a tree in tables of events, house events and gates, and judges it only when asked.
// Building calls hand out a Ref, a kind plus an index into a table that only grows, so a Ref stays
// valid as more names are added. Building reports no errors: a gate may be used before it is
// defined, and a bad probability or arity is stored as given. validate then walks the tree from
// the top, and prepare calls it first because its own recursion over the gates relies on the
// checks made there.
const char* version() { return FTWHOLE_VERSION; }

const char* statusName(Status s) {
  switch (s) {
    case Status::Ok: return "ok";
    case Status::InvalidModel: return "invalid model";
    case Status::BudgetExhausted: return "memory budget exhausted";
    case Status::Cancelled: return "cancelled";
    case Status::InvalidArgument: return "invalid argument";
  }
  return "unknown";
}

Model::Model() : impl_(std::make_unique<Impl>()) {}
// Defaulted here rather than in the public header, since destroying impl_ needs the complete Impl.
Model::~Model() = default;
Model::Model(Model&&) noexcept = default;
Model& Model::operator=(Model&&) noexcept = default;
Model::Model(const Model& o) : impl_(std::make_unique<Impl>(*o.impl_)) {}
Model& Model::operator=(const Model& o) {
  if (this != &o) impl_ = std::make_unique<Impl>(*o.impl_);
  return *this;
}

// A known name keeps its index and only takes the new probability, so Refs handed out earlier stay
// good. The range of p is left to validate.
Ref Model::addBasic(std::string_view name, double p) {
  std::string n(name);
  auto it = impl_->basicIndex.find(n);
  if (it != impl_->basicIndex.end()) {
    impl_->probabilities[it->second] = p;
    return Ref{Ref::Kind::Basic, it->second};
  }
  std::uint32_t i = std::uint32_t(impl_->basicNames.size());
  impl_->basicNames.push_back(n);
  impl_->probabilities.push_back(p);
  impl_->basicIndex.emplace(std::move(n), i);
  return Ref{Ref::Kind::Basic, i};
}

Ref Model::addHouse(std::string_view name, bool state) {
  std::string n(name);
  auto it = impl_->houseIndex.find(n);
  if (it != impl_->houseIndex.end()) {
    impl_->houseStates[it->second] = state;
    return Ref{Ref::Kind::House, it->second};
  }
  std::uint32_t i = std::uint32_t(impl_->houseNames.size());
  impl_->houseNames.push_back(n);
  impl_->houseStates.push_back(state);
  impl_->houseIndex.emplace(std::move(n), i);
  return Ref{Ref::Kind::House, i};
}

Ref Model::constant(bool value) { return Ref{Ref::Kind::Constant, value ? 1u : 0u}; }

// A new name gets a placeholder with zero definitions, which lets inputs refer to a gate before
// define fills it in. A placeholder still empty under the top fails validate.
Ref Model::gate(std::string_view name) {
  std::string n(name);
  auto it = impl_->gateIndex.find(n);
  if (it != impl_->gateIndex.end()) return Ref{Ref::Kind::Gate, it->second};
  std::uint32_t i = std::uint32_t(impl_->gates.size());
  impl_->gates.push_back(Impl::Gate{n, 0, Op::Null, {}, 0, 0});
  impl_->gateIndex.emplace(std::move(n), i);
  return Ref{Ref::Kind::Gate, i};
}

// A Ref that is not a gate of this model is ignored without a report. A second call overwrites the
// first, but the count it leaves behind makes validate refuse the gate if the top reaches it.
void Model::define(Ref g, Op op, std::span<const Ref> inputs, int min, int max) {
  if (g.kind != Ref::Kind::Gate || g.index >= impl_->gates.size()) return;
  Impl::Gate& x = impl_->gates[g.index];
  ++x.definitions;
  x.op = op;
  x.inputs.assign(inputs.begin(), inputs.end());
  x.min = min;
  x.max = max;
}

void Model::setTop(Ref r) { impl_->top = r; }
Ref Model::top() const { return impl_->top; }

// The three kinds have separate name tables, so one name may stand in several: a gate wins over a
// basic event, and that over a house event. An unknown name gives a default Ref.
Ref Model::find(std::string_view name) const {
  std::string n(name);
  if (auto it = impl_->gateIndex.find(n); it != impl_->gateIndex.end()) return Ref{Ref::Kind::Gate, it->second};
  if (auto it = impl_->basicIndex.find(n); it != impl_->basicIndex.end()) return Ref{Ref::Kind::Basic, it->second};
  if (auto it = impl_->houseIndex.find(n); it != impl_->houseIndex.end()) return Ref{Ref::Kind::House, it->second};
  return Ref{};
}

std::size_t Model::basicCount() const { return impl_->basicNames.size(); }
std::size_t Model::gateCount() const { return impl_->gates.size(); }
std::size_t Model::houseCount() const { return impl_->houseNames.size(); }
const std::string& Model::basicName(std::uint32_t i) const { return impl_->basicNames.at(i); }
double Model::probability(std::uint32_t i) const { return impl_->probabilities.at(i); }
void Model::setProbability(std::uint32_t i, double p) { impl_->probabilities.at(i) = p; }
const std::string& Model::gateName(std::uint32_t i) const { return impl_->gates.at(i).name; }
bool Model::gateDefined(std::uint32_t i) const { return impl_->gates.at(i).definitions > 0; }

namespace {

bool refOk(const Model::Impl& m, Ref r) {
  switch (r.kind) {
    case Ref::Kind::Basic: return r.index < m.basicNames.size();
    case Ref::Kind::House: return r.index < m.houseNames.size();
    case Ref::Kind::Constant: return r.index <= 1;
    case Ref::Kind::Gate: return r.index < m.gates.size();
    default: return false;
  }
}

// Returns an empty string when the arity fits, otherwise the end of a sentence that validate
// starts with the gate's name.
std::string arityProblem(const Model::Impl::Gate& g) {
  std::size_t n = g.inputs.size();
  switch (g.op) {
    case Op::Not:
    case Op::Null:
      if (n != 1) return "takes exactly one input";
      break;
    case Op::Imply:
      if (n != 2) return "takes exactly two inputs";
      break;
    case Op::Iff:  // more than two: folded from the left, as MEF models write them
      if (n < 2) return "takes two inputs or more";
      break;
    case Op::AtLeast:
      if (n < 1) return "has no inputs";
      // The test against 1 comes first, so a negative k never reaches the unsigned cast. With k =
      // 3 and two inputs the text reads "has k = 3 outside 1..2".
      if (g.min < 1 || std::size_t(g.min) > n) return "has k = " + std::to_string(g.min) + " outside 1.." + std::to_string(n);
      break;
    case Op::Cardinality:
      if (n < 1) return "has no inputs";
      if (g.min < 0 || g.max < g.min || std::size_t(g.max) > n)
        return "has bounds " + std::to_string(g.min) + ".." + std::to_string(g.max) + " outside 0.." + std::to_string(n);
      break;
    default:
      if (n < 1) return "has no inputs";
  }
  return {};
}

}  // namespace

// Stops at the first problem; message may be null and is left alone on Ok. Probabilities are
// checked for every basic event, but gates only where the top reaches them.
Status Model::validate(std::string* message) const {
  const Impl& m = *impl_;
  auto fail = [&](std::string text) {
    if (message) *message = std::move(text);
    return Status::InvalidModel;
  };
  for (std::size_t i = 0; i < m.probabilities.size(); ++i) {
    double p = m.probabilities[i];
    // Written as a negated range test so that NaN, which fails both comparisons, is refused too.
    if (!(p >= 0.0 && p <= 1.0)) return fail("basic event " + m.basicNames[i] + ": probability " + std::to_string(p) + " outside [0, 1]");
  }
  if (!refOk(m, m.top)) return fail("the model has no top event");
  if (m.top.kind != Ref::Kind::Gate) return Status::Ok;
  // Depth-first from the top without recursion: 0 unseen, 1 on the path, 2 done.
  std::vector<std::uint8_t> state(m.gates.size(), 0);
  // Each entry holds a gate and the position of its next input to look at.
  std::vector<std::pair<std::uint32_t, std::size_t>> stack;
  stack.push_back({m.top.index, 0});
  state[m.top.index] = 1;
  while (!stack.empty()) {
    // These references point into the stack, so the push below invalidates them; next is advanced
    // before it and neither is used after.
    auto& [g, next] = stack.back();
    const Impl::Gate& x = m.gates[g];
    // True once per gate: arityProblem rejects a gate without inputs, so next is at least 1 when
    // the walk returns here.
    if (next == 0) {
      if (x.definitions == 0) return fail("gate " + x.name + " is not defined");
      if (x.definitions > 1) return fail("gate " + x.name + " is defined " + std::to_string(x.definitions) + " times");
      std::string why = arityProblem(x);
      if (!why.empty()) return fail("gate " + x.name + " " + why);
    }
    if (next == x.inputs.size()) {
      state[g] = 2;
      stack.pop_back();
      continue;
    }
    Ref r = x.inputs[next++];
    if (!refOk(m, r)) return fail("gate " + x.name + " has an input that names nothing");
    if (r.kind != Ref::Kind::Gate) continue;
    // An input still on the path closes a cycle: with A over B over A, the visit of B finds A in
    // state 1. Gates in state 2 are skipped, so a shared gate is walked once.
    if (state[r.index] == 1) return fail("gate " + m.gates[r.index].name + " lies on a cycle (through " + x.name + ")");
    if (state[r.index] == 0) {
      state[r.index] = 1;
      stack.push_back({r.index, 0});
    }
  }
  return Status::Ok;
}

}  // namespace ftw
