// Open-PSA MEF import (gates, basic and house events, parameters, the
// exponential and GLM models, lognormal error factors) and export.
#include "fthost/Mef.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <pugixml.hpp>
#include <set>
#include <sstream>

namespace fth {

namespace {

// A value with its error factor (1 when it carries no uncertainty).
struct Val {
    double v = 0;
    double ef = 1;
};

// Nested formulas become gates; deeper nesting than the engine has gates
// is refused before it can exhaust the stack.
constexpr int kMaxNesting = 1000;

// True when s is well-formed UTF-8 (no overlong forms, surrogates or code
// points above U+10FFFF): names go on into JSON, which holds nothing else.
bool validUtf8(const std::string& s) {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const size_t n = s.size();
    for (size_t i = 0; i < n;) {
        const unsigned c = p[i];
        size_t len = 0;
        unsigned lo = 0x80, hi = 0xBF;  // range of the second byte
        if (c < 0x80) { ++i; continue; }
        if (c >= 0xC2 && c <= 0xDF) len = 2;
        else if (c >= 0xE0 && c <= 0xEF) { len = 3; if (c == 0xE0) lo = 0xA0; if (c == 0xED) hi = 0x9F; }
        else if (c >= 0xF0 && c <= 0xF4) { len = 4; if (c == 0xF0) lo = 0x90; if (c == 0xF4) hi = 0x8F; }
        else return false;
        if (i + len > n || p[i + 1] < lo || p[i + 1] > hi) return false;
        for (size_t k = 2; k < len; ++k)
            if (p[i + k] < 0x80 || p[i + k] > 0xBF) return false;
        i += len;
    }
    return true;
}

// One file of a model: its text, its parsed document and a table of line
// starts made once (a count per element would take quadratic time on large
// models).
struct Source {
    std::string file, text;
    pugi::xml_document doc;
    mutable std::vector<size_t> lineStarts;

    int lineAt(ptrdiff_t off) const {
        if (lineStarts.empty()) {
            lineStarts.push_back(0);
            for (size_t i = 0; i < text.size(); ++i)
                if (text[i] == '\n') lineStarts.push_back(i + 1);
        }
        size_t at = static_cast<size_t>(std::clamp<ptrdiff_t>(off, 0, static_cast<ptrdiff_t>(text.size())));
        return static_cast<int>(std::upper_bound(lineStarts.begin(), lineStarts.end(), at) - lineStarts.begin());
    }
};

// Reads the files of one model as one: definitions may refer to each other
// across files, and every name is defined once in all of them together.
class Importer {
public:
    explicit Importer(const std::vector<MefFile>& files) {
        for (const MefFile& f : files) {
            sources_.push_back(std::make_unique<Source>());
            sources_.back()->file = f.name;
            sources_.back()->text = f.text;
        }
    }

    Logic run() {
        for (auto& src : sources_) {
            pugi::xml_parse_result res = src->doc.load_buffer(src->text.data(), src->text.size());
            if (!res) {
                // Text without any element (not XML at all) is named by its first line, not its end.
                ptrdiff_t at = res.offset;
                if (res.status == pugi::status_no_document_element) {
                    size_t first = src->text.find_first_not_of(" \t\r\n");
                    at = first == std::string::npos ? 0 : static_cast<ptrdiff_t>(first);
                }
                throw UsageError(src->file + ": line " + std::to_string(src->lineAt(at)) + ": not valid XML (" +
                                 res.description() + ")");
            }
            pugi::xml_node root = src->doc.document_element();
            if (std::strcmp(root.name(), "opsa-mef") != 0) fail(root, "expected the root element <opsa-mef>");
        }
        // Every name first: a name defined twice is refused where it comes
        // again, and gates made of nested formulas never take a defined name.
        forEachDefinition([&](pugi::xml_node d, bool inTree) { declare(d, inTree); });
        forEachDefinition([&](pugi::xml_node d, bool inTree) { definition(d, inTree); });
        resolveAll();
        return logic_;
    }

private:
    // The definitions of every file in order, with whether they stand in a fault tree.
    template <class F>
    void forEachDefinition(F f) {
        for (auto& src : sources_)
            for (pugi::xml_node c : elements(src->doc.document_element())) {
                std::string n = c.name();
                if (n == "define-fault-tree") {
                    if (logic_.title.empty()) logic_.title = c.attribute("name").value();
                    if (!validUtf8(logic_.title)) fail(c, "the name is not valid UTF-8 text");
                    for (pugi::xml_node d : elements(c)) f(d, true);
                } else if (n == "model-data") {
                    for (pugi::xml_node d : elements(c)) f(d, false);
                } else {
                    refuse(c);
                }
            }
    }

