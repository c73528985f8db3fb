// Exact-calculation options: storage and the setter behind cSetExact.
// No range check: the quantification reads the values as given.
#include "quant/IFSET.h"

namespace ft {

int16_t EXACTMODE = 0;
float EXACTTOL = 0.0f;

void SETEXACT(int16_t mode, float tolerance) {
    EXACTMODE = mode;
    EXACTTOL = tolerance;
}

}  // namespace ft
