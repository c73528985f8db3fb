// Top event check of the verification: gates that feed nothing are top
// events, and a drawing may hold only one.
#pragma once
#include <cstdint>

namespace ft {

// Pass 7: reads every page; each OR or AND gate without output after the first
// is an error, the first of these errors followed by a line naming the first
// top event. status is the last poll.
void CHK4(int16_t& status);

}  // namespace ft
