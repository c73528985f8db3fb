// The whole-model engine in an fta run: its options, the choice of engine,
// cut sets, Qo(t), importance, the report and the pictures over libftwhole.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iostream>
#include <numeric>
#include <set>
#include <sstream>

#include "Checks.h"
#include "Session.h"
#include "Text.h"
#include "fthost/Diagram.h"
#include "fthost/HtmlReport.h"
#include "fthost/JsonDrawing.h"
#include "fthost/Layout.h"
#include "fthost/Mef.h"
#include "fthost/ModelFile.h"
#include "fthost/Phase.h"
#include "fthost/Substitution.h"
#include "fthost/WholeModel.h"

namespace fta {

using json = nlohmann::ordered_json;
using Clock = std::chrono::steady_clock;

// What a run on the whole-model engine keeps between its steps.
struct WholeRun {
    // The logic as read, or with --phase the logic in that phase. It stays beside `model` because
    // the probabilities at other times are worked out from both.
    fth::Logic logic;
    // Filled by analysedModel() in openWhole() before `analysis` is made from it. Declared ahead
    // of `analysis`, so it is also destroyed after it.
    ftw::Model model;
    std::unique_ptr<ftw::Analysis> analysis;
    double time = 0;                 // the time of the model's probabilities
    // Holds results only once haveCuts is true. wholeQuantify() copies its sums regardless, but
    // marks them with that same flag so that unset ones are not shown.
    ftw::CutSetResult cuts;
    bool haveCuts = false;
    std::string cutsStopped;         // quantify: why the cut sets stopped (the probability goes on)
    ftw::ProbabilityResult top;      // at `time`
    bool haveTop = false;
    std::vector<ftw::Importance> importance;
    bool haveImportance = false;
    bool laidOut = false;            // host.drawing holds the layout of the logic
    std::string layoutError;         // why it cannot be drawn
    std::uint64_t budget = 0;        // bytes
    bool outOfMemory = false;        // an allocation failed (the address space ceiling), not the budget
    json phase;                      // the phase run in (null: none)
    bool rewritten = false;          // the model is the union of rewritten cut sets
    json timing = json::object();
};

namespace {

// Half of the memory the kernel reports available, in MB; 1024 when unknown.
double defaultBudgetMb() {
    std::ifstream in("/proc/meminfo");
    std::string key;
    double kb = 0;
    std::string unit;
    // Each turn reads a name, a number and a unit, which fits the lines of /proc/meminfo up to
    // MemAvailable. That figure is in kB: 8,388,608 kB / 1024 / 2 gives a budget of 4096 MB, and a
    // very small one is lifted to 64 MB.
    while (in >> key >> kb >> unit)
        if (key == "MemAvailable:") return std::max(64.0, kb / 1024 / 2);
    return 1024;
}

// Settled at compile time. The test of __has_feature is nested under its own defined() check
// because a compiler without that macro could not parse the inner condition.
bool sanitized() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
    return true;
#else
    return false;
#endif
#else
    return false;
#endif
}

// The address space the process has mapped now, in bytes (0 when unknown).
std::uint64_t mappedBytes() {
    std::ifstream in("/proc/self/status");
    std::string line;
    // The wanted line reads like "VmSize:   123456 kB". Adding 7 skips the label, strtoull skips
    // the blanks and stops at the unit, and the factor 1024 turns kB into bytes.
    while (std::getline(in, line))
        if (line.rfind("VmSize:", 0) == 0) return std::strtoull(line.c_str() + 7, nullptr, 10) * 1024;
    return 0;
}

// A ceiling on the address space as a safety net behind the library's own
// budget: what is mapped now, the budget and half as much again (at least
// 512 MB) for the rest, and the library's large stack. Never raised, and left alone where sanitizers
// reserve their shadow memory. What fails beyond it fails as the budget does.
void limitAddressSpace(std::uint64_t budget) {
    if (sanitized()) return;
    std::uint64_t now = mappedBytes();
    // Without the present mapping, a ceiling could be set below what the process already uses and
    // make its next allocation fail, so none is set.
    if (now == 0) return;
    rlimit r{};
    if (getrlimit(RLIMIT_AS, &r) != 0) return;
    // The library may reserve a 1 GiB stack (and a thread's malloc arena) for deep trees.
    const std::uint64_t stack = (1ull << 30) + (256ull << 20);
    // With 300 MB mapped and a budget of 2048 MB the ceiling is 300 + 2048 + max(1024, 512) + 1280
    // = 4652 MB, where 1280 MB is the stack and arena reserve above.
    rlim_t want = static_cast<rlim_t>(now + budget + std::max<std::uint64_t>(budget / 2, 512ull << 20) + stack);
    // A soft limit that is already as low or lower stays as it is. Below, rlim_max goes back as it
    // was read, so only the soft limit changes.
    if (r.rlim_cur != RLIM_INFINITY && r.rlim_cur <= want) return;
    r.rlim_cur = want;
    setrlimit(RLIMIT_AS, &r);
}

// Uses the steady clock, so a change of the system's time during a run does not distort the
// timings.
double seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// "1234567" as "1,234,567" for the terminal line.
std::string grouped(std::uint64_t v) {
    std::string s = std::to_string(v), o;
    for (size_t i = 0; i < s.size(); ++i) {
        // A comma goes before a digit when the digits from it to the end are a multiple of three.
        // In 1234567 that holds at i = 1, with 6 left, and at i = 4, with 3 left. The test i > 0
        // keeps 123456 from starting with a comma.
        if (i > 0 && (s.size() - i) % 3 == 0) o += ',';
        o += s[i];
    }
    return o;
}

// Builds a line such as "phase 1,200/5,000, 300 nodes, 12 MB", leaving out whatever is zero. The
// shift by 20 rounds down, so less than one MB of memory in use shows as 0 MB.
std::string progressText(const ftw::Progress& p) {
    std::string s = p.phase;
    if (p.total > 0) s += " " + grouped(p.done) + "/" + grouped(p.total);
    else if (p.done > 0) s += " " + grouped(p.done);
    if (p.nodes > 0) s += ", " + grouped(p.nodes) + " nodes";
    if (p.bytes > 0) s += ", " + grouped(p.bytes >> 20) + " MB";
    return s;
}

json countJson(const ftw::Count& c) {
    if (c.fits) return json(c.value);
    return json(c.approx);  // beyond 64 bits: the decimal digits are in count_decimal
}

// The commands that have a form on this engine. openWhole() picks the engine for them by itself
// when the model is MEF, and refuses --engine whole for a command outside the list.
const char* kWholeCommands[] = {"cutsets", "quantify", "report", "analyze", "importance", "draw"};

}  // namespace

void Session::wholeQuietly(const std::function<void()>& step) {
    // A step run for the HTML report: its lines not printed, --plot and --csv not applied to it.
    bool silent = silent_;
    std::string plot = opt.plot, csv = opt.csv;
    silent_ = true;
    opt.plot.clear();
    opt.csv.clear();
    // Runs on both ways out of the step, so that an Exit leaves the options and the silence as
    // they were. wholeHtml() depends on this: it catches a failed importance step and goes on to
    // print and write.
    auto restore = [&] { silent_ = silent; opt.plot = plot; opt.csv = csv; };
    try {
        step();
    } catch (...) {
        restore();
        throw;
    }
    restore();
}

