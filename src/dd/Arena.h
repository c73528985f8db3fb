// Memory of the diagram managers: an arena hands out blocks for their tables,
// either from one region reserved once that never grows (the editor's path:
// no allocation during an analysis) or from the heap on demand up to a byte
// budget (models of any size). Running out is a named result, never a crash.
#pragma once
#include <cstddef>
#include <cstdint>

namespace ft::dd {

enum class ArenaKind : uint8_t {
    fixedRegion,  // blocks from one region given at construction; never allocates
    onDemand,     // blocks from the heap while the total stays within the budget
};

// Bytes of the process-wide region that the identification and the exact
// calculation share (they run one after the other; each rewinds the arena
// before it lays out its tables). See sharedArena().
constexpr size_t kSharedArenaBytes = size_t(40) << 20;

// A meter that an onDemand arena consults before it takes memory from the
// heap and tells when it gives memory back, so that the arena's blocks count
// against a budget its user keeps for more than the diagrams. charge(n > 0)
// answers false to refuse the bytes; charge(n < 0) always succeeds.
class ArenaMeter {
public:
    virtual bool charge(std::ptrdiff_t bytes) = 0;

protected:
    ~ArenaMeter() = default;
};

class Arena {
public:
    // An arena over [base, base + bytes) (fixedRegion).
    Arena(void* base, size_t bytes);
    // An arena that allocates from the heap up to budget bytes (onDemand).
    explicit Arena(size_t budget);
    // An onDemand arena whose blocks are also charged to meter (which must
    // outlive the arena), within budget bytes of its own.
    Arena(size_t budget, ArenaMeter* meter);
    ~Arena();
    Arena(const Arena&) = delete;
    Arena& operator=(const Arena&) = delete;

    ArenaKind kind() const { return kind_; }
    // A block of bytes aligned to 64 (nullptr: no room left). The contents
    // are unspecified: callers initialise what they use.
    void* take(size_t bytes);
    // A block as take(), all its bytes zero. onDemand blocks come zeroed from
    // the heap, so that pages never touched are never made resident.
    void* takeZeroed(size_t bytes);
    // onDemand only: makes the block of oldBytes at block (the most recent
    // or any other taken block) newBytes long, keeping its first oldBytes;
    // false (block unchanged) when the budget or the heap has no room.
    bool enlarge(void*& block, size_t oldBytes, size_t newBytes);
    // Forgets every block: fixedRegion rewinds, onDemand frees them.
    void rewind();
    // The bytes taken so far; and, fixedRegion only, giving back every
    // block taken after such a mark (so that a later phase lays its tables
    // over those of an earlier one that it no longer needs).
    size_t mark() const { return used_; }
    void rewindTo(size_t mark) {
        if (kind_ == ArenaKind::fixedRegion && mark <= used_) used_ = mark;
    }

private:
    struct Block;  // header of an onDemand block
    void* takeAny(size_t bytes, bool zeroed);
    void* takeBlock(size_t n, bool zeroed);  // onDemand; n rounded, already charged
    ArenaKind kind_;
    unsigned char* base_ = nullptr;
    size_t limit_ = 0, used_ = 0;
    Block* blocks_ = nullptr;
    ArenaMeter* meter_ = nullptr;
};

// The region of kSharedArenaBytes reserved in the library's static memory,
// as a fixedRegion arena. Whoever runs an analysis on it rewinds it first;
// nothing taken from it outlives the analysis that took it unless the next
// user is told (the exact calculation keeps its diagram between calls and
// must build it anew after an identification has used the region: see
// sharedArenaEpoch()).
Arena& sharedArena();
// Counts the rewinds of the shared arena by the users that claim it, so that
// a user can tell whether its tables are still there.
uint32_t sharedArenaEpoch();
// Rewinds the shared arena for a new user and returns the new epoch.
uint32_t claimSharedArena();

}  // namespace ft::dd
