// The fault-tree subset of the Open-PSA Model Exchange Format: import into
// a logical tree, export of a drawing's logic.
#pragma once
#include <string>
#include <vector>

#include "fthost/Model.h"

namespace fth {

// Throws UsageError "<file>: line N: <element>: ..." for anything outside the
// subset, never dropping an element silently.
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

// The logic as MEF XML, names as the user knows them (aliases undone).
// Models without a MEF equivalent (frequency, tested) are written as the
// nearest expression with a label saying so; `notes` lists them.
std::string writeMef(const Logic& logic, const std::map<std::string, std::string>& aliases,
                     std::vector<std::string>* notes = nullptr);

}  // namespace fth
