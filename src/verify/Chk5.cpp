// Gate-name table routines and the page survey of the first verification pass:
// gate names with their drawing counts, page references and page top names.
#include "verify/Chk5.h"

#include "bridges/Bridges.h"
#include "bridges/Logerror.h"
#include "model/Pagelib.h"
#include "verify/Chk2.h"

namespace ft {

int16_t NGNAME = 0;
int16_t NGDISTINCT = 0;
int16_t RECKIND = 0;
int16_t RECCOUNT = 0;

namespace {
bool TABLEFULL = false;  // the overflow error was logged in this survey
}

int16_t STORECHECK(const Name& name, Name* GATENAMES, int16_t& ngname) {
    for (int i = 1; i <= ngname; ++i)
        if (FLDEQ(GATENAMES[i - 1], name)) return static_cast<int16_t>(i);
    if (ngname >= IGATMX) {
        if (!TABLEFULL) {
            EVERIFY("MEMORY OVERFLOW, REDUCE THE FAULT TREE BEFORE PROCEEDING!");
            TABLEFULL = true;
        }
        return 0;
    }
    ngname = static_cast<int16_t>(ngname + 1);
    GATENAMES[ngname - 1] = name;
    return -1;
}

int16_t RDCHECK(const Name& name, Name* GATENAMES, int16_t* GATEKIND, int16_t* GATEUSES) {
    const int16_t k = STORECHECK(name, GATENAMES, NGNAME);
    if (k > 0) {
        RECKIND = GATEKIND[k - 1];
        RECCOUNT = GATEUSES[k - 1];
    } else {
        RECKIND = 0;
        RECCOUNT = 0;
    }
    return k;
}

void WRCHECK(const Name& name, Name* GATENAMES, int16_t* GATEKIND, int16_t* GATEUSES) {
    const int16_t k = STORECHECK(name, GATENAMES, NGNAME);
    if (k > 0) {
        GATEKIND[k - 1] = RECKIND;
        GATEUSES[k - 1] = RECCOUNT;
    } else if (k < 0) {
        GATEKIND[NGNAME - 1] = RECKIND;
        GATEUSES[NGNAME - 1] = 1;
        char text[IDLEN + 1];
        for (int c = 0; c < IDLEN; ++c) text[c] = name[c];
        text[IDLEN] = '\0';
        DebugText("Error: Got ReturnValue -1 in WrCheck.");
        DebugText("Name = ", 0, text);
    }
}

void CHECKINFO(Name& name, int16_t& count, int16_t index, const Name* GATENAMES,
               const int16_t* GATEUSES) {
    name = GATENAMES[index - 1];
    count = GATEUSES[index - 1];
}

void INICHECK(Name* GATENAMES, int16_t* GATEKIND, int16_t* GATEUSES) {
    NGDISTINCT = 0;
    NGNAME = 0;
    NREF = 0;
    TABLEFULL = false;
    // Pages that cannot be read get no list in this survey; a head left from an
    // earlier verification would point into entries made since.
    PREFHEAD.fill(0);
    for (int16_t p = 1; p <= NPAGES; ++p) {
        ERASEP();
        int16_t st = 0;
        ReadPage(PAGEID(p).data(), st);
        if (st != 0) continue;  // reported by the page checks
        OFHUPDATE(p);
        UPAGEREF(p);
        if (REFNEXT(0) < 0) LOGWARNING(0, "Too many references", " ", " ", " ", " ");
        for (int16_t i = 1; i <= NEXTSYM - 1; ++i) {
            const int16_t kind = KIND(i);
            if (kind >= 3) continue;
            const Name name = SYMNAME(i);
            const int16_t k = RDCHECK(name, GATENAMES, GATEKIND, GATEUSES);
            if (k == 0) continue;  // the table is full: the name is not recorded
            if (RECKIND == 0) {
                NGDISTINCT = static_cast<int16_t>(NGDISTINCT + 1);
            } else if (RECKIND != kind) {
                LOGWARNING(0, name, "occurrs as both AND and", " OR gate on page: ", PAGEID(p), " ");
            }
            RECKIND = kind;
            RECCOUNT = static_cast<int16_t>(RECCOUNT + 1);
            WRCHECK(name, GATENAMES, GATEKIND, GATEUSES);
        }
    }
}

}  // namespace ft
