// Benchmarks of the quantification: the unavailability list over 200 time
// points on a large store (upper bound), and ERAC to completion near its limits.
#include <benchmark/benchmark.h>

#include <cmath>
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

// How an exact evaluation runs: AVEN as every caller does, with the decision
// diagram built anew each time (as after new cut sets), or the state
// decomposition alone (the reference), or the count without nodes alone.
enum EracWay { KEPT = 0, BUILT = 1, SPLIT = 2, COUNTED = 3 };

// ERAC at tolerance 0 on the prepared store, the given way.
void eracLoop(benchmark::State& state, int way) {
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
    if (way == COUNTED) ft::ERACLIMITS.nodes = 2;
    for (auto _ : state) {
        double qub = ub;
        if (way == BUILT || way == COUNTED) ft::BDDDROP();
        value = way == SPLIT ? ft::AVENSPLIT(qub, 0.0, st) : ft::AVEN(qub, 0.0, st);
        benchmark::DoNotOptimize(value);
    }
    ft::ERACLIMITS.nodes = ft::MAXBDD;
    if (st != 0) state.SkipWithError("ERAC did not complete");
    state.counters["vars"] = double(ft::NVAR64);
    state.counters["cutsets"] = double(ft::NCUT64);
    if (way != SPLIT) state.counters["nodes"] = double(ft::BDDNODES());
    state.counters["q/ub"] = value / ub;
}

// nvar variables and ncut shared cut sets of orders 2 and 3.
void BM_EracToleranceZero(benchmark::State& state) {
    const int nvar = int(state.range(0));
    setup(nvar);
    std::mt19937 rng(2);
    setStore(randomCuts(rng, nvar, int(state.range(1)), 2, 3));
    eracLoop(state, int(state.range(2)));
}
BENCHMARK(BM_EracToleranceZero)
    ->ArgsProduct({{40}, {100}, {KEPT, BUILT, SPLIT}})
    ->ArgsProduct({{60}, {200, 300}, {BUILT, COUNTED}})
    ->ArgsProduct({{64}, {400, 1000, 2250}, {KEPT, BUILT, SPLIT, COUNTED}})
    ->Unit(benchmark::kMillisecond);

// ERAC at tolerance 0 on 64 variables: ncut cut sets of orders 1 to 4 drawn
// with the given seed (the median and the worst over the seeds are the figures).
void BM_EracOrders1To4(benchmark::State& state) {
    const int ncut = int(state.range(0));
    setup(64);
    std::mt19937 rng(unsigned(state.range(1)));
    setStore(randomCuts(rng, 64, ncut, 1, 4));
    eracLoop(state, int(state.range(2)));
    if (ft::NVAR64 != 64) state.SkipWithError("not 64 variables");
}
BENCHMARK(BM_EracOrders1To4)
    ->ArgsProduct({{400, 1000, 2250}, {1, 2, 3, 4, 5}, {BUILT, SPLIT}})
    ->Unit(benchmark::kMillisecond);

// ERAC at tolerance 0 on 64 variables: ncut minimal cut sets (none inside
// another) of orders 1 to 4, an order drawn with weights 1 : 30 : 35 : 34;
// the seed as above.
void BM_EracMinimalOrders1To4(benchmark::State& state) {
    const int ncut = int(state.range(0));
    setup(64);
    std::mt19937 rng(unsigned(state.range(1)));
    const qt::Cuts cuts = qt::minimalStore(rng, ncut, 1, 4, [&] {
        const unsigned r = rng() % 100;
        return r < 1 ? 1 : r < 31 ? 2 : r < 66 ? 3 : 4;
    });
    setStore(cuts);
    eracLoop(state, int(state.range(2)));
    if (ft::NVAR64 != 64) state.SkipWithError("not 64 variables");
}
// These have no structure to follow: neither the diagram nor the graph fits
// and the value is counted, at 400 cut sets in about a second.
BENCHMARK(BM_EracMinimalOrders1To4)
    ->ArgsProduct({{400, 1000, 2250}, {1, 2, 3, 4, 5}, {BUILT}})
    ->Unit(benchmark::kMillisecond);

// ERAC at tolerance 0 on the hard stores: 150..300 minimal cut sets of 2..5
// events over 64 events without structure, one store per seed (the figures
// are the median and the worst over seeds 1..20), the diagram dropped before
// each evaluation as after new cut sets. qt::hardStore draws the number of
// sets uniform in 150..300, then each set's order uniform in 2..5 and its
// events uniform over the 64 (distinct), and rejects a set inside or holding
// an earlier one.
void BM_EracHardStores(benchmark::State& state) {
    setup(64);
    setStore(qt::hardStore(unsigned(state.range(0))));
    eracLoop(state, BUILT);
}
BENCHMARK(BM_EracHardStores)->DenseRange(1, 20)->Unit(benchmark::kMillisecond);

// The same stores with other event values: each of the 64 events a constant
// probability drawn log-uniform in 1e-3..1e-1 (generator seeded 1000 + the
// store's seed). The stores above take the values of setup() at 1000 hours:
// rates and down times drawn uniform, so values up to about 0.1 and some far
// smaller.
void BM_EracHardStoresWideQ(benchmark::State& state) {
    setup(64);
    std::mt19937 rng(1000u + unsigned(state.range(0)));
    std::uniform_real_distribution<double> exponent(-3.0, -1.0);
    for (int e = 1; e <= 64; ++e) {
        ft::DPAR(e) = float(std::pow(10.0, exponent(rng)));
        ft::LAMBDA(e) = 0.0f;
    }
    setStore(qt::hardStore(unsigned(state.range(0))));
    eracLoop(state, BUILT);
}
BENCHMARK(BM_EracHardStoresWideQ)->DenseRange(1, 20)->Unit(benchmark::kMillisecond);

// A tree of cross products: AND(OR(a1..a7), OR(b1..b7), OR(c1..c5, AND(d1, d2),
// AND(d3, d4), AND(d5, d6))): 25 events and 7 x 7 x 8 = 392 cut sets of orders
// 3 and 4, stored by order as the traversal leaves them.
void BM_EracCrossProducts(benchmark::State& state) {
    setup(25);
    qt::Cuts cuts;
    for (int order = 3; order <= 4; ++order)
        for (int a = 1; a <= 7; ++a)
            for (int b = 8; b <= 14; ++b)
                for (int c = 0; c < 8; ++c) {
                    if ((c < 5) != (order == 3)) continue;
                    if (c < 5) cuts.push_back({a, b, 15 + c});
                    else cuts.push_back({a, b, 20 + 2 * (c - 5), 21 + 2 * (c - 5)});
                }
    setStore(cuts);
    eracLoop(state, int(state.range(0)));
    if (ft::NVAR64 != 25 || ft::NCUT64 != 392) state.SkipWithError("not the tree drawn");
}
BENCHMARK(BM_EracCrossProducts)->Arg(KEPT)->Arg(BUILT)->Arg(SPLIT)->Unit(benchmark::kMillisecond);

}  // namespace
