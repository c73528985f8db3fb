// Layout of a logical tree into pages of symbols (connectors, shared gates,
// split wide gates, aliases) and the reverse reading of a drawing's logic.
#include "fthost/Layout.h"

#include <algorithm>
#include <functional>
#include <set>

#include "fthost/JsonDrawing.h"

namespace fth {

namespace {

std::string capacityError(const std::string& what, long have, long cap) {
    return "the model exceeds the engine's capacity of " + std::to_string(cap) + " " + what +
           " (it needs " + std::to_string(have) + ")";
}

std::string uniqueName(const std::string& base, const std::set<std::string>& used) {
    for (int i = 1;; ++i) {
        std::string n = base + "_" + std::to_string(i);
        if (!used.count(n)) return n;
    }
}

// "file: line N: " of a gate read from a model file, else nothing.
std::string where(const LogicGate& g) {
    if (g.file.empty()) return "";
    return g.file + ": line " + std::to_string(g.line) + ": ";
}

// At most `n` bytes of `s`, cut before a character, never inside one
// (an alias must stay UTF-8 text).
std::string leading(const std::string& s, size_t n) {
    if (s.size() <= n) return s;
    while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
    return s.substr(0, n);
}

// The first characters of a long name, for an error message.
std::string shortened(const std::string& s) {
    const std::string head = leading(s, 40);
    return head.size() == s.size() ? s : head + "...";
}

double choose(int n, int k) {
    double b = 1;
    for (int j = 1; j <= k; ++j) b = b * (n + 1 - j) / j;
    return b;
}

}  // namespace

Drawing layoutLogic(const Logic& in, std::vector<std::string>* notes) {
    std::map<std::string, LogicGate> gates = in.gates;
    if (!gates.count(in.top)) throw UsageError("the top gate \"" + in.top + "\" is not defined");
    // The drawing file keeps the title and the original of an aliased name
    // as texts of bounded length: what is longer is refused, not cut.
    if (in.title.size() > kDrawingTextMax)
        throw UsageError("the title \"" + shortened(in.title) + "\" has " + std::to_string(in.title.size()) +
                         " characters; a drawing holds a title of at most " + std::to_string(kDrawingTextMax));

    std::set<std::string> used;  // every name, for new unique names
    for (const auto& [n, g] : gates) used.insert(n);
    for (const auto& [n, e] : in.events) {
        // The engine numbers gates and events by name: one name cannot be both.
        if (gates.count(n)) throw UsageError("\"" + n + "\" names both a gate and an event");
        used.insert(n);
    }

    // Normalise k-out-of-n gates and find gates that pass a single input on.
    // A drawing has AND, OR and k-out-of-n gates over events: other
    // connectives and the constants are left to the analyses of the model.
    // The first such gate in the model's order is named.
    auto drawable = [&](const std::string& name, const LogicGate& g) {
        if (g.op != LogicGate::And && g.op != LogicGate::Or && g.op != LogicGate::AtLeast && g.op != LogicGate::Null)
            throw UsageError(where(g) + "gate \"" + name + "\" uses <" + opName(g.op) +
                             ">, which a drawing cannot hold (it draws and, or and atleast gates)");
        for (const Ref& r : g.inputs)
            if (r.type == Ref::Constant)
                throw UsageError(where(g) + "gate \"" + name + "\" uses the constant " + r.name +
                                 ", which a drawing cannot hold");
    };
    for (const std::string& name : in.order)
        if (auto it = gates.find(name); it != gates.end()) drawable(name, it->second);
    for (auto& [name, g] : gates) {
        drawable(name, g);
        if (g.op == LogicGate::Null) g.op = LogicGate::Or;
        if (g.inputs.empty()) throw UsageError("gate \"" + name + "\" has no inputs");
        if (g.op == LogicGate::AtLeast) {
            int n = static_cast<int>(g.inputs.size());
            if (g.k < 1 || g.k > n)
                throw UsageError("gate \"" + name + "\": atleast " + std::to_string(g.k) + " of " +
                                 std::to_string(n) + " inputs is not a k-out-of-n gate");
            if (g.k == 1) g.op = LogicGate::Or;
            else if (g.k == n) g.op = LogicGate::And;
        }
    }
    // Followed in a loop, not by recursion (chains of such gates may be long);
    // the gates passed get the final input, so that no chain is walked twice.
    auto resolve = [&](Ref r) -> Ref {
        std::vector<LogicGate*> passed;
        for (;;) {
            if (r.type != Ref::Gate) break;
            auto it = gates.find(r.name);
            if (it == gates.end()) throw UsageError("gate \"" + r.name + "\" is used but not defined");
            if (passed.size() > gates.size())
                throw UsageError("gate \"" + r.name + "\" is defined in terms of itself");
            if (it->second.inputs.size() != 1) break;
            passed.push_back(&it->second);
            r = it->second.inputs[0];
        }
        for (LogicGate* g : passed) g->inputs[0] = r;
        return r;
    };
    for (auto& [name, g] : gates)
        for (Ref& r : g.inputs) r = resolve(r);
    Ref topRef = resolve(Ref{Ref::Gate, in.top});
    if (topRef.type != Ref::Gate)
        throw UsageError("the top gate \"" + in.top + "\" reduces to the single event \"" + topRef.name +
                         "\"; a drawing needs a top gate of two inputs or more");
    std::string top = topRef.name;

    // Gates under the top, with a check against cycles.
    std::vector<std::string> reach;
    std::map<std::string, int> state;  // 1 on the path, 2 done
    // A path of more gates than the engine holds is refused before it can
    // exhaust the stack: every gate on it would be drawn.
    std::function<void(const std::string&, int)> visit = [&](const std::string& n, int depth) {
        int& s = state[n];
        if (s == 2) return;
        if (s == 1) throw UsageError("gate \"" + n + "\" is defined in terms of itself");
        if (depth > Capacity::kGates)
            throw UsageError("the model exceeds the engine's capacity of " + std::to_string(Capacity::kGates) +
                             " gates (a chain of more gates lies under the top gate)");
        s = 1;
        for (const Ref& r : gates.at(n).inputs) {
            if (r.type == Ref::Gate) visit(r.name, depth + 1);
            else if (!in.events.count(r.name))
                throw UsageError("event \"" + r.name + "\" is used but not defined");
        }
        s = 2;
        reach.push_back(n);
    };
    visit(top, 1);
    if (notes) {
        long dropped = 0;
        for (const auto& [n, g] : in.gates)
            if (!state.count(n) && g.inputs.size() != 1) ++dropped;
        if (dropped)
            notes->push_back(std::to_string(dropped) + " gate(s) not under the top gate " + top + " are not drawn");
    }

    // Every event input is drawn as a symbol, split or not: a model over the
    // capacity is refused before splitting (which would take quadratic time).
    long drawnEvents = 0;
    for (const std::string& n : reach)
        for (const Ref& r : gates.at(n).inputs) drawnEvents += r.type != Ref::Gate;
    if (drawnEvents > Capacity::kOccurrences)
        throw UsageError(capacityError("basic-event symbols in the drawing", drawnEvents, Capacity::kOccurrences));
    // Likewise gates: splitting g gate inputs adds at least (g - 20) / 19 gates.
    long leastGates = static_cast<long>(reach.size());
    for (const std::string& n : reach) {
        long ng = std::count_if(gates.at(n).inputs.begin(), gates.at(n).inputs.end(),
                                [](const Ref& r) { return r.type == Ref::Gate; });
        if (ng > Capacity::kGateInputs) leastGates += (ng - Capacity::kGateInputs + 18) / 19;
    }
    if (leastGates > Capacity::kGates)
        throw UsageError("the model exceeds the engine's capacity of " + std::to_string(Capacity::kGates) +
                         " gates (k-out-of-n combinations included) (it needs at least " + std::to_string(leastGates) + ")");

    // Split wide AND/OR gates into nested gates of the same type.
    for (size_t i = 0; i < reach.size(); ++i) {
        std::string name = reach[i];
        LogicGate& g = gates.at(name);
        auto count = [&](bool gate) {
            return static_cast<int>(std::count_if(g.inputs.begin(), g.inputs.end(),
                                                  [&](const Ref& r) { return (r.type == Ref::Gate) == gate; }));
        };
        if (count(true) <= Capacity::kGateInputs && count(false) <= Capacity::kEventInputs) continue;
        if (g.op == LogicGate::AtLeast)
            throw UsageError("gate \"" + name + "\": an atleast gate holds at most 20 gate inputs and 20 event inputs");
        std::vector<LogicGate> made;
        while (count(true) > Capacity::kGateInputs || count(false) > Capacity::kEventInputs) {
            bool gatesOver = count(true) > Capacity::kGateInputs;
            LogicGate sub;
            sub.op = g.op;
            std::vector<Ref> keep;
            for (const Ref& r : g.inputs) {
                if ((r.type == Ref::Gate) == gatesOver && static_cast<int>(sub.inputs.size()) < 20)
                    sub.inputs.push_back(r);
                else
                    keep.push_back(r);
            }
            std::string subName = uniqueName(name, used);
            used.insert(subName);
            keep.push_back(Ref{Ref::Gate, subName});
            g.inputs = keep;
            gates[subName] = sub;
            reach.push_back(subName);
            (void)made;
        }
    }

    // Aliases for names the engine cannot hold.
    std::map<std::string, std::string> alias;  // original -> drawn
    std::set<std::string> drawnNames;
    auto draw = [&](const std::string& n) -> std::string {
        if (auto it = alias.find(n); it != alias.end()) return it->second;
        std::string d = n;
        if (n.size() > kDrawingTextMax)
            throw UsageError("the name \"" + shortened(n) + "\" has " + std::to_string(n.size()) +
                             " characters; a drawing holds names of at most " + std::to_string(kDrawingTextMax));
        if (n.size() > Capacity::kName || trimRight(n).size() != n.size() || n.empty()) {
            std::string base = leading(n, 12);
            for (int i = 1;; ++i) {
                d = base + "~" + std::to_string(i);
                if (!used.count(d) && !drawnNames.count(d)) break;
            }
        }
        alias[n] = d;
        drawnNames.insert(d);
        return d;
    };

    // Parents of each gate; page roots are the top and every shared gate.
    std::map<std::string, int> parents;
    for (const std::string& n : reach)
        for (const Ref& r : gates.at(n).inputs)
            if (r.type == Ref::Gate) ++parents[r.name];
    std::set<std::string> roots{top};
    for (const auto& [n, c] : parents)
        if (c > 1) roots.insert(n);

    // Sizes bottom-up (children before parents in `reach` order of the DFS;
    // split gates were appended last but have their parent already sized
    // through recursion below).
    std::map<std::string, int> size;
    std::function<int(const std::string&)> sizeOf = [&](const std::string& n) -> int {
        if (auto it = size.find(n); it != size.end()) return it->second;
        const LogicGate& g = gates.at(n);
        std::vector<std::pair<int, std::string>> inl;
        int s = 1;
        for (const Ref& r : g.inputs) {
            if (r.type == Ref::Gate && !roots.count(r.name)) {
                int c = sizeOf(r.name);
                inl.push_back({c, r.name});
                s += c;
            } else {
                s += 1;
            }
        }
        // Room for the page's head connector: 48 symbols below it.
        std::sort(inl.begin(), inl.end(), std::greater<>());
        for (const auto& [c, child] : inl) {
            if (s <= Capacity::kSymbols - 1) break;
            roots.insert(child);
            s -= c - 1;
        }
        size[n] = s;
        return s;
    };
    for (const std::string& r : std::vector<std::string>(roots.begin(), roots.end())) sizeOf(r);
    // New roots may have been made during sizing; size them too (already done by recursion).

    // Page identifiers in the order the top page reaches them.
    std::vector<std::string> pageOrder;
    std::map<std::string, std::string> pageId;
    std::function<void(const std::string&)> order = [&](const std::string& n) {
        if (roots.count(n)) {
            if (pageId.count(n)) return;
            pageId[n] = "P" + std::to_string(pageOrder.size() + 1);
            pageOrder.push_back(n);
        }
        for (const Ref& r : gates.at(n).inputs)
            if (r.type == Ref::Gate) order(r.name);
    };
    order(top);
    if (pageOrder.size() > static_cast<size_t>(Capacity::kPages))
        throw UsageError(capacityError("pages", static_cast<long>(pageOrder.size()), Capacity::kPages));

    // Capacities of the formed tree.
    long nGates = 0, nEvents = 0, occurrences = 0, tree = 1;
    std::set<std::string> events;
    for (const std::string& n : reach) {
        if (!state.count(n) && !gates.count(n)) continue;
        const LogicGate& g = gates.at(n);
        int ng = 0, ne = 0;
        for (const Ref& r : g.inputs) {
            if (r.type == Ref::Gate) ++ng;
            else { ++ne; ++occurrences; events.insert(r.name); }
        }
        ++nGates;
        if (g.op == LogicGate::AtLeast) {
            double m = choose(ng + ne, g.k);
            nGates += static_cast<long>(std::min(m, 1e6));
            tree += 4 + static_cast<long>(std::min(m, 1e6)) * (5 + g.k);
        } else {
            tree += 4 + ng + ne;
        }
    }
    nEvents = static_cast<long>(events.size());
    if (nGates > Capacity::kGates) throw UsageError(capacityError("gates (k-out-of-n combinations included)", nGates, Capacity::kGates));
    if (nEvents > Capacity::kEvents) throw UsageError(capacityError("basic events", nEvents, Capacity::kEvents));
    if (occurrences > Capacity::kOccurrences)
        throw UsageError(capacityError("basic-event symbols in the drawing", occurrences, Capacity::kOccurrences));
    if (tree > Capacity::kTree) throw UsageError(capacityError("entries of gate records", tree, Capacity::kTree));

    // Draw the pages.
    Drawing d;
    d.title = in.title;
    d.missionTime = in.missionTime;
    for (const std::string& root : pageOrder) {
        Page p;
        p.id = pageId.at(root);
        int16_t next = 1;
        auto add = [&](int16_t kind, const std::string& name, int16_t output, int16_t k = 0) {
            Symbol s;
            s.number = next++;
            s.kind = kind;
            s.name = name;
            s.output = output;
            s.k = k;
            p.symbols.push_back(s);
            return s.number;
        };
        int16_t below = 0;
        if (root != top) below = add(KConnector, p.id, 0);
        std::function<void(const std::string&, int16_t)> emit = [&](const std::string& n, int16_t out) {
            const LogicGate& g = gates.at(n);
            int16_t kind = g.op == LogicGate::And ? KAnd : KOr;
            int16_t num = add(kind, draw(n), out, g.op == LogicGate::AtLeast ? static_cast<int16_t>(g.k) : 0);
            for (const Ref& r : g.inputs) {
                if (r.type == Ref::Gate) {
                    if (roots.count(r.name)) add(KConnector, pageId.at(r.name), num);
                    else emit(r.name, num);
                } else {
                    add(r.type == Ref::House ? KHouse : KBasic, draw(r.name), num);
                }
            }
        };
        emit(root, below);
        d.pages.push_back(std::move(p));
    }
    for (const std::string& e : events) d.events[draw(e)] = in.events.at(e);
    for (const auto& [orig, drawn] : alias)
        if (orig != drawn) d.aliases[drawn] = orig;
    return d;
}

Logic logicOfDrawing(const Drawing& d) {
    Logic l;
    l.title = d.title;
    l.missionTime = d.missionTime;
    l.top = d.topGate();
    if (l.top.empty()) throw UsageError("the drawing has no top gate (an OR or AND gate without output on the top page)");
    for (const Page& p : d.pages) {
        auto inputsOf = [&](const Symbol& s) {
            std::vector<const Symbol*> v;
            std::vector<Symbol> sorted = p.symbols;
            std::sort(sorted.begin(), sorted.end(), [](const Symbol& a, const Symbol& b) { return a.number < b.number; });
            for (const Symbol& t : sorted)
                if (t.output == s.number && t.number != s.number) v.push_back(p.find(t.number));
            return v;
        };
        for (const Symbol& s : p.symbols) {
            if (s.kind >= 3 && s.kind <= 5) {
                l.eventKind.emplace(s.name, s.kind == KHouse ? "house" : "basic");  // the first drawing, for now
                continue;
            }
            if (s.kind == 0 || s.kind == KComment || s.kind == KConnector) continue;
            if (l.gates.count(s.name)) continue;  // the first drawing defines a gate
            LogicGate g;
            if (s.kind == KOr && s.k > 1) { g.op = LogicGate::AtLeast; g.k = s.k; }
            else if (s.kind == KAnd || s.kind == 7) g.op = LogicGate::And;
            else g.op = LogicGate::Or;
            for (const Symbol* in : inputsOf(s)) {
                const Symbol* c = in;
                for (int guard = 0; c && c->kind == KComment && guard < 64; ++guard) {
                    auto below = inputsOf(*c);
                    c = below.empty() ? nullptr : below[0];
                }
                if (!c) continue;
                if (c->kind == KConnector) {
                    const Page* target = d.page(c->name);
                    char kind = 'G';
                    std::string top;
                    // A page whose head holds only a connector passes that
                    // page's top on: follow the chain (a cycle ends nowhere).
                    for (int guard = 0; target && guard < 64; ++guard) {
                        top = target->topName(&kind);
                        bool chained = false;
                        for (const Symbol& ts : target->symbols)
                            if (ts.name == top && ts.kind == KConnector && ts.output != 0) chained = true;
                        if (!chained) break;
                        target = guard < 63 ? d.page(top) : nullptr;
                    }
                    if (!target || top.empty()) continue;
                    Ref::Type t = kind == 'G' ? Ref::Gate : Ref::Basic;
                    if (t == Ref::Basic) {
                        // the event's own symbol on its page says whether it is a house event
                        for (const Symbol& ts : target->symbols)
                            if (ts.name == top && ts.kind == KHouse) t = Ref::House;
                    }
                    g.inputs.push_back(Ref{t, top});
                } else if (c->kind <= 2) {
                    g.inputs.push_back(Ref{Ref::Gate, c->name});
                } else if (c->kind <= 5) {
                    g.inputs.push_back(Ref{c->kind == KHouse ? Ref::House : Ref::Basic, c->name});
                }
            }
            l.order.push_back(s.name);
            l.gates[s.name] = g;
        }
    }
    // The engine knows an event by its name alone, and its record makes it
    // a house event or not, whatever symbol draws it: one kind per name,
    // that of the record, else that of the first symbol.
    for (auto& [name, kind] : l.eventKind) {
        auto it = d.events.find(name);
        if (it == d.events.end()) continue;
        l.events[name] = it->second;
        kind = it->second.type == MHouse ? "house" : "basic";
    }
    for (auto& [name, g] : l.gates)
        for (Ref& r : g.inputs)
            if (auto it = l.eventKind.find(r.name); (r.type == Ref::Basic || r.type == Ref::House) && it != l.eventKind.end())
                r.type = it->second == "house" ? Ref::House : Ref::Basic;
    return l;
}

}  // namespace fth
