// Exports of the time-dependent analysis: the time integration of the top
// event reliability (cR0Int) and the top event frequency (cFreqTop).
#include <cstdlib>

#include "bridges/Bridges.h"
#include "cutsets/ifCutIO.h"
#include "ftengine/ftengine.h"
#include "timedep/Ifhandca.h"
#include "timedep/Ifr0int.h"

extern "C" {

int32_t FT_CALL cR0Int(float T, int16_t n, float ratio, float* expected, float* mean_frequency,
                       float* reliability_integral, float* times, float* reliability) {
    using namespace ft;
    if (expected == nullptr || mean_frequency == nullptr || reliability_integral == nullptr ||
        times == nullptr || reliability == nullptr)
        return 703;
    // One value per cut set: the usual 12000 bytes, more for a larger store.
    int ncap = R0WORKBYTES / int(sizeof(float));
    if (NCUTSET > ncap) ncap = NCUTSET;
    float* work = static_cast<float*>(R0ALLOC(std::size_t(ncap) * sizeof(float)));
    if (work == nullptr) {
        DebugText("MALLOC FAILED!!!");
        return 699;
    }
    int16_t status = 0;
    R0INT(T, n, ratio, *expected, *mean_frequency, *reliability_integral, times, reliability,
          work, ncap, status);
    std::free(work);
    return 700 + int32_t(status);
}

int16_t FT_CALL cFreqTop(float t, float* frequency) {
    if (frequency == nullptr) return 805;
    int16_t status = 0;
    ft::HANDCALC(t, *frequency, status);
    return int16_t(800 + status);
}

}  // extern "C"
