// Benchmark of the simulation of top event histories: repairable events under
// a few hundred cut sets of order 2 and 3, many transitions per history.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "TestHost.h"
#include "cutsets/MODLIB.h"
#include "cutsets/ifCutIO.h"
#include "ftengine/ftengine.h"
#include "model/Tables.h"
#include "bench_engine.h"
#include "test_cut_store.h"

namespace {

// ncut distinct cut sets of order 2..3 over events 1..nev, sorted by order.
void setup(int nev, int ncut) {
    bx::freshEngine();
    std::mt19937 rng(7);
    ft::NBASIC = int16_t(nev);
    for (int i = 1; i <= nev; ++i) {
        ft::LAMBDA(i) = 1e-3f * float(1 + rng() % 10);
        ft::DPAR(i) = float(5 + rng() % 20);
    }
    qt::setStore(qt::randomCuts(rng, nev, ncut, 2, 3));
}

void BM_R0Sim(benchmark::State& st) {
    setup(100, int(st.range(0)));
    float out[10], rt[16], rel[16], fr[21];
    int16_t counts[21], noTop = 0;
    for (auto _ : st) {
        int16_t seed = 11;
        const int32_t rc = cR0Sim(1000.0f, 50, &seed, &out[0], &out[1], &out[2], &out[3],
                                  &out[4], &out[5], &out[6], &out[7], &out[8], &out[9], rt,
                                  rel, counts, fr, &noTop);
        if (rc != 600) st.SkipWithError("cR0Sim failed");
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_R0Sim)->Arg(100)->Arg(500)->Unit(benchmark::kMillisecond);

}  // namespace
