// Failure-data marks on the symbols of the page cache (CTABUP) and the small
// emptiness tests of names and fields.
#include "failuredata/Marks.h"

#include "failuredata/Wfilelib.h"
#include "model/Strlib.h"
#include "model/Tables.h"

namespace ft {

bool EMPTYSTR(const char* s, int n) {
    int16_t length = 0;
    STRLNGTH(s, n, length);
    return length == 0;
}

bool EMPTYNAME(int16_t slot) { return EMPTYSTR(SYMNAME(slot).data(), IDLEN); }

void CTABUP(int16_t /*mode*/, int16_t& changed) {
    changed = 0;
    for (int16_t i = 1; i <= NEXTSYM - 1; ++i) {
        const int kind = KIND(i);
        if (EMPTYNAME(i) || !(kind <= 5 || kind == 9)) continue;
        // Gates are looked up too: the name is always taken as a basic-event name.
        LKUPFAIL(i);
        if (FFOUND && isBasicKind(kind)) {
            const int16_t x = FRELOK ? int16_t(-1) : int16_t(0);
            if (FIRSTIN(i) > x) {
                FIRSTIN(i) = x;
                changed = 1;
            }
        }
    }
}

}  // namespace ft
