// Importance measures of the basic events named by the host: Vesely-Fussell,
// Birnbaum, structural Birnbaum, their conversions and the smallest cut set order.
#pragma once
#include <cstdint>

namespace ft {

// The first basic event whose host name number is name; 0 when none is.
int16_t NAMEL2ENTRY(const int16_t& name);

// Vesely-Fussell importance at t of the n events names[0..n-1] into vf.
// status 0; 1 Qo (upper bound) at t is 0 or below; 2 exact mode and the cut
// sets exceed the exact calculation. Outputs untouched on 1 and 2.
void VESFUS(const float& t, const int16_t& n, const int16_t* names, float* vf, int16_t& status);

// Birnbaum importance at t into ib, with Qo given the event working (q0) and
// failed (q1). status 0, 1 and 2 as VESFUS; 3 the exact calculation of an
// event's pair failed (state stack full, or the host's cancellation answer):
// the entries before that event are written, the rest untouched.
void BIRNMEASURE(const float& t, const int16_t& n, const int16_t* names, float* ib, float* q0,
                 float* q1, int16_t& status);

// Structural Birnbaum importance: BIRNMEASURE with every event at
// probability 0.5; the host's failure data are read back afterwards on every
// path. status as BIRNMEASURE.
void BIRNSTR(const float& t, const int16_t& n, const int16_t* names, float* ib, float* q0,
             float* q1, int16_t& status);

// Converts the measures m of the n events from kind `from` to kind `to`
// (0 Birnbaum, 1 improvement potential, 2 criticality); towards 1 also
// a = 1 - Qo, b = m + a. status 0; 1 Qo at t cannot be computed or is 0 or
// below; 2 from = to; 3 a conversion that does not exist (m unchanged).
void IPANDCR(const float& t, const int16_t& n, const int16_t* names, float* m, float* a, float* b,
             const int16_t& from, const int16_t& to, int16_t& status);

// Order of the smallest top-level cut set holding each event directly into
// small; 0 for none. status always 0.
void SMALLMEASURE(const int16_t& n, const int16_t* names, int16_t* small, int16_t& status);

}  // namespace ft
