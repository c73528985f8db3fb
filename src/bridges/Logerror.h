// The message log: assembles error, warning and continuation lines from
// fixed-width pieces, suppresses repeats and counts errors and warnings.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

namespace ft {

// One fixed-width text piece of a message line: its address and its declared
// length. A string literal counts without its NUL ("Gate " is 5 characters, "    "
// is 4); a name or page identifier field counts its whole width. Character
// buffers are passed explicitly as MsgText(address, length).
struct MsgText {
    const char* s;
    int n;
    constexpr MsgText(const char* text, int length) : s(text), n(length) {}
    template <std::size_t N>
    constexpr MsgText(const char (&lit)[N]) : s(lit), n(int(N) - 1) {}
    template <std::size_t N>
    constexpr MsgText(const std::array<char, N>& field) : s(field.data()), n(int(N)) {}
    template <std::size_t N>
    MsgText(char (&)[N]) = delete;  // a writable buffer: say how long it is
};

constexpr int MSGLEN = 200;   // characters of the assembly buffer MSGBUF
constexpr int MSGMAX = 199;   // longest line handed to the host (a NUL follows)
constexpr int LASTLEN = 100;  // characters of the previous line kept for repeat suppression

// Errors and warnings to 0; the previous line forgotten (all blanks).
void RESETERRORS();
// The counts since the last reset (each at most 32767).
void INQERRORS(int16_t& nerr, int16_t& nwarn);
// "Error: " line, then one more error (counted even when suppressed as a repeat).
void LOGERR(int16_t number, MsgText s1, MsgText s2, MsgText s3, MsgText s4, MsgText s5);
// "Warning: " line, then one more warning (counted even when suppressed).
void LOGWARNING(int16_t number, MsgText s1, MsgText s2, MsgText s3, MsgText s4, MsgText s5);
// Assembles one line with the given prefix (e.g. four blanks for a continuation)
// and passes it on unless it repeats the line assembled before; counts nothing.
// The number is printed only when above 0. Unused pieces are a single blank " ".
void LOGIT(MsgText prefix, int16_t number, MsgText s1, MsgText s2, MsgText s3, MsgText s4,
           MsgText s5);
// LOGERR(0, text, " ", " ", " ", " ").
void EVERIFY(MsgText text);
// LOGWARNING(0, text, " ", " ", " ", " ").
void WVERIFY(MsgText text);

}  // namespace ft
