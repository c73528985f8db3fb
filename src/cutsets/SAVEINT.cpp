// The small integer stack: the module evaluation pushes the events of a
// module on it and the cut set report pops them again.
#include "cutsets/SAVEINT.h"

namespace ft {

Tab<int16_t, MAXINTSTK> INTSTK;
int16_t NINTSTK = 0;

void SAVEINI() { NINTSTK = 0; }

void PUSHINT(const int16_t& v) {
    if (NINTSTK < MAXINTSTK) {
        NINTSTK = int16_t(NINTSTK + 1);
        INTSTK(NINTSTK) = v;
    }
}

void POPINT(int16_t& v) {
    if (NINTSTK < 1) {
        v = 0;
        return;
    }
    v = INTSTK(NINTSTK);
    NINTSTK = int16_t(NINTSTK - 1);
}

}  // namespace ft
