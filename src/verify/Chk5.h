// Gate-name table of one verification (names, kinds, drawing counts) and the
// first pass, which surveys every page for it, the page references and top names.
#pragma once
#include <cstdint>

#include "model/Tables.h"

namespace ft {

// Entries in the gate-name table, and the names counted as new by the survey
// (the entries that the gate checks examine).
extern int16_t NGNAME;
extern int16_t NGDISTINCT;
// Kind and count recorded for the name looked up last (0 and 0 for a new name).
extern int16_t RECKIND;
extern int16_t RECCOUNT;

// Index (1..ngname) of the first entry equal to name. An absent name is appended
// (ngname grows) and -1 returned; when the table already holds IGATMX names it is
// not appended, 0 is returned and the overflow error is logged once per survey.
int16_t STORECHECK(const Name& name, Name* GATENAMES, int16_t& ngname);
// STORECHECK, then RECKIND/RECCOUNT from the entry found (0 and 0 when new or
// not stored). Returns the STORECHECK result.
int16_t RDCHECK(const Name& name, Name* GATENAMES, int16_t* GATEKIND, int16_t* GATEUSES);
// STORECHECK, then the entry found (or just appended, with count 1) receives
// RECKIND and RECCOUNT. A name that could not be stored writes nothing.
void WRCHECK(const Name& name, Name* GATENAMES, int16_t* GATEKIND, int16_t* GATEUSES);
// Name and drawing count of entry index.
void CHECKINFO(Name& name, int16_t& count, int16_t index, const Name* GATENAMES,
               const int16_t* GATEUSES);
// Pass 1: reads every page, records its top name and page references and fills
// the gate-name table, warning of names drawn both as AND and as OR gate.
void INICHECK(Name* GATENAMES, int16_t* GATEKIND, int16_t* GATEUSES);

}  // namespace ft
