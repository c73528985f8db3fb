// Benchmarks of the quantification: the unavailability list over 200 time
// points on a large store (upper bound), and ERAC to completion near its limits.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "TestHost.h"
#include "cutsets/MODLIB.h"
#include "cutsets/ifCutIO.h"
#include "ftengine/ftengine.h"
#include "model/Tables.h"
#include "quant/Erac.h"
#include "quant/IFQ0.h"
#include "quant/IFSET.h"
#include "quant/Q0LIB.h"
#include "bench_engine.h"
#include "test_cut_store.h"

namespace {

using qt::randomCuts;
using qt::setStore;

void setup(int nev) {
    bx::freshEngine();
    std::mt19937 rng(99);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    ft::NBASIC = int16_t(nev);
    for (int e = 1; e <= nev; ++e) {
        switch (e % 3) {
            case 0: ft::DPAR(e) = unit(rng) * 1e-2f; ft::LAMBDA(e) = 0.0f; break;
            case 1: ft::DPAR(e) = 0.0f; ft::LAMBDA(e) = unit(rng) * 1e-4f; break;
            default: ft::DPAR(e) = 1.0f + 24.0f * unit(rng); ft::LAMBDA(e) = unit(rng) * 1e-3f; break;
        }
    }
}

// cq0List, upper-bound mode, 200 time points on about 5000 cut sets.
void BM_Q0ListUpperBound(benchmark::State& state) {
    setup(1000);
    std::mt19937 rng(1);
    setStore(randomCuts(rng, 1000, int(state.range(0)), 1, 4));
    ft::SETEXACT(0, 0.0f);
    std::vector<float> times(200), lower(200), upper(200), gap(200), q(200);
    for (int i = 0; i < 200; ++i) times[i] = 50.0f * float(i);
    for (auto _ : state) {
        const int32_t r = cq0List(200, times.data(), lower.data(), upper.data(), gap.data(), q.data());
        benchmark::DoNotOptimize(r);
        benchmark::DoNotOptimize(q.data());
    }
    state.counters["cutsets"] = double(ft::NCUTSET);
    state.counters["points/s"] = benchmark::Counter(200.0, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_Q0ListUpperBound)->Arg(5000)->Unit(benchmark::kMillisecond);

// One ERAC evaluation at tolerance 0 on nvar variables and ncut shared cut sets.
void BM_EracToleranceZero(benchmark::State& state) {
    const int nvar = int(state.range(0));
    const int ncut = int(state.range(1));
    setup(nvar);
    std::mt19937 rng(2);
    setStore(randomCuts(rng, nvar, ncut, 2, 3));
    int16_t st = 0;
    ft::PCUTERAC(st);
    if (st != 0) {
        state.SkipWithError("preparation failed");
        return;
    }
    ft::PREPQI(1000.0f);
    ft::PREP64QI();
    const double ub = ft::Q0SYS();
    double value = 0.0;
    for (auto _ : state) {
        double qub = ub;
        value = ft::AVEN(qub, 0.0, st);
        benchmark::DoNotOptimize(value);
    }
    if (st != 0) state.SkipWithError("ERAC did not complete");
    state.counters["vars"] = double(ft::NVAR64);
    state.counters["cutsets"] = double(ft::NCUT64);
    state.counters["q/ub"] = value / ub;
}
BENCHMARK(BM_EracToleranceZero)
    ->Args({40, 100})
    ->Args({60, 200})
    ->Args({60, 300})
    ->Args({64, 400})
    ->Unit(benchmark::kMillisecond);

}  // namespace
