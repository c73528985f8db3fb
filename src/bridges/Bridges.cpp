// Bridges to the host callbacks. Each callback is called from exactly one
// place here; answers are bounded to the buffers before the analysis sees them.
#include "bridges/Bridges.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "model/Pagelib.h"
#include "model/Tables.h"

namespace ft {

// Carries requests between the analysis and the host through one shared callback table, which
// starts empty, so a callback that is not set yields a fixed answer or no action instead of a call
// through null. Incoming lists are collected in zeroed temporary buffers, have their terminators
// forced and then pass through FILLINFO or FILLPAGE. Outgoing text and cut set addresses are
// handed over as they are.
Callbacks CALLBACKS{};

namespace {

constexpr int TI_IDS = MAXSIDER * (PAGESIZE + 1);
constexpr int TI_TOPS = MAXSIDER * (IDLEN + 1);
constexpr int RP_NAMES = ISBMX * (IDLEN + 1);

template <class T>
std::unique_ptr<T[]> obtain(std::size_t n) {
    // The nothrow form returns null when memory runs out, which callers must test; the trailing ()
    // zeroes the array, so slots the host leaves untouched read as empty.
    return std::unique_ptr<T[]>(new (std::nothrow) T[n]());
}

// Forces a NUL into the last byte of every slot of a text buffer.
void terminateSlots(char* buf, int slots, int width) {
    // Slots lie back to back: with width 17, slot 1 ends at index 16 and slot 2 at index 33.
    for (int i = 1; i <= slots; ++i) buf[i * width - 1] = '\0';
}

}  // namespace

void POLLCANCEL(int16_t& status) {
    // Overwrites status on each poll; the search and expansion loops stop on a negative value.
    status = CALLBACKS.checkCancel != nullptr ? CALLBACKS.checkCancel() : int16_t(0);
}

void SHOWPROGRESS(int16_t percent) {
    if (CALLBACKS.showProgress != nullptr) CALLBACKS.showProgress(percent);
}

void SHOWSTATUS(const char* text) {
    if (CALLBACKS.showStatus != nullptr) CALLBACKS.showStatus(text);
}

void WriteRtf(const char* text, int16_t newline, int16_t bold) {
    if (CALLBACKS.writeReportText == nullptr) return;
    if (bold != 0) CALLBACKS.writeReportText("{ \\b ");
    CALLBACKS.writeReportText(text);
    // Must depend on the same condition as the opening brace, or the RTF groups become unbalanced.
    if (bold != 0) CALLBACKS.writeReportText("} ");
    if (newline != 0) CALLBACKS.writeReportText("\\line ");
}

void WRITEMESSAGE(const char* text) {
    if (CALLBACKS.writeMessage != nullptr) CALLBACKS.writeMessage(text);
}

void BASEOPEN() { ReadTreeInfo(); }

void ReadTreeInfo() {
    auto ids = obtain<char>(TI_IDS);
    auto tops = obtain<char>(TI_TOPS);
    auto kinds = obtain<int16_t>(MAXSIDER);
    if (!ids || !tops || !kinds) {
        // Without buffers nothing can be read: no pages.
        NPAGES = 0;
        return;
    }
    // Stays 0 without a callback, so FILLINFO still runs and receives an empty list.
    int16_t count = 0;
    if (CALLBACKS.getTreeInfo != nullptr)
        CALLBACKS.getTreeInfo(&count, ids.get(), tops.get(), kinds.get());
    terminateSlots(ids.get(), MAXSIDER, PAGESIZE + 1);
    terminateSlots(tops.get(), MAXSIDER, IDLEN + 1);
    // A count outside the page list makes the list unreadable, not truncated.
    if (count < 0 || count > MAXSIDER) count = 0;
    // Kinds come before tops here, the reverse of the callback's order.
    FILLINFO(count, ids.get(), kinds.get(), tops.get());
}

void ReadPage(char* pageid, int16_t& status) {
    auto names = obtain<char>(RP_NAMES);
    auto tables = obtain<int16_t>(6 * ISBMX);
    if (!names || !tables || CALLBACKS.getPage == nullptr) {
        PAGERESET();
        status = 2;
        return;
    }
    // One block holds six columns of ISBMX entries each, so a single null test covers them all.
    int16_t* numbers = tables.get();
    int16_t* field2 = numbers + ISBMX;
    int16_t* field3 = field2 + ISBMX;
    int16_t* kinds = field3 + ISBMX;
    int16_t* outputs = kinds + ISBMX;
    int16_t* kvals = outputs + ISBMX;
    // The host reads exactly 4 characters; a NUL follows for safety.
    char id[PAGESIZE + 1];
    // Copies exactly PAGESIZE bytes, so pageid needs no terminator but must be at least that long.
    std::memcpy(id, pageid, PAGESIZE);
    id[PAGESIZE] = '\0';
    int16_t count = 0;
    CALLBACKS.getPage(id, &count, names.get(), numbers, field2, field3, kinds, outputs, kvals);
    terminateSlots(names.get(), ISBMX, IDLEN + 1);
    FILLPAGE(pageid, names.get(), status, count, numbers, field2, field3, kinds, outputs, kvals);
}

void GETFAILUREDATA(int16_t name, HostFailureRecord& rec) {
    rec = HostFailureRecord{};
    // Preset so that a missing callback, or one that leaves the status alone, reads as no record.
    rec.status = 1;
    if (CALLBACKS.getFailureData == nullptr) return;
    int16_t nm = name;
    CALLBACKS.getFailureData(&nm, &rec.type, &rec.lambda, &rec.efLambda, &rec.tau, &rec.efTau,
                             &rec.freq, &rec.efFreq, &rec.test, &rec.q, &rec.efQ, rec.code,
                             &rec.status);
    // Set before the loop, which changes only ASCII letters: "ab1" becomes "AB1".
    rec.code[4] = '\0';
    for (int i = 0; i < 4 && rec.code[i] != '\0'; ++i)
        if (rec.code[i] >= 'a' && rec.code[i] <= 'z') rec.code[i] = char(rec.code[i] - 'a' + 'A');
}

int16_t GETNAMENUMBER(const char* name16, int16_t mode) {
    if (CALLBACKS.getNameNumber == nullptr) return 0;
    char text[IDLEN + 2];
    std::memcpy(text, name16, IDLEN);
    // The name field carries no NUL, so the host gets its IDLEN characters plus one blank, then
    // the terminator.
    text[IDLEN] = ' ';
    text[IDLEN + 1] = '\0';
    return CALLBACKS.getNameNumber(text, mode);
}

void GETNAMETEXT(int16_t number, char out[17]) {
    // Clearing all 17 bytes first supplies the terminator; longer host text is cut at IDLEN
    // characters.
    std::memset(out, 0, 17);
    if (CALLBACKS.getNameText == nullptr) return;
    const char* text = CALLBACKS.getNameText(number);
    if (text == nullptr) return;
    for (int i = 0; i < IDLEN && text[i] != '\0'; ++i) out[i] = text[i];
}

// The record's addresses as the callbacks' arguments.
#define FT_RECORD_ARG(name, entries) r.name

void PUTCUTSETS(const CutSetRecord& r) {
    if (CALLBACKS.putCutSets == nullptr) return;
    // The list macro that declares the record's members also produces these arguments, which keeps
    // both in the same order.
    CALLBACKS.putCutSets(FT_CUTSET_RECORD(FT_RECORD_ARG, FT_LIST_SEP));
}

bool GETCUTSETS(const CutSetRecord& r) {
    if (CALLBACKS.getCutSets == nullptr) return false;
    // The record is const but its members are plain pointers, so the host can write through them;
    // true means only that the callback was called.
    CALLBACKS.getCutSets(FT_CUTSET_RECORD(FT_RECORD_ARG, FT_LIST_SEP));
    return true;
}

#undef FT_RECORD_ARG

void FormatReal(char* buffer, std::size_t size, const char* format, float value) {
    if (size == 0) return;
    std::snprintf(buffer, size, format, static_cast<double>(value));
}

void SortWords(uint32_t* table, int n) {
    // Unsigned order puts 0x80000000 after 0x7FFFFFFF; a count below 2 leaves the table untouched.
    if (n > 1) std::sort(table, table + n);
}

void DebugText(const char*, long, const char*) {}

}  // namespace ft
