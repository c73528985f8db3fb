// The decision-diagram manager: one node store for binary decision diagrams
// (BDD, Bryant 1986, with complement edges after Brace-Rudell-Bryant 1990)
// and zero-suppressed ones (ZBDD, Minato 1993), its unique table, the
// computed cache, garbage collection from roots and the variable order.
//
// Usage
//
//   dd::Manager m;
//   dd::Capacity cap;                       // nodes, unique heads, cache entries, variables
//   if (m.open(dd::sharedArena(), cap) != dd::Status::ok) ...  // tables from the arena
//   m.clear();                              // an empty diagram (terminals only)
//   m.setPoll(fn, ctx);                     // fn(ctx) every 16384 steps; nonzero stops
//   dd::Edge a = m.zmake(level, dd::kBase, dd::kEmpty);   // ZBDD {{level}}
//   dd::Edge f = dd::zunion(m, a, b);       // operations in dd/Zdd.h and dd/Bdd.h
//   if (!m.ok()) ...                        // m.status(): nodesFull or stopped; the
//                                           // results since are meaningless
//   m.collect(roots, n);                    // keeps roots[0..n) and below, renumbered
//
// Edges are 32-bit: the index of a node, and for BDDs bit 31 (kComplement)
// marks the complement of the function. A node holds its level (variables
// are levels: smaller levels lie nearer the root), its hi and lo edges and
// the chain link of the unique table. Node 0 and node 1 are the terminals:
// as ZBDDs the empty family (kEmpty) and the family of the empty set
// (kBase); as BDDs node 0 is false (kFalse) and its complement true (kTrue).
// ZBDD nodes also carry the sizes of the smallest and the largest set of
// their family (kept exactly up to kSizeCap - 1, then as bounds), which the
// truncating operations use to stop early. Children are always created
// before their parents, so a node's index is above those of its children;
// collection keeps that order.
//
// Memory: the manager takes its tables from an Arena (dd/Arena.h). Over a
// fixedRegion arena it takes them all at open() at their full capacity and
// never allocates again; over an onDemand arena it takes the cache whole
// (operations hold an entry across their recursion) and starts the nodes
// and the unique table small, doubling each when it fills, up to the
// capacity and the arena's budget (and its meter, when the arena charges
// its blocks to a budget of the user's: dd/Arena.h). Opened with
// CacheStart::growing, the cache too starts small and grows when the user
// calls followCache() between operations. A table that can grow no more
// makes status() nodesFull; nothing throws.
//
// Layout of the shared region (kSharedArenaBytes = 40 MiB) for its two
// users, who run one after the other and each claim it first
// (claimSharedArena(), which rewinds it):
//  - identification: a manager of 1M nodes (16 MiB), 1M heads (4 MiB) and
//    256K cache entries (4 MiB), then its scratch: the set sizes of every
//    node (8 MiB) and the placement's bit rows and pools (3 MiB); 35 MiB.
//  - exact calculation (ERAC), with the same capacities as its former
//    tables of 51 MB, by laying later phases over earlier ones
//    (Arena::mark / rewindTo). The ordered diagram: a manager of 1M nodes
//    (16 MiB), 1M heads (4 MiB) and 64K cache entries (1 MiB), and the node
//    values of an evaluation (8 bytes a node, 8 MiB): 29 MiB. The decision
//    graph and its count instead: a node table of 16 MiB, the families on
//    the way down (4 MiB) and the value cache (16 MiB): 36 MiB; the node
//    values then go over the families and the cache. A kept diagram is gone
//    once an identification has claimed the region: compare
//    sharedArenaEpoch() with the epoch of the claim it built in.
#pragma once
#include <cstddef>
#include <cstdint>

#include "dd/Arena.h"
#include "dd/Check.h"

