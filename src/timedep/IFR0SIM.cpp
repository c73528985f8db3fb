// Random number generator and samplers shared by the simulation and the
// uncertainty analysis, the constant-event redraw EFUNC, and R0SIM.
#include "timedep/IFR0SIM.h"

#include <cmath>
#include <cstdlib>

#include "bridges/Bridges.h"
#include "cutsets/MODLIB.h"
#include "cutsets/ifCutIO.h"
#include "quant/Q0LIB.h"
#include "timedep/Ifr0int.h"

namespace ft {

int32_t RANSEED = 0;
void* (*SIMALLOC)(std::size_t bytes) = std::malloc;

namespace {
constexpr double RANSCALE = 6.103515625E-05;  // 1 / 16384

// Next state. For states 0..16383 the remainder is that of the recurrence; a
// negative state (a negative seed) would otherwise stay negative, give
// negative uniforms and logarithms of them, so the remainder is taken into
// 0..16383. Widened so that no 32-bit state can overflow the product.
void RANSTEP() {
    int64_t r = (int64_t(16001) * RANSEED + 3441) % 16384;
    RANSEED = int32_t(r < 0 ? r + 16384 : r);
}
}  // namespace

float RANUNI() {
    RANSTEP();
    return float(RANSEED * RANSCALE);
}

float RANEXP(const float& mean) {
    double u = RANUNI();
    if (RANSEED == 0) u = 0.1 * RANSCALE;
    return float(-double(mean) * std::log(u));
}

int16_t RANBIN(const float& p) {
    if (p <= 0.0f) return 0;
    if (p >= 1.0f) return 1;
    return RANUNI() < p ? 1 : 0;
}

float RANGAU() {
    int32_t s = 0;
    for (int k = 0; k < 25; ++k) {
        RANSTEP();
        s += RANSEED;
    }
    return float((s * RANSCALE - 12.5) * 0.69082);
}

void EFUNC(const int16_t& i, double& x) {
    if (!(LAMBDA(i) > 0.0f)) x = RANBIN(DPAR(i));
}

namespace {

constexpr float NEVER = 1.0E34f;       // transition time of "never"
constexpr float FREQDPAR = 1.0E-15f;   // DPAR of a frequency event
constexpr double NOMTTF = 9.99E30;     // mean time to first top event when none occurred

bool MARKED(int c) { return GATEPOS(2, c) < 0; }
int CUTLEN(int c) { return GATEPOS(2, c) < 0 ? -GATEPOS(2, c) : GATEPOS(2, c); }
void MARK(int c) { GATEPOS(2, c) = int16_t(-CUTLEN(c)); }
void CLEARMARKS() {
    for (int c = 1; c <= NCUTSET; ++c) GATEPOS(2, c) = int16_t(CUTLEN(c));
}

// Cut set c contains the event code (codes are ascending).
bool CONTAINS(int c, int code) {
    const int p = GATEPOS(1, c);
    const int len = CUTLEN(c);
    for (int k = 0; k < len; ++k) {
        const int x = TREE(p + k);
        if (x == code) return true;
        if (x > code) return false;
    }
    return false;
}

// Every element of cut set c is failed: basic events with state 1, modules
// whose QMOD is not 0.
bool CUTFAILED(int c, const Tab<double, IGATMX>& state) {
    const int p = GATEPOS(1, c);
    const int len = CUTLEN(c);
    for (int k = 0; k < len; ++k) {
        const int x = TREE(p + k);
        if (x > MODCODE) {
            if (QMOD(x - MODCODE) == 0.0) return false;
        } else if (state(x) != 1.0) {
            return false;
        }
    }
    return true;
}

// Redraws the elements of cut set c that have no failure rate: basic events
// by RANBIN of their probability, modules through EQ mode 3.
void REDRAWCUT(int c, Tab<double, IGATMX>& state) {
    const int p = GATEPOS(1, c);
    const int len = CUTLEN(c);
    for (int k = 0; k < len; ++k) {
        const int16_t x = TREE(p + k);
        if (x > MODCODE) {
            const int16_t m = int16_t(x - MODCODE);
            EQ(m, state, 3, EFUNC);
        } else if (!(LAMBDA(x) > 0.0f)) {
            state(x) = RANBIN(DPAR(x));
        }
    }
}

// Mean and standard error of a statistic from its sum and sum of squares.
void MEANSE(double s, double s2, int n, double& mean, double& se) {
    mean = s / n;
    se = std::sqrt((s2 - n * mean * mean) / (double(n - 1) * n));
}

// Number of top events of a history as a 16-bit count: counts beyond the
// 16-bit range stay at its top (they fall in the last bucket either way).
int16_t TOPCOUNT(float counted) {
    return counted >= 32767.0f ? int16_t(32767) : int16_t(counted);
}

}  // namespace

void R0SIM(const float& T, const int16_t& n, int16_t& seed, const SimOut& out,
           const SimWork& work, int16_t& status) {
    if (n < 2 || !(T > 0.0f) || !std::isfinite(T)) {
        status = 3;
        return;
    }
    Tab<double, IGATMX>& state = *work.state;
    float* const next = work.next - 1;        // 1-based: next[i], i = 1..NBASIC
    float* const firstTop = work.firstTop - 1; // 1-based: firstTop[h], h = 1..n
    int16_t* const topCount = work.topCount - 1;
    float& counted = *out.meanTop;             // running count of the current history

    int16_t ok = 0;
    DYNCHECK(ok);
    if (ok == 0) {
        status = 2;
        seed = int16_t(RANSEED);
        return;
    }

    RANSEED = seed;
    int h = 0;
    int noTop = 0;
    double s[6] = {0, 0, 0, 0, 0, 0}, s2[6] = {0, 0, 0, 0, 0, 0};
    double sumFirst = 0.0;
    FINDMOD();
    PREPQI(T);

    status = 0;
    while (h < n) {
        if ((h - 1) % 5 == 0) {
            SHOWPROGRESS(int16_t(h * 100 / n));
            POLLCANCEL(status);
            if (status != 0) goto cancelled;
        }
        ++h;

        // Start of the history: every event with a rate works and has its
        // first failure drawn; the constant events get their states.
        for (int i = 1; i <= NBASIC; ++i) {
            if (LAMBDA(i) > 0.0f) {
                next[i] = RANEXP(1.0f / LAMBDA(i));
                state(i) = 0.0;
            } else {
                state(i) = RANBIN(DPAR(i));
            }
        }
        for (int16_t m = 1; m < NEXTMOD; ++m)
            if (MODHEAD(m) > 0) QMOD(m) = EQ(m, state, 0);
        bool topFailed = false;
        int marked = 0;  // cut sets marked failed
        firstTop[h] = 0.0f;
        counted = 0.0f;
        float upTime = 0.0f;
        float lastRestore = 0.0f;

        for (;;) {
            POLLCANCEL(status);
            if (status != 0) {
                CLEARMARKS();
                goto cancelled;
            }
            // Earliest transition; ties go to the lower event number.
            float t = NEVER;
            int16_t e = 0;
            for (int16_t i = 1; i <= NBASIC; ++i)
                if (LAMBDA(i) > 0.0f && next[i] < t) {
                    t = next[i];
                    e = i;
                }
            if (e == 0 || t >= T) break;
            const int16_t m = EVMOD(e);
            const int code = m > 0 ? MODCODE + m : e;

            if (state(e) == 0.0) {
                // Failure of e at t, and its restoration scheduled.
                state(e) = 1.0;
                if (DPAR(e) == FREQDPAR) {
                    next[e] = t;
                } else if (DPAR(e) > 0.0f) {
                    next[e] = t + RANEXP(DPAR(e));
                } else {
                    next[e] = t + NEVER;
                }
                if (m > 0) {
                    if (QMOD(m) == 1.0) continue;
                    QMOD(m) = EQ(m, state, 0);
                    if (QMOD(m) == 0.0) continue;
                    EQ(m, state, 3, EFUNC);
                }
                for (int c = 1; c <= NCUTSET; ++c) {
                    if (MARKED(c) || !CONTAINS(c, code) || !CUTFAILED(c, state)) continue;
                    MARK(c);
                    ++marked;
                    if (!topFailed) {
                        topFailed = true;
                        counted = counted + 1.0f;
                        upTime = upTime + (t - lastRestore);
                        if (firstTop[h] == 0.0f) firstTop[h] = t;
                    }
                }
                for (int c = 1; marked > 0 && c <= NCUTSET; ++c)
                    if (MARKED(c)) REDRAWCUT(c, state);
            } else {
                // Restoration of e at t, and its next failure drawn.
                state(e) = 0.0;
                next[e] = t + RANEXP(1.0f / LAMBDA(e));
                if (m > 0) {
                    QMOD(m) = EQ(m, state, 0);
                    if (QMOD(m) == 1.0) continue;
                }
                if (topFailed) {
                    topFailed = false;
                    for (int c = 1; c <= NCUTSET; ++c) {
                        if (!MARKED(c)) continue;
                        if (CONTAINS(c, code)) {
                            GATEPOS(2, c) = int16_t(CUTLEN(c));
                            --marked;
                        } else {
                            topFailed = true;
                        }
                    }
                    if (!topFailed) lastRestore = t;
                }
            }
        }

        // End of the history.
        if (topFailed) {
            s[4] += 1.0;
            s2[4] += 1.0;
        } else {
            upTime = upTime + (T - lastRestore);
        }
        if (firstTop[h] == 0.0f) {
            ++noTop;
            firstTop[h] = float(double(h + 1) * T / double(h - noTop + 1));
            sumFirst += T;
        } else {
            sumFirst += firstTop[h];
        }
        topCount[h] = TOPCOUNT(counted);
        const double a = double(upTime) / T;
        s[1] += counted;
        s2[1] += double(counted) * counted;
        s[3] += a;
        s2[3] += a * a;
        s[5] += firstTop[h];
        s2[5] += double(firstTop[h]) * firstTop[h];
        CLEARMARKS();
    }

    {
        // Statistics 1 to 5.
        double mean[6], se[6];
        for (int k = 1; k <= 5; ++k) {
            if (k == 5 && double(noTop) / n > 0.1) {
                if (n - noTop > 0) {
                    mean[5] = sumFirst / (n - noTop);
                    se[5] = mean[5] / std::sqrt(double(n - noTop));
                } else {
                    mean[5] = NOMTTF;
                    se[5] = NOMTTF;
                    DebugText("Setter E til Infility.");
                }
            } else if (k == 2) {
                mean[2] = mean[1] / T;
                se[2] = se[1] / T;
            } else {
                MEANSE(s[k], s2[k], n, mean[k], se[k]);
            }
        }
        *out.meanTop = float(mean[1]);
        *out.meanTopSe = float(se[1]);
        *out.freq = float(mean[2]);
        *out.freqSe = float(se[2]);
        *out.avail = float(mean[3]);
        *out.availSe = float(se[3]);
        *out.present = float(mean[4]);
        *out.presentSe = float(se[4]);
        *out.mttf = float(mean[5]);
        *out.mttfSe = float(se[5]);
        *out.noTop = int16_t(noTop);

        // Reliability curve at 16 points.
        out.relTimes[0] = 0.0f;
        out.reliability[0] = 1.0f;
        for (int k = 1; k <= 15; ++k) {
            const float tk = float(k * double(T) / 15.0);
            int beyond = 0;
            for (int j = 1; j <= n; ++j)
                if (firstTop[j] > tk) ++beyond;
            out.relTimes[k] = tk;
            out.reliability[k] = float(double(beyond) / n);
        }

        // Distribution of the number of top events per history.
        int bucket[21] = {};
        for (int j = 1; j <= n; ++j) ++bucket[topCount[j] >= 20 ? 20 : topCount[j]];
        for (int k = 0; k <= 20; ++k) {
            out.counts[k] = int16_t(k);
            out.fractions[k] = float(double(bucket[k]) / n);
        }
    }
    status = 0;
    seed = int16_t(RANSEED);
    return;

cancelled:
    status = 1;
    seed = int16_t(RANSEED);
}

}  // namespace ft
