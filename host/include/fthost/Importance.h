// Importance measures a host derives from the engine's: risk achievement
// and reduction worth from the top event values behind the Birnbaum importance.
#pragma once
#include <cmath>

namespace fth {

struct RiskWorth {
    double raw;  // Qo with the event failed / Qo
    double rrw;  // Qo / Qo with the event working; HUGE_VAL when that is 0
};

// From the engine's Qo and its two values per event (q1 failed, q0 working,
// as cBirnbaum gives them). On a coherent tree these are Qo + B (1 - q) and
// Qo - B q wherever Qo is linear in q (the exact calculation); the engine's
// own values also hold for the upper bound of an event in several cut sets,
// and q0 is exactly 0 when every cut set needs the event, where Qo - B q
// would leave a rounding residue. Without a positive Qo both are NaN.
inline RiskWorth riskWorth(double qo, double q0, double q1) {
    if (!(qo > 0)) return {std::nan(""), std::nan("")};
    return {q1 / qo, q0 > 0 ? qo / q0 : HUGE_VAL};
}

}  // namespace fth
