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

namespace {

// The constrained logic, its model and its sampler, for a run of either path.
struct Setup {
    Logic logic;
    ftw::Model model;
    std::unique_ptr<DeviateSampler> sampler;
};

void setUp(Setup& s, const Logic& logic, double t, const std::string& top) {
    s.logic = constrainedLogic(logic, top);
    s.model = wholeModel(s.logic, t, s.logic.top);
    std::string why;
    if (s.model.validate(&why) != ftw::Status::Ok) throw UsageError(why);
    std::vector<std::string> events;
    for (std::uint32_t i = 0; i < s.model.basicCount(); ++i) events.push_back(s.model.basicName(i));
    s.sampler = std::make_unique<DeviateSampler>(s.logic, events, t, wholeProbabilities(s.logic, s.model, t));
}

}  // namespace

UncertaintyResult wholeUncertainty(const Logic& logic, double t, std::uint64_t samples, std::uint64_t seed,
                                   int threads, const std::string& top) {
    Setup s;
    setUp(s, logic, t, top);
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
                                            int threads, const std::string& top) {
    Setup s;
    setUp(s, logic, t, top);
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
