// Benchmark of the uncertainty analysis: 2000 lognormal samples of Qo(t) on a
// store of 2000 random cut sets over 300 events, every event uncertain.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "TestHost.h"
#include "cutsets/MODLIB.h"
#include "cutsets/ifCutIO.h"
#include "ftengine/ftengine.h"
#include "model/Tables.h"
#include "quant/IFSET.h"
#include "bench_engine.h"
#include "test_cut_store.h"

namespace {

void setup(int nev, int ncut) {
    bx::freshEngine();
    ft::SETEXACT(0, 0.0f);
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    ft::NBASIC = int16_t(nev);
    for (int i = 1; i <= nev; ++i) {
        ft::DPAR(i) = 10.0f * unit(rng);
        ft::LAMBDA(i) = 1.0e-3f * unit(rng);
        ft::EFACT(1, i) = 1.0f + 4.0f * unit(rng);
        ft::EFACT(2, i) = 1.0f + 9.0f * unit(rng);
    }
    // Cut sets of order 1 to 3, sorted by order, codes ascending.
    qt::setStore(qt::randomCuts(rng, nev, ncut, 1, 3));
}

void BM_Uncertainty2000(benchmark::State& state) {
    setup(300, 2000);
    const int16_t n = 2000;
    std::vector<float> samples(n), levels(13), values(13);
    float mean, var, sd, mn, mx;
    for (auto _ : state) {
        int16_t seed = 1;
        const int16_t r = cUncertainty(100.0f, n, &seed, &mean, &var, &sd, &mn, &mx,
                                       levels.data(), values.data(), samples.data());
        if (r != 500) state.SkipWithError("cUncertainty failed");
        benchmark::DoNotOptimize(samples.data());
        th::host().calls.clear();
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_Uncertainty2000)->Unit(benchmark::kMillisecond);

}  // namespace
