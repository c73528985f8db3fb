// ftwhole: the capacity-free fault-tree analysis library.
//
// A model of basic events, house events, constants and gates with every
// Open-PSA MEF connective is preprocessed (constant propagation, coalescing,
// normalisation, independent modules after Dutuit-Rauzy 1996) and analysed on
// decision diagrams: the exact top event probability and importance from the
// BDD (Bryant 1986; Brace-Rudell-Bryant 1990, complement edges; Rauzy-Dutuit
// 1997), the minimal cut sets or prime implicants on ZBDDs (Minato 1993;
// Rauzy 1993), truncated by order and by probability, counted exactly.
//
// Nothing here throws: every analysis answers with a Status and a message.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#if defined(FTWHOLE_BUILDING)
#define FTW_API __attribute__((visibility("default")))
#else
#define FTW_API
#endif

namespace ftw {

// The library version (same as the ftengine package it ships with).
FTW_API const char* version();

enum class Status {
  Ok = 0,
  InvalidModel,     // undefined gate, cycle, bad k, no top, bad probability
  BudgetExhausted,  // the memory budget ran out (results: bounds only, if any)
  Cancelled,        // the progress callback asked to stop
  InvalidArgument,  // e.g. a probability vector of the wrong size
};
FTW_API const char* statusName(Status s);

// Gate connectives. AtLeast: at least `min` inputs true. Cardinality: between
// `min` and `max` inputs true. Not and Null take one input. Imply: a -> b.
// Iff of more than two inputs is folded from the left: iff(iff(a, b), c).
enum class Op { And, Or, AtLeast, Cardinality, Not, Xor, Nand, Nor, Iff, Imply, Null };

// A handle into a Model: a basic event, house event, constant or gate.
struct Ref {
  enum class Kind : std::uint8_t { None, Basic, House, Constant, Gate };
  Kind kind = Kind::None;
  std::uint32_t index = 0;  // basic event / house / gate number; constant: 0 false, 1 true
  bool valid() const { return kind != Kind::None; }
  friend bool operator==(const Ref&, const Ref&) = default;
};

class FTW_API Model {
 public:
  Model();
  ~Model();
  Model(Model&&) noexcept;
  Model& operator=(Model&&) noexcept;
  Model(const Model&);
  Model& operator=(const Model&);

  // Basic event with its probability (0 <= p <= 1). A second call with the
  // same name sets the probability again and returns the same handle.
  Ref addBasic(std::string_view name, double p);
  Ref addHouse(std::string_view name, bool state);
  static Ref constant(bool value);
  // A gate by name, created on first mention so that forward references work.
  Ref gate(std::string_view name);
  // Defines a gate; min/max are the k of AtLeast (min) and the bounds of
  // Cardinality. Redefinition and bad arities are reported by validate().
  void define(Ref gate, Op op, std::span<const Ref> inputs, int min = 0, int max = 0);
  void define(Ref gate, Op op, std::initializer_list<Ref> inputs, int min = 0, int max = 0) {
    define(gate, op, std::span<const Ref>(inputs.begin(), inputs.size()), min, max);
  }
  void setTop(Ref gateOrEvent);
  Ref top() const;

  // Any named element (basic event, house event, gate); kind None if unknown.
  Ref find(std::string_view name) const;

  std::size_t basicCount() const;
  std::size_t gateCount() const;
  std::size_t houseCount() const;
  const std::string& basicName(std::uint32_t i) const;
  double probability(std::uint32_t i) const;
  void setProbability(std::uint32_t i, double p);
  const std::string& gateName(std::uint32_t i) const;
  bool gateDefined(std::uint32_t i) const;

  // Undefined gates reachable from the top, cycles, bad k or arity,
  // probabilities out of [0, 1], no top: InvalidModel with a message.
  Status validate(std::string* message = nullptr) const;

  struct Impl;
  const Impl& impl() const { return *impl_; }

