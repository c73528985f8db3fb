// Gate checks across pages: every drawing of a repeated gate name must agree
// with the first in kind and in its set of inputs; also the page top names.
#pragma once
#include <cstdint>

#include "model/Tables.h"

namespace ft {

// An input-name list: room for every input a gate can have on one page.
constexpr int MAXINNAMES = 50;
using InNames = Tab<Name, MAXINNAMES>;

// Comment boxes followed in a row before an input chain is given up.
constexpr int MAXBOXCHAIN = 49;

// Pass 5: for each name of the gate-name table drawn more than once, compares
// every later drawing with the first; status is the last cancellation poll.
void CHK2(const Name* GATENAMES, const int16_t* GATEUSES, int16_t& status);
// The names of the inputs of the input list starting at entry: comment boxes
// are looked through, a page reference gives the top name of its page.
void FILLTBL(InNames& list, int16_t& count, int16_t entry);
// True when the two lists do not hold the same names (compared as sets seen
// from list 1, after the counts).
bool NOTEQ(const InNames& list1, const InNames& list2, int16_t count1, int16_t count2);
// Records TOPNAME and TOPKIND of page p from the page in the cache.
void OFHUPDATE(int16_t p);

}  // namespace ft
