// Module search: groups single-occurrence event inputs of the gate records
// into modules, dissolves gates left with one module, and evaluates modules.
#include "cutsets/MODLIB.h"

#include "bridges/Bridges.h"
#include "cutsets/SAVEINT.h"

namespace ft {

Tab<int16_t, MAXMOD> MODHEAD;
int16_t NEXTMOD = 0;
int16_t FREEMOD = 0;
int16_t NEXTNODE = 0;
Tab<int16_t, MAXNODE> NODETYPE;
Tab<int16_t, MAXNODE> NODEDOWN;
Tab<int16_t, MAXNODE> NODENEXT;
Tab<int16_t, IGATMX> EVMOD;
Tab<double, MAXMOD, 2> MODMEMO{};

namespace {

// Grouping flags of the gate under work.
ModFlags SNGFLAG;

// Evaluation stacks of EQ: per open level the node, the child under work and
// the running product.
Tab<int16_t, EQLEVELS> EQNODE;
Tab<int16_t, EQLEVELS> EQCHILD;
Tab<double, EQLEVELS> EQPROD;

inline bool flagged(const ModFlags& flags, int k) { return k <= MAXFLAG && flags(k); }

// Occurrence count of an event code (basic event or module).
inline int16_t& occurrences(int code) {
    return code > MODCODE ? GATEPOS(2, MODCOUNT + (code - MODCODE)) : GATEPOS(2, code);
}

// Clears the released module numbers for good.
void releaseModules() {
    for (int i = 0; i < MAXMOD && FREEMOD > 0; ++i) {
        int16_t n = FREEMOD;
        FREEMOD = MODHEAD(n);
        MODHEAD(n) = 0;
    }
}

}  // namespace

void ESTABCNT() {
    for (int i = 1; i <= NCOUNTS; ++i) GATEPOS(2, i) = 0;
    for (int g = 1; g <= NGATE; ++g) {
        int p = GATEPOS(1, g);
        if (p == 0) continue;
        int ng = TREE(p + 2), ne = TREE(p + 3);
        for (int k = 1; k <= ne; ++k) {
            int e = TREE(p + 3 + ng + k);
            GATEPOS(2, e) = int16_t(GATEPOS(2, e) + 1);
        }
    }
}

void FILLSNG(const int16_t& p, ModFlags& flags, int16_t& ns) {
    int ng = TREE(p + 2), ne = TREE(p + 3);
    ns = 0;
    for (int k = 1; k <= ne && k <= MAXFLAG; ++k) {
        flags(k) = occurrences(TREE(p + 3 + ng + k)) == 1;
        if (flags(k)) ++ns;
    }
}

void MAKEMOD(const int16_t& p, const ModFlags& flags, int16_t& m) {
    int ng = TREE(p + 2), ne = TREE(p + 3);
    m = 0;
    if (ne > MAXNODE - NEXTNODE) return;  // no room in the node pool
    if (FREEMOD != 0) {
        m = FREEMOD;  // the most recently released number first
        FREEMOD = MODHEAD(m);
    } else if (NEXTMOD > MAXMOD) {
        return;
    } else {
        m = NEXTMOD;
        NEXTMOD = int16_t(NEXTMOD + 1);
    }
    GATEPOS(2, MODCOUNT + m) = 1;
    int16_t r = NEXTNODE;
    NEXTNODE = int16_t(NEXTNODE + 1);
    MODHEAD(m) = r;
    NODETYPE(r) = TREE(p + 1);
    NODEDOWN(r) = 0;
    NODENEXT(r) = 0;
    int16_t last = 0;
    for (int k = 1; k <= ne; ++k) {
        if (!flagged(flags, k)) continue;
        int16_t c = TREE(p + 3 + ng + k);
        int16_t child;
        if (c > MODCODE) {
            // An absorbed module brings its own tree; its number is released.
            int16_t km = int16_t(c - MODCODE);
            child = MODHEAD(km);
            MODHEAD(km) = FREEMOD;
            FREEMOD = km;
        } else {
            child = NEXTNODE;
            NEXTNODE = int16_t(NEXTNODE + 1);
            NODETYPE(child) = LEAFNODE;
            NODEDOWN(child) = c;
        }
        NODENEXT(child) = 0;
        if (last == 0)
            NODEDOWN(r) = child;
        else
            NODENEXT(last) = child;
        last = child;
    }
}

void PACKARR(const int16_t& p, const ModFlags& flags, const int16_t& ns, const int16_t& m) {
    int ng = TREE(p + 2), ne = TREE(p + 3);
    int base = p + 3 + ng;
    if (ns == ne) {
        TREE(base + 1) = int16_t(MODCODE + m);
        TREE(p + 3) = 1;
        return;
    }
    int j = 0;
    for (int k = 1; k <= ne; ++k) {
        if (flagged(flags, k)) continue;
        ++j;
        TREE(base + j) = TREE(base + k);
    }
    ++j;
    TREE(base + j) = int16_t(MODCODE + m);
    TREE(p + 3) = int16_t(j);
}

void DELGATE(const int16_t& g, const int16_t& m) {
    GATEPOS(1, g) = 0;
    const int16_t code = int16_t(MODCODE + m);
    int cnt = 0;
    for (int h = 1; h <= NGATE; ++h) {
        int p = GATEPOS(1, h);
        if (p == 0) continue;
        int ng = TREE(p + 2), ne = TREE(p + 3);
        if (ng < 1) continue;
        bool found = false;
        for (int i = 1; i <= ng && !found; ++i) found = TREE(p + 3 + i) == g;
        if (!found) continue;
        // Every reference to g goes (X AND X = X, X OR X = X); the parent
        // takes the module once, unless it already holds it.
        int kept = 0;
        for (int i = 1; i <= ng; ++i) {
            int16_t x = TREE(p + 3 + i);
            if (x != g) TREE(p + 4 + kept++) = x;
        }
        bool has = false;
        for (int k = 1; k <= ne; ++k) has = has || TREE(p + 3 + ng + k) == code;
        int at = p + 4 + kept;
        if (!has) {
            TREE(at++) = code;
            ++cnt;
        }
        for (int k = 1; k <= ne; ++k) TREE(at++) = TREE(p + 3 + ng + k);
        TREE(p + 2) = int16_t(kept);
        TREE(p + 3) = int16_t(has ? ne : ne + 1);
    }
    // g held the module once; each parent now holds it once.
    int16_t& count = GATEPOS(2, MODCOUNT + m);
    count = int16_t((count > 0 ? count - 1 : 0) + cnt);
}

void TOPTOP(const int16_t& m) {
    MODHEAD(1) = MODHEAD(m);
    NEXTMOD = 2;
    FREEMOD = 0;
}

void MODULES(const int16_t& passes, const int16_t& top, bool& onemod, int16_t& status) {
    status = 0;
    FREEMOD = 0;
    NEXTMOD = 1;
    NEXTNODE = 1;
    onemod = false;
    ESTABCNT();
    for (int pass = 1; pass <= passes; ++pass) {
        for (int16_t g = 1; g <= NGATE; ++g) {
            POLLCANCEL(status);
            if (status < 0) {
                // Cancelled: the released numbers must not look like modules in use.
                releaseModules();
                return;
            }
            int16_t p = GATEPOS(1, g);
            if (p == 0) continue;
            if (TREE(p + 3) > 1) {
                int16_t ns = 0;
                FILLSNG(p, SNGFLAG, ns);
                if (ns > 1) {
                    int16_t m = 0;
                    MAKEMOD(p, SNGFLAG, m);
                    if (m == 0) {
                        status = 1;
                        releaseModules();
                        return;
                    }
                    PACKARR(p, SNGFLAG, ns, m);
                }
            }
            if (TREE(p + 2) == 0 && TREE(p + 3) == 1 && TREE(p + 4) > MODCODE) {
                int16_t m = int16_t(TREE(p + 4) - MODCODE);
                DELGATE(g, m);
                if (NAMEL1(g) == top) {
                    TOPTOP(m);
                    status = 2;
                    onemod = true;
                    releaseModules();
                    return;
                }
            }
        }
    }
    releaseModules();
}

namespace {

// Walks module m's tree depth first and multiplies each child's value into
// its parent's product (AND: the value, OR: its complement), in 4-byte
// precision as it is handed up. leafValue(e) is the value of basic event e,
// visit(e) is called right after it is taken. False when the tree is deeper
// than the stacks.
template <class LeafValue, class Visit>
bool WALKMOD(int16_t m, LeafValue leafValue, Visit visit, float& v) {
    // v holds the value of the child just finished (a leaf or an inner node).
    v = 0.0f;
    int lev = 1;
    int16_t root = MODHEAD(m);
    EQNODE(1) = root;
    EQCHILD(1) = NODEDOWN(root);
    EQPROD(1) = 1.0;
    for (;;) {
        int16_t c = EQCHILD(lev);
        if (c == 0) {
            int16_t n = EQNODE(lev);
            v = NODETYPE(n) == 1 ? float(EQPROD(lev)) : float(1.0 - EQPROD(lev));
            if (--lev == 0) break;
            EQPROD(lev) *= NODETYPE(EQNODE(lev)) == 1 ? double(v) : 1.0 - double(v);
            EQCHILD(lev) = NODENEXT(n);
        } else if (NODETYPE(c) == LEAFNODE) {
            int16_t e = NODEDOWN(c);
            v = float(leafValue(e));
            EQPROD(lev) *= NODETYPE(EQNODE(lev)) == 1 ? double(v) : 1.0 - double(v);
            visit(e);
            EQCHILD(lev) = NODENEXT(c);
        } else {
            if (lev + 1 > EQLEVELS - 1) return false;
            ++lev;
            EQNODE(lev) = c;
            EQCHILD(lev) = NODEDOWN(c);
            EQPROD(lev) = 1.0;
        }
    }
    return true;
}

}  // namespace

double EQ(const int16_t& m, Tab<double, IGATMX>& q, const int16_t& mode, Redraw redraw) {
    float v = 0.0f;
    const bool walked = WALKMOD(
        m, [&q](int16_t e) { return q(e); },
        [&](int16_t e) {
            if (mode == 1)
                PUSHINT(e);
            else if (mode == 2)
                EVMOD(e) = m;
            else if (mode == 3 && redraw != nullptr)
                redraw(e, q(e));
        },
        v);
    if (!walked) return -1.0;  // deeper than the stacks
    if (mode == 1) SHOWSTATUS("");
    return double(v);
}

void FINDMOD() {
    for (int e = 1; e <= IGATMX; ++e) EVMOD(e) = 0;
    for (int16_t m = 1; m <= NEXTMOD - 1; ++m) {
        if (MODHEAD(m) <= 0) continue;
        // Only the events are wanted, not the value.
        float v = 0.0f;
        (void)WALKMOD(m, [](int16_t) { return 0.0; }, [m](int16_t e) { EVMOD(e) = m; }, v);
        MODMEMO(1, m) = -1.0;
    }
}

void RESETMODLIB() {
    MODHEAD.fill(0);
    NEXTMOD = 0;
    FREEMOD = 0;
    NEXTNODE = 0;
    NODETYPE.fill(0);
    NODEDOWN.fill(0);
    NODENEXT.fill(0);
    EVMOD.fill(0);
}

}  // namespace ft
