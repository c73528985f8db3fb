// Failure-data transfer: per basic event, the model type of its record decides
// d, lambda and the error factors stored in DPAR, LAMBDA and EFACT.
#include "failuredata/Transfail.h"

#include <cmath>

#include "failuredata/Wfilelib.h"
#include "model/Tables.h"

namespace ft {

namespace {

// The 4-byte real nearest to one third, as the tested-component model uses it.
constexpr float THIRD = 1.0f / 3.0f;

bool FINITE(double v) { return std::isfinite(v); }

}  // namespace

void TRANSFAIL(int16_t& status) {
    status = 0;
    float d = 0.0f, lambda = 0.0f;  // work values of the event in hand
    const int nbasic = NBASIC < IGATMX ? NBASIC : IGATMX;  // a reloaded count may be anything
    for (int e = 1; e <= nbasic; ++e) {
        float efd = 1.0f, efl = 1.0f;
        bool outofrange = false;  // a value not a number, infinite or otherwise unusable
        RFAIL(NAMEL2(e));
        switch (FTYPE) {
        case 1:  // house event: true unless its code says "F"
            d = FCODE[1] != 'F' ? 1.0f : 0.0f;
            lambda = 0.0f;
            break;
        case 2:  // frequency event
            d = 1.0E-15f;
            lambda = FFREQ;
            efl = EFFREQ;
            break;
        case 3:  // fixed probability
            d = FQ;
            if (!(d >= 0.0f && d <= 1.0f)) {
                d = 1.0f;
                outofrange = true;
            }
            lambda = 0.0f;
            efd = EFQ;
            break;
        case 4: {  // periodically tested: mean unavailability over the interval
            lambda = 0.0f;
            double dd = -1.0;
            if (FTEST > 0.0f && FINITE(FTEST)) {
                const double x = double(FLAMBDA) * double(FTEST);
                dd = 0.5 * x * (1.0 - x * double(THIRD)) * (1.0 + 2.0 * double(FTAU) / double(FTEST));
                efd = float(double(EFLAMBDA) * (1.0 + 2.0 * double(EFTAU) * double(FTAU) / double(FTEST)));
            }
            if (dd >= 0.0 && dd <= 1.0) {
                d = float(dd);
            } else {  // no test interval, or no probability: as an out-of-range probability
                d = 1.0f;
                efd = 1.0f;
                outofrange = true;
            }
            break;
        }
        case 5:  // repairable
            d = FLAMBDA == 0.0f ? 0.0f : FTAU;
            lambda = FLAMBDA;
            efd = EFTAU;
            efl = EFLAMBDA;
            break;
        case 6:  // non-repairable
            d = 0.0f;
            lambda = FLAMBDA;
            efl = EFLAMBDA;
            break;
        default:  // no model: the values of an unknown event
            d = 0.0f;
            lambda = 1.0f;
            outofrange = true;
            break;
        }
        // Negative values (the dummy record) become rate 1, never restored.
        if (!FINITE(d) || !FINITE(lambda)) outofrange = true;
        if (!(d >= 0.0f) || !(lambda >= 0.0f) || !FINITE(d) || !FINITE(lambda)) {
            d = 0.0f;
            lambda = 1.0f;
        }
        if (!FINITE(efl)) {
            outofrange = true;
            efl = 1.0f;
        }
        if (!FINITE(efd)) {
            outofrange = true;
            efd = 1.0f;
        }
        if (!(efl > 0.0f)) efl = 1.0f;
        if (!(efd > 0.0f)) efd = 1.0f;
        if (status == 0 && (outofrange || efd < 1.0f || efl < 1.0f)) status = 1;
        EFACT(1, e) = efd;
        EFACT(2, e) = efl;
        DPAR(e) = d;
        LAMBDA(e) = lambda;
    }
}

void LOADBIRN() {
    const int nbasic = NBASIC < IGATMX ? NBASIC : IGATMX;
    for (int e = 1; e <= nbasic; ++e) {
        DPAR(e) = 0.5f;
        LAMBDA(e) = 0.0f;
    }
}

}  // namespace ft
