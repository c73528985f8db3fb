// The test host: 13 callbacks over an in-memory drawing and failure database,
// recording every call and its arguments in order.
#include "TestHost.h"

#include <algorithm>
#include <cstring>

#include "ftengine/ftengine.h"

namespace th {

namespace {

Host theHost;

std::string rawText(const char* p, std::size_t max) {
    if (p == nullptr) return std::string();
    std::size_t n = 0;
    while (n < max && p[n] != '\0') ++n;
    return std::string(p, n);
}

void rec(const char* fn, std::vector<std::string> args = {}) {
    theHost.calls.push_back(Call{fn, std::move(args)});
}

bool sameId(const std::string& a, const char* b4) {
    std::string x = Host::trim(rawText(b4, 4));
    return Host::trim(a.substr(0, std::min<std::size_t>(a.size(), 4))) == x;
}

int16_t FT_CALL cbCheckCancel() {
    int i = theHost.cancelCalls++;
    if (theHost.recordCancel) rec("CheckCancel");
    if (i < static_cast<int>(theHost.cancelAnswers.size())) return theHost.cancelAnswers[i];
    return theHost.cancelDefault;
}

void FT_CALL cbShowProgress(int16_t percent) {
    if (theHost.recordProgress) rec("ShowProgress", {std::to_string(percent)});
}

void FT_CALL cbShowStatus(const char* text) { rec("ShowStatus", {rawText(text, 100000)}); }

void FT_CALL cbWriteReportText(const char* text) { rec("WriteReportText", {rawText(text, 100000)}); }

void FT_CALL cbWriteMessage(const char* text) { rec("WriteMessage", {rawText(text, 100000)}); }

void FT_CALL cbSpare(int32_t v) { rec("SpareCallback", {std::to_string(v)}); }

void FT_CALL cbGetTreeInfo(int16_t* count, char* ids, char* tops, int16_t* kinds) {
    rec("GetTreeInfo");
    int n = std::min<int>(static_cast<int>(theHost.pages.size()), 200);
    *count = static_cast<int16_t>(theHost.pages.size());
    for (int i = 0; i < n; ++i) {
        const Page& p = theHost.pages[i];
        std::string id = p.id.substr(0, std::min<std::size_t>(p.id.size(), 4));
        std::memcpy(ids + 5 * i, id.c_str(), id.size() + 1);
        std::string top = p.top.substr(0, std::min<std::size_t>(p.top.size(), 16));
        std::memcpy(tops + 17 * i, top.c_str(), top.size() + 1);
        kinds[i] = static_cast<int16_t>(static_cast<unsigned char>(p.topKind));
    }
}

void FT_CALL cbGetPage(const char* id, int16_t* count, char* names, int16_t* numbers,
                       int16_t* field2, int16_t* field3, int16_t* kinds, int16_t* outputs,
                       int16_t* kvals) {
    rec("GetPage", {std::string(id, 4)});
    *count = 0;
    for (const Page& p : theHost.pages) {
        if (!sameId(p.id, id)) continue;
        int n = std::min<int>(static_cast<int>(p.syms.size()), 50);
        *count = p.countOverride != -32768 ? p.countOverride : static_cast<int16_t>(p.syms.size());
        for (int i = 0; i < n; ++i) {
            const Sym& s = p.syms[i];
            std::size_t l = std::min<std::size_t>(s.name.size(), 17);
            std::memcpy(names + 17 * i, s.name.data(), l);
            if (l < 17) names[17 * i + l] = '\0';
            numbers[i] = s.num;
            field2[i] = s.f2;
            field3[i] = s.f3;
            kinds[i] = s.kind;
            outputs[i] = s.output;
            kvals[i] = s.k;
        }
        return;
    }
}

void FT_CALL cbGetFailureData(const int16_t* name, int16_t* type, float* lambda, float* efl,
                              float* tau, float* eft, float* freq, float* eff, float* test,
                              float* q, float* efq, char* code, int16_t* status) {
    rec("GetFailureData", {std::to_string(*name)});
    const std::string& nm = theHost.nameOf(*name);
    auto it = theHost.failures.find(nm);
    if (nm.empty() || it == theHost.failures.end()) {
        *status = 1;
        return;
    }
    const Failure& f = it->second;
    *type = f.type;
    *lambda = f.lambda;
    *efl = f.efLambda;
    *tau = f.tau;
    *eft = f.efTau;
    *freq = f.freq;
    *eff = f.efFreq;
    *test = f.test;
    *q = f.q;
    *efq = f.efQ;
    std::string c = f.code.substr(0, std::min<std::size_t>(f.code.size(), 4));
    std::memcpy(code, c.c_str(), c.size() + 1);
    *status = f.status;
}

int16_t FT_CALL cbGetNameNumber(const char* name, int16_t mode) {
    std::string raw = rawText(name, 64);
    rec("GetNameNumber", {raw, std::to_string(mode)});
    return theHost.number(raw);
}

const char* FT_CALL cbGetNameText(int16_t number) {
    rec("GetNameText", {std::to_string(number)});
    static std::string text;
    text = theHost.nameOf(number);
    return text.c_str();
}

void copyRecord(bool put, int16_t* order, int16_t* passes, int16_t* top, int16_t* ncutset,
                int16_t* gatepos, int16_t* ntree, int16_t* tree, int16_t* ngate, int16_t* namel1,
                int16_t* nbasic, int16_t* namel2, int16_t* nextmod, int16_t* modhead,
                int16_t* nextnode, int16_t* nodetype, int16_t* nodedown, int16_t* nodenext) {
    StoredCutSets& s = theHost.stored;
    auto scalar = [put](int16_t& mine, int16_t* lib) {
        if (put) mine = *lib; else *lib = mine;
    };
    auto table = [put](std::vector<int16_t>& mine, int16_t* lib) {
        if (put) std::copy(lib, lib + mine.size(), mine.begin());
        else std::copy(mine.begin(), mine.end(), lib);
    };
    scalar(s.order, order);
    scalar(s.passes, passes);
    scalar(s.top, top);
    scalar(s.ncutset, ncutset);
    table(s.gatepos, gatepos);
    scalar(s.ntree, ntree);
    table(s.tree, tree);
    scalar(s.ngate, ngate);
    table(s.namel1, namel1);
    scalar(s.nbasic, nbasic);
    table(s.namel2, namel2);
    scalar(s.nextmod, nextmod);
    table(s.modhead, modhead);
    scalar(s.nextnode, nextnode);
    table(s.nodetype, nodetype);
    table(s.nodedown, nodedown);
    table(s.nodenext, nodenext);
}

void FT_CALL cbGetCutSets(int16_t* a, int16_t* b, int16_t* c, int16_t* d, int16_t* e, int16_t* f,
                          int16_t* g, int16_t* h, int16_t* i, int16_t* j, int16_t* k, int16_t* l,
                          int16_t* m, int16_t* n, int16_t* o, int16_t* p, int16_t* q) {
    rec("GetCutSets");
    copyRecord(false, a, b, c, d, e, f, g, h, i, j, k, l, m, n, o, p, q);
}

void FT_CALL cbPutCutSets(int16_t* a, int16_t* b, int16_t* c, int16_t* d, int16_t* e, int16_t* f,
                          int16_t* g, int16_t* h, int16_t* i, int16_t* j, int16_t* k, int16_t* l,
                          int16_t* m, int16_t* n, int16_t* o, int16_t* p, int16_t* q) {
    rec("PutCutSets");
    ++theHost.putCount;
    theHost.haveStored = true;
    copyRecord(true, a, b, c, d, e, f, g, h, i, j, k, l, m, n, o, p, q);
}

template <class F>
F slot(int nullSlot, int n, F f) {
    return nullSlot == n ? nullptr : f;
}

}  // namespace

Host& host() { return theHost; }

std::string Host::trim(const std::string& s) {
    std::size_t e = s.size();
    while (e > 0 && static_cast<unsigned char>(s[e - 1]) <= 32) --e;
    return s.substr(0, e);
}

void Host::reset() { *this = Host(); }

void Host::install(int nullSlot) {
    cRegisterCallBacks(slot(nullSlot, 1, &cbCheckCancel), slot(nullSlot, 2, &cbShowProgress),
                       slot(nullSlot, 3, &cbShowStatus), slot(nullSlot, 4, &cbWriteReportText),
                       slot(nullSlot, 5, &cbWriteMessage), slot(nullSlot, 6, &cbSpare),
                       slot(nullSlot, 7, &cbGetTreeInfo), slot(nullSlot, 8, &cbGetPage),
                       slot(nullSlot, 9, &cbGetFailureData), slot(nullSlot, 10, &cbGetNameNumber),
                       slot(nullSlot, 11, &cbGetNameText), slot(nullSlot, 12, &cbGetCutSets),
                       slot(nullSlot, 13, &cbPutCutSets));
}

Page& Host::addPage(const std::string& id, const std::string& top, char topKind) {
    Page p;
    p.id = id;
    p.top = top;
    p.topKind = topKind;
    pages.push_back(p);
    return pages.back();
}

int16_t Host::number(const std::string& name) {
    std::string t = trim(name);
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i] == t) return static_cast<int16_t>(i + 1);
    names.push_back(t);
    return static_cast<int16_t>(names.size());
}

const std::string& Host::nameOf(int16_t number) const {
    static const std::string none;
    if (number < 1 || number > static_cast<int>(names.size())) return none;
    return names[number - 1];
}

std::vector<std::string> Host::texts(const std::string& fn) const {
    std::vector<std::string> out;
    for (const Call& c : calls)
        if (c.fn == fn) out.push_back(c.args.empty() ? std::string() : c.args[0]);
    return out;
}

int Host::count(const std::string& fn) const {
    return static_cast<int>(std::count_if(calls.begin(), calls.end(),
                                          [&](const Call& c) { return c.fn == fn; }));
}

}  // namespace th
