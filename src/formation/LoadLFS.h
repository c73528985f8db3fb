// Load driver: reads the page list, forms the tree, reduces it by the house
// events, checks the top gate and transfers the failure data.
#pragma once
#include <cstdint>

namespace ft {

// Loads the tree afresh from the host. status: 0 loaded; 8 tree formation
// failed (the reason is in the message log); 9 the top gate was emptied by
// house events; 12 the failure data were out of range.
void LOADLFS(int16_t& status);

}  // namespace ft
