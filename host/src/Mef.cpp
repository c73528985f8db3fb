// Open-PSA Model Exchange Format import (the fault-tree layer with
// components and scope, the stochastic layer's expressions, built-ins and
// deviates, common-cause groups, substitutions, alignments) and export.
#include "fthost/Mef.h"

#include <algorithm>
#include <bit>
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

// The first gate input that closes a cycle, searched depth first from each
// of `starts` in turn, without recursion (chains of gates may be long):
// {the gate reached again, the gate whose input it is}, or nulls.
std::pair<const std::string*, const std::string*> gateCycle(const std::map<std::string, LogicGate>& gates,
                                                            const std::vector<std::string>& starts) {
    // A name that is absent from the map reads as 0, not yet visited, because operator[] creates a
    // zero entry on first use. A std::map keeps its elements in place, so the reference st taken
    // further down survives later insertions.
    std::map<std::string, int> state;  // 1 on the path, 2 done
    for (const std::string& start : starts) {
        // A finished search leaves its gates at 2, so a start met by an earlier search is skipped
        // and no gate is expanded twice. That keeps the whole walk linear in the number of gate
        // inputs.
        if (state[start]) continue;
        // The path is an explicit stack of gate name and index of the next input to look at. The
        // names are pointers into `starts` or into the inputs held by `gates`, so a returned pair
        // stays valid only while both are alive and unchanged.
        std::vector<std::pair<const std::string*, size_t>> path{{&start, 0}};
        state[start] = 1;
        while (!path.empty()) {
            auto& [name, next] = path.back();
            // Starts must be keys of `gates`, else at() throws std::out_of_range. Inputs need no
            // such promise, as an input that names no known gate is passed over below.
            const LogicGate& g = gates.at(*name);
            // All inputs are done without meeting the path again, so the gate cannot be part of a
            // cycle and is closed with 2. Later arrivals at it then cost one lookup.
            if (next == g.inputs.size()) {
                state[*name] = 2;
                path.pop_back();
                continue;
            }
            // The index is advanced before the input is followed, so the gate resumes at its
            // following input once the pushed one is popped. `name` and `next` refer into the
            // vector and must not be used after the push_back below, which may move its elements.
            const Ref& r = g.inputs[next++];
            if (r.type != Ref::Gate || !gates.count(r.name)) continue;
            int& st = state[r.name];
            // State 1 means the gate is still on the path, so this input leads back to it. With A
            // using B and B using A, the search from A pushes B, finds A at 1 and returns {A, B}.
            if (st == 1) return {&r.name, name};
            if (st == 0) {
                st = 1;
                path.push_back({&r.name, 0});
            }
        }
    }
    return {nullptr, nullptr};
}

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
    // The bytes are read as unsigned: with a signed char, those from 0x80 up would be negative and
    // fail the range comparisons.
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const size_t n = s.size();
    for (size_t i = 0; i < n;) {
        const unsigned c = p[i];
        size_t len = 0;
        unsigned lo = 0x80, hi = 0xBF;  // range of the second byte
        if (c < 0x80) { ++i; continue; }
        // The lead byte fixes the length, and for four leads also a narrower second byte. 0xC0 and
        // 0xC1 could only start overlong forms; 0xE0 needs at least 0xA0 and 0xF0 at least 0x90
        // for the same reason; 0xED stops at 0x9F to keep out surrogates, and 0xF4 at 0x8F to end
        // at U+10FFFF.
        if (c >= 0xC2 && c <= 0xDF) len = 2;
        else if (c >= 0xE0 && c <= 0xEF) { len = 3; if (c == 0xE0) lo = 0xA0; if (c == 0xED) hi = 0x9F; }
        else if (c >= 0xF0 && c <= 0xF4) { len = 4; if (c == 0xF0) lo = 0x90; if (c == 0xF4) hi = 0x8F; }
        else return false;
        // The length test comes first, so a sequence cut off by the end of the string is refused
        // before its missing bytes are read.
        if (i + len > n || p[i + 1] < lo || p[i + 1] > hi) return false;
        for (size_t k = 2; k < len; ++k)
            if (p[i + k] < 0x80 || p[i + k] > 0xBF) return false;
        i += len;
    }
    // An empty string passes too; a caller that needs a name has to test for emptiness itself, as
    // rawName() does.
    return true;
}