    const Source& sourceOf(pugi::xml_node n) const {
        pugi::xml_node root = n.root();
        for (const auto& src : sources_)
            if (root == src->doc) return *src;
        return *sources_.front();
    }
    int line(pugi::xml_node n) const { return sourceOf(n).lineAt(n.offset_debug()); }
    // "a.xml" for one file, "a.xml, b.xml" for the whole of a split model.
    std::string files() const {
        std::string s;
        for (const auto& src : sources_) s += (s.empty() ? "" : ", ") + src->file;
        return s;
    }

    [[noreturn]] void fail(pugi::xml_node n, const std::string& what) const {
        throw UsageError(sourceOf(n).file + ": line " + std::to_string(line(n)) + ": <" + n.name() + ">: " + what);
    }
    [[noreturn]] void refuse(pugi::xml_node n) const {
        fail(n, "not supported (fta reads define-fault-tree and model-data with define-gate, "
                "define-basic-event, define-house-event and define-parameter)");
    }

    // Element children, without labels and attributes.
    static std::vector<pugi::xml_node> elements(pugi::xml_node n) {
        std::vector<pugi::xml_node> v;
        for (pugi::xml_node c : n.children()) {
            if (c.type() != pugi::node_element) continue;
            std::string name = c.name();
            if (name == "label" || name == "attributes") continue;
            v.push_back(c);
        }
        return v;
    }

    std::string nameOf(pugi::xml_node n) const {
        std::string s = n.attribute("name").value();
        if (s.empty()) fail(n, "expected a name attribute");
        if (!validUtf8(s)) fail(n, "the name is not valid UTF-8 text");
        return s;
    }

    // First pass: the name of each definition, once among gates and events
    // (they share the engine's names) and once among parameters.
    void declare(pugi::xml_node d, bool inTree) {
        std::string n = d.name();
        const char* kind = n == "define-gate" && inTree   ? "gate"
                           : n == "define-basic-event"     ? "basic event"
                           : n == "define-house-event"     ? "house event"
                           : n == "define-parameter"       ? "parameter"
                                                           : nullptr;
        if (!kind) refuse(d);
        std::string name = nameOf(d);
        auto& names = n == "define-parameter" ? paramNames_ : eventNames_;
        auto [it, fresh] = names.try_emplace(name, std::make_pair(kind, d));
        if (!fresh) {
            const auto& [firstKind, first] = it->second;
            const Source &here = sourceOf(d), &there = sourceOf(first);
            std::string where = std::string(firstKind) == kind ? "" : std::string("as a ") + firstKind + " ";
            where += &here == &there ? "at line " + std::to_string(line(first))
                                     : "in " + there.file + ", line " + std::to_string(line(first));
            fail(d, std::string(kind) + " \"" + name + "\" is defined twice (first " + where + ")");
        }
        if (std::strcmp(kind, "gate") == 0) taken_.insert(name);
    }

    void definition(pugi::xml_node d, bool inTree) {
        std::string n = d.name();
        if (n == "define-gate" && inTree) {
            std::string name = nameOf(d);
            auto f = elements(d);
            if (f.size() != 1) fail(d, "expected exactly one formula");
            LogicGate g;
            g.line = line(d);
            formula(f[0], g, name);
            logic_.gates[name] = g;
            logic_.order.push_back(name);
            gateNodes_[name] = d;
        } else if (n == "define-basic-event") {
            basic_[nameOf(d)] = d;
        } else if (n == "define-house-event") {
            house_[nameOf(d)] = d;
        } else {
            params_[nameOf(d)] = d;
        }
    }

