// The ERAC entry points: variable numbering and cut set masks, the variable
// values, and the exact value at tolerance 0 from the ordered diagram, the
// component count (with the graph it records) or, failing both, the state
// decomposition.
#include "quant/Erac.h"

#include <algorithm>
#include <bit>

#include "bridges/Bridges.h"
#include "cutsets/ifCutIO.h"
#include "dd/Arena.h"
#include "model/Tables.h"
#include "quant/EracBdd.h"
#include "quant/EracCount.h"
#include "quant/EracNodes.h"
#include "quant/Q0LIB.h"

namespace ft {

int16_t NVAR64 = 0;
int16_t NCUT64 = 0;
Tab<int16_t, MAXVAR64> IVAR64{};
Tab<double, MAXVAR64> Q64{};
Tab<VarSet, MAXCUT64> CUTMASK{};

ExactLimits ERACLIMITS{};

double ERACLOW = 0.0;
double ERACUPP = 0.0;
double ERACERR = 0.0;

namespace erac {

bool Budget::poll(int32_t every) {
    if (++work < every) return false;
    work = 0;
    int16_t a = 0;
    POLLCANCEL(a);
    if (a == 0) return false;
    answer = a;
    stop = Stop::cancelled;
    return true;
}

}  // namespace erac

namespace {

using namespace erac;

constexpr int CODEMAP = 1100;  // basic event i at i, module m at 1000 + m
Tab<int16_t, CODEMAP> VARMAP{};

inline VarSet bitOf(int v) { return VarSet(1) << (v - 1); }

inline int mapIndex(int code) { return code < 10000 ? code : code - 10000 + 1000; }

constexpr int32_t EVALPOLLNODES = 65536;  // nodes between polls while evaluating

// What the exact value keeps for the cut sets it was last asked about.
enum class Kept : uint8_t {
    nothing,  // nothing built yet
    diagram,  // the ordered diagram or the count's graph, to evaluate
    counted,  // the graph does not fit: the value is counted at every call
    tooBig,   // the count too runs out of room: the decomposition serves
};

// The exact value's state: the cut sets it was built from, the two ways of
// building a diagram and what they left. Its large tables lie in the shared
// arena, claimed for each build: the ordered diagram's manager (nodes, unique
// table and cache, 21 MB), or, once that has run out of nodes, the node table
// of the count's graph (16 MB) and the count's tables (20 MB) over it, and
// the node values (8 MB) behind the diagram kept, the count's tables given
// back first (at most 36 MB at a time). When another user claims the arena,
// what was kept is built anew.
struct ExactValue {
    Tab<VarSet, MAXCUT64> masks{};  // the cut set masks it was built from
    int ncut = -1;
    int nvar = -1;
    Kept kept = Kept::nothing;
    bool graph = false;  // the count's graph in nodes is kept, not the ordered diagram
    int32_t root = 0;
    uint32_t epoch = 0;  // the arena's epoch when the tables were laid out
    Tab0<VarSet, MAXCUT64> sets{};  // the cut sets as variable sets
    NodeTable nodes{};  // the count's graph
    dd::ArenaTab<double> p{};  // node probabilities of the last evaluation
    OrderedDiagram ordered{};
    ComponentCount count{};
    Budget budget{};

