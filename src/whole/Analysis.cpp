// ftw::Analysis: runs the preprocessing, the BDD and the ZBDD analyses of a
// whole-tree model on a thread with a large stack (the diagram recursions go
// as deep as the variable order), and turns every failure into a Status.
#include <pthread.h>

#include <algorithm>
#include <cmath>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <new>

#include "whole/Bdd.h"
#include "whole/Bound.h"
#include "whole/GateOrders.h"
#include "whole/Prep.h"
#include "whole/Strategy.h"
#include "whole/Zbdd.h"

namespace ftw {

using namespace detail;

namespace {

// The work the cut sets may take where the BDD attempts stopped: poll ticks
// of the ZBDD (about a node made or an operation missed in the cache each)
// and steps of one BDD round (the first attempt's 2^23 times eight).
constexpr std::uint64_t kSetsTicks = std::uint64_t(1) << 26;
constexpr std::uint64_t kSetsSteps = std::uint64_t(1) << 26;
// The sets below the cut-off taken for the lower bound: a millionth of it,
// within a 64th of the cut sets' work, where the bounds are not tight yet.
constexpr double kDeeperCutoff = 1e-6;
constexpr std::uint64_t kDeeperTicks = kSetsTicks / 64;

std::string shortNumber(double x) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.4g", x);
  return buf;
}

// Runs fn on a thread with a 1 GiB stack (reserved, touched only as deep
// as the recursion goes) and waits for it.
void runOnLargeStack(const std::function<void()>& fn) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, std::size_t(1) << 30);
  pthread_t th;
  auto body = [](void* arg) -> void* {
    (*static_cast<const std::function<void()>*>(arg))();
    return nullptr;
  };
  if (pthread_create(&th, &attr, body, const_cast<std::function<void()>*>(&fn)) != 0) {
    pthread_attr_destroy(&attr);
    fn();  // no thread to be had: run here
    return;
  }
  pthread_attr_destroy(&attr);
  pthread_join(th, nullptr);
}

}  // namespace

struct Analysis::Impl {
  Model model;
  Options opt;
  std::string message;
  Budget budget;
  Poller poll;
  bool prepared = false;
  Status prepStatus = Status::Ok;
  Prepared prep;
  std::vector<double> p;  // basic event probabilities

  std::unique_ptr<Bdd> bdd;
  bool bddTried = false;
  std::unique_ptr<Zbdd> zbdd;
  std::unique_ptr<Bdd> flatBdd;  // prime implicants: no module variables
  Prepared flatPrep;
  Fam sets = kEmpty;
  bool setsBuilt = false;
  std::vector<double> scratch;

  Impl(const Model& m, Options o) : model(m), opt(std::move(o)), budget(opt.memory), poll(&opt.progress) {}

  // The largest computed table: an eighth of the budget, at most 2^24 slots.
  std::size_t cacheSlots() const {
    std::size_t cap = std::size_t(opt.memory / 8 / 24);
    std::size_t n = 1024;
    while (2 * n <= cap && n < (std::size_t(1) << 24)) n *= 2;
    return n;
  }

  // Runs one call; the thrown failures become a status and a message.
  Status run(const std::function<void()>& body) {
    message.clear();
    Status st = Status::Ok;
    // Small models recurse no deeper than the caller's stack allows.
    bool small = model.gateCount() + model.basicCount() < 4000;
    auto guarded = [&] {
      try {
        body();
      } catch (const BudgetError&) {
        st = Status::BudgetExhausted;
        message = "memory budget of " + std::to_string(opt.memory >> 20) + " MB exhausted";
      } catch (const CancelError&) {
        st = Status::Cancelled;
        message = "cancelled";
      } catch (const std::bad_alloc&) {
        st = Status::BudgetExhausted;
        message = "out of memory";
      } catch (const std::exception& e) {
        st = Status::InvalidArgument;
        message = e.what();
      } catch (...) {
        st = Status::InvalidArgument;
        message = "internal failure";
      }
    };
    if (small) guarded();
    else runOnLargeStack(guarded);
    return st;
  }

  struct Failed {
    Status status;
  };

