// The cut set identification driver: load, module search, identification of
// the minimal cut sets and the hand-over of the store to the host.
#pragma once
#include <cstdint>

namespace ft {

// Identifies the minimal cut sets of gate `top` (host name number; the gate
// number on return) up to `order`, with `passes` passes of the module search.
// status: 0 handed over; 10, 11, 14 load failures; 2 + s the identification
// ended with s > 0; 9 cancelled. On failure the store is empty (NCUTSET = 0)
// and nothing reaches the host.
void FINDCUT(int16_t& order, int16_t& passes, int16_t& top, int16_t& status);

// The same driver over the literal expansion and walk (MKTREE, TRAVALL): the
// reference that tests and benchmarks compare FINDCUT with. No export calls it.
void FINDCUTREF(int16_t& order, int16_t& passes, int16_t& top, int16_t& status);

}  // namespace ft
