// The steps of an fta run over the engine's exports: verification, cut set
// identification or reload, Qo(t), the RTF report; human and JSON output.
#include "Session.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "fthost/CutsetFile.h"
#include "fthost/Mef.h"
#include "fthost/ModelFile.h"
#include "fthost/Output.h"
#include "Checks.h"
#include "Picture.h"
#include "Text.h"

namespace fta {

using json = nlohmann::ordered_json;

namespace {

// Turns the status of cCutIdentific into words; 200 is the one that means success. The caller
// prints the number as well, so a status that falls to the default can still be told apart.
const char* cutStatusText(int s) {
    switch (s) {
    case 200: return "cut sets identified";
    case 204: return "the store is full (5499 cut sets or 31990 positions); try a lower --order or more --passes";
    case 205: return "the top gate is not a gate of the tree, or it has no inputs";
    case 206: return "a gate below the top gate has no inputs, or the gates form a cycle";
    case 209: return "cancelled";
    case 210: return "the tree could not be formed (see the messages)";
    case 211: return "house events make the top event false";
    case 214: return "failure data out of range";
    default: return "the cut set identification stopped";
    }
}

}  // namespace

// Binary mode matters because the text may be PNG or PDF bytes, which newline translation on some
// platforms would damage. An existing file is replaced.
void writeFile(const std::string& file, const std::string& text) {
    std::ofstream o(file, std::ios::binary);
    if (!o || !(o << text)) throw Exit{kUsage, file + ": cannot write the file"};
}

void Session::writePlot(const std::string& file, const std::string& title, const std::string& xLabel,
                        const std::string& yLabel, const std::vector<fth::Series>& series) const {
    // The name is checked before anything is drawn. The same name then decides whether the SVG is
    // written as it is or rendered first.
    checkPicture(file, "--plot");
    std::string full = title + (host.drawing.title.empty() ? "" : ": " + host.drawing.title);
    std::string svg = fth::svgPlot(full, xLabel, yLabel, series);
    Picture kind = pictureOf(file);
    writeFile(file, kind == Picture::Png ? pngOfSvg(svg) : kind == Picture::Pdf ? pdfOfSvgs({svg}) : svg);
}

// A negative opt.time means none was given, so 0 is a valid time here. Next comes the model's
// mission time if it is positive, then 8760.
double Session::timePoint() const {
    return opt.time >= 0 ? opt.time : (host.drawing.missionTime > 0 ? host.drawing.missionTime : 8760);
}

// Unlike in timePoint, 0 counts as not given here, so the result is always positive.
double Session::missionTime() const {
    return opt.mission > 0 ? opt.mission : (host.drawing.missionTime > 0 ? host.drawing.missionTime : 8760);
}

// Text for people on standard output. With --json it is dropped, because finish prints the JSON
// document there. The progress display is cleared first so that the line does not run into it.
void Session::say(const std::string& line) const {
    if (opt.json || silent_) return;
    clearProgress();
    std::cout << line << "\n";
}

void Session::clearProgress() const {
    if (meter_) meter_->clear();
}

// open fills meter_ when standard error is a terminal. While it is empty, this and clearProgress
// do nothing.
void Session::busy(const char* what) {
    if (meter_) meter_->begin(what);
}

// Called before an export is used: its pointer may be null if the library lacks it, and calling it
// would crash. The user gets an error naming the export instead.
void Session::require(void* fn, const char* name) const {
    if (!fn)
        throw Exit{kUsage, "the engine library " + engine.path + " has no export " + name +
                               " (this analysis is not available in it)"};
}

// Comes before verify, cutsets, quantify, report and convert, which work on the drawing, the
// engine and the callbacks set up here. With needEngine false it stops after loading the model,
// which is enough for convert.
void Session::open(bool needEngine) {
    // models keeps the paths for loading; model becomes their joined text for messages and output.
    if (opt.models.empty()) opt.models.push_back(opt.model);
    opt.model.clear();
    for (const std::string& f : opt.models) opt.model += (opt.model.empty() ? "" : ", ") + f;
    // When openWhole takes the model, the rest is skipped: no drawing is loaded here and no engine
    // library or callback is set up.
    if (openWhole()) return;
    if (!opt.phase.empty()) throw Exit{kUsage, "--phase: phases are run on the whole-model engine only (an Open-PSA model)"};
    // An order of 0 means none was given. It is replaced only after openWhole, which therefore
    // still sees the 0.
    if (opt.order == 0) opt.order = 4;
    try {
        host.drawing = fth::loadModel(opt.models, &notes, opt.top);
    } catch (const fth::UsageError& e) {
        throw Exit{kUsage, e.what()};
    }
    checkTopGate(host.drawing, opt.top);
    out["command"] = command;
    out["model"] = opt.model;
    out["model_files"] = opt.models;
    // Notes go to standard error, which keeps them out of results piped from standard output.
    for (const std::string& n : notes)
        if (!opt.json && !opt.quiet) std::cerr << "fta: note: " << n << "\n";
    if (!needEngine) return;
    std::string path = opt.library.empty() ? fth::Engine::locate(nullptr) : opt.library;
    std::string err;
    if (!engine.load(path, err)) throw Exit{kUsage, err};
    // The version export is optional, so it is tested here and not passed to require.
    if (engine.cVersion) out["engine"] = engine.cVersion();

    // The callbacks capture this, so the Session must stay at the same address for as long as the
    // engine may call them. Messages are kept in every mode for the JSON output and printed at
    // once for people.
    host.onMessage = [this](const std::string& m) {
        messages_.push_back(m);
        if (!opt.json) { clearProgress(); std::cout << m << "\n" << std::flush; }
    };
    // Status texts are stored even when they are not shown, because verify searches them to find
    // out whether it was cancelled.
    host.onStatus = [this](const std::string& s) {
        statuses_.push_back(s);
        if (!opt.json && !opt.quiet && !s.empty()) { clearProgress(); std::cerr << s << "\n"; }
    };
    // Fragments pile up over calls; report empties the list before it asks for a new listing.
    host.onReport = [this](const std::string& f) { fragments_.push_back(f); };
    // Signs of life go to a terminal only: never into a pipe, a file or --json.
    if (!opt.json && !opt.quiet && !opt.noProgress && isatty(2)) {
        meter_.emplace([](const std::string& bytes) { std::cerr << bytes << std::flush; });
        host.onProgress = [this](int p) { meter_->progress(p); };
        host.onPoll = [this] { meter_->poll(); };
    }
    // The handlers are set before they are registered, so the first call from the engine already
    // finds them. Both steps must come before any analysis.
    host.install(engine.cRegisterCallBacks);
    fth::Host::catchInterrupt();
}

// Returns the number of errors, so the caller decides whether to go on. Cancellation and lack of
// memory are thrown instead.
int Session::verify() {
    if (whole_) return 0;  // the model was checked as it was read
    require(reinterpret_cast<void*>(engine.cVerifyTree), "cVerifyTree");
    int16_t nerr = 0, nwarn = 0;
    // Marks where this run's status texts begin, so an older "Verify canceled" is not taken for a
    // new one. verifyFirst_ and verifyEnd_ bound this run's messages in the same way, with the end
    // excluded.
    size_t first = statuses_.size();
    verifyFirst_ = messages_.size();
    busy("verifying the drawing");
    int32_t st = engine.cVerifyTree(&nerr, &nwarn);
    verifyEnd_ = messages_.size();
    clearProgress();
    bool cancelled = false;
    for (size_t i = first; i < statuses_.size(); ++i) cancelled = cancelled || statuses_[i] == "Verify canceled";
    // Stored before the checks that throw, so the counts are in out even when the run ends here.
    out["verify"] = {{"status", st}, {"errors", nerr}, {"warnings", nwarn}, {"cancelled", cancelled}};
    if (cancelled) throw Exit{kCancelled, "verification cancelled"};
    if (st == 99) throw Exit{kFailed, "verification failed: the engine had no memory for its work tables"};
    say("Verification: " + std::to_string(nerr) + " error(s), " + std::to_string(nwarn) + " warning(s)");
    return nerr;
}

// The aliases are keyed by the drawn name, so finding one by its original takes a scan. A name
// without an alias comes back unchanged.
std::string Session::drawnName(const std::string& name) const {
    // A name given as the user knows it (an alias's original) or as drawn.
    for (const auto& [drawn, orig] : host.drawing.aliases)
        if (orig == name) return drawn;
    return name;
}

std::string Session::topName() const {
    return opt.top.empty() ? host.drawing.topGate() : drawnName(opt.top);
}

// Codes above 10000 stand for modules: 10003 gives "M3". Other codes are 1-based positions in
// namel2, which holds a number that host.names turns into text. A code outside the record gives
// "?" rather than a read past the array.
std::string Session::eventName(int16_t code) const {
    if (code > 10000) {
        std::string m = std::to_string(code - 10000);
        m.insert(m.begin(), 'M');
        return m;
    }
    const fth::CutSetRecord& r = host.stored;
    if (code < 1 || code > r.nbasic) return "?";
    return host.drawing.displayName(host.names.text(r.namel2[code - 1]));
}

// Writes a module as nested text such as AND(A, OR(B, C)). nodedown leads to a node's first child
// and nodenext to the next sibling; node numbers start at 1 and 0 ends a list.
std::string Session::moduleText(int node, int depth) const {
    const fth::CutSetRecord& r = host.stored;
    // nextnode is one past the last node in use. The depth limit stops a chain of links that loops
    // back on itself, which would otherwise recurse until the stack ran out.
    if (node < 1 || node >= r.nextnode || depth > 100) return "?";
    // In a node of type 2 nodedown is an event code, not a node number. The code may be that of
    // another module, which is then shown as its M name and not expanded.
    if (r.nodetype[node - 1] == 2) return eventName(r.nodedown[node - 1]);
    std::string s = r.nodetype[node - 1] == 1 ? "AND(" : "OR(";
    bool firstChild = true;
    // The guard ends a sibling list after 1000 entries, in case its links form a ring.
    for (int c = r.nodedown[node - 1], guard = 0; c > 0 && c < r.nextnode && guard < 1000;
         c = r.nodenext[c - 1], ++guard) {
        s += (firstChild ? "" : ", ") + moduleText(c, depth + 1);
        firstChild = false;
    }
    return s + ")";
}

// Fills host.stored either from a saved file or by running the engine; everything after that reads
// the record alone and is the same for both. open must have run before, and report reads the
// record and the top name left here.
void Session::cutsets() {
    if (whole_) return wholeCutsets();
    if (!opt.loadCutsets.empty()) {
        require(reinterpret_cast<void*>(engine.cLoadCutset), "cLoadCutset");
        try {
            fth::loadCutsets(opt.loadCutsets, host.stored, host.names);
        } catch (const fth::UsageError& e) {
            throw Exit{kUsage, e.what()};
        }
        // The record's events must be the drawing's, or their data would be dummies.
        for (int e = 0; e < host.stored.nbasic; ++e) {
            const std::string& name = host.names.text(host.stored.namel2[e]);
            if (!host.drawing.events.count(name))
                throw Exit{kUsage, opt.loadCutsets + ": the cut sets do not belong to " + opt.model + " (event " +
                                       host.drawing.displayName(name) + " is not in its failure database)"};
        }
        // cLoadCutset takes no arguments, so the record is put into host and flagged as present
        // before the call.
        host.haveStored = true;
        busy("loading the cut sets");
        int16_t st = engine.cLoadCutset();
        if (st != 0) throw Exit{kFailed, opt.loadCutsets + ": the engine did not accept the cut set record"};
    } else {
        require(reinterpret_cast<void*>(engine.cCutIdentific), "cCutIdentific");
        std::string top = topName();
        if (top.empty()) throw Exit{kUsage, opt.model + ": the drawing has no top gate"};
        // The upper limit is the largest int16_t, the type in which the order is passed to the
        // engine.
        if (opt.order < 1 || opt.order > 32767) throw Exit{kUsage, "--order: expected an order of 1 or more"};
        int16_t topNo = host.names.number(top);
        // Cleared so that a record from an earlier step cannot pass for the result of this run.
        // Success below needs both status 200 and the flag set again.
        host.haveStored = false;
        busy("identifying minimal cut sets");
        int16_t st = engine.cCutIdentific(static_cast<int16_t>(opt.order), static_cast<int16_t>(opt.passes), topNo);
        clearProgress();
        // Written before the checks that throw, so a failed run still leaves its status in out.
        out["cutsets"] = {{"status", st}, {"top", host.drawing.displayName(top)}};
        // An interrupt counts as a cancellation whatever the engine returned, and it is tested
        // first so that it does not end up as a general failure.
        if (st == 209 || fth::Host::cancelRequested()) throw Exit{kCancelled, "cut set identification cancelled"};
        if (st != 200 || !host.haveStored)
            throw Exit{kFailed, std::string("cut set identification failed: ") + cutStatusText(st) + " (status " +
                                    std::to_string(st) + ")"};
        if (!opt.saveCutsets.empty()) {
            try {
                fth::saveCutsets(opt.saveCutsets, host.stored, host.names, opt.model);
            } catch (const fth::UsageError& e) {
                throw Exit{kUsage, e.what()};
            }
        }
    }
    haveCutsets_ = true;
    const fth::CutSetRecord& r = host.stored;
    json sets = json::array();
    // Cut sets are numbered from 1 in the record, so set c is found at sets[c - 1] below.
    for (int c = 1; c <= r.ncutset; ++c) {
        // Shown by name; the record keeps the engine's order.
        std::vector<std::string> names;
        for (int16_t code : r.cutSet(c)) names.push_back(eventName(code));
        sortForDisplay(names);
        sets.push_back(names);
    }
    json mods = json::array();
    // nextmod is one past the last module. Entries without a head node are skipped but keep their
    // number, so M5 here is the same module that eventName shows for code 10005.
    for (int m = 1; m < r.nextmod; ++m)
        if (r.modhead[m - 1] > 0) mods.push_back({{"name", "M" + std::to_string(m)}, {"formula", moduleText(r.modhead[m - 1], 0)}});
    // The name is taken from the record, because a loaded record may have another top than the
    // command line. r.top is a 1-based position among the gates; outside that range the name stays
    // empty.
    std::string top = r.top > 0 && r.top <= r.ngate ? host.drawing.displayName(host.names.text(r.namel1[r.top - 1])) : "";
    // After an identification this object already holds the status and the top, and the fields
    // below are added to it. After a load it is created here.
    json& j = out["cutsets"];
    if (!top.empty()) j["top"] = top;
    j["order"] = r.order;
    j["passes"] = r.passes;
    j["gates"] = r.ngate;
    j["basic_events"] = r.nbasic;
    j["count"] = r.ncutset;
    j["cutsets"] = sets;
    j["modules"] = mods;
    if (!opt.loadCutsets.empty()) j["loaded_from"] = opt.loadCutsets;
    if (!opt.saveCutsets.empty()) j["saved_to"] = opt.saveCutsets;
    if (opt.json) return;
    say("");
    say("Minimal cut sets" + (top.empty() ? std::string() : " of " + top) + " (order <= " + std::to_string(r.order) +
        "): " + std::to_string(r.ncutset) + "   [" + std::to_string(r.ngate) + " gates, " +
        std::to_string(r.nbasic) + " basic events]");
    // The number of digits in the largest index, used to align the list to the right: with 120 cut
    // sets the width is 3, so 7 gets two blanks in front.
    int width = static_cast<int>(std::to_string(std::max<int>(1, r.ncutset)).size());
    // The cutsets subcommand lists them all; the others the first few.
    const int shown = command == "cutsets" || opt.list ? r.ncutset : std::min<int>(r.ncutset, 10);
    for (int c = 1; c <= shown; ++c) {
        std::string line = "  " + std::string(width - std::to_string(c).size(), ' ') + std::to_string(c) + "  {";
        bool first = true;
        for (const auto& n : sets[c - 1]) { line += (first ? "" : ", ") + n.get<std::string>(); first = false; }
        say(line + "}");
    }
    if (shown < r.ncutset)
        say("  ... and " + std::to_string(r.ncutset - shown) + " more (--list prints them all, --json gives them all)");
    if (!mods.empty()) {
        say("Modules:");
        for (const auto& m : mods) say("  " + m["name"].get<std::string>() + " = " + m["formula"].get<std::string>());
    }
    if (!opt.saveCutsets.empty()) say("Cut sets saved to " + opt.saveCutsets);
}

// An explicit list of times is used as it stands, without the checks made below. Otherwise the
// points are spread evenly and include both ends.
std::vector<double> Session::timePoints() const {
    if (!opt.times.empty()) return opt.times;
    double to = opt.to >= 0 ? opt.to : (host.drawing.missionTime > 0 ? host.drawing.missionTime : 8760);
    int n = std::max(1, opt.points);
    if (n > 1000) throw Exit{kUsage, "--points: at most 1000 time points"};
    std::vector<double> t;
    // From 0 to 100 with 5 points gives 0, 25, 50, 75 and 100. A single point is the end time,
    // which also avoids dividing by n - 1 = 0.
    for (int i = 0; i < n; ++i) t.push_back(n == 1 ? to : opt.from + (to - opt.from) * i / (n - 1));
    return t;
}

// Works on the cut sets the engine already holds, so cutsets has to run first. All points go to
// the engine in one call, and the table, the CSV and the plot are made from that answer.
void Session::quantify() {
    if (whole_) return wholeQuantify();
    require(reinterpret_cast<void*>(engine.cq0List), "cq0List");
    require(reinterpret_cast<void*>(engine.cSetExact), "cSetExact");
    std::vector<double> times = timePoints();
    // timePoints limits --points but not a list from --times, so the count is checked here, before
    // it is narrowed to int16_t.
    if (times.size() > 1000) throw Exit{kUsage, "--times: at most 1000 time points"};
    // The negated test also refuses NaN. The upper bound keeps the conversion to float below
    // finite.
    for (double t : times)
        if (!(t >= 0) || t > 3.4e38) throw Exit{kUsage, "time points must be numbers of 0 or more"};
    // Has to come before cq0List, since it sets the method and tolerance which that call uses.
    engine.cSetExact(opt.exact ? 2 : 0, static_cast<float>(opt.tolerance));
    int16_t n = static_cast<int16_t>(times.size());
    // The engine reads and writes plain float arrays, so each output needs room for n values.
    // times keeps the double values for the CSV and the plot.
    std::vector<float> t(times.begin(), times.end()), lower(n), upper(n), gap(n), q(n);
    busy(opt.exact ? "computing Qo(t), exact" : "computing Qo(t)");
    int32_t st = engine.cq0List(n, t.data(), lower.data(), upper.data(), gap.data(), q.data());
    json pts = json::array();
    // With a status other than 400 the arrays hold no result, so the JSON gets the status and an
    // empty list of points.
    int valid = st == 400 ? n : 0;
    for (int i = 0; i < valid; ++i) {
        json p = {{"t", t[i]}, {"q", q[i]}};
        if (opt.exact) { p["lower"] = lower[i]; p["upper"] = upper[i]; p["gap"] = gap[i]; }
        pts.push_back(p);
    }
    out["quantify"] = {{"method", opt.exact ? "exact" : "upper-bound"}, {"status", st}, {"points", pts}};
    // Cancellation is checked ahead of the other statuses, so an interrupted run ends with
    // kCancelled and not as a failure.
    if (st == 402 || fth::Host::cancelRequested()) throw Exit{kCancelled, "quantification cancelled"};
    if (st == 401)
        throw Exit{kFailed, "the exact calculation cannot take these cut sets (at most 2250 cut sets and 64 "
                            "events and modules); run without --exact"};
    if (st != 400) throw Exit{kFailed, "quantification failed (status " + std::to_string(st) + ")"};
    if (!opt.csv.empty()) {
        std::vector<std::vector<double>> cols{times, std::vector<double>(q.begin(), q.end())};
        std::vector<std::string> head{"t", "Qo"};
        if (opt.exact) {
            cols.push_back(std::vector<double>(lower.begin(), lower.end()));
            cols.push_back(std::vector<double>(upper.begin(), upper.end()));
            cols.push_back(std::vector<double>(gap.begin(), gap.end()));
            head.insert(head.end(), {"lower", "upper", "gap"});
        }
        writeFile(opt.csv, fth::csvTable(head, cols));
        out["quantify"]["csv"] = opt.csv;
    }
    if (!opt.plot.empty()) {
        fth::Series s{opt.exact ? "Qo(t), exact" : "Qo(t), minimal cut upper bound", times,
                      std::vector<double>(q.begin(), q.end())};
        writePlot(opt.plot, "Top event unavailability", "time", "Qo(t)", {s});
        out["quantify"]["plot"] = opt.plot;
    }
    if (opt.json) return;
    say("");
    say(std::string("Top event unavailability Qo(t)") + (opt.exact ? " (exact, ERAC)" : " (minimal cut upper bound)") + ":");
    say(opt.exact ? "          t            Qo         lower         upper       gap" : "          t            Qo");
    for (int i = 0; i < n; ++i) {
        char b[160];
        if (opt.exact)
            std::snprintf(b, sizeof b, "%11s  %12s  %12s  %12s  %8.2E", num(t[i]).c_str(), sci(q[i]).c_str(),
                          sci(lower[i]).c_str(), sci(upper[i]).c_str(), gap[i]);
        else
            std::snprintf(b, sizeof b, "%11s  %12s", num(t[i]).c_str(), sci(q[i]).c_str());
        say(b);
    }
    if (!opt.csv.empty()) say("Table written to " + opt.csv);
    if (!opt.plot.empty()) say("Plot written to " + opt.plot);
}

// Has the engine list the cut sets as RTF fragments, then prints them as text or wraps them in an
// RTF or PDF document. It needs cutsets to have run, as it reads host.stored and out["cutsets"].
void Session::report() {
    if (whole_) return wholeReport();
    require(reinterpret_cast<void*>(engine.cListCuts), "cListCuts");
    // Any mode text other than the three named here gives 3.
    int mode = opt.mode == "names" ? 0 : opt.mode == "unavailability" ? 1 : opt.mode == "importance" ? 2 : 3;
    const fth::CutSetRecord& r = host.stored;
    int count = opt.count > 0 ? opt.count : std::max<int>(1, r.order);
    double t = timePoint();
    // onReport adds to this list while cListCuts runs, so fragments from an earlier listing would
    // otherwise appear again.
    fragments_.clear();
    busy("listing the cut sets");
    // The count is held to 32767 before the cast, as a larger one would wrap in int16_t.
    int32_t st = engine.cListCuts(static_cast<int16_t>(std::min(count, 32767)), static_cast<int16_t>(mode),
                                  static_cast<float>(t));
    if (st != 300) throw Exit{kFailed, "the cut set report failed (status " + std::to_string(st) + ")"};
    fth::RtfDoc doc;
    doc.title = "Fault tree analysis" + (host.drawing.title.empty() ? "" : ": " + host.drawing.title);
    std::string top = out["cutsets"].value("top", std::string());
    char date[32];
    std::time_t now = std::time(nullptr);
    std::strftime(date, sizeof date, "%Y-%m-%d %H:%M", std::localtime(&now));
    doc.facts = {{"Model", opt.model}, {"Top event", top}, {"Cut set order", std::to_string(r.order)},
                 {"Minimal cut sets", std::to_string(r.ncutset)}, {"Time", num(t)},
                 {"Engine", engine.cVersion ? engine.cVersion() : "?"}, {"Date", date}};
    // The probability is an extra fact here. If the exports are missing or the call fails, the
    // line is left out and the report is still written, which is why require is not used.
    if (engine.cq0List && engine.cSetExact) {
        float tt = static_cast<float>(t), lo = 0, up = 0, gp = 0, q = 0;
        engine.cSetExact(opt.exact ? 2 : 0, static_cast<float>(opt.tolerance));
        if (engine.cq0List(1, &tt, &lo, &up, &gp, &q) == 400)
            doc.facts.push_back({opt.exact ? "Qo(t), exact" : "Qo(t), minimal cut upper bound", sci(q)});
    }
    doc.fragments = fragments_;
    for (const auto& [drawn, orig] : host.drawing.aliases) doc.aliases.push_back({drawn, orig});
    std::string file = opt.report;
    out["report"] = {{"status", st}, {"fragments", fragments_.size()}};
    if (file.empty()) {
        // No file: the listing as plain text.
        out["report"]["text"] = fth::rtfToText(fragments_);
        if (!opt.json) { say(""); std::cout << fth::rtfToText(fragments_); }
        return;
    }
    bool pdf = pictureOf(file) == Picture::Pdf;  // the listing and the diagrams, without LibreOffice
    writeFile(file, pdf ? pdfReport(doc, host.drawing) : fth::rtfDocument(doc));
    out["report"]["file"] = file;
    say("Report written to " + file);
    if (opt.pdf) {
        std::filesystem::path p(file);
        std::string dir = p.parent_path().empty() ? "." : p.parent_path().string();
        int rc = -1;
        bool found = false;
        // Tries both program names and stops at the first that starts, even if its conversion then
        // fails. A name that cannot be started is passed over.
        for (const char* office : {"soffice", "libreoffice"}) {
            // The arguments go to the program directly and not through a shell, so blanks or
            // quotes in a file name need no escaping. The list must end with a null pointer.
            const char* argv[] = {office, "--headless", "--convert-to", "pdf", "--outdir", dir.c_str(), file.c_str(), nullptr};
            posix_spawn_file_actions_t fa;
            posix_spawn_file_actions_init(&fa);
            // The converter's output is discarded so that it does not mix with fta's own, which
            // may be JSON.
            posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
            posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
            pid_t pid;
            int err = posix_spawnp(&pid, office, &fa, nullptr, const_cast<char* const*>(argv), environ);
            posix_spawn_file_actions_destroy(&fa);
            if (err != 0) continue;
            found = true;
            int st = 0;
            // If the converter is ended by a signal, rc stays -1 and counts as a failure.
            if (waitpid(pid, &st, 0) == pid && WIFEXITED(st)) rc = WEXITSTATUS(st);
            break;
        }
        if (!found) throw Exit{kFailed, "--pdf needs LibreOffice (soffice), which is not installed; the RTF report is in " + file};
        // LibreOffice names its result after the input: out/tree.rtf becomes out/tree.pdf. Its
        // presence is checked as well, because an exit code of 0 alone does not prove that a file
        // was written.
        std::string pdf = (std::filesystem::path(dir) / p.stem()).string() + ".pdf";
        if (rc != 0 || !std::filesystem::exists(pdf)) throw Exit{kFailed, "LibreOffice could not convert " + file + " to PDF"};
        out["report"]["pdf"] = pdf;
        say("PDF written to " + pdf);
    }
}

// Converts MEF to MEF directly from the logic, without a drawing. False means that the output or
// one of the inputs is not MEF and nothing was done, so the caller can take the way through open
// and convert; true means the file is written.
bool Session::convertMef() {
    std::vector<std::string> files = opt.models.empty() ? std::vector<std::string>{opt.model} : opt.models;
    if (!fth::isMefFile(opt.output) || !std::all_of(files.begin(), files.end(), [](const std::string& f) { return fth::readsAsMef(f); }))
        return false;
    fth::Logic logic;
    try {
        logic = fth::readMef(files);
    } catch (const fth::UsageError& e) {
        throw Exit{kUsage, e.what()};
    }
    std::string text = fth::writeMef(logic, {}, &notes);
    std::ofstream f(opt.output, std::ios::binary);
    if (!f || !(f << text)) throw Exit{kUsage, opt.output + ": cannot write the file"};
    for (const std::string& n : logic.notes) notes.push_back(n);
    for (const std::string& n : notes)
        if (!opt.json && !opt.quiet) std::cerr << "fta: note: " << n << "\n";
    size_t basic = 0;
    // Adds 1 for each event of kind "basic", so events of other kinds in the map are left out of
    // the count.
    for (const auto& [name, kind] : logic.eventKind) basic += kind == "basic";
    out["command"] = command;
    out["output"] = opt.output;
    out["gates"] = logic.gates.size();
    out["basic_events"] = basic;
    out["substitutions"] = logic.substitutions.size();
    out["alignments"] = logic.alignments.size();
    say("Wrote " + opt.output + " (" + std::to_string(logic.gates.size()) + " gates, " + std::to_string(basic) +
        " basic events, " + std::to_string(logic.substitutions.size()) + " substitutions, " +
        std::to_string(logic.alignments.size()) + " alignments)");
    return true;
}

// Writes host.drawing in the format of the output file, so open must have loaded the model; the
// engine library is not needed.
void Session::convert() {
    try {
        fth::saveModel(opt.output, host.drawing, &notes);
    } catch (const fth::UsageError& e) {
        throw Exit{kUsage, e.what()};
    }
    out["output"] = opt.output;
    out["pages"] = host.drawing.pages.size();
    size_t symbols = 0;
    for (const auto& p : host.drawing.pages) symbols += p.symbols.size();
    out["symbols"] = symbols;
    out["aliases"] = host.drawing.aliases.size();
    say("Wrote " + opt.output + " (" + std::to_string(host.drawing.pages.size()) + " pages, " +
        std::to_string(symbols) + " symbols, " + std::to_string(host.drawing.aliases.size()) + " aliases)");
}

// The last step of a run: it completes out and, with --json, prints it as one document. The code
// is returned unchanged, so the caller can use it as the result of the run.
int Session::finish(int code) {
    clearProgress();
    out["messages"] = messages_;
    out["status_texts"] = statuses_;
    out["exit_code"] = code;
    // Texts from the model or the command line need not be UTF-8: such bytes
    // are printed as U+FFFD rather than ending the run with an exception.
    if (opt.json) std::cout << out.dump(2, ' ', false, json::error_handler_t::replace) << "\n";
    return code;
}

}  // namespace fta
