// Event unavailability models, module unavailabilities and frequencies, and
// the minimal cut upper bound of the top event over the cut set store.
#include "quant/Q0LIB.h"

#include <cmath>

#include "cutsets/MODLIB.h"
#include "cutsets/ifCutIO.h"

namespace ft {

static_assert(MAXMODQ == MAXMOD, "module tables and module values have one capacity");

Tab<double, IGATMX> QI{};
Tab<double, MAXMODQ> QMOD{};
Tab<double, MAXMODQ> FMOD{};

namespace {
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
    // p is the product of the (1 - Q_k); s = 1 - p is carried alongside as
    // s + p Q_k, so a top event far below the rounding unit of 1 keeps its
    // digits instead of vanishing in 1 - p.
    double p = 1.0;
    double s = 0.0;
    const int nc = NCUTSET;
    for (int k = 1; k <= nc; ++k) {
        const int first = GATEPOS(1, k);
        const int last = first + GATEPOS(2, k) - 1;
        double qk = 1.0;
        for (int j = first; j <= last; ++j) {
            const int code = TREE(j);
            qk *= code <= MODCODE ? QI(code) : QMOD(code - MODCODE);
            if (qk == 0.0) break;
        }
        if (qk == 0.0) continue;
        if (qk >= 1.0) return 1.0;
        s += p * qk;
        p *= 1.0 - qk;
    }
    // Rounding may carry s just past 1; an undefined value stays undefined.
    return s > 1.0 ? 1.0 : s;
}

void PREPFMOD() {
    for (int m = 1; m < NEXTMOD; ++m) FMOD(m) = 0.0;
    const int16_t mode = 0;
    const int nb = NBASIC;
    for (int i = 1; i <= nb; ++i) {
        const int16_t m = EVMOD(i);
        if (LAMBDA(i) == 0.0f || m <= 0) continue;
        const double s = QI(i);
        QI(i) = 0.0;
        const double q0 = EQ(m, QI, mode);
        QI(i) = 1.0;
        const double q1 = EQ(m, QI, mode);
        QI(i) = s;
        FMOD(m) += (q1 - q0) * double(LAMBDA(i));
    }
}

}  // namespace ft