namespace ft::dd {

using Edge = uint32_t;
constexpr Edge kComplement = 0x80000000u;
constexpr Edge kEmpty = 0;            // ZBDD: no set
constexpr Edge kBase = 1;             // ZBDD: the family of the empty set alone
constexpr Edge kFalse = 0;            // BDD false
constexpr Edge kTrue = kComplement;   // BDD true
inline constexpr uint32_t indexOf(Edge e) { return e & ~kComplement; }
inline constexpr bool isComplement(Edge e) { return (e & kComplement) != 0; }

constexpr uint32_t kLevelBits = 20;
constexpr uint32_t kTerminalLevel = (1u << kLevelBits) - 1;  // below every variable
constexpr uint32_t kMaxLevels = kTerminalLevel;               // levels 0 .. kMaxLevels - 1
constexpr int32_t kSizeCap = 63;            // set sizes at or above kSizeCap - 1 are bounds
constexpr int32_t kUnbounded = 1 << 30;     // maxSize of a family with very large sets

// Results and failures of the manager.
enum class Status : uint8_t {
    ok,
    noRoom,     // open(): the arena has no room for the tables
    nodesFull,  // a table is full and cannot grow
    stopped,    // the poll answered nonzero (pollAnswer())
};

// Operations of the computed cache (at most 63); users may add their own
// from firstUserOp on.
enum class Op : uint8_t {
    none = 0,
    zunion,
    zproduct,
    zminimal,
    zwithout,
    ztruncate,
    zcount,
    zdifference,
    band,
    firstUserOp = 32,
};

struct Node {
    Edge hi, lo;
    uint32_t next;  // chain of the unique table (0: end); mark during collection
    uint32_t word;  // level (kLevelBits) | ZBDD: min size (6 bits) | max size + 1 (6 bits)
};
static_assert(sizeof(Node) == 16, "a node is 16 bytes");

// An entry of the computed cache; key 0 marks an empty one (keys carry a
// generation of at least 1).
struct alignas(16) CacheEntry {
    uint32_t a, b, key, r;
};

// An entry of the wide computed cache (operands of 64 bits, e.g. a
// probability's bits beside two edges); tag 0 marks an empty one.
struct alignas(32) WideEntry {
    uint64_t a, b;
    uint32_t k, r;
    uint32_t tag;  // generation << 8 | op
    uint32_t spare;
};
static_assert(sizeof(WideEntry) == 32, "a wide entry is 32 bytes");

struct Capacity {
    uint32_t nodes = 1u << 20;  // nodes, terminals included
    uint32_t heads = 1u << 20;  // unique-table heads (a power of two)
    uint32_t cache = 1u << 18;  // cache entries (a power of two)
    uint32_t vars = 0;          // variables of the order kept by the manager (0: none)
};

using PollFn = int16_t (*)(void* ctx);

class Manager {
public:
    Manager() = default;
    Manager(const Manager&) = delete;
    Manager& operator=(const Manager&) = delete;

    // Takes the tables from the arena (see the top of this file) and
    // empties the diagram. ok, or noRoom (the manager is then unusable).
    Status open(Arena& arena, const Capacity& cap);
    // As open(), but over an onDemand arena with CacheStart::growing the
    // cache is not taken whole: it starts at the part in use and grows only
    // when followCache() is called between operations, so that a large
    // capacity costs a small diagram nothing. Over a fixedRegion arena, or
    // with CacheStart::whole, as open().
    enum class CacheStart : uint8_t { whole, growing };
    Status open(Arena& arena, const Capacity& cap, CacheStart start);
    bool isOpen() const { return nodes_ != nullptr; }

    // Empties the diagram: the terminals only, an empty cache, status ok,
    // no steps; the variable order stays.
    void clear();

    // Nodes in use (terminals included), and the most that may be used
    // (tests lower it to reach the collection and the overflow).
    uint32_t nodesUsed() const { return used_; }
    void setNodeLimit(uint32_t n);
    uint32_t nodeLimit() const { return nodeLimit_; }

    Status status() const { return status_; }
    bool ok() const { return status_ == Status::ok; }
    // The nonzero poll answer that stopped the work (0: none).
    int16_t pollAnswer() const { return pollAnswer_; }
    // Clears nodesFull (after a collection made room); a stop stays.
    void clearFull() {
        if (status_ == Status::nodesFull) status_ = Status::ok;
    }

    // The poll called every 16384 steps of the operations.
    void setPoll(PollFn fn, void* ctx) {
        poll_ = fn;
        pollCtx_ = ctx;
    }
    // One step of an operation (a cache miss); polls now and then.
    void tick() {
        if ((++steps_ & kPollMask) == 0 && poll_ != nullptr) pollNow();
    }
    uint32_t steps() const { return steps_; }

