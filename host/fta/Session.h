// One run of fta: the options of the command line, the loaded model and
// engine, the host they share, and the results gathered for output.
#pragma once
#include <nlohmann/json.hpp>
#include <memory>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "fthost/Engine.h"
#include "fthost/Host.h"
#include "fthost/Meter.h"
#include "fthost/Output.h"

namespace fth {
struct DiagramMarks;
}
namespace ftw {
struct CutSet;
}

namespace fta {

struct Options {
    std::vector<std::string> models;  // the model's files (a MEF model may be split)
    std::string model;                // the model as named in output: its files, comma-separated
    bool json = false;
    bool quiet = false;
    bool noProgress = false;
    std::string library;
    // cut sets
    int order = 0;                    // 0: the engine's default
    int passes = 3;
    std::string top;
    bool list = false;                // every cut set printed, not the first few
    std::string saveCutsets, loadCutsets;
    // quantification
    std::vector<double> times;
    double from = 0, to = -1;         // --time (alias --to) sets `to`, `time` and `mission` alike
    int points = 11;
    bool exact = false;
    double tolerance = 0;
    std::string plot, csv;
    // report
    std::string report;
    bool pdf = false;
    int count = 0;
    std::string mode = "both";
    double time = -1;
    // importance
    std::vector<std::string> events;
    std::string sort;
    // integration and simulation over a mission
    double mission = -1;
    int steps = 20;
    double ratio = 1;
    int histories = 1000;
    int seed = 1;
    // uncertainty
    int samples = 1000;
    // fta uncertainty (MefUncertainty.cpp): 64-bit on the whole-model engine;
    // the editor engine takes samples 2 to 32767 and seeds 0 to 16383
    std::uint64_t samples64 = 1000, seed64 = 1;
    int threads = 0;                  // 0: the machine's cores, at most 8
    // convert
    std::string output;
    // diagrams and the HTML report
    std::string page;
    int highlight = 0;
    bool values = false;
    std::string html;
    bool htmlReliability = false, htmlUncertainty = false;
    // the capacity-free engine (Whole.cpp)
    std::string engine;               // "editor", "whole", or empty: by the model's kind
    double cutoff = 0;                // keep cut sets of probability >= cutoff (0: none)
    long long limit = 100;            // cut sets listed
    double memory = 0;                // budget in MB (0: a share of the available memory)
    bool primeImplicants = false;
    std::string phase;                // an Open-PSA model's phase (PHASE or ALIGNMENT.PHASE) to run in
    std::string alignment;            // quantify: every phase of this alignment
};

// Ends the run: message (may be empty) and exit code.
struct Exit {
    int code;
    std::string message;
};

enum ExitCode { kOk = 0, kFailed = 1, kUsage = 2, kCancelled = 130 };

// Writes a whole file; an error of use when it cannot.
void writeFile(const std::string& file, const std::string& text);

class Session {
public:
    Options opt;
    fth::Host host;
    fth::Engine engine;
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    std::vector<std::string> notes;
    std::string command;

    // Loads the model; with `needEngine` also the engine, and installs the host.
    void open(bool needEngine = true);
    // Each step prints its human-readable part unless --json, and fills `out`.
    int verify();                 // answers the number of errors
    void cutsets();               // identification, or reload with --load-cutsets
    void quantify();
    void report();
    void convert();
    // Qo(t) in each phase of --alignment and the average by time fraction (whole-model engine).
    void alignment();
    // MEF to MEF: the model's logic written as read (its meta-logical layer and
    // alignments too), without a drawing between; false for other conversions.
    bool convertMef();
    void importance();
    void integrate();
    void frequency();
    void simulate();
    void uncertainty();
    void draw();                  // fta draw: diagrams as SVG (one page) or HTML (every page)
    void htmlReport();            // --html: the analyses gathered in one HTML document
    // Prints the JSON document (with --json) and answers the exit code.
    int finish(int code);

    void say(const std::string& line) const;     // a result line on stdout (not with --json)
    void require(void* fn, const char* name) const;

    // Writes curves as a picture (.svg or .png, anything else is an error of use).
    void writePlot(const std::string& file, const std::string& title, const std::string& xLabel,
                   const std::string& yLabel, const std::vector<fth::Series>& series) const;
    double timePoint() const;    // --time, else the mission time, else 8760
    double missionTime() const;  // --mission, else the drawing's mission time, else 8760

    // Erases the terminal's progress line, before anything else is printed.
    void clearProgress() const;

    // The whole-model engine (Whole.cpp): openWhole() chooses it for the run
    // and loads the logic; the steps above hand over to their whole* forms.
    bool whole() const { return whole_ != nullptr; }

private:
    bool openWhole();
    void wholeCutsets();
    void wholeQuantify();
    void wholeImportance();
    void wholeReport();
    void wholeHtml();
    void wholeDrawMarks(fth::DiagramMarks& marks);
    void wholeTop();
    std::vector<std::pair<std::string, std::string>> runFacts() const;
    int wholeWrite(std::FILE* f);
    bool wholeLayout();
    std::string wholeLayoutError() const;
    void wholeCheck(int status, const char* what);
    template <class F> int wholeCall(F call);
    void wholeQuietly(const std::function<void()>& step);
    std::string wholeName(std::uint32_t event) const;
    std::vector<std::string> wholeSetNames(const ftw::CutSet& c) const;
    std::string wholeSetText(const ftw::CutSet& c) const;
    std::vector<std::string> wholeMarks(size_t c) const;
    std::shared_ptr<struct WholeRun> whole_;

    void busy(const char* what);  // engine work begins: the terminal shows signs of life
    void setExact();
    void checkPlot() const;
    bool cancelled(int status, int cancelStatus) const;
    std::string drawnName(const std::string& name) const;
    std::string eventName(int16_t code) const;
    std::string moduleText(int node, int depth) const;
    std::vector<double> timePoints() const;
    std::string topName() const;
    std::string drawnEventName(int16_t code) const;
    void moduleMembers(int node, int depth, std::vector<std::string>& names) const;
    std::vector<std::string> cutSetMarks(int c) const;
    std::vector<std::string> cutSetGates(const std::vector<std::string>& events) const;
    double eventQ(const std::string& drawn, double t) const;
    std::map<std::string, double> fussellVesely(double t);
    template <class F> void quietly(F step);
    bool silent_ = false;         // results not printed (steps run for another output)
    size_t verifyFirst_ = 0, verifyEnd_ = 0;  // the verification's lines among messages_
    mutable std::optional<fth::Meter> meter_;  // only while stderr is a terminal
    std::vector<std::string> messages_, statuses_, fragments_;
    bool haveCutsets_ = false;
};

// fta uncertainty (MefUncertainty.cpp).
int uncertaintyCommand(Session& s);
// fta validate (Validate.cpp).
int validate(Session& s);

}  // namespace fta
