// The test host: each callback records its call and forwards to the reference
// host; hostile answers that only tests need are applied on top.
#include "TestHost.h"

#include <algorithm>
#include <cstring>

#include "ftengine/ftengine.h"

namespace th {

namespace {

// Plain C callbacks get no context pointer, so they share this one object. A test fills `pages`,
// `names` or `failures`; a callback records its call, copies what it needs into the reference
// host, forwards through ref() and then adjusts the answer or copies new names back.
Host theHost;

const fth::Host::Callbacks& ref() { return fth::Host::callbacks(); }

// Stops at the first NUL or after max bytes, so a text without a terminator can still be recorded;
// null gives an empty string.
std::string rawText(const char* p, std::size_t max) {
    if (p == nullptr) return std::string();
    std::size_t n = 0;
    while (n < max && p[n] != '\0') ++n;
    return std::string(p, n);
}

// Writes to theHost, whichever Host object's sink calls it, so the record keeps a single order
// across all callbacks.
void rec(const char* fn, std::vector<std::string> args = {}) {
    theHost.calls.push_back(Call{fn, std::move(args)});
}

void FT_CALL cbSpare(int32_t v) {
    rec("SpareCallback", {std::to_string(v)});
    ref().spare(v);
}

// The drawing is synced before forwarding, otherwise the reference host would answer from the
// pages of the previous hand-over.
void FT_CALL cbGetTreeInfo(int16_t* count, char* ids, char* tops, int16_t* kinds) {
    rec("GetTreeInfo");
    theHost.syncPages();
    ref().getTreeInfo(count, ids, tops, kinds);
    // The whole list is counted, also beyond the 200 entries written.
    *count = static_cast<int16_t>(theHost.pages.size());
}

void FT_CALL cbGetPage(const char* id, int16_t* count, char* names, int16_t* numbers,
                       int16_t* field2, int16_t* field3, int16_t* kinds, int16_t* outputs,
                       int16_t* kvals) {
    // Takes exactly four bytes, including any padding or NUL, so the caller's id must have four
    // readable bytes.
    rec("GetPage", {std::string(id, 4)});
    theHost.syncPages();
    ref().getPage(id, count, names, numbers, field2, field3, kinds, outputs, kvals);
    // Here the id ends at a NUL or after four bytes. If no page matches, the forwarded answer
    // stands unchanged.
    const fth::Page* served = theHost.drawing.page(std::string(id, strnlen(id, 4)));
    if (served == nullptr) return;
    // The offset of the served page in the drawing is also its index in `pages`, because
    // syncPages() keeps both lists parallel.
    const Page& p = theHost.pages[served - theHost.drawing.pages.data()];
    // -32768 marks an unset override; any other value, also a negative one, replaces the count
    // while the arrays stay as filled.
    if (p.countOverride != -32768) *count = p.countOverride;
    // Names longer than 16 characters go out raw: 17 bytes without a NUL.
    const std::size_t n = std::min<std::size_t>(p.syms.size(), 50);
    // Names sit in 17-byte slots, so symbol 2 starts at byte 34. A name over 16 characters has at
    // least the 17 bytes copied here.
    for (std::size_t i = 0; i < n; ++i)
        if (p.syms[i].name.size() > 16) std::memcpy(names + 17 * i, p.syms[i].name.data(), 17);
}

// Only the names need syncing: `failures` is a reference to the drawing's own events, so a test's
// edits there are already in place.
void FT_CALL cbGetFailureData(const int16_t* name, int16_t* type, float* lambda, float* efl,
                              float* tau, float* eft, float* freq, float* eff, float* test,
                              float* q, float* efq, char* code, int16_t* status) {
    rec("GetFailureData", {std::to_string(*name)});
    theHost.syncNames(*name);
    ref().getFailureData(name, type, lambda, efl, tau, eft, freq, eff, test, q, efq, code, status);
}

int16_t FT_CALL cbGetNameNumber(const char* name, int16_t mode) {
    rec("GetNameNumber", {rawText(name, 64), std::to_string(mode)});
    // A null name can't become a std::string, so it skips the sync and is forwarded as it came.
    if (name != nullptr) theHost.syncNames(std::string(name));
    int16_t n = ref().getNameNumber(name, mode);
    // Must follow the look-up: if a newly assigned number were not copied back, the next sync
    // would see different lengths and overwrite the table with the shorter list.
    theHost.mirrorNames();
    return n;
}

const char* FT_CALL cbGetNameText(int16_t number) {
    rec("GetNameText", {std::to_string(number)});
    theHost.syncNames(number);
    return ref().getNameText(number);
}

void FT_CALL cbGetCutSets(int16_t* a, int16_t* b, int16_t* c, int16_t* d, int16_t* e, int16_t* f,
                          int16_t* g, int16_t* h, int16_t* i, int16_t* j, int16_t* k, int16_t* l,
                          int16_t* m, int16_t* n, int16_t* o, int16_t* p, int16_t* q) {
    rec("GetCutSets");
    // The record goes back as it stands, also one a test set up without a PutCutSets.
    const bool had = theHost.haveStored;
    // Raised just for the forwarded call and then put back, so a test reading haveStored sees the
    // same value as before.
    theHost.haveStored = true;
    ref().getCutSets(a, b, c, d, e, f, g, h, i, j, k, l, m, n, o, p, q);
    theHost.haveStored = had;
}

void FT_CALL cbPutCutSets(int16_t* a, int16_t* b, int16_t* c, int16_t* d, int16_t* e, int16_t* f,
                          int16_t* g, int16_t* h, int16_t* i, int16_t* j, int16_t* k, int16_t* l,
                          int16_t* m, int16_t* n, int16_t* o, int16_t* p, int16_t* q) {
    rec("PutCutSets");
    ref().putCutSets(a, b, c, d, e, f, g, h, i, j, k, l, m, n, o, p, q);
}

// A template because each callback has its own pointer type. Positions run from 1 to 13, so
// nullSlot 0 matches none and everything is registered.
template <class F>
F slot(int nullSlot, int n, F f) {
    return nullSlot == n ? nullptr : f;
}

}  // namespace

// All tests in the program share this object, so what one leaves behind stays until reset().
Host& host() { return theHost; }

Host::Host() { connectSinks(); }

// CheckCancel answers from the script; the text and progress callbacks of the
// reference host feed the record.
void Host::connectSinks() {
    gateRecords = false;  // only `failures` answers GetFailureData
    // The lambda holds `this`, which works because Host can't be copied. With cancelAnswers {0, 1}
    // and cancelDefault 0, the calls return 0, 1, 0, 0 and so on; the counter advances even when
    // recording is off.
    onCheckCancel = [this] {
        int i = cancelCalls++;
        if (recordCancel) rec("CheckCancel");
        if (i < static_cast<int>(cancelAnswers.size())) return cancelAnswers[i];
        return cancelDefault;
    };
    onProgress = [this](int percent) {
        if (recordProgress) rec("ShowProgress", {std::to_string(percent)});
    };
    // The text goes in as the first argument, which is the one texts() and so messages() and
    // report() return.
    onStatus = [](const std::string& s) { rec("ShowStatus", {s}); };
    onReport = [](const std::string& s) { rec("WriteReportText", {s}); };
    onMessage = [](const std::string& s) { rec("WriteMessage", {s}); };
}

std::string Host::trim(const std::string& s) { return fth::trimRight(s); }

void Host::reset() {
    // Assigns the base part in place, so the `failures` reference into its drawing stays valid.
    // The members added by this class are not touched and are cleared one by one below.
    static_cast<fth::Host&>(*this) = fth::Host();
    pages.clear();
    names.clear();
    cancelAnswers.clear();
    cancelDefault = 0;
    cancelCalls = 0;
    calls.clear();
    recordCancel = false;
    recordProgress = true;
    // The base assignment has replaced the sinks and gateRecords, so they must be set again after
    // it.
    connectSinks();
}

void Host::install(int nullSlot) {
    fth::Host::install(nullptr);  // current host of the callbacks
    const fth::Host::Callbacks& r = ref();
    // Slots 1 to 5 go straight to the reference host, whose sinks do the recording; slots 6 to 13
    // go through the wrappers above. install(8), for example, registers all but GetPage.
    cRegisterCallBacks(slot(nullSlot, 1, r.checkCancel), slot(nullSlot, 2, r.showProgress),
                       slot(nullSlot, 3, r.showStatus), slot(nullSlot, 4, r.writeReportText),
                       slot(nullSlot, 5, r.writeMessage), slot(nullSlot, 6, &cbSpare),
                       slot(nullSlot, 7, &cbGetTreeInfo), slot(nullSlot, 8, &cbGetPage),
                       slot(nullSlot, 9, &cbGetFailureData), slot(nullSlot, 10, &cbGetNameNumber),
                       slot(nullSlot, 11, &cbGetNameText), slot(nullSlot, 12, &cbGetCutSets),
                       slot(nullSlot, 13, &cbPutCutSets));
}

// The reference returned lasts until the next addPage(), which may move the vector's elements.
Page& Host::addPage(const std::string& id, const std::string& top, char topKind) {
    Page p;
    p.id = id;
    p.top = top;
    p.topKind = topKind;
    pages.push_back(p);
    return pages.back();
}

void Host::syncPages() {
    std::vector<fth::Page>& out = drawing.pages;
    // Resizing drops surplus pages and keeps index i the same in both lists, which cbGetPage
    // relies on.
    out.resize(pages.size());
    for (std::size_t i = 0; i < pages.size(); ++i) {
        const Page& p = pages[i];
        fth::Page& q = out[i];
        q.id = p.id;
        q.topOverride = p.top;
        q.topKindOverride = p.topKind;
        q.symbols.resize(p.syms.size());
        for (std::size_t j = 0; j < p.syms.size(); ++j) {
            const Sym& s = p.syms[j];
            fth::Symbol& t = q.symbols[j];
            t.number = s.num;
            t.kind = s.kind;
            t.name = s.name;
            t.output = s.output;
            t.k = s.k;
            t.field2 = s.f2;
            t.field3 = s.f3;
        }
    }
    // Comes after the copy loop, so the change is announced only once the whole drawing is in
    // place.
    drawingChanged();
}

void Host::syncNames(int16_t number) {
    // Compares the lengths and the one entry asked for, not the whole list. With names {A, B} and
    // a table {A, C}, number 2 triggers the takeover and number 1 does not. The range test comes
    // before the indexing; number 0 checks the length alone.
    if (names.size() != table().all().size() ||
        (number >= 1 && static_cast<std::size_t>(number) <= names.size() &&
         names[number - 1] != table().text(number)))
        table().assign(names);
}

void Host::syncNames(const std::string& name) {
    // Evens out the lengths first, so that a number found below is also a valid index into
    // `names`.
    syncNames(int16_t(0));
    // A found number must still carry the name; an unknown name must not be in the list.
    const std::string t = trim(name);
    const int16_t n = table().find(t);
    // If entry 1 was edited from A to B, looking up A finds number 1 but names[0] is B, and
    // looking up B finds 0 although the list has it; both cases reload the table.
    if (n != 0 ? names[n - 1] != t : std::find(names.begin(), names.end(), t) != names.end())
        table().assign(names);
}

void Host::mirrorNames() {
    const std::vector<std::string>& all = table().all();
    // Appends only the tail: with 2 names and 3 in the table, the third is added. The min() keeps
    // the start within the table when `names` is longer, and then nothing is added.
    names.insert(names.end(), all.begin() + std::min(names.size(), all.size()), all.end());
}

// Follows the same sync, look-up and mirror order as cbGetNameNumber, but leaves no entry in the
// record.
int16_t Host::number(const std::string& name) {
    syncNames(name);
    int16_t n = table().number(name);
    mirrorNames();
    return n;
}

const std::string& Host::nameOf(int16_t number) const {
    Host& self = const_cast<Host&>(*this);  // the table may have to follow `names`
    self.syncNames(number);
    // The reference points into the table, which a later sync may reassign.
    return self.table().text(number);
}

// A call without arguments yields an empty string, so the result has as many entries as count()
// reports for that name.
std::vector<std::string> Host::texts(const std::string& fn) const {
    std::vector<std::string> out;
    for (const Call& c : calls)
        if (c.fn == fn) out.push_back(c.args.empty() ? std::string() : c.args[0]);
    return out;
}

// CheckCancel appears here only while recordCancel is on; cancelCalls counts it either way.
int Host::count(const std::string& fn) const {
    return static_cast<int>(std::count_if(calls.begin(), calls.end(),
                                          [&](const Call& c) { return c.fn == fn; }));
}

}  // namespace th
