// The analyses after the cut sets: importance measures, reliability by time
// integration, top event frequency, simulation of histories, uncertainty.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <numeric>

#include "Session.h"
#include "Picture.h"
#include "Text.h"
#include "fthost/Importance.h"

namespace fta {

using json = nlohmann::ordered_json;

namespace {

// A finite time the engine can take as a 4-byte real.
void checkTime(double t, const char* option) {
    // Written as !(t >= 0) so that a NaN is refused too. The upper bound lies just under the
    // largest 4-byte real, so the casts to float after this check cannot give infinity.
    if (!(t >= 0) || t > 3.4e38) throw Exit{kUsage, std::string(option) + ": expected a time of 0 or more"};
}

// Shared by importance(), for a status 2 above a measure's success code or 2302, and by
// uncertainty(), for status 502.
const char* erac = "the exact calculation cannot take these cut sets (at most 2250 cut sets and 64 events "
                   "and modules); run without --exact";

}  // namespace

// The engine calculations are not told the method in their own arguments, so this must run before
// them. It is sent without --exact as well, with mode 0, so that the engine does not depend on an
// earlier setting.
void Session::setExact() {
    require(reinterpret_cast<void*>(engine.cSetExact), "cSetExact");
    engine.cSetExact(opt.exact ? 2 : 0, static_cast<float>(opt.tolerance));
}

// An empty --plot means that no picture is wanted and passes. Called by the analyses that can
// draw: integrate(), simulate() and uncertainty().
void Session::checkPlot() const {
    // Refused before a long analysis rather than after it.
    if (!opt.plot.empty()) checkPicture(opt.plot, "--plot");
}

// Each analysis has its own cancel status, 701, 601 or 504, which the caller passes in. A pending
// cancel request counts even if the engine finished with success, so those results are then
// dropped. frequency() tests for itself, because its status 803 has two meanings.
bool Session::cancelled(int status, int cancelStatus) const {
    return status == cancelStatus || fth::Host::cancelRequested();
}

// Collects the events to rate, has the engine fill one array per measure, derives the risk worths
// from them, and then writes JSON, CSV and a table in the order chosen by --sort. The arrays run
// parallel to names: index i is the same event in all of them.
void Session::importance() {
    // With whole_ set, wholeImportance() does the entire job and none of the checks or engine
    // calls below take place.
    if (whole_) return wholeImportance();
    require(reinterpret_cast<void*>(engine.cVeselyFussell), "cVeselyFussell");
    require(reinterpret_cast<void*>(engine.cBirnbaum), "cBirnbaum");
    require(reinterpret_cast<void*>(engine.cBirnbaumStr), "cBirnbaumStr");
    require(reinterpret_cast<void*>(engine.cMeasureIPandCR), "cMeasureIPandCR");
    require(reinterpret_cast<void*>(engine.cSmallest), "cSmallest");
    const fth::CutSetRecord& r = host.stored;
    // The basic events are the first nbasic entries of namel2; a negative count is taken as an
    // empty list.
    std::vector<int16_t> basics(r.namel2.begin(), r.namel2.begin() + std::max<int>(0, r.nbasic));
    std::vector<int16_t> names;
    if (opt.events.empty()) {
        // Every basic event of the tree; house events have no importance to rate.
        for (int16_t no : basics) {
            // Only an event the drawing knows to be a house event is left out. One that the
            // drawing does not hold is still rated.
            auto it = host.drawing.events.find(host.names.text(no));
            if (it == host.drawing.events.end() || it->second.type != fth::MHouse) names.push_back(no);
        }
    } else {
        for (const std::string& e : opt.events) {
            // A result of 0 means that the name is unknown. A known name must also be among the
            // basics, so a gate is refused here. An event given twice is kept twice and gets two
            // rows.
            int16_t no = host.names.find(drawnName(e));
            if (no == 0 || std::find(basics.begin(), basics.end(), no) == basics.end())
                throw Exit{kUsage, "--events " + e + ": not a basic event of the analysed tree"};
            names.push_back(no);
        }
    }
    // The code below relies on at least one event: a[0] is read later without another test.
    if (names.empty()) throw Exit{kFailed, "the tree has no basic events"};
    double time = timePoint();
    checkTime(time, "--time");
    setExact();
    float t = static_cast<float>(time);
    int16_t n = static_cast<int16_t>(names.size());
    std::vector<float> vf(n), ib(n), q0(n), q1(n), sb(n), s0(n), s1(n), ip(n), a(n), b(n), cr(n), c0(n), c1(n);
    std::vector<int16_t> small(n);

    // The time is stored as the 4-byte value the engine gets, so the report shows the point really
    // calculated.
    out["importance"] = {{"time", t}, {"method", opt.exact ? "exact" : "upper-bound"}};
    // This reference holds only as long as no new key is added to out: ordered_json keeps its
    // members in a vector, which may move them when it grows.
    json& j = out["importance"];
    // Each measure's status, and the failure it stands for.
    auto check = [&](const char* measure, int st, int ok) {
        // Stored before the test, so the status of a failing measure is in the JSON object as
        // well.
        j["status"][measure] = st;
        if (st == ok) return;
        // Asked before the status is interpreted, so a cancelled run is not reported as a
        // numerical failure.
        if (fth::Host::cancelRequested()) throw Exit{kCancelled, "importance calculation cancelled"};
        // The measures count their failures from their own success code, so the offset has one
        // meaning for several of them: 901 - 900 and 1001 - 1000 both give 1, a top event
        // unavailability of 0. The codes 2301 and 2302 do not follow this pattern and are compared
        // directly.
        int s = st - ok;
        if (s == 1 || st == 2301)
            throw Exit{kFailed, "the top event unavailability at t = " + num(t) +
                                    " is 0, so the importance measures are not defined there (try another --time)"};
        if (s == 2 || st == 2302) throw Exit{kFailed, erac};
        // Offset 3 is explained for the Birnbaum measure alone; 1303, for example, falls through
        // to the general message with its number.
        if (s == 3 && ok == 1000)
            throw Exit{kFailed, "the exact calculation of an event's Birnbaum importance failed (status 1003)"};
        throw Exit{kFailed, std::string(measure) + " failed (status " + std::to_string(st) + ")"};
    };
    busy("rating the basic events");
    // The engine call is an argument of check(), so it runs first and its status is judged at
    // once. The first failure throws, and the measures after it are not calculated.
    check("vesely_fussell", engine.cVeselyFussell(t, n, names.data(), vf.data()), 900);
    check("birnbaum", engine.cBirnbaum(t, n, names.data(), ib.data(), q0.data(), q1.data()), 1000);
    // The last argument selects the measure: 1 fills the improvement potential, 2 in the next call
    // the criticality. The two extra arrays of the second call are not reported.
    check("improvement", engine.cMeasureIPandCR(t, n, names.data(), ip.data(), a.data(), b.data(), -1, 1), 1300);
    check("criticality", engine.cMeasureIPandCR(t, n, names.data(), cr.data(), c0.data(), c1.data(), -1, 2), 1300);
    // Last but one: it replaces the failure data for its run and reads them back after it.
    check("structural", engine.cBirnbaumStr(t, n, names.data(), sb.data(), s0.data(), s1.data()), 1100);
    check("smallest", engine.cSmallest(n, names.data(), small.data()), 1400);
    clearProgress();

    // -1 marks Qo as not known. An unavailability is never negative, so qo >= 0 tells later
    // whether there is a value to show.
    float qo = -1;
    // This function is optional, unlike those required above: without it the analysis goes on and
    // merely leaves out Qo. It is asked for a list of one time.
    if (engine.cq0List) {
        float lo = 0, up = 0, gap = 0;
        // Set back to -1 on failure, in case the call has already written something to qo.
        if (engine.cq0List(1, &t, &lo, &up, &gap, &qo) != 400) qo = -1;
    }
    if (qo >= 0) j["q"] = qo;
    j["availability"] = a[0];  // 1 - Qo, as the improvement potential's conversion writes it
    // Risk achievement and reduction worth from the engine's Qo with the event failed and working.
    std::vector<double> raw(n), rrw(n);
    for (int i = 0; i < n; ++i) {
        fth::RiskWorth w = fth::riskWorth(qo, q0[i], q1[i]);
        raw[i] = w.raw;
        rrw[i] = w.rrw;
    }

    // Sorting moves these indices and not the result arrays, which therefore stay parallel to
    // names. An --sort value that matches no branch below leaves the order in which the events
    // were collected.
    std::vector<int> order(n);
    std::iota(order.begin(), order.end(), 0);
    auto byDecreasing = [&](const std::vector<float>& m) {
        // A stable sort keeps events of equal importance in their previous order, so the same
        // input gives the same table.
        std::stable_sort(order.begin(), order.end(), [&](int x, int y) { return m[x] > m[y]; });
    };
    if (opt.sort == "birnbaum") byDecreasing(ib);
    else if (opt.sort == "structural") byDecreasing(sb);
    else if (opt.sort == "vesely-fussell") byDecreasing(vf);
    else if (opt.sort == "improvement") byDecreasing(ip);
    else if (opt.sort == "criticality") byDecreasing(cr);
    else if (opt.sort == "raw" || opt.sort == "rrw") {
        // The worths are doubles, so byDecreasing, which takes floats, does not fit them. Infinite
        // worths come first.
        const std::vector<double>& m = opt.sort == "raw" ? raw : rrw;
        std::stable_sort(order.begin(), order.end(), [&](int x, int y) { return m[x] > m[y]; });
    }
    else if (opt.sort == "smallest")
        std::stable_sort(order.begin(), order.end(), [&](int x, int y) {
            // A value of 0 means no cut set order of its own and has to come last in this
            // ascending sort, so it counts as 32767. Values 2, 0 and 1 are listed as 1, 2, 0.
            int sx = small[x] > 0 ? small[x] : 32767, sy = small[y] > 0 ? small[y] : 32767;
            return sx < sy;
        });
    else if (opt.sort == "name")
        std::stable_sort(order.begin(), order.end(), [&](int x, int y) {
            // Compares the names as they are displayed, which is what the reader sees, and not the
            // engine's names.
            return host.drawing.displayName(host.names.text(names[x])) < host.drawing.displayName(host.names.text(names[y]));
        });

    // JSON has no infinity: an infinite worth is null there, "inf" in the CSV.
    auto worth = [](double v) { return std::isfinite(v) ? json(v) : json(nullptr); };
    json events = json::array();
    // Starts at the length of the heading "Event" and grows to the longest name, so the padding in
    // the table fits both.
    size_t width = 5;
    for (int i : order) {
        std::string name = host.drawing.displayName(host.names.text(names[i]));
        width = std::max(width, name.size());
        events.push_back({{"name", name}, {"birnbaum", ib[i]}, {"q0", q0[i]}, {"q1", q1[i]},
                          {"structural", sb[i]}, {"vesely_fussell", vf[i]}, {"improvement", ip[i]},
                          {"improved_availability", b[i]}, {"criticality", cr[i]}, {"raw", worth(raw[i])},
                          {"rrw", worth(rrw[i])}, {"smallest", small[i]}});
    }
    j["events"] = events;
    if (!opt.csv.empty()) {
        // The columns must stay in the order of the values written in the loop below, with
        // smallest added last as an integer.
        std::string csv = "name,birnbaum,q0,q1,structural,vesely_fussell,improvement,improved_availability,"
                          "criticality,raw,rrw,smallest\n";
        for (int i : order) {
            csv += fth::csvText(host.drawing.displayName(host.names.text(names[i])));
            // The casts give the list a single element type, since the worths are doubles and the
            // other measures floats.
            for (double v : {double(ib[i]), double(q0[i]), double(q1[i]), double(sb[i]), double(vf[i]), double(ip[i]),
                             double(b[i]), double(cr[i]), raw[i], rrw[i]}) {
                csv += ',';
                csv += fth::csvNumber(v);
            }
            csv += ',';
            csv += std::to_string(small[i]);
            csv += '\n';
        }
        writeFile(opt.csv, csv);
        j["csv"] = opt.csv;
    }
    // The CSV file is written before this point, so --csv works together with --json.
    if (opt.json) return;
    // Needs the cutsets object of the earlier step: value() throws if the entry is not an object.
    // Only a missing "top" is covered by the default.
    std::string top = out["cutsets"].value("top", std::string());
    say("");
    say("Importance of the basic events" + (top.empty() ? "" : " of " + top) + " at t = " + num(t) +
        (qo >= 0 ? " (Qo = " + sci(qo) + (opt.exact ? ", exact)" : ", minimal cut upper bound)") : "") + ":");
    // The min keeps the unsigned subtraction from wrapping round for a text longer than width.
    // With width 8, a name of 5 characters gets 3 blanks.
    auto pad = [&](const std::string& s) { return s + std::string(width - std::min(width, s.size()), ' '); };
    say("  " + pad("Event") +
        "    Birnbaum  Structural  Vesely-Fussell  Improvement  Criticality         RAW         RRW  Smallest");
    bool inModule = false, infinite = false;
    // Besides formatting, this notes that an infinite worth was printed, which brings up the
    // explanation under the table. A NaN is shown as "-".
    auto worthText = [&](double v) {
        infinite = infinite || v == HUGE_VAL;
        return v == HUGE_VAL ? std::string("infinite") : std::isfinite(v) ? sci(v) : std::string("-");
    };
    for (int i : order) {
        char line[240];
        int s = small[i];
        inModule = inModule || s == 0;
        // The temporary strings behind the c_str() calls live until the end of this statement, so
        // line must be filled in one call. snprintf cuts a row that is too long for the buffer.
        std::snprintf(line, sizeof line, "  %s  %10s  %10s  %14s  %11s  %11s  %10s  %10s  %8s",
                      pad(host.drawing.displayName(host.names.text(names[i]))).c_str(), sci(ib[i]).c_str(),
                      sci(sb[i]).c_str(), sci(vf[i]).c_str(), sci(ip[i]).c_str(), sci(cr[i]).c_str(),
                      worthText(raw[i]).c_str(), worthText(rrw[i]).c_str(), s > 0 ? std::to_string(s).c_str() : "-");
        say(line);
    }
    if (infinite) say("RRW infinite: with the event working the top event cannot occur (every cut set needs it).");
    if (inModule) say("Smallest: order of the smallest minimal cut set holding the event itself; - when it occurs only inside a module.");
    if (!opt.csv.empty()) say("Table written to " + opt.csv);
}

// Has the engine integrate R0(t) over a time grid, then reports the curve and the figures derived
// from it. All options are checked before the engine starts, and files are written before the JSON
// return.
void Session::integrate() {
    require(reinterpret_cast<void*>(engine.cR0Int), "cR0Int");
    checkPlot();
    double T = missionTime();
    checkTime(T, "--mission");
    // The negated form refuses a NaN as well.
    if (!(opt.ratio > 0) || opt.ratio > 1e6) throw Exit{kUsage, "--ratio: expected a ratio above 0"};
    if (opt.steps < 1 || opt.steps > 202) throw Exit{kUsage, "--steps: expected 1 to 202 steps"};
    // The engine returns n + 1 grid points, from 0 to the mission time, and 8 more beyond it. With
    // 10 steps m is 19: indices 0 to 10 are the mission, 11 to 18 the extension.
    int n = opt.steps, m = n + 9;
    std::vector<float> times(m), rel(m);
    float expected = 0, meanFreq = 0, integral = 0;
    busy("integrating R0(t)");
    int32_t st = engine.cR0Int(static_cast<float>(T), static_cast<int16_t>(n), static_cast<float>(opt.ratio), &expected,
                               &meanFreq, &integral, times.data(), rel.data());
    clearProgress();
    out["integrate"] = {{"mission", static_cast<float>(T)}, {"steps", n}, {"ratio", opt.ratio}, {"status", st}};
    json& j = out["integrate"];
    if (cancelled(st, 701)) throw Exit{kCancelled, "reliability integration cancelled"};
    if (st == 702)
        throw Exit{kFailed, "a minimal cut set has no event with a failure rate: the reliability needs every cut set "
                            "to be able to fail through a time-dependent event (status 702)"};
    if (st == 703) throw Exit{kUsage, "the engine refused the time grid (--mission, --steps, --ratio) (status 703)"};
    if (st == 699) throw Exit{kFailed, "the engine had no memory for its work area (status 699)"};
    if (st != 700) throw Exit{kFailed, "reliability integration failed (status " + std::to_string(st) + ")"};
    json pts = json::array(), ext = json::array();
    // Index n, the end of the mission, still belongs to points; extended starts at n + 1.
    for (int k = 0; k < m; ++k) (k <= n ? pts : ext).push_back({{"t", times[k]}, {"r", rel[k]}});
    j["expected"] = expected;
    j["mean_frequency"] = meanFreq;
    j["reliability_integral"] = integral;
    j["points"] = pts;
    j["extended"] = ext;
    // Holds all m points, so the CSV file and the plot include the extension beyond the mission
    // time.
    std::vector<double> tx(times.begin(), times.end()), ry(rel.begin(), rel.end());
    if (!opt.csv.empty()) {
        writeFile(opt.csv, fth::csvTable({"t", "R0"}, {tx, ry}));
        j["csv"] = opt.csv;
    }
    if (!opt.plot.empty()) {
        writePlot(opt.plot, "Top event reliability", "time", "R0(t)", {{"R0(t), time integration", tx, ry}});
        j["plot"] = opt.plot;
    }
    if (opt.json) return;
    say("");
    say("Top event reliability R0(t) over [0, " + num(times[n]) + "] (" + std::to_string(n) + " steps" +
        (opt.ratio != 1 ? ", ratio " + num(opt.ratio) : "") + "):");
    say("          t         R0(t)");
    for (int k = 0; k < m; ++k) {
        // Reached once, just before the first extended point.
        if (k == n + 1) say("  beyond the mission time:");
        char b[80];
        std::snprintf(b, sizeof b, "%11s  %12s", num(times[k]).c_str(), sci(rel[k]).c_str());
        say(b);
    }
    say("Expected top events in [0, " + num(times[n]) + "]: " + sci(expected));
    say("Mean frequency: " + sci(meanFreq) + " per unit time");
    // The integral reaches to the last extended point, whereas the expected number above it covers
    // only the mission, up to times[n].
    say("Integral of R0 over [0, " + num(times[m - 1]) + "]: " + sci(integral));
    if (!opt.csv.empty()) say("Table written to " + opt.csv);
    if (!opt.plot.empty()) say("Plot written to " + opt.plot);
}

// Gets a single value from the engine for one point in time. Unlike the curve analyses it writes
// no CSV file or plot.
void Session::frequency() {
    require(reinterpret_cast<void*>(engine.cFreqTop), "cFreqTop");
    double time = timePoint();
    checkTime(time, "--time");
    setExact();
    float t = static_cast<float>(time), f = 0;
    busy("computing the top event frequency");
    int16_t st = engine.cFreqTop(t, &f);
    clearProgress();
    out["frequency"] = {{"time", t}, {"method", opt.exact ? "exact" : "minimal-cut-sets"}, {"status", st}};
    // Status 803 stands for a cancelled run as well as a failed exact calculation, and only the
    // host's cancel flag tells them apart. This must come before the switch, which reads 803 as a
    // failure.
    if (st == 803 && fth::Host::cancelRequested()) throw Exit{kCancelled, "frequency calculation cancelled"};
    switch (st) {
    case 800: break;
    case 801: throw Exit{kFailed, "a minimal cut set has two initiating elements (frequency events) (status 801)"};
    case 802: throw Exit{kFailed, "a minimal cut set has no element with a failure rate (status 802)"};
    case 803: throw Exit{kFailed, "the exact calculation failed; run without --exact (status 803)"};
    case 804:
        throw Exit{kFailed, "not every minimal cut set contains a time-dependent event, so the top event has no "
                            "frequency (status 804)"};
    default: throw Exit{kFailed, "frequency calculation failed (status " + std::to_string(st) + ")"};
    }
    out["frequency"]["frequency"] = f;
    say("");
    say("Top event frequency at t = " + num(t) + (opt.exact ? " (exact)" : " (minimal cut sets)") + ": " + sci(f) +
        " per unit time");
}

// Runs one engine simulation that fills five statistics, a reliability curve of 16 points and a
// distribution of 21 classes, then reports them. The array sizes are fixed and must agree with the
// loops below.
void Session::simulate() {
    require(reinterpret_cast<void*>(engine.cR0Sim), "cR0Sim");
    checkPlot();
    double T = missionTime();
    checkTime(T, "--mission");
    // The count goes to the engine as a 2-byte integer, hence the upper limit. A standard error
    // needs at least two histories.
    if (opt.histories < 2 || opt.histories > 32767) throw Exit{kUsage, "--histories: expected 2 to 32767 histories"};
    if (opt.seed < 0 || opt.seed > 16383) throw Exit{kUsage, "--seed: expected a seed of 0 to 16383"};
    // The engine changes seed through its pointer, while opt.seed keeps the starting value. The
    // report gives both, the changed one as next_seed.
    int16_t seed = static_cast<int16_t>(opt.seed), noTop = 0;
    float st5[10] = {}, relT[16] = {}, rel[16] = {}, frac[21] = {};
    int16_t counts[21] = {};
    busy("simulating histories");
    // st5 receives five pairs of mean and standard error: statistic k has its mean at 2k and its
    // error at 2k + 1, so the frequency (k = 1) is in st5[2] and st5[3].
    int32_t st = engine.cR0Sim(static_cast<float>(T), static_cast<int16_t>(opt.histories), &seed, &st5[0], &st5[1],
                               &st5[2], &st5[3], &st5[4], &st5[5], &st5[6], &st5[7], &st5[8], &st5[9], relT, rel,
                               counts, frac, &noTop);
    clearProgress();
    out["simulate"] = {{"mission", static_cast<float>(T)}, {"histories", opt.histories}, {"seed", opt.seed}, {"status", st}};
    json& j = out["simulate"];
    if (cancelled(st, 601)) throw Exit{kCancelled, "simulation cancelled"};
    if (st == 602)
        throw Exit{kFailed, "not every minimal cut set contains a time-dependent event; nothing to simulate (status 602)"};
    if (st == 603) throw Exit{kUsage, "the engine refused --histories or --mission (status 603)"};
    if (st == 599) throw Exit{kFailed, "the engine had no memory for its work tables (status 599)"};
    if (st != 600) throw Exit{kFailed, "simulation failed (status " + std::to_string(st) + ")"};
    // In the order of the pairs in st5. The labels of the printed table further down must keep the
    // same order.
    const char* keys[5] = {"top_events", "frequency", "availability", "present_at_end", "first_top_time"};
    json stats = json::object();
    for (int k = 0; k < 5; ++k) stats[keys[k]] = {{"mean", st5[2 * k]}, {"se", st5[2 * k + 1]}};
    // A huge mean time to the first top event is the engine's mark that no history had one. The
    // table then prints words instead, while the JSON keeps the number.
    bool noMttf = st5[8] >= 9.9e30f;
    j["next_seed"] = seed;
    j["statistics"] = stats;
    j["histories_without_top"] = noTop;
    json curve = json::array(), dist = json::array();
    for (int k = 0; k < 16; ++k) curve.push_back({{"t", relT[k]}, {"r", rel[k]}});
    for (int k = 0; k < 21; ++k) dist.push_back({{"count", counts[k]}, {"fraction", frac[k]}});
    j["reliability"] = curve;
    j["counts"] = dist;
    std::vector<double> tx(relT, relT + 16), ry(rel, rel + 16);
    if (!opt.csv.empty()) {
        writeFile(opt.csv, fth::csvTable({"t", "R0"}, {tx, ry}));
        j["csv"] = opt.csv;
    }
    if (!opt.plot.empty()) {
        writePlot(opt.plot, "Top event reliability, simulated", "time", "R0(t)",
                  {{"R0(t), " + std::to_string(opt.histories) + " histories", tx, ry}});
        j["plot"] = opt.plot;
    }
    if (opt.json) return;
    say("");
    say("Simulation of " + std::to_string(opt.histories) + " histories over [0, " + num(static_cast<float>(T)) +
        "] (seed " + std::to_string(opt.seed) + "; the generator ends at " + std::to_string(seed) + "):");
    say("                                   mean  standard error");
    const char* labels[5] = {"top events per history", "frequency", "fraction of time without top",
                             "top event present at the end", "time to the first top event"};
    for (int k = 0; k < 5; ++k) {
        char b[120];
        if (k == 4 && noMttf)
            std::snprintf(b, sizeof b, "  %-28s  %12s", labels[k], "none (no history had a top event)");
        else
            std::snprintf(b, sizeof b, "  %-28s  %12s  %14s", labels[k], sci(st5[2 * k]).c_str(), sci(st5[2 * k + 1]).c_str());
        say(b);
    }
    say("Histories without top event: " + std::to_string(noTop));
    say("Reliability R0(t), the fraction of histories without top event by t:");
    say("          t         R0(t)");
    for (int k = 0; k < 16; ++k) {
        char b[80];
        std::snprintf(b, sizeof b, "%11s  %12s", num(relT[k]).c_str(), num(rel[k]).c_str());
        say(b);
    }
    say("Top events per history:");
    say("  count  fraction");
    int last = 0;
    // Finds the last class that occurs, so empty classes after it are not printed but gaps before
    // it are. With histories in classes 0, 1 and 3 the rows 0 to 3 appear.
    for (int k = 0; k < 21; ++k)
        if (frac[k] > 0) last = k;
    for (int k = 0; k <= last; ++k) {
        char b[80];
        // The last class, index 20, gathers all histories with 20 or more top events, so it gets a
        // label instead of its count.
        std::snprintf(b, sizeof b, "  %5s  %8s", k == 20 ? ">=20" : std::to_string(counts[k]).c_str(), num(frac[k]).c_str());
        say(b);
    }
    if (!opt.csv.empty()) say("Table written to " + opt.csv);
    if (!opt.plot.empty()) say("Plot written to " + opt.plot);
}

// Has the engine draw samples of Qo at one time, then reports their moments, percentiles and
// distribution. setExact() has to come before the sampling, because it selects how Qo is
// calculated.
void Session::uncertainty() {
    require(reinterpret_cast<void*>(engine.cUncertainty), "cUncertainty");
    checkPlot();
    double time = timePoint();
    checkTime(time, "--time");
    // The number of samples is passed as a 2-byte integer and also sizes the buffer the engine
    // fills.
    if (opt.samples < 2 || opt.samples > 32767) throw Exit{kUsage, "--samples: expected 2 to 32767 samples"};
    if (opt.seed < 0 || opt.seed > 16383) throw Exit{kUsage, "--seed: expected a seed of 0 to 16383"};
    setExact();
    float t = static_cast<float>(time), mean = 0, var = 0, sd = 0, mn = 0, mx = 0, levels[13] = {}, values[13] = {};
    int16_t n = static_cast<int16_t>(opt.samples), seed = static_cast<int16_t>(opt.seed);
    std::vector<float> samples(n);
    busy("sampling Qo(t)");
    int16_t st = engine.cUncertainty(t, n, &seed, &mean, &var, &sd, &mn, &mx, levels, values, samples.data());
    clearProgress();
    out["uncertainty"] = {{"time", t}, {"samples", opt.samples}, {"seed", opt.seed},
                          {"method", opt.exact ? "exact" : "upper-bound"}, {"status", st}};
    json& j = out["uncertainty"];
    // Tested ahead of the switch, since 504 has no case there and would be reported as a general
    // failure.
    if (cancelled(st, 504)) throw Exit{kCancelled, "uncertainty analysis cancelled"};
    switch (st) {
    case 500: break;
    case 501: throw Exit{kFailed, "no basic event has an error factor above 1, so nothing is uncertain (status 501)"};
    case 502: throw Exit{kFailed, std::string(erac) + " (status 502)"};
    case 503: throw Exit{kFailed, "the top event unavailability at t = " + num(t) + " is 0 (status 503)"};
    case 505:
        throw Exit{kFailed, "the samples show no spread: check the error factors (status 505)"};
    default: throw Exit{kFailed, "uncertainty analysis failed (status " + std::to_string(st) + ")"};
    }
    // Below 51 samples the levels and values are not used: the JSON gets an empty percentiles
    // array and the table a remark.
    bool percentiles = n >= 51;
    j["mean"] = mean;
    j["variance"] = var;
    j["sd"] = sd;
    j["min"] = mn;
    j["max"] = mx;
    json pct = json::array();
    if (percentiles)
        for (int k = 0; k < 13; ++k) pct.push_back({{"level", levels[k]}, {"value", values[k]}});
    j["percentiles"] = pct;
    j["values"] = samples;
    // Tells the reader of the JSON whether values can be taken as ordered; this goes together with
    // the percentiles.
    j["sorted"] = percentiles;
    if (!opt.csv.empty()) {
        std::vector<double> idx(n), v(samples.begin(), samples.end());
        // Numbers the samples from 1, in the order in which the engine returned them.
        std::iota(idx.begin(), idx.end(), 1.0);
        writeFile(opt.csv, fth::csvTable({"sample", "Qo"}, {idx, v}));
        j["csv"] = opt.csv;
    }
    if (!opt.plot.empty()) {
        // The empirical distribution function, thinned to at most 201 points.
        std::vector<float> s = samples;
        // Sorted here in any case, because a run with fewer than 51 samples is not taken to be in
        // order.
        std::sort(s.begin(), s.end());
        fth::Series cdf{"cumulative fraction of the samples", {}, {}};
        int points = std::min<int>(n, 201);
        for (int i = 0; i < points; ++i) {
            // Spreads the points evenly over the ranks and includes both the smallest and the
            // largest sample. With 1001 samples and 201 points, i = 1 gives 1000 / 200 = rank 5,
            // and i = 200 gives rank 1000. Up to 201 samples r equals i and nothing is left out.
            // The test for a single point avoids a division by 0.
            int r = points == 1 ? n - 1 : static_cast<int>(std::lround(static_cast<double>(i) * (n - 1) / (points - 1)));
            cdf.x.push_back(s[r]);
            // The share of samples up to and including rank r, which counts from 0: the largest
            // sample gives n / n = 1.
            cdf.y.push_back(static_cast<double>(r + 1) / n);
        }
        writePlot(opt.plot, "Distribution of Qo(" + num(t) + ")", "Qo(t)", "fraction of samples", {cdf});
        j["plot"] = opt.plot;
    }
    if (opt.json) return;
    say("");
    say("Uncertainty of Qo(t) at t = " + num(t) + " (" + std::to_string(n) + " samples, seed " + std::to_string(opt.seed) +
        (opt.exact ? ", exact):" : ", minimal cut upper bound):"));
    say("  mean                " + sci(mean));
    say("  variance            " + sci(var));
    say("  standard deviation  " + sci(sd));
    say("  minimum             " + sci(mn));
    say("  maximum             " + sci(mx));
    if (percentiles) {
        say("Percentiles:");
        for (int k = 0; k < 13; ++k) {
            char b[80];
            // Levels are fractions, and rounding after the multiplication removes the error of the
            // 4-byte real: 0.05 prints as 5.
            std::snprintf(b, sizeof b, "  %4s %%  %12s", num(std::round(levels[k] * 100)).c_str(), sci(values[k]).c_str());
            say(b);
        }
    } else {
        say("Percentiles need at least 51 samples.");
    }
    if (!opt.csv.empty()) say("Samples written to " + opt.csv);
    if (!opt.plot.empty()) say("Plot written to " + opt.plot);
}

}  // namespace fta
