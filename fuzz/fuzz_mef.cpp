// Fuzz target for the Open-PSA MEF reader feeding the capacity-free engine.
// The first byte chooses: the bytes as files (split at NUL bytes), a model
// generated from the bytes and written as MEF (nested formulas, untyped
// references, parameters, labels, the data in a second file), or such a
// model with a few byte edits. The reader must never crash; a refusal is
// one line naming a file and a line; what it accepts analyses on ftwhole,
// with the exact probability of brute force on small models (of the model
// generated, when it is read as written), and MEF export then import gives
// the same logic and the same cut sets.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "fthost/Mef.h"
#include "fthost/Phase.h"
#include "fthost/Substitution.h"
#include "fthost/WholeModel.h"
#include "ftwhole/ftwhole.h"
#include "tree_gen.h"

using namespace fth;

namespace {

// Dumps the message and the text of the files to stderr, then aborts, so the fuzzer records the
// input as a crash. Since it never returns, code after a failed check may rely on what was
// checked.
[[noreturn]] void broken(const std::string& what, const std::vector<MefFile>& files) {
    std::fprintf(stderr, "fuzz_mef: %s\n", what.c_str());
    for (const MefFile& f : files) std::fprintf(stderr, "--- %s\n%s\n", f.name.c_str(), f.text.c_str());
    std::abort();
}

std::string num(double v) {
    char b[40];
    // Seventeen significant digits bring a double back bit for bit, so the reader is given exactly
    // the probability that was drawn.
    std::snprintf(b, sizeof b, "%.17g", v);
    return b;
}

const char* opTag(fz::Op op) {
    // Indexed by the enumerator's value, so the order of the tags must follow fz::Op. The empty
    // last entry is no element name: formula() returns for a Null gate before it asks for a tag.
    static const char* tags[] = {"and", "or", "atleast", "cardinality", "not", "xor", "nand", "nor", "iff", "imply", ""};
    return tags[static_cast<int>(op)];
}

// A tree written as MEF: the top gate first, gates used once sometimes
// nested into their user, the model data in a file of its own when asked.
struct Writer {
    const fz::Tree& t;
    fz::Bytes& b;
    // How many gate inputs refer to each gate. A gate listed twice by the same user counts two,
    // and so is not nested.
    std::vector<int> uses;
    std::vector<bool> inlined;
    std::string params;  // define-parameter elements

    // Counts the uses first, then draws a byte for each gate after gate 0 that is used exactly
    // once; an odd byte nests it. With uses 0, 1, 2, gate 1 alone draws a byte, and gates 0 and 2
    // get definitions of their own.
    Writer(const fz::Tree& tree, fz::Bytes& bytes) : t(tree), b(bytes), uses(tree.gates.size(), 0) {
        for (const fz::Gate& g : t.gates)
            for (const fz::In& in : g.in)
                if (in.kind == fz::In::Gate) ++uses[in.index];
        for (std::size_t g = 0; g < t.gates.size(); ++g) inlined.push_back(uses[g] == 1 && g > 0 && (b.byte() & 1));
    }

    // Filler between elements that must not change the logic read. Cases 4 to 7 add nothing, so
    // about half the draws leave the text as it was.
    std::string pad() {
        switch (b.below(8)) {
        case 0: return "\n  ";
        case 1: return "<label>a note</label>";
        case 2: return "<attributes><attribute name=\"k\" value=\"v\"/></attributes>";
        case 3: return "\t";
        default: return "";
        }
    }

