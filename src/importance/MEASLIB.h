// Per-event importance evaluations shared by the measures and the uncertainty
// analysis: the Vesely-Fussell numerator IVF, and the Birnbaum pair
// (the module memo MODMEMO they share lives with the module tables).
#pragma once
#include <cstdint>

#include "cutsets/MODLIB.h"
#include "model/Table.h"

namespace ft {

// Vesely-Fussell numerator of basic event i at the current QI/QMOD (minimal
// cut form, also in exact mode): 1 - prod(1 - Q_k) over the top-level cut sets
// holding i (or its module's code), scaled by the event's share of its module.
// Needs FINDMOD after the last identification or reload. 0 for an event that
// is in no cut set, and for i outside 1..NBASIC.
float IVF(const int16_t& i);

// Qo with QI(i) = 0 (qa) and QI(i) = 1 (qb); QI(i) is restored. Upper bound,
// or ERAC when EXACTMODE >= 2 (PCUTERAC must have succeeded for the current
// cut sets). Needs FINDMOD. status 0; nonzero when an exact evaluation failed
// (the ERAC status: state stack overflow or the cancellation answer), qa and
// qb are then not meaningful. For i outside 1..NBASIC both are Qo.
void BIRNBAUM(const int16_t& i, double& qa, double& qb, int16_t& status);

}  // namespace ft