    // Node fields of the node an edge points to (the complement mark ignored).
    const Node& node(Edge e) const {
        FT_DD_ASSERT(indexOf(e) < used_);
        return nodes_[indexOf(e)];
    }
    uint32_t level(Edge e) const { return node(e).word & kTerminalLevel; }
    Edge hi(Edge e) const { return node(e).hi; }
    Edge lo(Edge e) const { return node(e).lo; }
    bool isTerminal(Edge e) const { return indexOf(e) <= 1; }

    // ZBDD: sizes of the smallest set (kSizeCap and more: a lower bound; the
    // empty family: kSizeCap) and of the largest (-1: the empty family;
    // kUnbounded when it may reach kSizeCap - 1 or more).
    int32_t minSize(Edge f) const { return int32_t(node(f).word >> kLevelBits & 63); }
    int32_t maxSize(Edge f) const {
        const int32_t m = int32_t(node(f).word >> (kLevelBits + 6));
        return m == kSizeCap ? kUnbounded : m - 1;
    }
    bool hasEmpty(Edge f) const { return minSize(f) == 0; }

    // The ZBDD node (level, hi, lo): lo when hi is kEmpty (zero suppression).
    // hi and lo lie below level. kEmpty once the status is not ok.
    Edge zmake(uint32_t level, Edge hi, Edge lo);
    // The BDD node (level, hi, lo): hi when hi == lo; a complemented hi is
    // made regular by complementing the node (the stored hi is never
    // complemented). kFalse once the status is not ok.
    Edge bmake(uint32_t level, Edge hi, Edge lo);

    // The cache entry of (op, a, b, k); nullptr and r set when it holds the
    // result, else the entry to fill with put() once the result is known.
    // k < 2^16. A result computed after the status left ok must not be put.
    // Entries carry the generation of the cache, so that emptying it is a
    // new generation rather than a sweep of the table.
    CacheEntry* lookup(Op op, uint32_t a, uint32_t b, uint32_t k, uint32_t& r) {
        FT_DD_ASSERT(k < kMaxCacheK);
        const uint32_t key = cacheKey(op, k);
        CacheEntry* e = &cache_[cacheSlot(a, b, key)];
        if (e->a == a && e->b == b && e->key == key) {
            r = e->r;
            return nullptr;
        }
        return e;
    }
    void put(CacheEntry* e, Op op, uint32_t a, uint32_t b, uint32_t k, uint32_t r) const {
        *e = CacheEntry{a, b, cacheKey(op, k), r};
    }
    // Stores a result without a lookup before (e.g. that f is its own minimum).
    void putAt(Op op, uint32_t a, uint32_t b, uint32_t k, uint32_t r) {
        const uint32_t key = cacheKey(op, k);
        cache_[cacheSlot(a, b, key)] = CacheEntry{a, b, key, r};
    }
    static constexpr uint32_t kMaxCacheK = 1u << 16;
    void clearCache();
    // Opened with CacheStart::growing: takes room for the cache to keep pace
    // with the unique table (as many entries as heads in use, within the
    // capacity),
    // new entries empty. Only between operations (they hold an entry across
    // their recursion). false when the arena refuses: the cache stays as it
    // is, which costs speed only.
    bool followCache();
    uint32_t cacheEntriesTaken() const { return cacheAlloc_; }

    // The wide cache: a second, lossy table keyed by an operation, two
    // 64-bit operands and a 32-bit one, for operations whose arguments do
    // not fit the cache above (a probability cut-off is a double). Taken
    // from the arena by openWideCache with room for at most `entries` (a
    // power of two); it starts small and grows with followWideCache, which
    // may be called at any time, within operations too: a lookup and its
    // put find their slot anew. Its entries go with the other cache's
    // (clearCache, collect). Both calls answer false when the arena
    // refuses (the cache then stays as it was).
    bool openWideCache(uint32_t entries);
    bool followWideCache();
    bool wideLookup(Op op, uint64_t a, uint64_t b, uint32_t k, uint32_t& r) const {
        FT_DD_ASSERT(wide_ != nullptr);
        const WideEntry& e = wide_[wideSlot(a, b, k, op)];
        if (e.a == a && e.b == b && e.k == k && e.tag == wideTag(op)) {
            r = e.r;
            return true;
        }
        return false;
    }
    void widePut(Op op, uint64_t a, uint64_t b, uint32_t k, uint32_t r) {
        FT_DD_ASSERT(wide_ != nullptr);
        wide_[wideSlot(a, b, k, op)] = WideEntry{a, b, k, r, wideTag(op), 0};
    }
    uint32_t wideEntriesTaken() const { return wideAlloc_; }

