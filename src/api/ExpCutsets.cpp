// Exports of the cut set identification: cCutIdentific (find and hand over
// the minimal cut sets) and cLoadCutset (take a stored record back).
#include "bridges/Bridges.h"
#include "cutsets/Iffndcut.h"
#include "cutsets/ifCutIO.h"
#include "failuredata/Transfail.h"
#include "ftengine/ftengine.h"

extern "C" {

FT_EXPORT_DECL int16_t FT_CALL cCutIdentific(int16_t order, int16_t passes, int16_t top) {
    int16_t status = 0;
    ft::FINDCUT(order, passes, top, status);
    return int16_t(200 + status);
}

FT_EXPORT_DECL int16_t FT_CALL cLoadCutset(void) {
    ft::SHOWSTATUS("Refreshing cutsets in memory");
    bool valid = false;
    ft::LOADCUTSETS(valid);
    if (!valid) return 1;
    int16_t status = 0;
    ft::TRANSFAIL(status);
    ft::SHOWSTATUS("Cutsets refreshed successfully");
    return 0;
}

}  // extern "C"
