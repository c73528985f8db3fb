// The ordered binary decision diagram of a family of cut sets (Bryant 1986)
// on the diagram core: the variables ordered by their weight in the cut
// sets, each cut set's cube made bottom up and joined to the diagram by the
// plain disjunction, shortest cut sets first; afterwards a collection keeps
// only the nodes below the root, in the order they were made.
#include "quant/EracBdd.h"

#include <bit>

#include "bridges/Bridges.h"
#include "dd/PlainBdd.h"

namespace ft::erac {

namespace {

// The host's answer to the poll the manager makes every 16384 disjunction
// steps (nonzero stops the build).
int16_t askHost(void*) {
    int16_t answer = 0;
    POLLCANCEL(answer);
    return answer;
}

}  // namespace

dd::Capacity orderedCapacity() {
    dd::Capacity cap;
    cap.nodes = uint32_t(MAXBDD);
    cap.heads = uint32_t(MAXBDD);
    cap.cache = 1u << 16;
    cap.vars = uint32_t(MAXVAR64);
    return cap;
}

// Variable order: the variables that weigh most in the cut sets first (a cut
// set of order n adds 1/n to each of its variables), ties by number. Short
// cut sets then decide near the top and absorb the longer ones below them.
void OrderedDiagram::order(const VarSet* sets, int n, int nv) {
    double weight[MAXVAR64] = {};
    for (int k = 0; k < n; ++k) {
        const double w = 1.0 / double(std::popcount(sets[k]));
        for (VarSet s = sets[k]; s != 0; s &= s - 1) weight[std::countr_zero(s)] += w;
    }
    int varAtLevel[MAXVAR64];  // 0-based variables
    for (int v = 0; v < nv; ++v) varAtLevel[v] = v;
    // Insertion sort of at most 64 entries, stable for equal weights.
    for (int i = 1; i < nv; ++i) {
        const int x = varAtLevel[i];
        int j = i;
        while (j > 0 && weight[varAtLevel[j - 1]] < weight[x]) {
            varAtLevel[j] = varAtLevel[j - 1];
            --j;
        }
        varAtLevel[j] = x;
    }
    uint32_t levelOf[MAXVAR64];
    for (int l = 0; l < nv; ++l) levelOf[varAtLevel[l]] = uint32_t(l);
    m_.setOrder(levelOf, uint32_t(nv));
}

void OrderedDiagram::build(const VarSet* sets, int n, int nv, int32_t limit, Budget& budget) {
    budget.start();
    m_.clear();
    // The manager stops at the limit itself from 16 nodes on; below that
    // (tests) the check after each cut set sees that it was passed.
    m_.setNodeLimit(uint32_t(limit));
    m_.setPoll(askHost, nullptr);
    order(sets, n, nv);

    // Counting sort of the cut sets by order, stable.
    int start[MAXVAR64 + 2] = {};
    for (int k = 0; k < n; ++k) ++start[std::popcount(sets[k]) + 1];
    for (int len = 1; len <= MAXVAR64 + 1; ++len) start[len] += start[len - 1];
    for (int k = 0; k < n; ++k) seq_(start[std::popcount(sets[k])]++) = int16_t(k);
    const uint32_t most = uint32_t(limit);
    dd::Edge f = dd::kPlainFalse;
    for (int i = 0; i < n && m_.ok() && m_.nodesUsed() <= most; ++i) {
        const VarSet c = sets[seq_(i)];
        VarSet levels = 0;
        for (VarSet s = c; s != 0; s &= s - 1) levels |= VarSet(1) << m_.levelOf(uint32_t(std::countr_zero(s)));
        dd::Edge cube = dd::kPlainTrue;
        for (VarSet s = levels; s != 0;) {
            const int l = 63 - std::countl_zero(s);
            cube = dd::pmake(m_, uint32_t(l), cube, dd::kPlainFalse);
            s &= ~(VarSet(1) << l);
        }
        f = dd::por(m_, f, cube);
    }
    m_.setPoll(nullptr, nullptr);
    if (m_.status() == dd::Status::stopped) {
        budget.stop = Stop::cancelled;
        budget.answer = m_.pollAnswer();
        return;
    }
    if (!m_.ok() || m_.nodesUsed() > most) {
        budget.full();
        return;
    }
    // Keep only the nodes below the root, renumbered in the same order.
    m_.collect(&f, 1);
    root_ = f;
}

void OrderedDiagram::values(const double* q, double* value, int32_t from, int32_t to) const {
    dd::pnodeValues(m_, q, value, uint32_t(from), uint32_t(to));
}

}  // namespace ft::erac