    // Garbage collection: keeps the nodes reachable from roots[0..n) and
    // renumbers them in their order (children still first), rewriting the
    // roots (complement marks kept); empties the cache. Nodes in use after.
    uint32_t collect(Edge* roots, uint32_t n);

    // Variable order (only with cap.vars > 0): level of each variable and
    // variable of each level. setOrder takes level[v] for v < n, a
    // permutation of 0 .. n - 1.
    void setOrder(const uint32_t* levelOfVar, uint32_t n);
    uint32_t levelOf(uint32_t var) const {
        FT_DD_ASSERT(var < nvars_);
        return levelOf_[var];
    }
    uint32_t varAt(uint32_t level) const {
        FT_DD_ASSERT(level < nvars_);
        return varAt_[level];
    }
    uint32_t orderSize() const { return nvars_; }

private:
    static constexpr uint32_t kPollMask = 0x3FFF;
    static constexpr uint32_t kStartTable = 1u << 12;  // heads in use at first
    static constexpr uint32_t kStartCache = 1u << 13;  // cache entries in use at first
    // Over a fixedRegion arena, whose heads are all reserved, the heads in
    // use grow fourfold up to this many, so that a diagram of up to 16K
    // nodes rehashes once at most.
    static constexpr uint32_t kQuickHeads = 1u << 14;

    uint32_t nodeHash(uint32_t word, Edge hi, Edge lo) const {
        uint32_t h = (word & kTerminalLevel) * 0x9E3779B1u ^ hi * 0x85EBCA77u ^ lo * 0xC2B2AE3Du;
        h ^= h >> 15;
        return h & hashMask_;
    }
    // key: generation (10 bits, 1 and up) | k (16 bits) | op (6 bits).
    uint32_t cacheKey(Op op, uint32_t k) const { return gen_ << 22 | k << 6 | uint32_t(op); }
    uint32_t cacheSlot(uint32_t a, uint32_t b, uint32_t key) const {
        uint32_t h = a * 0x9E3779B1u ^ b * 0x85EBCA77u ^ key * 0xC2B2AE3Du;
        h ^= h >> 13;
        return h & cacheMask_;
    }
    Status openTables(Arena& arena, const Capacity& cap, bool zeroedCache);
    uint32_t wideTag(Op op) const { return gen_ << 8 | uint32_t(op); }
    uint32_t wideSlot(uint64_t a, uint64_t b, uint32_t k, Op op) const {
        uint64_t h = a * 0x9E3779B97F4A7C15ull ^ (b + 0x632BE59BD9B4E019ull) * 0xC2B2AE3D27D4EB4Full ^
                     (uint64_t(k) << 8 | uint64_t(op)) * 0x165667B19E3779F9ull;
        h ^= h >> 29;
        return uint32_t(h) & wideMask_;
    }
    bool growWide(uint32_t entries);
    Edge findOrAdd(uint32_t level, Edge hi, Edge lo, bool zbdd);
    uint32_t zsizes(Edge hi, Edge lo) const;
    bool growNodes();
    void grow();
    void growHeads();
    void setGrowAt();
    void rehash();
    void pollNow();