// Decides whether this engine serves the run and, if so, prepares what the later steps share: the
// logic, the phase, the top, the budget, the model with its substitutions applied, and the
// analysis. False means the editor engine is to be used, and whole_ is then still null. The order
// matters: the phase replaces the logic, so the alignment, mission time and top are taken after
// it. Errors leave as Exit.
bool Session::openWhole() {
    bool able = std::find_if(std::begin(kWholeCommands), std::end(kWholeCommands),
                             [&](const char* c) { return command == c; }) != std::end(kWholeCommands);
    bool mef = std::all_of(opt.models.begin(), opt.models.end(), [](const std::string& f) { return fth::readsAsMef(f); });
    // Without --engine, both the command and the kind of model must fit. With --engine whole a
    // JSON drawing is accepted too, and only the command can still rule the engine out.
    if (opt.engine == "editor" || (opt.engine.empty() && (!able || !mef))) return false;
    if (!able) throw Exit{kUsage, "--engine whole: " + command + " runs on the editor engine only"};
    if (!opt.loadCutsets.empty())
        throw Exit{kUsage, "--load-cutsets reloads the editor engine's record; add --engine editor"};
    auto start = Clock::now();
    whole_ = std::make_shared<WholeRun>();
    WholeRun& w = *whole_;
    try {
        if (mef) {
            w.logic = fth::readMef(opt.models);
        } else {
            if (opt.models.size() > 1)
                throw fth::UsageError(opt.models[1] + ": line 1: a JSON drawing is a whole model; only Open-PSA MEF "
                                                      "models can be split over several files");
            host.drawing = fth::readJsonDrawing(opt.models[0]);
            w.logic = fth::logicOfDrawing(host.drawing);
            // The events, title, mission time and top are copied from the drawing by hand, since
            // the later steps read them from the logic whichever kind of model was loaded.
            w.logic.events = host.drawing.events;
            w.logic.title = host.drawing.title;
            w.logic.missionTime = host.drawing.missionTime;
            w.logic.top = host.drawing.topGate();
            // The user's own drawing is already in host.drawing. The flag stops wholeLayout() from
            // replacing it with a computed one.
            w.laidOut = true;
        }
    } catch (const fth::UsageError& e) {
        throw Exit{kUsage, e.what()};
    }
    if (!opt.phase.empty()) {
        if (!mef) throw Exit{kUsage, "--phase " + opt.phase + ": only an Open-PSA model has alignments and phases"};
        try {
            fth::PhaseRef p = fth::findPhase(w.logic, opt.phase);
            // The names and the fraction are copied out before the next line replaces w.logic,
            // because p only points at the alignment and the phase.
            w.phase = {{"alignment", p.alignment->name}, {"phase", p.phase->name}, {"time_fraction", p.phase->timeFraction}};
            w.logic = fth::inPhase(w.logic, *p.phase);
        } catch (const fth::UsageError& e) {
            throw Exit{kUsage, e.what()};
        }
    }
    // alignment() looks the name up again and uses the result without a test, so an unknown name
    // has to be turned away here. The list of known names serves the message only.
    if (!opt.alignment.empty()) {
        if (!mef) throw Exit{kUsage, "--alignment " + opt.alignment + ": only an Open-PSA model has alignments"};
        std::string known;
        for (const fth::Alignment& a : w.logic.alignments) known += (known.empty() ? "" : ", ") + a.name;
        if (std::none_of(w.logic.alignments.begin(), w.logic.alignments.end(),
                         [&](const fth::Alignment& a) { return a.name == opt.alignment; }))
            throw Exit{kUsage, "--alignment " + opt.alignment + ": no alignment of that name" +
                                   (known.empty() ? std::string(" (the model defines none)") : " (the alignments: " + known + ")")};
    }
    host.drawing.missionTime = w.logic.missionTime;  // timePoint() and missionTime() read it
    if (host.drawing.title.empty()) host.drawing.title = w.logic.title;
    if (!opt.top.empty()) {
        // A MEF name is looked up as typed, a JSON one by its drawn name. Either a gate or an
        // event can be the top.
        std::string top = mef ? opt.top : drawnName(opt.top);
        if (!w.logic.gates.count(top) && !w.logic.eventKind.count(top)) {
            // Nested formulas are gates G_1, G_2... of their gate G: named once, as G.
            std::vector<std::string> gates;
            for (const auto& [name, g] : w.logic.gates) {
                // Keeps the parts of nested formulas out of the hints. G_2 is dropped when a gate
                // G exists: the text after the last underscore is all digits and the text before
                // it is a gate. PUMP_A stays because A is not a digit, and PUMP_1 stays where
                // there is no gate PUMP.
                size_t cut = name.find_last_of('_');
                bool formula = cut != std::string::npos && cut + 1 < name.size() &&
                               name.find_first_not_of("0123456789", cut + 1) == std::string::npos &&
                               w.logic.gates.count(name.substr(0, cut));
                if (!formula) gates.push_back(host.drawing.displayName(name));
            }
            std::string near;
            for (const std::string& n : closeNames(opt.top, gates)) near += (near.empty() ? "" : ", ") + n;
            throw Exit{kUsage, "--top " + opt.top + ": the model has no gate of that name" +
                                   (near.empty() ? std::string() : " (close names: " + near + ")")};
        }
        w.logic.top = top;
    }
    if (w.logic.top.empty()) throw Exit{kUsage, opt.model + ": the model has no top gate"};
    // Written back into opt, so that the order printed and stored in the JSON is the one really
    // used and not the 0 that stands for the default.
    if (opt.order == 0) opt.order = 20;
    w.time = timePoint();
    // Written as !(time >= 0) and not as time < 0, because a comparison with NaN is false: this
    // form refuses NaN as well as negative times.
    if (!(w.time >= 0) || w.time > 3.4e38) throw Exit{kUsage, "--time: expected a time of 0 or more"};
    out["command"] = command;
    out["model"] = opt.model;
    out["model_files"] = opt.models;
    out["engine"] = std::string("ftwhole ") + ftw::version();
    notes.insert(notes.end(), w.logic.notes.begin(), w.logic.notes.end());
    for (const std::string& n : notes)
        if (!opt.json && !opt.quiet) std::cerr << "fta: note: " << n << "\n";
    // Descriptor 2 is stderr. With output redirected, or with --json, --quiet or --no-progress,
    // meter_ stays empty, and so each use of it tests it first.
    if (!opt.json && !opt.quiet && !opt.noProgress && isatty(2))
        meter_.emplace([](const std::string& bytes) { std::cerr << bytes << std::flush; });
    fth::Host::catchInterrupt();

    double mb = opt.memory > 0 ? opt.memory : defaultBudgetMb();
    // A MB is 1024 x 1024 bytes here: --memory 512 gives 536,870,912 bytes.
    w.budget = static_cast<std::uint64_t>(mb * 1048576.0);
    if (!opt.pdf) limitAddressSpace(w.budget);  // LibreOffice would inherit the ceiling
    ftw::Options o;
    o.order = opt.order;
    o.cutoff = opt.cutoff;
    o.limit = static_cast<std::size_t>(opt.limit);
    o.memory = w.budget;
    o.primeImplicants = opt.primeImplicants;
    // The library calls this while it works, and the answer false asks it to stop: this is how
    // Ctrl-C reaches a long calculation, with or without a meter. The lambda holds `this`, so the
    // session must stay in place as long as these options, or an analysis made with them, are in
    // use.
    o.progress = [this](const ftw::Progress& p) {
        if (meter_) {
            meter_->detail(progressText(p));
            meter_->poll();
        }
        return !fth::Host::cancelRequested();
    };
    // The model every step runs on: the tree under the top, its
    // substitutions applied (constraints, or the rewrite of its cut sets).
    int st = 0;
    fth::SubstitutionReport sub;
    std::string why;
    try {
        if (!w.logic.substitutions.empty()) busy("applying the substitutions");
        // Fills w.model, with `sub` telling what the substitutions did and `why` the reason for a
        // failure. Going through wholeCall() makes a failed allocation come back as an exhausted
        // budget.
        st = wholeCall([&] { return fth::analysedModel(w.logic, w.time, w.logic.top, o, w.model, &sub, &why); });
    } catch (const fth::UsageError& e) {
        throw Exit{kFailed, e.what()};
    }
    // The statuses are sorted out by hand here because wholeCheck() asks w.analysis for its peak
    // and its message, and the analysis is not made until the end of this method.
    if (static_cast<ftw::Status>(st) != ftw::Status::Ok) {
        clearProgress();
        if (static_cast<ftw::Status>(st) == ftw::Status::Cancelled || fth::Host::cancelRequested())
            throw Exit{kCancelled, "the substitutions cancelled"};
        if (static_cast<ftw::Status>(st) == ftw::Status::InvalidModel) throw Exit{kUsage, opt.model + ": " + why};
        throw Exit{kFailed, "the substitutions stopped: " +
                                (why.empty() ? std::string(ftw::statusName(static_cast<ftw::Status>(st))) : why) +
                                " (--memory MB; or a lower --order, a higher --cutoff)"};
    }
    clearProgress();
    if (w.model.validate(&why) != ftw::Status::Ok) throw Exit{kUsage, opt.model + ": " + why};
    // Counted from before the files were read, so it covers the phase, the building of the model
    // and the substitutions as well as the reading.
    w.timing["read_s"] = seconds(start);
    w.rewritten = sub.rewriting > 0;
    if (!w.phase.is_null()) {
        out["phase"] = w.phase;
        say("Phase " + w.phase["phase"].get<std::string>() + " of alignment " + w.phase["alignment"].get<std::string>() +
            " (time fraction " + num(w.phase["time_fraction"].get<double>()) + ")");
    }
    if (sub.declarative + sub.rewriting > 0) {
        // j refers into `out`. An ordered_json object keeps its members in a vector, so adding
        // another key to `out` while j is still in use could leave j dangling.
        json& j = out["substitutions"];
        j = {{"declarative", sub.declarative}, {"rewriting", sub.rewriting}};
        std::string line = "Substitutions: ";
        if (sub.declarative) line += std::to_string(sub.declarative) + " declarative (constraints on the top)";
        if (sub.rewriting) {
            j["cutsets_before"] = sub.cutSets;
            j["changed"] = sub.changed;
            j["discarded"] = sub.discarded;
            j["kept"] = sub.kept;
            line += std::string(sub.declarative ? "; " : "") + std::to_string(sub.rewriting) + " rewriting the " +
                    grouped(sub.cutSets) + " minimal cut sets (" + grouped(sub.changed) + " changed, " +
                    grouped(sub.discarded) + " dropped); the analyses run on the union of the rewritten sets";
        }
        say(line);
    }
    // Made last, from the finished model. The steps use w.analysis without testing it, so none of
    // them may run before this method has answered true.
    w.analysis = std::make_unique<ftw::Analysis>(w.model, o);
    return true;
}

