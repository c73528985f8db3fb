// Run-time loading of the engine's shared library and lookup of its exports
// by their undecorated names.
#include "fthost/Engine.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#ifndef FTH_LIB_FROM_BIN
#define FTH_LIB_FROM_BIN "../lib"
#endif
#ifndef FTH_ENGINE_SONAME
#define FTH_ENGINE_SONAME "libftengine.so"
#endif

namespace fth {

bool Engine::load(const std::string& p, std::string& error) {
    path = p;
    handle = dlopen(p.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* e = dlerror();
        error = "cannot load the engine library " + p + (e ? std::string(": ") + e : "");
        return false;
    }
#define FTH_LOOK(name) name = reinterpret_cast<decltype(name)>(dlsym(handle, #name));
    FTH_LOOK(cRegisterCallBacks)
    FTH_LOOK(cVersion)
    FTH_LOOK(cMaxPages)
    FTH_LOOK(cLettersInPageID)
    FTH_LOOK(cNoGates)
    FTH_LOOK(cNoBasics)
    FTH_LOOK(cSetExact)
    FTH_LOOK(cVerifyTree)
    FTH_LOOK(cCutIdentific)
    FTH_LOOK(cLoadCutset)
    FTH_LOOK(cLoadFailureData)
    FTH_LOOK(cListCuts)
    FTH_LOOK(cq0List)
    FTH_LOOK(cBirnbaum)
    FTH_LOOK(cBirnbaumStr)
    FTH_LOOK(cVeselyFussell)
    FTH_LOOK(cMeasureIPandCR)
    FTH_LOOK(cSmallest)
    FTH_LOOK(cR0Int)
    FTH_LOOK(cFreqTop)
    FTH_LOOK(cR0Sim)
    FTH_LOOK(cUncertainty)
#undef FTH_LOOK
    if (!cRegisterCallBacks) {
        error = "the engine library " + p + " has no cRegisterCallBacks";
        return false;
    }
    return true;
}

std::string Engine::locate(const char* argv0) {
    namespace fs = std::filesystem;
    if (const char* env = std::getenv("FTENGINE_LIBRARY"); env && *env) return env;
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec && argv0) exe = fs::absolute(argv0, ec);
    if (!exe.empty()) {
        fs::path bin = exe.parent_path();
        // A build tree (the library one directory up), then an installed
        // tree (the versioned library in the library directory of the prefix).
        for (fs::path cand : {bin / "libftengine.so", bin.parent_path() / "libftengine.so",
                              bin.parent_path() / "lib" / "libftengine.so",
                              bin / FTH_LIB_FROM_BIN / FTH_ENGINE_SONAME}) {
            if (fs::exists(cand, ec)) return cand.lexically_normal().string();
        }
    }
    // Left to the dynamic loader's search (LD_LIBRARY_PATH, the system's directories).
    return FTH_ENGINE_SONAME;
}

Engine::~Engine() {
    // The library stays loaded until exit: its tables may still be referenced
    // by callbacks registered from static objects.
}

}  // namespace fth
