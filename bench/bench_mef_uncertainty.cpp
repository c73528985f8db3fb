// Uncertainty of shared Aralia models read from the Open-PSA MEF: every
// basic event a lognormal deviate (mean 0.01, error factor 3), 10^5
// samples, each the exact top probability from libftwhole's diagram; the
// batch path (compiled expressions, the diagram's program over a batch of
// samples) beside the literal per-sample path it replaces.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <thread>

#include "fthost/Mef.h"
#include "fthost/MefWhole.h"

namespace {

const std::string kDir = std::string(FT_SOURCE_DIR) + "/../shared/models/aralia/";

fth::Logic uncertainModel(const std::string& name) {
    fth::Logic l = fth::readMef(kDir + name);
    for (auto& [event, kind] : l.eventKind) {
        if (kind != "basic") continue;
        auto d = std::make_shared<fth::Expr>();
        d->op = fth::Expr::Lognormal;
        d->args = {fth::Expr::constant(0.01), fth::Expr::constant(3), fth::Expr::constant(0.95)};
        d->slot = static_cast<int>(l.deviates.size());
        l.deviates.push_back(d);
        l.probability[event] = d;
    }
    return l;
}

void MefUncertainty(benchmark::State& state, const std::string& file, bool reference) {
    if (!std::filesystem::exists(kDir + file)) {
        state.SkipWithError("the shared models are not there");
        return;
    }
    fth::Logic l = uncertainModel(file);
    const int threads = static_cast<int>(state.range(0));
    for (auto _ : state) {
        fth::UncertaintyResult r = reference ? fth::wholeUncertaintyReference(l, 0, 100000, 1, threads)
                                             : fth::wholeUncertainty(l, 0, 100000, 1, threads);
        benchmark::DoNotOptimize(r.mean);
    }
    state.counters["events"] = static_cast<double>(l.deviates.size());
}

// Trees of 90 to 300 basic events, edf9201 first; the literal path only
// on those whose diagram is small (it takes 0.3 ms a sample on 10^5 nodes).
struct Published {
    const char* name;
    bool reference;
};
const Published kModels[] = {{"edf9201", true},  {"edf9205", true},   {"isp9601", true}, {"ftr10", true},
                             {"das9201", true},  {"isp9603", true},   {"das9208", false}, {"edfpa15r", false},
                             {"elf9601", false}, {"edfpa15b", false}, {"das9207", false}};

const bool kRegistered = [] {
    for (const Published& m : kModels) {
        const std::string file = std::string(m.name) + ".xml";
        benchmark::RegisterBenchmark((std::string("MefUncertainty/") + m.name).c_str(),
                                     [file](benchmark::State& s) { MefUncertainty(s, file, false); })
            ->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
        if (m.reference)
            benchmark::RegisterBenchmark((std::string("MefUncertaintyReference/") + m.name).c_str(),
                                         [file](benchmark::State& s) { MefUncertainty(s, file, true); })
                ->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
    }
    return true;
}();

}  // namespace
