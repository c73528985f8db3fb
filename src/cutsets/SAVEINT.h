// The small integer stack through which the module evaluation hands the events
// of a module to the cut set report.
#pragma once
#include <cstdint>

#include "model/Table.h"

namespace ft {

constexpr int MAXINTSTK = 1000;

extern Tab<int16_t, MAXINTSTK> INTSTK;
extern int16_t NINTSTK;  // entries in use, 0..1000

// Empties the stack.
void SAVEINI();
// Pushes v; dropped when the stack is full.
void PUSHINT(const int16_t& v);
// Pops the top entry into v; v = 0 when the stack is empty.
void POPINT(int16_t& v);

}  // namespace ft
