// Cut set identification timed end to end through cCutIdentific: a drawing
// near the capacities and a deep AND-of-OR chain.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "TestHost.h"
#include "formation/LoadLFS.h"
#include "ftengine/ftengine.h"
#include "identify_either.h"
#include "model/Tables.h"
#include "test_cutsets_draw.h"

namespace {

using namespace cst;


// 55 pages of OR(M, M), M = 2-out-of-3 over OR gates of three events drawn
// from 900 names (990 occurrences, some shared), joined by three pages of
// connectors under the top page: about 850 gates, 900 basic events and
// nearly 3000 minimal cut sets of order 2.
void drawCapacityTree() {
    th::host().reset();
    th::host().install();
    std::mt19937 rng(7);
    int next = 0;
    auto event = [&] {
        // Mostly new names; every tenth occurrence repeats an earlier one.
        if (next > 0 && rng() % 10 == 0) return E(nm("e", 1 + rng() % next));
        return E(nm("e", ++next));
    };
    int gates = 0;
    auto gname = [&] { return nm("G", ++gates); };
    const int units = 55;
    std::vector<T> conns;
    std::vector<std::pair<std::string, T>> unitPages;
    for (int u = 0; u < units; ++u) {
        std::vector<T> ms;
        for (int m = 0; m < 2; ++m) {
            std::vector<T> ls;
            for (int l = 0; l < 3; ++l) ls.push_back(G(gname(), OR, {event(), event(), event()}));
            ms.push_back(G(gname(), OR, ls, 2));
        }
        const std::string id = nm("U", u);
        unitPages.push_back({id, G(gname(), OR, ms)});
        conns.push_back(C(id));
    }
    std::vector<T> tops;
    std::vector<std::pair<std::string, T>> joinPages;
    for (int w = 0; w < 3; ++w) {
        std::vector<T> in;
        for (int i = w * 20; i < std::min(units, (w + 1) * 20); ++i) in.push_back(conns[i]);
        const std::string id = nm("W", w);
        joinPages.push_back({id, G(gname(), OR, in)});
        tops.push_back(C(id));
    }
    page("TOPP", G("TOP", OR, tops), true);
    for (auto& [id, t] : joinPages) page(id, t, false);
    for (auto& [id, t] : unitPages) page(id, t, false);
}

// TOP = AND(D, y) with D = A1 = AND(O1, A2), ..., A_depth = AND(O_depth, z)
// and Oi = OR(ai, bi): 2^depth cut sets of order depth + 2, ten levels per
// page.
void drawDeepTree(int depth) {
    th::host().reset();
    th::host().install();
    const int perPage = 10;
    std::vector<std::pair<std::string, T>> pages;
    T below = E("z");
    for (int p = (depth - 1) / perPage; p >= 0; --p) {
        T chain = below;
        for (int i = std::min(depth, (p + 1) * perPage); i > p * perPage; --i) {
            const std::string n = std::to_string(i);
            chain = G(std::string("A") + n, AND, {G(std::string("O") + n, OR, {E(std::string("a") + n), E(std::string("b") + n)}), chain});
        }
        const std::string id = nm("D", p);
        pages.push_back({id, chain});
        below = C(id);
    }
    page("TOPP", G("TOP", AND, {below, E("y")}), true);
    for (auto& [id, t] : pages) page(id, t, false);
}

// Through the export, or through the literal expansion and walk.
void run(benchmark::State& state, int16_t order, int16_t passes, bool literal = false) {
    const int16_t top = th::host().number("TOP");
    int16_t result = 0;
    for (auto _ : state) {
        th::host().calls.clear();
        result = cst::identifyStatus(literal, order, passes, top);
        benchmark::DoNotOptimize(result);
    }
    state.counters["status"] = result;
    state.counters["cutsets"] = th::host().stored.ncutset;
    state.counters["gates"] = ft::NGATE;
    state.counters["events"] = ft::NBASIC;
}

// The load alone (page reads, formation, failure data) of the capacity tree,
// the share of cCutIdentific that is not cut set work.
void BM_CapacityTreeLoadOnly(benchmark::State& state) {
    drawCapacityTree();
    int16_t status = 0;
    for (auto _ : state) {
        th::host().calls.clear();
        ft::LOADLFS(status);
        benchmark::DoNotOptimize(status);
    }
    state.counters["status"] = status;
}
BENCHMARK(BM_CapacityTreeLoadOnly)->Unit(benchmark::kMillisecond);

void BM_CapacityTree(benchmark::State& state) {
    drawCapacityTree();
    run(state, 3, int16_t(state.range(0)));
}
BENCHMARK(BM_CapacityTree)->Arg(0)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_CapacityTreeReference(benchmark::State& state) {
    drawCapacityTree();
    run(state, 3, int16_t(state.range(0)), true);
}
BENCHMARK(BM_CapacityTreeReference)->Arg(0)->Arg(2)->Unit(benchmark::kMillisecond);

// Full order: every product is a cut set. Order 4 on 200 levels: the walk
// is cut early on every path and finds none.
void BM_DeepAndOfOr(benchmark::State& state) {
    drawDeepTree(int(state.range(0)));
    run(state, int16_t(state.range(1)), 0);
}
BENCHMARK(BM_DeepAndOfOr)->Args({11, 13})->Args({200, 4})->Unit(benchmark::kMillisecond);

void BM_DeepAndOfOrReference(benchmark::State& state) {
    drawDeepTree(int(state.range(0)));
    run(state, int16_t(state.range(1)), 0, true);
}
BENCHMARK(BM_DeepAndOfOrReference)->Args({11, 13})->Args({200, 4})->Unit(benchmark::kMillisecond);

}  // namespace
