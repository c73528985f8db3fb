// Export of the cut set report: the listing of the stored minimal cut sets
// and modules as rich text sent to the host.
#include "ftengine/ftengine.h"
#include "report/Iflstcut.h"

extern "C" {

int32_t FT_CALL cListCuts(int16_t count, int16_t mode, float t) {
    int16_t status = 0;
    ft::LISTCUTS(count, mode, t, status);
    return 300 + int32_t(status);
}

}  // extern "C"
