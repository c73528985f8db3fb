// The uncertainty of an Open-PSA MEF model by exact probability per sample
// (libftwhole), and its declarative substitutions as constraints.
#include "fthost/MefWhole.h"

#include <memory>

#include "fthost/WholeModel.h"

namespace fth {

Logic constrainedLogic(const Logic& logic, const std::string& top) {
    Logic c = logic;
    if (!top.empty()) c.top = top;
    if (logic.substitutions.empty()) return c;
    LogicGate all;
    all.op = LogicGate::And;
    all.inputs.push_back(Ref{c.gates.count(c.top) ? Ref::Gate : Ref::Basic, c.top});
    for (size_t i = 0; i < logic.substitutions.size(); ++i) {
        const Substitution& s = logic.substitutions[i];
        if (!s.declarative())
            throw UsageError((s.name.empty() ? std::string("a substitution") : "substitution \"" + s.name + "\"") +
                             " removes events from cut sets, which an exact probability cannot follow");
        // Names in parentheses: a model's names never hold them.
        const std::string n = std::to_string(i + 1);
        LogicGate target;
        target.op = LogicGate::And;
        target.inputs = s.target;
        c.gates["(target " + n + ")"] = target;
        LogicGate rule;
        rule.op = LogicGate::Imply;
        rule.inputs = {Ref{Ref::Gate, s.hypothesis}, Ref{Ref::Gate, "(target " + n + ")"}};
        c.gates["(constraint " + n + ")"] = rule;
        all.inputs.push_back(Ref{Ref::Gate, "(constraint " + n + ")"});
    }
    c.gates["(constrained top)"] = all;
    c.top = "(constrained top)";
    return c;
}

UncertaintyResult wholeUncertainty(const Logic& logic, double t, std::uint64_t samples, std::uint64_t seed,
                                   int threads, const std::string& top) {
    const Logic c = constrainedLogic(logic, top);
    const ftw::Model model = wholeModel(c, t, c.top);
    std::string why;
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