// Goes from the engine's event number to the model's name and then to the name shown. The second
// stage asks host.drawing, so it follows whichever drawing is current; wholeLayout() can replace
// it.
std::string Session::wholeName(std::uint32_t event) const {
    return host.drawing.displayName(whole_->model.basicName(event));
}

std::vector<std::string> Session::wholeSetNames(const ftw::CutSet& c) const {
    // Within the set in the order the editor engine's sets are shown.
    std::vector<std::string> names;
    // The prefix is added before sorting, so a negated event takes its place in the set as "not X"
    // and not as X.
    for (const ftw::Literal& l : c.literals) names.push_back((l.negated ? "not " : "") + wholeName(l.event));
    sortForDisplay(names);
    return names;
}

std::string Session::wholeSetText(const ftw::CutSet& c) const {
    std::string s;
    for (const std::string& n : wholeSetNames(c)) s += (s.empty() ? "" : ", ") + n;
    return s;
}

// Turns a status from the library into a plain return or an Exit: kCancelled for a stop, kUsage
// for an invalid model, kFailed for the rest. It takes an int because that is what wholeCall()
// answers. The progress line is cleared in each case, so whatever is printed next starts on an
// empty line.
void Session::wholeCheck(int status, const char* what) {
    WholeRun& w = *whole_;
    auto st = static_cast<ftw::Status>(status);
    clearProgress();
    if (st == ftw::Status::Ok) return;
    // A pending Ctrl-C counts as the cause whatever failure was reported. A result that came back
    // Ok before it was noticed is kept, since that case has already returned.
    if (st == ftw::Status::Cancelled || fth::Host::cancelRequested()) throw Exit{kCancelled, std::string(what) + " cancelled"};
    // An allocation refused below the budget: the machine's memory (or the
    // address space ceiling) ran out first.
    std::string mb = num(std::round(w.budget / 1048576.0));
    // Dividing before multiplying keeps the product within 64 bits. With a budget of 1000 MB, a
    // refusal at a peak of 700 MB is put down to the machine and one at 950 MB to the budget,
    // unless wholeCall() has already set the flag after a failed allocation.
    if (st == ftw::Status::BudgetExhausted && w.analysis->peakBytes() < w.budget / 10 * 9) w.outOfMemory = true;
    if (st == ftw::Status::BudgetExhausted)
        throw Exit{kFailed, std::string(what) + " stopped: " +
                                (w.outOfMemory ? "the machine's memory ran out before the memory budget of " + mb +
                                                     " MB did (a lower --memory, a lower --order or a higher --cutoff)"
                                               : "the memory budget of " + mb +
                                                     " MB ran out (--memory MB; or a lower --order, a higher --cutoff)")};
    std::string m = w.analysis->message();
    throw Exit{st == ftw::Status::InvalidModel ? kUsage : kFailed,
               std::string(what) + " failed: " + (m.empty() ? ftw::statusName(st) : m)};
}

// Runs a library call, answering an exhausted address space as the budget does.
template <class F>
int Session::wholeCall(F call) {
    try {
        return static_cast<int>(call());
    } catch (const std::bad_alloc&) {
        // Only bad_alloc is translated. Other exceptions pass through, among them the Exit that
        // wholeWrite() throws inside such a call. The flag lets wholeCheck() tell this case from a
        // budget that really ran out.
        whole_->outOfMemory = true;
        return static_cast<int>(ftw::Status::BudgetExhausted);
    }
}

// Finds the cut sets once, saves them if asked, then fills out["cutsets"] and prints. A later call
// reuses w.cuts and only repeats the output. Under quantify without --save-cutsets, lack of memory
// does not end the run: the reason goes to w.cutsStopped, haveCuts stays false, and
// wholeQuantify() carries on with the probability alone.
void Session::wholeCutsets() {
    WholeRun& w = *whole_;
    if (!w.haveCuts && command == "quantify" && opt.saveCutsets.empty()) {
        // quantify needs only the probability: where the BDD does not fit,
        // its bounds already took the cut sets found within their bound of
        // work, and the whole cut set step would take the budget's time.
        wholeTop();
        if (!w.top.exact) {
            w.cutsStopped = "cut set identification skipped: the BDD does not fit (the bounds took the cut sets "
                            "found within their bound of work)";
            out["timing"] = w.timing;
            return;
        }
    }
    if (!w.haveCuts) {
        auto start = Clock::now();
        busy(opt.primeImplicants ? "finding prime implicants" : "identifying minimal cut sets");
        int st = wholeCall([&] { return w.analysis->cutSets(w.cuts); });
        try {
            wholeCheck(st, "cut set identification");
        } catch (const Exit& e) {
            // quantify needs only the probability: where the cut sets do not
            // fit the budget, the probability or its bounds come all the same.
            if (command != "quantify" || !opt.saveCutsets.empty() || !w.cutsStopped.empty() ||
                static_cast<ftw::Status>(st) != ftw::Status::BudgetExhausted || fth::Host::cancelRequested())
                throw;
            // The message is printed later as the reason why there are no cut sets and stored as
            // cutsets_stopped. A cancelled run, another command or a requested file does not reach
            // this line, since the exception is thrown on.
            w.cutsStopped = e.message;
            w.timing["cutsets_s"] = seconds(start);
            out["timing"] = w.timing;
            return;
        }
        w.timing["cutsets_s"] = seconds(start);
        w.haveCuts = true;
        // Inside the block that finds the sets, so the file is written once even when another step
        // asks for the cut sets again.
        if (!opt.saveCutsets.empty()) {
            std::FILE* f = std::fopen(opt.saveCutsets.c_str(), "w");
            if (!f) throw Exit{kUsage, opt.saveCutsets + ": cannot write the file"};
            busy("writing the cut sets");
            int st = wholeCall([&] { return wholeWrite(f); });
            // fclose writes out what is still buffered, so a full disk may show up only in its
            // answer. The file is closed before wholeCheck(), which may throw.
            bool ok = std::fclose(f) == 0;
            wholeCheck(st, "writing the cut sets");
            if (!ok) throw Exit{kUsage, opt.saveCutsets + ": cannot write the file"};
        }
    }
    out["timing"] = w.timing;
    const ftw::CutSetResult& r = w.cuts;
    json sets = json::array(), probs = json::array(), orders = json::array();
    for (const ftw::CutSet& c : r.top) {
        sets.push_back(wholeSetNames(c));
        probs.push_back(c.probability);
    }
    // The index is the order, so per_order names it and leaves out orders without sets. The test
    // is on the decimal digits, which are right even where the count does not fit 64 bits.
    for (size_t k = 0; k < r.perOrder.size(); ++k)
        if (r.perOrder[k].decimal != "0") orders.push_back({{"order", k}, {"count", countJson(r.perOrder[k])}});
    std::string top = host.drawing.displayName(w.logic.top);
    // The arrays "cutsets" and "probabilities" run in step: entry i of both belongs to the same
    // listed set. wholeDrawMarks() later takes the names of the highlighted set from here.
    out["cutsets"] = {{"engine", "whole"}, {"top", top}, {"order", opt.order}, {"cutoff", opt.cutoff},
                      {"time", w.time}, {"kind", r.primeImplicants ? "prime-implicants" : "minimal-cut-sets"},
                      {"coherent", r.coherent}, {"gates", w.model.gateCount()}, {"basic_events", w.model.basicCount()},
                      {"count", countJson(r.count)}, {"count_decimal", r.count.decimal}, {"per_order", orders},
                      {"listed", r.top.size()}, {"cutsets", sets}, {"probabilities", probs},
                      {"mcub", r.mcub}, {"rare_event", r.rareEvent}, {"modules", json::array()}};
    if (!opt.saveCutsets.empty()) out["cutsets"]["saved_to"] = opt.saveCutsets;
    if (opt.json) return;
    std::string limits = "order <= " + std::to_string(opt.order);
    if (opt.cutoff > 0) limits += ", probability >= " + sci(opt.cutoff);
    say("");
    say(std::string(r.primeImplicants ? "Prime implicants" : "Minimal cut sets") + " of " + top + " (" + limits +
        "): " + r.count.decimal + "   [" + std::to_string(w.model.gateCount()) + " gates, " +
        std::to_string(w.model.basicCount()) + " basic events]");
    // Tested ahead of the plain case because with declarative substitutions the loss of coherence
    // may come from their constraints, in a tree without any negation. The key "substitutions"
    // exists only when openWhole() counted at least one.
    if (!r.coherent && !r.primeImplicants && out.contains("substitutions") && out["substitutions"]["declarative"] != 0)
        say("The constraints of the substitutions (and any negation in the tree) make the top non-coherent: these are "
            "the minimal cut sets of its coherent approximation, the sets the constraints allow "
            "(--prime-implicants for the prime implicants).");
    else if (!r.coherent && !r.primeImplicants)
        say("The tree has negations: these are the minimal cut sets of its coherent approximation "
            "(--prime-implicants for the prime implicants).");
    if (!orders.empty()) {
        std::string line = "By order:";
        // The count is fetched again by its order to print all its digits; the number in the JSON
        // may be an approximation.
        for (const auto& o : orders) line += "  " + o["order"].dump() + ": " + r.perOrder[o["order"].get<size_t>()].decimal;
        say(line);
    }
    if (r.top.size() < r.count.approx)
        say("The " + std::to_string(r.top.size()) + " most probable at t = " + num(w.time) + " (--limit):");
    // Outside cutsets the first 10, unless --list.
    const size_t shown = command == "cutsets" || opt.list ? r.top.size() : std::min<size_t>(r.top.size(), 10);
    // The digits of the last rank set the column: with 100 sets shown the width is 3 and rank 7
    // gets two blanks before it. No rank is longer than the last, so the subtraction below cannot
    // wrap.
    int width = static_cast<int>(std::to_string(std::max<size_t>(1, shown)).size());
    for (size_t c = 0; c < shown; ++c) {
        std::string n = std::to_string(c + 1);
        std::string line = "  " + std::string(width - n.size(), ' ') + n + "  " + sci(r.top[c].probability) + "  {";
        bool first = true;
        for (const auto& e : sets[c]) { line += (first ? "" : ", ") + e.get<std::string>(); first = false; }
        say(line + "}");
    }
    if (shown < r.top.size())
        say("  ... and " + std::to_string(r.top.size() - shown) + " more listed (--list prints them, --json gives them)");
    if (!opt.saveCutsets.empty()) say("Every set written to " + opt.saveCutsets);
}