    // One formula into gate g; nested formulas become gates of their own.
    void formula(pugi::xml_node f, LogicGate& g, const std::string& gateName) {
        std::string op = f.name();
        if (op == "and" || op == "or" || op == "atleast") {
            g.op = op == "and" ? LogicGate::And : op == "or" ? LogicGate::Or : LogicGate::AtLeast;
            if (g.op == LogicGate::AtLeast) {
                pugi::xml_attribute m = f.attribute("min");
                char* end = nullptr;
                long k = std::strtol(m.value(), &end, 10);
                if (!m || *end || k < 1) fail(f, "expected min=\"k\" with k of 1 or more");
                g.k = static_cast<int>(k);
            }
            auto args = elements(f);
            if (args.empty()) fail(f, "expected at least one argument");
            for (pugi::xml_node a : args) g.inputs.push_back(argument(a, gateName));
            if (g.op == LogicGate::AtLeast && g.k > static_cast<int>(g.inputs.size()))
                fail(f, "min=\"" + std::to_string(g.k) + "\" is more than its " +
                            std::to_string(g.inputs.size()) + " arguments");
        } else if (isReference(op)) {
            g.op = LogicGate::Or;
            g.inputs.push_back(argument(f, gateName));
        } else {
            fail(f, "not supported (fta reads and, or, atleast and references to gates and events)");
        }
    }

    static bool isReference(const std::string& op) {
        return op == "gate" || op == "basic-event" || op == "house-event" || op == "event";
    }

    Ref argument(pugi::xml_node a, const std::string& gateName) {
        std::string op = a.name();
        if (isReference(op)) {
            Ref r;
            r.name = nameOf(a);
            std::string type = op == "event" ? a.attribute("type").value() : op;
            if (type == "gate") r.type = Ref::Gate;
            else if (type == "basic-event") r.type = Ref::Basic;
            else if (type == "house-event") r.type = Ref::House;
            else if (type.empty()) r.type = Ref::Basic;  // settled by its definition
            else fail(a, "type=\"" + type + "\" is not gate, basic-event or house-event");
            refs_.push_back({a, r});
            return r;
        }
        // A nested formula: a gate of its own, named after its parent.
        std::string sub;
        for (int i = 1;; ++i) {
            sub = gateName + "_" + std::to_string(i);
            if (!taken_.count(sub) && !eventNames_.count(sub)) break;
        }
        taken_.insert(sub);
        if (++nesting_ > kMaxNesting)
            fail(a, "formulas nested more than " + std::to_string(kMaxNesting) +
                        " deep (each is a gate; the engine holds 1000)");
        LogicGate g;
        g.line = line(a);
        formula(a, g, sub);
        --nesting_;
        logic_.gates[sub] = g;
        logic_.order.push_back(sub);
        return Ref{Ref::Gate, sub};
    }

    Val expr(pugi::xml_node e, int depth = 0) {
        if (depth > 64) fail(e, "parameters refer to each other in a cycle");
        std::string op = e.name();
        if (op == "float" || op == "int") {
            pugi::xml_attribute v = e.attribute("value");
            char* end = nullptr;
            double x = std::strtod(v.value(), &end);
            if (!v || *end || !std::isfinite(x)) fail(e, "expected value=\"number\"");
            return {x, 1};
        }
        if (op == "parameter") {
            std::string name = nameOf(e);
            auto it = params_.find(name);
            if (it == params_.end()) fail(e, "parameter \"" + name + "\" is not defined");
            auto ex = elements(it->second);
            if (ex.size() != 1) fail(it->second, "expected exactly one expression");
            return expr(ex[0], depth + 1);
        }
        if (op == "system-mission-time") {
            if (logic_.missionTime <= 0) return {8760, 1};
            return {logic_.missionTime, 1};
        }
        if (op == "lognormal-deviate") {
            auto args = elements(e);
            if (args.size() < 2 || args.size() > 3) fail(e, "expected a mean, an error factor and an optional level");
            Val mean = expr(args[0], depth + 1), ef = expr(args[1], depth + 1);
            if (args.size() == 3) {
                double level = expr(args[2], depth + 1).v;
                if (std::fabs(level - 0.95) > 1e-6) fail(e, "only the level 0.95 of the error factor is supported");
            }
            if (ef.v < 1) fail(e, "the error factor must be 1 or more");
            return {mean.v, ef.v};
        }
        fail(e, "not supported in an expression (fta reads float, int, parameter, system-mission-time, "
                "lognormal-deviate, and exponential or GLM as the whole expression of a basic event)");
    }

