// Axes of the line plots: the range of the data, round tick values over it
// and the tick labels.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "fthost/Output.h"

namespace fth::plot {

// A tick label: plain below 1e5 and down to 1e-3, otherwise with an exponent.
inline std::string tickLabel(double v) {
    char b[32];
    if (v == 0) return "0";
    double a = std::fabs(v);
    if (a >= 1e-3 && a < 1e5) std::snprintf(b, sizeof b, "%g", v);
    else std::snprintf(b, sizeof b, "%.1e", v);
    return b;
}

// About `want` ticks from lo to hi in steps of 1, 2 or 5 times a power of ten.
inline std::vector<double> ticks(double lo, double hi, int want) {
    if (hi <= lo) hi = lo + 1;
    double raw = (hi - lo) / want, mag = std::pow(10, std::floor(std::log10(raw)));
    double step = mag;
    for (double m : {1.0, 2.0, 5.0, 10.0})
        if (m * mag >= raw) { step = m * mag; break; }
    std::vector<double> t;
    for (double v = std::ceil(lo / step - 1e-9) * step; v <= hi + step * 1e-9; v += step)
        t.push_back(std::fabs(v) < step * 1e-9 ? 0 : v);
    return t;
}

// Size of a picture and its margins around the plot area.
struct Frame {
    double W, H, L, R, T, B;
};

// The plotted range (y from 0 or below, never empty) and its ticks, the top
// of y raised to the last tick; px and py place values in the plot area.
struct Axes {
    Frame f;
    double x0, x1, y0, y1;
    std::vector<double> xt, yt;
    double px(double x) const { return f.L + (x - x0) / (x1 - x0) * (f.W - f.L - f.R); }
    double py(double y) const { return f.H - f.B - (y - y0) / (y1 - y0) * (f.H - f.T - f.B); }
};

inline Axes axes(const std::vector<Series>& series, const Frame& frame) {
    double x0 = 1e300, x1 = -1e300, y0 = 0, y1 = -1e300;
    for (const Series& s : series)
        for (size_t i = 0; i < s.x.size(); ++i) {
            x0 = std::min(x0, s.x[i]); x1 = std::max(x1, s.x[i]);
            y0 = std::min(y0, s.y[i]); y1 = std::max(y1, s.y[i]);
        }
    if (x0 > x1) { x0 = 0; x1 = 1; }
    if (x1 <= x0) x1 = x0 + 1;
    if (y1 <= y0) y1 = y0 + (y0 == 0 ? 1 : std::fabs(y0));
    std::vector<double> xt = ticks(x0, x1, 8), yt = ticks(y0, y1, 6);
    y1 = std::max(y1, yt.back());
    return Axes{frame, x0, x1, y0, y1, xt, yt};
}

}  // namespace fth::plot
