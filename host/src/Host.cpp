// The 13 callbacks over the current host's drawing, failure database, name
// table and cut set storage; cancellation flag and output sinks.
#include "fthost/Host.h"

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstring>

namespace fth {

namespace {

// Answers the engine's calls from whichever Host was installed last. The callbacks take no context
// argument, so gCurrent carries the host to them; with no host they give empty or neutral answers.
// After install() sets it, pages, failure data and names are read from that host, and cut sets are
// put into its record and read back from there. Names cross the boundary as int16 numbers handed
// out by NameTable, where 0 means no name. The cancel flag belongs to the process, not to a host,
// so it outlives a change of host.
Host* gCurrent = nullptr;
// Written from the SIGINT handler, hence volatile sig_atomic_t: a type that may be set there and
// polled by normal code.
volatile std::sig_atomic_t gCancel = 0;

// Copies at most `width` characters of s into dst and ends it with a NUL.
void putText(char* dst, const std::string& s, size_t width) {
    // dst needs width + 1 bytes, since the NUL comes after the text. That is why the callers step
    // by 5 for 4 characters and by 17 for 16.
    size_t n = std::min(s.size(), width);
    std::memcpy(dst, s.data(), n);
    dst[n] = '\0';
}

// onPoll runs first, so a cancel it requests is seen in this same call. If onCheckCancel is set,
// its answer replaces the flag and gCancel is not consulted.
int16_t FT_CALL cbCheckCancel() {
    Host* h = gCurrent;
    if (h && h->onPoll) h->onPoll();
    if (h && h->onCheckCancel) return h->onCheckCancel();
    return gCancel ? Host::kCancelAnswer : 0;
}

void FT_CALL cbShowProgress(int16_t percent) {
    if (gCurrent && gCurrent->onProgress) gCurrent->onProgress(percent);
}

// A null text becomes "" before it reaches the sink; the report and message callbacks do the same.
void FT_CALL cbShowStatus(const char* text) {
    if (gCurrent && gCurrent->onStatus) gCurrent->onStatus(text ? text : "");
}

void FT_CALL cbWriteReportText(const char* text) {
    if (gCurrent && gCurrent->onReport) gCurrent->onReport(text ? text : "");
}

void FT_CALL cbWriteMessage(const char* text) {
    if (gCurrent && gCurrent->onMessage) gCurrent->onMessage(text ? text : "");
}

// Does nothing, but holds its position in the callback table.
void FT_CALL cbSpare(int32_t) {}

// The three arrays need room for 200 pages: 5 bytes per id, 17 per top name. The count is 0 until
// the arrays are filled, so a call without a host reports no pages.
void FT_CALL cbGetTreeInfo(int16_t* count, char* ids, char* tops, int16_t* kinds) {
    *count = 0;
    if (!gCurrent) return;
    const Drawing& d = gCurrent->drawing;
    int16_t n = static_cast<int16_t>(std::min<size_t>(d.pages.size(), 200));
    for (int16_t i = 0; i < n; ++i) {
        // Sent as its character code, so a page whose topName() leaves it alone reports 71, the
        // code of 'G'.
        char kind = 'G';
        std::string top = d.pages[i].topName(&kind);
        putText(ids + 5 * i, d.pages[i].id, 4);
        putText(tops + 17 * i, top, 16);
        kinds[i] = static_cast<int16_t>(kind);
    }
    *count = n;
}

void FT_CALL cbGetPage(const char* pageId, int16_t* count, char* names, int16_t* numbers,
                       int16_t* field2, int16_t* field3, int16_t* kinds, int16_t* outputs,
                       int16_t* kvals) {
    *count = 0;
    if (!gCurrent || !pageId) return;
    // strnlen stops after 4 characters, so an id filling its whole field needs no NUL.
    std::string id(pageId, strnlen(pageId, 4));
    const Page* p = gCurrent->drawing.page(id);
    if (!p) return;
    // The engine's buffers hold 50 symbols: never write more; a larger count
    // is still reported so that the engine refuses the page.
    size_t n = std::min<size_t>(p->symbols.size(), 50);
    for (size_t i = 0; i < n; ++i) {
        const Symbol& s = p->symbols[i];
        putText(names + 17 * i, s.name, 16);
        numbers[i] = s.number;
        field2[i] = s.field2;
        field3[i] = s.field3;
        kinds[i] = s.kind;
        outputs[i] = s.output;
        kvals[i] = s.k;
    }
    *count = static_cast<int16_t>(std::min<size_t>(p->symbols.size(), 32767));
}

// Status 1 is the answer for an unknown number or a name without a record; then only status and
// code have been written and the other outputs keep what the caller had in them. A gate answers
// 11, with -1 as its values and 1 as its factors, provided gateRecords is on.
void FT_CALL cbGetFailureData(const int16_t* name, int16_t* type, float* lambda, float* efLambda,
                              float* tau, float* efTau, float* freq, float* efFreq,
                              float* testInterval, float* q, float* efQ, char* code,
                              int16_t* status) {
    *status = 1;
    code[0] = '\0';
    if (!gCurrent || !name) return;
    const std::string& text = gCurrent->names.text(*name);
    if (text.empty()) return;
    auto it = gCurrent->drawing.events.find(text);
    if (it == gCurrent->drawing.events.end()) {
        if (gCurrent->gateRecords && gCurrent->isGate(text)) {
            // A gate: known to the database, without reliability or uncertainty data.
            *type = MRepairable;
            *lambda = *tau = *freq = *testInterval = *q = -1.0f;
            *efLambda = *efTau = *efFreq = *efQ = 1.0f;
            putText(code, "", 4);
            *status = 11;
        }
        return;
    }
    const Failure& f = it->second;
    *type = f.type;
    *lambda = f.lambda;
    *efLambda = f.efLambda;
    *tau = f.tau;
    *efTau = f.efTau;
    *freq = f.freq;
    *efFreq = f.efFreq;
    *testInterval = f.test;
    *q = f.q;
    *efQ = f.efQ;
    putText(code, f.code, 4);
    *status = f.status;
}

// Unknown names are added, so asking for a number can grow the table. 0 means no host, a null name
// or a full table.
int16_t FT_CALL cbGetNameNumber(const char* name, int16_t) {
    if (!gCurrent || !name) return 0;
    return gCurrent->names.number(name);
}

// The pointer leads into the table's own string, so it may stop being valid once names are added
// or replaced.
const char* FT_CALL cbGetNameText(int16_t number) {
    static const char empty[1] = {0};
    if (!gCurrent) return empty;
    const std::string& s = gCurrent->names.text(number);
    return s.empty() ? empty : s.c_str();
}

// One field of the cut set record between the engine's addresses and the
// stored copy: a count, or a table of the stored table's length.
void copyIn(int16_t& dst, const int16_t* src) { dst = *src; }
// The length comes from dst, so the stored vectors must already have their full size and the
// caller's table at least as many entries.
void copyIn(std::vector<int16_t>& dst, const int16_t* src) {
    std::copy(src, src + dst.size(), dst.begin());
}
void copyOut(int16_t src, int16_t* dst) { *dst = src; }
void copyOut(const std::vector<int16_t>& src, int16_t* dst) {
    std::copy(src.begin(), src.end(), dst);
}
// The parameter and the record field must share one name; overload choice then picks the single
// value or the table copy.
#define FTH_COPY_IN(name, entries) copyIn(r.name, name);
#define FTH_COPY_OUT(name, entries) copyOut(r.name, name);

void FT_CALL cbPutCutSets(FT_CUTSET_RECORD(FT_CUTSET_PARAM, FT_LIST_SEP)) {
    if (!gCurrent) return;
    CutSetRecord& r = gCurrent->stored;
    // Expands to one copy per field of the record list, with no separator because each copy ends
    // in its own semicolon.
    FT_CUTSET_RECORD(FTH_COPY_IN, )
    gCurrent->haveStored = true;
    ++gCurrent->putCount;
}

void FT_CALL cbGetCutSets(FT_CUTSET_RECORD(FT_CUTSET_PARAM, FT_LIST_SEP)) {
    // Nothing stored: an empty store (no cut sets, no modules, no nodes).
    static const CutSetRecord empty = [] {
        // These three are next free positions counted from 1, so 1 means nothing is used.
        CutSetRecord r;
        r.ntree = 1;
        r.nextmod = 1;
        r.nextnode = 1;
        return r;
    }();
    const CutSetRecord& r = gCurrent && gCurrent->haveStored ? gCurrent->stored : empty;
    FT_CUTSET_RECORD(FTH_COPY_OUT, )
}
#undef FTH_COPY_IN
#undef FTH_COPY_OUT

}  // namespace

// ---- name table ----

namespace {
// The name without the blanks and control characters after it (trimRight).
std::string_view trimmed(std::string_view s) {
    // Compared as unsigned, so UTF-8 bytes above 127 are kept. A name of blanks alone becomes
    // empty.
    size_t n = s.size();
    while (n > 0 && (static_cast<unsigned char>(s[n - 1]) <= ' ')) --n;
    return s.substr(0, n);
}
}  // namespace

uint64_t NameTable::hashOf(std::string_view s) {
    // The length is in the seed, so a short tail padded with zeros differs from a longer one that
    // really ends in zero bytes. An 11 character name is mixed as one 8 byte word and a 3 byte
    // tail.
    uint64_t h = 0x9E3779B97F4A7C15ull ^ s.size();
    size_t i = 0;
    for (; i + 8 <= s.size(); i += 8) {
        uint64_t w;
        std::memcpy(&w, s.data() + i, 8);
        h = (h ^ w) * 0xBF58476D1CE4E5B9ull;
        h ^= h >> 31;
    }
    if (i < s.size()) {
        uint64_t w = 0;
        std::memcpy(&w, s.data() + i, s.size() - i);
        h = (h ^ w) * 0x94D049BB133111EBull;
        h ^= h >> 29;
    }
    h = (h ^ (h >> 32)) * 0xD6E8FEB86659FD93ull;
    return h ^ (h >> 32);
}

// Linear probing: the low hash bits choose the first slot, the high 32 bits are a tag that spares
// most string comparisons. Number 0 marks a free slot and ends the search; insert() keeps at least
// half the slots free, so one is always met.
int16_t NameTable::lookup(std::string_view key, uint64_t h) const {
    if (slots_.empty()) return 0;
    const size_t mask = slots_.size() - 1;
    const uint32_t tag = uint32_t(h >> 32);
    for (size_t i = size_t(h) & mask; slots_[i].number != 0; i = (i + 1) & mask) {
        const Slot& s = slots_[i];
        if (s.tag == tag && names_[size_t(s.number) - 1] == key) return s.number;
    }
    return 0;
}

void NameTable::insert(int16_t number, uint64_t h) {
    // Keeps the table at most half full and its size a power of two, which the mask relies on. The
    // first name makes 64 slots, the 33rd makes 128 because 66 > 64. The names placed again fill
    // at most a quarter, so the inner calls do not grow it further.
    if (2 * (used_ + 1) > slots_.size()) {
        // Twice the slots, every name placed again.
        std::vector<Slot> old;
        old.swap(slots_);
        slots_.assign(std::max<size_t>(64, 2 * old.size()), Slot{});
        used_ = 0;
        for (const Slot& s : old)
            if (s.number != 0) insert(s.number, hashOf(names_[size_t(s.number) - 1]));
    }
    const size_t mask = slots_.size() - 1;
    size_t i = size_t(h) & mask;
    while (slots_[i].number != 0) i = (i + 1) & mask;
    slots_[i] = Slot{uint32_t(h >> 32), number};
    ++used_;
}

int16_t NameTable::find(std::string_view name) const {
    const std::string_view key = trimmed(name);
    return lookup(key, hashOf(key));
}

int16_t NameTable::number(std::string_view name) {
    const std::string_view key = trimmed(name);
    const uint64_t h = hashOf(key);
    if (int16_t n = lookup(key, h)) return n;
    // Numbers are int16, so 32767 names is the limit; known names are still found when it is
    // reached.
    if (names_.size() >= 32767) return 0;
    // Number n lives at names_[n - 1], so the new size is the new number. The name is stored
    // before insert(), which indexes by that number.
    names_.emplace_back(key);
    insert(static_cast<int16_t>(names_.size()), h);
    return static_cast<int16_t>(names_.size());
}

void NameTable::assign(std::vector<std::string> names) {
    names_ = std::move(names);
    slots_.clear();
    used_ = 0;
    for (size_t i = 0; i < names_.size() && i < 32767; ++i) {
        // The first of equal names keeps its number.
        const uint64_t h = hashOf(names_[i]);
        if (lookup(names_[i], h) == 0) insert(static_cast<int16_t>(i + 1), h);
    }
}

const std::string& NameTable::text(int16_t number) const {
    static const std::string none;
    if (number < 1 || static_cast<size_t>(number) > names_.size()) return none;
    return names_[number - 1];
}

// ---- cut set record ----

std::string CutSetRecord::check() const {
    auto bad = [](const char* what) { return std::string(what); };
    // The counts come first because they bound the indexes used in the loops below.
    if (ncutset < 0 || ncutset > 5499) return bad("number of cut sets outside 0..5499");
    if (ntree < 1 || ntree > kTree) return bad("tree position outside 1..32000");
    if (ngate < 0 || ngate > kNames) return bad("number of gates outside 0..1000");
    if (nbasic < 0 || nbasic > kNames) return bad("number of basic events outside 0..1000");
    if (nextmod < 1 || nextmod > kMods + 1) return bad("number of modules outside 0..100");
    if (nextnode < 1 || nextnode > kNodes + 1) return bad("number of module nodes outside 0..1000");
    for (int c = 1; c <= ncutset; ++c) {
        // Cut set c is a pair, first position and length, counted from 1. First 5 and length 3 use
        // positions 5 to 7 and need ntree of at least 8.
        int first = gatepos[2 * (c - 1)], len = gatepos[2 * (c - 1) + 1];
        if (first < 1 || len < 0 || first + len > ntree) return bad("cut set outside the stored codes");
        for (int i = 0; i < len; ++i) {
            int code = tree[first - 1 + i];
            bool event = code >= 1 && code <= nbasic;
            // Code 10003 is module 3 and needs nextmod of at least 4.
            bool module = code > 10000 && code < 10000 + nextmod;
            if (!event && !module) return bad("cut set code names no event or module");
        }
    }
    for (int m = 1; m < nextmod; ++m)
        if (modhead[m - 1] < 0 || modhead[m - 1] >= nextnode) return bad("module root outside the nodes");
    for (int n = 1; n < nextnode; ++n) {
        int type = nodetype[n - 1], down = nodedown[n - 1], next = nodenext[n - 1];
        if (next < 0 || next >= nextnode) return bad("module node link outside the nodes");
        // For type 2, down is an event number and must name one; for other types it is a node,
        // where 0 is allowed.
        if (type == 2 ? (down < 1 || down > nbasic) : (down < 0 || down >= nextnode))
            return bad("module node names no event or node");
    }
    return "";
}

// Expects c in 1..ncutset and a record that passed check(), since nothing is tested here. First 5
// and length 3 copy tree[4] to tree[6]; length 0 gives an empty vector.
std::vector<int16_t> CutSetRecord::cutSet(int c) const {
    int first = gatepos[2 * (c - 1)], len = gatepos[2 * (c - 1) + 1];
    return std::vector<int16_t>(tree.begin() + (first - 1), tree.begin() + (first - 1 + len));
}

// ---- host ----

Host* Host::current() { return gCurrent; }

void Host::registerWith(RegisterFn reg) {
    // Order matters: several callbacks share a signature, so the compiler would accept a swapped
    // pair. callbacks() lists the same set.
    reg(cbCheckCancel, cbShowProgress, cbShowStatus, cbWriteReportText, cbWriteMessage, cbSpare,
        cbGetTreeInfo, cbGetPage, cbGetFailureData, cbGetNameNumber, cbGetNameText, cbGetCutSets,
        cbPutCutSets);
}

// The sorted name list is built on the first call after install(), so later changes to the drawing
// are not seen until the next install(). Kinds 0 and 3 to 6 and connectors are left out.
bool Host::isGate(const std::string& name) {
    if (!gatesIndexed_) {
        gateNames_.clear();
        for (const Page& p : drawing.pages)
            for (const Symbol& s : p.symbols)
                if (!(s.kind >= 3 && s.kind <= 6) && s.kind != KConnector && s.kind != 0)
                    gateNames_.push_back(trimRight(s.name));
        std::sort(gateNames_.begin(), gateNames_.end());
        gatesIndexed_ = true;
    }
    return std::binary_search(gateNames_.begin(), gateNames_.end(), trimRight(name));
}

// Keeps a plain pointer to this host, which must stay alive while callbacks can arrive. It is set
// before registering, so a callback made during registration already finds it. A null reg just
// switches hosts.
void Host::install(RegisterFn reg) {
    gatesIndexed_ = false;
    gCurrent = this;
    if (reg) registerWith(reg);
}

FtCheckCancel Host::checkCancelFn() { return cbCheckCancel; }

const Host::Callbacks& Host::callbacks() {
    static const Callbacks c{cbCheckCancel, cbShowProgress, cbShowStatus, cbWriteReportText, cbWriteMessage,
                             cbSpare, cbGetTreeInfo, cbGetPage, cbGetFailureData, cbGetNameNumber,
                             cbGetNameText, cbGetCutSets, cbPutCutSets};
    return c;
}

// Stays set until clearCancel(); install() does not reset it.
void Host::requestCancel() { gCancel = 1; }
bool Host::cancelRequested() { return gCancel != 0; }
void Host::clearCancel() { gCancel = 0; }

namespace {
void onInterrupt(int) {
    gCancel = 1;
    std::signal(SIGINT, SIG_DFL);  // a second Ctrl-C ends the process at once
}
}  // namespace

// Holds for one Ctrl-C, because the handler restores the default; call it again to catch another.
void Host::catchInterrupt() { std::signal(SIGINT, onInterrupt); }

}  // namespace fth
