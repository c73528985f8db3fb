// Tree builder: turns the pages of the drawing into numbered gates and basic
// events with packed gate records, expanding k-out-of-n gates on the way.
#pragma once
#include <cstdint>

#include "model/Tables.h"

namespace ft {

constexpr int MAXINPUT = 20;   // gate inputs, and event inputs, of one gate
constexpr int MAXKOON = 40;    // inputs of a k-out-of-n gate (both lists full)
constexpr int MAXBOXES = 49;   // comment boxes followed in one chain (a page's capacity)

using NameList = Tab<Name, MAXINPUT>;
using Subset = Tab<int16_t, MAXKOON>;

// Forms the tree from the pages of the page list. status: 0 formed; 2 a page
// read was refused; 4 an error in the drawing; 8 a capacity was exceeded. Each
// error is logged as one error line and ends the formation.
void FORMTR(int16_t& status);

// Number of the gate (mode 0) or basic event (mode 1) named `name`: the index
// in table(1..count) holding its host name number, appended when new. Returns
// 0, storing nothing, when a new name would exceed the capacity of 1000.
int16_t STORE(const Name& name, Tab<int16_t, IGATMX>& table, int16_t& count, int16_t mode);

// Whether FORMTR numbers names through hash indexes of NAMEL1 and NAMEL2
// (on, the default) or by STORE's scan of the tables; the results are the
// same, the tests compare the two.
void FORMINDEX(bool on);

// Appends the input symbol s of the page cache, of the given kind, to the gate
// or event name list. A page connector brings the top symbol of its page; kinds
// 7 and above 8, and connectors to unknown pages, add nothing. ok = false, and
// nothing is added, when the list already holds 20 names.
void CHILDLIST(int16_t kind, int16_t s, int16_t& ng, int16_t& ne, NameList& gates,
               NameList& events, bool& ok);

// Writes the gate and event numbers of the names from TREE(NTREE) on. ok =
// false when the record would reach position 31950 or a name would become gate
// or event 1001.
void HANDLECHILDREN(int16_t ng, int16_t ne, const NameList& gates, const NameList& events,
                    bool& ok);

// status = 1 when mode 0 and count > 1000, 2 when mode 1 and count > 1000;
// otherwise unchanged.
void CHCK1LIM(int16_t count, int16_t mode, int16_t& status);

// Next k-subset of {1..n} in lexicographic order into a(1..k). more false on
// entry: the first subset. more = false when the subset returned is the last.
void NEXKSB(int16_t n, int16_t k, Subset& a, bool& more);

// The symbol that an input s stands for: s itself, or for a comment box the
// first input of the box, followed through at most 49 boxes. 0 when a box has
// no input or the chain is longer.
int16_t THROUGHBOX(int16_t s);

}  // namespace ft
