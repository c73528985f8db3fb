// Fuzz target: the input bytes read as a JSON drawing, an Open-PSA MEF model
// (laid out into pages) and a cut set file, the way fta opens and converts them.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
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
// exports of `fta convert`; the JSON written must read back.
void useDrawing(const Drawing& d, const char* origin) {
    (void)d.topGate();
    std::string json = writeJsonDrawing(d);
    try {
        Drawing back = parseJsonDrawing(json, "written.json");
        if (back.pages.size() != d.pages.size() || back.events.size() != d.events.size())
            broken(origin, "the written drawing reads back with other pages or events");
    } catch (const UsageError& e) {
        broken(origin, std::string("the written drawing does not read back: ") + e.what());
    }
    readAsEngine(d);
    try {
        Logic l = logicOfDrawing(d);
        std::vector<std::string> notes;
        std::string xml = writeMef(l, d.aliases, &notes);
        try {
            (void)parseMef(xml, "written.xml");
        } catch (const UsageError&) {
        }
    } catch (const UsageError&) {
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

void mefInput(const std::string& text) {
    Logic l;
    try {
        l = parseMef(text, "in.xml");
    } catch (const UsageError&) {
        return;
    }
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

void cutsetInput(const std::string& text) {
    // The reader takes a file: one per process, so that parallel jobs do not share it.
    static const std::string file = [] {
        const char* dir = std::getenv("TMPDIR");
        return std::string(dir && *dir ? dir : "/tmp") + "/fuzz_models_" + std::to_string(getpid()) + ".cut";
    }();
    // Registered after the name exists, so it runs before the name is destroyed.
    static const bool removed = std::atexit([] { std::remove(file.c_str()); }) == 0;
    (void)removed;
    {
        std::ofstream o(file, std::ios::binary | std::ios::trunc);
        o << text;
    }
    CutSetRecord r;
    NameTable names;
    std::string model;
    try {
        loadCutsets(file, r, names, &model);
    } catch (const UsageError&) {
        return;
    }
    // A record that loads lies within the tables: every cut set's events can be read.
    for (int c = 1; c <= r.ncutset; ++c)
        for (int16_t code : r.cutSet(c)) (void)code;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    drawingInput(text);
    mefInput(text);
    cutsetInput(text);
    return 0;
}
