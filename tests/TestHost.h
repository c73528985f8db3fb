// The test host: the reference host (fthost) behind the 13 callbacks, with an
// in-memory drawing, scripted answers and an ordered record of every call.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "fthost/Host.h"

namespace th {

struct Sym {
    int16_t num;        // symbol number on the page (1..count)
    int16_t kind;       // symbol kind
    std::string name;   // at most 16 characters reach the library (longer texts are sent as is)
    int16_t output = 0; // symbol it is connected into
    int16_t k = 0;      // k of a k-out-of-n gate
    int16_t f2 = 0, f3 = 0;
};

struct Page {
    std::string id;       // page identifier (at most 4 characters)
    std::string top;      // name of the page's top symbol, empty for the top page
    char topKind = 'G';
    std::vector<Sym> syms;
    int16_t countOverride = -32768;  // when set, sent as the count instead of syms.size()
    Page& add(int16_t num, int16_t kind, const std::string& name, int16_t output = 0, int16_t k = 0) {
        syms.push_back(Sym{num, kind, name, output, k});
        return *this;
    }
};

// A failure database record (type, parameters, error factors, code, lookup status).
using Failure = fth::Failure;

struct Call {
    std::string fn;                 // callback name, e.g. "WriteMessage"
    std::vector<std::string> args;  // arguments as texts (raw bytes for texts)
};

// The stored cut set record, copied whole on PutCutSets.
using StoredCutSets = fth::CutSetRecord;

// The reference host with the tests' view of it: `pages` are handed to it
// when the library asks for the drawing, `names` mirror its name table, and
// `stored`, `haveStored`, `putCount` are its own cut set storage.
class Host : public fth::Host {
public:
    std::vector<Page> pages;
    std::map<std::string, Failure>& failures = drawing.events;  // by name, trailing blanks ignored
    std::vector<std::string> names;           // name number i is names[i - 1]
    std::vector<int16_t> cancelAnswers;       // answer of CheckCancel call i (0-based)
    int16_t cancelDefault = 0;                // answer after the scripted ones
    int cancelCalls = 0;
    std::vector<Call> calls;
    bool recordCancel = false;                // record CheckCancel calls too (off: they are frequent)
    bool recordProgress = true;

    Host();
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    // Clears drawing, database, numbering, storage, script and record.
    void reset();
    // Registers all 13 callbacks; `nullSlot` (1..13) registers that one as null.
    void install(int nullSlot = 0);
    Page& addPage(const std::string& id, const std::string& top = "", char topKind = 'G');
    void addFailure(const std::string& name, const Failure& f) { failures[trim(name)] = f; }
    // The name number of a name (assigned on first use; trailing blanks ignored).
    int16_t number(const std::string& name);
    const std::string& nameOf(int16_t number) const;

    // Arguments of every call of one callback (first argument only).
    std::vector<std::string> texts(const std::string& fn) const;
    std::vector<std::string> messages() const { return texts("WriteMessage"); }
    std::vector<std::string> report() const { return texts("WriteReportText"); }
    int count(const std::string& fn) const;

    static std::string trim(const std::string& s);

    // Used by the callbacks. Hands `pages` to the reference host's drawing.
    void syncPages();
    // The reference host's name table follows `names`, which a test may set
    // or edit: before a look-up of a number or a name, the table takes the
    // list over when it differs in length or where the look-up lands.
    void syncNames(int16_t number);
    void syncNames(const std::string& name);
    // `names` takes over the numbers the table has just assigned.
    void mirrorNames();

private:
    void connectSinks();
    fth::NameTable& table() { return fth::Host::names; }
};

Host& host();

}  // namespace th