int Session::wholeWrite(std::FILE* f) {
    // One line per set, names separated by blanks ("not " before a negated
    // one), written in large blocks; a Ctrl-C stops at the next set.
    WholeRun& w = *whole_;
    // The names are fetched once, so the callback only has to index them for each set. They are
    // the model's own names, without the displayName() step that the listings use.
    std::vector<std::string> names(w.model.basicCount());
    for (std::uint32_t i = 0; i < names.size(); ++i) names[i] = w.model.basicName(i);
    std::string block;
    // Twice the size at which a block is written out. It is flushed at the end of the first set
    // that takes it to 65,536 bytes, so it seldom has to grow.
    block.reserve(1 << 17);
    std::uint64_t written = 0;
    bool failed = false;
    auto st = w.analysis->streamCutSets([&](std::span<const ftw::Literal> set) {
        for (size_t i = 0; i < set.size(); ++i) {
            if (i) block += ' ';
            if (set[i].negated) block += "not ";
            block += names[set[i].event];
        }
        block += '\n';
        if (block.size() >= (1 << 16)) {
            // Once a write has failed, the test stops before fwrite and nothing more is written.
            // The answer below then ends the stream.
            failed = failed || std::fwrite(block.data(), 1, block.size(), f) != block.size();
            block.clear();
        }
        // The mask lets one set in 65,536 through, so that updating the meter costs next to
        // nothing against the writing.
        if ((++written & 0xFFFF) == 0 && meter_) {
            meter_->detail(grouped(written) + " written");
            meter_->poll();
        }
        return !failed && !fth::Host::cancelRequested();
    });
    // The last partial block is written only when the stream ran to its end. After a Ctrl-C the
    // file therefore stops at the last block that was flushed.
    if (st == ftw::Status::Ok && !block.empty()) failed = std::fwrite(block.data(), 1, block.size(), f) != block.size();
    // Asked before the status: the callback answers false both for a failed write and for Ctrl-C,
    // so the status alone could not tell them apart.
    if (failed) throw Exit{kUsage, opt.saveCutsets + ": cannot write the file"};
    if (fth::Host::cancelRequested()) return static_cast<int>(ftw::Status::Cancelled);
    return static_cast<int>(st);
}

// Computes the probability at w.time once; haveTop makes further calls return at once. An
// exhausted budget is accepted when the bounds say something, that is with an upper one below 1 or
// a lower one above 0, while 0 to 1 tells nothing and goes to wholeCheck(). Callers must therefore
// look at w.top.exact before they treat the value as exact.
void Session::wholeTop() {
    WholeRun& w = *whole_;
    if (w.haveTop) return;
    auto start = Clock::now();
    busy("computing the top event probability");
    int st = wholeCall([&] { return w.analysis->probability(w.top); });
    // Where the diagram does not fit, the library still answers with bounds.
    if (static_cast<ftw::Status>(st) != ftw::Status::BudgetExhausted || w.top.exact || !(w.top.upper < 1 || w.top.lower > 0))
        wholeCheck(st, "the top event probability");
    clearProgress();
    w.timing["probability_s"] = seconds(start);
    w.haveTop = true;
}

