// Fuzz target: the input bytes read as a JSON drawing, an Open-PSA MEF model
// (one file, or several split at a marker line, laid out into pages) and a
// cut set file, the way fta opens and converts them, with every write read
// back and compared: the JSON drawing field by field, the MEF export gate by
// gate, the cut set file record by record. Files live in memory only.
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <pugixml.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "fthost/CutsetFile.h"
#include "fthost/Host.h"
#include "fthost/JsonDrawing.h"
#include "fthost/Layout.h"
#include "fthost/Mef.h"

using namespace fth;

namespace {

[[noreturn]] void broken(const char* what, const std::string& detail) {
    std::fprintf(stderr, "fuzz_models: %s: %s\n", what, detail.c_str());
    std::abort();
}

// A file in memory, reached by a path like any other (the readers take paths).
struct MemFile {
    int fd;
    std::string path;
    explicit MemFile(const char* name) : fd(memfd_create(name, 0)) {
        if (fd < 0) broken("memfd_create", std::strerror(errno));
        path = "/proc/self/fd/" + std::to_string(fd);
    }
    void put(const std::string& text) const {
        if (ftruncate(fd, 0) != 0 || pwrite(fd, text.data(), text.size(), 0) != ssize_t(text.size()))
            broken("memory file", std::strerror(errno));
    }
};

bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// "" when the two failure records carry the same data.
std::string failureDiff(const Failure& a, const Failure& b) {
    const float fa[] = {a.lambda, a.efLambda, a.tau, a.efTau, a.freq, a.efFreq, a.test, a.q, a.efQ};
    const float fb[] = {b.lambda, b.efLambda, b.tau, b.efTau, b.freq, b.efFreq, b.test, b.q, b.efQ};
    for (int i = 0; i < 9; ++i)
        if (!sameBits(fa[i], fb[i])) return "parameter " + std::to_string(i) + " " + std::to_string(fa[i]) + " / " + std::to_string(fb[i]);
    if (a.type != b.type) return "type";
    if (a.code != b.code) return "code";
    if (a.description != b.description) return "description";
    if (a.status != b.status) return "status";
    return "";
}

// "" when a drawing read back from its JSON is the drawing written.
std::string drawingDiff(const Drawing& a, const Drawing& b) {
    if (a.title != b.title) return "title";
    if (!sameBits(a.missionTime, b.missionTime)) return "mission time";
    if (a.aliases != b.aliases) return "aliases";
    if (a.pages.size() != b.pages.size()) return "page count";
    for (std::size_t p = 0; p < a.pages.size(); ++p) {
        const Page &x = a.pages[p], &y = b.pages[p];
        const std::string at = "page " + x.id + ": ";
        if (x.id != y.id) return at + "identifier";
        if (x.topName() != y.topName()) return at + "top symbol";
        if (x.symbols.size() != y.symbols.size()) return at + "symbol count";
        for (std::size_t s = 0; s < x.symbols.size(); ++s) {
            const Symbol &u = x.symbols[s], &v = y.symbols[s];
            if (u.number != v.number || u.kind != v.kind || u.name != v.name || u.output != v.output ||
                u.k != v.k || u.field2 != v.field2 || u.field3 != v.field3 || u.text != v.text)
                return at + "symbol " + std::to_string(u.number) + " (" + u.name + ")";
        }
    }
    if (a.events.size() != b.events.size()) return "event count";
    for (const auto& [name, f] : a.events) {
        auto it = b.events.find(name);
        if (it == b.events.end()) return "event " + name + " missing";
        const std::string d = failureDiff(f, it->second);
        if (!d.empty()) return "event " + name + ": " + d;
    }
    return "";
}

// "" when the two logics have the same gates over the same inputs (names of
// `a` through `alias`), the same top and the same kinds of event.
std::string logicDiff(const Logic& a, const Logic& b, const std::map<std::string, std::string>& alias) {
    auto name = [&](const std::string& n) {
        auto it = alias.find(n);
        return it == alias.end() ? n : it->second;
    };
    if (name(a.top) != b.top) return "top " + name(a.top) + " / " + b.top;
    if (a.gates.size() != b.gates.size()) return "gate count";
    for (const auto& [g, x] : a.gates) {
        auto it = b.gates.find(name(g));
        if (it == b.gates.end()) return "gate " + name(g) + " missing";
        const LogicGate& y = it->second;
        // A gate of one input and, or or null is written as that input alone,
        // which reads back as an or of it: the same logic.
        auto op = [](const LogicGate& z) {
            const bool pass = z.op == LogicGate::And || z.op == LogicGate::Or || z.op == LogicGate::Null;
            return pass && z.inputs.size() == 1 ? LogicGate::Or : z.op;
        };
        if (op(x) != op(y) || (x.op == LogicGate::AtLeast && x.k != y.k)) return "gate " + name(g) + ": operator";
        std::multiset<std::pair<int, std::string>> u, v;
        for (const Ref& r : x.inputs) u.insert({r.type, name(r.name)});
        for (const Ref& r : y.inputs) v.insert({r.type, r.name});
        if (u != v) return "gate " + name(g) + ": inputs";
    }
    for (const auto& [e, kind] : a.eventKind) {
        auto it = b.eventKind.find(name(e));
        if (it == b.eventKind.end() || it->second != kind) return "event " + name(e) + ": kind";
    }
    return "";
}

// What the engine reads of a drawing: the page list and every page, into
// buffers of the sizes the callback interface gives.
void readAsEngine(const Drawing& d) {
    Host h;
    h.drawing = d;
    h.install(nullptr);
    const Host::Callbacks& cb = Host::callbacks();
    int16_t count = 0, kinds[200];
    char ids[5 * 200], tops[17 * 200];
    cb.getTreeInfo(&count, ids, tops, kinds);
    for (int i = 0; i < count; ++i) {
        char names[17 * 50];
        int16_t n = 0, numbers[50], f2[50], f3[50], kd[50], out[50], kv[50];
        cb.getPage(ids + 5 * i, &n, names, numbers, f2, f3, kd, out, kv);
    }
}

// A drawing as fta uses it once loaded: its top gate, its logic, and both
// exports of `fta convert`, each read back and compared with what was written.
void useDrawing(const Drawing& d, const char* origin) {
    (void)d.topGate();
    const std::string json = writeJsonDrawing(d);
    try {
        const Drawing back = parseJsonDrawing(json, "written.json");
        const std::string diff = drawingDiff(d, back);
        if (!diff.empty()) broken(origin, "the written drawing reads back otherwise: " + diff);
        if (writeJsonDrawing(back) != json) broken(origin, "the drawing read back is written otherwise");
    } catch (const UsageError& e) {
        broken(origin, std::string("the written drawing does not read back: ") + e.what());
    }
    readAsEngine(d);
    Logic l;
    try {
        l = logicOfDrawing(d);
    } catch (const UsageError&) {
        return;
    }
    std::vector<std::string> notes;
    std::string xml;
    try {
        xml = writeMef(l, d.aliases, &notes);
    } catch (const UsageError&) {
        return;  // a logic MEF cannot express is refused, not written
    }
    // A gate drawn without inputs, or a k-out-of-n gate of fewer than k, is
    // exported as a formula MEF has not; such a drawing fails verification
    // anyway, so it is not read back.
    for (const auto& [g, x] : l.gates)
        if (x.inputs.empty() || (x.op == LogicGate::AtLeast && x.k > int(x.inputs.size()))) return;
    try {
        const Logic back = parseMef(xml, "written.xml");
        const std::string diff = logicDiff(l, back, d.aliases);
        if (!diff.empty()) broken(origin, "the exported MEF reads back otherwise: " + diff);
    } catch (const UsageError& e) {
        broken(origin, std::string("the exported MEF does not read back: ") + e.what());
    }
}

void drawingInput(const std::string& text) {
    Drawing d;
    try {
        d = parseJsonDrawing(text, "in.json");
    } catch (const UsageError&) {
        return;
    }
    useDrawing(d, "json drawing");
}

void layOut(Logic l) {
    // The default top, and (as with --top) the last gate defined.
    std::vector<std::string> tops{l.top};
    if (!l.order.empty() && l.order.back() != l.top) tops.push_back(l.order.back());
    for (const std::string& top : tops) {
        l.top = top;
        Drawing d;
        std::vector<std::string> notes;
        try {
            d = layoutLogic(l, &notes);
        } catch (const UsageError&) {
            continue;
        }
        useDrawing(d, "mef layout");
    }
}

// The first attributes element of the root of a MEF text, as XML ("" when
// it has none): it says how the file's names are written, and a file cut
// out of the text takes it along.
std::string rootAttributes(const std::string& text) {
    pugi::xml_document doc;
    if (!doc.load_buffer(text.data(), text.size())) return "";
    pugi::xml_node a = doc.document_element().child("attributes");
    if (!a) return "";
    std::ostringstream o;
    a.print(o, "", pugi::format_raw);
    return o.str();
}

// A line that starts the next file of a model given in several files.
const char kNextFile[] = "<!-- next file -->";

void mefInput(const std::string& text) {
    std::vector<MefFile> files;
    for (std::size_t at = 0;;) {
        const std::size_t next = text.find(kNextFile, at);
        files.push_back({"in" + std::to_string(files.size() + 1) + ".xml", text.substr(at, next - at)});
        if (next == std::string::npos || files.size() == 8) break;
        at = next + sizeof kNextFile - 1;
    }
    Logic l;
    try {
        l = files.size() == 1 ? parseMef(text, "in.xml") : parseMef(files);
    } catch (const UsageError&) {
        return;
    }
    // One file whose data part moves into a second file reads as the same model.
    const std::size_t from = text.find("<model-data>"), to = text.find("</model-data>");
    if (files.size() == 1 && from != std::string::npos && to != std::string::npos && from < to) {
        const std::size_t end = to + std::strlen("</model-data>");
        const std::vector<MefFile> split{{"tree.xml", text.substr(0, from) + text.substr(end)},
                                         {"data.xml", "<opsa-mef>" + rootAttributes(text) +
                                                          text.substr(from, end - from) + "</opsa-mef>"}};
        try {
            const Logic two = parseMef(split);
            const std::string diff = logicDiff(l, two, {});
            if (!diff.empty()) broken("mef in two files", diff);
            for (const auto& [e, f] : l.events) {
                auto it = two.events.find(e);
                if (it == two.events.end() || !failureDiff(f, it->second).empty())
                    broken("mef in two files", "event " + e + ": data");
            }
        } catch (const UsageError&) {
            // The cut is made in the text: it may land inside a comment or a
            // quoted value, where it leaves broken XML.
        }
    }
    layOut(l);
}

bool sameRecord(const CutSetRecord& a, const CutSetRecord& b) {
    return a.order == b.order && a.passes == b.passes && a.top == b.top && a.ncutset == b.ncutset &&
           a.ntree == b.ntree && a.ngate == b.ngate && a.nbasic == b.nbasic && a.nextmod == b.nextmod &&
           a.nextnode == b.nextnode && a.gatepos == b.gatepos && a.tree == b.tree && a.namel1 == b.namel1 &&
           a.namel2 == b.namel2 && a.modhead == b.modhead && a.nodetype == b.nodetype &&
           a.nodedown == b.nodedown && a.nodenext == b.nodenext;
}

void cutsetInput(const std::string& text) {
    static const MemFile in("fuzz_models_in"), out("fuzz_models_out");
    in.put(text);
    CutSetRecord r;
    NameTable names;
    std::string model;
    try {
        loadCutsets(in.path, r, names, &model);
    } catch (const UsageError&) {
        return;
    }
    // A record that loads lies within the tables: every cut set's events can be read.
    for (int c = 1; c <= r.ncutset; ++c)
        for (int16_t code : r.cutSet(c)) (void)code;
    // Written again and reloaded, it is the same record with the same names.
    CutSetRecord back;
    NameTable backNames;
    std::string backModel;
    try {
        saveCutsets(out.path, r, names, model);
        loadCutsets(out.path, back, backNames, &backModel);
    } catch (const UsageError& e) {
        broken("cut set file", std::string("the record written does not read back: ") + e.what());
    }
    if (!sameRecord(r, back)) broken("cut set file", "the record reads back otherwise");
    if (names.all() != backNames.all() || model != backModel)
        broken("cut set file", "the names or the model read back otherwise");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    drawingInput(text);
    mefInput(text);
    cutsetInput(text);
    return 0;
}