  void needPrepared() {
    if (!prepared) {
      poll.report("preprocess", 0, 0);  // may cancel: nothing is prepared yet
      prepared = true;
      std::string why;
      prepStatus = detail::prepare(model, opt.modules, prep, why);
      if (prepStatus != Status::Ok) message = why;
      p.assign(model.basicCount(), 0.0);
      for (std::uint32_t i = 0; i < p.size(); ++i) p[i] = model.probability(i);
    }
    if (prepStatus != Status::Ok) throw Failed{prepStatus};
  }

  // The BDD of the top event; false when it does not fit the budget.
  bool needBdd() {
    needPrepared();
    if (bdd) return true;
    if (bddTried) return false;
    bddTried = true;
    try {
      bdd = std::make_unique<Bdd>(prep, budget, poll, cacheSlots());
      bdd->build();
      return true;
    } catch (const BudgetError&) {
      bdd.reset();
      return false;
    } catch (...) {  // cancelled: a later call builds it again
      bdd.reset();
      bddTried = false;
      throw;
    }
  }

  std::unique_ptr<Zbdd> makeZbdd(const Prepared& pr, bool literals, double cutoff = -1.0) {
    int order = opt.order > 0 ? opt.order : -1;
    std::uint32_t levels = pr.levels;
    std::uint32_t width = literals ? 2 : 1;
    std::vector<double> varP(width * levels, 1.0);
    std::vector<Literal> varLit(width * levels);
    for (std::uint32_t l = 0; l < levels; ++l) {
      std::uint32_t e = pr.levelEvent[l];
      if (e == UINT32_MAX) continue;
      varP[width * l] = p[e];
      varLit[width * l] = Literal{e, false};
      if (literals) {
        varP[2 * l + 1] = 1.0 - p[e];
        varLit[2 * l + 1] = Literal{e, true};
      }
    }
    return std::make_unique<Zbdd>(budget, poll, cacheSlots(), std::move(varP), std::move(varLit), order,
                                  cutoff < 0 ? opt.cutoff : cutoff);
  }

  bool needFlatBdd() {
    if (flatBdd) return true;
    std::string why;
    detail::prepare(model, false, flatPrep, why);
    try {
      flatBdd = std::make_unique<Bdd>(flatPrep, budget, poll, cacheSlots());
      flatBdd->build();
      return true;
    } catch (const BudgetError&) {
      flatBdd.reset();
      return false;
    } catch (...) {
      flatBdd.reset();
      throw;
    }
  }

  // The gates' own limits for the bottom-up cut sets, found once.
  const GateLimits& gateLimits() {
    if (!limitsMade)
      limits = detail::gateLimits(prep, opt.order > 0 ? opt.order : -1, opt.cutoff, p, budget, poll, 500000000);
    limitsMade = true;
    return limits;
  }
  GateLimits limits;
  bool limitsMade = false;

  // Bottom-up while the diagram stays small; false when it grew past `limit`
  // nodes. The gates' own limits are found once a round has not fitted:
  // small trees do without.
  bool bottomUpWithin(std::uint64_t limit) {
    zbdd = makeZbdd(prep, false);
    zbdd->setNodeLimit(limit);
    poll.report("zbdd", 0, 0);
    try {
      sets = coherentCutSets(*zbdd, prep, roundFailed ? gateLimits() : GateLimits{});
      zbdd->setNodeLimit(0);
      return true;
    } catch (const NodeLimit&) {
      zbdd.reset();
      roundFailed = true;
      return false;
    }
  }
  bool roundFailed = false;

  // The BDD if it has at most `limit` nodes (kept for the probability); its
  // work is bounded too: a diagram that stays small may still take long.
  bool bddWithin(std::uint64_t limit) {
    const std::uint64_t steps = setsStepLimit ? std::min(64 * limit, setsStepLimit) : 64 * limit;
    return buildBdd(Attempt{steps, limit}, false);
  }

  // The BDD within an attempt's bounds of work and nodes (kept for the
  // probability); false when it stopped there or the budget ran out.
  bool bddAttempt(Attempt lim) {
    if (lim.steps == 0) {
      needPrepared();
      return bdd != nullptr;
    }
    return buildBdd(lim, true);
  }

