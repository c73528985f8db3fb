// The fta command: one subcommand per analysis over a drawing (JSON) or an
// Open-PSA model, run through the engine library's exports.
#include <CLI/CLI.hpp>
#include <cstdint>
#include <iostream>
#include <limits>

#include "Checks.h"
#include "Session.h"

namespace {

using fta::Options;
using fta::Session;

// The model: a drawing (.json), or an Open-PSA model in one or more files.
void modelFiles(CLI::App* c, Options& o) {
    // The positional takes every free word that follows it, so an option with a list value has to
    // be held to one word, as --times and --events are.
    c->add_option("model", o.models, "drawing (.json) or Open-PSA model (.xml), which may be split over several files")
        ->required();
}

// Options every analysis takes.
void common(CLI::App* c, Options& o) {
    // validate and convert call modelFiles() directly and declare --json and --quiet themselves,
    // so an option added here does not reach those two.
    modelFiles(c, o);
    c->add_flag("--json", o.json, "print the results as one JSON document");
    c->add_flag("-q,--quiet", o.quiet, "no status texts, notes or signs of progress on stderr");
    c->add_flag("--no-progress", o.noProgress, "no progress bar or spinner on a terminal");
    c->add_option("--library", o.library, "engine library to load (default: the one beside fta)");
}

// The options of the whole-model engine, on every subcommand that identifies cut sets.
void wholeOptions(CLI::App* c, Options& o) {
    // The default depends on the model, so none is set here. The names are matched exactly, and
    // any other word fails in the parser before a session exists.
    c->add_option("--engine", o.engine,
                  "editor (the engine library's exports, within the editor's capacities) or whole (no capacities; "
                  "default for Open-PSA models)")
        ->check(CLI::IsMember({"editor", "whole"}));
    c->add_option("--cutoff", o.cutoff, "whole-model engine: keep the cut sets of probability P or more (default 0: all)")
        ->check(CLI::Range(0.0, 1.0));
    c->add_option("--limit", o.limit, "whole-model engine: how many cut sets to list, most probable first (default 100)")
        ->check(CLI::NonNegativeNumber);
    c->add_option("--memory", o.memory, "whole-model engine: memory budget in MB (default: half the available memory)")
        ->check(CLI::Range(1.0, 1e9));
    c->add_flag("--prime-implicants", o.primeImplicants,
                "whole-model engine: prime implicants of a tree with negations instead of the minimal cut sets of "
                "its coherent approximation");
    c->add_option("--phase", o.phase,
                  "whole-model engine: run in this phase of an alignment of the Open-PSA model (PHASE, or "
                  "ALIGNMENT.PHASE): the house events, basic events and parameters it sets take its values");
}

void cutOptions(CLI::App* c, Options& o, bool load) {
    c->add_option("--order", o.order, "highest cut set order, in basic events on the whole-model engine "
                                      "(default 4; 20 on the whole-model engine)")->check(CLI::Range(1, 32767));
    c->add_option("--passes", o.passes, "passes of the module search of the editor engine (default 3)")->check(CLI::Range(0, 32767));
    c->add_option("--top", o.top, "gate to analyse (default: the top gate)");
    c->add_flag("--list", o.list, "print every cut set (other subcommands than cutsets print the first 10)");
    c->add_option("--save-cutsets", o.saveCutsets,
                  "keep the cut set record in this file (whole-model engine: every set, one per line)");
    // --save-cutsets has to be declared before this point, because excludes() looks the name up
    // among the options already there. cutsets and analyze pass false: they always identify the
    // sets themselves.
    if (load)
        c->add_option("--load-cutsets", o.loadCutsets, "reload a saved cut set record instead of identifying")
            ->excludes("--save-cutsets");
    // Every subcommand that calls cutOptions() gets the whole-model options through this call,
    // including the --phase that quantify's --alignment refers to.
    wholeOptions(c, o);
}

// The one time of an analysis: the time point of values, the end of the
// range of Qo(t), the mission of R0(t). --to and --mission are older names
// for it; a subcommand whose steps share it has it once.
void timeOption(CLI::App* c, Options& o, const std::string& what) {
    // CLI11 throws when a name is declared twice on one subcommand, so the first caller wins and
    // its help text stays. In analyze, quantOptions() comes first: --time reads "last time point"
    // there, and the later calls for the report and the mission add nothing.
    if (c->get_option_no_throw("--time")) return;
    // All three names write the one field o.time, so --to 100 and --mission 100 mean the same. In
    // analyze that one number is both the end of the Qo(t) range and the mission of the HTML
    // report's R0(t).
    c->add_option("--time,--to,--mission", o.time, what + " (default: the drawing's mission time, else 8760)")
        ->check(fta::timeValue());
}

void quantOptions(CLI::App* c, Options& o) {
    // One word per list (comma-separated), so that model files may follow it.
    c->add_option("--times", o.times, "time points, e.g. 0,100,1000")->delimiter(',')->allow_extra_args(false)
        ->check(fta::timeValue());
    c->add_option("--from", o.from, "first time point (default 0)")->check(fta::timeValue());
    timeOption(c, o, "last time point");
    c->add_option("--points", o.points, "number of time points (default 11)")->check(CLI::Range(1, 1000));
    // --exact and --tolerance are declared here and in exactOptions() too, so a subcommand may
    // call only one of the two helpers.
    c->add_flag("--exact", o.exact, "exact calculation with bounds (ERAC) instead of the upper bound");
    c->add_option("--tolerance", o.tolerance, "relative gap at which ERAC stops (default 0)")->check(CLI::Range(0.0, 1e30));
}

// Shares the names --plot and --csv with curveOptions(), so a subcommand takes one or the other.
void outputOptions(CLI::App* c, Options& o) {
    c->add_option("--plot", o.plot, "write Qo(t) as a picture (.svg, .png or .pdf)");
    c->add_option("--csv", o.csv, "write Qo(t) as CSV");
}

// The caller names the option because report calls it -o,--output and analyze calls it --report.
// Both fill o.report, and the run functions test whether that is empty to decide which outputs to
// write.
void reportOptions(CLI::App* c, Options& o, const char* fileOption) {
    c->add_option(fileOption, o.report, "report file: RTF, or PDF with the diagrams when it ends in .pdf (without it: the listing as text)");
    c->add_flag("--pdf", o.pdf, "also convert the report to PDF with LibreOffice");
    c->add_option("--count", o.count, "highest order listed (default: the identification's order)")->check(CLI::Range(1, 32767));
    c->add_option("--mode", o.mode, "values listed: names, unavailability, importance or both (default)")
        ->check(CLI::IsMember({"names", "unavailability", "importance", "both"}));
    timeOption(c, o, "time point of the values");
}

// Only the help text differs between callers, since the exact calculation serves a different
// quantity in each subcommand.
void exactOptions(CLI::App* c, Options& o, const char* what) {
    c->add_flag("--exact", o.exact, what);
    c->add_option("--tolerance", o.tolerance, "relative gap at which ERAC stops (default 0)")->check(CLI::Range(0.0, 1e30));
}

void missionOption(CLI::App* c, Options& o) { timeOption(c, o, "mission time T"); }

void curveOptions(CLI::App* c, Options& o, const char* what) {
    c->add_option("--plot", o.plot, std::string("write ") + what + " as a picture (.svg, .png or .pdf)");
    c->add_option("--csv", o.csv, std::string("write ") + what + " as CSV");
}

void seedOption(CLI::App* c, Options& o) {
    c->add_option("--seed", o.seed, "start state of the random generator, 0 to 16383 (default 1)")->check(CLI::Range(0, 16383));
}

// The HTML report of report and analyze, with its optional parts.
void htmlOptions(CLI::App* c, Options& o) {
    // Called last by report and analyze, when --time is already declared, so the missionOption()
    // call below leaves the earlier wording in place.
    c->add_option("--html", o.html, "also write everything as one self-contained HTML file");
    c->add_flag("--reliability", o.htmlReliability, "the HTML report adds R0(t) by time integration (--mission, --steps)");
    c->add_flag("--uncertainty", o.htmlUncertainty, "the HTML report adds the uncertainty of Qo (--samples, --seed)");
    missionOption(c, o);
    c->add_option("--steps", o.steps, "time steps of R0(t) in [0, T], 1 to 202 (default 20)")->check(CLI::Range(1, 202));
    // Fills o.samples, not the 64-bit o.samples64 that the uncertainty subcommand uses under the
    // same option name. The seeds are split the same way.
    c->add_option("--samples", o.samples, "samples of the uncertainty, 2 to 32767 (default 1000)")->check(CLI::Range(2, 32767));
    seedOption(c, o);
}

// Every analysis after the cut sets: identification (or --load-cutsets) first.
int afterCutsets(Session& s, void (Session::*analysis)()) {
    // The order matters: the model is opened, then the cut sets are made or loaded, and only then
    // does the analysis run on them. An exception in an earlier step skips the rest and ends in
    // main(). quantify has its own sequence because --alignment branches off before the cut sets.
    s.open();
    s.cutsets();
    (s.*analysis)();
    // The analyses return nothing, so a failure has to come as an exception; getting this far
    // means success.
    return fta::kOk;
}

// One row of the table: setup declares the options, all bound to one shared Options, and run does
// the work on a Session holding the parsed copy. Both are plain function pointers, so the lambdas
// in the table cannot capture anything.
struct Command {
    const char* name;
    const char* help;
    void (*setup)(CLI::App*, Options&);
    // Returns the exit code, which main() passes to Session::finish(). An fta::Exit thrown instead
    // carries a code and a message.
    int (*run)(Session&);
};

// The subcommands; later analyses join this table on the same pattern.
const Command kCommands[] = {
    {"verify", "check the drawing and list every finding",
     [](CLI::App* c, Options& o) { common(c, o); },
     [](Session& s) -> int { s.open(); return s.verify() > 0 ? fta::kFailed : fta::kOk; }},
    {"cutsets", "identify the minimal cut sets of the top gate",
     [](CLI::App* c, Options& o) { common(c, o); cutOptions(c, o, false); },
     [](Session& s) -> int { s.open(); s.cutsets(); return fta::kOk; }},
    {"quantify", "top event unavailability Qo(t) over time",
     [](CLI::App* c, Options& o) {
         common(c, o); cutOptions(c, o, true); quantOptions(c, o); outputOptions(c, o);
         // Has to follow cutOptions(), which declares --phase; excludes() throws if that name is
         // not there yet. The two conflict because one picks a single phase and the other runs
         // them all.
         c->add_option("--alignment", o.alignment,
                       "whole-model engine: Qo(t) in every phase of this alignment of the Open-PSA model, and their "
                       "average weighted by the phases' time fractions")
             ->excludes("--phase");
     },
     [](Session& s) -> int {
         s.open();
         // An alignment run replaces both steps below, so neither cutsets() nor quantify() is
         // called from here.
         if (!s.opt.alignment.empty()) {
             s.alignment();
             return fta::kOk;
         }
         s.cutsets();
         s.quantify();
         return fta::kOk;
     }},
    {"report", "the cut set report as an RTF or PDF document",
     [](CLI::App* c, Options& o) {
         common(c, o); cutOptions(c, o, true); reportOptions(c, o, "-o,--output");
         c->add_flag("--exact", o.exact, "Qo in the report header by the exact calculation");
         htmlOptions(c, o);
     },
     [](Session& s) -> int {
         s.open();
         // The findings are gathered for the HTML report, and their number is ignored: unlike
         // analyze, report goes on when the drawing has errors.
         if (!s.opt.html.empty()) s.verify();
         s.cutsets();
         // With neither file named, report() still runs and gives the listing as text. With --html
         // alone it is skipped, and with both options both outputs are written.
         if (!s.opt.report.empty() || s.opt.html.empty()) s.report();
         if (!s.opt.html.empty()) s.htmlReport();
         return fta::kOk;
     }},
    {"analyze", "verify, cut sets, Qo(t) and report: the everyday run",
     [](CLI::App* c, Options& o) {
         common(c, o); cutOptions(c, o, false); quantOptions(c, o); outputOptions(c, o);
         reportOptions(c, o, "--report");
         htmlOptions(c, o);
     },
     [](Session& s) -> int {
         s.open();
         // Stops before any cut sets are identified. The exit code is the one the verify
         // subcommand returns for findings, but here a message goes with it.
         if (s.verify() > 0) throw fta::Exit{fta::kFailed, "the drawing has errors; no analysis"};
         s.cutsets();
         s.quantify();
         // Without --report nothing is listed, whereas the report subcommand falls back to the
         // text listing.
         if (!s.opt.report.empty()) s.report();
         if (!s.opt.html.empty()) s.htmlReport();
         return fta::kOk;
     }},
    {"importance", "importance measures of the basic events at one time",
     [](CLI::App* c, Options& o) {
         common(c, o); cutOptions(c, o, true); timeOption(c, o, "time point of the measures");
         c->add_option("--events", o.events, "events to rate, e.g. PUMP-A,PUMP-B (default: every basic event)")
             ->delimiter(',')->allow_extra_args(false);
         c->add_option("--sort", o.sort, "order of the rows: name, birnbaum, structural, vesely-fussell, improvement, "
                                         "criticality, raw, rrw, smallest or dif (default: the engine's event order)")
             ->check(CLI::IsMember({"name", "birnbaum", "structural", "vesely-fussell", "improvement", "criticality", "raw",
                                    "rrw", "smallest", "dif"}));
         // Declared singly because curveOptions() would also bring --plot, which this subcommand
         // does not offer.
         c->add_option("--csv", o.csv, "write the table as CSV");
         exactOptions(c, o, "Birnbaum and the conversions by the exact calculation (ERAC)");
     },
     [](Session& s) -> int { return afterCutsets(s, &Session::importance); }},
    {"integrate", "top event reliability R0(t) over a mission by time integration",
     [](CLI::App* c, Options& o) {
         common(c, o); cutOptions(c, o, true); missionOption(c, o);
         c->add_option("--steps", o.steps, "time steps in [0, T], 1 to 202 (default 20)")->check(CLI::Range(1, 202));
         c->add_option("--ratio", o.ratio, "ratio of each step to the one before (default 1: equal steps)")
             ->check(fta::positiveValue());
         curveOptions(c, o, "R0(t)");
     },
     [](Session& s) -> int { return afterCutsets(s, &Session::integrate); }},
    {"frequency", "top event failure frequency at one time",
     [](CLI::App* c, Options& o) {
         common(c, o); cutOptions(c, o, true); timeOption(c, o, "time point");
         exactOptions(c, o, "from exact top event unavailabilities (ERAC) instead of the cut set sum");
     },
     [](Session& s) -> int { return afterCutsets(s, &Session::frequency); }},
    {"simulate", "Monte Carlo simulation of top event histories over a mission",
     [](CLI::App* c, Options& o) {
         common(c, o); cutOptions(c, o, true); missionOption(c, o);
         c->add_option("--histories", o.histories, "number of histories, 2 to 32767 (default 1000)")->check(CLI::Range(2, 32767));
         seedOption(c, o);
         curveOptions(c, o, "the simulated R0(t)");
     },
     [](Session& s) -> int { return afterCutsets(s, &Session::simulate); }},
    {"uncertainty", "Monte Carlo uncertainty of Qo(t): every deviate of an Open-PSA model, else the error factors",
     [](CLI::App* c, Options& o) {
         common(c, o); cutOptions(c, o, true); timeOption(c, o, "time point");
         // The engine is not settled while parsing, so only the wider range is checked here: 40000
         // passes the parser even though the editor engine takes at most 32767. The lower bound is
         // written as a 64-bit value because both bounds of Range must have the same type.
         c->add_option("--samples", o.samples64, "number of samples, 2 or more on an Open-PSA model (64-bit), "
                                                 "2 to 32767 on the editor engine (default 1000)")
             ->check(CLI::Range(std::uint64_t{2}, std::numeric_limits<std::uint64_t>::max()));
         c->add_option("--seed", o.seed64, "start state of the random generator: any 64-bit value on an Open-PSA "
                                           "model, 0 to 16383 on the editor engine (default 1)");
         c->add_option("--threads", o.threads, "threads sampling an Open-PSA model (default: the cores, at most 8); "
                                               "the samples do not depend on it")
             ->check(CLI::Range(1, 256));
         exactOptions(c, o, "scale the samples by the exact calculation (ERAC) at the point values");
         c->add_option("--plot", o.plot, "write the distribution of Qo(t) as a picture (.svg, .png or .pdf)");
         c->add_option("--csv", o.csv, "write the samples as CSV");
     },
     [](Session& s) -> int { return fta::uncertaintyCommand(s); }},
    {"draw", "draw the tree's pages as diagrams: one page as SVG or PNG, every page as PDF or HTML",
     [](CLI::App* c, Options& o) {
         common(c, o); cutOptions(c, o, true);
         c->add_option("-o,--output", o.output, "file to write (.svg or .png: one page; .pdf: every page, or --page; .html: every page)")->required();
         c->add_option("--page", o.page, "page to draw (default: the top page); in HTML the page shown first");
         // Counts from 1, which leaves 0 to mean that no set is marked; the run function tests for
         // that.
         c->add_option("--highlight", o.highlight, "mark the events and gates of cut set N")->check(CLI::Range(1, 32767));
         c->add_flag("--values", o.values, "write each event's q and Fussell-Vesely importance under it");
         timeOption(c, o, "time point of the values");
     },
     [](Session& s) -> int {
         // The argument is true only when an option asks for cut set results: a plain draw to a
         // file passes false, while --highlight 3 or --values passes true. cutsets() is not called
         // from here, unlike in the analyses.
         s.open(s.opt.highlight > 0 || s.opt.values || !s.opt.saveCutsets.empty());
         s.draw();
         return fta::kOk;
     }},
    {"validate", "read and check a model without analysing it (exit 0: valid, 2: the first fault)",
     [](CLI::App* c, Options& o) {
         modelFiles(c, o);
         c->add_flag("--json", o.json, "print the result as JSON");
         c->add_flag("-q,--quiet", o.quiet, "no notes on stderr");
     },
     [](Session& s) -> int { return fta::validate(s); }},
    {"convert", "write a model as a JSON drawing or as Open-PSA MEF (.xml)",
     [](CLI::App* c, Options& o) {
         modelFiles(c, o);
         c->add_option("-o,--output", o.output, "file to write (.json or .xml)")->required();
         c->add_flag("--json", o.json, "print a summary as JSON");
         c->add_flag("-q,--quiet", o.quiet, "no notes on stderr");
     },
     [](Session& s) -> int {
         // convertMef() is tried first, and true means the conversion is done. Only on false is
         // the model opened and written by convert().
         if (!s.convertMef()) { s.open(false); s.convert(); }
         return fta::kOk;
     }},
};

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"fta: fault tree analysis with the ftengine library"};
    app.require_subcommand(1);
    // The two literals are joined at compile time, so the build has to define FTA_VERSION as a
    // quoted string.
    app.set_version_flag("--version", "fta " FTA_VERSION);
    // Every subcommand binds its options to this one object, so it must outlive the parse. A
    // default set in one setup function would apply to all the others as well.
    Options opt;
    std::vector<std::pair<CLI::App*, const Command*>> subs;
    std::vector<std::string> names;
    for (const Command& c : kCommands) names.push_back(c.name);
    // Runs on the raw arguments before the parser does, so a mistyped subcommand gets its own
    // message instead of a general parse error.
    if (std::string err = fta::unknownSubcommand(argc, argv, names); !err.empty()) {
        std::cerr << "fta: " << err << "\n";
        return fta::kUsage;
    }
    for (const Command& c : kCommands) {
        CLI::App* sub = app.add_subcommand(c.name, c.help);
        c.setup(sub, opt);
        subs.push_back({sub, &c});
    }
    try {
        // CLI11 signals --help and --version by throwing types derived from ParseError, so their
        // handlers must stand before the general one, or asking for help would count as a usage
        // error.
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        // Does not go through app.exit(), so that the message has the form of the other fta errors
        // and the code is kUsage rather than one of CLI11's own.
        std::cerr << "fta: " << e.what() << " (see fta --help)\n";
        return fta::kUsage;
    }
    for (auto& [sub, cmd] : subs) {
        if (!sub->parsed()) continue;
        // Declared outside the try block because the handlers below still need it to clear the
        // progress display, record the error and finish.
        Session s;
        s.opt = opt;
        s.command = cmd->name;
        try {
            // Works on the session's copy of the options and must come before run(), which reads
            // the settled values. Inside the try block, a refusal here is reported like any other
            // failure.
            fta::settleOptions(s.opt, s.command);
            return s.finish(cmd->run(s));
        } catch (const fta::Exit& e) {
            // Comes before the message, so that the text does not land on a line still holding a
            // progress bar or spinner.
            s.clearProgress();
            // An Exit without a message sets only the exit code: nothing is printed here and no
            // error entry is added to the output.
            if (!e.message.empty()) {
                std::cerr << "fta: " << e.message << "\n";
                s.out["error"] = e.message;
            }
            return s.finish(e.code);
        } catch (const std::exception& e) {
            // Any other standard exception ends the same way, but has no code of its own and so
            // exits with kUsage.
            s.clearProgress();
            std::cerr << "fta: " << e.what() << "\n";
            s.out["error"] = e.what();
            return s.finish(fta::kUsage);
        }
    }
    // require_subcommand(1) makes the parse fail when no subcommand is given, so the loop normally
    // returns first.
    return fta::kUsage;
}
