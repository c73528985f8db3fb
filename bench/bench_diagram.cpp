// Drawing and the HTML document at the capacities: the layout of 200 pages,
// their diagrams as one document, and a sortable table of 5,499 cut sets.
#include <benchmark/benchmark.h>

#include "capacity_model.h"
#include "fthost/Diagram.h"
#include "fthost/HtmlReport.h"
#include "fthost/Layout.h"
#include "fthost/Mef.h"

namespace {

// The model is parsed and laid out once, on the first call, and both page benchmarks share the
// result. They call this before their timing loops, so that work stays out of the measured time.
const fth::Drawing& drawing() {
    static const fth::Drawing d = fth::layoutLogic(fth::parseMef(capacity::twoHundredPageMef(), "pages.xml"));
    return d;
}

void BM_LayoutOfTwoHundredPages(benchmark::State& state) {
    const fth::Drawing& d = drawing();
    // One iteration lays out every page, so the time reported is for the whole drawing.
    for (auto _ : state)
        for (const fth::Page& p : d.pages) benchmark::DoNotOptimize(fth::layoutPage(d, p, true));
}
BENCHMARK(BM_LayoutOfTwoHundredPages)->Unit(benchmark::kMillisecond);

void BM_HtmlOfTwoHundredPages(benchmark::State& state) {
    const fth::Drawing& d = drawing();
    fth::DiagramMarks m;
    m.showValues = true;
    size_t bytes = 0;
    for (auto _ : state) {
        // The joining of the two strings is timed along with their making.
        std::string html = fth::htmlPages(d, m) + fth::htmlLogic(d);
        bytes = html.size();
        benchmark::DoNotOptimize(html);
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_HtmlOfTwoHundredPages)->Unit(benchmark::kMillisecond);

void BM_TableOf5499CutSets(benchmark::State& state) {
    auto name = [](char prefix, int n) {
        std::string s(1, prefix);
        s += std::to_string(n);
        return s;
    };
    std::vector<fth::HtmlRow> rows;
    for (int c = 1; c <= 5499; ++c) {
        // The name pair repeats every 1833 rows, the least common multiple of 39 and 141, so each
        // pair occurs three times; row 40 gets A1 and B40.
        std::string a = name('A', c % 39), b = name('B', c % 141);
        // The unavailability text is fixed while its number grows: row 5000 shows 1.0000E-07 but
        // carries 5e-4.
        rows.push_back({{{std::to_string(c), double(c)}, {"2", 2}, {a + ", " + b, 0}, {"1.0000E-07", 1e-7 * c}, {"0.01 %", 1e-4}},
                        {a, b}});
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(fth::htmlTable("cutset-table", {{"No.", true}, {"Order", true}, {"Events"},
                                                                  {"Unavailability", true}, {"Share of Qo", true}},
                                                rows, true));
}
BENCHMARK(BM_TableOf5499CutSets)->Unit(benchmark::kMillisecond);

}  // namespace