  // The BDD within lim (steps and nodes); a stop at lim is recorded as the
  // attempt's when `record`, a spent budget ends the attempts.
  bool buildBdd(Attempt lim, bool record) {
    needPrepared();
    if (bdd) return true;
    if (bddTried) return false;
    try {
      bdd = std::make_unique<Bdd>(prep, budget, poll, cacheSlots());
      bdd->setNodeLimit(lim.nodes);
      bdd->setStepLimit(lim.steps);
      bdd->build();
      bdd->setNodeLimit(0);
      bdd->setStepLimit(0);
      return true;
    } catch (const NodeLimit&) {
      bdd.reset();
      if (record) stoppedAt = lim;
      return false;
    } catch (const BudgetError&) {
      bdd.reset();
      bddTried = true;
      return false;
    } catch (...) {  // cancelled: a later call builds it again
      bdd.reset();
      throw;
    }
  }
  Attempt stoppedAt;  // the bounds of the last attempt that stopped at them
  bool haveBounds = false;  // probability() answered with bounds
  ProbabilityResult bounds;
  Status boundsStatus = Status::Ok;
  std::string boundsMessage;

  std::uint64_t budgetLeft() const { return budget.limit() > budget.used() ? budget.limit() - budget.used() : 0; }

  // The probability where the BDD did not fit: the bounds of Strategy.h.
  // Ok with exact false when the attempts stopped at their bounds of work,
  // BudgetExhausted when the budget ran out.
  Status probabilityBounds(ProbabilityResult& out) {
    // The cheap bounds first, so that they stand whatever the cut sets do:
    // from the gates, then (coherent trees) from BDDs cut back to a small
    // node cap, their least probable branches to true above and to false
    // below (exact when nothing was cut).
    poll.report("bounds", 0, 0);
    Bounds b = treeBounds(prep, p, poll, budgetLeft() / 16 / sizeof(std::uint32_t));
    out.lower = b.lower;
    out.upper = b.upper;
    // Their work grows with the gates times the cap, so both caps shrink
    // with the gates (a generated tree of 100,000 events stays in seconds).
    // The larger cap (their time grows faster than the cap: a quarter
    // million nodes keeps them to seconds) only where the small one
    // improved on the gates' bounds.
    const std::uint64_t gatesUsed = std::max<std::uint64_t>(1, prep.gates.size());
    const std::uint64_t smallCap = std::clamp<std::uint64_t>((std::uint64_t(1) << 24) / gatesUsed, 1 << 10, 1 << 14);
    std::string cutText;
    bool tryLarge = false;
    auto cutBack = [&](std::uint64_t cap) {
      BoundResult lo, up;
      try {
        lo = boundProbability(prep, p, false, cap, budget, poll);
        up = boundProbability(prep, p, true, cap, budget, poll);
      } catch (const BudgetError&) {
        return false;
      } catch (const std::bad_alloc&) {  // the machine's memory ran out first
        return false;
      }
      if (lo.cuts == 0 && up.cuts == 0) {
        out = ProbabilityResult{};
        out.value = out.lower = out.upper = lo.value;
        out.exact = true;
        return true;
      }
      bool better = lo.value > out.lower || up.value < out.upper;
      out.lower = std::max(out.lower, lo.value);
      out.upper = std::min(out.upper, up.value);
      if (better)
        cutText = ", from BDDs cut back to " + shortNumber(double(4 * cap)) + " nodes (" + shortNumber(lo.value) +
                  " to " + shortNumber(up.value) + ")";
      tryLarge = better;
      return false;
    };
    if (prep.coherent && cutBack(smallCap)) return Status::Ok;

    // The cut sets at the cut-off, within a bound of work (where the BDD
    // does not fit they may not either: the budget would go to them).
    std::string why;
    bool haveSets = setsBuilt;
    if (!haveSets && !setsFailed) {
      try {
        haveSets = boundedSets(kSetsTicks, kSetsSteps);
        if (!haveSets) why = "the cut sets stopped at their bound of work";
      } catch (const BudgetError&) {
        why = "the cut sets do not fit the memory budget";
      } catch (const std::bad_alloc&) {
        zbdd.reset();
        setsFailed = true;
        why = "the cut sets do not fit the memory budget";
      }
      if (bdd) return Status::Ok;  // the cut sets came from the BDD
    } else if (!haveSets) {
      why = "the cut sets do not fit the memory budget";
    }
    if (haveSets && bddAttempt(secondAttempt(budgetLeft(), setsWork))) return Status::Ok;
    std::string stop = bddTried ? "the BDD does not fit the memory budget of " + std::to_string(opt.memory >> 20) + " MB"
                                : "the BDD attempt stopped at its bound of " + std::to_string(stoppedAt.nodes) +
                                      " nodes and " + std::to_string(stoppedAt.steps) + " steps";
    double value = -1.0;
    std::string found;
    // Every bound taken from the sets holds on its own: where counting or
    // their union runs out of memory, the bounds so far stand.
    if (haveSets) try {
      Zbdd& z = *zbdd;
      Count c;
      std::vector<Count> per;
      z.count(sets, c, per);
      double mcub = z.mcub(sets, c.approx);
      bool truncated = z.truncated();
      bool primes = !prep.coherent && opt.primeImplicants;
      found = c.decimal + " cut sets found";
      if (prep.coherent) {
        // The union of sets found is below the top; with none truncated it is the top.
        double u = 0.0;
        if (unionProbability(z, sets, prep, p, budget, poll, secondAttempt(budgetLeft(), 0), u)) {
          if (!truncated) {
            out = ProbabilityResult{};
            out.value = out.lower = out.upper = u;
            out.exact = true;
            return Status::Ok;
          }
          out.lower = std::max(out.lower, u);
          found += " (exact probability of their union " + shortNumber(u) + ")";
        } else {
          std::vector<CutSet> best;
          z.top(sets, 1, best);
          if (!best.empty()) out.lower = std::max(out.lower, best[0].probability);
        }
        if (truncated && opt.cutoff > 0 && out.upper - out.lower > 1e-6 * out.upper) {
          double d = deeperUnion(opt.cutoff * kDeeperCutoff);
          if (d > out.lower) {
            out.lower = d;
            found += "; the sets down to " + shortNumber(opt.cutoff * kDeeperCutoff) + " (bounds only): their union " +
                     shortNumber(d);
          }
        }
      }
      if (!primes && (prep.coherent || !truncated)) {
        // The sets of the coherent approximation cover the top: MCUB over
        // them (associated events), plus the truncated ones.
        double delta = 0.0;
        if (truncated) {
          double n = cutSetCountBound(prep), tau = droppedSetBound(prep, p, opt.order, opt.cutoff);
          delta = n * tau;
          found += "; sets below the cut-off or beyond the order limit not found: at most " + shortNumber(n) +
                   ", each below " + shortNumber(tau);
        }
        if (mcub + delta < out.upper) out.upper = mcub + delta;
        value = mcub;
      }
    } catch (const BudgetError&) {
      found.clear();
      value = -1.0;
      why = "the cut sets do not fit the memory budget";
    } catch (const std::bad_alloc&) {
      found.clear();
      value = -1.0;
      why = "the cut sets do not fit the memory budget";
    }
    if (prep.coherent && tryLarge) {
      const std::uint64_t largeCap =
          std::min(std::clamp<std::uint64_t>(budgetLeft() / 4096, 1 << 14, 1 << 18),
                   std::max(smallCap, (std::uint64_t(1) << 28) / gatesUsed));
      if (largeCap > smallCap && cutBack(largeCap)) return Status::Ok;
    }
    out.upper = std::max(out.upper, out.lower);
    out.value = value >= 0 ? std::clamp(value, out.lower, out.upper) : out.lower;
    out.truncation = stop + "; bounds from the gates" + cutText + (found.empty() ? std::string() : " and the " + found) +
                     (why.empty() ? "" : "; " + why);
    message = stop;
    return bddTried ? Status::BudgetExhausted : Status::Ok;
  }

