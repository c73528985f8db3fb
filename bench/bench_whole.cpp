// The whole-tree library (ftwhole) on the shared published models (read
// from ../shared/models/aralia when present): minimal cut sets at order 20,
// the exact probability, the sets above a probability cut-off, and the 2.9
// million sets of edfpa15b written to a file, its re-evaluation for new
// probability vectors one by one and in batches; and on generated trees of
// 1,000 to 100,000 basic events. Each run checks its figures against
// whole.json and reports the peer analyser's time beside its own.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ftwhole/ftwhole.h"
#include "whole_mef.h"
#include "whole_tree_gen.h"

namespace {

// registerAll() reads this during static initialisation, and the constants here are initialised in
// the order they are defined, so it must stay above registered.
const std::string kDir = std::string(FT_SOURCE_DIR) + "/../shared/models/aralia";
constexpr std::uint64_t kBudget = 2800ull << 20;  // under 3 GB a run

// One entry of whole.json. A count of 0, or a negative exact value or peer time, means that none
// is given, and the check or counter that would use it is left out.
struct Published {
  std::string name, file;
  std::uint64_t order20 = 0, order3 = 0;
  double exact = -1, peerZbdd = -1, peerBdd = -1;
  ftw::Model model;
  bool loaded = false;
};

// The registered benchmarks keep pointers to these elements, so nothing may be added once
// registration has begun: a growing vector would move them.
std::vector<Published>& published() {
  static std::vector<Published> all;
  return all;
}

// Parses the model at its first use and keeps it for later benchmarks. Callers do this before
// their timing loop, so reading the XML stays out of the measured time.
ftw::Model& load(Published& m) {
  if (!m.loaded) {
    m.model = benchmef::read(kDir + "/" + m.file);
    m.loaded = true;
  }
  return m.model;
}

ftw::Options options(int order, double cutoff) {
  ftw::Options o;
  o.order = order;
  o.cutoff = cutoff;
  o.limit = 10;
  o.memory = kBudget;
  return o;
}

// Each iteration builds a new Analysis and so pays for the whole calculation again. A want of 0
// skips the count check, and a peerMs of 0 or less leaves out the peer's counter.
void cutSets(benchmark::State& state, Published* m, int order, double cutoff, std::uint64_t want, double peerMs) {
  ftw::Model& model = load(*m);
  ftw::CutSetResult r;
  std::uint64_t peak = 0;
  for (auto _ : state) {
    ftw::Analysis a(model, options(order, cutoff));
    ftw::Status s = a.cutSets(r);
    peak = a.peakBytes();
    if (s != ftw::Status::Ok) {
      state.SkipWithError((std::string(ftw::statusName(s)) + ": " + a.message()).c_str());
      return;
    }
  }
  if (want && r.count.value != want)
    state.SkipWithError(("count " + r.count.decimal + ", expected " + std::to_string(want)).c_str());
  state.counters["cutsets"] = r.count.approx;
  state.counters["peak_MB"] = double(peak) / (1 << 20);
  if (peerMs > 0) state.counters["peer_ms"] = peerMs;
}

void probability(benchmark::State& state, Published* m) {
  ftw::Model& model = load(*m);
  ftw::ProbabilityResult r;
  std::uint64_t peak = 0;
  for (auto _ : state) {
    ftw::Analysis a(model, options(20, 0));
    ftw::Status s = a.probability(r);
    peak = a.peakBytes();
    // Where the BDD does not fit, the bounds are the answer.
    bool bounds = !r.exact && (r.lower > 0 || r.upper < 1);
    // BudgetExhausted passes if the range was narrowed: 0 to 0.02 is accepted, an untouched 0 to 1
    // is reported as an error.
    if (s != ftw::Status::Ok && !(s == ftw::Status::BudgetExhausted && bounds)) {
      state.SkipWithError((std::string(ftw::statusName(s)) + ": " + a.message()).c_str());
      return;
    }
  }
  // The tolerance is relative: for a published 0.002 the result may be off by 2e-8. A model with a
  // published value also fails here when the run ended with bounds alone.
  if (m->exact >= 0 && (!r.exact || std::fabs(r.value - m->exact) > 1e-5 * m->exact))
    state.SkipWithError(("probability " + std::to_string(r.value) + ", expected " + std::to_string(m->exact)).c_str());
  if (!r.exact) {
    state.counters["lower"] = r.lower;
    state.counters["upper"] = r.upper;
  }
  state.counters["exact"] = r.exact ? 1 : 0;
  state.counters["probability"] = r.value;
  state.counters["bdd_nodes"] = double(r.bddNodes);
  state.counters["peak_MB"] = double(peak) / (1 << 20);
  if (m->peerBdd > 0) state.counters["peer_ms"] = m->peerBdd;
}

// 64 vectors of lognormal event probabilities (median 0.01), one after
// another, drawn before the timing.
std::vector<double> randomVectors(std::size_t events) {
  // The vectors lie end to end: event e of vector v is at v * events + e. The fixed seed repeats
  // the same numbers in each run.
  std::vector<double> p(64 * events);
  std::mt19937 rng(5);
  std::lognormal_distribution<double> ln(std::log(0.01), 0.5);
  // A lognormal value has no upper limit, so it is cut at 1 to stay a probability.
  for (double& x : p) x = std::min(1.0, ln(rng));
  return p;
}

// Re-evaluation of the exact probability for a new vector, as the literal
// uncertainty path does it.
void reevaluate(benchmark::State& state, Published* m) {
  ftw::Model& model = load(*m);
  ftw::Analysis a(model, options(20, 0));
  ftw::ProbabilityResult r;
  // This first calculation is not timed; the loop then asks the same Analysis again with new
  // probabilities. Any status but Ok ends the benchmark, BudgetExhausted included.
  if (a.probability(r) != ftw::Status::Ok) {
    state.SkipWithError(a.message().c_str());
    return;
  }
  const std::vector<double> pool = randomVectors(model.basicCount());
  const std::size_t n = model.basicCount(), vectors = pool.size() / n;
  std::size_t next = 0;
  for (auto _ : state) {
    double q = 0;
    // The calls walk through the pool and wrap after the last vector: with n = 100 the third one
    // reads values 200 to 299.
    a.probability(std::span<const double>(pool).subspan(next * n, n), q);
    next = (next + 1) % vectors;
    benchmark::DoNotOptimize(q);
  }
}

// The same re-evaluation, ProbabilityProgram::lanes() vectors at a time
// through the compiled program; time per vector.
void reevaluateBatch(benchmark::State& state, Published* m) {
  ftw::Model& model = load(*m);
  ftw::Analysis a(model, options(20, 0));
  ftw::ProbabilityProgram prog;
  if (a.compile(prog) != ftw::Status::Ok) {
    state.SkipWithError(a.message().c_str());
    return;
  }
  const std::size_t batch = prog.lanes();
  const std::vector<double> pool = randomVectors(model.basicCount());
  // Only whole batches are used: 8 lanes give 64 / 8 = 8 of them, and vectors left over by an
  // uneven division are skipped. With more than 64 lanes batches would be 0, and the modulo below
  // needs at least 1.
  const std::size_t n = model.basicCount(), batches = pool.size() / n / batch;
  std::vector<double> q(batch), scratch;
  std::size_t next = 0;
  for (auto _ : state) {
    prog.evaluate(std::span<const double>(pool).subspan(next * n * batch, n * batch), q, scratch);
    next = (next + 1) % batches;
    benchmark::DoNotOptimize(q.data());
  }
  // The rate is batch vectors an iteration over the elapsed time, and kInvert turns it into time
  // per vector: 1,000 iterations of 8 lanes in 2 ms come to 0.25 microseconds.
  state.counters["per_vector_us"] =
      benchmark::Counter(double(batch), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["steps"] = double(prog.steps());
}

// The cut sets are worked out once before the loop, so the timing covers opening, writing and
// closing the file. The close belongs in it because it flushes what stdio still buffers.
void writeFile(benchmark::State& state, Published* m) {
  ftw::Model& model = load(*m);
  ftw::Analysis a(model, options(20, 0));
  ftw::CutSetResult r;
  if (a.cutSets(r) != ftw::Status::Ok) {
    state.SkipWithError(a.message().c_str());
    return;
  }
  std::string path = (std::filesystem::temp_directory_path() / ("ftwhole-" + m->name + ".txt")).string();
  for (auto _ : state) {
    std::FILE* f = std::fopen(path.c_str(), "w");
    a.writeCutSets(f);
    std::fclose(f);
  }
  std::filesystem::remove(path);
  state.counters["sets_per_s"] = benchmark::Counter(r.count.approx, benchmark::Counter::kIsIterationInvariantRate);
}

// The process' peak resident set (VmHWM), in bytes; 0 where unknown.
std::uint64_t peakRss() {
  std::ifstream in("/proc/self/status");
  std::string key;
  // Each pass reads the first word of a line and skips the rest. "VmHWM: 2048 kB" gives 2048 << 10
  // = 2,097,152 bytes.
  while (in >> key) {
    if (key == "VmHWM:") {
      std::uint64_t kb = 0;
      in >> kb;
      return kb << 10;
    }
    in.ignore(1 << 16, '\n');
  }
  return 0;
}


// A generated tree through the cut sets at a cut-off and the probability
// (exact, or bounds where the BDD attempt stops), each phase timed, with the
// peak of the diagrams' memory and of the process.
void generatedTree(benchmark::State& state) {
  int events = int(state.range(0));
  double cutoff = 1e-12;
  ftw::Model model = wt::generatedTree(events, 2026);
  ftw::CutSetResult cs;
  ftw::ProbabilityResult pr;
  std::uint64_t peak = 0;
  double cutsS = 0, probS = 0;
  using Clock = std::chrono::steady_clock;
  auto since = [](Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); };
  for (auto _ : state) {
    ftw::Options o = options(0, cutoff);
    // Replaces kBudget with a smaller budget, which holds for both phases since they run on one
    // Analysis.
    o.memory = 512ull << 20;
    ftw::Analysis a(model, o);
    auto t0 = Clock::now();
    ftw::Status s = a.cutSets(cs);
    cutsS = since(t0);
    if (s != ftw::Status::Ok) {
      state.SkipWithError(a.message().c_str());
      return;
    }
    t0 = Clock::now();
    ftw::Status p = a.probability(pr);
    probS = since(t0);
    // Running out of budget is an accepted end here, whatever bounds it leaves; the counters
    // exact, lower and upper show how far it got.
    if (p != ftw::Status::Ok && p != ftw::Status::BudgetExhausted) {
      state.SkipWithError(a.message().c_str());
      return;
    }
    peak = a.peakBytes();
  }
  state.counters["cutsets"] = cs.count.approx;
  state.counters["mcub"] = cs.mcub;
  state.counters["exact"] = pr.exact ? 1 : 0;
  state.counters["lower"] = pr.lower;
  state.counters["upper"] = pr.upper;
  state.counters["cutsets_s"] = cutsS;
  state.counters["probability_s"] = probS;
  state.counters["peak_MB"] = double(peak) / (1 << 20);
  // The resident peak covers the life of the process, so benchmarks run earlier in it count too,
  // whereas peak_MB comes from this Analysis alone.
  state.counters["rss_MB"] = double(peakRss()) / (1 << 20);
}

// Without whole.json the list stays empty and Generated alone is registered. An entry must have
// model and file; the other keys fall back to the values that mean none given.
bool registerAll() {
  std::ifstream in(kDir + "/whole.json");
  if (in) {
    nlohmann::json j = nlohmann::json::parse(in);
    for (const auto& x : j) {
      Published m;
      m.name = x["model"];
      m.file = x["file"];
      m.order20 = x.value("order20_count", std::uint64_t(0));
      m.order3 = x.value("order3_count", std::uint64_t(0));
      m.exact = x.value("exact_probability", -1.0);
      if (x.contains("peer_ms")) {
        m.peerZbdd = x["peer_ms"].value("zbdd_order20", -1.0);
        m.peerBdd = x["peer_ms"].value("bdd", -1.0);
      }
      published().push_back(std::move(m));
    }
  }
  // Registration waits for a second loop because p must point at an element that no longer moves.
  // The lambdas copy the pointer, not the model.
  for (Published& m : published()) {
    Published* p = &m;
    benchmark::RegisterBenchmark(("CutSets/order20/" + m.name).c_str(), [p](benchmark::State& s) {
      cutSets(s, p, 20, 0.0, p->order20, p->peerZbdd);
    })->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
    // The order3 figure is the count expected of this cut-off run, and the -1 leaves out the
    // peer's time.
    benchmark::RegisterBenchmark(("CutSets/cutoff5e-7/" + m.name).c_str(), [p](benchmark::State& s) {
      cutSets(s, p, 0, 5e-7, p->order3, -1);
    })->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark(("Probability/" + m.name).c_str(), [p](benchmark::State& s) { probability(s, p); })
        ->Unit(benchmark::kMillisecond)->UseRealTime();
    if (m.name == "edfpa15b") {
      benchmark::RegisterBenchmark("WriteCutSets/edfpa15b", [p](benchmark::State& s) { writeFile(s, p); })
          ->Unit(benchmark::kMillisecond)->UseRealTime();
      benchmark::RegisterBenchmark("Reevaluate/edfpa15b", [p](benchmark::State& s) { reevaluate(s, p); })
          ->Unit(benchmark::kMicrosecond);
    }
    if (m.name == "edf9201")
      benchmark::RegisterBenchmark("Reevaluate/edf9201", [p](benchmark::State& s) { reevaluate(s, p); })
          ->Unit(benchmark::kMicrosecond);
    if (m.name == "edfpa15b" || m.name == "edf9201")
      benchmark::RegisterBenchmark(("ReevaluateBatch/" + m.name).c_str(), [p](benchmark::State& s) { reevaluateBatch(s, p); })
          ->Unit(benchmark::kMicrosecond);
  }
  benchmark::RegisterBenchmark("Generated", generatedTree)
      ->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
  return true;
}

// Initialising this constant runs the registration before main().
const bool registered = registerAll();

}  // namespace
