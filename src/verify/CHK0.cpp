// Page checks (pass 3) and the pass sequence of the verification: progress,
// cancellation before each pass and inside the checks, the closing texts.
#include "verify/CHK0.h"

#include "bridges/Bridges.h"
#include "bridges/Logerror.h"
#include "failuredata/Marks.h"
#include "model/Pagelib.h"
#include "verify/Chk1.h"
#include "verify/Chk2.h"
#include "verify/Chk3.h"
#include "verify/Chk4.h"
#include "verify/Chk5.h"

namespace ft {

// Runs the verification as seven steps over a shared page cache and shared error counters. VERTREE
// resets the counters, then lets SHOWPASS advance the progress and poll for cancellation before
// each step. The survey in pass 1 has to come first, because later passes read the gate-name table
// and reference lists it fills. Pass 3 loads the pages one by one and checks each by itself. The
// outcome is kept in VERIFIED, which stays false after a cancellation or any counted error.
bool VERIFIED = false;

namespace {

constexpr int NPASS = 7;

// The checks of one page in the cache, identifier P.
void checkPage(const PageId& P) {
    const int16_t n = static_cast<int16_t>(NEXTSYM - 1);
    // Names: comment boxes need none.
    int16_t nameless = 0;
    // Nameless symbols are only counted here, so a page gets one error carrying the count.
    for (int16_t i = 1; i <= n; ++i)
        if (KIND(i) != 6 && EMPTYNAME(i)) nameless = static_cast<int16_t>(nameless + 1);
    if (nameless > 0) LOGERR(nameless, " ", "symbol(s) without name(s) on page ", P, " ", " ");
    // Connections.
    for (int16_t i = 1; i <= n; ++i)
        if (FIRSTIN(i) <= 0 && OUTPUT(i) <= 0)
            LOGERR(0, SYMNAME(i), " ", "is not connected, page", " ", P);
    // Gate inputs.
    for (int16_t i = 1; i <= n; ++i) {
        if (KIND(i) != 1 && KIND(i) != 2) continue;
        // Inputs form a linked list: FIRSTIN gives the first entry and LINK(2, entry) the next, so
        // no second entry means a single input.
        if (FIRSTIN(i) <= 0)
            LOGERR(0, "Gate ", SYMNAME(i), " ", "does not have any inputs, page ", P);
        else if (LINK(2, FIRSTIN(i)) <= 0)
            LOGERR(0, "Gate ", SYMNAME(i), " ", "has only one input, page ", P);
    }
    // Comment boxes: exactly one input and an output.
    for (int16_t i = 1; i <= n; ++i) {
        if (KIND(i) != 6) continue;
        if (FIRSTIN(i) > 0 && OUTPUT(i) > 0) {
            if (LINK(2, FIRSTIN(i)) > 0)
                LOGERR(0, "Comment box ", " ", "has more than one input, page", " ", P);
        } else {
            LOGERR(0, "Comment box ", " ", "not properly connected, page", " ", P);
        }
    }
    // Content.
    bool content = false;
    // A page holding only comment boxes (6) or page references (8) has no content and draws the
    // warning.
    for (int16_t i = 1; i <= n && !content; ++i) content = KIND(i) >= 1 && KIND(i) <= 5;
    if (!content) LOGWARNING(0, "No gates or events on page", " ", P, " ", " ");
}

}  // namespace

void CHK0(int16_t& status) {
    if (NPAGES == 0) {
        LOGERR(0, "No pages in the fault tree.", " ", " ", " ", " ");
        return;
    }
    for (int16_t p = 1; p <= NPAGES; ++p) {
        POLLCANCEL(status);
        if (status < 0) return;
        ERASEP();
        int16_t st = 0;
        ReadPage(PAGEID(p).data(), st);
        // Unreadable pages are reported only here; the survey and passes 5 and 7 skip them
        // silently.
        if (st != 0) {
            LOGERR(0, "Error reading page", " ", PAGEID(p), " ", " ");
            continue;
        }
        int16_t changed = 0;
        CTABUP(1, changed);
        if (NEXTSYM - 1 == 0) {
            LOGERR(0, "Page ", PAGEID(p), " ", "is empty", " ");
            continue;
        }
        checkPage(PAGEID(p));
    }
    ERASEP();
    status = 0;
}

bool SHOWPASS(int16_t& npass) {
    npass = static_cast<int16_t>(npass + 1);
    // The cast truncates: pass 1 shows 14, pass 2 28, and pass 7 gives 100.03, shown as 100.
    const float progress = static_cast<float>(npass) * 14.29f;
    SHOWPROGRESS(static_cast<int16_t>(progress));
    int16_t answer = 0;
    POLLCANCEL(answer);
    return answer >= 0;
}

void VERTREE(int16_t& nerr, int16_t& nwarn, Name* GATENAMES, int16_t* GATEKIND,
             int16_t* GATEUSES) {
    VERIFIED = false;
    int16_t npass = 0;
    int16_t chkstat = 0;
    RESETERRORS();
    SHOWSTATUS("Starting verify");
    bool cancelled = false;
    for (int pass = 1; pass <= NPASS && !cancelled; ++pass) {
        if (!SHOWPASS(npass)) {
            cancelled = true;
            break;
        }
        switch (pass) {
            case 1: INICHECK(GATENAMES, GATEKIND, GATEUSES); break;
            // Pass 2 has no check of its own but still advances the progress and polls.
            case 2: break;
            case 3: CHK0(chkstat); break;
            case 4: CHK1(chkstat); break;
            case 5: CHK2(GATENAMES, GATEUSES, chkstat); break;
            case 6: CHK3(chkstat); break;
            case 7: CHK4(chkstat); break;
        }
        if (chkstat < 0) cancelled = true;
    }
    // Read after a cancellation too, so the caller gets the counts reached so far.
    INQERRORS(nerr, nwarn);
    if (cancelled) {
        VERIFIED = false;
        SHOWSTATUS("Verify canceled");
    } else {
        // Warnings do not prevent a verified result.
        VERIFIED = nerr == 0;
        WRITEMESSAGE("Verify finished.");
    }
    // A cancelled CHK0 returns with its last page still loaded.
    ERASEP();
}

}  // namespace ft
