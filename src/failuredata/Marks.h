// Failure-data marks on the symbols of the page cache: every named symbol that
// can carry failure data is looked up, and found basic events are marked.
#pragma once
#include <cstdint>

namespace ft {

// Looks up every named symbol of kind 5 or less, or 9, as a basic-event name;
// a basic-event symbol whose record was found gets first input -1 (reliability
// data) or 0, when that is lower. changed = 1 when some field was lowered.
void CTABUP(int16_t mode, int16_t& changed);
// True when the name of page-cache slot `slot` has no character above the blank.
bool EMPTYNAME(int16_t slot);
// True when the field s of n characters has no character above the blank.
bool EMPTYSTR(const char* s, int n);

}  // namespace ft
