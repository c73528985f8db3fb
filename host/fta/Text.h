// Number formatting and file writing shared by the steps of an fta run.
// Every helper throws fta::Exit with a one-line message on failure.
#pragma once
#include <cstdio>
#include <fstream>
#include <string>

namespace fta {

// 4 significant decimals in exponent form, as the tables print values.
inline std::string sci(double v) {
    char b[32];
    std::snprintf(b, sizeof b, "%.4E", v);
    return b;
}

// Shortest natural form, for times and counts.
inline std::string num(double v) {
    char b[32];
    std::snprintf(b, sizeof b, "%g", v);
    return b;
}

}  // namespace fta