// Gives Qo at each time point, with the two sums over the cut sets where these are at hand.
// wholeTop() supplies the result at w.time; a time with other probabilities is evaluated anew, or
// bounded where that does not fit the budget. The JSON is filled first, then the CSV and the plot
// are written, and the table is printed last. It works without cut sets, which are then simply
// left out.
void Session::wholeQuantify() {
    WholeRun& w = *whole_;
    std::vector<double> times = timePoints();
    if (times.size() > 1000) throw Exit{kUsage, "--times: at most 1000 time points"};
    for (double t : times)
        if (!(t >= 0) || t > 3.4e38) throw Exit{kUsage, "time points must be numbers of 0 or more"};
    wholeTop();
    auto start = Clock::now();
    // The probabilities behind w.top and w.cuts. A time point that has the same ones takes over
    // those results without a call to the engine, so a model whose probabilities do not change is
    // calculated once.
    std::vector<double> base = w.model.basicCount() ? fth::wholeProbabilities(w.logic, w.model, w.time) : std::vector<double>{};
    // True when the listed sets are all there are, for instance 80 found under a limit of 100. The
    // sums can then be taken from memory and need no second pass over the sets.
    bool listedAll = w.haveCuts && w.cuts.count.fits && w.cuts.count.value <= w.cuts.top.size();
    // `exact` tells whether q is the value or comes with bounds on either side, and `sums` whether
    // mcub and rare mean anything. The output below checks these flags before it shows the fields.
    struct Point { double t, q, lower, upper, mcub, rare; bool exact, sums; };
    std::vector<Point> pts;
    for (double t : times) {
        Point p{t, w.top.value, w.top.lower, w.top.upper, w.cuts.mcub, w.cuts.rareEvent, w.top.exact, w.haveCuts};
        std::vector<double> prob = fth::wholeProbabilities(w.logic, w.model, t);
        if (prob != base) {
            busy("computing Qo(t)");
            double q = 0;
            int st = wholeCall([&] { return w.analysis->probability(prob, q); });
            if (static_cast<ftw::Status>(st) == ftw::Status::Ok) {
                // An exact value closes the interval, so both bounds become q. That keeps the
                // bound columns filled when another point of the table is inexact.
                p.q = p.lower = p.upper = q;
                p.exact = true;
            } else if (static_cast<ftw::Status>(st) == ftw::Status::BudgetExhausted) {
                // Bounds at this time from an analysis of its own.
                ftw::Model m = w.model;
                // The new probabilities go into a copy, since w.model has to keep those of w.time
                // for the steps that follow.
                for (std::uint32_t i = 0; i < prob.size(); ++i) m.setProbability(i, prob[i]);
                ftw::Analysis a(m, w.analysis->options());
                ftw::ProbabilityResult r;
                int s2 = wholeCall([&] { return a.probability(r); });
                // An exhausted budget is no error here: whatever r holds is taken together with
                // its `exact` flag. Another failure goes to wholeCheck().
                if (static_cast<ftw::Status>(s2) != ftw::Status::BudgetExhausted) wholeCheck(s2, "Qo(t)");
                p = {t, r.value, r.lower, r.upper, 0, 0, r.exact, false};
            } else {
                wholeCheck(st, "Qo(t)");
            }
            // The sums over the cut sets found, at this time's probabilities.
            p.sums = false;
            // When the list is incomplete the sets are streamed again, up to ten million of them.
            // Beyond that the point goes without sums: "-" in the table, NAN in the columns for
            // the CSV, no key in the JSON.
            if (listedAll || (w.haveCuts && w.cuts.count.fits && w.cuts.count.value <= 10000000)) {
                // Two sets with probabilities 0.1 and 0.2 give rare = 0.3 and keep = 0.9 x 0.8 =
                // 0.72, so mcub = 1 - 0.72 = 0.28. A negated event enters its product as 1 minus
                // its probability.
                double rare = 0, keep = 1;
                auto add = [&](const std::vector<ftw::Literal>& lits) {
                    double v = 1;
                    for (const ftw::Literal& l : lits) v *= l.negated ? 1 - prob[l.event] : prob[l.event];
                    rare += v;
                    keep *= 1 - v;
                };
                int s3 = 0;
                if (listedAll) {
                    for (const ftw::CutSet& c : w.cuts.top) add(c.literals);
                } else {
                    std::vector<ftw::Literal> lits;
                    s3 = wholeCall([&] {
                        return w.analysis->streamCutSets([&](std::span<const ftw::Literal> s) {
                            lits.assign(s.begin(), s.end());
                            add(lits);
                            return !fth::Host::cancelRequested();
                        });
                    });
                }
                // A stream that stopped early leaves partial sums, so they count only after an Ok.
                // Ctrl-C then ends the run, while another failure merely leaves this point without
                // them.
                if (static_cast<ftw::Status>(s3) == ftw::Status::Ok) {
                    p.mcub = 1 - keep;
                    p.rare = rare;
                    p.sums = true;
                }
                if (fth::Host::cancelRequested()) throw Exit{kCancelled, "quantification cancelled"};
            }
        }
        pts.push_back(p);
    }
    clearProgress();
    // Added to the time that wholeTop() stored under the same key; value() supplies 0.0 if there
    // is none.
    w.timing["probability_s"] = w.timing.value("probability_s", 0.0) + seconds(start);
    out["timing"] = w.timing;
    bool allExact = std::all_of(pts.begin(), pts.end(), [](const Point& p) { return p.exact; });
    json jp = json::array();
    for (const Point& p : pts) {
        json j = {{"t", p.t}, {"q", p.q}};
        if (!p.exact) { j["lower"] = p.lower; j["upper"] = p.upper; }
        if (p.sums) { j["mcub"] = p.mcub; j["rare_event"] = p.rare; }
        jp.push_back(j);
    }
    out["quantify"] = {{"method", "exact"}, {"engine", "whole"}, {"exact", allExact}, {"points", jp}};
    if (!w.top.truncation.empty()) out["quantify"]["truncation"] = w.top.truncation;
    if (!w.cutsStopped.empty()) out["quantify"]["cutsets_stopped"] = w.cutsStopped;
    if (w.top.bddNodes) out["quantify"]["bdd_nodes"] = w.top.bddNodes;
    if (!opt.csv.empty()) {
        std::vector<std::vector<double>> cols(6);
        for (const Point& p : pts) {
            cols[0].push_back(p.t);
            cols[1].push_back(p.q);
            cols[2].push_back(p.lower);
            cols[3].push_back(p.upper);
            cols[4].push_back(p.sums ? p.mcub : NAN);
            cols[5].push_back(p.sums ? p.rare : NAN);
        }
        writeFile(opt.csv, fth::csvTable({"t", "Qo", "lower", "upper", "mcub", "rare_event"}, cols));
        out["quantify"]["csv"] = opt.csv;
    }
    if (!opt.plot.empty()) {
        fth::Series s{allExact ? "Qo(t), exact" : "Qo(t), within bounds", {}, {}};
        for (const Point& p : pts) { s.x.push_back(p.t); s.y.push_back(p.q); }
        writePlot(opt.plot, "Top event unavailability", "time", "Qo(t)", {s});
        out["quantify"]["plot"] = opt.plot;
    }
    if (opt.json) return;
    say("");
    say(std::string("Top event unavailability Qo(t) (") + (allExact ? "exact, BDD" : "bounds where the BDD did not fit") +
        (w.haveCuts ? "; minimal cut upper bound and rare-event sum over the cut sets found" : "") + "):");
    // One inexact point is enough to give each row the two bound columns, so that the table keeps
    // one shape.
    bool bounds = !allExact;
    say(std::string("          t            Qo") + (bounds ? "         lower         upper" : "") +
        (w.haveCuts ? "          MCUB    rare-event" : ""));
    for (const Point& p : pts) {
        std::string line;
        char b[64];
        std::snprintf(b, sizeof b, "%11s  %12s", num(p.t).c_str(), sci(p.q).c_str());
        line = b;
        if (bounds) {
            std::snprintf(b, sizeof b, "  %12s  %12s", sci(p.lower).c_str(), sci(p.upper).c_str());
            line += b;
        }
        if (w.haveCuts) {
            std::snprintf(b, sizeof b, "  %12s  %12s", p.sums ? sci(p.mcub).c_str() : "-", p.sums ? sci(p.rare).c_str() : "-");
            line += b;
        }
        say(line);
    }
    if (!w.top.truncation.empty()) say("Truncated: " + w.top.truncation);
    if (!w.cutsStopped.empty()) say("No cut sets: " + w.cutsStopped);
    if (!opt.csv.empty()) say("Table written to " + opt.csv);
    if (!opt.plot.empty()) say("Plot written to " + opt.plot);
}

// Runs each phase on a logic, model and analysis of its own, evaluates it at each time and adds
// fraction x Qo to the average. Bounds are not accepted as in wholeQuantify(): a phase without an
// exact probability ends the run. The average is not divided by the sum of the fractions, which is
// why that sum is reported too. openWhole() has already made sure that the alignment exists.
void Session::alignment() {
    WholeRun& w = *whole_;
    if (!whole()) throw Exit{kUsage, "--alignment: alignments are run on the whole-model engine only"};
    const fth::Alignment* a = nullptr;
    for (const fth::Alignment& x : w.logic.alignments)
        if (x.name == opt.alignment) a = &x;
    std::vector<double> times = timePoints();
    if (times.size() > 1000) throw Exit{kUsage, "--times: at most 1000 time points"};
    for (double t : times)
        if (!(t >= 0) || t > 3.4e38) throw Exit{kUsage, "time points must be numbers of 0 or more"};
    // Taken from the main analysis, so that the phases run with the same order, cut-off and
    // budget, and with the progress callback that lets Ctrl-C stop them.
    const ftw::Options o = w.analysis->options();
    std::vector<double> average(times.size(), 0.0);
    double fractions = 0;
    json phases = json::array();
    for (const fth::Phase& p : a->phases) {
        // Each phase on a model of its own: its values, then its substitutions.
        const fth::Logic l = fth::inPhase(w.logic, p);
        ftw::Model m;
        std::string why;
        busy("computing Qo(t) in a phase");
        int st = 0;
        try {
            st = wholeCall([&] { return fth::analysedModel(l, w.time, l.top, o, m, nullptr, &why); });
        } catch (const fth::UsageError& e) {
            throw Exit{kFailed, e.what()};
        }
        ftw::Analysis an(m, o);
        ftw::ProbabilityResult r;
        if (static_cast<ftw::Status>(st) == ftw::Status::Ok) st = wholeCall([&] { return an.probability(r); });
        // A result that is only a pair of bounds is treated as an exhausted budget, because the
        // average needs one value from each phase.
        if (static_cast<ftw::Status>(st) == ftw::Status::Ok && !r.exact) st = static_cast<int>(ftw::Status::BudgetExhausted);
        if (static_cast<ftw::Status>(st) != ftw::Status::Ok) {
            clearProgress();
            if (static_cast<ftw::Status>(st) == ftw::Status::Cancelled || fth::Host::cancelRequested())
                throw Exit{kCancelled, "phase " + p.name + " cancelled"};
            throw Exit{kFailed, "phase " + p.name + ": " + (why.empty() ? an.message() : why) +
                                    (static_cast<ftw::Status>(st) == ftw::Status::BudgetExhausted
                                         ? " (the exact probability did not fit the memory budget: --memory MB)" : "")};
        }
        json pts = json::array();
        for (size_t i = 0; i < times.size(); ++i) {
            // Without basic events nothing in the phase changes with time, so its one probability
            // serves each time point.
            double q = r.value;
            if (m.basicCount() > 0) {
                std::vector<double> prob = fth::wholeProbabilities(l, m, times[i]);
                wholeCheck(wholeCall([&] { return an.probability(prob, q); }), "Qo(t)");
            }
            // Fractions of 0.7 and 0.3 with values of 1E-3 and 2E-3 add up to 0.0007 + 0.0006 =
            // 1.3E-3.
            average[i] += p.timeFraction * q;
            pts.push_back({{"t", times[i]}, {"q", q}});
        }
        fractions += p.timeFraction;
        phases.push_back({{"phase", p.name}, {"time_fraction", p.timeFraction}, {"points", pts}});
    }
    clearProgress();
    json avg = json::array();
    for (size_t i = 0; i < times.size(); ++i) avg.push_back({{"t", times[i]}, {"q", average[i]}});
    out["alignment"] = {{"name", a->name}, {"method", "exact"}, {"time_fraction_sum", fractions}, {"phases", phases},
                        {"average", avg}};
    if (opt.json) return;
    say("");
    say("Top event unavailability Qo(t) in each phase of alignment " + a->name + " (exact, BDD):");
    std::string head = "          t";
    for (const fth::Phase& p : a->phases) {
        std::string h = p.name + " (" + num(p.timeFraction) + ")";
        head += "  " + std::string(h.size() < 12 ? 12 - h.size() : 0, ' ') + h;
    }
    say(head + "       average");
    for (size_t i = 0; i < times.size(); ++i) {
        char b[64];
        std::snprintf(b, sizeof b, "%11s", num(times[i]).c_str());
        std::string line = b;
        for (size_t k = 0; k < a->phases.size(); ++k) {
            // Builds the same label as the heading above, because the column is as wide as that
            // label or 12, whichever is more. A change to one must be made to the other. A
            // probability printed by sci() is shorter than 12, so the subtraction below does not
            // wrap.
            std::string h = a->phases[k].name + " (" + num(a->phases[k].timeFraction) + ")";
            std::string v = sci(phases[k]["points"][i]["q"].get<double>());
            line += "  " + std::string(std::max<size_t>(h.size(), 12) - v.size(), ' ') + v;
        }
        std::snprintf(b, sizeof b, "  %12s", sci(average[i]).c_str());
        say(line + b);
    }
    // Fractions that add up to 1 on paper may miss it slightly in binary, so the remark appears
    // only for a gap of more than 1e-9.
    say("average: the sum over the phases of time fraction x Qo(t)" +
        (std::fabs(fractions - 1) > 1e-9 ? std::string(" (the fractions sum to ") + num(fractions) +
                                               ": the average covers that share of the mission)"
                                         : std::string()));
}

