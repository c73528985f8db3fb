// Gate checks across pages (CHK2 with its input lists FILLTBL and NOTEQ) and
// the top name of a page read by the survey (OFHUPDATE).
#include "verify/Chk2.h"

#include "bridges/Bridges.h"
#include "bridges/Logerror.h"
#include "failuredata/Marks.h"
#include "model/Pagelib.h"
#include "verify/Chk5.h"

namespace ft {

namespace {

// Work state of the name under examination.
Name CURNAME{};
int16_t REMAIN = 0;
int16_t TOTAL = 0;
PageId FIRSTPAGE{' ', ' ', ' ', ' '};
int16_t FIRSTKIND = 0;
InNames FIRSTNAMES{};
int16_t NFIRST = 0;
InNames OTHERNAMES{};
int16_t NOTHER = 0;

// The symbol that the input-list entry stands for, looking through comment
// boxes; 0 when a box has no input or the chain of boxes is too long.
int16_t throughBoxes(int16_t entry) {
    int16_t s = LINK(1, entry);
    for (int boxes = 0; KIND(s) == 6; ++boxes) {
        if (boxes >= MAXBOXCHAIN || FIRSTIN(s) <= 0) return 0;
        s = LINK(1, FIRSTIN(s));
    }
    return s;
}

// The bad-use error of the current name and its continuation line.
void badUse(MsgText what, MsgText whatOnPages, const PageId& page2) {
    LOGERR(0, "Bad use of gatename", " ", CURNAME, " ", " ");
    if (FLDEQ(page2, FIRSTPAGE))
        LOGIT("    ", 0, CURNAME, what, FIRSTPAGE, " ", " ");
    else
        LOGIT("    ", 0, CURNAME, whatOnPages, FIRSTPAGE, " and ", page2);
}

}  // namespace

void OFHUPDATE(int16_t p) {
    FLDBLANK(TOPNAME(p));
    for (int16_t i = 1; i <= NEXTSYM - 1; ++i) {
        if (KIND(i) != 8 || OUTPUT(i) > 0 || FIRSTIN(i) <= 0 || EMPTYNAME(i)) continue;
        const int16_t s = throughBoxes(FIRSTIN(i));
        if (s <= 0) continue;  // nothing below this head: try the next one
        TOPNAME(p) = SYMNAME(s);
        TOPKIND(p) = KIND(s) < 3 ? 'G' : 'B';
        return;
    }
}

void FILLTBL(InNames& list, int16_t& count, int16_t entry) {
    count = 0;
    for (int16_t e = entry; e > 0; e = LINK(2, e)) {
        const int16_t s = throughBoxes(e);
        if (s <= 0) continue;
        const Name* name = nullptr;
        const int kind = KIND(s);
        if (kind == 8 && FIRSTIN(s) <= 0 && !EMPTYNAME(s)) {
            // A page reference names its page by the first characters of its name.
            for (int16_t q = 1; q <= NPAGES; ++q)
                if (FLDEQ(PAGEID(q).data(), PAGESIZE, SYMNAME(s).data(), PAGESIZE)) {
                    name = &TOPNAME(q);
                    break;
                }
        } else if (kind >= 1 && kind <= 5) {
            name = &SYMNAME(s);
        }
        if (name != nullptr && count < MAXINNAMES) {
            count = static_cast<int16_t>(count + 1);
            list(count) = *name;
        }
    }
}

bool NOTEQ(const InNames& list1, const InNames& list2, int16_t count1, int16_t count2) {
    if (count1 != count2) return true;
    for (int i = 1; i <= count1; ++i) {
        bool found = false;
        for (int j = 1; j <= count2 && !found; ++j) found = FLDEQ(list1(i), list2(j));
        if (!found) return true;
    }
    return false;
}

void CHK2(const Name* GATENAMES, const int16_t* GATEUSES, int16_t& status) {
    FIRSTPAGE.fill(' ');
    for (int16_t idx = 1; idx <= NGDISTINCT; ++idx) {
        CHECKINFO(CURNAME, TOTAL, idx, GATENAMES, GATEUSES);
        REMAIN = TOTAL;
        if (TOTAL <= 1) continue;
        for (int16_t p = 1; p <= NPAGES && REMAIN > 0; ++p) {
            POLLCANCEL(status);
            if (status < 0) break;  // this name is abandoned
            ERASEP();
            int16_t st = 0;
            ReadPage(PAGEID(p).data(), st);
            if (st != 0) continue;
            for (int16_t i = 1; i <= NEXTSYM - 1 && REMAIN > 0; ++i) {
                if (KIND(i) >= 3 || !FLDEQ(SYMNAME(i), CURNAME)) continue;
                if (REMAIN == TOTAL) {
                    FIRSTPAGE = PAGEID(p);
                    FIRSTKIND = KIND(i);
                    FILLTBL(FIRSTNAMES, NFIRST, FIRSTIN(i));
                } else if (KIND(i) == FIRSTKIND) {
                    FILLTBL(OTHERNAMES, NOTHER, FIRSTIN(i));
                    if (NOTEQ(FIRSTNAMES, OTHERNAMES, NFIRST, NOTHER)) {
                        badUse(" occurs as top of different subtrees on page ",
                               " occurs as top of different subtrees on pages ", PAGEID(p));
                        REMAIN = 0;
                    }
                } else {
                    badUse(" occurs as both 'AND' and 'OR' gate on page ",
                           " occurs as both 'AND' and 'OR' gate on pages ", PAGEID(p));
                    REMAIN = 0;
                }
                REMAIN = static_cast<int16_t>(REMAIN - 1);
            }
        }
    }
    ERASEP();
}

}  // namespace ft
