// Event and module unavailabilities at one time point, the minimal cut upper
// bound of the top event and the module failure frequencies.
#pragma once
#include <cstdint>

#include "cutsets/MODLIB.h"
#include "cutsets/ifCutIO.h"
#include "model/Table.h"
#include "model/Tables.h"

namespace ft {

constexpr int MAXMODQ = 100;  // modules with an unavailability and a frequency

// Unavailability of basic event i at the time point of the last PREPQI.
extern Tab<double, IGATMX> QI;
// Unavailability of module m at the time point of the last PREPQI.
extern Tab<double, MAXMODQ> QMOD;
// Failure frequency of module m (PREPFMOD).
extern Tab<double, MAXMODQ> FMOD;

// Unavailability at time t of an event with down-time parameter d (constant
// probability when lambda = 0, else mean down time, 0 = never restored) and
// failure rate lambda.
double QIT(float t, float d, float lambda);
// Fills QI for events 1..NBASIC and QMOD for every module in use at time t.
void PREPQI(float t);
// Q_k of cut set k: the product of the current QI and QMOD of its codes.
inline double CUTQ(int k) {
    const int first = GATEPOS(1, k);
    const int last = first + GATEPOS(2, k) - 1;
    double qk = 1.0;
    for (int j = first; j <= last; ++j) {
        const int code = TREE(j);
        qk *= code <= MODCODE ? QI(code) : QMOD(code - MODCODE);
        if (qk == 0.0) break;
    }
    return qk;
}

// 1 - prod(1 - Q_k) over the cut sets k of the store for which use(k) holds;
// 0 when there is none. p is the product of the (1 - Q_k); s = 1 - p is
// carried alongside as s + p Q_k, so a value far below the rounding unit of 1
// keeps its digits instead of vanishing in 1 - p.
template <class Use>
double CUTBOUND(Use use) {
    double p = 1.0;
    double s = 0.0;
    const int nc = NCUTSET;
    for (int k = 1; k <= nc; ++k) {
        if (!use(k)) continue;
        const double qk = CUTQ(k);
        if (qk == 0.0) continue;
        if (qk >= 1.0) return 1.0;
        s += p * qk;
        p *= 1.0 - qk;
    }
    // Rounding may carry s just past 1; an undefined value stays undefined.
    return s > 1.0 ? 1.0 : s;
}

// Minimal cut upper bound 1 - prod(1 - Q_k) over the cut set store, from the
// current QI and QMOD. Changes nothing.
double Q0SYS();
// Module m's unavailability from the current QI with basic event i working
// (q0) and failed (q1); QI(i) is put back as it was.
void MODPIVOT(int16_t m, int i, double& q0, double& q1);
// Fills FMOD from QI, LAMBDA and EVMOD (PREPQI and FINDMOD must be current).
void PREPFMOD();

}  // namespace ft
