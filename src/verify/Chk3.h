// Reference check of the verification: only one page, the page of the top
// event, may be referred to by no page.
#pragma once
#include <cstdint>

namespace ft {

// Pass 6: an error for the second and every further page that no page refers
// to (the second with a line naming the first); status is the last poll.
void CHK3(int16_t& status);

}  // namespace ft
