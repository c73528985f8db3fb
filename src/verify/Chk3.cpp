// Pass 6 of the verification: pages that appear in no page's reference list;
// the first of them is taken as the page of the top event.
#include "verify/Chk3.h"

#include "bridges/Bridges.h"
#include "bridges/Logerror.h"
#include "model/Tables.h"

namespace ft {

namespace {
int16_t NUNREF = 0;    // unreferenced pages found so far
PageId FIRSTUNREF{};   // the first of them
}  // namespace

void CHK3(int16_t& status) {
    NUNREF = 0;
    for (int16_t p = 1; p <= NPAGES; ++p) {
        POLLCANCEL(status);
        if (status < 0) continue;
        bool referenced = false;
        for (int16_t q = 1; q <= NPAGES && !referenced; ++q)
            for (int16_t r = PREFHEAD(q); r > 0 && !referenced; r = REFNEXT(r))
                referenced = FLDEQ(REFPAGE(r), PAGEID(p));
        if (referenced) continue;
        NUNREF = static_cast<int16_t>(NUNREF + 1);
        if (NUNREF == 1) {
            FIRSTUNREF = PAGEID(p);
        } else {
            LOGERR(0, "Page ", PAGEID(p), " is not referenced from others", " ", " ");
            if (NUNREF == 2)
                LOGIT("    ", 0, "Page ", FIRSTUNREF, " is not referenced from others", " ", " ");
        }
    }
}

}  // namespace ft
