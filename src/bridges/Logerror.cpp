// The message log: line assembly from prefix, number and five pieces, repeat
// suppression against the previous line, and the error and warning counts.
#include "bridges/Logerror.h"

#include <cstring>
#include <initializer_list>

#include "bridges/Bridges.h"

namespace ft {

namespace {

// Log state, zero at load (so the first line after loading always goes out).
int16_t NERR = 0;
int16_t NWARN = 0;
char LASTMSG[LASTLEN] = {};
char MSGBUF[MSGLEN] = {};
int MSGEND = 0;  // characters of the message assembled in MSGBUF

// Appends n characters, never beyond the longest line.
void APPEND(const char* s, int n) {
    for (int i = 0; i < n && MSGEND < MSGMAX; ++i) MSGBUF[MSGEND++] = s[i];
}

// Strips every trailing character up to the blank (blanks, NULs, control
// characters) from the end of the whole message; the buffer stays blank-padded.
void STRIP() {
    while (MSGEND > 0 && static_cast<unsigned char>(MSGBUF[MSGEND - 1]) <= ' ') MSGBUF[--MSGEND] = ' ';
}

void APPENDNUMBER(int16_t number) {
    char digits[6];
    int nd = 0;
    int v = number;
    while (v > 0) {
        digits[nd++] = char('0' + v % 10);
        v /= 10;
    }
    while (nd > 0) APPEND(&digits[--nd], 1);
    APPEND(" ", 1);
}

void COUNT(int16_t& count) {
    if (count < 32767) ++count;
}

}  // namespace

void RESETERRORS() {
    NERR = 0;
    NWARN = 0;
    std::memset(LASTMSG, ' ', sizeof LASTMSG);
}

void INQERRORS(int16_t& nerr, int16_t& nwarn) {
    nerr = NERR;
    nwarn = NWARN;
}

void LOGIT(MsgText prefix, int16_t number, MsgText s1, MsgText s2, MsgText s3, MsgText s4,
           MsgText s5) {
    std::memset(MSGBUF, ' ', sizeof MSGBUF);
    MSGEND = 0;
    APPEND(prefix.s, prefix.n);
    if (number > 0) APPENDNUMBER(number);

    // A missing name of four characters shows as four stars.
    bool stars = s1.n == 4;
    for (int i = 0; stars && i < 4; ++i) stars = s1.s[i] == ' ';
    if (stars) {
        APPEND("****", 4);
    } else {
        APPEND(s1.s, s1.n);
        STRIP();
    }
    for (const MsgText& piece : {s2, s3, s4, s5}) {
        APPEND(" ", 1);
        APPEND(piece.s, piece.n);
        STRIP();
    }

    // Passed on unless equal to the previous line (kept blank-padded to 200).
    bool same = true;
    for (int i = 0; same && i < MSGLEN; ++i) same = MSGBUF[i] == (i < LASTLEN ? LASTMSG[i] : ' ');
    if (!same) {
        char line[MSGMAX + 1];
        int len = MSGEND;
        while (len > 0 && MSGBUF[len - 1] == ' ') --len;
        std::memcpy(line, MSGBUF, static_cast<std::size_t>(len));
        line[len] = '\0';
        WRITEMESSAGE(line);
    }
    std::memcpy(LASTMSG, MSGBUF, sizeof LASTMSG);
}

void LOGERR(int16_t number, MsgText s1, MsgText s2, MsgText s3, MsgText s4, MsgText s5) {
    LOGIT("Error: ", number, s1, s2, s3, s4, s5);
    COUNT(NERR);
}

void LOGWARNING(int16_t number, MsgText s1, MsgText s2, MsgText s3, MsgText s4, MsgText s5) {
    LOGIT("Warning: ", number, s1, s2, s3, s4, s5);
    COUNT(NWARN);
}

void EVERIFY(MsgText text) { LOGERR(0, text, " ", " ", " ", " "); }

void WVERIFY(MsgText text) { LOGWARNING(0, text, " ", " ", " ", " "); }

}  // namespace ft
