// Top event unavailability Qo(t): the minimal cut upper bound or the exact
// calculation (ERAC) chosen by EXACTMODE, at one time point or over a list.
#pragma once
#include <cstdint>

namespace ft {

// PREPQI(t), then Q0SYS rounded to 4 bytes.
float UPPERBOUND(float t);
// Prepares the cut sets for the exact calculation: status 0 ready, 3 the cut
// sets exceed its limits (2250 cut sets, 64 distinct events and modules).
void PREPEXACT(int16_t& status);
// The exact value at t, its bounds left in ERACLOW/ERACUPP/ERACERR. Needs a
// successful PREPEXACT for the current cut sets. status 0, or the nonzero
// status of the exact calculation (the value is then not meaningful).
float EXACTCALC(float t, int16_t& status);
// Qo(t) by the method EXACTMODE selects. In exact mode the cut sets are
// prepared on every call; when that fails status is 3 and the value returned
// is the upper bound at t, so a caller ignoring the status still gets a
// defined, conservative value. In upper-bound mode status is not touched.
float QO(float t, int16_t& status);
// Qo at the n time points times[0..n-1] into q[0..n-1]; in exact mode also the
// bounds and relative gap into lower, upper, gap (untouched in upper-bound
// mode). status 0 done, 1 exact preparation failed (nothing written),
// 2 cancelled (also any negative final answer), other: a nonzero status of the
// exact calculation of one point. n < 0 writes nothing and gives status 0.
void Q0LIST(int16_t n, const float* times, float* lower, float* upper, float* gap, float* q,
            int16_t& status);

}  // namespace ft
