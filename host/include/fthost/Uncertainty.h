// Monte Carlo uncertainty of a logical model read from the Open-PSA MEF:
// every deviate of the model is drawn per sample (shared parameters once),
// the basic events' probabilities follow from their expressions, and an
// evaluator turns them into the top event probability.
#pragma once
#include <cstdint>
#include <functional>
#include <span>
#include <utility>
#include <vector>

#include "fthost/Model.h"

namespace fth {

// Sample i draws from its own stream, made from the seed and i alone, so
// the samples do not depend on how many threads share the work.
class DeviateSampler {
public:
    // events: the basic events whose probabilities are wanted, in order;
    // an event without an expression takes its value in `fixed` (same
    // order), and without `fixed` is refused (UsageError).
    DeviateSampler(const Logic& logic, std::vector<std::string> events, double t, std::vector<double> fixed = {});

    // The deviates' draws of sample i (one per Logic::deviates entry).
    void draws(std::uint64_t seed, std::uint64_t i, std::vector<double>& out) const;
    // The event probabilities for given draws (clamped to [0, 1]).
    void probabilities(const std::vector<double>& draws, std::vector<double>& out) const;

    // A thread's scratch for sample(): sized on first use, then reused.
    struct Workspace {
        std::vector<double> draws, law, stack, u, z;
    };
    // The event probabilities of sample i into p[0 .. events().size()),
    // the same numbers as draws() then probabilities(), from programs
    // compiled once and without allocation after the first call. Events
    // whose probability draws nothing are written only with `all`.
    void sample(std::uint64_t seed, std::uint64_t i, Workspace& w, double* p, bool all) const;

    const std::vector<std::string>& events() const { return events_; }

private:
    const Logic& logic_;
    std::vector<std::string> events_;
    std::vector<const Expr*> exprs_;  // null: the value in fixed_ values
    std::vector<double> values_;
    std::vector<std::vector<double>> laws_;  // per deviate: its law's parameters when fixed
    std::vector<bool> fixed_;
    double t_;
    // Compiled: per deviate its draw (the common laws with their
    // parameters inline); per event its program (or value), the events
    // that draw.
    struct Draw {
        enum Kind : std::uint8_t { Other, Lognormal, Normal, Uniform } kind = Other;
        double a = 0, b = 0;  // the law's first two parameters when fixed
    };
    std::vector<Draw> plan_;
    std::vector<std::uint32_t> runEnd_;  // per deviate of a common law: the end of its run of them
    std::vector<ExprProgram> programs_;
    std::vector<double> constant_;     // per event: its clamped value when it draws nothing
    std::vector<std::uint32_t> drawn_; // events whose probability draws through a program
    std::vector<std::pair<std::uint32_t, std::uint32_t>> direct_;  // (event, slot): one deviate's draw
    std::size_t depth_ = 0;
};

struct UncertaintyResult {
    std::vector<double> samples;  // top probability per sample, in sample order
    double mean = 0, sd = 0, min = 0, max = 0;
    // quantile(p) of the samples (p in [0, 1]).
    double quantile(double p) const;
};

// One evaluator per thread: makeEvaluator() is called once per thread, and
// what it returns is called with the event probabilities of each sample.
// This is the literal per-sample path, kept as the reference.
using Evaluator = std::function<double(const std::vector<double>&)>;
UncertaintyResult sampleUncertainty(const DeviateSampler& sampler, std::uint64_t samples, std::uint64_t seed,
                                    int threads, const std::function<Evaluator()>& makeEvaluator);

// Evaluates q.size() samples at once: p holds their event probabilities,
// sample after sample; called from every thread at once, each with its own
// scratch. The samples go `batch` at a time; the results equal those of
// the per-sample path with an evaluator giving the same values.
using BatchEvaluator =
    std::function<void(std::span<const double> p, std::span<double> q, std::vector<double>& scratch)>;
UncertaintyResult sampleUncertainty(const DeviateSampler& sampler, std::uint64_t samples, std::uint64_t seed,
                                    int threads, std::size_t batch, const BatchEvaluator& evaluate);

}  // namespace fth
