// Drawing queries (page tops, top gate, display names) and the failure
// model names shared by every model file format.
#include "fthost/Model.h"

#include <cstring>

namespace fth {

// Answers questions about a drawing by scanning its pages and symbols in stored order, so the
// first match wins. A symbol's output holds the number of the symbol it feeds; finding an input
// therefore means searching for a symbol whose output equals a given number. The top gate is
// looked up on the top page, which is found through the absence of a head. Nothing is cached, so a
// query sees the symbols as they are now.
std::string trimRight(const std::string& s) {
    size_t n = s.size();
    while (n > 0 && (static_cast<unsigned char>(s[n - 1]) <= ' ')) --n;
    return s.substr(0, n);
}

static const char* const kModelNames[] = {"", "house", "frequency", "probability",
                                          "tested", "repairable", "non-repairable"};

const char* modelName(int16_t type) { return type >= 1 && type <= 6 ? kModelNames[type] : ""; }

// Starts at 1, so an empty name never matches the empty entry 0; an unknown name gives 0.
int16_t modelFromName(const std::string& name) {
    for (int16_t i = 1; i <= 6; ++i)
        if (name == kModelNames[i]) return i;
    return 0;
}

const Symbol* Page::find(int16_t number) const {
    for (const Symbol& s : symbols)
        if (s.number == number) return &s;
    return nullptr;
}

// A connector that feeds nothing (output 0 or less) counts only when some symbol feeds it.
const Symbol* Page::head() const {
    for (const Symbol& s : symbols) {
        if (s.kind != KConnector || s.output > 0) continue;
        for (const Symbol& t : symbols)
            if (t.output == s.number) return &s;
    }
    return nullptr;
}

// A set topKindOverride wins over the symbols. kind may be null, and stays 'G' when no top is
// found.
std::string Page::topName(char* kind) const {
    if (kind) *kind = 'G';
    if (topKindOverride) {
        if (kind) *kind = topKindOverride;
        return topOverride;
    }
    const Symbol* h = head();
    if (!h) return "";
    const Symbol* top = nullptr;
    for (const Symbol& t : symbols)
        if (t.output == h->number) { top = &t; break; }
    // A comment box under the head passes its own input on.
    for (int guard = 0; top && top->kind == KComment && guard < 64; ++guard) {
        // The guard of 64 steps ends the walk if comment boxes feed each other in a ring.
        const Symbol* below = nullptr;
        for (const Symbol& t : symbols)
            if (t.output == top->number) { below = &t; break; }
        top = below;
    }
    if (!top) return "";
    if (kind) *kind = (top->kind >= 3 && top->kind <= 5) ? 'B' : 'G';
    return top->name;
}

std::string Drawing::displayName(const std::string& name) const {
    auto it = aliases.find(name);
    return it == aliases.end() ? name : it->second;
}

const Page* Drawing::page(const std::string& id) const {
    // Only the first four characters of the request count, so "AB12X" finds page "AB12".
    std::string want = trimRight(id.substr(0, std::min<size_t>(id.size(), 4)));
    for (const Page& p : pages)
        if (trimRight(p.id) == want) return &p;
    return nullptr;
}

const Page* Drawing::topPage() const {
    for (const Page& p : pages)
        if (!p.head()) return &p;
    return nullptr;
}

std::string Drawing::topGate() const {
    const Page* p = topPage();
    if (!p) return "";
    for (const Symbol& s : p->symbols)
        if ((s.kind == KOr || s.kind == KAnd) && s.output <= 0) return s.name;
    return "";
}

}  // namespace fth
