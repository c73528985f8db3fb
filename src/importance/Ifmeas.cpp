// Importance measures of the basic events named by the host, at one time point:
// Vesely-Fussell, Birnbaum (plain and structural), conversions, smallest cut set.
#include "importance/Ifmeas.h"

#include "bridges/Bridges.h"
#include "cutsets/MODLIB.h"
#include "cutsets/ifCutIO.h"
#include "failuredata/Transfail.h"
#include "importance/MEASLIB.h"
#include "model/Tables.h"
#include "quant/Erac.h"
#include "quant/IFQ0.h"
#include "quant/IFSET.h"
#include "quant/Q0LIB.h"

namespace ft {

namespace {

// Common start of the Vesely-Fussell and Birnbaum measures: event and module
// values at t, the upper bound Qo (status 1 when not above 0), the module of
// every event with its memo cleared, and in exact mode the prepared cut sets
// (status 2 when they exceed the exact calculation).
float PREPMEAS(const float& t, int16_t& status) {
    status = 0;
    PREPQI(t);
    const float qo = float(Q0SYS());
    if (!(qo > 0.0f)) {
        status = 1;
        return qo;
    }
    FINDMOD();
    if (EXACTMODE >= 2) {
        int16_t st = 0;
        PCUTERAC(st);
        if (st != 0) status = 2;
    }
    return qo;
}

}  // namespace

int16_t NAMEL2ENTRY(const int16_t& name) {
    const int nb = NBASIC;
    for (int e = 1; e <= nb; ++e)
        if (NAMEL2(e) == name) return int16_t(e);
    DebugText("Error in NAMEL2ENTRY. Returning 0");
    return 0;
}

void VESFUS(const float& t, const int16_t& n, const int16_t* names, float* vf, int16_t& status) {
    const float qo = PREPMEAS(t, status);
    if (status != 0) return;
    for (int j = 0; j < n; ++j) vf[j] = IVF(NAMEL2ENTRY(names[j])) / qo;
}

void BIRNMEASURE(const float& t, const int16_t& n, const int16_t* names, float* ib, float* q0,
                 float* q1, int16_t& status) {
    PREPMEAS(t, status);
    if (status != 0) return;
    for (int j = 0; j < n; ++j) {
        double qa = 0.0, qb = 0.0;
        int16_t st = 0;
        BIRNBAUM(NAMEL2ENTRY(names[j]), qa, qb, st);
        if (st != 0) {  // the exact values of this event are not meaningful
            status = 3;
            return;
        }
        q0[j] = float(qa);
        q1[j] = float(qb);
        ib[j] = q1[j] - q0[j];
    }
}

void BIRNSTR(const float& t, const int16_t& n, const int16_t* names, float* ib, float* q0,
             float* q1, int16_t& status) {
    LOADBIRN();
    BIRNMEASURE(t, n, names, ib, q0, q1, status);
    int16_t st = 0;
    TRANSFAIL(st);  // the real failure data again, whatever the measure did
}

void IPANDCR(const float& t, const int16_t& n, const int16_t* names, float* m, float* a, float* b,
             const int16_t& from, const int16_t& to, int16_t& status) {
    status = 0;
    PREPQI(t);
    int16_t st = 0;
    const float qo = QO(t, st);
    if (st != 0 || !(qo > 0.0f)) {
        status = 1;
        return;
    }
    if (from == to) {
        status = 2;
        return;
    }
    const bool known = (from == 0 && (to == 1 || to == 2)) || (from == 1 && to == 2) ||
                       (from == 2 && to == 1);
    if (!known) {
        status = 3;
        return;
    }
    for (int j = 0; j < n; ++j) {
        if (from == 0) {
            const int16_t e = NAMEL2ENTRY(names[j]);
            const float q = e > 0 ? float(QI(e)) : 0.0f;  // an unknown event never fails
            m[j] = to == 1 ? q * m[j] : q * m[j] / qo;
        } else {
            m[j] = from == 1 ? m[j] / qo : m[j] * qo;
        }
        if (to == 1) {
            a[j] = 1.0f - qo;
            b[j] = m[j] + a[j];
        }
    }
}

void SMALLMEASURE(const int16_t& n, const int16_t* names, int16_t* small, int16_t& status) {
    status = 0;
    const int nc = NCUTSET;
    for (int j = 0; j < n; ++j) {
        const int16_t e = NAMEL2ENTRY(names[j]);
        int16_t best = 0;
        for (int k = 1; k <= nc && e > 0; ++k) {
            const int first = GATEPOS(1, k);
            const int16_t order = GATEPOS(2, k);
            if (best > 0 && order >= best) continue;
            for (int p = first; p < first + order; ++p)
                if (TREE(p) == e) {
                    best = order;
                    break;
                }
        }
        small[j] = best;
    }
}

}  // namespace ft
