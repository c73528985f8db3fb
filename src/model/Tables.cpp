// Storage of the drawing and tree tables, zero or blank at load, and the
// field helpers that compare and store fixed-width texts.
#include "model/Tables.h"

#include <cstring>

namespace ft {

int16_t NPAGES = 0;
Tab<PageId, MAXSIDER> PAGEID{};
Tab<Name, MAXSIDER> TOPNAME{};
Tab<char, MAXSIDER> TOPKIND{};

Tab<int16_t, ISBMX, SYMFIELDS> SYM{};
Tab<Name, ISBMX> SYMNAME{};
Tab<int16_t, ISBMX, 2> LINK{};
// First free slot: the cache holds slots 1 to NEXTSYM - 1, so 1 means empty.
int16_t NEXTSYM = 1;
int16_t NEXTLINK = 1;

Tab<int16_t, MAXSIDER> PREFHEAD{};
int16_t NREF = 0;
// One entry more than REFPAGE: entry 0 belongs to no reference; UPAGEREF leaves NREF + 1 there, or
// -1 once the lists are full.
Tab0<int16_t, MAXPREF + 1> REFNEXT{};
Tab<PageId, MAXPREF> REFPAGE{};

int16_t NGATE = 0;
int16_t NBASIC = 0;
Tab<int16_t, IGATMX> NAMEL1{};
Tab<int16_t, IGATMX> NAMEL2{};
bool HOUSEFLAG = false;

Tab<int16_t, MAXTREE> TREE{};
int16_t NTREE = 1;
Tab<int16_t, MAXPOS, 2> GATEPOS{};
int16_t NCUTSET = 0;

Tab<float, IGATMX> DPAR{};
Tab<float, IGATMX> LAMBDA{};
Tab<float, IGATMX, 2> EFACT{};

// Only blanks extend the shorter field: "AB" of width 2 equals "AB" plus two blanks, but not "AB"
// plus two NULs.
bool FLDEQ(const char* a, int na, const char* b, int nb) {
    int n = na > nb ? na : nb;
    for (int i = 0; i < n; ++i) {
        char ca = i < na ? a[i] : ' ';
        char cb = i < nb ? b[i] : ' ';
        if (ca != cb) return false;
    }
    return true;
}

// A null src gives an all-NUL field, and a text of n or more characters leaves no terminator. The
// bound on srcmax is tested before src[i] is read.
void FROMHOST(char* dst, int n, const char* src, int srcmax) {
    int i = 0;
    if (src != nullptr)
        for (; i < n && i < srcmax && src[i] != '\0'; ++i) dst[i] = src[i];
    for (; i < n; ++i) dst[i] = '\0';
}

void FLDSET(char* dst, int n, const char* text) {
    int i = 0;
    if (text != nullptr)
        for (; i < n && text[i] != '\0'; ++i) dst[i] = text[i];
    for (; i < n; ++i) dst[i] = ' ';
}

void RESETMODEL() {
    NPAGES = 0;
    // Value-initialised texts are NULs, as at load, not the blanks FLDBLANK writes.
    PAGEID.fill(PageId{});
    TOPNAME.fill(Name{});
    TOPKIND.fill('\0');
    SYM.fill(0);
    SYMNAME.fill(Name{});
    LINK.fill(0);
    NEXTSYM = 1;
    NEXTLINK = 1;
    PREFHEAD.fill(0);
    NREF = 0;
    // Also clears the -1 in entry 0.
    REFNEXT.fill(0);
    REFPAGE.fill(PageId{});
    NGATE = 0;
    NBASIC = 0;
    NAMEL1.fill(0);
    NAMEL2.fill(0);
    HOUSEFLAG = false;
    TREE.fill(0);
    NTREE = 1;
    GATEPOS.fill(0);
    NCUTSET = 0;
    DPAR.fill(0.0f);
    LAMBDA.fill(0.0f);
    EFACT.fill(0.0f);
}

}  // namespace ft
