// The reference host behind the engine's 13 callbacks: drawing, failure
// database, name numbering, cut set storage, cancellation and output sinks.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "ftengine/ftengine.h"
#include "fthost/Model.h"

namespace fth {

// The cut set record the engine hands over with PutCutSets (copied whole).
struct CutSetRecord {
    static constexpr int kGatePos = 5500, kTree = 32000, kNames = 1000, kMods = 100, kNodes = 1000;
    int16_t order = 0, passes = 0, top = 0, ncutset = 0, ntree = 0, ngate = 0, nbasic = 0,
            nextmod = 0, nextnode = 0;
    std::vector<int16_t> gatepos = std::vector<int16_t>(2 * kGatePos),
                         tree = std::vector<int16_t>(kTree), namel1 = std::vector<int16_t>(kNames),
                         namel2 = std::vector<int16_t>(kNames), modhead = std::vector<int16_t>(kMods),
                         nodetype = std::vector<int16_t>(kNodes),
                         nodedown = std::vector<int16_t>(kNodes),
                         nodenext = std::vector<int16_t>(kNodes);
    // Empty string when every count, position and code lies within the tables.
    std::string check() const;
    // Cut set c (1-based): its event codes.
    std::vector<int16_t> cutSet(int c) const;
};

// Numbers of names as the engine sees them: 1, 2, ... in order of first use.
class NameTable {
public:
    int16_t number(std::string_view name);           // assigns on first use; trailing blanks ignored
    int16_t find(std::string_view name) const;       // 0 when unknown
    const std::string& text(int16_t number) const;     // "" when unknown
    const std::vector<std::string>& all() const { return names_; }
    void assign(std::vector<std::string> names);
    void clear() { names_.clear(); slots_.clear(); used_ = 0; }
private:
    // Open addressing over the numbers, looked up by the engine's texts as
    // they come, without a copy: a slot holds the upper half of the name's
    // hash and its number (0: empty); at most half the slots are in use.
    struct Slot {
        uint32_t tag = 0;
        int16_t number = 0;
    };
    static uint64_t hashOf(std::string_view s);
    int16_t lookup(std::string_view key, uint64_t h) const;  // 0 when unknown
    void insert(int16_t number, uint64_t h);                 // a name not yet indexed
    std::vector<std::string> names_;  // number i is names_[i - 1]
    std::vector<Slot> slots_;
    size_t used_ = 0;
};

// Registration export of an engine (cRegisterCallBacks).
using RegisterFn = decltype(&cRegisterCallBacks);

class Host {
public:
    Drawing drawing;
    NameTable names;
    CutSetRecord stored;
    bool haveStored = false;
    int putCount = 0;

    // Sinks; empty functions drop the output.
    std::function<void(const std::string&)> onMessage, onStatus, onReport;
    std::function<void(int)> onProgress;
    // Cancellation: the answer CheckCancel gives while `cancelled` is set (see requestCancel).
    std::function<int16_t()> onCheckCancel;   // when set, replaces the flag
    // Told of every CheckCancel poll before it is answered (signs of life).
    std::function<void()> onPoll;
    static constexpr int16_t kCancelAnswer = -2;
    // GetFailureData answers a name drawn as a gate with a record without
    // reliability data (status 11); off: only `drawing.events` answers.
    bool gateRecords = true;

    // Makes this the process-wide current host and registers the 13 callbacks.
    void install(RegisterFn reg);
    // True when `name` is drawn as a gate; such names answer GetFailureData
    // with a record without reliability data (status 11), not "no record".
    bool isGate(const std::string& name);
    // Call after changing `drawing` while installed.
    void drawingChanged() { gatesIndexed_ = false; }
    static Host* current();

    // Safe from a signal handler: the next CheckCancel answers kCancelAnswer.
    static void requestCancel();
    static bool cancelRequested();
    static void clearCancel();
    // Ctrl-C (SIGINT) requests the cancellation; a second one ends the process.
    static void catchInterrupt();

    // Callback table, in slot order (for engines loaded by other means, and
    // for hosts that wrap these callbacks, e.g. to record every call).
    using Callbacks = FtCallbacks;
    static const Callbacks& callbacks();
    static FtCheckCancel checkCancelFn();
    static void registerWith(RegisterFn reg);

private:
    std::vector<std::string> gateNames_;
    bool gatesIndexed_ = false;
};

}  // namespace fth
