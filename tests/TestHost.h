// The test host: an in-memory drawing and failure database behind the 13
// callbacks, recording every call in order. One process-wide object.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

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

struct Failure {
    int16_t type = 3;
    float lambda = 0, efLambda = 1, tau = 0, efTau = 1, freq = 0, efFreq = 1, test = 0, q = 0,
          efQ = 1;
    std::string code;     // up to 4 characters
    int16_t status = 0;   // lookup status (0 complete)
};

struct Call {
    std::string fn;                 // callback name, e.g. "WriteMessage"
    std::vector<std::string> args;  // arguments as texts (raw bytes for texts)
};

// The stored cut set record, copied whole on PutCutSets.
struct StoredCutSets {
    int16_t order = 0, passes = 0, top = 0, ncutset = 0, ntree = 0, ngate = 0, nbasic = 0,
            nextmod = 0, nextnode = 0;
    std::vector<int16_t> gatepos = std::vector<int16_t>(11000), tree = std::vector<int16_t>(32000),
                         namel1 = std::vector<int16_t>(1000), namel2 = std::vector<int16_t>(1000),
                         modhead = std::vector<int16_t>(100), nodetype = std::vector<int16_t>(1000),
                         nodedown = std::vector<int16_t>(1000), nodenext = std::vector<int16_t>(1000);
};

class Host {
public:
    std::vector<Page> pages;
    std::map<std::string, Failure> failures;  // by name, trailing blanks ignored
    std::vector<std::string> names;           // name number i is names[i - 1]
    std::vector<int16_t> cancelAnswers;       // answer of CheckCancel call i (0-based)
    int16_t cancelDefault = 0;                // answer after the scripted ones
    int cancelCalls = 0;
    std::vector<Call> calls;
    bool recordCancel = false;                // record CheckCancel calls too (off: they are frequent)
    bool recordProgress = true;
    int putCount = 0;
    bool haveStored = false;
    StoredCutSets stored;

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
};

Host& host();

}  // namespace th