    bool current() const {
        if (ncut != NCUT64 || nvar != NVAR64) return false;
        for (int k = 1; k <= NCUT64; ++k)
            if (masks(k) != CUTMASK(k)) return false;
        return true;
    }
    void adopt() {
        kept = Kept::nothing;
        ncut = NCUT64;
        nvar = NVAR64;
        const VarSet all = allVars(NVAR64);
        for (int k = 1; k <= NCUT64; ++k) {
            masks(k) = CUTMASK(k);
            sets(k - 1) = ~CUTMASK(k) & all;
        }
        count.forget();
    }
    bool build(double& value, bool& valued, int16_t& status);
    bool keepValues(dd::Arena& arena, size_t mark);
    bool countOnce(double& value, int16_t& status);
    void evaluate(double& value, int16_t& status);
};
ExactValue EXACT{};

void variableValues(double* q) {
    for (int v = 0; v < MAXVAR64; ++v) q[v] = v < NVAR64 ? Q64(v + 1) : 0.0;
}

// Builds the ordered diagram, or else counts and records the graph. false
// when cancelled (status). valued tells that the count gave the value.
bool ExactValue::build(double& value, bool& valued, int16_t& status) {
    valued = false;
    epoch = dd::claimSharedArena();
    dd::Arena& arena = dd::sharedArena();
    const size_t start = arena.mark();
    const int32_t limit = std::min(ERACLIMITS.nodes, ERACLIMITS.orderedNodes);
    if (ordered.place(arena)) {
        ordered.build(sets.data(), ncut, nvar, limit, budget);
    } else {
        budget.start();
        budget.full();
    }
    if (budget.stop == Stop::cancelled) {
        status = budget.answer;
        return false;
    }
    if (budget.stop == Stop::none) {
        graph = false;
        root = int32_t(ordered.root());
        return keepValues(arena, arena.mark());
    }
    arena.rewindTo(start);
    if (!nodes.node.place(arena, MAXBDD)) {
        kept = Kept::tooBig;
        return true;
    }
    const size_t mark = arena.mark();
    if (!count.place(arena)) {
        kept = Kept::tooBig;
        return true;
    }
    if (!count.prepared()) count.prepare(sets.data(), ncut);
    double q[MAXVAR64];
    variableValues(q);
    nodes.clear();
    const Val f = count.run(q, &nodes, budget);
    if (budget.stop == Stop::cancelled) {
        status = budget.answer;
        return false;
    }
    if (budget.stop == Stop::full) {
        kept = Kept::tooBig;
        return true;
    }
    value = f.p;
    valued = true;
    if (count.nodesKept()) {
        graph = true;
        root = f.n;
        return keepValues(arena, mark);
    }
    kept = Kept::counted;  // the count's tables stay where they are
    return true;
}

// Keeps the diagram, with its node values over the tables of the way that
// built it (from mark on).
bool ExactValue::keepValues(dd::Arena& arena, size_t mark) {
    arena.rewindTo(mark);
    kept = p.place(arena, MAXBDD) ? Kept::diagram : Kept::tooBig;
    return true;
}

// The value counted without nodes: false when the count runs out of room
// (remembered for these cut sets).
bool ExactValue::countOnce(double& value, int16_t& status) {
    if (!count.prepared()) count.prepare(sets.data(), ncut);
    double q[MAXVAR64];
    variableValues(q);
    const Val f = count.run(q, nullptr, budget);
    if (budget.stop == Stop::full) {
        kept = Kept::tooBig;
        return false;
    }
    if (budget.stop == Stop::cancelled) status = budget.answer;
    else value = f.p;
    return true;
}

// Whether the host asks to stop; its answer as status.
bool hostStops(int16_t& status) {
    int16_t answer = 0;
    POLLCANCEL(answer);
    if (answer == 0) return false;
    status = answer;
    return true;
}

// One ascending pass over the kept nodes, polling before every 65536th.
void ExactValue::evaluate(double& value, int16_t& status) {
    if (root <= 1) {
        value = double(root);
        return;
    }
    double qv[MAXVAR64];
    variableValues(qv);
    if (!graph) {
        double ql[MAXVAR64] = {};
        for (int l = 0; l < nvar; ++l) ql[l] = Q64(ordered.varAt(l));
        const int32_t n = ordered.nodes();
        for (int32_t from = 0;;) {
            const int32_t to = std::min(n, (from | (EVALPOLLNODES - 1)) + 1);
            ordered.values(ql, p.v, from, to);
            if (to >= n) break;
            if (hostStops(status)) return;
            from = to;
        }
        value = p(root);
        return;
    }
    p(0) = 0.0;
    p(1) = 1.0;
    const int32_t n = nodes.count;
    for (int32_t i = 2; i < n; ++i) {
        if ((i & (EVALPOLLNODES - 1)) == 0 && hostStops(status)) return;
        const Node& x = nodes.node(i);
        const VarSet set = VarSet(uint32_t(x.lo)) | VarSet(uint32_t(x.hi)) << 32;
        switch (x.lev) {
            case JOIN: {
                const double a = p(x.lo);
                p(i) = a + (1.0 - a) * p(x.hi);
                break;
            }
            case ALLFAIL: p(i) = allFail(set, qv); break;
            case ANYFAIL: {
                const double any = anyFail(VarSet(uint32_t(x.hi)) | VarSet(uint32_t(x.next)) << 32, qv);
                p(i) = any + (1.0 - any) * p(x.lo);
                break;
            }
            case TRUTHTABLE: {
                const Node& d = nodes.node(i + 1);
                p(i) = truthTableValue(set, VarSet(uint32_t(d.lo)) | VarSet(uint32_t(d.hi)) << 32, qv);
                break;
            }
            case TABLEDATA: p(i) = 0.0; break;
            default: {
                const double q = qv[x.lev];  // the graph's variable lev + 1
                p(i) = q * p(x.hi) + (1.0 - q) * p(x.lo);
            }
        }
    }
    value = p(root);
}

}  // namespace

bool GREQ(VarSet a, VarSet b) { return (b & ~a) == 0; }

int FBITCOUNT(VarSet w) { return std::popcount(w); }

void SAVEREAL(double lower, double upper, double gap) {
    ERACLOW = lower;
    ERACUPP = upper;
    ERACERR = gap;
}

void PCUTERAC(int16_t& status) {
    status = 0;
    if (NCUTSET > MAXCUT64) {
        status = 3;
        return;
    }
    VARMAP.fill(0);
    int n = 1;
    // Number the variables by first appearance, cut set by cut set (the store
    // is contiguous from position 1, so this is the order of the event list).
    for (int k = 1; k <= NCUTSET; ++k) {
        const int p = GATEPOS(1, k);
        const int len = GATEPOS(2, k);
        for (int j = 0; j < len; ++j) {
            const int code = TREE(p + j);
            const int idx = mapIndex(code);
            if (VARMAP(idx) == 0) {
                if (n > MAXVAR64) {
                    status = 3;
                    return;
                }
                VARMAP(idx) = int16_t(n);
                IVAR64(n) = int16_t(code);
                ++n;
            }
        }
    }
    for (int k = 1; k <= NCUTSET; ++k) {
        VarSet mask = ~VarSet(0);
        const int p = GATEPOS(1, k);
        const int len = GATEPOS(2, k);
        for (int j = 0; j < len; ++j) mask &= ~bitOf(VARMAP(mapIndex(TREE(p + j))));
        CUTMASK(k) = mask;
    }
    NCUT64 = NCUTSET;
    NVAR64 = int16_t(n - 1);
}

int BDDNODES() {
    if (EXACT.kept != Kept::diagram) return 0;
    return EXACT.graph ? EXACT.nodes.count : EXACT.ordered.nodes();
}

void BDDDROP() {
    EXACT.kept = Kept::nothing;
    EXACT.ncut = -1;
}

bool BDDEXACT(double& value, int16_t& status) {
    status = 0;
    value = 0.0;
    for (int v = 1; v <= NVAR64; ++v)
        if (!(Q64(v) >= 0.0 && Q64(v) <= 1.0)) return false;
    ExactValue& e = EXACT;
    if (!e.current()) e.adopt();
    if ((e.kept == Kept::diagram || e.kept == Kept::counted) && e.epoch != dd::sharedArenaEpoch())
        e.kept = Kept::nothing;  // another user took the arena
    if (e.kept == Kept::tooBig) return false;
    if (e.kept == Kept::counted && ERACLIMITS.expansions <= 0) return false;
    int16_t answer = 0;
    POLLCANCEL(answer);
    if (answer != 0) {
        status = answer;
        return true;
    }
    if (e.kept == Kept::counted) return e.countOnce(value, status);
    if (e.kept == Kept::nothing) {
        bool valued = false;
        if (!e.build(value, valued, status)) {
            e.kept = Kept::nothing;
            return true;
        }
        if (valued) return true;  // the count that recorded the graph gave the value
        if (e.kept == Kept::tooBig) return false;
    }
    e.evaluate(value, status);
    return true;
}

void PREP64QI() {
    for (int v = 1; v <= NVAR64; ++v) {
        const int code = IVAR64(v);
        Q64(v) = code > 10000 ? QMOD(code - 10000) : QI(code);
    }
}

double AVEN(double& qub, double tol, int16_t& status) {
    status = 0;
    if (NCUT64 > 0 && tol <= 0.0) {
        double value = 0.0;
        if (BDDEXACT(value, status)) {
            if (status != 0) return 0.0;
            qub = value;
            SAVEREAL(value, value, 0.0);
            return value;
        }
    }
    return AVENSPLIT(qub, tol, status);
}

}  // namespace ft