    Failure basicEvent(pugi::xml_node d) {
        auto ex = elements(d);
        if (ex.size() != 1) fail(d, "expected exactly one expression (the probability model)");
        pugi::xml_node e = ex[0];
        std::string op = e.name();
        Failure f;
        auto positive = [&](pugi::xml_node n, double v, const char* what) {
            if (v < 0) fail(n, std::string(what) + " must be 0 or more");
        };
        // The engine keeps 4-byte reals: a larger value would become infinite.
        auto real = [&](pugi::xml_node n, double v, const char* what) {
            if (!(std::fabs(v) <= 3.4e38)) fail(n, std::string(what) + " lies beyond 3.4e38, the range of the engine's reals");
            return static_cast<float>(v);
        };
        if (op == "exponential") {
            auto a = elements(e);
            if (a.size() != 2) fail(e, "expected a failure rate and a mission time");
            Val l = expr(a[0]);
            Val t = expr(a[1]);
            positive(e, l.v, "the failure rate");
            if (std::strcmp(a[1].name(), "system-mission-time") != 0 && logic_.missionTime <= 0)
                logic_.missionTime = real(e, t.v, "the mission time");
            f.type = MNonRepairable;
            f.lambda = real(e, l.v, "the failure rate");
            f.efLambda = real(e, l.ef, "the error factor of the failure rate");
        } else if (op == "GLM") {
            auto a = elements(e);
            if (a.size() != 4) fail(e, "expected gamma, a failure rate, a repair rate and a mission time");
            Val gamma = expr(a[0]), l = expr(a[1]), mu = expr(a[2]), t = expr(a[3]);
            if (gamma.v != 0) fail(e, "only GLM with gamma 0 (a repairable component) is supported");
            positive(e, l.v, "the failure rate");
            if (mu.v <= 0) fail(e, "the repair rate must be above 0");
            if (std::strcmp(a[3].name(), "system-mission-time") != 0 && logic_.missionTime <= 0)
                logic_.missionTime = real(e, t.v, "the mission time");
            f.type = MRepairable;
            f.lambda = real(e, l.v, "the failure rate");
            f.efLambda = real(e, l.ef, "the error factor of the failure rate");
            f.tau = real(e, 1.0 / mu.v, "the mean repair time 1/mu");
            f.efTau = real(e, mu.ef, "the error factor of the repair rate");
        } else {
            Val q = expr(e);
            if (q.v < 0 || q.v > 1) fail(e, "a probability must lie from 0 to 1");
            f.type = MProbability;
            f.q = static_cast<float>(q.v);
            f.efQ = real(e, q.ef, "the error factor of the probability");
        }
        return f;
    }

    Failure houseEvent(pugi::xml_node d) {
        auto ex = elements(d);
        Failure f;
        f.type = MHouse;
        f.code = "HT";
        if (ex.empty()) { f.code = "HF"; return f; }  // a house event without value is false
        if (ex.size() != 1) fail(d, "expected one constant");
        std::string op = ex[0].name();
        if (op != "constant" && op != "bool") fail(ex[0], "expected <constant value=\"true|false\"/>");
        std::string v = ex[0].attribute("value").value();
        if (v == "false") f.code = "HF";
        else if (v != "true") fail(ex[0], "expected value=\"true\" or value=\"false\"");
        return f;
    }

