// The arenas of the diagram managers and the shared static region.
#include "dd/Arena.h"

#include <cstdlib>
#include <cstring>

#include "dd/Check.h"

namespace ft::dd {

namespace {
constexpr size_t kAlign = 64;
// The mask works because kAlign is a power of two: 65 becomes 128. A size close to the largest
// size_t wraps to a small result, which callers detect as n < bytes.
inline size_t roundUp(size_t n) { return (n + kAlign - 1) & ~(kAlign - 1); }
}  // namespace

// An onDemand block: the header sits in the kAlign bytes before the block.
struct Arena::Block {
    Block *next, *prev;
    void* raw;     // what malloc returned
    size_t bytes;  // bytes counted against the budget
};
static_assert(sizeof(void*) * 4 <= kAlign, "the block header fits before the block");

Arena::Arena(void* base, size_t bytes)
    : kind_(ArenaKind::fixedRegion), base_(static_cast<unsigned char*>(base)), limit_(bytes) {
    FT_DD_ASSERT(reinterpret_cast<uintptr_t>(base) % kAlign == 0);
}

Arena::Arena(size_t budget) : kind_(ArenaKind::onDemand), limit_(budget) {}

Arena::Arena(size_t budget, ArenaMeter* meter) : kind_(ArenaKind::onDemand), limit_(budget), meter_(meter) {}

Arena::~Arena() { rewind(); }

void* Arena::take(size_t bytes) { return takeAny(bytes, false); }

void* Arena::takeZeroed(size_t bytes) { return takeAny(bytes, true); }

void* Arena::takeAny(size_t bytes, bool zeroed) {
    // An empty request still takes 64 bytes, so it gets an address of its own and nullptr keeps
    // meaning no room.
    const size_t n = roundUp(bytes == 0 ? 1 : bytes);
    // used_ never exceeds limit_, so the subtraction cannot wrap.
    if (n < bytes || n > limit_ - used_) return nullptr;
    if (kind_ == ArenaKind::fixedRegion) {
        void* p = base_ + used_;
        used_ += n;
        if (zeroed) std::memset(p, 0, n);
        return p;
    }
    // The meter is charged before the heap is asked, and gets the bytes back if the heap then
    // refuses.
    if (meter_ != nullptr && !meter_->charge(std::ptrdiff_t(n))) return nullptr;
    void* p = takeBlock(n, zeroed);
    if (p == nullptr && meter_ != nullptr) meter_->charge(-std::ptrdiff_t(n));
    return p;
}

void* Arena::takeBlock(size_t n, bool zeroed) {
    // Header and alignment gap take at most 64 + 63 bytes, so 128 extra always suffice.
    void* raw = zeroed ? std::calloc(1, n + 2 * kAlign) : std::malloc(n + 2 * kAlign);
    if (raw == nullptr) return nullptr;
    // With a 32-byte header and raw at 4112, the block starts at 4160 and its header at 4128.
    const uintptr_t at = roundUp(reinterpret_cast<uintptr_t>(raw) + sizeof(Block));
    unsigned char* p = reinterpret_cast<unsigned char*>(at);
    Block* b = reinterpret_cast<Block*>(p - sizeof(Block));
    b->raw = raw;
    b->bytes = n;
    b->prev = nullptr;
    b->next = blocks_;
    if (blocks_ != nullptr) blocks_->prev = b;
    blocks_ = b;
    used_ += n;
    return p;
}

bool Arena::enlarge(void*& block, size_t oldBytes, size_t newBytes) {
    if (kind_ != ArenaKind::onDemand || block == nullptr) return false;
    Block* old = reinterpret_cast<Block*>(static_cast<unsigned char*>(block) - sizeof(Block));
    FT_DD_ASSERT(roundUp(oldBytes) <= old->bytes);
    // Rounding leaves slack: a block taken for 100 bytes holds 128, so growing it to 120 moves
    // nothing.
    if (roundUp(newBytes) <= old->bytes) return true;
    const size_t n = roundUp(newBytes);
    // used_ still includes the old block, so old and new must fit within limit_ together.
    if (n < newBytes || n > limit_ - used_) return false;
    // The meter is charged the growth alone: the old block is freed right
    // after the copy.
    const std::ptrdiff_t grown = std::ptrdiff_t(n - old->bytes);
    if (meter_ != nullptr && !meter_->charge(grown)) return false;
    void* p = takeBlock(n, false);
    if (p == nullptr) {
        if (meter_ != nullptr) meter_->charge(-grown);
        return false;
    }
    std::memcpy(p, block, oldBytes);
    // takeBlock has put the new block at the head of the list, so a former head now has it as
    // prev.
    if (old->prev != nullptr) old->prev->next = old->next;
    else blocks_ = old->next;
    if (old->next != nullptr) old->next->prev = old->prev;
    used_ -= old->bytes;
    std::free(old->raw);
    block = p;
    return true;
}

void Arena::rewind() {
    while (blocks_ != nullptr) {
        Block* b = blocks_;
        // The link is read first, since the header is freed along with its block.
        blocks_ = b->next;
        if (meter_ != nullptr) meter_->charge(-std::ptrdiff_t(b->bytes));
        std::free(b->raw);
    }
    // A fixedRegion arena has no block list, so this reset is its whole rewind and the old bytes
    // stay in place.
    used_ = 0;
}

namespace {
alignas(kAlign) unsigned char gRegion[kSharedArenaBytes];
uint32_t gEpoch = 0;
}  // namespace

Arena& sharedArena() {
    static Arena arena(gRegion, sizeof gRegion);
    return arena;
}

uint32_t sharedArenaEpoch() { return gEpoch; }

uint32_t claimSharedArena() {
    sharedArena().rewind();
    // The first claim returns 1, so epoch 0 means that nobody has claimed the region yet.
    return ++gEpoch;
}

}  // namespace ft::dd
