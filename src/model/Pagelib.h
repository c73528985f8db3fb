// Page input: the page list and single pages read from the host into the page
// cache, compacted, linked into input lists, and their page references.
#pragma once
#include <cstdint>

namespace ft {

void FILLINFO(int16_t count, const char* ids, const int16_t* kinds, const char* tops);
void ERASEP();
void PAGERESET();
void FILLPAGE(char* pageid, const char* names, int16_t& status, int16_t count,
              const int16_t* numbers, const int16_t* field2, const int16_t* field3,
              const int16_t* kinds, const int16_t* outputs, const int16_t* kvals);
void GARBCO();
void CLEAN();
void UPAGEREF(int16_t p);

}  // namespace ft
