// A MEF logical model into libftwhole, and its uncertainty by exact
// probability per sample.
#include "fthost/MefWhole.h"

#include <functional>
#include <map>
#include <set>

namespace fth {

namespace {

// The switch has no default, so a compiler that checks enumerations can point at an operator added
// later. The return after it only serves a value outside the enumeration.
ftw::Op wholeOp(LogicGate::Op op) {
    switch (op) {
    case LogicGate::And: return ftw::Op::And;
    case LogicGate::Or: return ftw::Op::Or;
    case LogicGate::AtLeast: return ftw::Op::AtLeast;
    case LogicGate::Cardinality: return ftw::Op::Cardinality;
    case LogicGate::Not: return ftw::Op::Not;
    case LogicGate::Xor: return ftw::Op::Xor;
    case LogicGate::Nand: return ftw::Op::Nand;
    case LogicGate::Nor: return ftw::Op::Nor;
    case LogicGate::Iff: return ftw::Op::Iff;
    case LogicGate::Imply: return ftw::Op::Imply;
    case LogicGate::Null: return ftw::Op::Null;
    }
    return ftw::Op::Null;
}

}  // namespace

// Builds the model at time t by walking the gates from the top, then adds the substitutions as
// constraints. If events is given, it receives the basic events in the order they were first
// added, each once. Input that cannot be used is refused with a UsageError.
ftw::Model wholeModel(const Logic& logic, double t, const std::string& topName, std::vector<std::string>* events) {
    const std::string top = topName.empty() ? logic.top : topName;
    if (!logic.gates.count(top)) throw UsageError("the top gate \"" + top + "\" is not defined");
    ftw::Model m;
    std::vector<std::string> basics;
    // Shared by all calls of convert, so a hypothesis that reaches gates already under the top
    // does not define them again.
    std::set<std::string> done;
    // The gates under g, iteratively (chains may be long).
    auto convert = [&](const std::string& from) {
        std::vector<std::string> stack{from};
        while (!stack.empty()) {
            std::string g = stack.back();
            stack.pop_back();
            // A gate with several parents is pushed once for each of them; only the first visit
            // converts it. This also ends the walk if gates refer to each other in a circle.
            if (!done.insert(g).second) continue;
            const LogicGate& lg = logic.gates.at(g);
            std::vector<ftw::Ref> in;
            for (const Ref& r : lg.inputs) {
                switch (r.type) {
                case Ref::Constant: in.push_back(ftw::Model::constant(r.name == "true")); break;
                case Ref::House: {
                    auto f = logic.events.find(r.name);
                    // A house event without a record counts as true.
                    in.push_back(m.addHouse(r.name, f == logic.events.end() || f->second.houseState()));
                    break;
                }
                case Ref::Basic: {
                    if (!logic.hasProbability(r.name))
                        throw UsageError("basic event \"" + r.name + "\" has no probability (its definition gives no expression)");
                    // The lookup has to come before addBasic, which would make the name known;
                    // this way a repeated event enters the list once.
                    if (m.find(r.name).kind == ftw::Ref::Kind::None) basics.push_back(r.name);
                    // A value outside the range of a probability is cut to its nearest end, so 1.2
                    // becomes 1.
                    in.push_back(m.addBasic(r.name, std::clamp(logic.probabilityAt(r.name, t), 0.0, 1.0)));
                    break;
                }
                case Ref::Gate:
                    // Checked before the push, so the at lookup succeeds when the name is taken
                    // off the stack.
                    if (!logic.gates.count(r.name)) throw UsageError("gate \"" + r.name + "\" is used but not defined");
                    // The reference is made before the gate is defined; the definition follows
                    // when its name is popped.
                    in.push_back(m.gate(r.name));
                    stack.push_back(r.name);
                    break;
                }
            }
            m.define(m.gate(g), wholeOp(lg.op), std::span<const ftw::Ref>(in), lg.k, lg.kMax);
        }
    };
    convert(top);
    ftw::Ref root = m.gate(top);
    // A declarative substitution (H, no source, t) is the constraint H => t
    // on the top; one that removes events works on cut sets only.
    std::vector<ftw::Ref> constrained{root};
    for (size_t i = 0; i < logic.substitutions.size(); ++i) {
        const Substitution& s = logic.substitutions[i];
        const std::string what = s.name.empty() ? "a substitution" : "substitution \"" + s.name + "\"";
        if (!s.declarative())
            throw UsageError(what + " removes events from cut sets, which an exact probability cannot follow");
        // The hypothesis need not lie under the top, so its gates are converted here; convert
        // expects its name among logic.gates.
        convert(s.hypothesis);
        std::vector<ftw::Ref> targets;
        // Anything but a constant is taken as a basic event. One that the gates did not use is
        // added to the list after theirs.
        for (const Ref& r : s.target) {
            if (r.type == Ref::Constant) targets.push_back(ftw::Model::constant(r.name == "true"));
            else {
                if (!logic.hasProbability(r.name))
                    throw UsageError("basic event \"" + r.name + "\" has no probability (its definition gives no expression)");
                if (m.find(r.name).kind == ftw::Ref::Kind::None) basics.push_back(r.name);
                targets.push_back(m.addBasic(r.name, std::clamp(logic.probabilityAt(r.name, t), 0.0, 1.0)));
            }
        }
        // Names in parentheses: a model's names never hold them.
        ftw::Ref target = m.gate("(target " + std::to_string(i + 1) + ")");
        m.define(target, ftw::Op::And, std::span<const ftw::Ref>(targets));
        ftw::Ref rule = m.gate("(constraint " + std::to_string(i + 1) + ")");
        // The rule is false only when the hypothesis holds and some target does not.
        m.define(rule, ftw::Op::Imply, {m.gate(s.hypothesis), target});
        constrained.push_back(rule);
    }
    // Without substitutions the top itself stays the root. Otherwise the result is the probability
    // that the top occurs and all constraints hold together.
    if (constrained.size() > 1) {
        root = m.gate("(constrained top)");
        m.define(root, ftw::Op::And, std::span<const ftw::Ref>(constrained));
    }
    m.setTop(root);
    std::string why;
    if (m.validate(&why) != ftw::Status::Ok) throw UsageError(why);
    // Reached only after validation, so a refusal leaves the caller's list as it was.
    if (events) *events = std::move(basics);
    return m;
}

UncertaintyResult wholeUncertainty(const Logic& logic, double t, std::uint64_t samples, std::uint64_t seed,
                                   int threads, const std::string& top) {
    std::vector<std::string> events;
    const ftw::Model model = wholeModel(logic, t, top, &events);
    // The sampler gets the events in the order the model added them, so that entry i of a sample
    // belongs to basic event i of the model.
    DeviateSampler sampler(logic, events, t);
    // Each call builds an analysis of its own, so evaluators from separate calls share none. The
    // shared pointer lets copies of one evaluator keep its analysis alive.
    auto make = [&]() -> Evaluator {
        auto analysis = std::make_shared<ftw::Analysis>(model);
        ftw::ProbabilityResult first;
        // A first run at the model's own probabilities, whose result is dropped: a model that
        // cannot be computed is refused before its evaluator is handed out.
        if (analysis->probability(first) != ftw::Status::Ok) throw UsageError(analysis->message());
        return [analysis](const std::vector<double>& p) {
            double q = 0;
            if (analysis->probability(std::span<const double>(p), q) != ftw::Status::Ok) throw UsageError(analysis->message());
            return q;
        };
    };
    return sampleUncertainty(sampler, samples, seed, threads, make);
}

}  // namespace fth
