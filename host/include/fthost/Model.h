// The host's own objects: a drawing (ordered pages of symbols) with its
// failure database, and the logical fault tree that model files describe.
#pragma once
#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace fth {

// Symbol kinds as the engine reads them from a page.
enum Kind : int16_t {
    KOr = 1,         // OR gate; with k > 1 a k-out-of-n gate
    KAnd = 2,        // AND gate
    KBasic = 3,      // basic event
    KHouse = 4,      // house event
    KUndeveloped = 5,// basic event drawn as an undeveloped event
    KComment = 6,    // comment box, transparent
    KConnector = 8,  // page connector (head of a page, or a reference to one)
};

struct Symbol {
    int16_t number = 0;   // 1..count on its page
    int16_t kind = 0;
    std::string name;     // at most 16 characters
    int16_t output = 0;   // symbol this one is connected into, 0 for none
    int16_t k = 0;        // k of a k-out-of-n OR gate
    int16_t field2 = 0, field3 = 0;
    std::string text;     // free text of a comment box (not sent to the engine)
};

struct Page {
    std::string id;       // at most 4 characters
    std::vector<Symbol> symbols;
    // When set, the page list names this top symbol (and kind 'G'/'B') instead
    // of the one found under the head connector.
    std::string topOverride;
    char topKindOverride = 0;

    const Symbol* find(int16_t number) const;
    // The head connector: a kind-8 symbol with an input and no output (null for the top page).
    const Symbol* head() const;
    // Name and kind ('G' or 'B') of the page's top symbol; empty name for the top page.
    std::string topName(char* kind = nullptr) const;
};

// Failure model types as the engine numbers them.
enum Model : int16_t {
    MHouse = 1, MFrequency = 2, MProbability = 3, MTested = 4, MRepairable = 5, MNonRepairable = 6
};
const char* modelName(int16_t type);           // "house", ..., or "" when unknown
int16_t modelFromName(const std::string& name); // 0 when unknown

struct Failure {
    int16_t type = MProbability;
    float lambda = 0, efLambda = 1, tau = 0, efTau = 1, freq = 0, efFreq = 1, test = 0, q = 0, efQ = 1;
    std::string code;        // at most 4 characters; a house event is false when its 2nd character is 'F'
    std::string description;
    int16_t status = 0;      // lookup status answered with the record (0: complete)
    bool houseState() const { return !(code.size() >= 2 && (code[1] == 'F' || code[1] == 'f')); }
};

struct Drawing {
    std::string title;
    float missionTime = 0;                    // 0: not given
    std::vector<Page> pages;                  // the top page need not be first
    std::map<std::string, Failure> events;    // failure database by event name
    std::map<std::string, std::string> aliases; // short name -> original long name
    std::string displayName(const std::string& name) const;
    const Page* page(const std::string& id) const;  // by identifier (blanks/NULs after it ignored)
    const Page* topPage() const;                    // the page without a head connector
    std::string topGate() const;                    // first OR/AND gate without output on the top page
};

// A logical fault tree (what MEF describes and what a drawing means).
struct Ref {
    enum Type { Gate, Basic, House } type = Basic;
    std::string name;
    bool operator==(const Ref&) const = default;
};
struct LogicGate {
    enum Op { And, Or, AtLeast } op = Or;
    int k = 0;                // for AtLeast
    std::vector<Ref> inputs;
    int line = 0;             // source line, for messages
};
struct Logic {
    std::string title;
    std::string top;
    float missionTime = 0;
    std::vector<std::string> order;           // gate names in definition order
    std::map<std::string, LogicGate> gates;
    std::map<std::string, Failure> events;    // basic and house events
    std::map<std::string, std::string> eventKind; // name -> "basic" | "house"
};

// An error of use: one line of text for the user, no stack trace.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Trailing blanks and NULs removed.
std::string trimRight(const std::string& s);

}  // namespace fth
