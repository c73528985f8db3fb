// The cut set identification driver: load, module search, expansion,
// traversal and the hand-over of the store to the host.
#pragma once
#include <cstdint>

namespace ft {

// Identifies the minimal cut sets of gate `top` (host name number; the gate
// number on return) up to `order`, with `passes` passes of the module search.
// status: 0 handed over; 10, 11, 14 load failures; 2 + s the expansion or
// traversal ended with s > 0; 9 cancelled. On failure the store is empty
// (NCUTSET = 0) and nothing reaches the host.
void FINDCUT(int16_t& order, int16_t& passes, int16_t& top, int16_t& status);

}  // namespace ft
