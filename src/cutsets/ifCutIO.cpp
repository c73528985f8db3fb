// The cut set store count and the reload of the stored cut set record from
// the host, with the checks that keep a bad record out of the live tables.
#include "cutsets/ifCutIO.h"

namespace ft {

int16_t NCUTSET = 0;

}  // namespace ft
