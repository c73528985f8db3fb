// Event unavailability models, module unavailabilities and frequencies, and
// the minimal cut upper bound of the top event over the cut set store.
#include "quant/Q0LIB.h"

#include <cmath>

#include "cutsets/MODLIB.h"
#include "cutsets/ifCutIO.h"

namespace ft {

// PREPQI turns the event parameters into QI and then evaluates each module from QI into QMOD.
// Q0SYS only reads these shared tables, so its result belongs to the last time point prepared.
// PREPFMOD works from the same QI through MODPIVOT.
static_assert(MAXMODQ == MAXMOD, "module tables and module values have one capacity");

Tab<double, IGATMX> QI{};
Tab<double, MAXMODQ> QMOD{};
Tab<double, MAXMODQ> FMOD{};

namespace {
// e^-80 is about 2E-35, far below the rounding unit of 1, so dropping it leaves 1 - e^-x
// unchanged.
constexpr double XMAX = 80.0;  // beyond this exponent e^-x is dropped
}

double QIT(float t, float d, float lambda) {
    if (lambda == 0.0f) return d;
    const double lam = lambda;
    const double tt = t;
    if (d == 0.0f) {
        const double x = lam * tt;
        return x < XMAX ? 1.0 - std::exp(-x) : 1.0;
    }
    const double tau = d;
    const double x = (1.0 / tau + lam) * tt;
    // Long-run limit: lam = 0.001 and tau = 10 give 0.01 / 1.01, about 0.0099.
    const double c = (lam * tau) / (lam * tau + 1.0);
    return x < XMAX ? c * (1.0 - std::exp(-x)) : c;
}

void PREPQI(float t) {
    const int nb = NBASIC;
    for (int i = 1; i <= nb; ++i) QI(i) = QIT(t, DPAR(i), LAMBDA(i));
    const int16_t mode = 0;
    for (int16_t m = 1; m < NEXTMOD; ++m)
        if (MODHEAD(m) > 0) QMOD(m) = EQ(m, QI, mode);
}

double Q0SYS() {
    return CUTBOUND([](int) { return true; });
}

void MODPIVOT(int16_t m, int i, double& q0, double& q1) {
    const int16_t mode = 0;
    const double s = QI(i);
    QI(i) = 0.0;
    q0 = EQ(m, QI, mode);
    QI(i) = 1.0;
    q1 = EQ(m, QI, mode);
    QI(i) = s;
}

void PREPFMOD() {
    for (int m = 1; m < NEXTMOD; ++m) FMOD(m) = 0.0;
    const int nb = NBASIC;
    for (int i = 1; i <= nb; ++i) {
        const int16_t m = EVMOD(i);
        if (LAMBDA(i) == 0.0f || m <= 0) continue;
        double q0 = 0.0, q1 = 0.0;
        MODPIVOT(m, i, q0, q1);
        // If i fails the module only together with an event of 0.1, q1 - q0 is 0.1, and a rate of
        // 0.001 adds 0.0001.
        FMOD(m) += (q1 - q0) * double(LAMBDA(i));
    }
}

}  // namespace ft
