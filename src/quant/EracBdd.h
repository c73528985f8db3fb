// The ordered binary decision diagram of the prepared cut sets (the OR of
// their cubes), a plain diagram (dd/PlainBdd.h) in a manager of the diagram
// core, and the probability of its root.
#pragma once
#include <cstdint>

#include "dd/Manager.h"
#include "model/Table.h"
#include "quant/EracNodes.h"

namespace ft::erac {

// The manager's capacities: MAXBDD nodes (16 MB), as many unique-table heads
// (4 MB) and 64K cache entries (1 MB), and the order of the variables.
dd::Capacity orderedCapacity();

class OrderedDiagram {
public:
    // Opens the manager over the arena for one build.
    bool place(dd::Arena& arena) { return m_.open(arena, orderedCapacity()) == dd::Status::ok; }
    // Builds the diagram of the n cut sets (variable sets) over nv variables,
    // at most `limit` nodes (terminals included); budget.stop tells how it
    // ended. When it completed, the manager holds only the nodes below root().
    void build(const VarSet* sets, int n, int nv, int32_t limit, Budget& budget);
    dd::Edge root() const { return root_; }
    // Nodes kept, terminals included.
    int32_t nodes() const { return int32_t(m_.nodesUsed()); }
    // The variable number tested at level l.
    int varAt(int l) const { return int(m_.varAt(uint32_t(l))) + 1; }
    // Probabilities of the nodes from..to - 1 (0: from the terminals on)
    // into value, from the probability q[l] of the variable at each level l.
    void values(const double* q, double* value, int32_t from, int32_t to) const;

private:
    void order(const VarSet* sets, int n, int nv);

    dd::Manager m_;
    Tab0<int16_t, MAXCUT64> seq_{};  // cut sets in the order they are added
    dd::Edge root_ = 0;
};

}  // namespace ft::erac
