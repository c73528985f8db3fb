// Entry of the verification (DOVERIFY): the page list is read anew, the formed
// tree and cut sets are discarded, then the passes run.
#include "verify/ifVerify.h"

#include <cstdlib>

#include "bridges/Bridges.h"
#include "model/Pagelib.h"
#include "model/Tables.h"
#include "verify/CHK0.h"

namespace ft {

void* (*VERIFYALLOC)(std::size_t bytes) = std::malloc;

void DOVERIFY(int16_t& nerr, int16_t& nwarn, int16_t& status, int16_t* GATEKIND,
              int16_t* GATEUSES, Name* GATENAMES) {
    nerr = 0;
    nwarn = 0;
    status = 0;
    VERIFIED = false;
    BASEOPEN();
    // A verification is followed by a new formation: nothing formed before stays.
    NCUTSET = 0;
    NGATE = 0;
    NBASIC = 0;
    NTREE = 1;
    VERTREE(nerr, nwarn, GATENAMES, GATEKIND, GATEUSES);
    if (VERIFIED) SHOWSTATUS("Fault tree verification finished");
}

}  // namespace ft
