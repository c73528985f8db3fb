// Page input: the page list and single pages from the host into the page
// cache, compaction of empty slots, input lists and page references.
#include "model/Pagelib.h"

#include "model/Strlib.h"
#include "model/Tables.h"

namespace ft {

namespace {
int16_t LASTCOUNT = 0;  // count received for the page read last
}

void FILLINFO(int16_t count, const char* ids, const int16_t* kinds, const char* tops) {
    NPAGES = count;
    for (int i = 1; i <= NPAGES; ++i) {
        FROMHOST(PAGEID(i).data(), PAGESIZE, ids + (PAGESIZE + 1) * (i - 1), PAGESIZE);
        FROMHOST(TOPNAME(i).data(), IDLEN, tops + (IDLEN + 1) * (i - 1), IDLEN);
        TOPKIND(i) = static_cast<char>(kinds[i - 1] & 0xFF);
    }
}

void ERASEP() { PAGERESET(); }

void PAGERESET() {
    NEXTSYM = 1;
    NEXTLINK = 1;
}

void FILLPAGE(char* pageid, const char* names, int16_t& status, int16_t count,
              const int16_t* numbers, const int16_t* field2, const int16_t* field3,
              const int16_t* kinds, const int16_t* outputs, const int16_t* kvals) {
    GARBCO();
    LASTCOUNT = count;
    PADNULL(pageid, PAGESIZE);
    if (count >= ISBMX || count < 0) {
        status = 2;
        return;
    }
    // The symbols of a page are numbered 1 to count, each once; anything else
    // cannot be placed in the cache.
    bool seen[ISBMX] = {};
    for (int i = 0; i < count; ++i) {
        int s = numbers[i];
        if (s < 1 || s > count || seen[s - 1]) {
            status = 2;
            return;
        }
        seen[s - 1] = true;
    }
    for (int i = 1; i <= count; ++i) {
        int s = numbers[i - 1];
        SYM(1, s) = kinds[i - 1];
        SYM(2, s) = field2[i - 1];
        SYM(3, s) = field3[i - 1];
        SYM(4, s) = 0;
        SYM(5, s) = 0;
        SYM(6, s) = outputs[i - 1];
        SYM(7, s) = 0;
        SYM(8, s) = 0;
        SYM(9, s) = 0;
        SYM(10, s) = kvals[i - 1];
        FROMHOST(SYMNAME(s).data(), IDLEN, names + (IDLEN + 1) * (i - 1), IDLEN);
    }
    // An output must name another, non-empty symbol of the page.
    for (int s = 1; s <= count; ++s) {
        int o = OUTPUT(s);
        if (o < 1 || o > count || o == s || KIND(o) == 0) OUTPUT(s) = 0;
    }
    status = 0;
    NEXTSYM = static_cast<int16_t>(count + 1);
    GARBCO();
}

void GARBCO() {
    int last = NEXTSYM - 1;
    int free = 1;
    for (;;) {
        while (free < last && KIND(free) != 0) ++free;
        if (free >= last) break;
        while (KIND(last) == 0 && last > free) {
            NEXTSYM = static_cast<int16_t>(last);
            --last;
        }
        if (last <= free) break;
        SYMNAME(free) = SYMNAME(last);
        for (int f = 1; f <= SYMFIELDS; ++f) SYM(f, free) = SYM(f, last);
        FLDBLANK(SYMNAME(last));
        for (int i = 1; i <= last - 1; ++i)
            if (i != free && KIND(i) != 0 && OUTPUT(i) == last) OUTPUT(i) = static_cast<int16_t>(free);
        NEXTSYM = static_cast<int16_t>(last);
        --last;
    }
    if (last == free && last > 0 && KIND(free) == 0) NEXTSYM = static_cast<int16_t>(last);
    CLEAN();
}

void CLEAN() {
    const int n = NEXTSYM - 1;
    for (int i = 1; i <= n; ++i) {
        if (!isBasicKind(KIND(i))) FIRSTIN(i) = 0;
        int o = OUTPUT(i);
        // Nothing outside the cache and nothing into a basic event.
        if (o > n || (o > 0 && isBasicKind(KIND(o)))) OUTPUT(i) = 0;
    }
    // The inputs of each symbol, in slot order, as one run of consecutive
    // entries; the runs in the order of their first inputs' slots. Counted
    // first, then placed, in two passes over the slots.
    int count[ISBMX + 1] = {};
    int next[ISBMX + 1];
    for (int i = 1; i <= n; ++i)
        if (OUTPUT(i) > 0) ++count[OUTPUT(i)];
    int e = 1;
    for (int i = 1; i <= n; ++i) {
        const int o = OUTPUT(i);
        if (o <= 0 || FIRSTIN(o) != 0) continue;
        FIRSTIN(o) = static_cast<int16_t>(e);
        next[o] = e;
        e += count[o];
    }
    NEXTLINK = static_cast<int16_t>(e);
    for (int i = 1; i <= n; ++i) {
        const int o = OUTPUT(i);
        if (o <= 0) continue;
        const int at = next[o]++;
        LINK(1, at) = static_cast<int16_t>(i);
        LINK(2, at) = static_cast<int16_t>(at + 1 < FIRSTIN(o) + count[o] ? at + 1 : 0);
    }
}

void UPAGEREF(int16_t p) {
    PREFHEAD(p) = 0;
    int found = 0;
    for (int i = 1; i <= NEXTSYM - 1; ++i) {
        if (KIND(i) != 8 || OUTPUT(i) <= 0 || FSTRLNGTH(SYMNAME(i).data(), IDLEN) == 0) continue;
        if (NREF >= MAXPREF) {
            // Close this page's list so that readers stop at its last entry.
            if (found > 0) REFNEXT(NREF) = 0;
            REFNEXT(0) = -1;
            return;
        }
        NREF = static_cast<int16_t>(NREF + 1);
        if (found == 0) PREFHEAD(p) = NREF;
        ++found;
        REFNEXT(NREF) = static_cast<int16_t>(NREF + 1);
        for (int c = 0; c < PAGESIZE; ++c) REFPAGE(NREF)[c] = SYMNAME(i)[c];
    }
    if (found > 0) REFNEXT(NREF) = 0;
    REFNEXT(0) = static_cast<int16_t>(NREF + 1);
}

}  // namespace ft
