// Reference check of the verification: every page that some page refers to
// must be in the page list.
#pragma once
#include <cstdint>

namespace ft {

// Pass 4: one error per page reference to a page that does not exist; polls
// once per page, status is the last poll.
void CHK1(int16_t& status);

}  // namespace ft
