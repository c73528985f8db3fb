// Per-event importance evaluations: the Vesely-Fussell numerator, the Birnbaum
// pair by pivotal decomposition over the event's module.
#include "importance/MEASLIB.h"

#include "cutsets/ifCutIO.h"
#include "quant/Erac.h"
#include "quant/IFSET.h"
#include "quant/Q0LIB.h"

namespace ft {

namespace {

constexpr int16_t EQPLAIN = 0;  // EQ mode: compute only

// Qo from the current QI and QMOD: the minimal cut upper bound, or the exact
// value in exact mode (the cut sets were prepared by the caller).
double TOPVALUE(int16_t& status) {
    double qub = Q0SYS();
    if (EXACTMODE < 2) return qub;
    PREP64QI();
    return AVEN(qub, double(EXACTTOL), status);
}

// 1 - prod(1 - Q_k) over the cut sets holding code, as in Q0SYS; 0 when no
// cut set holds it.
double CUTTERM(int code) {
    return CUTBOUND([code](int k) {
        const int first = GATEPOS(1, k);
        const int last = first + GATEPOS(2, k) - 1;
        for (int j = first; j <= last; ++j)
            if (TREE(j) == code) return true;
        return false;
    });
}

bool ISEVENT(int i) { return i >= 1 && i <= NBASIC; }

}  // namespace

float IVF(const int16_t& i) {
    if (!ISEVENT(i)) return 0.0f;
    const int16_t m = EVMOD(i);
    if (m <= 0) return float(CUTTERM(i));
    if (MODMEMO(1, m) < 0.0) MODMEMO(1, m) = CUTTERM(MODCODE + m);
    double m0 = 0.0, m1 = 0.0;
    MODPIVOT(m, i, m0, m1);
    double v = (m1 - m0) * MODMEMO(1, m) * QI(i);
    // v > 0 needs a module term above 0, so the module's own value is too.
    if (v > 0.0) v /= EQ(m, QI, EQPLAIN);
    return float(v);
}

void BIRNBAUM(const int16_t& i, double& qa, double& qb, int16_t& status) {
    status = 0;
    if (!ISEVENT(i)) {  // an event the tree does not hold: Qo either way
        qa = TOPVALUE(status);
        qb = qa;
        return;
    }
    const double s = QI(i);
    const int16_t m = EVMOD(i);
    if (m <= 0) {
        QI(i) = 0.0;
        qa = TOPVALUE(status);
        if (status == 0) {
            QI(i) = 1.0;
            qb = TOPVALUE(status);
        }
        QI(i) = s;
        return;
    }
    if (MODMEMO(1, m) < 0.0) {
        // Qo with the module working and failed, kept for its other events.
        const double qm = QMOD(m);
        QMOD(m) = 0.0;
        const double w = TOPVALUE(status);
        double f = 0.0;
        if (status == 0) {
            QMOD(m) = 1.0;
            f = TOPVALUE(status);
        }
        QMOD(m) = qm;
        if (status != 0) return;  // the memo stays not computed
        MODMEMO(1, m) = w;
        MODMEMO(2, m) = f;
    }
    double m0 = 0.0, m1 = 0.0;
    MODPIVOT(m, i, m0, m1);
    qa = (1.0 - m0) * MODMEMO(1, m) + MODMEMO(2, m) * m0;
    qb = (1.0 - m1) * MODMEMO(1, m) + MODMEMO(2, m) * m1;
}

}  // namespace ft
