// fta uncertainty: an Open-PSA MEF model on the whole-model engine samples
// every deviate of the model, each sample's top probability exact; other
// models (and --engine editor) keep the editor engine's sampling of the
// error factors within its limits.
#include <algorithm>
#include <cmath>
#include <fstream>
#include <iostream>
#include <numeric>
#include <thread>

#include "Session.h"
#include "Text.h"
#include "fthost/Mef.h"
#include "fthost/ModelFile.h"
#ifdef FTA_WHOLE_UNCERTAINTY
#include "fthost/MefWhole.h"
#include "fthost/Phase.h"
#endif

namespace fta {

using json = nlohmann::ordered_json;

namespace {

#ifdef FTA_WHOLE_UNCERTAINTY
// The memory the kernel reports available, in MB; 0 when unknown.
double availableMb() {
    std::ifstream in("/proc/meminfo");
    std::string key, unit;
    double kb = 0;
    // Each pass reads three tokens: key, number and unit. The loop therefore relies on
    // MemAvailable coming before entries that carry no kB unit, as it does on Linux. If the file
    // cannot be opened, the first read fails and 0 is returned, which makes the caller skip its
    // memory check.
    while (in >> key >> kb >> unit)
        if (key == "MemAvailable:") return kb / 1024;
    return 0;
}

// Fractions from 0 to 1. The JSON percentiles and the printed table both walk this array, so its
// order is their order.
const double kLevels[] = {0.01, 0.025, 0.05, 0.1, 0.2, 0.3, 0.5, 0.7, 0.8, 0.9, 0.95, 0.975, 0.99};

// Checks the options, reads the model, samples it once and then derives all output from the one
// result. Bad input ends the run by throwing Exit; UsageError from the fth calls is translated
// into it.
int wholeUncertainty(Session& s) {
    Options& o = s.opt;
    // After these lines models is the list to read, and model is only a label such as "a.xml,
    // b.xml", no longer a path.
    if (o.models.empty()) o.models.push_back(o.model);
    o.model.clear();
    for (const std::string& f : o.models) o.model += (o.model.empty() ? "" : ", ") + f;
    if (!o.plot.empty()) {
        // The check is made before sampling, so a wrong name costs no long run. It compares the
        // last four characters exactly, so upper case is refused, and so is .pdf.
        std::string ext = o.plot.size() >= 4 ? o.plot.substr(o.plot.size() - 4) : "";
        if (ext != ".svg" && ext != ".png") throw Exit{kUsage, "--plot: expected a picture file ending in .svg or .png"};
    }
    fth::Logic logic;
    try {
        logic = fth::readMef(o.models);
    } catch (const fth::UsageError& e) {
        throw Exit{kUsage, e.what()};
    }
    json phase;
    if (!o.phase.empty()) {
        try {
            fth::PhaseRef p = fth::findPhase(logic, o.phase);
            // The names are copied out before logic is replaced below, because p holds pointers
            // that may refer into the old model.
            phase = {{"alignment", p.alignment->name}, {"phase", p.phase->name}, {"time_fraction", p.phase->timeFraction}};
            logic = fth::inPhase(logic, *p.phase);
        } catch (const fth::UsageError& e) {
            throw Exit{kUsage, e.what()};
        }
    }
    // The top may be a gate or an event. An empty name is passed on as it is.
    if (!o.top.empty() && !logic.gates.count(o.top) && !logic.eventKind.count(o.top))
        throw Exit{kFailed, "the top gate " + o.top + " is not a gate of the tree"};
    s.host.drawing.missionTime = logic.missionTime;  // timePoint() reads it
    const double t = s.timePoint();
    // The negated comparison refuses NaN as well as negative times.
    if (!(t >= 0) || t > 3.4e38) throw Exit{kUsage, "--time: expected a time of 0 or more"};
    // With one sample the plot below would divide by points - 1 = 0.
    if (o.samples64 < 2) throw Exit{kUsage, "--samples: expected 2 samples or more"};
    // Every sample is kept (for the percentiles, in sample order): 8 bytes
    // each, twice over while sorting, within half the memory available.
    if (double mb = availableMb(); mb > 0 && static_cast<double>(o.samples64) * 16 > mb * 1048576 / 2)
        throw Exit{kUsage, "--samples: " + std::to_string(o.samples64) + " samples need " +
                               num(static_cast<double>(o.samples64) * 16 / 1048576) + " MB, more than half the memory available (" +
                               num(mb) + " MB)"};
    // hardware_concurrency may return 0 when the count is unknown, hence the lower bound of 1. The
    // cap of 8 applies to this default, not to a number the user gives.
    int threads = o.threads > 0 ? o.threads : static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
    for (const std::string& n : logic.notes)
        if (!o.json && !o.quiet) std::cerr << "fta: note: " << n << "\n";
    s.out["command"] = s.command;
    s.out["model"] = o.model;
    s.out["model_files"] = o.models;
    s.out["engine"] = "whole";
    if (!phase.is_null()) {
        s.out["phase"] = phase;
        s.say("Phase " + phase["phase"].get<std::string>() + " of alignment " + phase["alignment"].get<std::string>() +
              " (time fraction " + num(phase["time_fraction"].get<double>()) + ")");
    }
    ftw::Options wo;
    // An order of 0 or less means none was given. The default here is 20, while Session::open uses
    // 4 for the editor engine.
    wo.order = o.order > 0 ? o.order : 20;
    wo.cutoff = o.cutoff;
    wo.primeImplicants = o.primeImplicants;
    // The option is in MB and the engine takes bytes: 512 becomes 536870912. Without the option
    // the default in wo stays.
    if (o.memory > 0) wo.memory = static_cast<std::uint64_t>(o.memory * 1048576.0);
    fth::UncertaintyResult r;
    try {
        r = fth::wholeUncertainty(logic, t, o.samples64, o.seed64, threads, o.top, wo);
    } catch (const fth::UsageError& e) {
        throw Exit{kFailed, e.what()};
    }
    const std::uint64_t n = o.samples64;
    const double var = r.sd * r.sd;
    s.out["uncertainty"] = {{"time", t}, {"samples", n}, {"seed", o.seed64}, {"method", "exact"},
                            {"deviates", logic.deviates.size()}, {"threads", threads}};
    json& j = s.out["uncertainty"];
    j["mean"] = r.mean;
    j["variance"] = var;
    j["sd"] = r.sd;
    j["min"] = r.min;
    j["max"] = r.max;
    // A copy is sorted because the JSON values and the CSV need r.samples in its drawn order.
    std::vector<double> sorted = r.samples;
    std::sort(sorted.begin(), sorted.end());
    // Takes the nearest rank without interpolating. For n = 1000 and p = 0.975, 0.975 * 999 =
    // 974.025 rounds to index 974, the 975th smallest sample.
    auto at = [&](double p) { return sorted[static_cast<size_t>(std::lround(p * static_cast<double>(n - 1)))]; };
    json pct = json::array();
    for (double p : kLevels) pct.push_back({{"level", p}, {"value", at(p)}});
    j["percentiles"] = pct;
    if (n <= 100000) j["values"] = r.samples;  // in sample order
    if (!o.csv.empty()) {
        std::vector<double> idx(n);
        std::iota(idx.begin(), idx.end(), 1.0);
        writeFile(o.csv, fth::csvTable({"sample", "Q"}, {idx, r.samples}));
        j["csv"] = o.csv;
    }
    if (!o.plot.empty()) {
        // The empirical distribution function, thinned to at most 201 points.
        fth::Series cdf{"cumulative fraction of the samples", {}, {}};
        // Up to 201 samples, each one is a point. For n = 1001, index k steps by 5 (i * 1000 /
        // 200), so the curve runs from 1/1001 at the minimum to 1 at the maximum.
        const std::uint64_t points = std::min<std::uint64_t>(n, 201);
        for (std::uint64_t i = 0; i < points; ++i) {
            auto k = static_cast<size_t>(std::llround(static_cast<double>(i) * static_cast<double>(n - 1) / static_cast<double>(points - 1)));
            cdf.x.push_back(sorted[k]);
            cdf.y.push_back(static_cast<double>(k + 1) / static_cast<double>(n));
        }
        s.writePlot(o.plot, "Distribution of Q(" + num(t) + ")", "Q(t)", "fraction of samples", {cdf});
        j["plot"] = o.plot;
    }
    if (o.json) return kOk;
    s.say("");
    s.say("Uncertainty of the top event probability at t = " + num(t) + " (" + std::to_string(n) + " samples of " +
          std::to_string(logic.deviates.size()) + " deviates, seed " + std::to_string(o.seed64) + ", exact):");
    s.say("  mean                " + sci(r.mean));
    s.say("  variance            " + sci(var));
    s.say("  standard deviation  " + sci(r.sd));
    s.say("  minimum             " + sci(r.min));
    s.say("  maximum             " + sci(r.max));
    s.say("Percentiles:");
    for (double p : kLevels) {
        char b[80];
        std::snprintf(b, sizeof b, "  %4s %%  %12s", num(p * 100).c_str(), sci(at(p)).c_str());
        s.say(b);
    }
    if (!o.csv.empty()) s.say("Samples written to " + o.csv);
    if (!o.plot.empty()) s.say("Plot written to " + o.plot);
    return kOk;
}
#endif

}  // namespace

// Chooses the engine: a model made entirely of MEF files goes to the whole-model engine if it is
// built in and --engine editor was not given. Anything else takes the editor path.
int uncertaintyCommand(Session& s) {
    Options& o = s.opt;
    std::vector<std::string> files = o.models.empty() ? std::vector<std::string>{o.model} : o.models;
    bool mef = std::all_of(files.begin(), files.end(), [](const std::string& f) { return fth::isMefFile(f); });
#ifdef FTA_WHOLE_UNCERTAINTY
    if (mef && o.engine != "editor") return wholeUncertainty(s);
#else
    (void)mef;
#endif
    // The editor engine: its own limits, said as before.
    o.samples = o.samples64 > 32767 ? 32768 : static_cast<int>(o.samples64);
    // A seed beyond the range becomes 16384, one past the limit. A plain narrowing could turn a
    // huge 64-bit seed into a small one that looks valid.
    o.seed = o.seed64 > 16383 ? 16384 : static_cast<int>(o.seed64);
    // The order matters: open loads the model and the engine library, and cutsets calls that
    // library and fills the cut set record.
    s.open();
    s.cutsets();
    s.uncertainty();
    return kOk;
}

}  // namespace fta
