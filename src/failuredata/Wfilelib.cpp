// Failure-data lookup: name numbers (internal k-out-of-n gate names answered
// locally) and the failure-data record, completed when the host has none.
#include "failuredata/Wfilelib.h"

#include <cstring>

#include "bridges/Bridges.h"
#include "bridges/Logerror.h"

namespace ft {

// Every lookup overwrites this one shared record, so a caller must use its values before the next
// RFAIL, as DELHOUSE does with FTYPE and FCODE for each event.
int16_t FTYPE = 0;
float FLAMBDA = 0, EFLAMBDA = 0, FTAU = 0, EFTAU = 0, FFREQ = 0, EFFREQ = 0, FTEST = 0, FQ = 0,
      EFQ = 0;
std::array<char, 4> FCODE = {};
bool FFOUND = false;
bool FRELOK = false;

namespace {

// Code 254 marks the internal AND gates of an expanded k-out-of-n gate.
constexpr unsigned char INTERNALMARK = 254;

// The integer written in characters 3 to 16 of an internal gate name.
int16_t INTERNALNUMBER(const Name& name) {
    int i = 2;
    while (i < IDLEN && name[i] == ' ') ++i;
    bool negative = false;
    if (i < IDLEN && (name[i] == '-' || name[i] == '+')) negative = name[i++] == '-';
    long v = 0;
    // Digits stop accumulating once v reaches 32767, so v cannot overflow however many follow:
    // "40000" grows to 40000, is cut to 32767 below, and still fits 16 bits when negated.
    for (; i < IDLEN && name[i] >= '0' && name[i] <= '9'; ++i)
        if (v < 32767) v = v * 10 + (name[i] - '0');
    if (v > 32767) v = 32767;
    return static_cast<int16_t>(negative ? -v : v);
}

// Leaves the error factors alone; RFAIL sets those separately. Type 5 also keeps DELHOUSE from
// treating the event as a house event.
void NORELIABILITY() {
    FTAU = FLAMBDA = FTEST = FFREQ = FQ = -1.0f;
    FCODE = {' ', ' ', ' ', '\0'};
    FTYPE = 5;
}

}  // namespace

void FAILNO(const Name& name, int16_t& number, int16_t mode) {
    // The cast matters where char is signed: character 254 would then read as -2 and never match.
    if (mode == 0 && name[0] == '@' && static_cast<unsigned char>(name[1]) == INTERNALMARK) {
        number = static_cast<int16_t>(-INTERNALNUMBER(name));
        return;
    }
    number = GETNAMENUMBER(name.data(), mode);
}

void RFAIL(int16_t number) {
    // Starting at 1 sends number 0 down the not-found path without asking the host.
    int16_t status = 1;
    if (number != 0) {
        HostFailureRecord rec;
        GETFAILUREDATA(number, rec);
        FTYPE = rec.type;
        FLAMBDA = rec.lambda;
        EFLAMBDA = rec.efLambda;
        FTAU = rec.tau;
        EFTAU = rec.efTau;
        FFREQ = rec.freq;
        EFFREQ = rec.efFreq;
        FTEST = rec.test;
        FQ = rec.q;
        EFQ = rec.efQ;
        FROMHOST(FCODE.data(), 4, rec.code, 5);
        status = rec.status;
    }
    FFOUND = true;
    FRELOK = true;
    if (status == 1) {
        WVERIFY("Event not found in database. Dummy data used");
        NORELIABILITY();
        EFTAU = EFLAMBDA = 1.0f;
        FFOUND = false;
        FRELOK = false;
    }
    // Codes 11 and 21 pass both this test and the next; 13 and 23 lose only the reliability
    // values, 12 and 22 only the error factors. FFOUND stays true for all six.
    if (status == 11 || status == 21 || status == 13 || status == 23) {
        FRELOK = false;
        NORELIABILITY();
    }
    if (status == 11 || status == 21 || status == 12 || status == 22)
        EFTAU = EFLAMBDA = EFFREQ = EFQ = 1.0f;
}

void READFAIL(const Name& name) {
    int16_t number = 0;
    FAILNO(name, number, 1);
    RFAIL(number);
}

void READFAIL(const char* text, int n) {
    Name name;
    // The length is capped because LKUPFAIL passes IDLEN + 1, counting its NUL.
    FROMHOST(name.data(), IDLEN, text, n < IDLEN ? n : IDLEN);
    READFAIL(name);
}

void LKUPFAIL(int16_t slot) {
    char text[IDLEN + 1];
    std::memcpy(text, SYMNAME(slot).data(), IDLEN);
    text[IDLEN] = '\0';
    READFAIL(text, IDLEN + 1);
}

}  // namespace ft
