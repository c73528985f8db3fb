// The state decomposition of ERAC: the space of event states is split into
// disjoint pieces, depth first from a pivot cut set per state, keeping a
// lower bound (pieces that fail the top event) and an upper bound (the
// failure pieces and the states still open) until their relative gap is
// within the tolerance. It is also the reference of the exact value.
#include <bit>

#include "bridges/Bridges.h"
#include "quant/Erac.h"

namespace ft {

namespace {

// The decomposition stack. Each state holds W (fixed working) and F (free),
// its probability p (W working, every other non-free variable failed), the
// running sum of p over the stack up to itself, and the list of the cut sets
// compatible with its parent (a child's compatible cut sets are among them).
struct State {
    VarSet w;
    VarSet f;
    double p;
    double cum;
    int32_t list;   // first entry of the parent's list in the pool
    int16_t nlist;  // its length
};

// Compatible cut set lists of the states on the current path, appended in
// depth-first order: the full list, then one list per level. A path fixes one
// more working variable per level, so it has at most MAXVAR64 levels.
constexpr int POOLSIZE = MAXCUT64 * (MAXVAR64 + 2);

struct Decomposition {
    Tab<State, MAXSTK64> stack;
    Tab0<int16_t, POOLSIZE> pool;
};
Decomposition SPLIT{};

}  // namespace

double AVENSPLIT(double& qub, double tol, int16_t& status) {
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
    for (int k = 0; k < ncut; ++k) SPLIT.pool(k) = int16_t(k + 1);
    int top = 1;
    SPLIT.stack(1) = State{0, all, 1.0, 1.0, 0, int16_t(ncut)};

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
        const State st = SPLIT.stack(top);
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
            const int16_t k = SPLIT.pool(j);
            const VarSet m = CUTMASK(k);
            if (!GREQ(m, w)) continue;
            SPLIT.pool(mine + n) = k;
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
        double cum = top > 1 ? SPLIT.stack(top - 1).cum : 0.0;
        int pos = top;
        for (VarSet s = xs; s != 0; s &= s - 1) {
            const int i = std::countr_zero(s);
            const VarSet x = VarSet(1) << i;
            const double q = Q64(i + 1);
            const double pc = run * (1.0 - q);
            cum += pc;
            SPLIT.stack(pos) = State{w | x, fnon & ~below & ~x, pc, cum, mine, int16_t(n)};
            run *= q;
            below |= x;
            ++pos;
        }
        top = top + m - 1;

        // Upper bound: the failure pieces found plus every state still open,
        // which is 1 - (the working pieces), summed without cancellation so a
        // tiny top event keeps its digits. Never below the lower bound.
        const double open = top > 0 ? SPLIT.stack(top).cum : 0.0;
        const double candidate = lower + open;
        if (candidate < qub) qub = candidate;
        if (qub < lower) qub = lower;
        gap = qub > 0.0 ? (qub - lower) / qub : 0.0;
    }
    SAVEREAL(lower, qub, gap < 0.0 ? -gap : gap);
    return (qub + lower) * 0.5;
}

}  // namespace ft