// Rates the basic events once and then selects, sorts and writes them. It needs an exact
// probability above 0, since measures relative to Qo have no meaning otherwise. Those checks throw
// before out["importance"] is filled, which lets wholeHtml() catch the Exit and report without
// that section.
void Session::wholeImportance() {
    WholeRun& w = *whole_;
    if (opt.sort == "structural" || opt.sort == "smallest")
        throw Exit{kUsage, "--sort " + opt.sort + ": not a measure of the whole-model engine (--engine editor)"};
    wholeTop();
    if (!w.top.exact) throw Exit{kFailed, "the importance needs the exact probability, and the BDD did not fit the memory budget"};
    if (!w.haveImportance) {
        auto start = Clock::now();
        busy("rating the basic events");
        wholeCheck(wholeCall([&] { return w.analysis->importance(w.importance); }), "importance calculation");
        w.timing["importance_s"] = seconds(start);
        w.haveImportance = true;
    }
    out["timing"] = w.timing;
    double qo = w.top.value;
    if (!(qo > 0))
        throw Exit{kFailed, "the top event unavailability at t = " + num(w.time) +
                                " is 0, so the importance measures are not defined there (try another --time)"};
    std::vector<const ftw::Importance*> rows;
    if (opt.events.empty()) {
        for (const ftw::Importance& i : w.importance) rows.push_back(&i);
    } else {
        for (const std::string& e : opt.events) {
            const ftw::Importance* found = nullptr;
            // Both the name shown and the model's own name are accepted. The rows follow the order
            // of --events, and a name given twice gives two rows.
            for (const ftw::Importance& i : w.importance)
                if (wholeName(i.event) == e || w.model.basicName(i.event) == e) found = &i;
            if (!found) throw Exit{kUsage, "--events " + e + ": not a basic event of the analysed tree"};
            rows.push_back(found);
        }
    }
    if (rows.empty()) throw Exit{kFailed, "the tree has no basic events"};
    // The value to sort by, largest first; --sort name is handled apart, in ascending order. A
    // measure not listed here gives 0 for each row, and the stable sort then leaves the order as
    // it was.
    auto key = [&](const ftw::Importance& i) -> double {
        if (opt.sort == "birnbaum") return i.birnbaum;
        if (opt.sort == "vesely-fussell") return i.fussellVesely;
        if (opt.sort == "improvement") return i.p * i.birnbaum;
        if (opt.sort == "criticality") return i.criticality;
        if (opt.sort == "raw") return i.raw;
        if (opt.sort == "rrw") return i.rrw;
        if (opt.sort == "dif") return i.dif;
        return 0;
    };
    if (opt.sort == "name")
        std::stable_sort(rows.begin(), rows.end(), [&](auto* a, auto* b) { return wholeName(a->event) < wholeName(b->event); });
    else if (!opt.sort.empty())
        std::stable_sort(rows.begin(), rows.end(), [&](auto* a, auto* b) { return key(*a) > key(*b); });
    // JSON has no infinity, so an infinite ratio is stored as null. The CSV code below turns null
    // back into HUGE_VAL, and the HTML report shows it as "infinite".
    auto worth = [](double v) { return std::isfinite(v) ? json(v) : json(nullptr); };
    json events = json::array();
    // Five is the length of the heading "Event", the least this column needs.
    size_t width = 5;
    for (const ftw::Importance* i : rows) {
        std::string name = wholeName(i->event);
        width = std::max(width, name.size());
        // RAW is the top's probability with the event failed, divided by Qo, and Birnbaum is q1 -
        // q0. With Qo = 0.01, RAW = 5 and Birnbaum = 0.045, q1 is 0.05 and q0 is 0.005. Rounding
        // can take q0 just below 0, hence the max on the next line.
        double q1 = qo * i->raw, q0 = q1 - i->birnbaum;
        events.push_back({{"name", name}, {"q", i->p}, {"birnbaum", i->birnbaum}, {"q0", std::max(0.0, q0)}, {"q1", q1},
                          {"vesely_fussell", i->fussellVesely}, {"improvement", i->p * i->birnbaum},
                          {"criticality", i->criticality}, {"raw", worth(i->raw)}, {"rrw", worth(i->rrw)},
                          {"dif", i->dif}});
    }
    out["importance"] = {{"time", w.time}, {"method", "exact"}, {"engine", "whole"}, {"q", qo},
                         {"availability", 1 - qo}, {"events", events}};
    if (!opt.csv.empty()) {
        std::string csv = "name,q,birnbaum,q0,q1,vesely_fussell,improvement,criticality,raw,rrw,dif\n";
        for (const auto& e : events) {
            csv += fth::csvText(e["name"].get<std::string>());
            // These keys must stay in the order of the header line above, which is written out
            // separately.
            for (const char* k : {"q", "birnbaum", "q0", "q1", "vesely_fussell", "improvement", "criticality", "raw", "rrw", "dif"}) {
                csv += ',';
                csv += fth::csvNumber(e[k].is_null() ? HUGE_VAL : e[k].get<double>());
            }
            csv += '\n';
        }
        writeFile(opt.csv, csv);
        out["importance"]["csv"] = opt.csv;
    }
    if (opt.json) return;
    say("");
    say("Importance of the basic events of " + host.drawing.displayName(w.logic.top) + " at t = " + num(w.time) +
        " (Qo = " + sci(qo) + ", exact):");
    auto pad = [&](const std::string& s) { return s + std::string(width - std::min(width, s.size()), ' '); };
    say("  " + pad("Event") + "    Birnbaum  Criticality  Fussell-Vesely         RAW         RRW         DIF");
    bool infinite = false;
    for (const ftw::Importance* i : rows) {
        char line[240];
        infinite = infinite || !std::isfinite(i->rrw);
        std::snprintf(line, sizeof line, "  %s  %10s  %11s  %14s  %10s  %10s  %10s", pad(wholeName(i->event)).c_str(),
                      sci(i->birnbaum).c_str(), sci(i->criticality).c_str(), sci(i->fussellVesely).c_str(),
                      sci(i->raw).c_str(), std::isfinite(i->rrw) ? sci(i->rrw).c_str() : "infinite", sci(i->dif).c_str());
        say(line);
    }
    if (infinite) say("RRW infinite: with the event working the top event cannot occur.");
    if (!opt.csv.empty()) say("Table written to " + opt.csv);
}

// Draws the logic on demand and remembers the outcome either way: laidOut for a success,
// layoutError for a failure, so neither is worked out twice. A model that cannot be drawn is not
// an Exit here; the caller decides, and wholeHtml() puts a note in place of the diagrams.
bool Session::wholeLayout() {
    WholeRun& w = *whole_;
    if (w.laidOut) return true;
    if (!w.layoutError.empty()) return false;
    try {
        host.drawing = fth::layoutLogic(w.logic, &notes);
        // The line above replaced the whole drawing, and with it the mission time that openWhole()
        // had set for timePoint() and missionTime().
        host.drawing.missionTime = w.logic.missionTime;
        w.laidOut = true;
    } catch (const fth::UsageError& e) {
        w.layoutError = e.what();
    }
    return w.laidOut;
}

