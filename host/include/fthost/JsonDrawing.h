// The JSON drawing format: pages of symbols and the failure database,
// read with exact error locations and written back in a stable layout.
#pragma once
#include <string>

#include "fthost/Model.h"

namespace fth {

// Throws UsageError "<file>: <JSON path>: expected ..." on any fault.
Drawing readJsonDrawing(const std::string& file);
Drawing parseJsonDrawing(const std::string& text, const std::string& file);
std::string writeJsonDrawing(const Drawing& d);

// Kind names of the format ("or", "and", ...); "" for kinds written as numbers.
const char* kindName(int16_t kind);

}  // namespace fth
