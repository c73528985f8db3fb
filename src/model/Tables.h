// Process-wide tables of the drawing and the formed tree: page list, page cache,
// page references, gate and event numbering, gate records and failure parameters.
#pragma once
#include <array>
#include <cstdint>

#include "model/Table.h"

namespace ft {

constexpr int IDLEN = 16;      // characters of a gate, event, symbol or top name
constexpr int PAGESIZE = 4;    // characters of a page identifier
constexpr int ISBMX = 50;      // symbol slots of the page cache (a page holds at most 49)
constexpr int MAXSIDER = 200;  // pages
constexpr int IGATMX = 1000;   // gates; also basic events and gate records
constexpr int MAXPREF = 800;   // entries of the page-reference lists
constexpr int MAXTREE = 32000; // entries of TREE
constexpr int TREELIM = 31950; // gate records end before this position
constexpr int MAXPOS = 5500;   // pairs of GATEPOS

using Name = std::array<char, IDLEN>;
using PageId = std::array<char, PAGESIZE>;

// Page list.
extern int16_t NPAGES;
extern Tab<PageId, MAXSIDER> PAGEID;
extern Tab<Name, MAXSIDER> TOPNAME;
extern Tab<char, MAXSIDER> TOPKIND;

// Page cache: the symbols of the page read last.
constexpr int SYMFIELDS = 10;
extern Tab<int16_t, ISBMX, SYMFIELDS> SYM;
extern Tab<Name, ISBMX> SYMNAME;
extern Tab<int16_t, ISBMX, 2> LINK;
extern int16_t NEXTSYM;
extern int16_t NEXTLINK;

// Fields of a SYM record.
constexpr int SKIND = 1, SF2 = 2, SF3 = 3, SOUTPUT = 6, SFIRST = 7, SKVAL = 10;
inline int16_t& KIND(int i) { return SYM(SKIND, i); }
inline int16_t& OUTPUT(int i) { return SYM(SOUTPUT, i); }
inline int16_t& FIRSTIN(int i) { return SYM(SFIRST, i); }
inline int16_t& KVAL(int i) { return SYM(SKVAL, i); }
// Basic-event symbol kinds (basic, house, basic).
inline bool isBasicKind(int kind) { return kind == 3 || kind == 4 || kind == 5; }

// Page-reference lists of the verification.
extern Tab<int16_t, MAXSIDER> PREFHEAD;
extern int16_t NREF;
extern Tab0<int16_t, MAXPREF + 1> REFNEXT;
extern Tab<PageId, MAXPREF> REFPAGE;

// Gate and basic-event numbering.
extern int16_t NGATE;
extern int16_t NBASIC;
extern Tab<int16_t, IGATMX> NAMEL1;
extern Tab<int16_t, IGATMX> NAMEL2;
extern bool HOUSEFLAG;

// Formed tree (later the cut set store).
extern Tab<int16_t, MAXTREE> TREE;
extern int16_t NTREE;
extern Tab<int16_t, MAXPOS, 2> GATEPOS;
// Number of cut sets in the store: cut set c holds GATEPOS(2, c) codes from
// TREE(GATEPOS(1, c)) on. Emptied by every tree load and verification.
extern int16_t NCUTSET;

// Failure parameters per basic event.
extern Tab<float, IGATMX> DPAR;
extern Tab<float, IGATMX> LAMBDA;
extern Tab<float, IGATMX, 2> EFACT;

// Field helpers (fixed-width texts).
// Equal when every character matches, the shorter field extended with blanks.
bool FLDEQ(const char* a, int na, const char* b, int nb);
template <std::size_t NA, std::size_t NB>
inline bool FLDEQ(const std::array<char, NA>& a, const std::array<char, NB>& b) {
    return FLDEQ(a.data(), int(NA), b.data(), int(NB));
}
// Stores a host text: its characters up to the first NUL (at most n, reading at
// most srcmax bytes), then NUL to the end of the field.
void FROMHOST(char* dst, int n, const char* src, int srcmax);
// Stores a library text blank-padded (cut to n).
void FLDSET(char* dst, int n, const char* text);
template <std::size_t N>
inline void FLDSET(std::array<char, N>& f, const char* text) { FLDSET(f.data(), int(N), text); }
template <std::size_t N>
inline void FLDBLANK(std::array<char, N>& f) { f.fill(' '); }

// Resets every table of this file to its load state.
void RESETMODEL();

}  // namespace ft
