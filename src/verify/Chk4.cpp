// Pass 7 of the verification: gates that feed nothing are top events, and a
// drawing may hold only one.
#include "verify/Chk4.h"

#include "bridges/Bridges.h"
#include "bridges/Logerror.h"
#include "model/Pagelib.h"
#include "model/Tables.h"

namespace ft {

namespace {
bool TOPFOUND = false;
PageId FIRSTTOPPAGE{};  // blanked once the first duplicate has named it
Name FIRSTTOPNAME{};
}  // namespace

void CHK4(int16_t& status) {
    static const PageId blanks{' ', ' ', ' ', ' '};
    TOPFOUND = false;
    for (int16_t p = 1; p <= NPAGES; ++p) {
        POLLCANCEL(status);
        if (status < 0) continue;
        ERASEP();
        int16_t st = 0;
        ReadPage(PAGEID(p).data(), st);
        if (st != 0) continue;  // reported by the page checks
        for (int16_t i = 1; i <= NEXTSYM - 1; ++i) {
            if ((KIND(i) != 1 && KIND(i) != 2) || OUTPUT(i) > 0) continue;
            if (!TOPFOUND) {
                FIRSTTOPPAGE = PAGEID(p);
                FIRSTTOPNAME = SYMNAME(i);
            } else {
                LOGERR(0, "Duplicate top event ", SYMNAME(i), " found on page ", PAGEID(p), " ");
                if (!FLDEQ(FIRSTTOPPAGE, blanks)) {
                    LOGIT("    ", 0, "First top event found was ", FIRSTTOPNAME, " on page ",
                          FIRSTTOPPAGE, " ");
                    FIRSTTOPPAGE = blanks;
                }
            }
            TOPFOUND = true;
        }
    }
    ERASEP();
}

}  // namespace ft