  // The exact probability of the union of the minimal cut sets at a lower
  // cut-off than the user's, for the lower bound only (the sets listed and
  // counted stay those of the cut-off): within a bound of work, -1 where
  // they or their union pass it.
  double deeperUnion(double cutoff) {
    struct Unbound {
      Poller& poll;
      ~Unbound() { poll.setTickLimit(0); }
    } unbound{poll};
    try {
      poll.setTickLimit(poll.ticks() + kDeeperTicks);
      std::unique_ptr<Zbdd> z = makeZbdd(prep, false, cutoff);
      GateLimits gl = detail::gateLimits(prep, opt.order > 0 ? opt.order : -1, cutoff, p, budget, poll, 50000000);
      Fam f = coherentCutSets(*z, prep, gl);
      poll.setTickLimit(0);
      double u = -1.0;
      if (!unionProbability(*z, f, prep, p, budget, poll, secondAttempt(budgetLeft(), 0), u)) return -1.0;
      return u;
    } catch (const NodeLimit&) {
      return -1.0;
    } catch (const BudgetError&) {
      return -1.0;
    } catch (const std::bad_alloc&) {
      return -1.0;
    }
  }

  // Minimal cut sets from the (modular) BDD: each module's family first.
  void setsFromBdd() {
    zbdd = makeZbdd(prep, false);
    poll.report("zbdd", 0, 0);
    for (std::uint32_t g = 0; g < prep.gates.size(); ++g) {
      std::uint32_t l = prep.gateLevel[g];
      if (l == kNoLevel || !prep.module[g] || (bdd->moduleRoot(l) >> 1) == 0) continue;
      zbdd->setModule(l, zbdd->cutSetsOfBdd(*bdd, bdd->moduleRoot(l)));
    }
    sets = zbdd->cutSetsOfBdd(*bdd, bdd->top());
  }

