// Running the fta command from the end-to-end tests: its output and exit code,
// a private scratch folder per test process, and a check on the engine's exports.
#pragma once
#include <gtest/gtest.h>
#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "fthost/Engine.h"

namespace ftarun {

namespace fs = std::filesystem;
using json = nlohmann::json;

struct Result {
    int code;
    std::string out, err;
    json doc() const { return json::parse(out); }
};

inline std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// A scratch folder of this process, removed at exit.
inline fs::path tmpDir() {
    static fs::path dir = [] {
        fs::path d = fs::temp_directory_path() / ("fta_test_" + std::to_string(getpid()));
        fs::create_directories(d);
        static const std::string* keep = new std::string(d.string());  // outlives static destruction
        std::atexit([] { std::error_code ec; fs::remove_all(*keep, ec); });
        return d;
    }();
    return dir;
}

inline fs::path tmp(const std::string& name) { return tmpDir() / name; }

// Runs fta with the built engine, `env` set before it, no input.
inline Result fta(const std::string& args, const std::string& env = "") {
    fs::path out = tmp("stdout.txt"), err = tmp("stderr.txt");
    std::string cmd = env + " FTENGINE_LIBRARY='" + FTA_ENGINE + "' '" + FTA_EXE + "' " + args + " >'" +
                      out.string() + "' 2>'" + err.string() + "' </dev/null";
    int st = std::system(cmd.c_str());
    return {WIFEXITED(st) ? WEXITSTATUS(st) : -1, slurp(out), slurp(err)};
}

inline bool engineHas(const char* name) {
    fth::Engine e;
    std::string err;
    return e.load(FTA_ENGINE, err) && dlsym(e.handle, name) != nullptr;
}

}  // namespace ftarun

// Skips the test when the engine lacks the export.
#define NEED(name) \
    if (!ftarun::engineHas(#name)) GTEST_SKIP() << "engine without " #name