 private:
  std::unique_ptr<Impl> impl_;
};

// Progress report handed to the callback; return false to cancel. The
// callback is polled often (at least every few milliseconds of work).
struct Progress {
  const char* phase = "";  // "preprocess", "bdd", "zbdd", "count", "stream", ...
  std::uint64_t done = 0;
  std::uint64_t total = 0;  // 0 when unknown
  std::uint64_t nodes = 0;  // diagram nodes alive
  std::uint64_t bytes = 0;  // memory in use by the diagrams
};

struct Options {
  int order = 20;               // largest cut set kept (0: no limit)
  double cutoff = 0.0;          // keep cut sets with probability >= cutoff (0: none)
  std::size_t limit = 100;      // how many most probable sets to list
  std::uint64_t memory = 2ull << 30;  // byte budget of the diagrams
  bool primeImplicants = false; // non-coherent trees: prime implicants instead of
                                // the minimal cut sets of the coherent approximation
  bool modules = true;          // find independent modules
  // How the minimal cut sets are found: Automatic (bottom-up over the gates
  // while that stays small, else from the BDD), from the BDD (bottom-up
  // when it does not fit), or bottom-up only.
  enum class Method { Automatic, Bdd, BottomUp };
  Method method = Method::Automatic;
  // nullptr: never cancelled. Large models are analysed on a thread of the
  // library with a large stack (the caller waits for it): the callback may
  // run there.
  std::function<bool(const Progress&)> progress;
};

// A literal of a cut set or prime implicant: basic event number, negated or not.
struct Literal {
  std::uint32_t event = 0;
  bool negated = false;
  friend bool operator==(const Literal&, const Literal&) = default;
};

struct CutSet {
  double probability = 0.0;
  std::vector<Literal> literals;  // ascending event numbers
};

// An exact count, however large: decimal digits, and the value when it fits.
struct Count {
  std::string decimal = "0";
  std::uint64_t value = 0;    // saturated at UINT64_MAX when it does not fit
  bool fits = true;
  double approx = 0.0;
};

struct CutSetResult {
  Count count;                       // number of minimal cut sets / prime implicants
  std::vector<Count> perOrder;       // perOrder[k]: sets of k literals
  std::vector<CutSet> top;           // the `limit` most probable, most probable first
  double mcub = 0.0;                 // 1 - prod(1 - P(C)) over the sets found
  double rareEvent = 0.0;            // sum of P(C) over the sets found
  // (non-coherent trees: P(C) of a prime implicant counts 1 - p for a negated event)
  bool coherent = true;              // the tree had no negation
  bool primeImplicants = false;      // the sets are prime implicants
  std::uint64_t zbddNodes = 0;
};

struct ProbabilityResult {
  double value = 0.0;      // exact when `exact`
  double lower = 0.0;      // bounds (equal to value when exact)
  double upper = 1.0;
  bool exact = false;
  std::string truncation;  // what was truncated when not exact
  std::uint64_t bddNodes = 0;
};

struct Importance {
  std::uint32_t event = 0;
  double p = 0.0;
  double birnbaum = 0.0;       // P(top | e) - P(top | not e)
  double criticality = 0.0;    // birnbaum * p / P(top)
  double fussellVesely = 0.0;  // 1 - P(top | p_e = 0) / P(top) (on the exact P, equal to criticality)
  double raw = 0.0;            // P(top | e) / P(top)
  double rrw = 0.0;            // P(top) / P(top | not e); +inf where that is 0
  double dif = 0.0;            // p * P(top | e) / P(top)
};

// Receives each cut set in turn, its literals in the diagram's variable
// order; the span is valid during the call only. Return false to stop.
using Sink = std::function<bool(std::span<const Literal>)>;

// The exact top probability of many probability vectors at once: the
// diagram laid out once as a flat program in topological order, each step
// one value of a node (its probability, or its complement's where only
// that is used: one step per node but for module roots), every value a
// slot of lanes() numbers, evaluated step by step over lanes() vectors side
// by side (16 while the slots stay within a processor's cache, else 8).
// Read-only once made (Analysis::compile), so that threads share one; each
// brings its own scratch, which is sized on the first call and reused (no
// allocation after it). Each result equals, bit for bit,
// Analysis::probability on the same vector.
class FTW_API ProbabilityProgram {
 public:
  std::size_t events() const { return events_; }
  std::size_t steps() const { return steps_.size(); }
  // Vectors evaluated side by side: give them in multiples of this.
  std::size_t lanes() const { return lanes_; }
  // p: q.size() vectors of events() probabilities, one after another;
  // q: their top probabilities. InvalidArgument when the sizes disagree
  // or no program was made.
  Status evaluate(std::span<const double> p, std::span<double> q, std::vector<double>& scratch) const;

  // Value slots: 0 the constant 1, 1 the constant 0, 2 + 2e and 3 + 2e
  // event e's probability and its complement, then one per step in order.
  // A step is q * hi + nq * lo, q and nq the probabilities of the node's
  // variable (an event's or a module's) and of its negation, hi and lo its
  // children's matching values.
  struct Step {
    std::uint32_t q, nq, hi, lo;
  };

 private:
  friend class Analysis;
  std::vector<Step> steps_;
  std::size_t events_ = 0;
  std::uint32_t top_ = 1;  // the slot of the result
  std::size_t lanes_ = 8;
  bool made_ = false;
};

class FTW_API Analysis {
 public:
  Analysis(const Model& model, Options options = {});
  ~Analysis();
  Analysis(Analysis&&) noexcept;
  Analysis& operator=(Analysis&&) noexcept;

  // Validation and preprocessing; the other calls run it when needed.
  Status prepare();
  Status cutSets(CutSetResult& out);
  // Every set, in no particular order, to the sink / as lines to a file
  // (event names separated by blanks, "not " before a negated one).
  Status streamCutSets(const Sink& sink);
  Status writeCutSets(std::FILE* file);
  // The exact probability from the BDD, attempted within a bound of work
  // that grows with the cut sets' work; where it stops, bounds (exact
  // false, with what was truncated: the gates' and cut-back diagrams'
  // first, then those of the cut sets, themselves within a bound of work):
  // status Ok when the attempts stopped at their bounds, BudgetExhausted
  // when the memory budget ran out.
  Status probability(ProbabilityResult& out);
  // The exact probability for another vector of basic event probabilities
  // (indexed by basic event number) without building the BDD again.
  Status probability(std::span<const double> p, double& q);
  // The diagram as a program evaluating many vectors at once (builds the
  // BDD if needed; BudgetExhausted when it does not fit).
  Status compile(ProbabilityProgram& out);
  Status importance(std::vector<Importance>& out);

  const std::string& message() const;  // what went wrong, for the last call
  const Model& model() const;
  const Options& options() const;
  std::uint64_t peakBytes() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace ftw