  // The minimal cut sets from the BDD when it fits (modules substituted),
  // else bottom-up over the gates; the prime implicants from the flat BDD.
  void needSets() {
    needPrepared();
    if (setsBuilt) return;
    if (setsFailed) throw BudgetError{};  // the same budget would run out again
    std::uint64_t t0 = poll.ticks();
    try {
      buildSets();
    } catch (const BudgetError&) {
      zbdd.reset();
      setsFailed = true;
      throw;
    }
    setsWork = poll.ticks() - t0;
  }
  std::uint64_t setsWork = 0;  // poll ticks the cut sets took
  bool setsFailed = false;      // the cut sets ran out of the budget: not tried again
  std::uint64_t setsStepLimit = 0;  // while bounded: the steps of a BDD round (0: none)

  // The cut sets within a bound of work: `ticks` poll ticks of the ZBDD and
  // BDD rounds of at most `steps` steps. False when they passed it (nothing
  // kept but a BDD that fitted); a budget that runs out throws as usual.
  bool boundedSets(std::uint64_t ticks, std::uint64_t steps) {
    struct Unbound {
      Impl& m;
      ~Unbound() {
        m.poll.setTickLimit(0);
        m.setsStepLimit = 0;
      }
    } unbound{*this};
    poll.setTickLimit(poll.ticks() + ticks);
    setsStepLimit = steps;
    try {
      needSets();
      return true;
    } catch (const NodeLimit&) {
      zbdd.reset();
      return false;
    }
  }
  void buildSets() {
    bool primes = !prep.coherent && opt.primeImplicants;
    if (primes) {
      if (!needFlatBdd()) throw BudgetError{};
      zbdd = makeZbdd(flatPrep, true);
      poll.report("primes", 0, 0);
      sets = zbdd->primes(*flatBdd, flatBdd->top());
    } else if (prep.coherent && opt.method == Options::Method::Automatic) {
      // Bottom-up and the BDD by turns, each allowed four times more nodes
      // than before (a BDD node costs less: eight times the bottom-up's),
      // so that the one that suits the tree finishes at a small multiple of
      // its own time.
      for (std::uint64_t limit = 40000 + 10 * prep.usedEvents;; limit *= 4) {
        if (bottomUpWithin(limit)) break;
        if (poll.overTickLimit()) throw NodeLimit{};
        if (bddWithin(8 * limit)) {
          setsFromBdd();
          break;
        }
        if (poll.overTickLimit() || (setsStepLimit && 64 * 8 * limit >= setsStepLimit)) throw NodeLimit{};
      }
      setsBuilt = true;
      return;
    } else if (prep.coherent && opt.method != Options::Method::BottomUp && needBdd()) {
      setsFromBdd();
    } else if (!prep.coherent && opt.method != Options::Method::BottomUp && needFlatBdd()) {
      zbdd = makeZbdd(flatPrep, false);
      poll.report("zbdd", 0, 0);
      sets = zbdd->cutSetsOfBdd(*flatBdd, flatBdd->top());
    } else {
      // No BDD within the budget: bottom-up, negated events dropped.
      zbdd = makeZbdd(prep, false);
      poll.report("zbdd", 0, 0);
      sets = coherentCutSets(*zbdd, prep, gateLimits());
    }
    setsBuilt = true;
  }
};

