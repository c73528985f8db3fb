// Cut set identification of the shared published models (read from
// aralia/ in the folder $FTENGINE_MODELS names, else ../shared/models, when
// present) through cCutIdentific and the literal reference.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "cutsets/Zcutset.h"
#include "ftengine/ftengine.h"
#include "fthost/Host.h"
#include "fthost/ModelFile.h"
#include "identify_either.h"
#include "model/Tables.h"

namespace {

// The published models: the folder $FTENGINE_MODELS names, else
// ../shared/models beside the source tree.
std::string modelsDir() {
    const char* env = std::getenv("FTENGINE_MODELS");
    return env && *env ? std::string(env) : std::string(FT_SOURCE_DIR) + "/../shared/models";
}

const std::string kDir = modelsDir() + "/aralia";

struct Model {
    std::string name, file;
    int16_t order = 0;
    std::unique_ptr<fth::Host> host;
};

// The model laid out into a drawing and installed as the current host.
void open(Model& m) {
    if (!m.host) {
        m.host = std::make_unique<fth::Host>();
        m.host->drawing = fth::loadModel(kDir + "/" + m.file);
    }
    m.host->install(&cRegisterCallBacks);
}

void identify(benchmark::State& state, Model* m, bool literal) {
    open(*m);
    int16_t top = m->host->names.number(m->host->drawing.topGate());
    int16_t status = 0;
    // Longest stretch without a CheckCancel poll, from the call to the last poll.
    using clock = std::chrono::steady_clock;
    clock::time_point last;
    double gap = 0;
    m->host->onCheckCancel = [&] {
        const clock::time_point now = clock::now();
        gap = std::max(gap, std::chrono::duration<double, std::milli>(now - last).count());
        last = now;
        return int16_t(0);
    };
    for (auto _ : state) {
        last = clock::now();
        status = cst::identifyStatus(literal, m->order, 0, top);
        benchmark::DoNotOptimize(status);
    }
    state.counters["status"] = status;
    state.counters["cutsets"] = m->host->stored.ncutset;
    state.counters["pollgap_ms"] = gap;
    if (!literal) {
        state.counters["nodes"] = ft::ZNODESUSED();
        state.counters["steps"] = ft::ZSTEPSUSED();
    }
}

// The literal walk needs seconds to minutes on several of these models; run
// its benchmarks with --benchmark_filter=Reference.
struct Registrar {
    Registrar() {
        std::ifstream in(kDir + "/expected.json");
        if (!in) return;
        nlohmann::json list = nlohmann::json::parse(in, nullptr, false);
        if (!list.is_array()) return;
        for (const auto& e : list) {
            Model* m = new Model{e.value("model", ""), e.value("file", ""), int16_t(e.value("order", 1)), nullptr};
            if (!std::filesystem::exists(kDir + "/" + m->file)) continue;
            benchmark::RegisterBenchmark(("BM_Model/" + m->name).c_str(), identify, m, false)
                ->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark(("BM_ModelReference/" + m->name).c_str(), identify, m, true)
                ->Unit(benchmark::kMillisecond);
        }
    }
} registrar;

}  // namespace
