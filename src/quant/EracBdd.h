// The ordered binary decision diagram of the prepared cut sets (the OR of
// their cubes) in the exact value's node table.
#pragma once
#include <cstdint>

#include "model/Table.h"
#include "quant/EracNodes.h"

namespace ft::erac {

// Its unique table (4 bytes per bucket) and its OR result cache (12 bytes
// per entry).
constexpr int BDDBUCKETS = 1 << 20;
constexpr int BDDCACHE = 1 << 18;

class OrderedDiagram {
public:
    // Takes its unique table and cache from the arena for one build.
    bool place(dd::Arena& arena) {
        return hash_.place(arena, BDDBUCKETS) && memo_.place(arena, BDDCACHE);
    }
    // Builds the diagram of the n cut sets (variable sets) over nv variables
    // in `nodes`, at most `limit` nodes; budget.stop tells how it ended. When
    // it completed, the table holds only the nodes below root().
    void build(const VarSet* sets, int n, int nv, NodeTable& nodes, int32_t limit, Budget& budget);
    int32_t root() const { return root_; }
    // The variable number tested at level l.
    int varAt(int l) const { return levvar_(l); }

private:
    void order(const VarSet* sets, int n, int nv);
    int32_t make(int32_t lev, int32_t lo, int32_t hi);
    int32_t disjoin(int32_t a, int32_t b);
    void grow();
    uint32_t bucketOf(const Node& x) const;

    struct Memo {
        int32_t a;
        int32_t b;
        int32_t r;
    };
    // Unique table while building; afterwards the old-to-new numbering of the
    // compaction.
    dd::ArenaTab<int32_t> hash_{};
    static_assert(BDDBUCKETS >= MAXBDD, "the unique table doubles as the compaction map");
    dd::ArenaTab<Memo> memo_{};  // OR(a, b) = r, a < b; a = 0 marks a free entry
    Tab0<int16_t, MAXVAR64> levvar_{};
    Tab<int32_t, MAXVAR64> varlev_{};
    Tab0<int16_t, MAXCUT64> seq_{};  // cut sets in the order they are added
    uint32_t hmask_ = 0;             // buckets in use - 1
    uint32_t cmask_ = 0;             // cache entries in use - 1
    int32_t root_ = 0;
    int32_t limit_ = 0;
    NodeTable* nodes_ = nullptr;
    Budget* budget_ = nullptr;
};

}  // namespace ft::erac
