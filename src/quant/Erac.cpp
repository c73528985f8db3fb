// Exact top event probability by disjoint decomposition of the event states
// (ERAC): variable numbering, cut set masks, bounds and the state stack.
#include "quant/Erac.h"

#include <bit>

#include "bridges/Bridges.h"
#include "cutsets/ifCutIO.h"
#include "model/Tables.h"
#include "quant/Q0LIB.h"

namespace ft {

int16_t NVAR64 = 0;
int16_t NCUT64 = 0;
Tab<int16_t, MAXVAR64> IVAR64{};
Tab<double, MAXVAR64> Q64{};
Tab<VarSet, MAXCUT64> CUTMASK{};

double ERACLOW = 0.0;
double ERACUPP = 0.0;
double ERACERR = 0.0;

namespace {

constexpr int CODEMAP = 1100;  // basic event i at i, module m at 1000 + m
Tab<int16_t, CODEMAP> VARMAP{};

// The decomposition stack. Each state holds W (fixed working) and F (free),
// its probability p (W working, every other non-free variable failed), the
// running sum of p over the stack up to itself, and the list of the cut sets
// compatible with its parent (a child's compatible cut sets are among them).
struct State {
    VarSet w;
    VarSet f;
    double p;
    double cum;
    int32_t list;   // first entry of the parent's list in CUTPOOL
    int16_t nlist;  // its length
};
Tab<State, MAXSTK64> STK{};

// Compatible cut set lists of the states on the current path, appended in
// depth-first order: the full list, then one list per level. A path fixes one
// more working variable per level, so it has at most MAXVAR64 levels.
constexpr int POOLSIZE = MAXCUT64 * (MAXVAR64 + 2);
Tab0<int16_t, POOLSIZE> CUTPOOL{};

inline VarSet bitOf(int v) { return VarSet(1) << (v - 1); }

inline int mapIndex(int code) { return code < 10000 ? code : code - 10000 + 1000; }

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

void PREP64QI() {
    for (int v = 1; v <= NVAR64; ++v) {
        const int code = IVAR64(v);
        Q64(v) = code > 10000 ? QMOD(code - 10000) : QI(code);
    }
}

double AVEN(double& qub, double tol, int16_t& status) {
    status = 0;
    if (NCUT64 <= 0) {
        // No cut sets: the top event cannot occur.
        qub = 0.0;
        SAVEREAL(0.0, 0.0, 0.0);
        return 0.0;
    }
    const int nv = NVAR64;
    const int ncut = NCUT64;
    const VarSet all = nv >= 64 ? ~VarSet(0) : (VarSet(1) << nv) - 1;
    double lower = 0.0;
    double gap = 1.0;
    long steps = 0;
    for (int k = 0; k < ncut; ++k) CUTPOOL(k) = int16_t(k + 1);
    int top = 1;
    STK(1) = State{0, all, 1.0, 1.0, 0, int16_t(ncut)};

    for (;;) {
        if (steps % 3 == 0) {
            int16_t answer = 0;
            POLLCANCEL(answer);
            if (answer != 0) {
                status = answer;
                return 0.0;
            }
        }
        if (top == 0 || gap <= tol) break;
        ++steps;
        const State st = STK(top);
        const VarSet w = st.w;
        const VarSet f = st.f;

        // Lists beyond the parent's belong to finished subtrees. Scan the
        // parent's compatible cut sets in order and keep those compatible
        // here; U collects the variables missing from some compatible cut
        // set, and the pivot B is the first with the fewest free variables.
        const int mine = st.list + st.nlist;
        int n = 0;
        VarSet u = 0;
        VarSet bmask = 0;
        int best = -1;
        for (int j = st.list; j < mine; ++j) {
            const int16_t k = CUTPOOL(j);
            const VarSet m = CUTMASK(k);
            if (!GREQ(m, w)) continue;
            CUTPOOL(mine + n) = k;
            ++n;
            u |= m;
            const int score = FBITCOUNT(f & m);
            if (score > best) {
                best = score;
                bmask = m;
            }
        }
        const VarSet bfree = f & ~bmask;  // free variables of the pivot
        const VarSet ess = f & ~u;        // free variables in every compatible cut set

        // Failure piece: the state holds and every free variable of B fails.
        double piece = st.p;
        for (VarSet s = bfree; s != 0; s &= s - 1) piece *= Q64(std::countr_zero(s) + 1);
        lower += piece;

        // The working piece (some essential variable works) needs no sum of
        // its own: the upper bound below is taken from the open states. The
        // rest of the state is split into one child per free non-essential
        // variable x_i of B: x_i works, the essential variables and B's free
        // variables below x_i fail. Children are pushed in increasing order;
        // the last is taken next.
        const VarSet xs = bfree & ~ess;
        const int m = FBITCOUNT(xs);
        if (top + m - 1 > MAXSTK64) {
            // The child at position MAXSTK64 + 1 is the (MAXSTK64 + 2 - top)-th.
            VarSet s = xs;
            for (int i = 1; i < MAXSTK64 + 2 - top; ++i) s &= s - 1;
            const int v = std::countr_zero(s) + 1;
            status = v <= 32 ? 2 : 1;
            return 0.0;
        }
        double run = st.p;
        for (VarSet s = ess; s != 0; s &= s - 1) run *= Q64(std::countr_zero(s) + 1);
        const VarSet fnon = f & ~ess;
        VarSet below = 0;
        double cum = top > 1 ? STK(top - 1).cum : 0.0;
        int pos = top;
        for (VarSet s = xs; s != 0; s &= s - 1) {
            const int i = std::countr_zero(s);
            const VarSet x = VarSet(1) << i;
            const double q = Q64(i + 1);
            const double pc = run * (1.0 - q);
            cum += pc;
            STK(pos) = State{w | x, fnon & ~below & ~x, pc, cum, mine, int16_t(n)};
            run *= q;
            below |= x;
            ++pos;
        }
        top = top + m - 1;

        // Upper bound: the failure pieces found plus every state still open,
        // which is 1 - (the working pieces), summed without cancellation so a
        // tiny top event keeps its digits. Never below the lower bound.
        const double open = top > 0 ? STK(top).cum : 0.0;
        const double candidate = lower + open;
        if (candidate < qub) qub = candidate;
        if (qub < lower) qub = lower;
        gap = qub > 0.0 ? (qub - lower) / qub : 0.0;
    }
    SAVEREAL(lower, qub, gap < 0.0 ? -gap : gap);
    return (qub + lower) * 0.5;
}

}  // namespace ft
