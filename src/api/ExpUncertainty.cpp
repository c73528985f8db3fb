// Export of the Monte Carlo uncertainty analysis: lognormal sampling of the
// top event unavailability at one time point.
#include "ftengine/ftengine.h"
#include "uncertainty/Ifuncert.h"

extern "C" {

int16_t FT_CALL cUncertainty(float t, int16_t n, int16_t* seed, float* mean, float* variance,
                             float* sd, float* min, float* max, float* levels, float* values,
                             float* samples) {
    int16_t status = 0;
    ft::UNCERTAINTY(t, n, *seed, *mean, *variance, *sd, *min, *max, levels, values, samples,
                    status);
    return int16_t(500 + status);
}

}  // extern "C"
