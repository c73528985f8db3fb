// Cut set records kept in a file beside the drawing: the engine's record
// plus the name table its name numbers refer to.
#pragma once
#include <string>
#include <vector>

#include "fthost/Host.h"

namespace fth {

void saveCutsets(const std::string& file, const CutSetRecord& r, const NameTable& names,
                 const std::string& model);
// Throws UsageError when the file is unreadable or its record lies outside
// the engine's tables.
void loadCutsets(const std::string& file, CutSetRecord& r, NameTable& names, std::string* model = nullptr);

}  // namespace fth