    // Writes one input, either by its typed element or, on one draw in three, by the generic event
    // element, which leaves the reader to work out the kind (for a gate, the type attribute still
    // tells it).
    std::string ref(const fz::In& in) {
        const std::string i = std::to_string(in.index);
        switch (in.kind) {
        case fz::In::Basic:
            return b.below(3) == 0 ? "<event name=\"E" + i + "\"/>" : "<basic-event name=\"E" + i + "\"/>";
        case fz::In::House:
            return b.below(3) == 0 ? "<event name=\"H" + i + "\"/>" : "<house-event name=\"H" + i + "\"/>";
        // A constant has no name: its index carries the value, zero for false and anything else
        // for true, as treeOfLogic() also fills it.
        case fz::In::Const: return std::string("<constant value=\"") + (in.index ? "true" : "false") + "\"/>";
        case fz::In::Gate: break;
        }
        // This has to come before the references by name: files() writes no definition for a
        // nested gate, so a name would refer to nothing. The call back into formula() lets nesting
        // go several levels deep.
        if (inlined[in.index]) return formula(t.gates[in.index]);
        return b.below(3) == 0 ? "<event name=\"G" + i + "\" type=\"gate\"/>" : "<gate name=\"G" + i + "\"/>";
    }

    std::string formula(const fz::Gate& g) {
        // A pass-through has no element of its own and is written as its single input, so it must
        // have one.
        if (g.op == fz::Op::Null) return ref(g.in[0]);
        std::string s = std::string("<") + opTag(g.op);
        if (g.op == fz::Op::AtLeast) s += " min=\"" + std::to_string(g.min) + "\"";
        if (g.op == fz::Op::Cardinality) s += " min=\"" + std::to_string(g.min) + "\" max=\"" + std::to_string(g.max) + "\"";
        s += ">" + pad();
        for (const fz::In& in : g.in) s += ref(in) + pad();
        return s + "</" + opTag(g.op) + ">";
    }

    // On one draw in four the value goes through a parameter: the definition is appended to params
    // and the event gets a reference to it. The text returned is therefore complete only once
    // params is written out too.
    std::string probability(std::size_t i) {
        const double p = t.p[i];
        if (b.below(4) == 0) {
            const std::string name = "P" + std::to_string(i);
            params += "<define-parameter name=\"" + name + "\"><float value=\"" + num(p) + "\"/></define-parameter>\n";
            return "<parameter name=\"" + name + "\"/>";
        }
        return "<float value=\"" + num(p) + "\"/>";
    }

