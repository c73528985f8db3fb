// Conversion of a logical fault tree into a model of the capacity-free
// analysis library: the gates under the top, with event probabilities at a time.
#include "fthost/WholeModel.h"

#include <unordered_map>
#include <unordered_set>

#include "fthost/Unavailability.h"

namespace fth {

namespace {

// The event's own expression of time where the model gives one, else its
// failure record; without either, the engine's dummy data.
double probabilityAt(const Logic& logic, const std::string& name, double t) {
    if (logic.hasProbability(name)) return logic.probabilityAt(name, t);
    auto it = logic.events.find(name);
    if (it != logic.events.end()) return eventUnavailability(it->second, t);
    Failure dummy;
    dummy.type = MNonRepairable;
    dummy.lambda = 1;
    return eventUnavailability(dummy, t);
}

bool houseState(const Logic& logic, const std::string& name) {
    auto it = logic.events.find(name);
    return it == logic.events.end() || it->second.houseState();
}

ftw::Op opOf(LogicGate::Op op) {
    switch (op) {
    case LogicGate::And: return ftw::Op::And;
    case LogicGate::Or: return ftw::Op::Or;
    case LogicGate::AtLeast: return ftw::Op::AtLeast;
    case LogicGate::Not: return ftw::Op::Not;
    case LogicGate::Xor: return ftw::Op::Xor;
    case LogicGate::Nand: return ftw::Op::Nand;
    case LogicGate::Nor: return ftw::Op::Nor;
    case LogicGate::Iff: return ftw::Op::Iff;
    case LogicGate::Imply: return ftw::Op::Imply;
    case LogicGate::Null: return ftw::Op::Null;
    case LogicGate::Cardinality: return ftw::Op::Cardinality;
    }
    return ftw::Op::Or;
}

}  // namespace

ftw::Model wholeModel(const Logic& logic, double t, const std::string& top) {
    ftw::Model m;
    std::string root = top.empty() ? logic.top : top;
    auto ref = [&](const Ref& r) -> ftw::Ref {
        switch (r.type) {
        case Ref::Basic: return m.addBasic(r.name, probabilityAt(logic, r.name, t));
        case Ref::House: return m.addHouse(r.name, houseState(logic, r.name));
        case Ref::Constant: return ftw::Model::constant(r.name == "true");
        case Ref::Gate: break;
        }
        return m.gate(r.name);
    };
    if (!logic.gates.count(root)) {
        auto kind = logic.eventKind.find(root);
        if (kind == logic.eventKind.end()) throw UsageError("the top gate " + root + " is not a gate of the tree");
        m.setTop(ref(Ref{kind->second == "house" ? Ref::House : Ref::Basic, root}));
        return m;
    }
    // Depth first over the gates the top reaches, without recursion: trees may nest deeply.
    std::unordered_set<std::string> seen{root};
    std::vector<std::string> todo{root};
    std::vector<ftw::Ref> inputs;
    m.setTop(m.gate(root));
    while (!todo.empty()) {
        std::string name = std::move(todo.back());
        todo.pop_back();
        auto g = logic.gates.find(name);
        if (g == logic.gates.end()) continue;  // left undefined: the library's validation names it
        inputs.clear();
        for (const Ref& in : g->second.inputs) {
            inputs.push_back(ref(in));
            if (in.type == Ref::Gate && seen.insert(in.name).second) todo.push_back(in.name);
        }
        m.define(m.gate(name), opOf(g->second.op), inputs, g->second.k, g->second.kMax);
    }
    return m;
}

std::vector<double> wholeProbabilities(const Logic& logic, const ftw::Model& model, double t) {
    std::vector<double> p(model.basicCount());
    for (std::uint32_t i = 0; i < p.size(); ++i) p[i] = probabilityAt(logic, model.basicName(i), t);
    return p;
}

}  // namespace fth
