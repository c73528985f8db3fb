// Top event frequency at one time point: per cut set the initiator's rate
// times the enabling values, or each time-dependent element's rate times the
// values of the others; in exact mode rate times exact Birnbaum importance.
#include "timedep/Ifhandca.h"

#include "cutsets/MODLIB.h"
#include "cutsets/ifCutIO.h"
#include "model/Tables.h"
#include "quant/Erac.h"
#include "quant/IFSET.h"
#include "quant/Q0LIB.h"
#include "timedep/Ifr0int.h"

namespace ft {

namespace {

// Exact top event unavailability with value x forced into slot, restored after.
// false when the exact calculation reports a nonzero status.
bool exactWith(double& slot, double x, double& q) {
    const double keep = slot;
    slot = x;
    PREP64QI();
    double qub = Q0SYS();
    int16_t st = 0;
    q = AVEN(qub, double(EXACTTOL), st);
    slot = keep;
    return st == 0;
}

// Rate times (exact Qo with the element failed - with it working).
bool exactTerm(double& slot, double rate, double& freq) {
    double q0 = 0.0, q1 = 0.0;
    if (!exactWith(slot, 0.0, q0)) return false;
    if (!exactWith(slot, 1.0, q1)) return false;
    freq += (q1 - q0) * rate;
    return true;
}

}  // namespace

void HANDCALC(const float& t, float& frequency, int16_t& status) {
    status = 0;
    int16_t ok = 0;
    DYNCHECK(ok);
    if (ok == 0) {
        status = 4;
        return;
    }
    double freq = 0.0;
    frequency = 0.0f;
    PREPQI(t);
    FINDMOD();
    PREPFMOD();

    const int nc = NCUTSET;
    for (int c = 1; c <= nc; ++c) {
        const int first = GATEPOS(1, c);
        const int last = first + GATEPOS(2, c) - 1;
        float b = 1.0f;      // enabling product
        float bskip = 1.0f;  // the same without its first factor 0
        int zeros = 0;       // factors 0 of b
        bool initiator = false;
        bool rate = false;
        for (int j = first; j <= last; ++j) {
            const int code = TREE(j);
            if (code <= MODCODE) {
                if (DPAR(code) != FREQDPAR) {
                    const double v = QI(code);
                    b = float(b * v);
                    if (v != 0.0 || zeros > 0) bskip = float(bskip * v);
                    if (v == 0.0) ++zeros;
                } else {
                    if (initiator) {
                        status = 1;
                        frequency = float(freq);
                        return;
                    }
                    initiator = true;
                }
                if (LAMBDA(code) != 0.0f) rate = true;
            } else {
                const int m = code - MODCODE;
                if (QMOD(m) > 0.0) {
                    b = float(b * QMOD(m));
                    bskip = float(bskip * QMOD(m));
                } else if (FMOD(m) > 0.0) {
                    if (initiator) {
                        status = 1;
                        frequency = float(freq);
                        return;
                    }
                    initiator = true;
                } else {
                    // A module certainly working at t and without failure
                    // frequency: a factor 0 of the enabling product.
                    b = 0.0f;
                    if (zeros > 0) bskip = 0.0f;
                    ++zeros;
                }
                if (FMOD(m) > 0.0) rate = true;
            }
        }
        if (!rate) {
            status = 2;
            frequency = float(freq);
            return;
        }
        float a = 0.0f;
        for (int j = first; j <= last; ++j) {
            const int code = TREE(j);
            if (code <= MODCODE) {
                const double lam = LAMBDA(code);
                if (DPAR(code) == FREQDPAR) {
                    a = float(a + lam * b);
                } else if (lam != 0.0 && !initiator) {
                    // An event at 0 is the way the cut set fails when it is
                    // the only factor 0; the others then add nothing (b = 0).
                    if (QI(code) != 0.0)
                        a = float(a + lam * b / QI(code));
                    else if (zeros == 1)
                        a = float(a + lam * bskip);
                }
            } else {
                const int m = code - MODCODE;
                if (FMOD(m) > 0.0) {
                    if (QMOD(m) == 0.0)
                        a = float(a + FMOD(m) * b);
                    else if (!initiator)
                        a = float(a + FMOD(m) * b / QMOD(m));
                }
            }
        }
        freq += a;
    }
    frequency = float(freq);

    if (EXACTMODE > 1) {
        int16_t st = 0;
        PCUTERAC(st);
        if (st != 0) {
            status = 3;
            return;
        }
        freq = 0.0;
        frequency = 0.0f;
        for (int16_t m = 1; m < NEXTMOD; ++m) {
            if (!exactTerm(QMOD(m), FMOD(m), freq)) {
                status = 3;
                frequency = float(freq);
                return;
            }
        }
        const int nb = NBASIC;
        for (int i = 1; i <= nb; ++i) {
            if (LAMBDA(i) == 0.0f || EVMOD(i) > 0) continue;
            if (!exactTerm(QI(i), double(LAMBDA(i)), freq)) {
                status = 3;
                frequency = float(freq);
                return;
            }
        }
        frequency = float(freq);
    }
}

}  // namespace ft