// XML white space around the value of an attribute of a name, number or
// Boolean type goes (those types collapse white space in the standard's
// schema); text attributes (labels, attribute values) keep theirs.
std::string trimXml(const char* v) {
    // The argument must not be null. pugixml gives an empty string for the value of a missing
    // attribute, so a caller that has to tell missing from empty must test the attribute itself.
    std::string s = v;
    size_t a = s.find_first_not_of(" \t\r\n"), b = s.find_last_not_of(" \t\r\n");
    return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

// The definitions of the fault-tree and stochastic layers by full path.
struct Def {
    // Member is a basic event declared inside a CCF group. It is reported to the user as a basic
    // event, but references to it become gate references, because expandCcf() turns it into an OR
    // gate.
    enum Kind { Gate, Basic, House, Param, Member } kind = Gate;
    // A handle into the document of a Source, which owns the data; it is valid as long as that
    // Source lives.
    pugi::xml_node node;
    std::vector<std::string> scope;  // the containers it stands in, outermost first
    std::string logicName;           // its name in the Logic: the plain name if public, else the full path
    bool isPublic = true;
};

// Basic and Member share one text on purpose: reference() compares these texts, so a basic-event
// element may name a member of a common-cause group.
const char* kindName(Def::Kind k) {
    switch (k) {
    case Def::Gate: return "gate";
    case Def::Basic: return "basic event";
    case Def::House: return "house event";
    case Def::Param: return "parameter";
    case Def::Member: return "basic event";
    }
    return "";
}

// Only the first n containers of the scope are used, which lets resolve() walk outwards. With
// scope {F, C} and name G, n = 2 gives "F.C.G", n = 1 gives "F.G" and n = 0 gives "G".
std::string joinPath(const std::vector<std::string>& scope, size_t n, const std::string& name) {
    std::string s;
    for (size_t i = 0; i < n; ++i) s += scope[i] + ".";
    return s + name;
}

// Arithmetic and logical operators: element name, operation and the
// number of arguments taken (max -1: any number from min).
struct OpInfo {
    const char* name;
    Expr::Op op;
    int min, max;
};
// The table serves both directions: expr() looks a row up by element name, exprXml() by operation.
// Elements with a shape or an argument count of their own (exponential, periodic-test,
// lognormal-deviate, histogram, switch) are handled in those two functions instead, so a new
// operation of that sort needs code in both.
const OpInfo kOps[] = {
    {"neg", Expr::Neg, 1, 1}, {"add", Expr::Add, 1, -1}, {"sub", Expr::Sub, 1, -1}, {"mul", Expr::Mul, 1, -1},
    {"div", Expr::Div, 1, -1}, {"pi", Expr::Pi, 0, 0}, {"abs", Expr::Abs, 1, 1}, {"acos", Expr::Acos, 1, 1},
    {"asin", Expr::Asin, 1, 1}, {"atan", Expr::Atan, 1, 1}, {"cos", Expr::Cos, 1, 1}, {"cosh", Expr::Cosh, 1, 1},
    {"exp", Expr::Exp, 1, 1}, {"log", Expr::Log, 1, 1}, {"log10", Expr::Log10, 1, 1}, {"mod", Expr::Mod, 2, 2},
    {"pow", Expr::Pow, 2, 2}, {"sin", Expr::Sin, 1, 1}, {"sinh", Expr::Sinh, 1, 1}, {"tan", Expr::Tan, 1, 1},
    {"tanh", Expr::Tanh, 1, 1}, {"sqrt", Expr::Sqrt, 1, 1}, {"ceil", Expr::Ceil, 1, 1}, {"floor", Expr::Floor, 1, 1},
    {"min", Expr::Min, 1, -1}, {"max", Expr::Max, 1, -1}, {"mean", Expr::Mean, 1, -1},
    {"not", Expr::Not, 1, 1}, {"and", Expr::And, 1, -1}, {"or", Expr::Or, 1, -1}, {"eq", Expr::Eq, 2, 2},
    {"df", Expr::Df, 2, 2}, {"lt", Expr::Lt, 2, 2}, {"gt", Expr::Gt, 2, 2}, {"leq", Expr::Leq, 2, 2},
    {"geq", Expr::Geq, 2, 2}, {"ite", Expr::Ite, 3, 3},
    {"GLM", Expr::GLM, 4, 4}, {"Weibull", Expr::Weibull, 4, 4},
    {"uniform-deviate", Expr::Uniform, 2, 2}, {"normal-deviate", Expr::Normal, 2, 2},
    {"gamma-deviate", Expr::Gamma, 2, 2}, {"beta-deviate", Expr::Beta, 2, 2},
};

// unit() checks a name against this list and does nothing more: no value is converted from one
// unit to another.
const char* const kUnits[] = {"bool", "int", "float", "hours", "hours-1", "years", "years-1", "fit", "demands"};

// The limit counts files beyond those handed to the importer: with 2 given files, an include is
// refused once 66 sources are held.
constexpr int kMaxIncludes = 64;

// Reads the files of one model as one: definitions may refer to each other
// across files, and every name is defined once in all of them together.
class Importer {
public:
    // The number of given files is kept because sources_ grows with the includes, and the limit on
    // includes is measured from it.
    Importer(const std::vector<MefFile>& files, bool fromDisk) : fromDisk_(fromDisk), given_(files.size()) {
        for (const MefFile& f : files) addSource(f.name, f.text);
    }

    // The order of the passes matters. All definitions are collected before any is read, so
    // forward and cross-file references resolve; names in use are reserved before formulas make
    // new ones; substitutions come before checkReferences(), since their formulas add references
    // too; undefined names are refused before cycles are sought. It can run once per Importer, as
    // the result is moved out at the end.
    Logic run() {
        for (size_t i = 0; i < sources_.size(); ++i) {  // includes add sources as they are read
            // The reference stays good while includes append to sources_: the vector may
            // reallocate, but the Source objects are held by pointer and do not move.
            Source& src = *sources_[i];
            // XML holds no NUL character, and the parser would end the text
            // at the first one, leaving the rest unread without a word.
            if (size_t nul = src.text.find('\0'); nul != std::string::npos)
                throw UsageError(src.file + ": line " + std::to_string(src.lineAt(static_cast<ptrdiff_t>(nul))) +
                                 ": not valid XML (a NUL character)");
            // load_buffer() parses a copy, so src.text keeps the characters as read and lineAt()
            // can still count its line breaks.
            pugi::xml_parse_result res = src.doc.load_buffer(src.text.data(), src.text.size());
            if (!res) {
                // Text without any element (not XML at all) is named by its first line, not its end.
                ptrdiff_t at = res.offset;
                if (res.status == pugi::status_no_document_element) {
                    size_t first = src.text.find_first_not_of(" \t\r\n");
                    at = first == std::string::npos ? 0 : static_cast<ptrdiff_t>(first);
                }
                throw UsageError(src.file + ": line " + std::to_string(src.lineAt(at)) + ": not valid XML (" +
                                 res.description() + ")");
            }
            pugi::xml_node root = src.doc.document_element();
            if (std::strcmp(root.name(), "opsa-mef") != 0) fail(root, "expected the root element <opsa-mef>");
            // XML has one root: a second one would be left unread without a word.
            for (pugi::xml_node n = root.next_sibling(); n; n = n.next_sibling())
                if (n.type() == pugi::node_element) fail(n, "not valid XML (a second root element)");
            // This must come before collectTop(), which reads names through rawName() and so needs
            // the flag of this source. The vector stays parallel to sources_: one entry is added
            // for each source, in the same order.
            escapedNames_.push_back(hasEscapedNames(root));
            collectTop(root, i);
        }
        // Every source has to be parsed by now, and no gate read yet: freshName() consults the
        // reserved names from the first nested formula on.
        for (size_t i = 0; i < sources_.size(); ++i) reserveReferences(sources_[i]->doc, escapedNames_[i]);
        // parameter() keeps its result after the first reading, so the set of parameters that
        // phases change must be complete before any expression is read.
        for (pugi::xml_node a : alignmentNodes_) phaseParameters(a);
        // Document order, not the path order of events_, because it becomes logic_.order, from
        // which chooseTop() takes the first candidate.
        for (const Def* d : gateOrder_) gateDefinition(*d);
        // Gates were read above and group members are left to expandCcf(), so the two kinds
        // handled here are the ones with a definition of their own in the event layer.
        for (auto& [path, d] : events_)
            if (d.kind == Def::Basic) basicEvent(d);
            else if (d.kind == Def::House) houseEvent(d);
        // This follows the events, since failureOf() evaluates at the mission time that
        // basicEvent() may have set.
        for (const auto& c : ccf_) expandCcf(c);
        // Parameters no event uses are checked too.
        for (const auto& [path, d] : params_) parameter(d);
        // A hypothesis is a formula like that of a gate and can bring in new gates, undeclared
        // events and unresolved names, all of which the checks below have to see.
        for (const auto& s : substitutionNodes_) substitution(s.first, s.second);
        for (pugi::xml_node a : alignmentNodes_) alignment(a);
        checkReferences();
        checkCycles();
        chooseTop();
        // logic_ is a member, so it would be copied without the explicit move.
        return std::move(logic_);
    }

private:
    // The text and its parsed document stay together, since a node's offset only has a meaning
    // within the text it was parsed from. pugixml documents cannot be copied, one more reason to
    // hold a Source by pointer.
    struct Source {
        std::string file, text;
        pugi::xml_document doc;
        // The offset at which each line begins, built on the first request for a line; mutable
        // because lineAt() is const.
        mutable std::vector<size_t> lineStarts;
        // The line is the number of line starts at or before the offset. For the text "ab\ncd" the
        // starts are {0, 3}: offset 2 gives 1 and offset 3 gives 2.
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
    struct CcfNode {
        pugi::xml_node node;
        std::vector<std::string> scope;
        bool isPublic;
    };

    void addSource(const std::string& name, const std::string& text) {
        // run() may be in the middle of its loop over sources_ when this is called from include();
        // the new entry is picked up there, as the loop tests the size on each turn.
        sources_.push_back(std::make_unique<Source>());
        sources_.back()->file = name;
        sources_.back()->text = text;
    }

    // Files written by fta convert say so; their names are decoded (see nameCodec).
    static bool hasEscapedNames(pugi::xml_node root) {
        // The mark is looked for in the first <attributes> directly under the root, and it holds
        // for its own file alone: a model may mix files with escaped and plain names.
        for (pugi::xml_node a : root.child("attributes").children("attribute"))
            if (trimXml(a.attribute("name").value()) == "fta-names" && trimXml(a.attribute("value").value()) == "escaped")
                return true;
        return false;
    }

    // ---- places and messages

    size_t sourceIndex(pugi::xml_node n) const {
        // A node does not know its file, so the root of its tree is compared with the document of
        // each source. A node that belongs to none, such as a null one, falls back to source 0.
        pugi::xml_node root = n.root();
        for (size_t i = 0; i < sources_.size(); ++i)
            if (root == sources_[i]->doc) return i;
        return 0;
    }
    const Source& sourceOf(pugi::xml_node n) const { return *sources_[sourceIndex(n)]; }
    int line(pugi::xml_node n) const { return sourceOf(n).lineAt(n.offset_debug()); }
    // Used where an error belongs to the model as a whole and no single element can be blamed.
    std::string files() const {
        std::string s;
        for (const auto& src : sources_) s += (s.empty() ? "" : ", ") + src->file;
        return s;
    }
    // This throws and never returns. Callers build on that: the code after a failed test may
    // assume that the condition held, and expr() ends in a call of it instead of a return.
    [[noreturn]] void fail(pugi::xml_node n, const std::string& what) const {
        throw UsageError(sourceOf(n).file + ": line " + std::to_string(line(n)) + ": <" + n.name() + ">: " + what);
    }
    std::string place(pugi::xml_node n) const { return sourceOf(n).file + ": line " + std::to_string(line(n)); }

    // Element children, without labels and attributes (which are checked).
    std::vector<pugi::xml_node> elements(pugi::xml_node n) const {
        std::vector<pugi::xml_node> v;
        for (pugi::xml_node c : n.children()) {
            // Comments and text between elements are passed over, so layout does not change the
            // argument counts that callers take from this list.
            if (c.type() != pugi::node_element) continue;
            std::string name = c.name();
            if (name == "label") continue;
            if (name == "attributes") {
                for (pugi::xml_node a : c.children()) {
                    if (a.type() != pugi::node_element) continue;
                    if (std::strcmp(a.name(), "attribute") != 0) fail(a, "expected <attribute name=\"...\" value=\"...\"/>");
                    // The name must not be blank, while for the value presence is enough: value=""
                    // is accepted.
                    if (trimXml(a.attribute("name").value()).empty() || !a.attribute("value"))
                        fail(a, "an attribute needs a name and a value");
                }
                continue;
            }
            v.push_back(c);
        }
        return v;
    }

    // Trimming happens before decoding, so white space that belongs to a name survives when it is
    // escaped: "_x20_A" becomes " A" with its blank in front. The size test covers a source whose
    // flag has not been entered yet.
    std::string rawName(pugi::xml_node n) const {
        std::string s = trimXml(n.attribute("name").value());
        if (s.empty()) fail(n, "expected a name attribute");
        if (!validUtf8(s)) fail(n, "the name is not valid UTF-8 text");
        if (escapedNames_.size() > sourceIndex(n) && escapedNames_[sourceIndex(n)]) {
            // A decoded name keeps the rules of a plain one: UTF-8 text, and
            // no NUL (which no file of fta, nor the engine, holds in a name).
            s = decodeName(s);
            // A second check is needed since an escape can stand for any byte: "_xFF_" is plain
            // ASCII in the file but decodes to a byte that UTF-8 never holds.
            if (!validUtf8(s)) fail(n, "the decoded name is not valid UTF-8 text");
            if (s.find('\0') != std::string::npos) fail(n, "the decoded name holds a NUL character");
        }
        return s;
    }
    // The name of a definition: no dots, which separate the containers of a path.
    std::string defName(pugi::xml_node n) const {
        // In a file with escaped names a dot is let through, as "A_x2E_B" decodes to "A.B" and is
        // still one name. Such a name can look like a path, which is why writeMef() chooses the
        // name of its fault tree with care.
        std::string s = rawName(n);
        if (s.find('.') != std::string::npos && !(escapedNames_.size() > sourceIndex(n) && escapedNames_[sourceIndex(n)]))
            fail(n, "the name \"" + s + "\" holds a dot (dots separate the containers of a path)");
        return s;
    }

    // ---- first pass: containers and definitions

    void collectTop(pugi::xml_node root, size_t sourceIdx) {
        // Definitions are only registered or queued here, as what they refer to may stand further
        // down or in another file. The name of a fault tree becomes the outermost container of its
        // paths; model-data adds none, so its definitions have their bare names as paths.
        for (pugi::xml_node c : elements(root)) {
            std::string n = c.name();
            if (n == "define-fault-tree") {
                std::string name = defName(c);
                // The first fault tree in reading order gives the title; later ones leave it
                // alone.
                if (logic_.title.empty()) logic_.title = name;
                collect(c, {name}, true);
            } else if (n == "model-data") {
                collect(c, {}, true);
            } else if (n == "define-CCF-group") {
                ccfGroup(c, {}, true);
            } else if (n == "define-substitution") {
                substitutionNodes_.push_back({c, {}});
            } else if (n == "define-alignment") {
                alignmentNodes_.push_back(c);
            } else if (n == "include") {
                include(c, sourceIdx);
            } else if (n == "define-event-tree" || n == "define-initiating-event" ||
                       n == "define-initiating-event-group" || n == "define-consequence" ||
                       n == "define-consequence-group" || n == "define-rule" || n == "define-extern-function") {
                fail(c, "not supported (fta analyses fault trees; event trees and their parts are not read)");
            } else {
                fail(c, "not supported (an <opsa-mef> holds define-fault-tree, model-data, define-CCF-group, "
                        "define-substitution, define-alignment and include)");
            }
        }
    }

    // <include file="..."/>: another file of the model, named relative to
    // the including file. Only files at or under the including file's
    // directory are read (no absolute path, no "..", no drive or URL), and
    // each once: a model cannot reach outside its own folder.
    void include(pugi::xml_node c, size_t sourceIdx) {
        std::string f = trimXml(c.attribute("file").value());
        if (f.empty()) fail(c, "expected file=\"...\"");
        // A colon anywhere is refused, which covers both drive letters and URL schemes; a leading
        // slash of either kind marks an absolute path.
        bool outside = f[0] == '/' || f[0] == '\\' || f.find(':') != std::string::npos;
        // The path is cut at both kinds of slash and each piece is compared whole: "sub/../x" is
        // refused for its middle piece, while a file named "..x" passes. The step past the
        // separator ends the loop after the last piece.
        for (size_t at = 0; at <= f.size();) {
            size_t end = f.find_first_of("/\\", at);
            if (end == std::string::npos) end = f.size();
            if (f.compare(at, end - at, "..") == 0) outside = true;
            at = end + 1;
        }
        if (outside) fail(c, "the file \"" + f + "\" lies outside the including file's folder (only files at or under it are read)");
        // A model passed in as text has no folder to look in, so the include is refused rather
        // than left out.
        if (!fromDisk_) fail(c, "an included file can only be read from a model on disk");
        std::string base = sources_[sourceIdx]->file;
        // The folder is the part of the including file's name up to its last slash: "b.xml"
        // included from "m/a.xml" is opened as "m/b.xml". Without a slash the name is used as it
        // is.
        size_t slash = base.find_last_of('/');
        std::string path = slash == std::string::npos ? f : base.substr(0, slash + 1) + f;
        // Paths are compared as text against the given files and the includes so far. This also
        // ends circular includes: when b includes a again, a is already in the list and nothing
        // happens.
        for (const auto& s : sources_)
            if (s->file == path) return;  // read once
        if (sources_.size() >= kMaxIncludes + given_) fail(c, "more than " + std::to_string(kMaxIncludes) + " included files");
        // Binary mode keeps the bytes as they are, without translated line ends.
        std::ifstream in(path, std::ios::binary);
        if (!in) fail(c, "cannot open the file \"" + path + "\"");
        std::stringstream ss;
        ss << in.rdbuf();
        // The file is only queued here and parsed by the loop in run(). It is read as a complete
        // model of its own: an include inside a fault tree does not put its definitions into that
        // tree's scope.
        addSource(path, ss.str());
    }

    // Components nest through recursion, and visibility is handed down with them: the role of a
    // component is the default for its contents, and an element's own role overrides it, so a
    // public event may stand in a private component.
    void collect(pugi::xml_node container, const std::vector<std::string>& scope, bool isPublic) {
        const bool modelData = std::strcmp(container.name(), "model-data") == 0;
        for (pugi::xml_node d : elements(container)) {
            std::string n = d.name();
            bool pub = isPublic;
            if (pugi::xml_attribute role = d.attribute("role")) {
                std::string r = trimXml(role.value());
                if (r == "private") pub = false;
                else if (r == "public") pub = true;
                else fail(d, "role=\"" + r + "\" is not public or private");
            }
            // The order of the tests carries a rule. The kinds allowed in both containers come
            // first, then everything else is refused for model-data, so the branches for
            // components, groups and substitutions below are reached for fault trees and
            // components alone.
            if (n == "define-gate" && !modelData) define(d, Def::Gate, scope, pub);
            else if (n == "define-basic-event") define(d, Def::Basic, scope, pub);
            else if (n == "define-house-event") define(d, Def::House, scope, pub);
            else if (n == "define-parameter") define(d, Def::Param, scope, pub);
            else if (n == "include") include(d, sourceIndex(d));
            else if (modelData)
                fail(d, "not supported in model-data (it holds define-basic-event, define-house-event and define-parameter)");
            else if (n == "define-component") {
                // The scope is copied before the component's name is added, so the elements that
                // follow the component still see the outer scope.
                std::vector<std::string> inner = scope;
                inner.push_back(defName(d));
                collect(d, inner, pub);
            } else if (n == "define-CCF-group") ccfGroup(d, scope, pub);
            else if (n == "define-substitution") substitutionNodes_.push_back({d, scope});
            else
                fail(d, "not supported (a fault tree holds define-gate, define-basic-event, define-house-event, "
                        "define-parameter, define-component, define-CCF-group and define-substitution)");
        }
    }

    // Registers a definition under its full path, its plain name if public, and its name in the
    // Logic, and refuses a clash in any of them. Gates, basic events, house events and group
    // members share one space of names; parameters have a separate one. The returned reference
    // stays valid, since std::map does not move its elements.
    Def& define(pugi::xml_node d, Def::Kind kind, const std::vector<std::string>& scope, bool pub) {
        std::string name = defName(d);
        std::string full = joinPath(scope, scope.size(), name);
        auto& byPath = kind == Def::Param ? params_ : events_;
        auto& byName = kind == Def::Param ? publicParams_ : publicEvents_;
        // This ends in fail(), so it does not return to the checks below. The kind of the first
        // definition is mentioned when it differs from the new one, as with a gate and a house
        // event of one name.
        auto twice = [&](const Def& first) {
            const Source &here = sourceOf(d), &there = sourceOf(first.node);
            std::string where = first.kind == kind || (kind == Def::Basic && first.kind == Def::Member)
                                    ? "" : std::string("as a ") + kindName(first.kind) + " ";
            where += &here == &there ? "at line " + std::to_string(line(first.node))
                                     : "in " + there.file + ", line " + std::to_string(line(first.node));
            fail(d, std::string(kindName(kind)) + " \"" + (pub ? name : full) + "\" is defined twice (first " + where + ")");
        };
        if (auto it = byPath.find(full); it != byPath.end()) twice(it->second);
        // Two public definitions of one name clash even in different containers, as a plain
        // reference could not tell them apart. Private ones are compared by full path and may
        // repeat the name elsewhere.
        if (pub)
            if (auto it = byName.find(name); it != byName.end()) twice(*it->second);
        // No entry exists at this point, so operator[] makes a new one; the lookups above must
        // stay ahead of it.
        Def& def = byPath[full];
        def.kind = kind;
        def.node = d;
        def.scope = scope;
        def.isPublic = pub;
        def.logicName = pub ? name : full;
        if (pub) byName[name] = &def;
        if (kind != Def::Param) {
            // A private name may equal a public one elsewhere; the Logic keeps them apart.
            if (auto it = logicNames_.find(def.logicName); it != logicNames_.end()) twice(*it->second);
            // Names of parameters stay out of this map and of taken_, since the Logic keeps
            // parameters apart from gates and events.
            logicNames_[def.logicName] = &def;
            taken_.insert(def.logicName);
        }
        // events_ sorts by path and loses the order of the file, so the order of the gates is kept
        // here.
        if (kind == Def::Gate) gateOrder_.push_back(&def);
        return def;
    }

    // Name resolution: the innermost container outwards (a name, a local
    // path or a full path), then the public names.
    const Def* resolve(const std::string& ref, const std::vector<std::string>& scope, bool param) const {
        const auto& byPath = param ? params_ : events_;
        // The loop counts n from the size of the scope down to 0. In scope {F, C} the reference
        // "E" is tried as "F.C.E", "F.E" and "E", and only then as a public name, so an inner
        // definition hides an outer one. Null means that nothing matched, and the caller decides
        // what that is worth.
        for (size_t n = scope.size() + 1; n-- > 0;) {
            auto it = byPath.find(joinPath(scope, n, ref));
            if (it != byPath.end()) return &it->second;
        }
        const auto& byName = param ? publicParams_ : publicEvents_;
        auto it = byName.find(ref);
        return it == byName.end() ? nullptr : it->second;
    }

    // ---- the fault-tree layer

    void gateDefinition(const Def& d) {
        // The gate is filled locally and stored after its formula is read. Gates made for nested
        // formulas therefore stand before their parent in logic_.order; chooseTop() is not misled,
        // as the parent uses them.
        auto f = elements(d.node);
        if (f.size() != 1) fail(d.node, "expected exactly one formula");
        LogicGate g;
        g.line = line(d.node);
        g.file = sourceOf(d.node).file;
        formula(f[0], g, d.logicName, d.scope);
        logic_.gates[d.logicName] = std::move(g);
        logic_.order.push_back(d.logicName);
    }

    static bool isReference(const std::string& op) {
        return op == "gate" || op == "basic-event" || op == "house-event" || op == "event";
    }

    // One formula into gate g; nested formulas become gates of their own.
    void formula(pugi::xml_node f, LogicGate& g, const std::string& gateName, const std::vector<std::string>& scope) {
        // One table decides both which elements are connectives and which operation they become; a
        // name missing here is then tried as a reference or a constant.
        static const std::map<std::string, LogicGate::Op> ops = {
            {"and", LogicGate::And}, {"or", LogicGate::Or}, {"atleast", LogicGate::AtLeast},
            {"not", LogicGate::Not}, {"xor", LogicGate::Xor}, {"nand", LogicGate::Nand},
            {"nor", LogicGate::Nor}, {"iff", LogicGate::Iff}, {"imply", LogicGate::Imply},
            {"cardinality", LogicGate::Cardinality}};
        std::string op = f.name();
        auto it = ops.find(op);
        if (it != ops.end()) {
            g.op = it->second;
            // Reads a whole number from an attribute. The test of *end refuses trailing
            // characters, as in "2x", and the upper limit makes the result fit an int and also
            // catches overflow, where strtol returns its largest value.
            auto integer = [&](const char* attr, long least) {
                pugi::xml_attribute m = f.attribute(attr);
                std::string v = trimXml(m.value());
                char* end = nullptr;
                long k = std::strtol(v.c_str(), &end, 10);
                if (!m || v.empty() || *end || k < least || k > 1000000)
                    fail(f, std::string("expected ") + attr + "=\"k\" with k of " + std::to_string(least) + " or more");
                return static_cast<int>(k);
            };
            if (g.op == LogicGate::AtLeast) g.k = integer("min", 1);
            if (g.op == LogicGate::Cardinality) {
                g.k = integer("min", 0);
                g.kMax = integer("max", 0);
                if (g.kMax < g.k) fail(f, "max=\"" + std::to_string(g.kMax) + "\" is less than min=\"" + std::to_string(g.k) + "\"");
            }
            // A connective without arguments is refused here, so the gates read from formulas have
            // at least one input.
            auto args = elements(f);
            if (args.empty()) fail(f, "expected at least one argument");
            if (g.op == LogicGate::Not && args.size() != 1) fail(f, "expected exactly one argument");
            if (g.op == LogicGate::Imply && args.size() != 2) fail(f, "expected exactly two arguments");
            if (g.op == LogicGate::Iff && args.size() < 2) fail(f, "expected at least two arguments");
            // A nested argument calls back into formula() through argument(), which gives it a
            // gate of its own; g itself receives just a reference, whatever the argument was.
            for (pugi::xml_node a : args) g.inputs.push_back(argument(a, gateName, scope));
            // The limits are compared with the number of inputs, so an atleast of 3 over 2
            // arguments, which could never be true, is refused.
            if (g.op == LogicGate::AtLeast && g.k > static_cast<int>(g.inputs.size()))
                fail(f, "min=\"" + std::to_string(g.k) + "\" is more than its " + std::to_string(g.inputs.size()) +
                            " arguments");
            if (g.op == LogicGate::Cardinality && g.kMax > static_cast<int>(g.inputs.size()))
                fail(f, "max=\"" + std::to_string(g.kMax) + "\" is more than its " + std::to_string(g.inputs.size()) +
                            " arguments");
        } else if (isReference(op) || op == "constant") {
            // An Or over one input has the value of that input, so a formula that is a bare
            // reference needs no special operation. writeMef() turns such a gate back into the
            // bare reference.
            g.op = LogicGate::Or;  // a pass-through gate
            g.inputs.push_back(argument(f, gateName, scope));
        } else {
            fail(f, "not supported in a formula (fta reads and, or, atleast, cardinality, not, xor, nand, nor, "
                    "iff, imply, constant and references to gates and events)");
        }
    }

    Ref argument(pugi::xml_node a, const std::string& gateName, const std::vector<std::string>& scope) {
        std::string op = a.name();
        if (op == "constant") {
            std::string v = trimXml(a.attribute("value").value());
            if (v != "true" && v != "false") fail(a, "expected value=\"true\" or value=\"false\"");
            // The truth value travels as text in the name of the reference; writeMef() prints that
            // text back as it is.
            return Ref{Ref::Constant, v};
        }
        if (isReference(op)) return reference(a, scope);
        // A nested formula: a gate of its own, named after its parent.
        std::string sub = freshName(gateName);
        // The counter goes up before the recursion and down after it, so it measures the depth of
        // the current branch and not the number of nested formulas in the model.
        if (++nesting_ > kMaxNesting)
            fail(a, "formulas nested more than " + std::to_string(kMaxNesting) + " deep");
        LogicGate g;
        g.line = line(a);
        g.file = sourceOf(a).file;
        formula(a, g, sub, scope);
        --nesting_;
        // Storing after the recursion puts the inner gates before the outer ones in the order, the
        // same as for defined gates.
        logic_.gates[sub] = std::move(g);
        logic_.order.push_back(sub);
        return Ref{Ref::Gate, sub};
    }

    // Every name a reference element uses, as freshName must not make it:
    // an event used without a definition is named by its first use, which
    // may come after the formula that needs a new name.
    void reserveReferences(pugi::xml_document& doc, bool escaped) {
        // A tree walker visits the whole document, so references in gates, groups and
        // substitutions are found alike. Returning true continues the walk. Names are decoded as
        // rawName() would decode them, but not checked: a bad one is reported when its reference
        // is read.
        struct Walker : pugi::xml_tree_walker {
            std::set<std::string>* names;
            bool escaped;
            bool for_each(pugi::xml_node& n) override {
                if (n.type() == pugi::node_element && isReference(n.name())) {
                    const std::string s = trimXml(n.attribute("name").value());
                    names->insert(escaped ? decodeName(s) : s);
                }
                return true;
            }
        } w;
        w.names = &referenced_;
        w.escaped = escaped;
        doc.traverse(w);
    }

    // Takes the smallest number that gives an unused name and claims it at once. If the model
    // refers to "G_1" anywhere, defined or not, the first nested formula of G becomes "G_2".
    std::string freshName(const std::string& base) {
        std::string sub;
        for (int i = 1;; ++i) {
            sub = base + "_" + std::to_string(i);
            if (!taken_.count(sub) && !referenced_.count(sub)) break;
        }
        taken_.insert(sub);
        return sub;
    }

    // A reference to a gate or event; a basic or house event used without
    // a definition is an event with no expression (house: false).
    Ref reference(pugi::xml_node a, const std::vector<std::string>& scope) {
        std::string op = a.name();
        std::string name = rawName(a);
        // For a bare event element without a type the string stays empty, and an empty type
        // accepts a definition of any kind.
        std::string type = op == "event" ? trimXml(a.attribute("type").value()) : op;
        if (op == "event" && !type.empty() && type != "gate" && type != "basic-event" && type != "house-event")
            fail(a, "type=\"" + type + "\" is not gate, basic-event or house-event");
        // Scope matters for the lookup, but an event that is not found keeps the name as written:
        // undeclared uses of one name in several containers are one event.
        const Def* d = resolve(name, scope, false);
        if (!d) {
            if (type == "basic-event" || type == "house-event") {
                Ref r{type == "basic-event" ? Ref::Basic : Ref::House, name};
                // The node of the first use is kept for the note in checkReferences(). A later use
                // leaves the entry alone and has to agree with its kind.
                auto [it, fresh] = undeclared_.try_emplace(name, r.type, a);
                if (!fresh && it->second.first != r.type)
                    fail(a, "\"" + name + "\" is used as a basic event and as a house event");
                return r;
            }
            // The kind of the missing thing is unknown, so the use is remembered and a gate
            // reference stands in for it. That reference never leaves the importer, as
            // checkReferences() throws when refs_ holds an entry.
            refs_.push_back({a, name});
            return Ref{Ref::Gate, name};  // refused after every definition is known
        }
        // A group member counts as a gate here, although its OR gate is not built before
        // expandCcf() runs; only the name is needed now.
        Ref::Type t = d->kind == Def::Gate || d->kind == Def::Member ? Ref::Gate
                      : d->kind == Def::House ? Ref::House : Ref::Basic;
        const char* want = type == "gate" ? "gate" : type == "basic-event" ? "basic event" : type == "house-event" ? "house event" : nullptr;
        if (want && std::strcmp(want, kindName(d->kind)) != 0)
            fail(a, std::string(want) + " \"" + name + "\" names a " + kindName(d->kind) + " (" + place(d->node) + ")");
        // The result carries the name used in the Logic, not the one written: a reference "E" to a
        // private event of container F.C becomes "F.C.E".
        return Ref{t, d->logicName};
    }

    void checkReferences() {
        // fail() throws, so the loop gets no further than its first entry and the user sees the
        // earliest unresolved use.
        for (const auto& [node, name] : refs_) {
            std::string op = node.name();
            const char* kind = op == "gate" ? "gate" : "event";
            if (op == "event" && trimXml(node.attribute("type").value()) == "gate") kind = "gate";
            if (op == "event" && std::string(kind) == "event") kind = "basic event";
            fail(node, std::string(kind) + " \"" + name + "\" is used but not defined");
        }
        for (const auto& [name, u] : undeclared_) {
            // A name that already has an event in the Logic keeps its data. This is the case of a
            // reference to a subset event such as "[A B]", which resolve() does not find but
            // expandCcf() has created.
            if (logic_.eventKind.count(name)) continue;
            logic_.eventKind[name] = u.first == Ref::House ? "house" : "basic";
            Failure f;
            if (u.first == Ref::House) {
                f.type = MHouse;
                // An undeclared house event is false, the same as one defined without a value. It
                // draws no note, unlike a basic event, which is left without a probability.
                f.code = "HF";
            } else {
                logic_.notes.push_back(place(u.second) + ": basic event \"" + name +
                                       "\" is not defined: it has no probability");
            }
            logic_.events[name] = f;
        }
    }

    // A gate that reaches itself is refused at its definition.
    void checkCycles() const {
        // Only gates in logic_.order start a search. The gates of group members are missing there,
        // but they hold nothing except basic events and so cannot lie on a cycle.
        auto [again, via] = gateCycle(logic_.gates, logic_.order);
        if (!again) return;
        const LogicGate& at = logic_.gates.at(*again);
        throw UsageError(at.file + ": line " + std::to_string(at.line) + ": <define-gate>: gate \"" + *again +
                         "\" is defined in terms of itself (a cycle through \"" + *via + "\")");
    }

    // The top: the first gate (document order) that no other gate uses;
    // the hypotheses of substitutions and the gates of CCF members are not candidates.
    void chooseTop() {
        // The set begins with the names that must not become the top even though no gate uses
        // them; the inputs of all gates are then added.
        std::set<std::string> used(notTop_.begin(), notTop_.end());
        for (const auto& [name, g] : logic_.gates)
            for (const Ref& r : g.inputs)
                if (r.type == Ref::Gate) used.insert(r.name);
        // Candidates come from the order of the file and not from the name-sorted map, so the
        // choice follows how the model is written.
        for (const std::string& n : logic_.order)
            if (!used.count(n)) { logic_.top = n; break; }
        if (logic_.top.empty())
            throw UsageError(files() + ": no top gate (every gate is used by another, or none is defined)");
    }

    // ---- the stochastic layer

    // The expression of element e (in the containers of scope).
    ExprPtr expr(pugi::xml_node e, const std::vector<std::string>& scope, int depth = 0) {
        if (depth > kMaxNesting) fail(e, "expressions nested more than " + std::to_string(kMaxNesting) + " deep");
        std::string op = e.name();
        // The count is checked before an argument is read, so a wrong count is reported at this
        // element and not as a failure further down. Arguments are read left to right, which gives
        // the deviates in them their slots in that order.
        auto args = [&](int min, int max) {
            auto a = elements(e);
            int n = static_cast<int>(a.size());
            if (n < min || (max >= 0 && n > max)) {
                std::string want = min == max ? std::to_string(min) : max < 0 ? std::to_string(min) + " or more"
                                                                              : std::to_string(min) + " to " + std::to_string(max);
                fail(e, "expected " + want + " argument(s), found " + std::to_string(n));
            }
            std::vector<ExprPtr> v;
            for (pugi::xml_node c : a) v.push_back(expr(c, scope, depth + 1));
            return v;
        };
        if (op == "float" || op == "int") {
            pugi::xml_attribute v = e.attribute("value");
            std::string t = trimXml(v.value());
            char* end = nullptr;
            // strtod also reads words such as "inf" and "nan", hence the test for a finite value.
            // An integer is kept as a double, like all constants.
            double x = op == "int" ? static_cast<double>(std::strtoll(t.c_str(), &end, 10)) : std::strtod(t.c_str(), &end);
            if (!v || t.empty() || *end || !std::isfinite(x))
                fail(e, op == "int" ? "expected value=\"integer\"" : "expected value=\"number\"");
            return Expr::constant(x);
        }
        if (op == "bool") {
            std::string t = trimXml(e.attribute("value").value());
            if (t != "true" && t != "false") fail(e, "expected value=\"true\" or value=\"false\"");
            // Truth values are the numbers 1 and 0, so conditions and arithmetic share one kind of
            // node.
            return Expr::constant(t == "true" ? 1 : 0);
        }
        if (op == "parameter" || op == "system-mission-time") {
            if (pugi::xml_attribute u = e.attribute("unit")) unit(e, u);
            if (op == "system-mission-time") {
                if (!elements(e).empty()) fail(e, "expected no arguments");
                // The node holds no number: its value is the time at which the expression is
                // evaluated.
                return Expr::make(Expr::Time, {});
            }
            std::string name = rawName(e);
            const Def* d = resolve(name, scope, true);
            if (!d) fail(e, "parameter \"" + name + "\" is not defined");
            // All uses of a parameter get the same node. A deviate inside it therefore has one
            // slot and is the same random variable wherever the parameter is used.
            return parameter(*d);
        }
        if (op == "exponential") {
            auto a = args(2, 4);
            // The range given to args() lets 3 through, so it is refused by hand. With 4 arguments
            // the element means the GLM law and is stored as such; exprXml() writes it back as
            // GLM.
            if (a.size() == 3) fail(e, "expected 2 arguments (lambda, t) or 4 (gamma, lambda, mu, t)");
            return a.size() == 2 ? Expr::make(Expr::Exponential, std::move(a)) : Expr::make(Expr::GLM, std::move(a));
        }
        if (op == "periodic-test") {
            auto a = args(4, 11);
            // The range 4 to 11 is only a first sieve; the forms that exist take 4, 5 or 11
            // arguments.
            if (a.size() != 4 && a.size() != 5 && a.size() != 11)
                fail(e, "expected 4, 5 or 11 arguments, found " + std::to_string(a.size()));
            return Expr::make(Expr::PeriodicTest, std::move(a));
        }
        if (op == "lognormal-deviate") {
            auto a = args(2, 3);
            // Three arguments are mean, error factor and level; two are mu and sigma. The
            // operation is picked in a statement of its own, because a.size() read in the same
            // call as std::move(a) might already see an emptied vector.
            Expr::Op o = a.size() == 3 ? Expr::Lognormal : Expr::LognormalMuSigma;
            return deviate(e, Expr::make(o, std::move(a)));
        }
        if (op == "histogram") {
            auto parts = elements(e);
            if (parts.size() < 2) fail(e, "expected a lower bound and at least one bin");
            // The arguments are laid out flat: the lower bound, then an upper bound and a value
            // for each bin, so two bins give 5 arguments. The check in deviate() and the writer in
            // exprXml() rely on this layout.
            std::vector<ExprPtr> a{expr(parts[0], scope, depth + 1)};
            for (size_t i = 1; i < parts.size(); ++i) {
                if (std::strcmp(parts[i].name(), "bin") != 0) fail(parts[i], "expected <bin> (an upper bound and a value)");
                auto b = elements(parts[i]);
                if (b.size() != 2) fail(parts[i], "expected an upper bound and a value");
                a.push_back(expr(b[0], scope, depth + 1));
                a.push_back(expr(b[1], scope, depth + 1));
            }
            return deviate(e, Expr::make(Expr::Histogram, std::move(a)));
        }
        if (op == "switch") {
            auto parts = elements(e);
            if (parts.empty()) fail(e, "expected cases and a default value");
            // Also laid out flat: a condition and a value for each case, with the default last.
            // Two cases give 5 arguments, and a switch with just a default gives 1.
            std::vector<ExprPtr> a;
            for (size_t i = 0; i + 1 < parts.size(); ++i) {
                if (std::strcmp(parts[i].name(), "case") != 0) fail(parts[i], "expected <case> (a condition and a value)");
                auto c = elements(parts[i]);
                if (c.size() != 2) fail(parts[i], "expected a condition and a value");
                a.push_back(expr(c[0], scope, depth + 1));
                a.push_back(expr(c[1], scope, depth + 1));
            }
            a.push_back(expr(parts.back(), scope, depth + 1));
            return Expr::make(Expr::Switch, std::move(a));
        }
        for (const OpInfo& o : kOps)
            if (op == o.name) {
                // Operations of the table differ only in name and count, so one line reads them
                // all; those that are deviates still need a slot and the check of their law.
                ExprPtr x = Expr::make(o.op, args(o.min, o.max));
                return x->isDeviate() ? deviate(e, x) : x;
            }
        if (op == "extern-function")
            fail(e, "not supported (fta calls no outside code: an extern function has no value here)");
        fail(e, "not supported in an expression");
    }

    void unit(pugi::xml_node e, pugi::xml_attribute u) const {
        std::string v = trimXml(u.value());
        for (const char* k : kUnits)
            if (v == k) return;
        fail(e, "unit=\"" + v + "\" is not one of bool, int, float, hours, hours-1, years, years-1, fit, demands");
    }

    // A deviate gets its slot once its arguments have theirs; arguments
    // without deviates are checked against the law's domain.
    ExprPtr deviate(pugi::xml_node e, ExprPtr x) {
        // An ExprPtr gives const access, yet the slot can only be set once the node exists, hence
        // the cast. It belongs to construction: the node is changed here before expr() hands it
        // on.
        auto* d = const_cast<Expr*>(x.get());
        if (d->op == Expr::Lognormal && d->args.size() == 2) d->args.push_back(Expr::constant(0.95));
        // An argument that contains a deviate has no single value to test, so one such argument
        // switches the whole domain check off for this law.
        bool fixed = true;
        for (const ExprPtr& a : d->args) fixed = fixed && !hasDeviate(*a);
        if (fixed) {
            std::vector<double> v;
            // Arguments may depend on time, so they are evaluated at the mission time known so
            // far, or at 8760 h.
            for (const ExprPtr& a : d->args) v.push_back(a->at(logic_.missionTimeOr(8760)));
            // The conditions are written as a negated requirement, so a NaN, for which every
            // comparison is false, is refused as well.
            switch (d->op) {
            case Expr::Uniform: if (!(v[0] <= v[1])) fail(e, "the lower bound must not exceed the upper bound"); break;
            case Expr::Normal: if (!(v[1] >= 0)) fail(e, "the standard deviation must be 0 or more"); break;
            case Expr::Lognormal:
                if (!(v[0] > 0)) fail(e, "the mean must be above 0");
                if (!(v[1] >= 1)) fail(e, "the error factor must be 1 or more");
                if (!(v[2] > 0 && v[2] < 1)) fail(e, "the level must lie between 0 and 1");
                break;
            case Expr::LognormalMuSigma: if (!(v[1] >= 0)) fail(e, "sigma must be 0 or more"); break;
            case Expr::Gamma: if (!(v[0] > 0 && v[1] > 0)) fail(e, "the shape and the scale must be above 0"); break;
            case Expr::Beta: if (!(v[0] > 0 && v[1] > 0)) fail(e, "both shapes must be above 0"); break;
            case Expr::Histogram:
                // The bounds sit at index 0 and at the odd indexes. With {lower, u1, v1, u2, v2},
                // i = 1 compares u1 with the lower bound and i = 3 compares u2 with u1, so an
                // empty bin is refused.
                for (size_t i = 1; i < v.size(); i += 2)
                    if (!(v[i] > v[i == 1 ? 0 : i - 2])) fail(e, "the bounds must increase from the lower bound on");
                break;
            default: break;
            }
        }
        // The slot is the index of the entry pushed on the next line, so the two lines must keep
        // their order. Deviates among the arguments were entered earlier and have smaller slots.
        d->slot = static_cast<int>(logic_.deviates.size());
        logic_.deviates.push_back(x);
        return x;
    }

    static bool hasDeviate(const Expr& x) {
        // Looks through the whole tree, including the bodies of parameters, as their nodes are
        // linked in directly.
        if (x.isDeviate()) return true;
        for (const ExprPtr& a : x.args)
            if (hasDeviate(*a)) return true;
        return false;
    }

    ExprPtr parameter(const Def& d) {
        // The map is both the store of finished parameters and the mark of those in progress. If A
        // uses B and B uses A, reading A enters a null for it, reading B asks for A again, and the
        // null is found and reported as a cycle.
        auto it = paramExpr_.find(&d);
        if (it != paramExpr_.end()) {
            if (!it->second) fail(d.node, "parameters refer to each other in a cycle");
            return it->second;
        }
        paramExpr_[&d] = nullptr;  // being read
        if (pugi::xml_attribute u = d.node.attribute("unit")) unit(d.node, u);
        auto ex = elements(d.node);
        if (ex.size() != 1) fail(d.node, "expected exactly one expression");
        // The body is read in the scope of the definition, not in that of the user, so a private
        // name in it means the same thing for every use.
        ExprPtr x = expr(ex[0], d.scope);
        // A phase sets this parameter alone: when it is defined as another
        // parameter, its uses get a node of their own (a sum of one term).
        if (setInPhase_.count(&d) && std::strcmp(ex[0].name(), "parameter") == 0) x = Expr::make(Expr::Add, {x});
        // Replaces the null mark, so from here on a use returns the finished node.
        paramExpr_[&d] = x;
        logic_.parameters[d.logicName] = x;
        return x;
    }

    // The parameters that a phase sets, known before any is read.
    void phaseParameters(pugi::xml_node a) {
        // Alignments stand at the top level, so their names are resolved without a container. A
        // name that does not resolve is skipped here and reported when alignment() reads the
        // phase.
        for (pugi::xml_node p : a.children("define-phase"))
            for (pugi::xml_node i : p.children("set-parameter"))
                if (const Def* d = resolve(trimXml(i.attribute("name").value()), {}, true)) setInPhase_.insert(d);
    }

    // ---- basic and house events

    void basicEvent(const Def& d) {
        auto ex = elements(d.node);
        // The kind is entered even if no expression follows, as writeMef() goes by this map to
        // list the events.
        logic_.eventKind[d.logicName] = "basic";
        if (ex.empty()) {  // an event with no expression: fine for a run that needs no probability
            logic_.events[d.logicName] = Failure{};
            logic_.notes.push_back(place(d.node) + ": basic event \"" + d.logicName + "\" has no probability");
            return;
        }
        if (ex.size() != 1) fail(d.node, "expected one expression (the probability model)");
        ExprPtr x = expr(ex[0], d.scope);
        // The mission time that the first exponential or GLM gives with a number.
        if ((x->op == Expr::Exponential || x->op == Expr::GLM) && logic_.missionTime <= 0 && x->args.back()->op == Expr::Const)
            logic_.missionTime = real(ex[0], x->args.back()->value, "the mission time");
        // The event is kept twice: the full expression here and a simplified Failure beside it.
        // writeMef() prefers the expression, which loses nothing.
        logic_.probability[d.logicName] = x;
        logic_.events[d.logicName] = failureOf(ex[0], *x);
    }

    // The engine keeps 4-byte reals: a larger value would become infinite.
    float real(pugi::xml_node n, double v, const char* what) const {
        // The negated comparison refuses a NaN along with values out of range.
        if (!(std::fabs(v) <= 3.4e38)) fail(n, std::string(what) + " lies beyond 3.4e38, the range of the engine's reals");
        return static_cast<float>(v);
    }

    // A value with its error factor, when x is a number or a lognormal
    // deviate of fixed mean and error factor at the level 0.95.
    static bool plainValue(const Expr& x, Val& out) {
        // An expression that varies with time has no plain value. For the others the time does not
        // matter, which is why they can be evaluated at time 0 below. `out` is left untouched when
        // the answer is false.
        if (hasTime(x)) return false;
        if (x.op == Expr::Lognormal) {
            for (const ExprPtr& a : x.args)
                if (hasDeviate(*a)) return false;
            // Val has no room for a level, so an error factor given at another level cannot be
            // taken over; the small tolerance absorbs a level that was computed. A mean of 0.001
            // with error factor 3 at level 0.95 gives {0.001, 3}.
            if (std::fabs(x.args[2]->at(0) - 0.95) > 1e-6) return false;
            out = {x.args[0]->at(0), x.args[1]->at(0)};
            return true;
        }
        // The other laws have no error factor to report, so one of them anywhere in x means there
        // is no plain value.
        if (hasDeviate(x)) return false;
        out = {x.at(0), 1};
        return true;
    }
    static bool hasTime(const Expr& x) {
        if (x.op == Expr::Time) return true;
        for (const ExprPtr& a : x.args)
            if (hasTime(*a)) return true;
        return false;
    }

    // The editor's failure model nearest to expression x: exponential and
    // GLM with gamma 0 keep their rates, everything else is its probability
    // at the mission time (8760 h when none is given).
    Failure failureOf(pugi::xml_node e, const Expr& x) {
        Failure f;
        Val l, g, mu;
        // Argument 0 is the rate and argument 1 the time. A rate that is itself uncertain in
        // another way, or varies with time, falls through to the plain probability at the end.
        if (x.op == Expr::Exponential && plainValue(*x.args[0], l)) {
            if (l.v < 0) fail(e, "the failure rate must be 0 or more");
            f.type = MNonRepairable;
            f.lambda = real(e, l.v, "the failure rate");
            f.efLambda = real(e, l.ef, "the error factor of the failure rate");
            return f;
        }
        // The arguments are gamma, lambda, mu and t. The repairable model starts from a working
        // component, so a gamma other than a certain 0 cannot be expressed in it and falls through
        // to the probability.
        if (x.op == Expr::GLM && plainValue(*x.args[0], g) && g.v == 0 && g.ef == 1 && plainValue(*x.args[1], l) &&
            plainValue(*x.args[2], mu)) {
            if (l.v < 0) fail(e, "the failure rate must be 0 or more");
            // The model stores the repair time 1/mu, so mu = 0 cannot be represented. A rate of
            // 0.1 gives a tau of 10. The error factor carries over unchanged, since the inverse of
            // a lognormal variable has the same one.
            if (mu.v <= 0) fail(e, "the repair rate must be above 0");
            f.type = MRepairable;
            f.lambda = real(e, l.v, "the failure rate");
            f.efLambda = real(e, l.ef, "the error factor of the failure rate");
            f.tau = real(e, 1.0 / mu.v, "the mean repair time 1/mu");
            f.efTau = real(e, mu.ef, "the error factor of the repair rate");
            return f;
        }
        Val q;
        // An expression with time or another law in it is reduced to its value at the mission time
        // and loses its spread, hence the error factor 1.
        if (!plainValue(x, q)) q = {x.at(logic_.missionTimeOr(8760)), 1};
        if (!(q.v >= 0 && q.v <= 1)) fail(e, "a probability must lie from 0 to 1");
        f.type = MProbability;
        // The range was checked just above, so a plain cast is enough here; the error factor has
        // no upper limit and still goes through real().
        f.q = static_cast<float>(q.v);
        f.efQ = real(e, q.ef, "the error factor of the probability");
        return f;
    }

    void houseEvent(const Def& d) {
        auto ex = elements(d.node);
        Failure f;
        f.type = MHouse;
        // "HT" stands for true and "HF" for false. The code starts as true and is changed for a
        // missing or false value, so a new branch has to set it or fail.
        f.code = "HT";
        logic_.eventKind[d.logicName] = "house";
        if (ex.empty()) f.code = "HF";  // a house event without value is false
        else {
            if (ex.size() != 1) fail(d.node, "expected one constant");
            std::string op = ex[0].name();
            if (op != "constant" && op != "bool") fail(ex[0], "expected <constant value=\"true|false\"/>");
            std::string v = trimXml(ex[0].attribute("value").value());
            if (v == "false") f.code = "HF";
            else if (v != "true") fail(ex[0], "expected value=\"true\" or value=\"false\"");
        }
        logic_.events[d.logicName] = f;
    }

    // ---- the meta-logical layer

    // A CCF group declares its members (basic events of its container).
    void ccfGroup(pugi::xml_node c, const std::vector<std::string>& scope, bool pub) {
        // Called for its checks alone, so a bad group name is reported during the first pass;
        // expandCcf() reads the name again.
        defName(c);
        for (pugi::xml_node part : elements(c)) {
            std::string n = part.name();
            if (n != "members" && n != "distribution" && n != "factors" && n != "factor")
                fail(part, "not supported in a CCF group (it holds members, distribution and factors)");
        }
        pugi::xml_node members = c.child("members");
        if (!members) fail(c, "expected <members>");
        // Members are defined now and expanded later, so gates in any file can refer to them. A
        // member that also has a define-basic-event in the same container is refused by define()
        // as defined twice.
        for (pugi::xml_node m : elements(members)) {
            if (std::strcmp(m.name(), "basic-event") != 0) fail(m, "expected <basic-event name=\"...\"/>");
            define(m, Def::Member, scope, pub);
        }
        ccf_.push_back({c, scope, pub});
    }

    // The factor model of the standard: each member becomes an OR gate over
    // the events of the subsets that hold it; the event of a subset of k
    // members has probability Q_k:
    //   beta-factor   Q_1 = (1 - beta) Q, Q_n = beta Q, no other subsets;
    //   MGL           Q_k = prod(rho_2..rho_k) (1 - rho_{k+1}) Q / C(n-1, k-1), rho_{n+1} = 0;
    //   alpha-factor  Q_k = k alpha_k / (sum_i i alpha_i) Q / C(n-1, k-1);
    //   phi-factor    Q_k = phi_k Q / C(n-1, k-1) (phi_k: the share of level k, the phis summing to 1).
    // A subset's event is named by its members in brackets: "[A B]".
    void expandCcf(const CcfNode& c) {
        pugi::xml_node n = c.node;
        std::string group = defName(n);
        std::string model = trimXml(n.attribute("model").value());
        if (model != "beta-factor" && model != "MGL" && model != "alpha-factor" && model != "phi-factor")
            fail(n, "model=\"" + model + "\" is not beta-factor, MGL, alpha-factor or phi-factor");
        std::vector<std::string> members;
        // The lookup cannot return null: ccfGroup() defined these names in this very scope, and
        // resolve() tries the innermost container first.
        for (pugi::xml_node m : elements(n.child("members"))) members.push_back(resolve(defName(m), c.scope, false)->logicName);
        const int size = static_cast<int>(members.size());
        if (size < 2) fail(n, "a common-cause group needs 2 members or more");
        // At the limit of 16 members there are 65535 non-empty subsets, and each one may become an
        // event.
        if (size > 16) fail(n, "a common-cause group of more than 16 members is not expanded (it would make 2^n events)");
        pugi::xml_node dist = n.child("distribution");
        if (!dist || elements(dist).size() != 1) fail(n, "expected <distribution> with one expression");
        // One node for the total probability is shared by the products for all levels. If it is
        // uncertain, the subset events are driven by the same deviate and move together.
        ExprPtr q = expr(elements(dist)[0], c.scope);
        // Factors by level.
        std::vector<pugi::xml_node> fs;
        // Factors may be wrapped in <factors> or, for a single one, stand directly in the group.
        if (pugi::xml_node factors = n.child("factors")) fs = elements(factors);
        else if (pugi::xml_node f = n.child("factor")) fs.push_back(f);
        // The lowest level that takes a factor, and from it how many there are. For 3 members:
        // beta-factor has one at level 3, MGL has two at levels 2 and 3, alpha-factor and
        // phi-factor have three from level 1 on.
        const int first = model == "MGL" ? 2 : model == "beta-factor" ? size : 1;
        const int count = model == "beta-factor" ? 1 : size - first + 1;
        if (static_cast<int>(fs.size()) != count)
            fail(n, "the " + model + " model of " + std::to_string(size) + " members takes " + std::to_string(count) +
                        " factor(s), found " + std::to_string(fs.size()));
        std::map<int, ExprPtr> factor;
        for (size_t i = 0; i < fs.size(); ++i) {
            if (std::strcmp(fs[i].name(), "factor") != 0) fail(fs[i], "expected <factor>");
            // Without a level attribute, a factor gets its level from its position; with one, the
            // attribute decides and the order in the file is free.
            int level = first + static_cast<int>(i);
            if (pugi::xml_attribute lv = fs[i].attribute("level")) {
                std::string t = trimXml(lv.value());
                char* end = nullptr;
                long k = std::strtol(t.c_str(), &end, 10);
                if (t.empty() || *end || k < first || k >= first + count)
                    fail(fs[i], "level=\"" + t + "\" is not a level of this model (" + std::to_string(first) +
                                    (count > 1 ? " to " + std::to_string(first + count - 1) : std::string()) + ")");
                level = static_cast<int>(k);
            }
            auto e = elements(fs[i]);
            if (e.size() != 1) fail(fs[i], "expected one expression");
            // The number of factors is right, each level is in range and none repeats, so every
            // level of the model is filled. The at() calls below depend on this.
            if (!factor.emplace(level, expr(e[0], c.scope)).second)
                fail(fs[i], "level " + std::to_string(level) + " is given twice");
        }
        auto K = [](double v) { return Expr::constant(v); };
        auto mul = [](std::vector<ExprPtr> a) { return Expr::make(Expr::Mul, std::move(a)); };
        auto oneMinus = [&](ExprPtr x) { return Expr::make(Expr::Sub, {K(1), std::move(x)}); };
        // Levels absent from this map produce no events, which is how beta-factor skips the
        // subsets between one member and all of them.
        std::map<int, ExprPtr> qk;
        for (int k = 1; k <= size; ++k) {
            // The share of level k is divided over the subsets of k members that hold a given
            // member. For 3 members there are 1, 2 and 1 of them at levels 1 to 3, so the factor
            // is 1, 1/2 and 1.
            const double c1 = 1 / choose(size - 1, k - 1);
            if (model == "beta-factor") {
                if (k == 1) qk[k] = mul({oneMinus(factor.at(size)), q});
                else if (k == size) qk[k] = mul({factor.at(size), q});
            } else if (model == "MGL") {
                // For 3 members, level 2 becomes 1/2 * rho_2 * (1 - rho_3) * Q. At the top level
                // there is no further factor, so the last term is left out there.
                std::vector<ExprPtr> p{K(c1)};
                for (int i = 2; i <= k; ++i) p.push_back(factor.at(i));
                if (k < size) p.push_back(oneMinus(factor.at(k + 1)));
                p.push_back(q);
                qk[k] = mul(std::move(p));
            } else if (model == "alpha-factor") {
                // The weighted sum normalizes the alphas. With 2 members and alphas 0.95 and 0.05
                // it is 0.95 + 2 * 0.05 = 1.05; level 1 gets 0.95/1.05 = 0.905 Q and level 2 gets
                // 0.1/1.05 = 0.095 Q, together Q for each member.
                std::vector<ExprPtr> terms;
                for (int i = 1; i <= size; ++i) terms.push_back(mul({K(i), factor.at(i)}));
                qk[k] = mul({K(k * c1), Expr::make(Expr::Div, {factor.at(k), Expr::make(Expr::Add, std::move(terms))}), q});
            } else {
                qk[k] = mul({K(c1), factor.at(k), q});
            }
        }
        CcfGroup out{group, model, members, {}};
        // The gates are built aside under the members' names, the names that references to the
        // members already use, and filled while the subsets are listed.
        std::map<std::string, LogicGate> gates;
        for (const std::string& m : members) {
            LogicGate g;
            g.op = LogicGate::Or;
            g.line = line(n);
            g.file = sourceOf(n).file;
            gates[m] = g;
        }
        for (int k = 1; k <= size; ++k) {
            if (!qk.count(k)) continue;
            // Bit i of the mask stands for member i, and each pass of the outer loop picks the
            // masks with k bits set, so the events come out by growing subset size. For members A,
            // B and C, mask 5 has bits 0 and 2 and is named "[A C]".
            for (unsigned mask = 1; mask < (1u << size); ++mask) {
                if (std::popcount(mask) != k) continue;
                std::string name = "[";
                for (int i = 0; i < size; ++i)
                    if (mask & (1u << i)) name += (name.size() > 1 ? " " : "") + members[i];
                name += "]";
                // An event may be given any name, brackets included, so the name of the subset is
                // checked before it is claimed.
                if (taken_.count(name)) fail(n, "the event \"" + name + "\" of this group is defined elsewhere");
                taken_.insert(name);
                for (int i = 0; i < size; ++i)
                    if (mask & (1u << i)) gates[members[i]].inputs.push_back(Ref{Ref::Basic, name});
                logic_.eventKind[name] = "basic";
                // All subsets of one size share the same expression node; their events have equal
                // probabilities that vary together.
                logic_.probability[name] = qk[k];
                logic_.events[name] = failureOf(n, *qk[k]);
                out.events.push_back(name);
            }
        }
        // These gates are not entered in logic_.order, as they have no formula in the file;
        // writeMef() collects them separately. They are barred from the top because a member that
        // nothing uses would otherwise qualify.
        for (auto& [m, g] : gates) {
            logic_.gates[m] = std::move(g);
            notTop_.push_back(m);
        }
        logic_.ccfGroups.push_back(std::move(out));
    }

    void substitution(pugi::xml_node s, const std::vector<std::string>& scope) {
        Substitution out;
        // The name is optional, so defName() is called only when the attribute is there, as it
        // refuses an element without one.
        out.name = s.attribute("name") ? defName(s) : std::string();
        out.type = trimXml(s.attribute("type").value());
        for (pugi::xml_node part : elements(s)) {
            std::string n = part.name();
            if (n != "hypothesis" && n != "source" && n != "target")
                fail(part, "not supported in a substitution (it holds hypothesis, source and target)");
        }
        pugi::xml_node h = s.child("hypothesis"), src = s.child("source"), t = s.child("target");
        if (!h || elements(h).size() != 1) fail(s, "expected <hypothesis> with one formula");
        if (!t || elements(t).empty()) fail(s, "expected <target> with basic events or a constant");
        // freshName() always adds a number, so a substitution R gets the hypothesis gate
        // "R-hypothesis_1", and several unnamed substitutions stay apart.
        out.hypothesis = freshName((out.name.empty() ? std::string("substitution") : out.name) + "-hypothesis");
        LogicGate g;
        g.line = line(h);
        g.file = sourceOf(h).file;
        formula(elements(h)[0], g, out.hypothesis, scope);
        logic_.gates[out.hypothesis] = std::move(g);
        // No gate refers to a hypothesis, so without this entry it would be a matter of order
        // alone that it is not taken for the top.
        notTop_.push_back(out.hypothesis);
        // A member of a common-cause group is refused here, since reference() returns it as a
        // gate.
        auto basic = [&](pugi::xml_node e) {
            if (std::strcmp(e.name(), "basic-event") != 0) fail(e, "expected <basic-event name=\"...\"/>");
            Ref r = reference(e, scope);
            if (r.type != Ref::Basic) fail(e, "\"" + r.name + "\" is not a basic event");
            return r;
        };
        if (src)
            for (pugi::xml_node e : elements(src)) out.source.push_back(basic(e).name);
        auto targets = elements(t);
        // The first target decides the form: either one constant alone or a list of basic events,
        // never a mixture.
        if (std::strcmp(targets[0].name(), "constant") == 0) {
            if (targets.size() != 1) fail(t, "expected one constant, or basic events");
            out.target.push_back(argument(targets[0], out.hypothesis, scope));
        } else {
            for (pugi::xml_node e : targets) out.target.push_back(basic(e));
        }
        // The type only helps the reader of the file: a shape other than the
        // standard's for that type is applied as written, and said.
        const bool toFalse = out.target.size() == 1 && out.target[0] == Ref{Ref::Constant, "false"};
        const bool toEvent = out.target.size() == 1 && out.target[0].type == Ref::Basic;
        std::string unlike;
        if (out.type == "delete-terms" && (!out.source.empty() || !toFalse)) unlike = "no source and the target false";
        if (out.type == "recovery-rule" && !toEvent) unlike = "one basic event as target";
        if (out.type == "exchange-event" && (out.source.size() != 1 || !toEvent))
            unlike = "one basic event as source and one as target";
        if (!unlike.empty())
            logic_.notes.push_back(place(s) + ": substitution" + (out.name.empty() ? "" : " \"" + out.name + "\"") +
                                   " of type " + out.type + " lacks the standard's shape for it (" + unlike +
                                   "): it is applied as its hypothesis, source and target say");
        logic_.substitutions.push_back(std::move(out));
    }

    void alignment(pugi::xml_node a) {
        Alignment out;
        // Alignments and the phases within one are told apart by name, so both are checked for
        // repeats; the same phase name may appear in two alignments.
        out.name = defName(a);
        for (const Alignment& other : logic_.alignments)
            if (other.name == out.name) fail(a, "alignment \"" + out.name + "\" is defined twice");
        double total = 0;
        for (pugi::xml_node p : elements(a)) {
            if (std::strcmp(p.name(), "define-phase") != 0) fail(p, "expected <define-phase>");
            Phase ph;
            ph.name = defName(p);
            for (const Phase& other : out.phases)
                if (other.name == ph.name) fail(p, "phase \"" + ph.name + "\" is defined twice in this alignment");
            std::string tf = trimXml(p.attribute("time-fraction").value());
            char* end = nullptr;
            ph.timeFraction = std::strtod(tf.c_str(), &end);
            // The negated range also refuses the "nan" that strtod accepts.
            if (tf.empty() || *end || !(ph.timeFraction >= 0 && ph.timeFraction <= 1))
                fail(p, "expected time-fraction=\"x\" with x from 0 to 1");
            total += ph.timeFraction;
            for (pugi::xml_node i : elements(p)) {
                const std::string op = i.name();
                if (op != "set-house-event" && op != "set-basic-event" && op != "set-parameter")
                    fail(i, "not supported in a phase (fta reads set-house-event, set-basic-event and set-parameter)");
                // The direction walks event-tree sequences; a phase has none, so it only needs to be valid.
                if (pugi::xml_attribute dir = i.attribute("direction")) {
                    std::string v = trimXml(dir.value());
                    if (v != "forward" && v != "backward" && v != "both")
                        fail(i, "direction=\"" + v + "\" is not forward, backward or both");
                }
                std::string name = rawName(i);
                auto c = elements(i);
                if (op == "set-parameter") {
                    // An alignment stands outside all containers, so it reaches a private
                    // definition only by its full path and a public one by its name as well.
                    const Def* d = resolve(name, {}, true);
                    if (!d) fail(i, "parameter \"" + name + "\" is not defined");
                    if (c.size() != 1) fail(i, "expected one expression");
                    parameter(*d);
                    // Keyed by the name in the Logic, so setting one parameter under two
                    // spellings, its plain name and its path, is still noticed as a repeat.
                    if (!ph.parameters.emplace(d->logicName, expr(c[0], {})).second)
                        fail(i, "parameter \"" + name + "\" is set twice in this phase");
                    continue;
                }
                const Def* d = resolve(name, {}, false);
                if (op == "set-basic-event") {
                    // The event needs a definition: one that is merely used cannot be set. A group
                    // member is refused with a hint, since it has become a gate and has no
                    // probability to replace.
                    if (!d || d->kind != Def::Basic)
                        fail(i, "basic event \"" + name + "\" is not defined" +
                                    (d && d->kind == Def::Member ? " (it is a member of a common-cause group)" : ""));
                    if (c.size() != 1) fail(i, "expected one expression");
                    ExprPtr x = expr(c[0], {});
                    // Only a fixed value can be checked now; one that depends on time or a deviate
                    // has no single value at this point.
                    if (!hasDeviate(*x) && !hasTime(*x)) {
                        double v = x->at(0);
                        if (!(v >= 0 && v <= 1)) fail(c[0], "a probability must lie from 0 to 1");
                    }
                    if (!ph.basicEvents.emplace(d->logicName, x).second)
                        fail(i, "basic event \"" + name + "\" is set twice in this phase");
                    continue;
                }
                if (!d || d->kind != Def::House) fail(i, "house event \"" + name + "\" is not defined");
                if (c.size() != 1 || (std::strcmp(c[0].name(), "constant") != 0 && std::strcmp(c[0].name(), "bool") != 0))
                    fail(i, "expected <constant value=\"true|false\"/>");
                std::string v = trimXml(c[0].attribute("value").value());
                if (v != "true" && v != "false") fail(c[0], "expected value=\"true\" or value=\"false\"");
                if (!ph.houseEvents.emplace(d->logicName, v == "true").second)
                    fail(i, "house event \"" + name + "\" is set twice in this phase");
            }
            out.phases.push_back(std::move(ph));
        }
        if (out.phases.empty()) fail(a, "expected at least one <define-phase>");
        // The allowance covers the rounding in a sum of decimal fractions. A total below 1 is
        // accepted as it stands.
        if (total > 1 + 1e-9) fail(a, "the time fractions of the phases add up to more than 1");
        logic_.alignments.push_back(std::move(out));
    }

    static double choose(int n, int k) {
        // Multiplying before dividing keeps each step a whole number: for n = 4 and k = 2 the
        // value goes 1, 4/1 = 4, 4 * 3 / 2 = 6. With k = 0 the loop does not run and the result is
        // 1.
        double b = 1;
        for (int j = 1; j <= k; ++j) b = b * (n + 1 - j) / j;
        return b;
    }

    // Held by pointer since nodes, and references to a Source, are in use while includes lengthen
    // the vector. It has to outlive the nodes kept in the members below.
    std::vector<std::unique_ptr<Source>> sources_;
    std::vector<bool> escapedNames_;
    bool fromDisk_;
    size_t given_;
    Logic logic_;
    // These maps own the definitions. The pointer maps and gateOrder_ below point into them, so no
    // entry may be erased or replaced.
    std::map<std::string, Def> events_, params_;          // by full path
    std::map<std::string, const Def*> publicEvents_, publicParams_, logicNames_;
    std::vector<const Def*> gateOrder_;
    // A null entry means that the parameter is being read; see parameter().
    std::map<const Def*, ExprPtr> paramExpr_;
    std::vector<CcfNode> ccf_;
    std::vector<std::pair<pugi::xml_node, std::vector<std::string>>> substitutionNodes_;
    std::vector<pugi::xml_node> alignmentNodes_;
    // Events used without a definition, each with the kind and the node of its first use.
    std::map<std::string, std::pair<Ref::Type, pugi::xml_node>> undeclared_;
    std::vector<std::pair<pugi::xml_node, std::string>> refs_;
    // Gates that nothing needs to use and that still are not the top: group members and
    // hypotheses.
    std::vector<std::string> notTop_;
    std::set<const Def*> setInPhase_;
    // Names already given out, and names that references use. freshName() avoids both; only the
    // first grows while formulas are read.
    std::set<std::string> taken_, referenced_;
    int nesting_ = 0;
};

std::string num(double v) {
    // Seven significant digits suit the engine's 4-byte reals. The float nearest 0.1 prints as
    // "0.1", where exact() would give "0.10000000149011612".
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.7g", v);
    return buf;
}

std::string esc(const std::string& s) {
    // The apostrophe can stay as it is, since the writer puts attribute values in double quotes.
    // Bytes of multi-byte characters pass through unchanged.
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

// A number as the shortest text that reads back as the same double.
std::string exact(double v) {
    char b[40];
    // Fifteen digits already restore many numbers, as with 0.1, and 17 are enough for any finite
    // double, so the loop ends with a text that reads back exactly.
    for (int digits = 15; digits <= 17; ++digits) {
        std::snprintf(b, sizeof b, "%.*g", digits, v);
        if (std::strtod(b, nullptr) == v) break;
    }
    return b;
}

// Parameters by the node their uses point at (the first name of a node that two share).
using ParamNames = std::map<const Expr*, std::string>;

// An expression as MEF XML; a node of `params` is written as a reference
// to its parameter (except `self`, the body of that parameter's definition).
std::string exprXml(const Expr& x, const ParamNames& params, const Expr* self = nullptr) {
    // Parameters are recognized by the address of the node, not by equal content. `self` is passed
    // for the outermost node alone; sub() drops it, so parameters inside the body are written as
    // references.
    if (&x != self)
        if (auto it = params.find(&x); it != params.end()) return "<parameter name=\"" + it->second + "\"/>";
    auto sub = [&](size_t i) { return exprXml(*x.args[i], params); };
    auto element = [&](const char* tag) {
        std::string s = std::string("<") + tag + ">";
        for (size_t i = 0; i < x.args.size(); ++i) s += sub(i);
        return s + "</" + tag + ">";
    };
    switch (x.op) {
    // Integers and truth values were read into the same constant node, so they come out as float
    // too: true is written as 1.
    case Expr::Const: return "<float value=\"" + exact(x.value) + "\"/>";
    case Expr::Time: return "<system-mission-time/>";
    case Expr::Exponential: return element("exponential");
    case Expr::PeriodicTest: return element("periodic-test");
    // Both laws use one element; the reader tells them apart again by the number of arguments,
    // three or two.
    case Expr::Lognormal: case Expr::LognormalMuSigma: return element("lognormal-deviate");
    case Expr::Histogram: {
        std::string s = "<histogram>" + sub(0);
        // Walks the flat layout made by expr(): the lower bound is written above, then the pairs
        // that follow it.
        for (size_t i = 1; i + 1 < x.args.size(); i += 2) s += "<bin>" + sub(i) + sub(i + 1) + "</bin>";
        return s + "</histogram>";
    }
    case Expr::Switch: {
        std::string s = "<switch>";
        // The condition i + 1 < size stops short of the last argument, the default, which is
        // written after the loop. With 5 arguments the pairs start at 0 and 2.
        for (size_t i = 0; i + 1 < x.args.size(); i += 2) s += "<case>" + sub(i) + sub(i + 1) + "</case>";
        return s + sub(x.args.size() - 1) + "</switch>";
    }
    default: break;
    }
    // The table is searched by operation this time. An operation without arguments, pi, becomes an
    // empty element.
    for (const OpInfo& o : kOps)
        if (o.op == x.op) return o.max == 0 ? std::string("<") + o.name + "/>" : element(o.name);
    return "<float value=\"0\"/>";  // not reached: every operation has its element
}

}  // namespace

Logic parseMef(const std::vector<MefFile>& files, bool fromDisk) {
    if (files.empty()) throw UsageError("no model file");
    Importer imp(files, fromDisk);
    return imp.run();
}

// Text from memory has no folder behind it, so an include in it is refused.
Logic parseMef(const std::vector<MefFile>& files) { return parseMef(files, false); }

// The file name serves the messages alone; nothing is opened.
Logic parseMef(const std::string& text, const std::string& file) { return parseMef({MefFile{file, text}}); }

Logic readMef(const std::vector<std::string>& files) {
    // All files are loaded before the parse, because they form one model whose definitions may
    // refer to each other in any direction.
    std::vector<MefFile> texts;
    for (const std::string& file : files) {
        std::ifstream in(file, std::ios::binary);
        if (!in) throw UsageError(file + ": cannot open the file");
        std::stringstream ss;
        ss << in.rdbuf();
        texts.push_back({file, ss.str()});
    }
    return parseMef(texts, true);
}

Logic readMef(const std::string& file) { return readMef(std::vector<std::string>{file}); }

namespace {
// Upper-case digits alone count, the same ones that encodeName() writes, so "_xab_" stays ordinary
// text.
bool isHex(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }
bool escapeAt(const std::string& s, size_t i) {
    // The length is tested first, so the later characters are read only if the five of an escape
    // "_xHH_" are there.
    return i + 4 < s.size() && s[i] == '_' && s[i + 1] == 'x' && isHex(s[i + 2]) && isHex(s[i + 3]) && s[i + 4] == '_';
}
}  // namespace

// Turns a name into letters, digits, "_" and "-", with other bytes written as "_xHH_", so that
// decodeName() gives the same bytes back: "A B" becomes "A_x20_B" and "1A" becomes "_x31_A". It
// works byte by byte, so a character of several bytes takes several escapes.
std::string encodeName(const std::string& s) {
    static const char* hex = "0123456789ABCDEF";
    std::string o;
    const size_t n = s.size();
    // Whether the character at i, other than "_", stands as it is.
    auto plain = [&](size_t i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        // A digit or hyphen may not come first, a hyphen not last, and of two hyphens in a row the
        // first is escaped. The test against 0x80 keeps the result for other bytes independent of
        // the locale.
        return c < 0x80 && (std::isalpha(c) || (std::isdigit(c) && i > 0) ||
                            (c == '-' && i > 0 && i + 1 < n && s[i + 1] != '-'));
    };
    for (size_t i = 0; i < n; ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        // A "_" is escaped where the written name would read as an escape
        // from it: "_xHH" followed by a "_" or by a character written as one.
        bool keep = plain(i);
        // The name "_x41_" is written "_x5F_x41_"; left alone it would decode to "A". In "_x41 "
        // the blank is the danger: it becomes "_x20_", whose first underscore would complete
        // "_x41_". An underscore elsewhere stays readable.
        if (c == '_')
            keep = !(i + 4 < n && s[i + 1] == 'x' && isHex(s[i + 2]) && isHex(s[i + 3]) &&
                     (s[i + 4] == '_' || !plain(i + 4)));
        if (keep) o += static_cast<char>(c);
        else o += std::string("_x") + hex[c >> 4] + hex[c & 15] + "_";
    }
    return o;
}

// One pass from left to right; an escape is consumed whole and its result is not looked at again,
// so "_x5F_x41_" yields "_x41_" and not "A". Anything that is not a complete escape is copied.
std::string decodeName(const std::string& s) {
    std::string o;
    for (size_t i = 0; i < s.size();) {
        if (escapeAt(s, i)) {
            // Valid for the digits that isHex() accepts, which escapeAt() has already checked.
            auto v = [](char c) { return c <= '9' ? c - '0' : c - 'A' + 10; };
            o += static_cast<char>(v(s[i + 2]) * 16 + v(s[i + 3]));
            i += 5;
        } else {
            o += s[i++];
        }
    }
    return o;
}

// Builds the whole text in memory and throws UsageError for a model the format cannot hold, so no
// partial text is returned. `l.top` and the names in `l.order` must be gates of the model, as they
// are looked up with at(). `notes` may be null, and the remarks are then dropped. Common-cause
// groups come out in their expanded form, as gates and events.
std::string writeMef(const Logic& l, const std::map<std::string, std::string>& aliases,
                     std::vector<std::string>* notes) {
    // The name a reader is to see: the original behind an alias, else the name itself.
    auto shownOf = [&](const std::string& n) -> const std::string& {
        // Returns a reference to the argument or into the aliases, so the argument has to outlive
        // the use of the result.
        auto it = aliases.find(n);
        return it == aliases.end() ? n : it->second;
    };
    auto name = [&](const std::string& n) {
        const std::string& shown = shownOf(n);
        // MEF has no name for it, and no encoding makes one.
        if (shown.empty()) throw UsageError("a gate or event without a name cannot be written as MEF");
        return esc(encodeName(shown));
    };
    // Parameters are written once and referred to, so that a deviate they hold stays one deviate.
    ParamNames params;
    // emplace() keeps the first entry, so when two parameters share a node, all its uses are
    // written with the name that sorts first.
    for (const auto& [n, x] : l.parameters)
        if (x) params.emplace(x.get(), name(n));
    // A spread around a value of 0 is no spread: the value is written alone
    // (a lognormal deviate needs a mean above 0).
    auto value = [&](double v, double ef) {
        if (ef > 1 && v > 0)
            return "<lognormal-deviate><float value=\"" + num(v) + "\"/><float value=\"" + num(ef) +
                   "\"/><float value=\"0.95\"/></lognormal-deviate>";
        return "<float value=\"" + num(v) + "\"/>";
    };
    std::ostringstream o;
    o << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<opsa-mef>\n";
    // This mark is what makes the reader decode the names again; without it "_x20_" would stay in
    // them as text.
    o << "  <attributes><attribute name=\"fta-names\" value=\"escaped\"/></attributes>\n";
    // A reader knows gate G of fault tree F also by the path F.G, and a
    // decoded name may hold a dot: were a name of the model to begin with
    // "F.", it would be taken for such a path (an event "F.G" and the gate G
    // would be one name). The tree takes the title, else the first of
    // title_1, title_2, ... that no name begins with.
    // MEF tells gates and events by name alone: each written name must stand
    // for one of them (a drawing may draw a gate and an event of one name,
    // or give two names one original through its aliases).
    std::set<std::string> names;
    std::map<std::string, std::pair<bool, std::string>> owner;  // written name -> (gate?, name)
    // `gate` is 1 for a gate, 0 for an event and below 0 for a name that is only collected for the
    // prefix test. Parameters are passed that way, since they have their own space of names and
    // may repeat that of an event.
    auto shownName = [&](const std::string& n, int gate) {
        const std::string& shown = shownOf(n);
        names.insert(shown);
        if (gate < 0) return;
        auto [o, fresh] = owner.try_emplace(shown, gate == 1, n);
        // Meeting the same name again with the same kind is no conflict; what is left below is
        // either one name with two kinds or two names shown as one.
        if (fresh || (o->second.first == (gate == 1) && o->second.second == n)) return;
        if (o->second.second == n)
            throw UsageError("\"" + n + "\" names both a gate and an event, which MEF cannot tell apart");
        throw UsageError("\"" + o->second.second + "\" and \"" + n + "\" both stand for \"" + shown +
                         "\", which MEF cannot tell apart");
    };
    // A reader refuses a gate defined in terms of itself, and a drawing may
    // hold one (its comments pass their input on, and may lead back): such
    // logic is refused before it is written.
    {
        // All gates are starts here, whatever l.order says, so a cycle that the top does not reach
        // is found too.
        std::vector<std::string> starts;
        for (const auto& kv : l.gates) starts.push_back(kv.first);
        if (const std::string* again = gateCycle(l.gates, starts).first)
            throw UsageError("gate \"" + *again + "\" is defined in terms of itself, which MEF cannot hold");
    }
    for (const auto& [n, g] : l.gates) shownName(n, 1);
    for (const auto& [n, kind] : l.eventKind) shownName(n, 0);
    for (const auto& [n, f] : l.events) shownName(n, -1);
    for (const auto& [n, x] : l.parameters) shownName(n, -1);
    auto prefixes = [&](const std::string& tree) {
        // In sorted order the names that begin with "F." stand together, directly from the lower
        // bound of "F." on, so one comparison answers for the whole set.
        auto it = names.lower_bound(tree + ".");
        return it != names.end() && it->compare(0, tree.size() + 1, tree + ".") == 0;
    };
    const std::string title = l.title.empty() ? "FT" : l.title;
    std::string tree = title;
    // With the title FT and an event named "FT.A", the tree is written as "FT_1", provided that no
    // name begins with "FT_1." either.
    for (int i = 1; prefixes(tree); ++i) tree = title + "_" + std::to_string(i);
    if (tree != title && notes)
        notes->push_back("the fault tree is named " + tree + ": names of the model begin with \"" + title + ".\"");
    o << "  <define-fault-tree name=\"" << esc(encodeName(tree)) << "\">\n";
    // The top gate first, then the others in their order.
    std::vector<std::string> order{l.top};
    for (const std::string& n : l.order)
        if (n != l.top) order.push_back(n);
    // Gates made by the reader outside the definitions (the members of
    // common-cause groups) after them.
    std::set<std::string> listed(order.begin(), order.end());
    for (const auto& [n, g] : l.gates)
        if (!listed.count(n)) order.push_back(n);
    // A gate's formula: its connective over references (a pass-through: the reference alone).
    auto formula = [&](const LogicGate& g, const std::string& pad) {
        // With one input these three operations give the input itself, which is what formula()
        // makes of a bare reference. Other operations keep their element, since a negation, for
        // one, changes the value of a single input.
        const bool pass = (g.op == LogicGate::Or || g.op == LogicGate::And || g.op == LogicGate::Null) && g.inputs.size() == 1;
        std::string op = opName(g.op);
        if (!pass) {
            o << pad << "<" << op;
            if (g.op == LogicGate::AtLeast) o << " min=\"" << g.k << "\"";
            if (g.op == LogicGate::Cardinality) o << " min=\"" << g.k << "\" max=\"" << g.kMax << "\"";
            o << ">\n";
        }
        const std::string in = pass ? pad : pad + "  ";
        for (const Ref& r : g.inputs) {
            if (r.type == Ref::Constant) {
                o << in << "<constant value=\"" << r.name << "\"/>\n";
                continue;
            }
            const char* tag = r.type == Ref::Gate ? "gate" : r.type == Ref::House ? "house-event" : "basic-event";
            o << in << "<" << tag << " name=\"" << name(r.name) << "\"/>\n";
        }
        if (!pass) o << pad << "</" << op << ">\n";
    };
    // The hypotheses of substitutions are written in their substitution.
    std::set<std::string> hypotheses;
    for (const Substitution& s : l.substitutions) hypotheses.insert(s.hypothesis);
    for (const std::string& n : order) {
        if (hypotheses.count(n)) continue;
        o << "    <define-gate name=\"" << name(n) << "\">\n";
        formula(l.gates.at(n), "      ");
        o << "    </define-gate>\n";
    }
    for (const Substitution& s : l.substitutions) {
        o << "    <define-substitution";
        if (!s.name.empty()) o << " name=\"" << esc(encodeName(s.name)) << "\"";
        // The type is not a name: the reader compares it as plain text, so it gets XML escaping
        // but not the name encoding.
        if (!s.type.empty()) o << " type=\"" << esc(s.type) << "\"";
        o << ">\n      <hypothesis>\n";
        formula(l.gates.at(s.hypothesis), "        ");
        o << "      </hypothesis>\n";
        if (!s.source.empty()) {
            o << "      <source>";
            for (const std::string& e : s.source) o << "<basic-event name=\"" << name(e) << "\"/>";
            o << "</source>\n";
        }
        o << "      <target>";
        for (const Ref& r : s.target)
            if (r.type == Ref::Constant) o << "<constant value=\"" << r.name << "\"/>";
            else o << "<basic-event name=\"" << name(r.name) << "\"/>";
        o << "</target>\n    </define-substitution>\n";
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
        // The expression goes first because the Failure beside it may be just an approximation,
        // with the law and its spread reduced to one number. The Failure serves events that have
        // no expression.
        if (auto x = l.probability.find(n); x != l.probability.end() && x->second) {
            o << exprXml(*x->second, params);  // a model's own expression, as read
        } else if (it == l.events.end()) {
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
                // The repair rate is 1/tau, so a tau of 0 has none to give, and the event is
                // written with the law of a component without repair. The first form is the
                // inverse of what failureOf() reads: a GLM with gamma 0.
                if (f.tau > 0)
                    o << "<GLM><float value=\"0\"/>" << value(f.lambda, f.efLambda) << value(1.0 / f.tau, f.efTau)
                      << "<system-mission-time/></GLM>";
                else
                    o << "<exponential>" << value(f.lambda, f.efLambda) << "<system-mission-time/></exponential>";
                break;
            case MFrequency:
                // The repair rate of 1e+15 means a mean down time of 1e-15, so the event
                // contributes its frequency and next to no unavailability.
                if (notes) notes->push_back("frequency event " + n + " written as GLM with a negligible down time");
                o << "<label>frequency event</label><GLM><float value=\"0\"/>" << value(f.freq, f.efFreq)
                  << "<float value=\"1e+15\"/><system-mission-time/></GLM>";
                break;
            case MTested: {
                // With lambda = 1e-4 and a test interval of 1000, x is 0.1 and the mean 0.05 * (1
                // - 0.0333) = 0.04833, against 0.04837 in full. The short form also covers x = 0,
                // where the full one would divide by zero.
                float x = f.lambda * f.test;
                // The mean of 1 - e^-lambda.t over a test interval, 1 - (1 - e^-x)/x,
                // to its second term where that holds (x up to 1); in full
                // beyond, where the two terms turn negative; at most 1.
                float mean = x <= 1 ? 0.5f * x * (1 - x * (1.0f / 3.0f)) : 1 - (1 - std::exp(-x)) / x;
                // The duration of the test raises the mean by 2 tau / test: a tau of 5 in an
                // interval of 1000 gives a factor of 1.01, so 0.04833 becomes 0.04882. The minimum
                // keeps the result a probability.
                float d = std::min(1.0f, mean * (1 + 2 * f.tau / f.test));
                float efd = f.efLambda * (1 + 2 * f.efTau * f.tau / f.test);
                if (notes) notes->push_back("tested event " + n + " written as its mean unavailability");
                o << "<label>periodically tested: lambda " << num(f.lambda) << ", test interval " << num(f.test)
                  << ", duration " << num(f.tau) << "</label>" << value(d, efd);
                break;
            }
            case MHouse:
                // A basic event that carries a house state is written as certain or impossible,
                // since its element has to hold a number.
                o << "<float value=\"" << (f.houseState() ? 1 : 0) << "\"/>";
                break;
            default: o << "<float value=\"0\"/>";
            }
        }
        o << "</define-basic-event>\n";
    }
    // A parameter that shares its node with an earlier one is left out, as its uses already bear
    // the other name. Passing the node as `self` makes exprXml() write the body and not a
    // reference of the parameter to itself.
    for (const auto& [n, x] : l.parameters)
        if (x && params.at(x.get()) == name(n))
            o << "    <define-parameter name=\"" << name(n) << "\">" << exprXml(*x, params, x.get()) << "</define-parameter>\n";
    o << "  </model-data>\n";
    for (const Alignment& a : l.alignments) {
        o << "  <define-alignment name=\"" << esc(encodeName(a.name)) << "\">\n";
        for (const Phase& ph : a.phases) {
            // Written with exact(), so the fractions read back unchanged and the sum checked by
            // alignment() stays the same.
            o << "    <define-phase name=\"" << esc(encodeName(ph.name)) << "\" time-fraction=\"" << exact(ph.timeFraction)
              << "\">\n";
            for (const auto& [h, state] : ph.houseEvents)
                o << "      <set-house-event name=\"" << name(h) << "\"><constant value=\"" << (state ? "true" : "false")
                  << "\"/></set-house-event>\n";
            // No `self` is passed here: a value that is the node of a parameter is written as a
            // reference and so keeps sharing its deviate.
            for (const auto& [n, x] : ph.parameters)
                o << "      <set-parameter name=\"" << name(n) << "\">" << exprXml(*x, params) << "</set-parameter>\n";
            for (const auto& [e, x] : ph.basicEvents)
                o << "      <set-basic-event name=\"" << name(e) << "\">" << exprXml(*x, params) << "</set-basic-event>\n";
            o << "    </define-phase>\n";
        }
        o << "  </define-alignment>\n";
    }
    o << "</opsa-mef>\n";
    return o.str();
}

}  // namespace fth
