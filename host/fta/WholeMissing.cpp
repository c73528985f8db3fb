// The whole-model engine's steps in an fta built without libftwhole: every
// run stays on the editor engine, and --engine whole is refused.
#include "Session.h"

namespace fta {

struct WholeRun {};

bool Session::openWhole() {
    if (opt.engine == "whole") throw Exit{kUsage, "--engine whole: this fta is built without the whole-model engine"};
    return false;
}

// Never reached: openWhole() chooses the editor engine for every run.
void Session::alignment() {}
void Session::wholeCutsets() {}
void Session::wholeQuantify() {}
void Session::wholeImportance() {}
void Session::wholeReport() {}
void Session::wholeHtml() {}
void Session::wholeDrawMarks(fth::DiagramMarks&) {}
bool Session::wholeLayout() { return false; }
std::string Session::wholeLayoutError() const { return ""; }

}  // namespace fta
