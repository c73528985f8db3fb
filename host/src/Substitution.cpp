// Substitutions (hypothesis, source, target) of the meta-logical layer: the
// declarative ones as global constraints on the top, the others as the
// rewrite of the minimal cut sets, following the Open-PSA MEF standard.
#include "fthost/Substitution.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "fthost/WholeModel.h"

namespace fth {

// Turns a logic with substitutions into a model ready for analysis. constrainedLogic joins the top
// with one implication per declarative substitution, and analysedModel builds its model from that.
// If other substitutions exist, it streams the cut sets of the constrained model, passes each
// through the rules in order, and builds a new model as the union of the results. Hypothesis
// circuits, rules and cut sets share one numbering of events, which starts with the numbers of the
// constrained model, so a literal's event indexes the truth table directly.
Logic constrainedLogic(const Logic& logic, const std::string& top) {
    Logic c = logic;
    if (!top.empty()) c.top = top;
    LogicGate all;
    all.op = LogicGate::And;
    auto kind = c.eventKind.find(c.top);
    // The top may itself be an event. A gate of that name wins, and a name with no known kind is
    // also taken as a gate.
    all.inputs.push_back(Ref{c.gates.count(c.top) || kind == c.eventKind.end() ? Ref::Gate
                             : kind->second == "house"                        ? Ref::House
                                                                              : Ref::Basic,
                             c.top});
    // Gate numbers count all substitutions, not just the declarative ones: if only the second is
    // declarative, its gates are "(target 2)" and "(constraint 2)".
    for (size_t i = 0; i < logic.substitutions.size(); ++i) {
        const Substitution& s = logic.substitutions[i];
        if (!s.declarative()) continue;
        // Names in parentheses: a model's names never hold them.
        const std::string n = std::to_string(i + 1);
        LogicGate target;
        target.op = LogicGate::And;
        target.inputs = s.target;
        c.gates["(target " + n + ")"] = target;
        LogicGate rule;
        // The order of the inputs matters: the hypothesis comes first, then what it implies.
        rule.op = LogicGate::Imply;
        rule.inputs = {Ref{Ref::Gate, s.hypothesis}, Ref{Ref::Gate, "(target " + n + ")"}};
        c.gates["(constraint " + n + ")"] = rule;
        all.inputs.push_back(Ref{Ref::Gate, "(constraint " + n + ")"});
    }
    // Only the top itself was collected, so no declarative substitution exists and no wrapping
    // gate is needed.
    if (all.inputs.size() == 1) return c;
    c.gates["(constrained top)"] = all;
    c.top = "(constrained top)";
    return c;
}

namespace {

// A hypothesis as a circuit over the gates it reaches, evaluated on one
// set: its events true, every other event false, house events as set.
class Hypothesis {
public:
    // Event names map to numbers through `ids` (new names get the next number).
    Hypothesis(const Logic& logic, const std::string& gate, std::unordered_map<std::string, std::uint32_t>& ids,
               std::vector<std::string>& names) {
        std::unordered_map<std::string, int> index;
        // Post-order without recursion: a gate's inputs before it.
        std::vector<std::pair<std::string, size_t>> stack{{gate, 0}};
        // `open` keeps every gate ever pushed and `index` those finished. An input gate missing
        // from `index` but present in `open` is still on the stack, which means a cycle.
        std::unordered_set<std::string> open{gate};
        while (!stack.empty()) {
            // These references point into the stack, and a push may move its elements. `next` is
            // therefore advanced before the push, and the loop starts over after it.
            auto& [name, next] = stack.back();
            auto g = logic.gates.find(name);
            if (g == logic.gates.end()) throw UsageError("the hypothesis gate " + name + " is not defined");
            if (next < g->second.inputs.size()) {
                const Ref& r = g->second.inputs[next++];
                if (r.type == Ref::Gate && !index.count(r.name)) {
                    if (!open.insert(r.name).second) throw UsageError("the hypothesis gate " + r.name + " is in a cycle");
                    stack.push_back({r.name, 0});
                }
                continue;
            }
            // All input gates are finished by now, so index.at finds each of them.
            Node n{g->second.op, g->second.k, g->second.kMax, {}};
            for (const Ref& r : g->second.inputs) {
                switch (r.type) {
                case Ref::Gate: n.in.push_back(index.at(r.name)); break;
                case Ref::Constant: n.in.push_back(r.name == "true" ? kTrue : kFalse); break;
                // A house event without an entry in logic.events counts as true.
                case Ref::House: {
                    auto e = logic.events.find(r.name);
                    n.in.push_back(e == logic.events.end() || e->second.houseState() ? kTrue : kFalse);
                    break;
                }
                case Ref::Basic: {
                    auto [it, fresh] = ids.try_emplace(r.name, static_cast<std::uint32_t>(names.size()));
                    if (fresh) names.push_back(r.name);
                    n.in.push_back(kEvent + static_cast<int>(it->second));
                    break;
                }
                }
            }
            index[name] = static_cast<int>(nodes_.size());
            nodes_.push_back(std::move(n));
            stack.pop_back();
        }
        value_.resize(nodes_.size());
    }

