// Export of the top event unavailability list: Qo(t) over the host's time
// points, with the exact bounds in exact mode.
#include "ftengine/ftengine.h"
#include "quant/IFQ0.h"

extern "C" {

int32_t FT_CALL cq0List(int16_t n, float* times, float* lower, float* upper, float* gap,
                        float* q) {
    int16_t status = 0;
    ft::Q0LIST(n, times, lower, upper, gap, q, status);
    return 400 + int32_t(status);
}

}  // extern "C"