    Arena* arena_ = nullptr;
    Node* nodes_ = nullptr;
    uint32_t* heads_ = nullptr;
    CacheEntry* cache_ = nullptr;
    WideEntry* wide_ = nullptr;
    uint32_t wideCap_ = 0, wideAlloc_ = 0, wideMask_ = 0;
    uint32_t* levelOf_ = nullptr;
    uint32_t* varAt_ = nullptr;
    Capacity cap_{};
    uint32_t nodesAlloc_ = 0, headsAlloc_ = 0, cacheAlloc_ = 0;
    uint32_t used_ = 2, nodeLimit_ = 0;
    uint32_t nodeRoom_ = 0;  // min(nodesAlloc_, nodeLimit_)
    // Heads and cache in use grow with the diagram, so that a small diagram
    // stays within the processor caches: the heads grow when there are more
    // nodes than heads (fourfold up to kQuickHeads over a fixedRegion arena,
    // twofold otherwise), the cache doubles when there are half as many
    // nodes as entries. growAt_: the node count beyond which one of them
    // grows.
    uint32_t hashMask_ = 0, cacheMask_ = 0;
    uint32_t growAt_ = 0;
    uint32_t nvars_ = 0;
    uint32_t steps_ = 0;
    uint32_t gen_ = 1;  // generation of the cache entries (1 .. 1023)
    Status status_ = Status::ok;
    int16_t pollAnswer_ = 0;
    PollFn poll_ = nullptr;
    void* pollCtx_ = nullptr;
};

inline Edge Manager::zmake(uint32_t level, Edge hi, Edge lo) {
    if (hi == kEmpty) return lo;
    if (status_ != Status::ok) return kEmpty;
    FT_DD_ASSERT(level < kMaxLevels);
    FT_DD_ASSERT(!isComplement(hi) && !isComplement(lo));
    FT_DD_ASSERT(this->level(hi) > level && this->level(lo) > level);
    return findOrAdd(level, hi, lo, true);
}

inline Edge Manager::bmake(uint32_t level, Edge hi, Edge lo) {
    if (hi == lo) return hi;
    if (status_ != Status::ok) return kFalse;
    FT_DD_ASSERT(level < kMaxLevels);
    FT_DD_ASSERT(this->level(hi) > level && this->level(lo) > level);
    if (isComplement(hi)) return findOrAdd(level, hi ^ kComplement, lo ^ kComplement, false) ^ kComplement;
    return findOrAdd(level, hi, lo, false);
}

// A ZBDD node's word always holds a nonzero largest size (+ 1), a BDD
// node's none: a lookup tells the two kinds apart by that field alone and
// reads the children's sizes only when it makes a ZBDD node.
inline Edge Manager::findOrAdd(uint32_t level, Edge hi, Edge lo, bool zbdd) {
    uint32_t h = nodeHash(level, hi, lo);
    for (uint32_t n = heads_[h]; n != 0; n = nodes_[n].next) {
        const Node& x = nodes_[n];
        if (x.hi == hi && x.lo == lo && (x.word & kTerminalLevel) == level &&
            (x.word >> (kLevelBits + 6) != 0) == zbdd)
            return n;
    }
    if (used_ > growAt_) {
        grow();
        h = nodeHash(level, hi, lo);
    }
    if (used_ >= nodeRoom_ && !growNodes()) return kEmpty;
    const uint32_t word = zbdd ? level | zsizes(hi, lo) : level;
    const uint32_t n = used_++;
    nodes_[n] = Node{hi, lo, heads_[h], word};
    heads_[h] = n;
    return n;
}

// The size fields of the ZBDD node over hi and lo: min size (saturating at
// kSizeCap) and max size + 1 (kSizeCap: unbounded).
inline uint32_t Manager::zsizes(Edge hi, Edge lo) const {
    const uint32_t wh = nodes_[hi].word, wl = nodes_[lo].word;
    int32_t mn = int32_t(wh >> kLevelBits & 63) + 1;
    const int32_t mnl = int32_t(wl >> kLevelBits & 63);
    if (mnl < mn) mn = mnl;
    if (mn > kSizeCap) mn = kSizeCap;
    const int32_t xh = int32_t(wh >> (kLevelBits + 6));
    const int32_t xl = int32_t(wl >> (kLevelBits + 6));
    int32_t mx = xh == kSizeCap ? kSizeCap : xh + 1;
    if (xl > mx) mx = xl;
    if (mx > kSizeCap) mx = kSizeCap;
    return uint32_t(mn) << kLevelBits | uint32_t(mx) << (kLevelBits + 6);
}

}  // namespace ft::dd