Analysis::Analysis(const Model& model, Options options) : impl_(std::make_unique<Impl>(model, std::move(options))) {}
Analysis::~Analysis() = default;
Analysis::Analysis(Analysis&&) noexcept = default;
Analysis& Analysis::operator=(Analysis&&) noexcept = default;

const std::string& Analysis::message() const { return impl_->message; }
const Model& Analysis::model() const { return impl_->model; }
const Options& Analysis::options() const { return impl_->opt; }
std::uint64_t Analysis::peakBytes() const { return impl_->budget.peak(); }

#define FTW_BODY(...)                     \
  Impl& m = *impl_;                       \
  Status failed = Status::Ok;             \
  Status st = m.run([&] {                 \
    try {                                 \
      __VA_ARGS__                         \
    } catch (const Impl::Failed& f) {     \
      failed = f.status;                  \
    }                                     \
  });                                     \
  return st != Status::Ok ? st : failed;

Status Analysis::prepare() { FTW_BODY(m.needPrepared();) }

Status Analysis::cutSets(CutSetResult& out) {
  FTW_BODY({
    m.needSets();
    Zbdd& z = *m.zbdd;
    out = CutSetResult{};
    m.poll.report("count", 0, 0);
    z.count(m.sets, out.count, out.perOrder);
    z.top(m.sets, m.opt.limit, out.top);
    out.rareEvent = z.rareEvent(m.sets);
    out.mcub = z.mcub(m.sets, out.count.approx);
    out.coherent = m.prep.coherent;
    out.primeImplicants = !m.prep.coherent && m.opt.primeImplicants;
    out.zbddNodes = z.nodes();
  })
}

Status Analysis::streamCutSets(const Sink& sink) {
  FTW_BODY({
    m.needSets();
    m.poll.report("stream", 0, 0);
    m.zbdd->stream(m.sets, sink);
  })
}

Status Analysis::writeCutSets(std::FILE* file) {
  FTW_BODY({
    m.needSets();
    m.poll.report("stream", 0, 0);
    std::string buf;
    buf.reserve(1 << 20);
    const Model& model = m.model;
    bool ok = true;
    m.zbdd->stream(m.sets, [&](std::span<const Literal> set) {
      for (std::size_t i = 0; i < set.size(); ++i) {
        if (i) buf.push_back(' ');
        if (set[i].negated) buf.append("not ");
        buf.append(model.basicName(set[i].event));
      }
      buf.push_back('\n');
      if (buf.size() >= (1u << 20)) {
        ok = std::fwrite(buf.data(), 1, buf.size(), file) == buf.size();
        buf.clear();
      }
      return ok;
    });
    if (ok && !buf.empty()) ok = std::fwrite(buf.data(), 1, buf.size(), file) == buf.size();
    if (!ok) {
      m.message = std::string("write failed: ") + std::strerror(errno);
      failed = Status::InvalidArgument;
    }
  })
}

