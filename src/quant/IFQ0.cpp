// Top event unavailability: the minimal cut upper bound or the exact value
// with bounds, at one time point (QO) or over the host's list (Q0LIST).
#include "quant/IFQ0.h"

#include "bridges/Bridges.h"
#include "quant/Erac.h"
#include "quant/IFSET.h"
#include "quant/Q0LIB.h"

namespace ft {

float UPPERBOUND(float t) {
    PREPQI(t);
    return float(Q0SYS());
}

void PREPEXACT(int16_t& status) { PCUTERAC(status); }

float EXACTCALC(float t, int16_t& status) {
    PREPQI(t);
    double qub = Q0SYS();
    PREP64QI();
    const double value = AVEN(qub, double(EXACTTOL), status);
    return float(value);
}

float QO(float t, int16_t& status) {
    if (EXACTMODE <= 1) return UPPERBOUND(t);
    PREPEXACT(status);
    if (status == 0) return EXACTCALC(t, status);
    // The cut sets exceed the exact calculation: status stays 3, and the
    // value is the conservative upper bound rather than nothing.
    return UPPERBOUND(t);
}

void Q0LIST(int16_t n, const float* times, float* lower, float* upper, float* gap, float* q,
            int16_t& status) {
    status = 0;
    if (n < 0) return;
    const bool exact = EXACTMODE >= 2;
    if (exact) {
        PREPEXACT(status);
        if (status != 0) {
            status = 1;
            return;
        }
    }
    for (int i = 0; i < n; ++i) {
        if (!exact) {
            q[i] = UPPERBOUND(times[i]);
        } else {
            q[i] = EXACTCALC(times[i], status);
            if (status != 0) break;
            lower[i] = float(ERACLOW);
            upper[i] = float(ERACUPP);
            gap[i] = float(ERACERR);
        }
        POLLCANCEL(status);
        if (status < -1) {
            status = 2;
            return;
        }
    }
    // A cancellation inside the exact calculation, or a last answer of -1,
    // is reported as a cancellation of the list.
    if (status < 0) status = 2;
}

}  // namespace ft
