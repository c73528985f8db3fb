// House-event reduction: true and false house events removed from the gate
// records, false gates marked and their falseness carried up the tree.
#include "formation/Delhouse.h"

#include "failuredata/Wfilelib.h"
#include "model/Tables.h"

namespace ft {

namespace {

// Marks gate g false: no inputs left.
void markFalse(int g) { GATEPOS(2, g) = 1; }

// Applies house event e of value v to every gate that has it as an event input.
void applyHouse(int16_t e, bool v) {
    for (int g = 1; g <= NGATE; ++g) {
        const int p = GATEPOS(1, g);
        if (p <= 0) continue;  // a number without a record
        int ng = TREE(p + 2);
        int ne = TREE(p + 3);
        const bool isAnd = TREE(p + 1) == 1;
        // Every occurrence counts: a gate may list the same event twice.
        for (;;) {
            int j = 0;
            for (int q = p + 4 + ng; q <= p + 3 + ng + ne; ++q)
                if (TREE(q) == e) {
                    j = q;
                    break;
                }
            if (j == 0) break;
            bool decided = false;
            if (isAnd == v) {
                // The input cannot decide the gate: drop it, but an AND gate whose
                // last input is a true event is certain and keeps that event.
                if (isAnd && ng + ne == 1) break;
                TREE(j) = TREE(p + 3 + ng + ne);
                ne = ne - 1;
            } else if (isAnd) {
                ng = 0;  // a false input makes the AND gate false
                ne = 0;
                decided = true;
            } else {
                ng = 0;  // a true input makes the OR gate certain
                ne = 1;
                TREE(p + 4) = e;
                decided = true;
            }
            TREE(p + 2) = static_cast<int16_t>(ng);
            TREE(p + 3) = static_cast<int16_t>(ne);
            if (ng + ne == 0) markFalse(g);
            if (decided || ng + ne == 0) break;
        }
    }
}

}  // namespace

void DELHOUSE() {
    if (!HOUSEFLAG) return;
    for (int g = 1; g <= NGATE; ++g) GATEPOS(2, g) = 0;

    for (int e = 1; e <= NBASIC; ++e) {
        RFAIL(NAMEL2(e));
        if (FTYPE != 1) continue;
        applyHouse(static_cast<int16_t>(e), FCODE[1] != 'F');
    }

    // A marked gate is false: it vanishes from an OR parent, and makes an AND
    // parent false in turn. Repeat until no gate is newly marked.
    bool changed = true;
    while (changed) {
        changed = false;
        for (int g = 1; g <= NGATE; ++g) {
            const int p = GATEPOS(1, g);
            if (p <= 0 || GATEPOS(2, g) != 0) continue;
            const bool isAnd = TREE(p + 1) == 1;
            int ng = TREE(p + 2);
            int ne = TREE(p + 3);
            int q = p + 4;
            while (q <= p + 3 + ng) {
                const int c = TREE(q);
                if (c < 1 || c > NGATE || GATEPOS(2, c) == 0) {
                    ++q;
                    continue;
                }
                if (isAnd) {
                    ng = 0;
                    ne = 0;
                } else {
                    TREE(q) = TREE(p + 3 + ng);
                    TREE(p + 3 + ng) = TREE(p + 3 + ng + ne);
                    ng = ng - 1;
                }
                TREE(p + 2) = static_cast<int16_t>(ng);
                TREE(p + 3) = static_cast<int16_t>(ne);
                if (ng + ne == 0) {
                    markFalse(g);
                    changed = true;
                    break;
                }
                q = p + 4;
            }
        }
    }
}

void OKHOUSE(int16_t& g) {
    if (GATEPOS(2, g) != 0) g = -1;
}

}  // namespace ft