// Has a reason to give only after wholeLayout() has answered false.
std::string Session::wholeLayoutError() const {
    return opt.model + ": the model cannot be drawn: " + whole_->layoutError;
}

std::vector<std::string> Session::wholeMarks(size_t c) const {
    // The drawn names of the events of listed set c (1-based).
    std::vector<std::string> names;
    // Negated events are left out, since such a set calls for them not to occur. c must lie
    // between 1 and the number of listed sets: 0 would wrap round to a huge index.
    for (const ftw::Literal& l : whole_->cuts.top[c - 1].literals)
        if (!l.negated) names.push_back(drawnName(wholeName(l.event)));
    std::sort(names.begin(), names.end());
    return names;
}

// Runs the cut sets, and for --values the importance, without printing, and turns the results into
// marks keyed by drawn name. With --save-cutsets alone, the cut sets are run just so that the file
// gets written.
void Session::wholeDrawMarks(fth::DiagramMarks& marks) {
    WholeRun& w = *whole_;
    if (opt.highlight <= 0 && !opt.values && opt.saveCutsets.empty()) return;
    bool silent = silent_;
    silent_ = true;
    wholeCutsets();
    silent_ = silent;
    if (opt.highlight > 0) {
        // A set can be highlighted only if it is listed, so the message gives the number found
        // and, when the list is shorter, the number listed, which --limit can raise.
        if (static_cast<size_t>(opt.highlight) > w.cuts.top.size())
            throw Exit{kUsage, "--highlight " + std::to_string(opt.highlight) + ": the tree has " + w.cuts.count.decimal +
                                   " minimal cut set(s)" + (w.cuts.top.size() < w.cuts.count.approx
                                   ? ", " + std::to_string(w.cuts.top.size()) + " listed (--limit)" : "")};
        std::vector<std::string> events = wholeMarks(opt.highlight);
        std::vector<std::string> gates = cutSetGates(events);
        marks.highlight.insert(events.begin(), events.end());
        marks.highlight.insert(gates.begin(), gates.end());
        // The option counts from 1 and the array from 0: --highlight 3 takes element 2. The array
        // is there because wholeCutsets() has just filled it.
        out["draw"]["highlight"] = {{"cutset", opt.highlight}, {"names", out["cutsets"]["cutsets"][opt.highlight - 1]},
                                    {"events", events}, {"gates", gates}};
    }
    if (opt.values) {
        bool silentNow = silent_;
        silent_ = true;
        std::string csv = opt.csv;
        // The importance is run only for its values here; with --csv still set it would also write
        // its table to that file.
        opt.csv.clear();
        wholeImportance();
        opt.csv = csv;
        silent_ = silentNow;
        for (const ftw::Importance& i : w.importance)
            marks.values[drawnName(wholeName(i.event))] = {i.p, i.fussellVesely};
        marks.showValues = true;
        marks.valueTime = num(w.time);
        out["draw"]["time"] = w.time;
    }
}

std::vector<std::pair<std::string, std::string>> Session::runFacts() const {
    // The phase run in and the substitutions applied, for the reports' facts.
    std::vector<std::pair<std::string, std::string>> facts;
    const WholeRun& w = *whole_;
    if (!w.phase.is_null())
        facts.push_back({"Phase", w.phase["alignment"].get<std::string>() + "." + w.phase["phase"].get<std::string>() +
                                      " (time fraction " + num(w.phase["time_fraction"].get<double>()) + ")"});
    if (out.contains("substitutions")) {
        const json& j = out["substitutions"];
        std::string v = j["declarative"].dump() + " as constraints";
        if (j["rewriting"] != 0) v += ", " + j["rewriting"].dump() + " rewriting the cut sets";
        facts.push_back({"Substitutions", v});
    }
    return facts;
}

// Turns the listed cut sets into RTF and writes the document to --report, or prints it as plain
// text when no file is named. It calls wholeTop() for the shares but only reads w.cuts, so
// wholeCutsets() has to run before it.
void Session::wholeReport() {
    WholeRun& w = *whole_;
    wholeTop();
    const ftw::CutSetResult& r = w.cuts;
    int count = opt.count > 0 ? opt.count : opt.order;
    std::string top = host.drawing.displayName(w.logic.top);
    // The listing: the listed sets up to order --count, with their probability and share of Qo.
    std::string text = "{\\b Minimal cut sets of " + fth::rtfEscape(top) + "}\\line\n";
    text += "No.\\tab Order\\tab Probability\\tab Share\\tab Events\\line\n";
    size_t shown = 0;
    for (size_t c = 0; c < r.top.size(); ++c) {
        const ftw::CutSet& s = r.top[c];
        // Longer sets are passed over but the numbering is not closed up, so a number stays the
        // set's place in the full list. With orders 1, 4 and 2 and --count 2, the rows are 1 and
        // 3.
        if (static_cast<int>(s.literals.size()) > count) continue;
        std::string names = wholeSetText(s);
        char b[96];
        // A set of 2E-4 against a Qo of 1E-3 has a share of 20.00 %. A Qo of 0 prints 0 and avoids
        // the division. The shares may add up to more than 100 %, since several sets can occur at
        // once.
        std::snprintf(b, sizeof b, "%zu\\tab %zu\\tab %s\\tab %.2f %%\\tab ", c + 1, s.literals.size(),
                      sci(s.probability).c_str(), w.top.value > 0 ? 100 * s.probability / w.top.value : 0.0);
        // Only the names are escaped. The text in b carries RTF control words, which escaping
        // would turn into visible text.
        text += b + fth::rtfEscape(names) + "\\line\n";
        ++shown;
    }
    std::vector<std::string> fragments{text};
    fth::RtfDoc doc;
    doc.title = "Fault tree analysis" + (host.drawing.title.empty() ? "" : ": " + host.drawing.title);
    char date[32];
    std::time_t now = std::time(nullptr);
    std::strftime(date, sizeof date, "%Y-%m-%d %H:%M", std::localtime(&now));
    doc.facts = {{"Model", opt.model}, {"Top event", top}, {"Cut set order", std::to_string(opt.order)},
                 {"Minimal cut sets", r.count.decimal}, {"Listed", std::to_string(shown)}, {"Time", num(w.time)},
                 {w.top.exact ? "Qo(t), exact" : "Qo(t), lower bound", sci(w.top.exact ? w.top.value : w.top.lower)},
                 {"Engine", std::string("ftwhole ") + ftw::version()}, {"Date", date}};
    // Goes in at index 3, right after the cut set order, before the next line shifts the list.
    // That line puts its facts at index 2 one by one, so the later one ends up first:
    // Substitutions above Phase.
    if (opt.cutoff > 0) doc.facts.insert(doc.facts.begin() + 3, {"Probability cut-off", sci(opt.cutoff)});
    for (const auto& f : runFacts()) doc.facts.insert(doc.facts.begin() + 2, f);
    doc.fragments = fragments;
    out["report"] = {{"listed", shown}};
    if (opt.report.empty()) {
        out["report"]["text"] = fth::rtfToText(fragments);
        if (!opt.json) { say(""); std::cout << fth::rtfToText(fragments); }
        return;
    }
    writeFile(opt.report, fth::rtfDocument(doc));
    out["report"]["file"] = opt.report;
    say("Report written to " + opt.report);
}

