// The exact probability of a family of minimal cut sets by component counting
// with a value cache, recording the graph of its steps when there is room.
#pragma once
#include <cstdint>

#include "model/Table.h"
#include "quant/EracNodes.h"

namespace ft::erac {

// A value and its node in the graph being recorded (0 when none).
struct Val {
    double p;
    int32_t n;
};

// Families on the way down take FAMPOOL entries of 8 bytes (4 MB); the value
// cache holds COUNTCACHE entries of 32 bytes (16 MB).
constexpr int FAMPOOL = 1 << 19;
constexpr int COUNTCACHE = 1 << 19;

class ComponentCount {
public:
    // Takes its families and value cache from the arena; they must stay
    // there for every run.
    bool place(dd::Arena& arena) {
        return fam_.place(arena, FAMPOOL) && cache_.place(arena, COUNTCACHE);
    }
    // Keeps the minimal sets among the n cut sets (variable sets), shortest
    // first, as the family to count.
    void prepare(const VarSet* sets, int n);
    bool prepared() const { return nroot_ >= 0; }
    void forget() { nroot_ = -1; }
    // The probability of the family for the variable values q (variable v at
    // q[v - 1]). With nodes, the graph of the same steps is recorded in
    // `nodes` until it runs out (nodesKept() tells whether it fitted); its
    // evaluation repeats the same arithmetic, so both give the same bits.
    // budget.stop tells how the count ended; its value is meaningful only
    // when it completed.
    Val run(const double* q, NodeTable* nodes, Budget& budget);
    bool nodesKept() const { return nodes_ != nullptr; }

private:
    template <bool Nodes>
    Val family(int32_t off, int32_t len);
    template <bool Nodes>
    Val part(int32_t off, int32_t len, VarSet vars);
    template <bool Nodes>
    Val truthTable(int32_t off, int32_t len, VarSet vars);
    template <bool Nodes>
    Val allFailVal(VarSet m);
    template <bool Nodes>
    int32_t node(int32_t lev, int32_t lo, int32_t hi, int32_t next = 0);
    bool room(int32_t need);

    // A part's value depends only on its family (its sets cut down to its
    // variables), which the cache knows by a key of two words.
    struct Key {
        uint64_t a;
        uint64_t b;
    };
    struct Entry {
        uint64_t a;
        uint64_t b;
        double p;
        uint32_t stamp : 24;  // evaluation that wrote it (from 1, below STAMPS)
        uint32_t vars : 8;    // the number of its variables
        int32_t node;         // its node when the graph was recorded with it
    };
    static constexpr uint32_t STAMPS = 1u << 24;
    Key familyKey(int32_t off, int32_t len, VarSet vars) const;
    void remember(int s0, Key key, int nvars, Val r);

    Tab<VarSet, MAXCUT64> root_{};  // the family, minimal, by order
    int32_t nroot_ = -1;
    dd::ArenaTab<VarSet> fam_{};
    int32_t famTop_ = 0;
    dd::ArenaTab<Entry> cache_{};
    uint32_t stamp_ = 0;
    double q_[MAXVAR64] = {};
    NodeTable* nodes_ = nullptr;
    Budget* budget_ = nullptr;
    int64_t expansions_ = 0;
};

}  // namespace ft::erac
