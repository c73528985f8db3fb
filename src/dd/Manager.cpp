// The manager's tables: opening them in an arena, growth, clearing, the
// poll, garbage collection (mark from the roots, then compaction in index
// order so that children stay before their parents) and the variable order.
#include "dd/Manager.h"

#include <cstring>

namespace ft::dd {

namespace {
constexpr Node kEmptyNode{0, 0, 0, kTerminalLevel | uint32_t(kSizeCap) << kLevelBits};
constexpr Node kBaseNode{0, 0, 0, kTerminalLevel | uint32_t(1) << (kLevelBits + 6)};
inline bool isPow2(uint32_t n) { return n != 0 && (n & (n - 1)) == 0; }
inline uint32_t atMost(uint32_t a, uint32_t b) { return a < b ? a : b; }
}  // namespace

Status Manager::open(Arena& arena, const Capacity& cap) { return openTables(arena, cap, false); }

Status Manager::open(Arena& arena, const Capacity& cap, CacheStart start) {
    return openTables(arena, cap, start == CacheStart::growing && arena.kind() == ArenaKind::onDemand);
}

Status Manager::openTables(Arena& arena, const Capacity& cap, bool growingCache) {
    nodes_ = nullptr;
    wide_ = nullptr;
    wideCap_ = wideAlloc_ = wideMask_ = 0;
    if (cap.nodes < 16 || !isPow2(cap.heads) || !isPow2(cap.cache) || cap.nodes >= kComplement)
        return Status::noRoom;
    arena_ = &arena;
    cap_ = cap;
    const bool fixed = arena.kind() == ArenaKind::fixedRegion;
    nodesAlloc_ = fixed ? cap.nodes : atMost(cap.nodes, kStartTable);
    headsAlloc_ = fixed ? cap.heads : atMost(cap.heads, kStartTable);
    // The cache is taken whole: operations hold an entry across their
    // recursion, so it never moves (a growing one moves only in followCache).
    cacheAlloc_ = growingCache ? atMost(cap.cache, kStartCache) : cap.cache;
    Node* nodes = static_cast<Node*>(arena.take(size_t(nodesAlloc_) * sizeof(Node)));
    heads_ = static_cast<uint32_t*>(arena.take(size_t(headsAlloc_) * 4));
    const size_t cacheBytes = size_t(cacheAlloc_) * sizeof(CacheEntry);
    cache_ = static_cast<CacheEntry*>(arena.take(cacheBytes));
    levelOf_ = cap.vars > 0 ? static_cast<uint32_t*>(arena.take(size_t(cap.vars) * 4)) : nullptr;
    varAt_ = cap.vars > 0 ? static_cast<uint32_t*>(arena.take(size_t(cap.vars) * 4)) : nullptr;
    if (nodes == nullptr || heads_ == nullptr || cache_ == nullptr ||
        (cap.vars > 0 && (levelOf_ == nullptr || varAt_ == nullptr)))
        return Status::noRoom;
    nodes_ = nodes;
    nvars_ = 0;
    nodeLimit_ = cap.nodes;
    // The tables in use start small; clear() empties only what is in use.
    hashMask_ = atMost(kStartTable, cap.heads) - 1;
    cacheMask_ = atMost(kStartCache, cap.cache) - 1;
    std::memset(heads_, 0, size_t(hashMask_ + 1) * 4);
    // The region may hold anything: the cache starts empty in generation 1.
    std::memset(cache_, 0, cacheBytes);
    gen_ = 1;
    used_ = 2;
    clear();
    return Status::ok;
}

void Manager::setNodeLimit(uint32_t n) {
    nodeLimit_ = n >= 16 && n <= cap_.nodes ? n : cap_.nodes;
    nodeRoom_ = atMost(nodesAlloc_, nodeLimit_);
}

void Manager::clear() {
    FT_DD_ASSERT(isOpen());
    // Only the chains of the nodes in use hold anything: a few nodes clear
    // their heads, more clear the heads in use at once.
    if (used_ < (hashMask_ + 1) / 8) {
        for (uint32_t n = 2; n < used_; ++n) heads_[nodeHash(nodes_[n].word, nodes_[n].hi, nodes_[n].lo)] = 0;
    } else {
        std::memset(heads_, 0, size_t(hashMask_ + 1) * 4);
    }
    nodes_[0] = kEmptyNode;
    nodes_[1] = kBaseNode;
    used_ = 2;
    clearCache();
    hashMask_ = atMost(kStartTable, cap_.heads) - 1;
    cacheMask_ = atMost(kStartCache, cap_.cache) - 1;
    setGrowAt();
    nodeRoom_ = atMost(nodesAlloc_, nodeLimit_);
    status_ = Status::ok;
    pollAnswer_ = 0;
    steps_ = 0;
}

// A new generation; once the generations are used up, the whole table is
// emptied and they start again.
void Manager::clearCache() {
    if (++gen_ < 1024) return;
    std::memset(cache_, 0, size_t(cacheAlloc_) * sizeof(CacheEntry));
    if (wide_ != nullptr) std::memset(wide_, 0, size_t(wideAlloc_) * sizeof(WideEntry));
    gen_ = 1;
}

bool Manager::openWideCache(uint32_t entries) {
    if (!isPow2(entries) || wide_ != nullptr) return false;
    wideCap_ = entries;
    wideAlloc_ = atMost(entries, kStartCache);
    wide_ = static_cast<WideEntry*>(arena_->take(size_t(wideAlloc_) * sizeof(WideEntry)));
    if (wide_ == nullptr) {
        wideCap_ = wideAlloc_ = 0;
        return false;
    }
    std::memset(wide_, 0, size_t(wideAlloc_) * sizeof(WideEntry));
    wideMask_ = wideAlloc_ - 1;
    return true;
}

// As many wide entries as half the heads in use, within the capacity.
bool Manager::followWideCache() {
    const uint32_t want = atMost(wideCap_, (hashMask_ + 1) / 2);
    return want <= wideAlloc_ || growWide(want);
}

bool Manager::growWide(uint32_t entries) {
    void* p = wide_;
    if (arena_->kind() != ArenaKind::onDemand ||
        !arena_->enlarge(p, size_t(wideAlloc_) * sizeof(WideEntry), size_t(entries) * sizeof(WideEntry)))
        return false;
    wide_ = static_cast<WideEntry*>(p);
    std::memset(wide_ + wideAlloc_, 0, size_t(entries - wideAlloc_) * sizeof(WideEntry));
    wideAlloc_ = entries;
    wideMask_ = entries - 1;
    return true;
}

bool Manager::followCache() {
    const uint32_t want = atMost(cap_.cache, hashMask_ + 1);
    if (want <= cacheAlloc_) return true;
    void* p = cache_;
    if (arena_->kind() != ArenaKind::onDemand ||
        !arena_->enlarge(p, size_t(cacheAlloc_) * sizeof(CacheEntry), size_t(want) * sizeof(CacheEntry)))
        return false;
    cache_ = static_cast<CacheEntry*>(p);
    std::memset(cache_ + cacheAlloc_, 0, size_t(want - cacheAlloc_) * sizeof(CacheEntry));
    cacheAlloc_ = want;
    // The part in use widens with the room (grow widens it no further).
    cacheMask_ = want - 1;
    setGrowAt();
    return true;
}

void Manager::pollNow() {
    const int16_t s = poll_(pollCtx_);
    if (s != 0) {
        pollAnswer_ = s;
        status_ = Status::stopped;
    }
}

bool Manager::growNodes() {
    if (used_ < nodeLimit_ && nodesAlloc_ < cap_.nodes && arena_->kind() == ArenaKind::onDemand) {
        const uint32_t want = atMost(cap_.nodes, nodesAlloc_ * 2);
        void* p = nodes_;
        if (arena_->enlarge(p, size_t(nodesAlloc_) * sizeof(Node), size_t(want) * sizeof(Node))) {
            nodes_ = static_cast<Node*>(p);
            nodesAlloc_ = want;
            nodeRoom_ = atMost(nodesAlloc_, nodeLimit_);
            return true;
        }
    }
    if (status_ == Status::ok) status_ = Status::nodesFull;
    return false;
}

// The node count beyond which the heads or the cache in use grow (never,
// once both are at their room).
void Manager::setGrowAt() {
    const uint32_t heads = hashMask_ + 1 < cap_.heads ? hashMask_ : ~0u;
    const uint32_t cache = (cacheMask_ + 1) * 2 <= cacheAlloc_ ? cacheMask_ >> 1 : ~0u;
    growAt_ = atMost(heads, cache);
}

// Widens the heads in use when there are more nodes than heads, and
// doubles the cache in use (while it has room) when there are half as many
// nodes as entries.
void Manager::grow() {
    if (used_ > hashMask_ && hashMask_ + 1 < cap_.heads) growHeads();
    const uint32_t entries = (cacheMask_ + 1) * 2;
    // The entries move with the wider mask: those of the new half are of
    // older generations, and old entries that now map elsewhere are simply
    // not found again.
    if (used_ > cacheMask_ >> 1 && entries <= cacheAlloc_) cacheMask_ = entries - 1;
    setGrowAt();
}

// Widens the heads in use (fourfold up to kQuickHeads over a fixedRegion
// arena, else twofold; within the capacity), keeping every node.
void Manager::growHeads() {
    const bool quick = arena_->kind() == ArenaKind::fixedRegion && hashMask_ + 1 < kQuickHeads;
    const uint32_t heads = atMost((hashMask_ + 1) * (quick ? 4 : 2), cap_.heads);
    if (heads > headsAlloc_) {
        void* p = heads_;
        if (!arena_->enlarge(p, size_t(headsAlloc_) * 4, size_t(heads) * 4)) return;
        heads_ = static_cast<uint32_t*>(p);
        headsAlloc_ = heads;
    }
    hashMask_ = heads - 1;
    rehash();
}

void Manager::rehash() {
    std::memset(heads_, 0, size_t(hashMask_ + 1) * 4);
    for (uint32_t n = 2; n < used_; ++n) {
        const uint32_t h = nodeHash(nodes_[n].word, nodes_[n].hi, nodes_[n].lo);
        nodes_[n].next = heads_[h];
        heads_[h] = n;
    }
}

uint32_t Manager::collect(Edge* roots, uint32_t n) {
    // Marks: next = 1 for a node to keep; children lie below parents, so one
    // pass downwards marks everything below the roots.
    for (uint32_t i = 2; i < used_; ++i) nodes_[i].next = 0;
    for (uint32_t r = 0; r < n; ++r)
        if (indexOf(roots[r]) > 1) nodes_[indexOf(roots[r])].next = 1;
    for (uint32_t i = used_ - 1; i >= 2; --i) {
        if (nodes_[i].next == 0) continue;
        if (indexOf(nodes_[i].hi) > 1) nodes_[indexOf(nodes_[i].hi)].next = 1;
        if (indexOf(nodes_[i].lo) > 1) nodes_[indexOf(nodes_[i].lo)].next = 1;
    }
    // Compaction: next of an old node becomes its new index.
    auto moved = [this](Edge e) { return indexOf(e) > 1 ? nodes_[indexOf(e)].next | (e & kComplement) : e; };
    uint32_t j = 2;
    for (uint32_t i = 2; i < used_; ++i) {
        if (nodes_[i].next == 0) continue;
        const Node old = nodes_[i];
        nodes_[i].next = j;
        // next of node j still maps the old node j when j < i (its parents follow).
        const Edge hi = moved(old.hi), lo = moved(old.lo);
        nodes_[j].hi = hi;
        nodes_[j].lo = lo;
        nodes_[j].word = old.word;
        ++j;
    }
    for (uint32_t r = 0; r < n; ++r) roots[r] = moved(roots[r]);
    used_ = j;
    rehash();
    clearCache();
    return used_;
}

void Manager::setOrder(const uint32_t* levelOfVar, uint32_t n) {
    FT_DD_ASSERT(n <= cap_.vars);
    nvars_ = n <= cap_.vars ? n : cap_.vars;
    for (uint32_t v = 0; v < nvars_; ++v) {
        levelOf_[v] = levelOfVar[v];
        FT_DD_ASSERT(levelOfVar[v] < nvars_);
        varAt_[levelOf_[v]] = v;
    }
}

}  // namespace ft::dd
