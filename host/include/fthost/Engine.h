// The engine library loaded at run time: the exports by name, so that a
// host built today runs with whichever analyses the library has.
#pragma once
#include <string>

#include "ftengine/ftengine.h"

namespace fth {

struct Engine {
    void* handle = nullptr;
    std::string path;
#define FTH_EXPORT(name) decltype(&::name) name = nullptr;
    FTH_EXPORT(cRegisterCallBacks)
    FTH_EXPORT(cVersion)
    FTH_EXPORT(cMaxPages)
    FTH_EXPORT(cLettersInPageID)
    FTH_EXPORT(cNoGates)
    FTH_EXPORT(cNoBasics)
    FTH_EXPORT(cSetExact)
    FTH_EXPORT(cVerifyTree)
    FTH_EXPORT(cCutIdentific)
    FTH_EXPORT(cLoadCutset)
    FTH_EXPORT(cLoadFailureData)
    FTH_EXPORT(cListCuts)
    FTH_EXPORT(cq0List)
    FTH_EXPORT(cBirnbaum)
    FTH_EXPORT(cBirnbaumStr)
    FTH_EXPORT(cVeselyFussell)
    FTH_EXPORT(cMeasureIPandCR)
    FTH_EXPORT(cSmallest)
    FTH_EXPORT(cR0Int)
    FTH_EXPORT(cFreqTop)
    FTH_EXPORT(cR0Sim)
    FTH_EXPORT(cUncertainty)
#undef FTH_EXPORT

    // Loads the library at `path`; false with a one-line reason in `error`.
    bool load(const std::string& path, std::string& error);
    // The library to use: $FTENGINE_LIBRARY, else libftengine.so beside the
    // executable or in its parent directory, else the installed library of
    // the executable's prefix (bin/../lib), else the library's soname for
    // the dynamic loader to find.
    static std::string locate(const char* argv0);
    ~Engine();
};

}  // namespace fth
