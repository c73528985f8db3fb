// Time integration of the top event reliability: unavailability, frequency and
// conditional intensity at each time point, integrated into R0(t).
#include "timedep/Ifr0int.h"

#include <cmath>
#include <cstdlib>

#include "bridges/Bridges.h"
#include "cutsets/MODLIB.h"
#include "cutsets/ifCutIO.h"
#include "model/Tables.h"
#include "quant/Q0LIB.h"

namespace ft {

void* (*R0ALLOC)(std::size_t bytes) = std::malloc;

bool R0PAIRLITERAL = false;

Tab<float, MAXR0PT> HAZRATE{};
Tab<float, MAXR0PT> TOPFREQ{};

namespace {

constexpr double XMAX = 80.0;  // integrated intensity beyond which R0 is taken as 0
constexpr int POLLEVERY = 100; // the host is polled at every (POLLEVERY + 2)-th cut set

// Value and rate of one cut set element.
inline double elemValue(int code) { return code <= MODCODE ? QI(code) : QMOD(code - MODCODE); }
inline double elemRate(int code) {
    return code <= MODCODE ? double(LAMBDA(code)) : FMOD(code - MODCODE);
}

// True when the n steps growing by ratio give time points in [0, 1.1^8 T]
// that increase strictly and stay finite in 4-byte precision.
bool gridUsable(int n, float ratio, double h0) {
    if (!(h0 > 0.0) || !std::isfinite(h0)) return false;
    double t = 0.0, h = h0;
    float prev = 0.0f;
    for (int k = 1; k <= n + 8; ++k) {
        if (k <= n) {
            t += h;
            h *= ratio;
        } else {
            t *= 1.1;
        }
        const float tf = float(t);
        if (!std::isfinite(tf) || !(tf > prev)) return false;
        prev = tf;
    }
    return true;
}

}  // namespace

void DYNCHECK(int16_t& ok) {
    ok = 0;
    FINDMOD();
    const int nb = NBASIC;
    for (int i = 1; i <= nb; ++i) QI(i) = LAMBDA(i) > 0.0f ? 0.0 : 1.0;
    const int16_t mode = 0;
    for (int16_t m = 1; m < NEXTMOD; ++m)
        if (MODHEAD(m) > 0) QMOD(m) = EQ(m, QI, mode);
    const int nc = NCUTSET;
    for (int c = 1; c <= nc; ++c) {
        const int first = GATEPOS(1, c);
        const int last = first + GATEPOS(2, c) - 1;
        bool pass = false;
        for (int j = first; j <= last && !pass; ++j) {
            const int code = TREE(j);
            pass = code <= MODCODE ? LAMBDA(code) > 0.0f : QMOD(code - MODCODE) == 0.0;
        }
        if (!pass) return;
    }
    ok = 1;
}

float TRAPEZ(int16_t m, const float* x, const float* y) {
    auto X = [x](int k) { return double(x[k - 1]); };
    auto Y = [y](int k) { return double(y[k - 1]); };
    double s = 0.0;
    for (int k = 1; k <= m; ++k) {
        const double h = X(k + 1) - X(k);
        s += 0.5 * h * (Y(k + 1) + Y(k));
        if (k > 1 && k < m) {
            const double d1 = (Y(k + 1) - Y(k - 1)) / (X(k + 1) - X(k - 1));
            const double d2 = (Y(k + 2) - Y(k)) / (X(k + 2) - X(k));
            s += (d1 - d2) * h * h * 0.08333333;
        }
    }
    return float(s);
}

float XQK2(int16_t c, int16_t ncut, const float* p) {
    float s = 0.0f;
    for (int i = 1; i <= ncut - 1; ++i) {
        if (i == c) continue;
        for (int j = i + 1; j <= ncut; ++j) {
            if (j == c) continue;
            s += p[j - 1] * p[i - 1];
        }
    }
    return s;
}

void XQK2SUMS(int16_t ncut, const float* p, double& s1, double& s2) {
    s1 = 0.0;
    s2 = 0.0;
    for (int i = 0; i < ncut; ++i) {
        const double x = p[i];
        s1 += x;
        s2 += x * x;
    }
}

float XQK2PAIRS(float pc, double s1, double s2) {
    const double x = double(pc);
    const double r1 = s1 - x;
    const double pairs = 0.5 * (r1 * r1 - (s2 - x * x));
    return pairs > 0.0 ? float(pairs) : 0.0f;
}

void R0INT(const float& T, const int16_t& n, const float& ratio, float& expected,
           float& meanfreq, float& relint, float* times, float* reliability,
           float* cutprod, int ncap, int16_t& status) {
    status = 0;
    // The curves hold n + 9 points; the grid must rise strictly and stay finite.
    if (n < 1 || n > MAXR0STEP || !(T > 0.0f) || !std::isfinite(T) || !(ratio > 0.0f) ||
        !std::isfinite(ratio)) {
        status = 3;
        return;
    }
    const double h0 = ratio != 1.0f
                          ? double(T) * (double(ratio) - 1.0) / (std::pow(double(ratio), n) - 1.0)
                          : double(T) / n;
    if (!gridUsable(n, ratio, h0)) {
        status = 3;
        return;
    }
    const int nc = NCUTSET;
    if (nc > ncap) {
        status = -1;
        return;
    }

    int16_t ok = 0;
    DYNCHECK(ok);
    if (ok == 0) {
        status = 2;
        return;
    }
    FINDMOD();

    auto CUTPROD = [cutprod](int c) -> float& { return cutprod[c - 1]; };
    const int npt = n + 9;
    double h = h0;
    double t = 0.0;
    int poll = 0;
    for (int k = 1; k <= npt; ++k) {
        if (k <= n) SHOWPROGRESS(int16_t(k * 100 / n));
        times[k - 1] = float(t);
        PREPQI(times[k - 1]);
        PREPFMOD();
        const double r = 1.0 - Q0SYS();

        // Cut set values: S sums the products; CUTPROD leaves out the first 0.
        double S = 0.0;
        for (int c = 1; c <= nc; ++c) {
            const int first = GATEPOS(1, c);
            const int last = first + GATEPOS(2, c) - 1;
            float p4 = 1.0f;
            double p8 = 1.0;
            for (int j = first; j <= last; ++j) {
                const double v = elemValue(TREE(j));
                if (v > 0.0 || p8 == 0.0) p4 = float(p4 * v);
                p8 *= v;
            }
            CUTPROD(c) = p4;
            S += p8;
        }
        // Totals for the pair sums of the second loop.
        double s1 = 0.0, s2 = 0.0;
        XQK2SUMS(int16_t(nc), cutprod, s1, s2);

        // Top event frequency: each cut set's failure intensity times the
        // probability that no other cut set has failed.
        double w = 0.0;
        for (int c = 1; c <= nc; ++c) {
            if (poll > POLLEVERY) {
                POLLCANCEL(status);
                if (status != 0) {
                    status = 1;
                    return;
                }
                poll = 0;
            } else {
                ++poll;
            }
            const int first = GATEPOS(1, c);
            const int last = first + GATEPOS(2, c) - 1;
            double fz = 0.0;   // from the element at 0 (the only one, else CUTPROD is 0)
            double fnz = 0.0;  // from the elements above 0
            int zeros = 0;
            float q4 = 1.0f;
            const double cp = CUTPROD(c);
            for (int j = first; j <= last; ++j) {
                const int code = TREE(j);
                const double v = elemValue(code);
                const double lam = elemRate(code);
                q4 = float(q4 * v);
                if (v > 0.0) {
                    fnz += (1.0 - v) * cp * lam / v;
                } else {
                    fz += cp * lam;
                    ++zeros;
                }
            }
            // With an element at 0 the cut set fails only through that element.
            const double f = zeros == 0 ? fnz : fz;
            float a = float(1.0 - (S - double(q4)));
            if (a < 0.9f) {
                const float pairs = R0PAIRLITERAL ? XQK2(int16_t(c), int16_t(nc), cutprod)
                                                  : XQK2PAIRS(CUTPROD(c), s1, s2);
                a = float(a + 0.9 * double(pairs));
            }
            w += f * double(a);
        }

        if (r > 0.0 && w > 0.0) {
            HAZRATE(k) = float(w / r);
            TOPFREQ(k) = float(w);
        } else if (w < 0.0 && k > 1) {
            HAZRATE(k) = HAZRATE(k - 1);
            TOPFREQ(k) = TOPFREQ(k - 1);
        } else {
            HAZRATE(k) = 0.0f;
            TOPFREQ(k) = 0.0f;
        }
        if (k > 1) {
            const float I = TRAPEZ(int16_t(k - 1), times, HAZRATE.data());
            reliability[k - 1] = I > XMAX ? 0.0f : float(std::exp(-double(I)));
        }

        if (k <= n) {
            t += h;
            h *= ratio;
        } else {
            t *= 1.1;
        }
    }
    reliability[0] = 1.0f;
    expected = TRAPEZ(n, times, TOPFREQ.data());
    meanfreq = expected / T;
    relint = TRAPEZ(int16_t(n + 8), times, reliability);
    status = 0;
}

}  // namespace ft
