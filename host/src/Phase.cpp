// Alignments and phases: a phase found by name, and its instructions
// (set-house-event, set-basic-event, set-parameter) applied to a logic.
#include "fthost/Phase.h"

#include <unordered_map>

namespace fth {

PhaseRef findPhase(const Logic& logic, const std::string& name) {
    const size_t dot = name.find('.');
    const std::string alignment = dot == std::string::npos ? std::string() : name.substr(0, dot);
    const std::string phase = dot == std::string::npos ? name : name.substr(dot + 1);
    PhaseRef found;
    int matches = 0;
    std::string known;
    for (const Alignment& a : logic.alignments)
        for (const Phase& p : a.phases) {
            known += (known.empty() ? "" : ", ") + a.name + "." + p.name;
            if (p.name == phase && (alignment.empty() || alignment == a.name)) {
                found = {&a, &p};
                ++matches;
            }
        }
    if (matches == 1) return found;
    if (known.empty()) throw UsageError("--phase " + name + ": the model defines no alignment");
    if (matches > 1)
        throw UsageError("--phase " + name + ": several alignments have a phase of that name (give ALIGNMENT.PHASE: " +
                         known + ")");
    throw UsageError("--phase " + name + ": no phase of that name (the phases: " + known + ")");
}

namespace {

// Rebuilds expressions with some nodes replaced; a node that reaches none
// of them is kept (shared as before), each node rebuilt once.
class Rebuild {
public:
    explicit Rebuild(std::unordered_map<const Expr*, ExprPtr> replace) : done_(std::move(replace)) {}
    ExprPtr operator()(const ExprPtr& x) {
        if (!x) return x;
        auto it = done_.find(x.get());
        if (it != done_.end()) return it->second;
        std::vector<ExprPtr> args;
        bool changed = false;
        for (const ExprPtr& a : x->args) {
            args.push_back((*this)(a));
            changed = changed || args.back() != a;
        }
        ExprPtr out = x;
        if (changed) {
            auto copy = std::make_shared<Expr>(*x);  // op, value and a deviate's slot kept
            copy->args = std::move(args);
            out = copy;
        }
        done_.emplace(x.get(), out);
        return out;
    }

private:
    std::unordered_map<const Expr*, ExprPtr> done_;
};

}  // namespace

Logic inPhase(const Logic& logic, const Phase& phase) {
    Logic l = logic;
    if (!phase.parameters.empty()) {
        std::unordered_map<const Expr*, ExprPtr> replace;
        for (const auto& [name, x] : phase.parameters) {
            auto it = logic.parameters.find(name);
            if (it == logic.parameters.end() || !it->second)
                throw UsageError("phase " + phase.name + ": parameter \"" + name + "\" is not a parameter of the model");
            replace[it->second.get()] = x;
        }
        Rebuild rebuild(std::move(replace));
        for (auto& [name, x] : l.probability) x = rebuild(x);
        for (auto& [name, x] : l.parameters) x = rebuild(x);
        // The sampler draws each deviate from its own arguments: they follow the phase too.
        for (ExprPtr& d : l.deviates) d = rebuild(d);
    }
    for (const auto& [name, x] : phase.basicEvents) l.probability[name] = x;
    for (const auto& [name, state] : phase.houseEvents) {
        Failure f;
        f.type = MHouse;
        f.code = state ? "HT" : "HF";
        l.events[name] = f;
        l.eventKind[name] = "house";
    }
    return l;
}

}  // namespace fth
