// Failure-data lookup: name numbers from the host, and the process-wide
// failure-data record of the event looked up last, completed with dummy values.
#pragma once
#include <array>
#include <cstdint>

#include "model/Tables.h"

namespace ft {

// The failure-data record, overwritten by every lookup (RFAIL).
extern int16_t FTYPE;     // 1 house, 2 frequency, 3 probability, 4 tested, 5 repairable, 6 non-repairable
extern float FLAMBDA;     // failure rate
extern float EFLAMBDA;    // its error factor
extern float FTAU;        // mean down time (type 5), duration (type 4)
extern float EFTAU;       // its error factor
extern float FFREQ;       // frequency (type 2)
extern float EFFREQ;      // its error factor
extern float FTEST;       // test interval (type 4)
extern float FQ;          // fixed probability (type 3)
extern float EFQ;         // its error factor
extern std::array<char, 4> FCODE;  // record code, upper case; house event false when FCODE[1] == 'F'
extern bool FFOUND;       // a record was found
extern bool FRELOK;       // the record holds reliability data

// The name number of a 16-character name (mode 0 gate, 1 basic event). Internal
// gate names ("@", character 254, digits) give minus their number in mode 0
// without asking the host.
void FAILNO(const Name& name, int16_t& number, int16_t mode);
// Fills the record for name number `number` (0: no record); a missing record
// logs "Event not found in database. Dummy data used" and gives a dummy type-5
// record with rate and down time -1.0.
void RFAIL(int16_t number);
// FAILNO in mode 1, then RFAIL.
void READFAIL(const Name& name);
// READFAIL of a text of n characters (at most 16 are used; a NUL ends it early).
void READFAIL(const char* text, int n);
// READFAIL of the name of page-cache slot `slot`, always as a basic-event name.
void LKUPFAIL(int16_t slot);

}  // namespace ft