// Gathers the results of the steps into the sections of one page. The importance may fail without
// ending the report: its message becomes a note in the page, and only a cancellation is thrown on.
// The cut sets are read from w.cuts as they stand, so wholeCutsets() has to run first.
void Session::wholeHtml() {
    WholeRun& w = *whole_;
    // Skipped when the run has already quantified. Either way wholeTop() has then been called, and
    // w.top can be read below.
    if (!out.contains("quantify")) wholeQuietly([&] { wholeQuantify(); });
    std::vector<std::string> missing;
    json importance;
    try {
        wholeQuietly([&] { wholeImportance(); });
        importance = out["importance"];
    } catch (const Exit& e) {
        if (e.code == kCancelled) throw;
        missing.push_back("Importance: " + e.message);
    }
    if (opt.htmlReliability) missing.push_back("R0(t): the reliability runs on the editor engine (--engine editor)");
    if (opt.htmlUncertainty) missing.push_back("Uncertainty: fta uncertainty samples the model's deviates");
    // Comes before the names are looked up, as it may replace the contents of host.drawing, to
    // which d refers and from which both the shown and the drawn names are taken.
    bool drawn = wholeLayout();
    const fth::Drawing& d = host.drawing;
    const ftw::CutSetResult& r = w.cuts;
    double qo = w.top.value;
    std::string top = d.displayName(w.logic.top);
    char date[32];
    std::time_t now = std::time(nullptr);
    std::strftime(date, sizeof date, "%Y-%m-%d %H:%M", std::localtime(&now));
    std::vector<std::pair<std::string, std::string>> facts = {
        {"Model", opt.model}, {"Title", w.logic.title.empty() ? "-" : w.logic.title}, {"Top event", top},
        {"Gates", std::to_string(w.model.gateCount())}, {"Basic events", std::to_string(w.model.basicCount())},
        {"House events", std::to_string(w.model.houseCount())}, {"Cut set order", std::to_string(opt.order)}};
    if (opt.cutoff > 0) facts.push_back({"Probability cut-off", sci(opt.cutoff)});
    for (const auto& f : runFacts()) facts.push_back(f);
    facts.push_back({r.primeImplicants ? "Prime implicants" : "Minimal cut sets", r.count.decimal});
    facts.push_back({"Time of the values", num(w.time)});
    facts.push_back({w.top.exact ? "Qo(t), exact" : "Qo(t), bounds",
                     w.top.exact ? sci(qo) : sci(w.top.lower) + " to " + sci(w.top.upper)});
    facts.push_back({"Engine", std::string("ftwhole ") + ftw::version()});
    facts.push_back({"Date", date});
    std::string model = fth::htmlFacts(facts);
    if (drawn && !d.aliases.empty()) {
        std::vector<fth::HtmlRow> rows;
        for (const auto& [drawnName, orig] : d.aliases) rows.push_back({{{drawnName, 0}, {orig, 0}}, {}});
        model += "<h3>Shortened names</h3>" + fth::htmlTable("aliases", {{"Drawn"}, {"Name in the model"}}, rows, false);
    }
    for (const std::string& m : missing) model += "<p class=\"note\">" + fth::xmlText(m) + "</p>";
    std::vector<fth::HtmlSection> sections{{"model", "Model", model}};

    std::map<std::string, double> fv;
    // Keyed by drawn name to match the diagrams. After a failed importance step the map stays
    // empty, and the events get NAN in place of this value.
    if (importance.contains("events"))
        for (const auto& e : importance["events"]) fv[drawnName(e["name"].get<std::string>())] = e["vesely_fussell"].get<double>();
    if (drawn) {
        fth::DiagramMarks marks;
        marks.showValues = true;
        marks.valueTime = num(w.time);
        std::vector<double> p = fth::wholeProbabilities(w.logic, w.model, w.time);
        // The vector is indexed by the model's event number, the same number that wholeName()
        // takes.
        for (std::uint32_t i = 0; i < p.size(); ++i) {
            std::string n = drawnName(wholeName(i));
            auto f = fv.find(n);
            marks.values[n] = {p[i], f == fv.end() ? NAN : f->second};
        }
        sections.push_back({"diagrams", "Diagrams",
                            "<p class=\"note\">Under each event: its unavailability q and its Fussell-Vesely importance at t = " +
                                num(w.time) + ". A connector leads to its page; a row of the cut set table marks its events.</p>" +
                                fth::htmlPages(d, marks) + fth::htmlLogic(d)});
    } else {
        sections.push_back({"diagrams", "Diagrams",
                            "<p class=\"note\">The model cannot be drawn: " + fth::xmlText(w.layoutError) + "</p>"});
    }

    std::vector<fth::HtmlRow> orders;
    for (size_t k = 0; k < r.perOrder.size(); ++k)
        if (r.perOrder[k].decimal != "0") orders.push_back({{{std::to_string(k), double(k)}, {r.perOrder[k].decimal, r.perOrder[k].approx}}, {}});
    std::vector<fth::HtmlRow> rows;
    for (size_t c = 0; c < r.top.size(); ++c) {
        std::string names = wholeSetText(r.top[c]);
        // The share is rounded to two decimals of a percent when shown: 0.12346 becomes 1234.6,
        // then 1235, then 12.35 %. The cell also carries the unrounded share as its number.
        double q = r.top[c].probability, share = qo > 0 ? q / qo : 0;
        // Each cell pairs the text shown with a number, and a column of names passes 0. The list
        // at the end of the row names the events to mark in the diagrams; without a drawing it is
        // empty.
        rows.push_back({{{std::to_string(c + 1), double(c + 1)},
                         {std::to_string(r.top[c].literals.size()), double(r.top[c].literals.size())},
                         {names, 0}, {sci(q), q}, {num(std::round(share * 1e4) / 100) + " %", share}},
                        drawn ? wholeMarks(c + 1) : std::vector<std::string>{}});
    }
    std::string cuts = "<p class=\"note\">" + r.count.decimal + (r.primeImplicants ? " prime implicant(s)" : " minimal cut set(s)") +
                       " of " + fth::xmlText(top) + " up to order " + std::to_string(opt.order) +
                       (opt.cutoff > 0 ? " and down to probability " + sci(opt.cutoff) : std::string()) + "; the " +
                       std::to_string(r.top.size()) + " most probable at t = " + num(w.time) +
                       " below. Click a heading to sort; click a row to mark its events in the diagrams.</p>"
                       "<h3>Counts per order</h3>" +
                       fth::htmlTable("order-table", {{"Order", true}, {"Cut sets", true}}, orders, false) +
                       "<div id=\"marked\"></div><div class=\"cutsets\">" +
                       fth::htmlTable("cutset-table",
                                      {{"No.", true, "rank by probability"},
                                       {"Order", true, "number of basic events in it"},
                                       {"Events", false, ""},
                                       {"Probability", true, "product of its events' probabilities"},
                                       {"Share of Qo", true, "its probability divided by Qo"}},
                                      rows, true) +
                       "</div>";
    sections.push_back({"cutsets", "Cut sets", cuts});

    if (out.contains("quantify") && !out["quantify"]["points"].empty()) {
        fth::Series s{"Qo(t), exact", {}, {}};
        std::vector<fth::HtmlRow> pts;
        // Read back from the JSON and not from a variable, so the curve is the same whether
        // quantify ran as a step of its own or silently above.
        for (const auto& p : out["quantify"]["points"]) {
            s.x.push_back(p["t"].get<double>());
            s.y.push_back(p["q"].get<double>());
            pts.push_back({{{num(s.x.back()), s.x.back()}, {sci(s.y.back()), s.y.back()}}, {}});
        }
        sections.push_back({"qo", "Qo(t)",
                            "<div class=\"plot\">" + fth::svgPlot("Top event unavailability", "time", "Qo(t)", {s}) + "</div>\n" +
                                fth::htmlTable("qo-table", {{"t", true}, {"Qo", true}}, pts, false)});
    }
    // After a failed importance step this is still a null value, for which contains() answers
    // false, so the section is left out.
    if (importance.contains("events") && !importance["events"].empty()) {
        const std::pair<const char*, const char*> cols[] = {{"birnbaum", "Birnbaum"}, {"criticality", "Criticality"},
                                                            {"vesely_fussell", "Fussell-Vesely"}, {"raw", "RAW"},
                                                            {"rrw", "RRW"}, {"dif", "DIF"}};
        std::vector<fth::HtmlColumn> heads{{"Event"}};
        for (const auto& [k, label] : cols) heads.push_back({label, true});
        std::vector<fth::HtmlRow> imp;
        for (const auto& e : importance["events"]) {
            fth::HtmlRow row{{{e["name"].get<std::string>(), 0}}, {drawnName(e["name"].get<std::string>())}};
            for (const auto& [k, label] : cols) {
                const json& v = e[k];
                // Null is how wholeImportance() stores an infinite ratio. HUGE_VAL as the cell's
                // number puts it above each finite value when the column is sorted.
                if (v.is_null()) row.cells.push_back({"infinite", HUGE_VAL});
                else row.cells.push_back({sci(v.get<double>()), v.get<double>()});
            }
            imp.push_back(row);
        }
        sections.push_back({"importance", "Importance",
                            "<p class=\"note\">Basic events at t = " + num(w.time) + " (Qo = " + sci(qo) +
                                ", exact). Click a heading to sort.</p>" + fth::htmlTable("importance-table", heads, imp, true)});
    }
    std::string title = "Fault tree analysis" + (w.logic.title.empty() ? "" : ": " + w.logic.title);
    writeFile(opt.html, fth::htmlDocument(title, sections));
    out["html"] = {{"file", opt.html}, {"top", top}, {"sections", json::array()}};
    for (const auto& s : sections) out["html"]["sections"].push_back(s.id);
    // The same reasons that appear as notes in the page, so that a reader of the JSON can tell a
    // section that was left out from one that was not asked for.
    if (!missing.empty()) out["html"]["missing"] = missing;
    say("HTML report written to " + opt.html);
}

}  // namespace fta
