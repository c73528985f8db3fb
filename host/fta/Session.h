// One run of fta: the options of the command line, the loaded model and
// engine, the host they share, and the results gathered for output.
#pragma once
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "fthost/Engine.h"
#include "fthost/Host.h"

namespace fta {

struct Options {
    std::string model;
    bool json = false;
    bool quiet = false;
    bool noProgress = false;
    std::string library;
    // cut sets
    int order = 4;
    int passes = 3;
    std::string top;
    std::string saveCutsets, loadCutsets;
    // quantification
    std::vector<double> times;
    double from = 0, to = -1;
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
    // convert
    std::string output;
};

// Ends the run: message (may be empty) and exit code.
struct Exit {
    int code;
    std::string message;
};

enum ExitCode { kOk = 0, kFailed = 1, kUsage = 2, kCancelled = 130 };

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
    // Prints the JSON document (with --json) and answers the exit code.
    int finish(int code);

    void say(const std::string& line) const;     // a result line on stdout (not with --json)
    void require(void* fn, const char* name) const;

private:
    void clearProgress() const;
    std::string eventName(int16_t code) const;
    std::string moduleText(int node, int depth) const;
    std::vector<double> timePoints() const;
    std::string topName() const;
    mutable bool progressShown_ = false;
    std::vector<std::string> messages_, statuses_, fragments_;
    bool haveCutsets_ = false;
};

}  // namespace fta