    void resolveAll() {
        // Untyped references take the kind of their definition.
        for (auto& [name, g] : logic_.gates)
            for (Ref& r : g.inputs) {
                if (r.type == Ref::Gate) {
                    if (!logic_.gates.count(r.name)) failRef(r, "gate");
                } else if (r.type == Ref::House || house_.count(r.name)) {
                    if (house_.count(r.name)) r.type = Ref::House;
                    else if (basic_.count(r.name)) r.type = Ref::Basic;
                    else failRef(r, "house event");
                } else if (basic_.count(r.name)) {
                    r.type = Ref::Basic;
                } else if (logic_.gates.count(r.name)) {
                    r.type = Ref::Gate;  // an untyped <event> naming a gate
                } else {
                    failRef(r, "basic event");
                }
            }
        for (auto& [name, node] : basic_) {
            logic_.events[name] = basicEvent(node);
            logic_.eventKind[name] = "basic";
        }
        for (auto& [name, node] : house_) {
            logic_.events[name] = houseEvent(node);
            logic_.eventKind[name] = "house";
        }
        // The top: the first gate (document order) that no other gate uses.
        std::set<std::string> usedGates;
        for (const auto& [name, g] : logic_.gates)
            for (const Ref& r : g.inputs)
                if (r.type == Ref::Gate) usedGates.insert(r.name);
        for (const std::string& n : logic_.order)
            if (!usedGates.count(n)) { logic_.top = n; break; }
        if (logic_.top.empty()) throw UsageError(files() + ": no top gate (every gate is used by another, or none is defined)");
    }

    [[noreturn]] void failRef(const Ref& r, const char* kind) {
        for (auto& [node, ref] : refs_)
            if (ref.name == r.name) fail(node, std::string(kind) + " \"" + r.name + "\" is used but not defined");
        throw UsageError(files() + ": " + kind + " \"" + r.name + "\" is used but not defined");
    }

