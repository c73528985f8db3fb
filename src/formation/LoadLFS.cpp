// Load driver: the tree formed afresh from the host's pages, reduced by the
// house events, its top gate checked and the failure data transferred.
#include "formation/LoadLFS.h"

#include "bridges/Bridges.h"
#include "failuredata/Transfail.h"
#include "formation/Delhouse.h"
#include "formation/Formbib.h"
#include "model/Pagelib.h"
#include "model/Tables.h"

namespace ft {

void LOADLFS(int16_t& status) {
    status = 0;
    BASEOPEN();
    NCUTSET = 0;
    NTREE = 1;
    NGATE = 0;
    NBASIC = 0;
    int16_t st = 0;
    FORMTR(st);
    if (st > 0) {
        status = 8;
        return;
    }
    DELHOUSE();
    int16_t g = 1;
    OKHOUSE(g);
    if (g < 0) {
        status = 9;
        return;
    }
    TRANSFAIL(st);
    if (st > 0) status = 12;
}

}  // namespace ft
