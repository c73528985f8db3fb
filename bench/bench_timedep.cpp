// Benchmarks of the time-dependent analysis: the time integration over a
// large store of rare cut sets and over a store of likely ones (pair
// correction), and the top event frequency at one time point.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "TestHost.h"
#include "cutsets/MODLIB.h"
#include "cutsets/ifCutIO.h"
#include "ftengine/ftengine.h"
#include "model/Tables.h"
#include "quant/IFSET.h"
#include "timedep/Ifr0int.h"
#include "bench_engine.h"
#include "test_cut_store.h"

namespace {

using qt::randomCuts;
using qt::setStore;

// nev repairable events with rates around rate and down times around 24.
void setup(int nev, float rate, int ncut, int lo, int hi) {
    bx::freshEngine();
    ft::SETEXACT(0, 0.0f);
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> unit(0.5f, 1.5f);
    ft::NBASIC = int16_t(nev);
    for (int i = 1; i <= nev; ++i) {
        ft::LAMBDA(i) = rate * unit(rng);
        ft::DPAR(i) = 24.0f * unit(rng);
    }
    setStore(randomCuts(rng, nev, ncut, lo, hi));
}

std::vector<float> times(211), rel(211);

// Rare cut sets: the first-order estimate holds, no pair correction.
void BM_R0IntRare(benchmark::State& state) {
    setup(400, 1.0e-4f, int(state.range(0)), 2, 4);
    float e = 0, m = 0, ri = 0;
    for (auto _ : state) {
        const int32_t rc = cR0Int(8760.0f, 100, 1.0f, &e, &m, &ri, times.data(), rel.data());
        if (rc != 700) state.SkipWithError("cR0Int failed");
        benchmark::DoNotOptimize(ri);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0) * 109);
}
BENCHMARK(BM_R0IntRare)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);

// Likely cut sets: every cut set takes the pair correction, from the totals
// (second argument 0) or by the literal pair sum (1, the reference).
void BM_R0IntPairCorrection(benchmark::State& state) {
    setup(60, 0.05f, int(state.range(0)), 1, 2);
    ft::R0PAIRLITERAL = state.range(1) != 0;
    float e = 0, m = 0, ri = 0;
    for (auto _ : state) {
        const int32_t rc = cR0Int(100.0f, 10, 1.0f, &e, &m, &ri, times.data(), rel.data());
        if (rc != 700) state.SkipWithError("cR0Int failed");
        benchmark::DoNotOptimize(ri);
    }
    ft::R0PAIRLITERAL = false;
    state.SetItemsProcessed(state.iterations() * state.range(0) * 19);
}
BENCHMARK(BM_R0IntPairCorrection)
    ->ArgsProduct({{100, 400}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

// Likely cut sets at the largest grid (202 steps, 211 points): 60 events give
// at most 1830 cut sets of orders 1 and 2, so 120 events with orders 1 to 3.
void BM_R0IntPairCorrectionFullGrid(benchmark::State& state) {
    setup(120, 0.05f, int(state.range(0)), 1, 3);
    float e = 0, m = 0, ri = 0;
    for (auto _ : state) {
        const int32_t rc = cR0Int(100.0f, 202, 1.0f, &e, &m, &ri, times.data(), rel.data());
        if (rc != 700) state.SkipWithError("cR0Int failed");
        benchmark::DoNotOptimize(ri);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0) * 211);
}
BENCHMARK(BM_R0IntPairCorrectionFullGrid)->Arg(1000)->Arg(5500)->Unit(benchmark::kMillisecond);

void BM_FreqTop(benchmark::State& state) {
    setup(400, 1.0e-4f, int(state.range(0)), 2, 4);
    float f = 0;
    for (auto _ : state) {
        if (cFreqTop(1000.0f, &f) != 800) state.SkipWithError("cFreqTop failed");
        benchmark::DoNotOptimize(f);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FreqTop)->Arg(1000)->Arg(5000)->Unit(benchmark::kMicrosecond);

}  // namespace