Status Analysis::probability(ProbabilityResult& out) {
  FTW_BODY({
    out = ProbabilityResult{};
    m.needPrepared();
    // Bounds found once stand for later calls (the attempts would stop again).
    if (!m.bdd && m.haveBounds) {
      out = m.bounds;
      failed = m.boundsStatus;
      m.message = m.boundsMessage;
      return;
    }
    // A small attempt first; then the cut sets at the cut-off, and an
    // attempt sized by their work; then bounds.
    m.bddAttempt(firstAttempt(m.budgetLeft()));
    if (!m.bdd) {
      failed = m.probabilityBounds(out);
      if (!m.bdd) {
        m.bounds = out;
        m.boundsStatus = failed;
        m.boundsMessage = m.message;
        m.haveBounds = true;
      }
    }
    if (m.bdd) {
      out = ProbabilityResult{};
      out.value = out.lower = out.upper = m.bdd->probability(m.p);
      out.exact = true;
      out.bddNodes = m.bdd->nodes();
      failed = Status::Ok;
      return;
    }
  })
}

Status Analysis::probability(std::span<const double> p, double& q) {
  // Once the BDD is built, an evaluation is one iterative pass: no large
  // stack (a thread per call) is needed, and samplers call this per sample.
  if (impl_->bdd && p.size() == impl_->p.size()) {
    impl_->message.clear();
    q = impl_->bdd->probability(p);
    return Status::Ok;
  }
  FTW_BODY({
    m.needPrepared();
    if (p.size() != m.p.size()) {
      m.message = "expected " + std::to_string(m.p.size()) + " probabilities, got " + std::to_string(p.size());
      failed = Status::InvalidArgument;
      return;
    }
    // Where probability() found the BDD beyond its bounded attempts, the
    // answer is the same for every vector: no unbounded attempt per call.
    if (!m.bdd && m.stoppedAt.steps != 0) {
      m.message = "the BDD does not fit its bounded attempt";
      failed = Status::BudgetExhausted;
      return;
    }
    if (!m.needBdd()) {
      m.message = "the BDD does not fit the memory budget";
      failed = Status::BudgetExhausted;
      return;
    }
    q = m.bdd->probability(p);
  })
}

Status Analysis::compile(ProbabilityProgram& out) {
  FTW_BODY({
    out = ProbabilityProgram{};
    if (!m.needBdd()) {
      m.message = "the BDD does not fit the memory budget";
      failed = Status::BudgetExhausted;
      return;
    }
    m.bdd->compile(out.steps_, out.top_);
    out.events_ = m.p.size();
    // 16 lanes while the scratch fits in 2 MB.
    const std::size_t slots = 2 + 2 * out.events_ + out.steps_.size();
    out.lanes_ = slots * 16 * sizeof(double) <= (std::size_t(2) << 20) ? 16 : 8;
    out.made_ = true;
  })
}

Status Analysis::importance(std::vector<Importance>& out) {
  FTW_BODY({
    out.clear();
    if (!m.needBdd()) {
      m.message = "the BDD does not fit the memory budget";
      failed = Status::BudgetExhausted;
      return;
    }
    double P = m.bdd->probability(m.p);
    std::vector<double> b;
    m.bdd->birnbaum(m.p, b);
    const double inf = std::numeric_limits<double>::infinity();
    auto ratio = [&](double a, double d) { return d > 0 ? a / d : (a > 0 ? inf : 0.0); };
    out.resize(m.p.size());
    for (std::uint32_t e = 0; e < m.p.size(); ++e) {
      double pe = m.p[e], B = b[e];
      // P is linear in each event's probability: P = p P1 + (1 - p) P0.
      double P1 = std::clamp(P + (1.0 - pe) * B, 0.0, 1.0);
      double P0 = std::clamp(P - pe * B, 0.0, 1.0);
      Importance& x = out[e];
      x.event = e;
      x.p = pe;
      x.birnbaum = B;
      x.criticality = ratio(B * pe, P);
      x.fussellVesely = ratio(P - P0, P);
      x.raw = ratio(P1, P);
      // P0 is a difference: below rounding of P it counts as zero (RRW infinite).
      x.rrw = P0 <= 1e-13 * P ? (P > 0 ? inf : 0.0) : P / P0;
      x.dif = ratio(pe * P1, P);
    }
  })
}

}  // namespace ftw
