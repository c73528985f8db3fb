// Time integration of the top event reliability over a mission time, and the
// check that every minimal cut set can fail only through a time-dependent event.
#pragma once
#include <cstddef>
#include <cstdint>

#include "model/Table.h"

namespace ft {

constexpr int MAXR0PT = 211;      // time points of the curves (n + 9, n at most 202)
constexpr int MAXR0STEP = 202;    // time steps in [0, T]
constexpr int R0WORKBYTES = 12000; // work area of cR0Int (room for 3000 cut set values)

// How cR0Int obtains its work area (malloc; replaceable so that a missing
// area can be exercised).
extern void* (*R0ALLOC)(std::size_t bytes);

// Conditional failure intensity h and unconditional failure frequency w of the
// top event at each time point of the last R0INT.
extern Tab<float, MAXR0PT> HAZRATE;
extern Tab<float, MAXR0PT> TOPFREQ;

// ok = 1 when every minimal cut set contains a basic event with a failure rate
// above 0 or a module that becomes 0 when all such events are 0; else 0.
// Refreshes EVMOD (FINDMOD) and leaves QI and QMOD changed: callers recompute
// them with PREPQI.
void DYNCHECK(int16_t& ok);

// Integral of the points (x(1), y(1)) .. (x(m+1), y(m+1)), x increasing, by the
// trapezoidal rule with an end-slope correction on the inner intervals.
// x and y point at element 1.
float TRAPEZ(int16_t m, const float* x, const float* y);

// Sum of p(i) * p(j) over all pairs i < j of cut sets 1..ncut with neither
// equal to c, in 4-byte precision; p points at element 1.
float XQK2(int16_t c, int16_t ncut, const float* p);
// The same sums for every c at once: XQK2SUMS forms the totals of p(1..ncut)
// and of their squares in 8 bytes, and XQK2PAIRS gives the sum without a cut
// set of value pc as ((s1 - pc)^2 - (s2 - pc^2)) / 2 (never below 0).
void XQK2SUMS(int16_t ncut, const float* p, double& s1, double& s2);
float XQK2PAIRS(float pc, double s1, double s2);
// R0INT takes the literal pair sum XQK2 (quadratic per cut set) instead of
// XQK2PAIRS when set; tests and benchmarks compare the two this way.
extern bool R0PAIRLITERAL;

// Reliability R0(t) over the grid of n steps in [0, T] growing by the factor
// ratio, plus 8 points at 1.1 T .. 1.1^8 T. cutprod holds ncap cut set values.
// status 0 computed; 1 cancelled; 2 a cut set without time-dependent event;
// 3 n, T or ratio outside the accepted ranges; -1 the work area is smaller
// than the number of cut sets.
void R0INT(const float& T, const int16_t& n, const float& ratio, float& expected,
           float& meanfreq, float& relint, float* times, float* reliability,
           float* cutprod, int ncap, int16_t& status);

}  // namespace ft
