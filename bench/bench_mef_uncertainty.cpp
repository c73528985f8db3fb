// Uncertainty of a shared Aralia model read from the Open-PSA MEF: every
// basic event a lognormal deviate (mean 0.01, error factor 3), 10^5 samples,
// each the exact top probability from libftwhole's diagram.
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

void MefUncertainty(benchmark::State& state, const char* file) {
    if (!std::filesystem::exists(kDir + file)) {
        state.SkipWithError("the shared models are not there");
        return;
    }
    fth::Logic l = uncertainModel(file);
    const int threads = static_cast<int>(state.range(0));
    for (auto _ : state) {
        fth::UncertaintyResult r = fth::wholeUncertainty(l, 0, 100000, 1, threads);
        benchmark::DoNotOptimize(r.mean);
    }
    state.counters["events"] = static_cast<double>(l.deviates.size());
}

}  // namespace

BENCHMARK_CAPTURE(MefUncertainty, isp9603, "isp9603.xml")->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(MefUncertainty, edf9201, "edf9201.xml")->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(MefUncertainty, das9202, "das9202.xml")->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->Iterations(1);
