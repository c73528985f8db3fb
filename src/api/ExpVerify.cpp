// The export cVerifyTree: obtains the gate-name work tables for one
// verification, runs it and hands the error and warning counts to the host.
#include <cstdlib>
#include <cstring>

#include "ftengine/ftengine.h"
#include "model/Tables.h"
#include "verify/ifVerify.h"

extern "C" {

int32_t FT_CALL cVerifyTree(int16_t* nerr, int16_t* nwarn) {
    using namespace ft;
    const std::size_t nameBytes = std::size_t(IDLEN) * IGATMX;
    const std::size_t countBytes = 2 * std::size_t(IGATMX);
    void* names = VERIFYALLOC(nameBytes);
    void* kinds = VERIFYALLOC(countBytes);
    void* uses = VERIFYALLOC(countBytes);
    int16_t status = -1;
    int16_t e = 1, w = 0;
    if (names != nullptr && kinds != nullptr && uses != nullptr) {
        std::memset(names, ' ', nameBytes);
        std::memset(kinds, 0, countBytes);
        std::memset(uses, 0, countBytes);
        DOVERIFY(e, w, status, static_cast<int16_t*>(kinds), static_cast<int16_t*>(uses),
                 static_cast<Name*>(names));
    }
    std::free(names);
    std::free(kinds);
    std::free(uses);
    if (nerr != nullptr) *nerr = e;
    if (nwarn != nullptr) *nwarn = w;
    return 100 + status;
}

}  // extern "C"
