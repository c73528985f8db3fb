// The Open-PSA Model Exchange Format: import of its fault-tree, stochastic
// and meta-logical layers into a logical tree, export of a logical tree.
#pragma once
#include <string>
#include <vector>

#include "fthost/Model.h"

namespace fth {

// Throws UsageError "<file>: line N: <element>: ..." for anything it does
// not read or that breaks a rule of the standard, never dropping an element
// silently. Files given as text cannot include others; files read from disk
// include files at or under their own folder only.
Logic readMef(const std::string& file);
Logic parseMef(const std::string& text, const std::string& file);

// A model split over several files (e.g. the tree and its basic-event data),
// read as one: references cross files, and a name defined twice in any of
// them is refused at its second definition, naming both places.
struct MefFile {
    std::string name, text;
};
Logic readMef(const std::vector<std::string>& files);
Logic parseMef(const std::vector<MefFile>& files);
Logic parseMef(const std::vector<MefFile>& files, bool fromDisk);

// Names made valid MEF identifiers, reversibly: every character that an
// identifier cannot hold at its place (a space, a dot, a leading digit or
// dash, a doubled or trailing dash, any byte outside ASCII) becomes _xHH_
// with its byte in upper-case hex, and so does a "_" that would start such
// a sequence in the written name. A file written by writeMef says so in the
// attribute fta-names of its root, and only such files have their names
// decoded on reading.
std::string encodeName(const std::string& name);
std::string decodeName(const std::string& name);

// The logic as MEF XML, names as the user knows them (aliases undone).
// Models without a MEF equivalent (frequency, tested) are written as the
// nearest expression with a label saying so; `notes` lists them. Throws
// UsageError where two gates or events would be written under one name.
std::string writeMef(const Logic& logic, const std::map<std::string, std::string>& aliases,
                     std::vector<std::string>* notes = nullptr);

}  // namespace fth
