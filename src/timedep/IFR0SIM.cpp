// Random number generator and samplers shared by the simulation and the
// uncertainty analysis, the constant-event redraw EFUNC, and R0SIM.
#include "timedep/IFR0SIM.h"

#include <cmath>
#include <cstdlib>

namespace ft {

int32_t RANSEED = 0;
void* (*SIMALLOC)(std::size_t bytes) = std::malloc;

namespace {
constexpr double RANSCALE = 6.103515625E-05;  // 1 / 16384

void RANSTEP() { RANSEED = (16001 * RANSEED + 3441) % 16384; }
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

}  // namespace ft
