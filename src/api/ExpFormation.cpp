// Export of the tree-formation subsystem: the failure data of the current
// basic events transferred again, without touching the cut sets.
#include "failuredata/Transfail.h"
#include "ftengine/ftengine.h"

extern "C" {

int32_t FT_CALL cLoadFailureData(void) {
    int16_t status = 0;
    ft::TRANSFAIL(status);
    return 1300 + status;
}

}  // extern "C"