    // True when the hypothesis holds with exactly the events marked in `truth` true.
    bool holds(const std::vector<char>& truth) {
        // Inputs come before the gates that use them, so one forward pass suffices. Every value is
        // overwritten, and nothing carries over from the previous set.
        for (size_t i = 0; i < nodes_.size(); ++i) {
            const Node& n = nodes_[i];
            int count = 0;
            bool first = false, parity = false, iff = false;
            for (size_t j = 0; j < n.in.size(); ++j) {
                // The two constants are tested before the kEvent range, and what is left is a node
                // number: with kEvent + 3 the value is truth[3], with 3 it is value_[3].
                const int v = n.in[j];
                const bool b = v == kTrue ? true : v == kFalse ? false : v >= kEvent ? truth[v - kEvent] != 0 : value_[v] != 0;
                count += b;
                parity = parity != b;
                if (j == 0) first = iff = b;
                else iff = iff == b;
            }
            const int size = static_cast<int>(n.in.size());
            bool out = false;
            switch (n.op) {
            // With no inputs count and size are both 0, so And is true and Or is false.
            case LogicGate::And: out = count == size; break;
            case LogicGate::Or: out = count > 0; break;
            case LogicGate::AtLeast: out = count >= n.k; break;
            case LogicGate::Cardinality: out = count >= n.k && count <= n.kMax; break;
            case LogicGate::Not: out = !first; break;
            case LogicGate::Null: out = first; break;
            case LogicGate::Xor: out = parity; break;
            case LogicGate::Nand: out = count < size; break;
            case LogicGate::Nor: out = count == 0; break;
            case LogicGate::Iff: out = iff; break;
            // Needs two inputs: the second is read here again, because the loop above keeps only
            // the first by itself.
            case LogicGate::Imply: {
                const int v = n.in[1];
                const bool b = v == kTrue ? true : v == kFalse ? false : v >= kEvent ? truth[v - kEvent] != 0 : value_[v] != 0;
                out = !first || b;
                break;
            }
            }
            value_[i] = out;
        }
        // The hypothesis gate was pushed first and so finished last, which makes its value the
        // final one.
        return !nodes_.empty() && value_.back();
    }

private:
    // An input: a node number (0 or more before kEvent), kEvent + event number, or a constant.
    static constexpr int kFalse = -2, kTrue = -1, kEvent = 1 << 30;
    struct Node {
        LogicGate::Op op;
        int k, kMax;
        std::vector<int> in;
    };
    std::vector<Node> nodes_;
    std::vector<char> value_;
};

// A rewriting substitution in event numbers. Evaluating its hypothesis writes to the circuit's
// value buffer, so a rule can't be const or evaluated by two threads at once.
struct Rule {
    Hypothesis hypothesis;
    std::vector<std::uint32_t> source;
    bool dropsSet = false;               // target false
    std::vector<std::uint32_t> target;   // events added
};

}  // namespace

// `out` is assigned only on success. On a failure status `report` holds just the numbers of
// declarative and rewriting substitutions, since the cut set figures are copied at the end. An
// undefined or cyclic hypothesis gate leaves by exception instead of a status.
ftw::Status analysedModel(const Logic& logic, double t, const std::string& top, const ftw::Options& options,
                          ftw::Model& out, SubstitutionReport* report, std::string* message) {
    SubstitutionReport rep;
    if (report) *report = rep;
    if (logic.substitutions.empty()) {  // no copy of the logic: models may be large
        out = wholeModel(logic, t, top.empty() ? logic.top : top);
        return ftw::Status::Ok;
    }
    const Logic c = constrainedLogic(logic, top);
    for (const Substitution& s : logic.substitutions) ++(s.declarative() ? rep.declarative : rep.rewriting);
    ftw::Model base = wholeModel(c, t, c.top);
    if (report) *report = rep;
    // Declarative substitutions are already part of the gates, so the model needs no cut sets.
    if (rep.rewriting == 0) {
        out = std::move(base);
        return ftw::Status::Ok;
    }
    std::string why;
    if (ftw::Status st = base.validate(&why); st != ftw::Status::Ok) {
        if (message) *message = why;
        return st;
    }
    // Event numbers: the model's basic events, then the others the substitutions name.
    std::unordered_map<std::string, std::uint32_t> ids;
    std::vector<std::string> names;
    // The model's events must be numbered first and in its own order, because the streamed
    // literals carry those numbers.
    for (std::uint32_t i = 0; i < base.basicCount(); ++i) {
        ids.emplace(base.basicName(i), i);
        names.push_back(base.basicName(i));
    }
    auto id = [&](const std::string& n) {
        auto [it, fresh] = ids.try_emplace(n, static_cast<std::uint32_t>(names.size()));
        if (fresh) names.push_back(n);
        return it->second;
    };
    std::vector<Rule> rules;
    for (const Substitution& s : logic.substitutions) {
        if (s.declarative()) continue;
        Rule r{Hypothesis(c, s.hypothesis, ids, names), {}, false, {}};
        for (const std::string& e : s.source) r.source.push_back(id(e));
        for (const Ref& e : s.target) {
            // A constant true in the target adds no event; a constant false makes the rule discard
            // the set.
            if (e.type == Ref::Constant) r.dropsSet = r.dropsSet || e.name == "false";
            else r.target.push_back(id(e.name));
        }
        rules.push_back(std::move(r));
    }

    // Every set of the constrained top, rewritten as it comes.
    std::vector<std::vector<ftw::Literal>> sets;
    // Sized only after all rules are built, since hypotheses, sources and targets may have added
    // names.
    std::vector<char> truth(names.size(), 0);
    std::uint64_t bytes = 0;
    bool overBudget = false;
    std::vector<ftw::Literal> set;
    ftw::Analysis a(base, options);
    ftw::Status st = a.streamCutSets([&](std::span<const ftw::Literal> s) {
        ++rep.cutSets;
        set.assign(s.begin(), s.end());
        bool changed = false, dropped = false;
        // Each rule sees the set as the earlier ones left it. With {A, B}, a rule replacing A by C
        // gives {B, C}, and a later rule whose hypothesis is C then applies.
        for (Rule& r : rules) {
            // Only the set's own events are marked, and they are cleared before the set changes.
            // The table is thus all zero between rules, at a cost that follows the size of the set
            // and not of the model.
            for (const ftw::Literal& l : set) truth[l.event] = !l.negated;
            const bool applies = r.hypothesis.holds(truth);
            for (const ftw::Literal& l : set) truth[l.event] = 0;
            if (!applies) continue;
            // Counts a set whose hypothesis held, even if the rule leaves its events as they were.
            changed = true;
            if (r.dropsSet) { dropped = true; break; }
            // Compares event numbers only, so a negated literal of a source event is removed as
            // well.
            std::erase_if(set, [&](const ftw::Literal& l) {
                return std::find(r.source.begin(), r.source.end(), l.event) != r.source.end();
            });
            for (std::uint32_t e : r.target) {
                auto at = std::find_if(set.begin(), set.end(), [&](const ftw::Literal& l) { return l.event == e; });
                if (at == set.end()) set.push_back({e, false});
                else if (at->negated) { dropped = true; break; }  // the event and its negation: no set
            }
            if (dropped) break;
        }
        rep.changed += changed;
        if (dropped) { ++rep.discarded; return true; }
        // Added events were appended at the end; sorting gives equal sets the same sequence, so
        // that duplicates can be found later.
        std::sort(set.begin(), set.end(), [](const ftw::Literal& x, const ftw::Literal& y) { return x.event < y.event; });
        // An estimate from the literals and the vector object. Duplicates still count here, as
        // they are removed only after the stream ends.
        bytes += set.size() * sizeof(ftw::Literal) + sizeof(set);
        if (bytes > options.memory) { overBudget = true; return false; }
        sets.push_back(set);
        return true;
    });
    // Tested before the stream's own status, so that the budget is reported as the cause whatever
    // the stopped stream returned.
    if (overBudget) {
        if (message) *message = "the rewritten cut sets do not fit the memory budget";
        return ftw::Status::BudgetExhausted;
    }
    if (st != ftw::Status::Ok) {
        if (message) *message = a.message();
        return st;
    }
    // Comparing the negation as well puts equal sets next to each other, which std::unique relies
    // on.
    auto byEvents = [](const std::vector<ftw::Literal>& x, const std::vector<ftw::Literal>& y) {
        return std::lexicographical_compare(x.begin(), x.end(), y.begin(), y.end(), [](const ftw::Literal& p, const ftw::Literal& q) {
            return p.event != q.event ? p.event < q.event : p.negated < q.negated;
        });
    };
    std::sort(sets.begin(), sets.end(), byEvents);
    sets.erase(std::unique(sets.begin(), sets.end()), sets.end());
    rep.kept = sets.size();

    // The union of the sets as a model: its events in their order of number.
    std::vector<char> used(names.size(), 0);
    for (const auto& s : sets)
        for (const ftw::Literal& l : s) used[l.event] = 1;
    // Sets that contain another set may remain; they don't change the value of the union.
    ftw::Model m;
    std::vector<ftw::Ref> event(names.size()), negation(names.size());
    // Only events used by a kept set enter the model. The probability 0 is a placeholder until the
    // end of the function.
    for (std::uint32_t i = 0; i < names.size(); ++i)
        if (used[i]) event[i] = m.addBasic(names[i], 0);
    std::vector<ftw::Ref> terms, lits;
    for (size_t k = 0; k < sets.size(); ++k) {
        lits.clear();
        for (const ftw::Literal& l : sets[k]) {
            if (!l.negated) { lits.push_back(event[l.event]); continue; }
            // One Not gate per event, made at its first negated use and shared by later sets.
            if (!negation[l.event].valid()) {
                negation[l.event] = m.gate("(not " + names[l.event] + ")");
                m.define(negation[l.event], ftw::Op::Not, {event[l.event]});
            }
            lits.push_back(negation[l.event]);
        }
        // A set that lost all its events holds unconditionally and makes the top true. This
        // happens when {A} meets a rule with source A and target true.
        if (lits.empty()) { terms.push_back(ftw::Model::constant(true)); continue; }
        if (lits.size() == 1) { terms.push_back(lits[0]); continue; }
        ftw::Ref g = m.gate("(set " + std::to_string(k + 1) + ")");
        m.define(g, ftw::Op::And, lits);
        terms.push_back(g);
    }
    // Without any set left the top is false, and the Or still has an input.
    if (terms.empty()) terms.push_back(ftw::Model::constant(false));
    ftw::Ref topGate = m.gate("(substituted top)");
    m.define(topGate, ftw::Op::Or, terms);
    m.setTop(topGate);
    // Probabilities go by the basic event numbers of the new model, so this comes after all its
    // events are added.
    std::vector<double> p = wholeProbabilities(c, m, t);
    for (std::uint32_t i = 0; i < p.size(); ++i) m.setProbability(i, p[i]);
    out = std::move(m);
    if (report) *report = rep;
    return ftw::Status::Ok;
}

}  // namespace fth
