// Checks of the command line made before any work, with messages that say
// what was wrong and what would be right: unknown subcommands, option values,
// output file names, the gate given as --top; and the display order of the
// events of a cut set.
#pragma once
#include <CLI/CLI.hpp>
#include <string>
#include <vector>

#include "Session.h"

namespace fta {

// The names among `names` closest to `name` in spelling (at most 3, the
// closest first); none when nothing is near.
std::vector<std::string> closeNames(const std::string& name, const std::vector<std::string>& names);
// The error message for a first word that is no subcommand (empty when the
// word is one, or an option, or missing).
std::string unknownSubcommand(int argc, char** argv, const std::vector<std::string>& commands);
// A time of 0 or more, and a number above 0; their bounds in ordinary notation.
CLI::Validator timeValue();
CLI::Validator positiveValue();
// Everything about the options that can be checked before the model is read:
// picture and output file names, the folders of the files to write, the cut
// set file to load, a mission longer than 0. Throws fta::Exit (usage).
void checkOptions(const Options& o, const std::string& command);
// After parsing: the one time option (--time) stands for the range's end
// and the mission too; then checkOptions.
void settleOptions(Options& o, const std::string& command);
// fta draw -o: .svg, .png, .pdf or .html (.htm).
void checkDrawOutput(const std::string& file);
// --top names a gate of the drawing (drawn or original name), else an error
// of use with the gates of close spelling.
void checkTopGate(const fth::Drawing& d, const std::string& top);
// The events of a cut set in the order they are shown: by name whatever the
// case, numbers in names by their value (e4 before e12), modules (M1...)
// after the events.
void sortForDisplay(std::vector<std::string>& names);

}  // namespace fta
