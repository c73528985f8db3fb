// Pass 4 of the verification: page references (collected by the survey) that
// name pages missing from the page list.
#include "verify/Chk1.h"

#include "bridges/Bridges.h"
#include "bridges/Logerror.h"
#include "model/Tables.h"

namespace ft {

void CHK1(int16_t& status) {
    for (int16_t p = 1; p <= NPAGES; ++p) {
        POLLCANCEL(status);
        if (status < 0) continue;
        for (int16_t r = PREFHEAD(p); r > 0; r = REFNEXT(r)) {
            bool exists = false;
            for (int16_t q = 1; q <= NPAGES && !exists; ++q) exists = FLDEQ(PAGEID(q), REFPAGE(r));
            if (!exists)
                LOGERR(0, REFPAGE(r), " ", "is referenced from ", PAGEID(p),
                       " but does not exist in the tree");
        }
    }
}

}  // namespace ft
