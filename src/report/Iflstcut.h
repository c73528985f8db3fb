// The cut set listing: the minimal cut sets order by order, optionally with
// their unavailability and importance, the total and the module contents.
#pragma once
#include <cstdint>

namespace ft {

// Writes the report through WriteRtf: orders 1 to count; mode 0 names only,
// 1 with each cut set's unavailability, 2 with its importance (share of Qo),
// 3 with both, other nonzero values compute the event values only; t is the
// time point. status is always 0.
void LISTCUTS(int16_t count, int16_t mode, float t, int16_t& status);

}  // namespace ft
