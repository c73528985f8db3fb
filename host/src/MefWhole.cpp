// The uncertainty of an Open-PSA MEF model by exact probability per sample
// (libftwhole), on the model its substitutions make.
#include "fthost/MefWhole.h"

#include <memory>

#include "fthost/Substitution.h"
#include "fthost/WholeModel.h"

namespace fth {

UncertaintyResult wholeUncertainty(const Logic& logic, double t, std::uint64_t samples, std::uint64_t seed,
                                   int threads, const std::string& top, const ftw::Options& options) {
    const Logic c = constrainedLogic(logic, top);
    ftw::Model model;
    std::string why;
    if (analysedModel(logic, t, top, options, model, nullptr, &why) != ftw::Status::Ok) throw UsageError(why);
    if (model.validate(&why) != ftw::Status::Ok) throw UsageError(why);
    std::vector<std::string> events;
    for (std::uint32_t i = 0; i < model.basicCount(); ++i) events.push_back(model.basicName(i));
    DeviateSampler sampler(c, events, t, wholeProbabilities(c, model, t));
    auto make = [&]() -> Evaluator {
        auto analysis = std::make_shared<ftw::Analysis>(model);
        ftw::ProbabilityResult first;
        if (analysis->probability(first) != ftw::Status::Ok) throw UsageError(analysis->message());
        return [analysis](const std::vector<double>& p) {
            double q = 0;
            if (analysis->probability(std::span<const double>(p), q) != ftw::Status::Ok)
                throw UsageError(analysis->message());
            return q;
        };
    };
    return sampleUncertainty(sampler, samples, seed, threads, make);
}

}  // namespace fth
