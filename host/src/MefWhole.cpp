// The uncertainty of an Open-PSA MEF model by exact probability per sample
// (libftwhole), on the model its substitutions make: the compiled path that
// runs, and the literal path kept as its reference.
#include "fthost/MefWhole.h"

#include <memory>

#include "fthost/Substitution.h"
#include "fthost/WholeModel.h"

namespace fth {

namespace {

// The constrained logic, the model its substitutions make, and its sampler,
// for a run of either path.
struct Setup {
    Logic logic;
    ftw::Model model;
    std::unique_ptr<DeviateSampler> sampler;
};

void setUp(Setup& s, const Logic& logic, double t, const std::string& top, const ftw::Options& options) {
    s.logic = constrainedLogic(logic, top);
    std::string why;
    if (analysedModel(logic, t, top, options, s.model, nullptr, &why) != ftw::Status::Ok) throw UsageError(why);
    if (s.model.validate(&why) != ftw::Status::Ok) throw UsageError(why);
    std::vector<std::string> events;
    for (std::uint32_t i = 0; i < s.model.basicCount(); ++i) events.push_back(s.model.basicName(i));
    s.sampler = std::make_unique<DeviateSampler>(s.logic, events, t, wholeProbabilities(s.logic, s.model, t));
}

}  // namespace

UncertaintyResult wholeUncertainty(const Logic& logic, double t, std::uint64_t samples, std::uint64_t seed,
                                   int threads, const std::string& top, const ftw::Options& options) {
    Setup s;
    setUp(s, logic, t, top, options);
    // One diagram, compiled once and shared by the threads.
    ftw::Analysis analysis(s.model);
    ftw::ProbabilityProgram program;
    if (analysis.compile(program) != ftw::Status::Ok) throw UsageError(analysis.message());
    auto evaluate = [&program](std::span<const double> p, std::span<double> q, std::vector<double>& scratch) {
        program.evaluate(p, q, scratch);  // sizes agree by construction
    };
    return sampleUncertainty(*s.sampler, samples, seed, threads, program.lanes(), evaluate);
}

UncertaintyResult wholeUncertaintyReference(const Logic& logic, double t, std::uint64_t samples, std::uint64_t seed,
                                            int threads, const std::string& top, const ftw::Options& options) {
    Setup s;
    setUp(s, logic, t, top, options);
    auto make = [&]() -> Evaluator {
        auto analysis = std::make_shared<ftw::Analysis>(s.model);
        ftw::ProbabilityResult first;
        if (analysis->probability(first) != ftw::Status::Ok) throw UsageError(analysis->message());
        return [analysis](const std::vector<double>& p) {
            double q = 0;
            if (analysis->probability(std::span<const double>(p), q) != ftw::Status::Ok)
                throw UsageError(analysis->message());
            return q;
        };
    };
    return sampleUncertainty(*s.sampler, samples, seed, threads, make);
}

}  // namespace fth
