// FINDCUT: chains the load, the module search and the identification of the
// minimal cut sets, and hands a complete store to the host exactly once.
#include "cutsets/Iffndcut.h"

#include "bridges/Bridges.h"
#include "cutsets/MODLIB.h"
#include "cutsets/Mocbib.h"
#include "cutsets/Zcutset.h"
#include "cutsets/ifCutIO.h"
#include "formation/LoadLFS.h"
#include "model/Tables.h"

namespace ft {

namespace {

void IDENTIFY(bool literal, int16_t& order, int16_t& passes, int16_t& top, int16_t& status) {
    LOADLFS(status);
    if (status == 0) {
        bool single = false;
        MODULES(passes, top, single, status);
        if (status >= 0) {
            status = 0;
            if (single) {
                // The gate analysed is one module: the store is {module 1}.
                TREE(1) = MODCODE + 1;
                GATEPOS(1, 1) = 1;
                GATEPOS(2, 1) = 1;
                NCUTSET = 1;
            } else if (literal) {
                MKTREE(top, false, status);
                if (status == 0) {
                    NCUTSET = 0;
                    TRAVALL(order, status);
                }
            } else {
                ZCUTSETS(top, order, status);
            }
            if (status == 0) {
                PUTCUTSETS(STORERECORD(order, passes, top));
                status = 0;
                return;
            }
        }
    }
    // Failure: nothing is handed over and the partial store is not kept.
    status = status > 0 ? int16_t(status + 2) : int16_t(9);
    NCUTSET = 0;
}

}  // namespace

void FINDCUT(int16_t& order, int16_t& passes, int16_t& top, int16_t& status) {
    IDENTIFY(false, order, passes, top, status);
}

void FINDCUTREF(int16_t& order, int16_t& passes, int16_t& top, int16_t& status) {
    IDENTIFY(true, order, passes, top, status);
}

}  // namespace ft