    std::vector<MefFile> files() {
        std::string tree = "<define-fault-tree name=\"FT\">" + pad() + "\n";
        auto gateDef = [&](const std::string& name, const std::string& body) {
            tree += "<define-gate name=\"" + name + "\">" + pad() + body + "</define-gate>\n";
        };
        // A top that is an event or a constant needs a gate around it, since a fault tree defines
        // gates; the name TOP cannot clash with the G names.
        if (t.top.kind != fz::In::Gate) gateDef("TOP", ref(t.top));
        for (std::size_t g = 0; g < t.gates.size(); ++g)
            if (!inlined[g]) gateDef("G" + std::to_string(g), formula(t.gates[g]));
        tree += "</define-fault-tree>\n";
        std::string data;
        for (std::size_t i = 0; i < t.p.size(); ++i)
            data += "<define-basic-event name=\"E" + std::to_string(i) + "\">" + pad() + probability(i) + "</define-basic-event>\n";
        for (std::size_t i = 0; i < t.house.size(); ++i)
            data += "<define-house-event name=\"H" + std::to_string(i) + "\"><constant value=\"" +
                    (t.house[i] ? "true" : "false") + "\"/></define-house-event>\n";
        // The parameters are joined after the loop over the basic events, because probability()
        // fills params as it goes. Their definitions so come later in the text than the references
        // to them.
        data = "<model-data>\n" + data + params + "</model-data>\n";
        const std::string head = "<?xml version=\"1.0\"?>\n<opsa-mef>\n";
        // Splitting the model makes the gates refer to events defined in another file, which the
        // reader must join as if they were one.
        if (b.byte() & 1) return {MefFile{"tree.xml", head + tree + "</opsa-mef>\n"}, MefFile{"data.xml", head + data + "</opsa-mef>\n"}};
        return {MefFile{"model.xml", head + tree + data + "</opsa-mef>\n"}};
    }
};

// A refusal: one line, naming a file and a line of it (or, for what no
// line holds, the files).
void checkRefusal(const std::string& msg, const std::vector<MefFile>& files) {
    if (msg.find('\n') != std::string::npos) broken("a refusal of more than one line: " + msg, files);
    std::string all;
    for (const MefFile& f : files) all += (all.empty() ? "" : ", ") + f.name;
    // A refusal of the whole set starts with the joined names, such as "tree.xml, data.xml: ". One
    // that does mention a line goes on to the stricter check below, which matters for a single
    // file, where the joined names are just its name.
    if (msg.rfind(all + ": ", 0) == 0 && msg.find(": line ") == std::string::npos) return;
    for (const MefFile& f : files) {
        const std::string head = f.name + ": line ";
        if (msg.rfind(head, 0) != 0) continue;
        std::size_t at = head.size(), digits = 0;
        while (at < msg.size() && std::isdigit(static_cast<unsigned char>(msg[at]))) ++at, ++digits;
        if (digits > 0 && msg.compare(at, 2, ": ") == 0 && msg[head.size()] != '0') return;
    }
    broken("a refusal that names no file and line: " + msg, files);
}

// Translated name by name, not cast, so the two enumerations need not keep the same order.
fz::Op opOf(LogicGate::Op op) {
    switch (op) {
    case LogicGate::And: return fz::Op::And;
    case LogicGate::Or: return fz::Op::Or;
    case LogicGate::AtLeast: return fz::Op::AtLeast;
    case LogicGate::Cardinality: return fz::Op::Cardinality;
    case LogicGate::Not: return fz::Op::Not;
    case LogicGate::Xor: return fz::Op::Xor;
    case LogicGate::Nand: return fz::Op::Nand;
    case LogicGate::Nor: return fz::Op::Nor;
    case LogicGate::Iff: return fz::Op::Iff;
    case LogicGate::Imply: return fz::Op::Imply;
    case LogicGate::Null: return fz::Op::Null;
    }
    return fz::Op::Null;
}

// The logic under its top as a tree of the brute-force form, with the
// engine model's probabilities; false when it has too many basic events or
// a form the brute force does not take.
bool treeOfLogic(const Logic& l, const ftw::Model& m, fz::Tree& t) {
    // Each map numbers names in the order they are first met: the size before the insertion
    // becomes the index, so the first name gets 0. The vectors in t grow in step with the maps,
    // which keeps index and entry matched.
    std::map<std::string, std::uint32_t> basic, house, gate;
    bool ok = true;
    auto in = [&](const Ref& r) -> fz::In {
        switch (r.type) {
        case Ref::Constant: return {fz::In::Const, r.name == "true" ? 1u : 0u};
        case Ref::Basic: {
            auto [it, fresh] = basic.try_emplace(r.name, std::uint32_t(basic.size()));
            if (fresh) {
                const ftw::Ref e = m.find(r.name);
                if (e.kind != ftw::Ref::Kind::Basic) ok = false;
                else t.p.push_back(m.probability(e.index));
            }
            return {fz::In::Basic, it->second};
        }
        case Ref::House: {
            auto [it, fresh] = house.try_emplace(r.name, std::uint32_t(house.size()));
            if (fresh) {
                auto ev = l.events.find(r.name);
                // A house event without a record counts as true.
                t.house.push_back(ev == l.events.end() || ev->second.houseState());
            }
            return {fz::In::House, it->second};
        }
        case Ref::Gate: break;
        }
        auto [it, fresh] = gate.try_emplace(r.name, std::uint32_t(gate.size()));
        // Holds the place of a gate not yet read, so its index is valid at once; the loop below
        // fills it in.
        if (fresh) t.gates.emplace_back();
        return {fz::In::Gate, it->second};
    };
    t.top = in(Ref{Ref::Gate, l.top});
    // The list grows while it is walked: the top is gate 0, and reading a gate appends those it
    // meets for the first time. A name already met gives its old index, so even a cycle comes to
    // an end.
    for (std::uint32_t g = 0; g < t.gates.size() && ok; ++g) {
        std::string name;
        for (const auto& [n, i] : gate)
            if (i == g) name = n;
        auto def = l.gates.find(name);
        if (def == l.gates.end()) return false;
        // Built apart and stored afterwards, because in() may append to t.gates and move its
        // elements, which would leave a reference into it dangling.
        fz::Gate x;
        x.op = opOf(def->second.op);
        x.min = def->second.k;
        x.max = def->second.kMax;
        for (const Ref& r : def->second.inputs) x.in.push_back(in(r));
        t.gates[g] = x;
        // Keeps the brute force affordable: 16 basic events already have 65536 combinations of
        // states.
        if (t.p.size() > 16 || t.gates.size() > 400) return false;
    }
    return ok && fz::validTree(t);
}

// The gates under the top with their pass-throughs made alike (a one-input
// and, or and null all pass their input on). The hypotheses of
// substitutions are compared through the cut sets they make.
std::map<std::string, std::string> shape(const Logic& l) {
    std::map<std::string, std::string> s;
    std::vector<std::string> todo{l.top};
    std::set<std::string> seen{l.top};
    while (!todo.empty()) {
        const std::string name = todo.back();
        todo.pop_back();
        auto it = l.gates.find(name);
        if (it == l.gates.end()) continue;
        const LogicGate& g = it->second;
        for (const Ref& r : g.inputs)
            if (r.type == Ref::Gate && seen.insert(r.name).second) todo.push_back(r.name);
        // The operator and its limits are dropped for these gates, so an or of one input matches
        // an and of that input. The inputs keep their order and type below, so a reordering counts
        // as a difference.
        const bool pass = g.inputs.size() == 1 && (g.op == LogicGate::And || g.op == LogicGate::Or || g.op == LogicGate::Null);
        std::string d = pass ? "pass" : std::string(opName(g.op)) + " " + std::to_string(g.k) + " " + std::to_string(g.kMax);
        for (const Ref& r : g.inputs) d += " " + std::to_string(r.type) + ":" + r.name;
        s[name] = d;
    }
    return s;
}

// The cut sets (coherent approximation) as sorted lists of event names.
bool cutSetNames(const ftw::Model& m, std::set<std::vector<std::string>>& out) {
    ftw::Options o;
    o.order = 0;
    o.memory = 8 << 20;
    ftw::Analysis a(m, o);
    std::size_t n = 0;
    ftw::Status st = a.streamCutSets([&](std::span<const ftw::Literal> s) {
        std::vector<std::string> names;
        for (const ftw::Literal& x : s) names.push_back((x.negated ? "not " : "") + m.basicName(x.event));
        // Two models may number the same events differently, so the names are sorted before sets
        // are compared.
        std::sort(names.begin(), names.end());
        out.insert(names);
        // Returning false stops the stream at the 100000th set. The function then returns false,
        // which means the list is incomplete and must not be compared.
        return ++n < 100000;
    });
    return st == ftw::Status::Ok && n < 100000;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    fz::Bytes b{data + 1, size - 1};
    // A first byte of 7, for example, gives mode 1, the generated model without edits.
    const int mode = data[0] % 3;
    std::vector<MefFile> files;
    fz::Tree intended;
    if (mode == 0) {
        // The bytes as they are, one file per NUL-separated part (three at most).
        std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
        std::size_t from = 0;
        for (int i = 0; i < 3; ++i) {
            // The third part takes all that is left, NUL bytes included, so nothing of the input
            // is dropped.
            std::size_t end = i == 2 ? std::string::npos : text.find('\0', from);
            files.push_back({std::string(1, char('a' + i)) + ".xml", text.substr(from, end == std::string::npos ? end : end - from)});
            if (end == std::string::npos) break;
            from = end + 1;
        }
    } else {
        intended = fz::drawTree(b, false);
        // The writer draws on from where the tree stopped, so the remaining bytes choose the
        // spelling and leave the logic alone.
        Writer w(intended, b);
        files = w.files();
        if (mode == 2) {
            // A few edits drawn from the bytes: a byte replaced, a stretch removed or repeated.
            static const char kChars[] = "<>/=\"' -.0123456789abeginortvx\n&;";
            for (int k = 0, edits = 1 + b.below(3); k < edits; ++k) {
                std::string& s = files[b.below(int(files.size()))].text;
                // An earlier edit may have erased the whole text, and the remainder below needs a
                // size other than zero.
                if (s.empty()) continue;
                const std::size_t at = (std::size_t(b.byte()) << 8 | b.byte()) % s.size();
                // One to 24 characters, cut short at the end of the text.
                const std::size_t len = std::min<std::size_t>(s.size() - at, 1 + b.below(24));
                switch (b.below(3)) {
                case 0: s[at] = kChars[b.below(sizeof kChars - 1)]; break;
                case 1: s.erase(at, len); break;
                default: s.insert((std::size_t(b.byte()) << 8 | b.byte()) % s.size(), s.substr(at, len));
                }
            }
        }
    }

    Logic logic;
    try {
        logic = parseMef(files);
    } catch (const UsageError& e) {
        // The generator writes valid models, so here a refusal is itself a failure. In the other
        // modes it is an expected result, and only its wording is checked.
        if (mode == 1) broken(std::string("a generated model is refused: ") + e.what(), files);
        if (std::getenv("FUZZ_MEF_VERBOSE")) std::fprintf(stderr, "refused: %s\n", e.what());
        checkRefusal(e.what(), files);
        return 0;
    } catch (const std::exception& e) {
        broken(std::string("the reader throws something other than a refusal: ") + e.what(), files);
    }

    // The logic on the engine.
    const double t = logic.missionTimeOr(8760);
    ftw::Model m;
    try {
        m = wholeModel(logic, t);
    } catch (const UsageError& e) {
        broken(std::string("an accepted model does not convert for the engine: ") + e.what(), files);
    }
    std::string why;
    if (m.validate(&why) != ftw::Status::Ok) broken("an accepted model is invalid on the engine: " + why, files);

    fz::Tree tree;
    const bool small = treeOfLogic(logic, m, tree);
    if (small) {
        ftw::Options o;
        o.memory = 8 << 20;
        o.order = 0;
        ftw::Analysis a(m, o);
        ftw::ProbabilityResult pr;
        if (a.probability(pr) != ftw::Status::Ok || !pr.exact) broken("no exact probability: " + a.message(), files);
        std::vector<double> scratch;
        const double want = fz::probability(fz::Table(tree), tree.p, scratch);
        // Relative tolerance with a floor: 0.5 allows a difference of 5e-13, while anything below
        // 0.001 falls back to 1e-15.
        if (std::fabs(pr.value - want) > std::max(1e-15, 1e-12 * want))
            broken("probability " + num(pr.value) + ", brute force on the logic read " + num(want), files);
        // The check above would miss a misreading, since engine and brute force both start from
        // the logic read. Comparing with the tree before it was written catches that.
        if (mode == 1) {
            const double meant = fz::probability(fz::Table(intended), intended.p, scratch);
            if (std::fabs(pr.value - meant) > std::max(1e-15, 1e-12 * meant))
                broken("probability " + num(pr.value) + ", brute force on the model written " + num(meant), files);
        }
    } else if (mode == 1) {
        // Relies on the generator staying within the limits of treeOfLogic(), 16 basic events and
        // 400 gates.
        broken("a generated model does not read back as a small tree", files);
    }

    // Export, then import: the same logic and the same cut sets.
    std::vector<std::string> notes;
    const std::string text = writeMef(logic, {}, &notes);
    Logic back;
    try {
        back = parseMef(text, "written.xml");
    } catch (const UsageError& e) {
        broken(std::string("the exported model is refused: ") + e.what() + "\n" + text, files);
    }
    if (back.top != logic.top) broken("the exported model reads back with the top " + back.top + " for " + logic.top, files);
    if (shape(back) != shape(logic)) broken("the exported model reads back with other gates:\n" + text, files);
    if (back.eventKind != logic.eventKind) broken("the exported model reads back with other events", files);
    // Size limits that keep listing the cut sets short; larger models get the structural
    // comparison alone.
    if (m.basicCount() <= 40 && logic.gates.size() <= 200) {
        std::set<std::vector<std::string>> before, after;
        const bool done = cutSetNames(m, before);
        // If the original's list is incomplete nothing is compared; once it is complete, the model
        // read back must give a complete and equal one.
        if (done && (!cutSetNames(wholeModel(back, back.missionTimeOr(8760)), after) || before != after))
            broken("the exported model reads back with other cut sets", files);
    }
    // Its substitutions: the same cut sets of the substituted model; its
    // phases: the same names, fractions and house events, and every event a
    // phase sets the same value at t.
    if (back.substitutions.size() != logic.substitutions.size())
        broken("the exported model reads back with other substitutions:\n" + text, files);
    if (!logic.substitutions.empty() && m.basicCount() <= 40 && logic.gates.size() <= 200) {
        ftw::Options o;
        o.order = 0;
        o.memory = 8 << 20;
        ftw::Model sm, sb;
        std::string w1, w2;
        std::set<std::vector<std::string>> before, after;
        try {
            // The original goes first: if it cannot be analysed or listed in full, the condition
            // ends there without a failure. After that, any shortfall of the model read back
            // counts as a difference.
            if (analysedModel(logic, t, "", o, sm, nullptr, &w1) == ftw::Status::Ok && cutSetNames(sm, before) &&
                (analysedModel(back, t, "", o, sb, nullptr, &w2) != ftw::Status::Ok || !cutSetNames(sb, after) || before != after))
                broken("the exported model's substitutions give other cut sets:\n" + text, files);
        } catch (const UsageError& e) {
            broken(std::string("an accepted model's substitutions do not apply: ") + e.what(), files);
        }
    }
    // The counts must agree before the loops, which index both sides with the same i and k.
    if (back.alignments.size() != logic.alignments.size()) broken("the exported model reads back with other alignments", files);
    for (size_t i = 0; i < logic.alignments.size(); ++i) {
        const Alignment &a = logic.alignments[i], &z = back.alignments[i];
        if (z.name != a.name || z.phases.size() != a.phases.size()) broken("an alignment reads back otherwise", files);
        for (size_t k = 0; k < a.phases.size(); ++k) {
            const Phase &p = a.phases[k], &q = z.phases[k];
            // The fraction is compared exactly, so the export must write enough digits to bring
            // back the same double.
            if (q.name != p.name || q.timeFraction != p.timeFraction || q.houseEvents != p.houseEvents)
                broken("a phase reads back otherwise:\n" + text, files);
            const Logic in = inPhase(logic, p), inBack = inPhase(back, q);
            for (const auto& [e, x] : in.probability) {
                auto was = logic.probability.find(e);
                // An event whose data the phase leaves as in the base logic is skipped.
                if (was != logic.probability.end() && was->second == x) continue;  // not set by the phase
                const double v = in.probabilityAt(e, t), w = inBack.probabilityAt(e, t);
                // The plain equality covers equal infinities, whose difference is NaN, and a v of
                // zero, where the tolerance is zero too. Two NaN values count as the same.
                if (!(v == w || std::fabs(v - w) <= 1e-12 * std::fabs(v) || (std::isnan(v) && std::isnan(w))))
                    broken("event " + e + " reads back in phase " + p.name + " as " + num(w) + " for " + num(v) + "\n" + text, files);
            }
        }
    }
    return 0;
}
