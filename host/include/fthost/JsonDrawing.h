// The JSON drawing format: pages of symbols and the failure database,
// read with exact error locations and written back in a stable layout.
#pragma once
#include <cstddef>
#include <string>

#include "fthost/Model.h"

namespace fth {

// The longest text the format holds, in bytes: the title, an event's
// description, a comment's text and the original name behind an alias.
constexpr std::size_t kDrawingTextMax = 4096;

// Throws UsageError "<file>: <JSON path>: expected ..." on any fault.
Drawing readJsonDrawing(const std::string& file);
Drawing parseJsonDrawing(const std::string& text, const std::string& file);
std::string writeJsonDrawing(const Drawing& d);

// Kind names of the format ("or", "and", ...); "" for kinds written as numbers.
const char* kindName(int16_t kind);

}  // namespace fth
