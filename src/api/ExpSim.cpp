// The export cR0Sim: obtains the work tables of one simulation of top event
// histories, runs it and returns 600 + its status.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "bridges/Bridges.h"
#include "ftengine/ftengine.h"
#include "model/Tables.h"
#include "timedep/IFR0SIM.h"

extern "C" {

int32_t FT_CALL cR0Sim(float T, int16_t n, int16_t* seed, float* mean_top, float* mean_top_se,
                       float* frequency, float* frequency_se, float* availability,
                       float* availability_se, float* present, float* present_se, float* mttf,
                       float* mttf_se, float* rel_times, float* reliability, int16_t* counts,
                       float* count_fractions, int16_t* no_top) {
    using namespace ft;
    // Event tables sized by NBASIC, history tables by n (at least one entry
    // each, so that an empty size is not taken for a missing table). The
    // state table is the full event table that the module evaluation takes.
    const std::size_t events = std::size_t(std::max<int>(NBASIC, 1));
    const std::size_t histories = std::size_t(std::max<int>(n, 1));
    void* next = SIMALLOC(events * sizeof(float));
    void* count = SIMALLOC(histories * sizeof(int16_t));
    void* state = SIMALLOC(sizeof(Tab<double, IGATMX>));
    void* first = SIMALLOC(histories * sizeof(float));
    int16_t status = -1;
    if (next != nullptr && count != nullptr && state != nullptr && first != nullptr) {
        std::memset(state, 0, sizeof(Tab<double, IGATMX>));
        const SimWork work{static_cast<Tab<double, IGATMX>*>(state), static_cast<float*>(next),
                           static_cast<float*>(first), static_cast<int16_t*>(count)};
        const SimOut out{mean_top,    mean_top_se, frequency,   frequency_se, availability,
                         availability_se, present, present_se,  mttf,         mttf_se,
                         rel_times,   reliability, counts,      count_fractions, no_top};
        R0SIM(T, n, *seed, out, work, status);
    } else {
        DebugText("Malloc failed!");
    }
    std::free(next);
    std::free(count);
    std::free(state);
    std::free(first);
    return 600 + int32_t(status);
}

}  // extern "C"
