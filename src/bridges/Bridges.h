// Bridges to the host callbacks: the only places the callbacks are called,
// plus the formatting and sorting helpers and the empty diagnostic hook.
#pragma once
#include <cstddef>
#include <cstdint>

#include "ftengine/ftengine.h"

namespace ft {

// The callback table, filled by cRegisterCallBacks.
using Callbacks = FtCallbacks;
extern Callbacks CALLBACKS;

// Cancellation poll: status = the host's answer (0 when no callback).
void POLLCANCEL(int16_t& status);
// Progress as a whole percentage.
void SHOWPROGRESS(int16_t percent);
// Status text, passed unchanged.
void SHOWSTATUS(const char* text);
// Report fragment: "{ \b " when bold, the text, "} " when bold, "\line " when newline.
void WriteRtf(const char* text, int16_t newline, int16_t bold);
// One message line.
void WRITEMESSAGE(const char* text);
// Reads the page list from the host into the page list tables (through FILLINFO).
void ReadTreeInfo();
// Opens the page base: the page list read anew (ReadTreeInfo).
void BASEOPEN();
// Reads one page into the (cleared) page cache through FILLPAGE; status 0, or 2
// for a page refused (50 or more symbols, a malformed answer, no buffers).
void ReadPage(char* pageid, int16_t& status);

// The failure-data record as the host fills it.
struct HostFailureRecord {
    int16_t type;
    float lambda, efLambda, tau, efTau, freq, efFreq, test, q, efQ;
    char code[5];
    int16_t status;
};
// Asks the host for the record of name number `name`; the code is upper-cased.
// Without a callback the lookup status is 1 (no record).
void GETFAILUREDATA(int16_t name, HostFailureRecord& rec);
// The host's number of a 16-character name field (mode 0 gate, 1 basic event).
int16_t GETNAMENUMBER(const char* name16, int16_t mode);
// The host's text of a name number into out (17 characters, NUL-terminated).
void GETNAMETEXT(int16_t number, char out[17]);

// The 17 addresses of the cut set record.
struct CutSetRecord {
#define FT_RECORD_MEMBER(name, entries) int16_t* name;
    FT_CUTSET_RECORD(FT_RECORD_MEMBER, )
#undef FT_RECORD_MEMBER
};
// Hands the record to the host (PutCutSets); nothing without a callback.
void PUTCUTSETS(const CutSetRecord& r);
// Asks the host to fill the record (GetCutSets); false without a callback.
bool GETCUTSETS(const CutSetRecord& r);

// Writes value (widened to 8 bytes) formatted by a printf-style format.
void FormatReal(char* buffer, std::size_t size, const char* format, float value);
// Sorts the first n 32-bit entries ascending, compared as unsigned.
void SortWords(uint32_t* table, int n);
// Diagnostic hook: discards what it is given.
void DebugText(const char* text, long number = 0, const char* text2 = nullptr);

}  // namespace ft