    std::vector<std::unique_ptr<Source>> sources_;
    Logic logic_;
    std::map<std::string, pugi::xml_node> basic_, house_, params_, gateNodes_;
    // Defined names with the kind and place of their definition.
    std::map<std::string, std::pair<const char*, pugi::xml_node>> eventNames_, paramNames_;
    std::set<std::string> taken_;
    std::vector<std::pair<pugi::xml_node, Ref>> refs_;
    int nesting_ = 0;
};

std::string num(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.7g", v);
    return buf;
}

std::string esc(const std::string& s) {
    std::string o;
    for (char c : s) {
        switch (c) {
        case '&': o += "&amp;"; break;
        case '<': o += "&lt;"; break;
        case '>': o += "&gt;"; break;
        case '"': o += "&quot;"; break;
        default: o += c;
        }
    }
    return o;
}

}  // namespace

Logic parseMef(const std::vector<MefFile>& files) {
    if (files.empty()) throw UsageError("no model file");
    Importer imp(files);
    return imp.run();
}

Logic parseMef(const std::string& text, const std::string& file) { return parseMef({MefFile{file, text}}); }

Logic readMef(const std::vector<std::string>& files) {
    std::vector<MefFile> texts;
    for (const std::string& file : files) {
        std::ifstream in(file, std::ios::binary);
        if (!in) throw UsageError(file + ": cannot open the file");
        std::stringstream ss;
        ss << in.rdbuf();
        texts.push_back({file, ss.str()});
    }
    return parseMef(texts);
}

Logic readMef(const std::string& file) { return readMef(std::vector<std::string>{file}); }

std::string writeMef(const Logic& l, const std::map<std::string, std::string>& aliases,
                     std::vector<std::string>* notes) {
    auto name = [&](const std::string& n) {
        auto it = aliases.find(n);
        return esc(it == aliases.end() ? n : it->second);
    };
    auto value = [&](double v, double ef) {
        if (ef > 1)
            return "<lognormal-deviate><float value=\"" + num(v) + "\"/><float value=\"" + num(ef) +
                   "\"/><float value=\"0.95\"/></lognormal-deviate>";
        return "<float value=\"" + num(v) + "\"/>";
    };
    std::ostringstream o;
    o << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<opsa-mef>\n";
    o << "  <define-fault-tree name=\"" << esc(l.title.empty() ? "FT" : l.title) << "\">\n";
    // The top gate first, then the others in their order.
    std::vector<std::string> order{l.top};
    for (const std::string& n : l.order)
        if (n != l.top) order.push_back(n);
    for (const std::string& n : order) {
        const LogicGate& g = l.gates.at(n);
        o << "    <define-gate name=\"" << name(n) << "\">\n";
        if (g.op == LogicGate::AtLeast) o << "      <atleast min=\"" << g.k << "\">\n";
        else o << "      <" << (g.op == LogicGate::And ? "and" : "or") << ">\n";
        for (const Ref& r : g.inputs) {
            const char* tag = r.type == Ref::Gate ? "gate" : r.type == Ref::House ? "house-event" : "basic-event";
            o << "        <" << tag << " name=\"" << name(r.name) << "\"/>\n";
        }
        o << "      </" << (g.op == LogicGate::AtLeast ? "atleast" : g.op == LogicGate::And ? "and" : "or") << ">\n";
        o << "    </define-gate>\n";
    }
    o << "  </define-fault-tree>\n  <model-data>\n";
    for (const auto& [n, kind] : l.eventKind) {
        auto it = l.events.find(n);
        if (kind == "house") {
            bool state = it == l.events.end() || it->second.houseState();
            o << "    <define-house-event name=\"" << name(n) << "\"><constant value=\""
              << (state ? "true" : "false") << "\"/></define-house-event>\n";
            continue;
        }
        o << "    <define-basic-event name=\"" << name(n) << "\">";
        if (it == l.events.end()) {
            if (notes) notes->push_back("event " + n + " has no failure data; written with probability 0");
            o << "<float value=\"0\"/>";
        } else {
            const Failure& f = it->second;
            switch (f.type) {
            case MProbability: o << value(f.q, f.efQ); break;
            case MNonRepairable:
                o << "<exponential>" << value(f.lambda, f.efLambda) << "<system-mission-time/></exponential>";
                break;
            case MRepairable:
                if (f.tau > 0)
                    o << "<GLM><float value=\"0\"/>" << value(f.lambda, f.efLambda) << value(1.0 / f.tau, f.efTau)
                      << "<system-mission-time/></GLM>";
                else
                    o << "<exponential>" << value(f.lambda, f.efLambda) << "<system-mission-time/></exponential>";
                break;
            case MFrequency:
                if (notes) notes->push_back("frequency event " + n + " written as GLM with a negligible down time");
                o << "<label>frequency event</label><GLM><float value=\"0\"/>" << value(f.freq, f.efFreq)
                  << "<float value=\"1e+15\"/><system-mission-time/></GLM>";
                break;
            case MTested: {
                float x = f.lambda * f.test;
                float d = 0.5f * x * (1 - x * (1.0f / 3.0f)) * (1 + 2 * f.tau / f.test);
                float efd = f.efLambda * (1 + 2 * f.efTau * f.tau / f.test);
                if (notes) notes->push_back("tested event " + n + " written as its mean unavailability");
                o << "<label>periodically tested: lambda " << num(f.lambda) << ", test interval " << num(f.test)
                  << ", duration " << num(f.tau) << "</label>" << value(d, efd);
                break;
            }
            case MHouse:
                o << "<float value=\"" << (f.houseState() ? 1 : 0) << "\"/>";
                break;
            default: o << "<float value=\"0\"/>";
            }
        }
        o << "</define-basic-event>\n";
    }
    o << "  </model-data>\n</opsa-mef>\n";
    return o.str();
}

}  // namespace fth
