// Benchmarks of the importance measures on a large store with one module:
// Birnbaum (two top evaluations per event, the memo inside the module),
// Vesely-Fussell and the smallest cut set order over every event.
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

constexpr int NEV = 1000;    // basic events
constexpr int NMODEV = 40;   // the last NMODEV events form module 1
constexpr int NCUTS = 4000;  // cut sets over the other events, some with the module

// Random cut sets of order 1..4 over events 1..NEV - NMODEV, a tenth of them
// with module 1, written contiguously and sorted by order.
void setup() {
    bx::freshEngine();
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    ft::NBASIC = NEV;
    for (int e = 1; e <= NEV; ++e) {
        ft::NAMEL2(e) = int16_t(e);
        ft::DPAR(e) = e % 2 ? unit(rng) * 1e-2f : 0.0f;
        ft::LAMBDA(e) = e % 2 ? 0.0f : unit(rng) * 1e-4f;
    }
    // Module 1 = OR over the last events.
    ft::NODETYPE(1) = 0;
    ft::NODEDOWN(1) = 2;
    ft::NODENEXT(1) = 0;
    for (int k = 0; k < NMODEV; ++k) {
        ft::NODETYPE(k + 2) = 2;
        ft::NODEDOWN(k + 2) = int16_t(NEV - NMODEV + 1 + k);
        ft::NODENEXT(k + 2) = k + 1 < NMODEV ? int16_t(k + 3) : 0;
    }
    ft::MODHEAD(1) = 1;
    ft::NEXTMOD = 2;
    ft::NEXTNODE = int16_t(NMODEV + 2);
    qt::setStore(qt::randomCuts(rng, NEV - NMODEV, NCUTS, 1, 4, [&](std::vector<int>& c) {
        if (c.size() > 1 && rng() % 10u == 0) c.back() = 10001;
    }));
    ft::SETEXACT(0, 0.0f);
}

// Names of the events asked: `count` events spread over the whole range, so
// module events are among them.
std::vector<int16_t> names(int count) {
    std::vector<int16_t> v;
    for (int j = 0; j < count; ++j) v.push_back(int16_t(1 + (j * NEV) / count));
    return v;
}

void BM_Birnbaum(benchmark::State& state) {
    setup();
    std::vector<int16_t> nm = names(int(state.range(0)));
    const int16_t n = int16_t(nm.size());
    std::vector<float> ib(n), q0(n), q1(n);
    for (auto _ : state) {
        const int16_t r = cBirnbaum(1000.0f, n, nm.data(), ib.data(), q0.data(), q1.data());
        benchmark::DoNotOptimize(r);
        benchmark::DoNotOptimize(ib.data());
    }
    state.counters["events/s"] = benchmark::Counter(double(n), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_Birnbaum)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_VeselyFussell(benchmark::State& state) {
    setup();
    std::vector<int16_t> nm = names(NEV);
    std::vector<float> vf(NEV);
    for (auto _ : state) {
        const int16_t r = cVeselyFussell(1000.0f, NEV, nm.data(), vf.data());
        benchmark::DoNotOptimize(r);
        benchmark::DoNotOptimize(vf.data());
    }
    state.counters["events/s"] = benchmark::Counter(double(NEV), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_VeselyFussell)->Unit(benchmark::kMillisecond);

void BM_Smallest(benchmark::State& state) {
    setup();
    std::vector<int16_t> nm = names(NEV);
    std::vector<int16_t> small(NEV);
    for (auto _ : state) {
        const int16_t r = cSmallest(NEV, nm.data(), small.data());
        benchmark::DoNotOptimize(r);
        benchmark::DoNotOptimize(small.data());
    }
}
BENCHMARK(BM_Smallest)->Unit(benchmark::kMillisecond);

}  // namespace
