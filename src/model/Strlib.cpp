// Text helpers between fixed-width fields and NUL-terminated texts. Every
// routine stays inside the width it is given and truncates what does not fit.
#include "model/Strlib.h"

#include <cstring>

namespace ft {

namespace {

bool blankLike(char c) { return static_cast<unsigned char>(c) <= 32; }

// Length of the text of a field: characters before the first NUL, at most n.
int textLen(const char* s, int n) {
    int i = 0;
    while (i < n && s[i] != '\0') ++i;
    return i;
}

}  // namespace

void STRLNGTH(const char* s, int n, int16_t& length) {
    int l = n;
    while (l > 0 && blankLike(s[l - 1])) --l;
    length = static_cast<int16_t>(l);
}

int16_t FSTRLNGTH(const char* s, int n) {
    int16_t l;
    STRLNGTH(s, n, l);
    return l;
}

void CTRIM(char* s, int n) {
    int16_t l;
    STRLNGTH(s, n, l);
    if (l < n) s[l] = '\0';
}

void PADNULL(char* s, int n) {
    int i = textLen(s, n);
    for (; i < n; ++i) s[i] = '\0';
}

void MOVLFT(char* s, int n) {
    int k = 0;
    while (k < n && blankLike(s[k])) ++k;
    if (k <= 0 || k >= n) return;
    std::memmove(s, s + k, static_cast<size_t>(n - k));
    for (int i = n - k; i < n; ++i) s[i] = ' ';
}

void ITOA(char* s, int n, int16_t v) {
    char digits[8];
    int len = 0;
    int x = v;
    bool neg = x < 0;
    if (neg) x = -x;
    do {
        digits[len++] = static_cast<char>('0' + x % 10);
        x /= 10;
    } while (x > 0);
    int pos = 0;
    if (neg && pos < n) s[pos++] = '-';
    while (len > 0 && pos < n) s[pos++] = digits[--len];
    for (; pos < n; ++pos) s[pos] = ' ';
}

void STR2CAT(char* s1, int w1, char* s2, int w2) {
    MOVLFT(s2, w2);
    CTRIM(s2, w2);
    int l1 = textLen(s1, w1);
    if (l1 >= w1) return;  // no terminated text to append to
    int l2 = textLen(s2, w2);
    int room = w1 - 1 - l1;
    if (l2 > room) l2 = room;
    std::memmove(s1 + l1, s2, static_cast<size_t>(l2));
    s1[l1 + l2] = '\0';
}

void STR3CAT(char* s1, int w1, const char* s2, int w2) {
    int l1 = textLen(s1, w1);
    if (l1 >= w1) return;
    int l2 = w2;
    int room = w1 - 1 - l1;
    if (l2 > room) l2 = room;
    // A NUL inside the appended field cannot live in a NUL-terminated text:
    // it is taken as the blank it stands for.
    for (int i = 0; i < l2; ++i) s1[l1 + i] = s2[i] == '\0' ? ' ' : s2[i];
    s1[l1 + l2] = '\0';
    CTRIM(s1, l1 + l2);
}

void STRINS(char* s, int n, char* t, int m) {
    CTRIM(t, m);
    int lt = textLen(t, m);
    int ls = textLen(s, n);
    const char* at = static_cast<const char*>(std::memchr(s, '@', static_cast<size_t>(ls)));
    if (at == nullptr) return;
    int p = static_cast<int>(at - s);  // 0-based position of "@"
    int tail = ls - p - 1;              // characters after "@"
    int maxLen = ls < n ? n - 1 : n;    // keep room for the NUL where there was one
    int newLen = p + lt + tail;
    if (newLen > maxLen) newLen = maxLen;
    // Move the tail first, then fill in t's text.
    int tailDst = p + lt;
    int tailKeep = newLen - tailDst;
    if (tailKeep > 0) std::memmove(s + tailDst, s + p + 1, static_cast<size_t>(tailKeep));
    int tKeep = lt;
    if (p + tKeep > newLen) tKeep = newLen - p;
    if (tKeep > 0) std::memmove(s + p, t, static_cast<size_t>(tKeep));
    if (newLen < n) s[newLen] = '\0';
}

void STRIINS(char* s, int n, int16_t v) {
    char t[7];
    ITOA(t, 7, v);
    STRINS(s, n, t, 7);
}

}  // namespace ft
