// Text helpers between fixed-width fields and NUL-terminated texts: measuring,
// trimming, justifying, appending, inserting at "@" and integer formatting.
#pragma once
#include <cstdint>

namespace ft {

void STRLNGTH(const char* s, int n, int16_t& length);
int16_t FSTRLNGTH(const char* s, int n);
void CTRIM(char* s, int n);
void PADNULL(char* s, int n);
void MOVLFT(char* s, int n);
void ITOA(char* s, int n, int16_t v);
void STR2CAT(char* s1, int w1, char* s2, int w2);
void STR3CAT(char* s1, int w1, const char* s2, int w2);
void STRINS(char* s, int n, char* t, int m);
void STRIINS(char* s, int n, int16_t v);

}  // namespace ft
