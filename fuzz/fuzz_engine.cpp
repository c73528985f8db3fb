// Fuzz target: fault trees made from the input bytes by a generator that knows
// their shape, up to the engine's capacities (1000 event names, 20 inputs a
// gate, k-out-of-n gates, house events, shared gates on pages of their own,
// deep chains, orders up to 20, a small diagram node limit, dense trees of
// hundreds of overlapping cut sets under the exact calculation's limits,
// cancel answers at any poll or at every poll from one on). Each tree is
// identified through the export and the literal reference, quantified in
// every exact mode, rated by the importance measures and reloaded; on trees
// of up to 14 events every result is checked against brute force over the
// event states, on larger ones the invariants hold.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "TestHost.h"
#include "engine_hooks.h"
#include "ftengine/ftengine.h"
#include "test_cutsets_compare.h"

namespace {

// The tree in hand, printed with a finding.
std::string gDescription;

[[noreturn]] void fault(const std::string& what) {
    std::fprintf(stderr, "fuzz_engine: %s\n%s", what.c_str(), gDescription.c_str());
    std::abort();
}

std::string str(double v) {
    char b[40];
    std::snprintf(b, sizeof b, "%.9g", v);
    return b;
}

// The input bytes, then a stream derived from them once they run out, so
// that a short input can still ask for a large tree.
struct Bytes {
    const uint8_t* p;
    std::size_t n, i = 0;
    uint64_t x = 0xcbf29ce484222325ull;
    Bytes(const uint8_t* d, std::size_t s) : p(d), n(s) {
        for (std::size_t k = 0; k < s; ++k) x = (x ^ d[k]) * 0x100000001B3ull;
        if (x == 0) x = 1;
    }
    uint8_t u8() {
        if (i < n) return p[i++];
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        return uint8_t(x >> 24);
    }
    int u16() { return u8() | (u8() << 8); }
    int small(int m) { return m <= 0 ? 0 : (m <= 256 ? u8() % m : u16() % m); }
    bool chance(int in) { return small(in) == 0; }
    template <class T, std::size_t N>
    T pick(const T (&v)[N]) { return v[small(int(N))]; }
};

// ---------------------------------------------------------------------------
// The tree as the generator makes it, before it is drawn.

struct Gate {
    int op = 0;               // 0 OR, 1 AND, 2 k-out-of-n
    int k = 0;                // of a k-out-of-n gate
    std::vector<int> in;      // gate index >= 0, or event -(e + 1)
    int parents = 0;          // gates that list it
    int parent = -1;          // the one that listed it first
};

struct Tree {
    std::vector<Gate> gates;     // gate 0 is the top of the drawing
    int nevents = 0;
    std::vector<int> house;      // per event: 0 basic, 1 true house, 2 false house
    bool cyclic = false;
    bool overfull = false;       // a gate with 21 event inputs: the load must fail
};

std::string gateName(int g) { return "G" + std::to_string(g); }
std::string eventName(const Tree& t, int e) { return (t.house[e] ? "H" : "E") + std::to_string(e); }
std::string pageId(int p) { return "P" + std::to_string(p + 1); }

// Small and Medium trees are checked against brute force where they allow;
// Large ones span the capacities; Dense ones give the exact calculation work:
// an OR over up to 20 AND and k-out-of-n gates of events drawn from one pool
// of up to 60, so that hundreds of cut sets overlap and no module splits them.
enum Size { Small, Medium, Large, Dense };

Tree generateDense(Bytes& b) {
    Tree t;
    t.nevents = 12 + b.small(49);
    t.house.assign(t.nevents, 0);
    const int m = b.chance(4) ? 2 + b.small(6) : 8 + b.small(13);
    t.gates.resize(m + 1);
    for (int j = 1; j <= m; ++j) {
        t.gates[0].in.push_back(j);
        Gate& g = t.gates[j];
        g.parents = 1;
        g.parent = 0;
        const bool vote = !b.chance(3);
        const int want = vote ? 5 + b.small(6) : 2 + b.small(3);
        // Events from a window of the pool, so that neighbouring gates share some.
        const int from = b.small(t.nevents), span = 4 + b.small(t.nevents - 3);
        for (int tries = 0; int(g.in.size()) < want && tries < 8 * want; ++tries) {
            const int in = -((from + b.small(span)) % t.nevents + 1);
            if (std::find(g.in.begin(), g.in.end(), in) == g.in.end()) g.in.push_back(in);
        }
        for (int e = 0; g.in.size() < 2; ++e)
            if (std::find(g.in.begin(), g.in.end(), -(e + 1)) == g.in.end()) g.in.push_back(-(e + 1));
        const int n = int(g.in.size());
        if (vote && n >= 3) {
            g.op = 2;
            g.k = 2 + b.small(std::min(n - 2, 3));
        } else {
            g.op = 1;
        }
    }
    return t;
}

Tree generate(Bytes& b, Size size) {
    Tree t;
    int ngates, fan;
    if (size == Small) {
        ngates = 1 + b.small(6);
        t.nevents = 2 + b.small(13);
        fan = 4;
    } else if (size == Medium) {
        ngates = 1 + b.small(40);
        t.nevents = 2 + b.small(80);
        fan = 8;
    } else {
        ngates = 1 + b.small(400);
        t.nevents = 2 + b.small(999);
        fan = 20;
    }
    t.gates.resize(ngates);
    t.house.assign(t.nevents, 0);
    if (b.chance(3))
        for (int& h : t.house)
            if (b.chance(6)) h = 1 + b.small(2);
    // Every gate below the top hangs under an earlier one: a chain, or any.
    const bool chain = b.chance(4);
    for (int j = 1; j < ngates; ++j) {
        const int p = chain ? j - 1 : b.small(j);
        t.gates[p].in.push_back(j);
        t.gates[j].parents = 1;
        t.gates[j].parent = p;
    }
    for (int g = 0; g < ngates; ++g) {
        Gate& gt = t.gates[g];
        const int r = b.small(8);
        gt.op = r < 4 ? 0 : (r < 7 ? 1 : 2);
        const int want = std::max<int>(int(gt.in.size()), 2 + b.small(fan - 1));
        bool hasHouse = false;
        for (int tries = 0; int(gt.in.size()) < want && tries < 4 * want; ++tries) {
            int in;
            if (g + 1 < ngates && b.chance(size == Large ? 40 : 6)) {
                in = g + 1 + b.small(ngates - g - 1);  // a gate shared with another parent
            } else {
                const int e = b.small(t.nevents);
                // At most one house event a gate, and none under a k-out-of-n gate.
                if (t.house[e] && (hasHouse || gt.op == 2)) continue;
                in = -(e + 1);
            }
            if (std::find(gt.in.begin(), gt.in.end(), in) != gt.in.end()) continue;
            if (in >= 0) ++t.gates[in].parents;
            else if (t.house[-in - 1]) hasHouse = true;
            gt.in.push_back(in);
        }
        if (gt.in.size() < 2) {  // too few distinct names: pad with a fresh event
            for (int e = 0; e < t.nevents && gt.in.size() < 2; ++e)
                if (!t.house[e] && std::find(gt.in.begin(), gt.in.end(), -(e + 1)) == gt.in.end())
                    gt.in.push_back(-(e + 1));
        }
        while (gt.in.size() < 2) gt.in.push_back(-(t.nevents + 1)), t.house.push_back(0), ++t.nevents;
        if (gt.op == 2) {
            const int n = int(gt.in.size());
            // Wide k-out-of-n gates make C(n, k) internal gates: only now and then.
            if (n > 6 && !b.chance(8)) gt.op = 0;
            else gt.k = 2 + b.small(n - 1);
        }
    }
    // A gate that lists its own parent: the pages form a cycle.
    if (size == Medium && ngates > 2 && b.chance(24)) {
        const int j = 2 + b.small(ngates - 2);
        const int p = t.gates[j].parent;
        if (p > 0 && std::find(t.gates[j].in.begin(), t.gates[j].in.end(), p) == t.gates[j].in.end()) {
            t.gates[j].in.push_back(p);
            ++t.gates[p].parents;
            t.cyclic = true;
        }
    }
    // A gate of 21 event inputs, one more than a record takes.
    if (size == Large && b.chance(32)) {
        Gate& gt = t.gates[b.small(ngates)];
        for (int e = 0; e < t.nevents && gt.in.size() < 40; ++e) {
            int ne = 0;
            for (int in : gt.in) ne += in < 0;
            if (ne > 20) break;
            if (!t.house[e] && std::find(gt.in.begin(), gt.in.end(), -(e + 1)) == gt.in.end())
                gt.in.push_back(-(e + 1));
        }
        int ne = 0;
        for (int in : gt.in) ne += in < 0;
        if (ne > 20 && gt.op != 2) t.overfull = true;
    }
    return t;
}

// ---------------------------------------------------------------------------
// Drawing the tree: a gate listed by one parent is drawn under it on its
// page while there is room; a shared gate, or one that does not fit, heads a
// page of its own and is reached through a page connector.

struct Drawer {
    Bytes& b;
    const Tree& t;
    std::vector<th::Page> pages;
    std::vector<int> pageOf;   // page headed by the gate, -1 none
    std::vector<int> heads;    // gate heading each page
    th::Page* cur = nullptr;

    static constexpr int kRoom = 49;

    int add(int16_t kind, const std::string& name, int out, int k = 0) {
        const int16_t num = int16_t(cur->syms.size() + 1);
        cur->add(num, kind, name, int16_t(out), int16_t(k));
        return num;
    }
    int16_t gateKind(int g) const { return t.gates[g].op == 1 ? 2 : 1; }
    int pageFor(int g) {
        if (pageOf[g] < 0) {
            pageOf[g] = int(heads.size());
            heads.push_back(g);
        }
        return pageOf[g];
    }
    void place(int g, int sym, int reserve) {
        const Gate& gt = t.gates[g];
        const int n = int(gt.in.size());
        for (int idx = 0; idx < n; ++idx) {
            const int rest = n - idx - 1;
            const int c = gt.in[idx];
            int out = sym;
            // Now and then a comment box between a gate and its input.
            if (b.chance(16) && int(cur->syms.size()) + 2 + rest + reserve <= kRoom)
                out = add(6, "C" + std::to_string(cur->syms.size() + 1), sym);
            if (c < 0) {
                const int e = -c - 1;
                add(t.house[e] ? 4 : (b.chance(4) ? 5 : 3), eventName(t, e), out);
                continue;
            }
            const int need = 1 + int(t.gates[c].in.size()) + rest + reserve;
            if (t.gates[c].parents > 1 || pageOf[c] >= 0 || int(cur->syms.size()) + need > kRoom) {
                add(8, pageId(pageFor(c)), out);
            } else {
                const int s = add(gateKind(c), gateName(c), out, t.gates[c].op == 2 ? t.gates[c].k : 0);
                place(c, s, reserve + rest);
            }
        }
    }
    // false when the drawing would need more than 200 pages.
    bool draw() {
        pageOf.assign(t.gates.size(), -1);
        pageFor(0);
        for (std::size_t p = 0; p < heads.size(); ++p) {
            if (p >= 200) return false;
            const int g = heads[p];
            th::Page pg;
            pg.id = pageId(int(p));
            pg.top = p == 0 ? "" : gateName(g);
            pg.topKind = 'G';
            pages.push_back(pg);
            cur = &pages.back();
            add(gateKind(g), gateName(g), 0, t.gates[g].op == 2 ? t.gates[g].k : 0);
            place(g, 1, 0);
        }
        return true;
    }
};

// ---------------------------------------------------------------------------
// What the engine should see of the tree, worked out independently: the
// k-out-of-n gates as an OR over AND gates of every k inputs, and the house
// events taken out gate by gate: a true one drops out of an AND gate (unless
// it is the last input, which then stays as a certain event) and makes an OR
// gate that event alone; a false one drops out of an OR gate and leaves an
// AND gate without inputs. A gate without inputs is false: it drops out of
// an OR parent and empties an AND parent in turn.

struct Logic {
    struct G {
        int op = 0;  // 0 OR, 1 AND
        std::vector<int> gin, ein;
        bool marked = false;
    };
    std::vector<G> g;
    bool valid = true;  // false: too many internal gates to follow
};

Logic reduce(const Tree& t) {
    Logic l;
    l.g.resize(t.gates.size());
    for (std::size_t i = 0; i < t.gates.size() && l.valid; ++i) {
        const Gate& gt = t.gates[i];
        auto split = [&](Logic::G& into, const std::vector<int>& ins) {
            for (int in : ins) (in >= 0 ? into.gin : into.ein).push_back(in >= 0 ? in : -in - 1);
        };
        if (gt.op != 2) {
            l.g[i].op = gt.op;
            split(l.g[i], gt.in);
            continue;
        }
        const int n = int(gt.in.size()), k = gt.k;
        std::vector<int> a(k);
        for (int j = 0; j < k; ++j) a[j] = j;
        for (;;) {
            if (l.g.size() > 4000) {
                l.valid = false;
                break;
            }
            Logic::G x;
            x.op = 1;
            std::vector<int> ins;
            for (int j : a) ins.push_back(gt.in[j]);
            split(x, ins);
            l.g[i].gin.push_back(int(l.g.size()));
            l.g.push_back(x);
            int h = k - 1;
            while (h >= 0 && a[h] == n - k + h) --h;
            if (h < 0) break;
            ++a[h];
            for (int j = h + 1; j < k; ++j) a[j] = a[j - 1] + 1;
        }
    }
    for (Logic::G& x : l.g) {
        for (std::size_t j = 0; j < x.ein.size(); ++j) {
            const int e = x.ein[j];
            if (!t.house[e]) continue;
            const bool v = t.house[e] == 1;
            if (x.op == 1 && v) {
                if (x.gin.size() + x.ein.size() > 1) x.ein.erase(x.ein.begin() + long(j));
            }
            else if (x.op != 1 && !v) x.ein.erase(x.ein.begin() + long(j));
            else if (x.op == 1) x.gin.clear(), x.ein.clear();
            else x.gin.clear(), x.ein.assign(1, e);
            break;  // one house event a gate
        }
        if (x.gin.empty() && x.ein.empty()) x.marked = true;
    }
    for (bool changed = true; changed;) {
        changed = false;
        for (Logic::G& x : l.g) {
            if (x.marked) continue;
            const std::size_t before = x.gin.size();
            x.gin.erase(std::remove_if(x.gin.begin(), x.gin.end(), [&](int c) { return l.g[c].marked; }),
                        x.gin.end());
            if (x.gin.size() == before) continue;
            if (x.op == 1) x.gin.clear(), x.ein.clear();
            if (x.gin.empty() && x.ein.empty()) x.marked = changed = true;
        }
    }
    return l;
}

// The events below gate `top` of the reduced logic, in the order first met.
void eventsBelow(const Logic& l, int top, std::vector<int>& out, std::vector<char>& seen) {
    if (seen[top]) return;
    seen[top] = 1;
    for (int e : l.g[top].ein)
        if (std::find(out.begin(), out.end(), e) == out.end()) out.push_back(e);
    for (int c : l.g[top].gin) eventsBelow(l, c, out, seen);
}

// The truth table of gate `top` over the events `vars` (bit j: vars[j] failed).
std::vector<char> truthTable(const Logic& l, int top, const std::vector<int>& vars) {
    std::vector<int> bit(4096, -1);
    for (std::size_t j = 0; j < vars.size(); ++j) bit[vars[j]] = int(j);
    const std::size_t states = std::size_t(1) << vars.size();
    std::vector<char> f(states);
    std::vector<signed char> memo(l.g.size());
    for (std::size_t m = 0; m < states; ++m) {
        std::fill(memo.begin(), memo.end(), -1);
        auto eval = [&](auto& self, int g) -> bool {
            if (memo[g] >= 0) return memo[g];
            const Logic::G& x = l.g[g];
            const bool all = x.op == 1;
            bool v = all;
            for (int e : x.ein) {
                const bool y = (m >> bit[e]) & 1;
                if (y != all) { v = y; break; }
            }
            if (v == all)
                for (int c : x.gin) {
                    const bool y = self(self, c);
                    if (y != all) { v = y; break; }
                }
            memo[g] = v;
            return v;
        };
        f[m] = eval(eval, top);
    }
    return f;
}

// ---------------------------------------------------------------------------
// The engine's record read back in terms of the tree's events.

struct Store {
    const th::StoredCutSets& rec;
    std::map<std::string, int> var;  // event name -> bit
    std::vector<int> bitOfEvent;     // engine event number -> bit, -1 outside
    bool ok = true;                  // every event of the store is one of the variables

    Store(const th::StoredCutSets& r, th::Host& h, const Tree& t, const std::vector<int>& vars) : rec(r) {
        for (std::size_t j = 0; j < vars.size(); ++j) var[eventName(t, vars[j])] = int(j);
        bitOfEvent.assign(std::size_t(std::max<int>(r.nbasic, 0)) + 1, -1);
        for (int e = 1; e <= r.nbasic && e <= 1000; ++e) {
            auto it = var.find(h.nameOf(r.namel2[e - 1]));
            if (it != var.end()) bitOfEvent[e] = it->second;
        }
    }
    std::vector<int16_t> cut(int c) const { return rec.cutSet(c); }
    int moduleRoot(int m) const { return m >= 1 && m < rec.nextmod && m <= 100 ? rec.modhead[m - 1] : 0; }
    // The minimal cut sets of a module's node as event masks.
    bool expandNode(int n, std::vector<uint32_t>& out, int depth) const {
        if (n < 1 || n >= rec.nextnode || n > 1000 || depth > 120) return false;
        if (rec.nodetype[n - 1] == 2) {
            const int e = rec.nodedown[n - 1];
            if (e < 1 || e > rec.nbasic || bitOfEvent[e] < 0) return false;
            out.assign(1, 1u << bitOfEvent[e]);
            return true;
        }
        const bool isAnd = rec.nodetype[n - 1] != 0;
        if (isAnd) out.assign(1, 0u);
        else out.clear();
        for (int c = rec.nodedown[n - 1], guard = 0; c != 0; c = rec.nodenext[c - 1]) {
            if (c < 1 || c > 1000 || ++guard > 1000) return false;
            std::vector<uint32_t> sub;
            if (!expandNode(c, sub, depth + 1)) return false;
            if (isAnd) {
                std::vector<uint32_t> prod;
                for (uint32_t a : out)
                    for (uint32_t s : sub) prod.push_back(a | s);
                out.swap(prod);
            } else {
                out.insert(out.end(), sub.begin(), sub.end());
            }
            if (out.size() > 20000) return false;
        }
        return true;
    }
    // Every cut set of the store with its modules written out.
    bool expand(std::vector<uint32_t>& sets) const {
        sets.clear();
        for (int c = 1; c <= rec.ncutset; ++c) {
            std::vector<uint32_t> acc(1, 0u);
            for (int16_t code : cut(c)) {
                std::vector<uint32_t> part;
                if (code > 10000) {
                    if (!expandNode(moduleRoot(code - 10000), part, 0)) return false;
                } else {
                    if (code < 1 || code > rec.nbasic || bitOfEvent[code] < 0) return false;
                    part.assign(1, 1u << bitOfEvent[code]);
                }
                std::vector<uint32_t> prod;
                for (uint32_t a : acc)
                    for (uint32_t s : part) prod.push_back(a | s);
                acc.swap(prod);
                if (acc.size() > 20000) return false;
            }
            sets.insert(sets.end(), acc.begin(), acc.end());
            if (sets.size() > 60000) return false;
        }
        return true;
    }
    // Probability of a module node from the event probabilities q (by bit).
    double nodeQ(int n, const std::vector<double>& q) const {
        if (rec.nodetype[n - 1] == 2) return q[bitOfEvent[rec.nodedown[n - 1]]];
        const bool isAnd = rec.nodetype[n - 1] != 0;
        double v = 1.0;
        for (int c = rec.nodedown[n - 1]; c != 0; c = rec.nodenext[c - 1])
            v *= isAnd ? nodeQ(c, q) : 1.0 - nodeQ(c, q);
        return isAnd ? v : 1.0 - v;
    }
    double codeQ(int16_t code, const std::vector<double>& q) const {
        return code > 10000 ? nodeQ(moduleRoot(code - 10000), q) : q[bitOfEvent[code]];
    }
    // The minimal cut upper bound, with module m's value replaced by mq when m > 0.
    double mcub(const std::vector<double>& q, int m = 0, double mq = 0) const {
        double p = 1.0;
        for (int c = 1; c <= rec.ncutset; ++c) {
            double qk = 1.0;
            for (int16_t code : cut(c)) qk *= (m > 0 && code == 10000 + m) ? mq : codeQ(code, q);
            p *= 1.0 - qk;
        }
        return 1.0 - p;
    }
    // The module (in use) whose tree holds the event of bit j, 0 none.
    int moduleOf(int j) const {
        for (int m = 1; m < rec.nextmod && m <= 100; ++m) {
            if (rec.modhead[m - 1] <= 0) continue;
            std::vector<uint32_t> s;
            if (!expandNode(rec.modhead[m - 1], s, 0)) continue;
            for (uint32_t x : s)
                if (x >> j & 1) return m;
        }
        return 0;
    }
    int moduleDepth(int n, int d = 0) const {
        if (n < 1 || n > 1000 || d > 200 || rec.nodetype[n - 1] == 2) return d;
        int deepest = d;
        for (int c = rec.nodedown[n - 1], guard = 0; c != 0 && ++guard < 1000; c = rec.nodenext[c - 1])
            deepest = std::max(deepest, moduleDepth(c, d + 1));
        return deepest;
    }
};

// Probability that some set of `up` holds, over independent events q (by bit).
double probability(const std::vector<char>& up, const std::vector<double>& q) {
    double sum = 0.0;
    for (std::size_t m = 0; m < up.size(); ++m) {
        if (!up[m]) continue;
        double p = 1.0;
        for (std::size_t j = 0; j < q.size(); ++j) p *= (m >> j & 1) ? q[j] : 1.0 - q[j];
        sum += p;
    }
    return sum;
}

// The states in which some set holds (the sets closed upwards).
std::vector<char> upward(const std::vector<uint32_t>& sets, int nvars) {
    std::vector<char> up(std::size_t(1) << nvars);
    for (uint32_t s : sets) up[s] = 1;
    for (int j = 0; j < nvars; ++j)
        for (std::size_t m = 0; m < up.size(); ++m)
            if (m >> j & 1) up[m] |= up[m ^ (std::size_t(1) << j)];
    return up;
}

// Within rel of want; probabilities near 1e-16 and below are not told apart
// by the 1 - product forms the engine uses.
bool near(double got, double want, double rel, double abs = 1e-15) {
    return std::fabs(got - want) <= rel * std::fabs(want) + abs;
}

// ---------------------------------------------------------------------------

struct Run {
    Bytes& b;
    Tree t;
    Size size;
    th::Host& h = th::host();
    int topGate = 0;
    int16_t top = 0, order = 0, passes = 0;
    bool cancel = false, nodeLimit = false;
    // The user answers from the quantification on only: the identification
    // runs to its end, so that the answers reach the exact calculation.
    bool quietIdentification = false;
    // Each stage (an identification, a list, the measures) starts the poll
    // count afresh; the scripted answer comes at the same poll of every stage,
    // and past kPatience polls the user gives up, so that no input runs long.
    static constexpr int kPatience = 4000;
    bool gaveUp = false;
    void begin() { h.cancelCalls = 0; }
    // true when the stage just run may have been stopped by the user.
    bool stopped() {
        if (h.cancelCalls > kPatience) gaveUp = true;
        return cancel || h.cancelCalls > kPatience;
    }
};

// Identification by both ways and the comparisons that apply; the store the
// export handed over is left in the host.
cst::Outcome identify(Run& r, bool withReference) {
    th::Host& h = r.h;
    cst::Outcome ref, got;
    if (withReference) {
        r.begin();
        h.putCount = 0;
        h.haveStored = false;
        ref.status = fz::referenceIdentify(r.order, r.passes, r.top);
        ref.puts = h.putCount;
        ref.rec = h.stored;
    }
    // A quiet identification is stopped only by the user giving up.
    auto stage = [&r] { return r.stopped() && (!r.quietIdentification || r.gaveUp); };
    const bool refStopped = withReference && stage();
    r.begin();
    h.putCount = 0;
    h.haveStored = false;
    got.status = cCutIdentific(r.order, r.passes, r.top);
    const bool gotStopped = stage();
    got.puts = h.putCount;
    got.rec = h.stored;
    if ((got.status == 200) != (got.puts == 1))
        fault("status " + std::to_string(got.status) + " with " + std::to_string(got.puts) + " hand-overs");
    if (r.t.overfull && got.status != 210) fault("a gate of 21 event inputs loads, status " + std::to_string(got.status));
    if (!withReference || refStopped || gotStopped) return got;
    auto family = [](int s) { return s >= 202 && s <= 208 ? 202 : s; };
    if (ref.status == 200 || ref.status == 210 || ref.status == 211 || ref.status == 214) {
        // The fast side may run out of diagram nodes where it was limited.
        if (r.nodeLimit && ref.status == 200 && got.status == 204) return got;
        const std::string d = cst::differences(ref, got);
        if (!d.empty()) fault("identification differs from the reference: " + d);
    } else if (got.status != 200 && family(ref.status) != family(got.status) &&
               !(r.nodeLimit && got.status == 204)) {
        fault("both refuse, but with statuses " + std::to_string(ref.status) + " / " + std::to_string(got.status));
    }
    return got;
}

// The store against the minimal cut sets of the reduced logic.
void checkStore(const Run& r, const Store& s, const std::vector<char>& f, int nvars,
                const std::vector<uint32_t>& expanded) {
    const th::StoredCutSets& rec = s.rec;
    std::set<uint32_t> got(expanded.begin(), expanded.end());
    const bool oneModule = rec.ncutset == 1 && rec.tree[0] == 10001;
    for (int c = 1; c <= rec.ncutset && !oneModule; ++c)
        if (rec.gatepos[2 * (c - 1) + 1] > std::min<int>(r.order, 1000))
            fault("cut set " + std::to_string(c) + " has more codes than the order asked for");
    for (uint32_t x : got) {
        bool minimal = f[x];
        for (int j = 0; j < nvars && minimal; ++j)
            if (x >> j & 1) minimal = !f[x ^ (1u << j)];
        if (!minimal) fault("the store holds a set that is no minimal cut set: mask " + std::to_string(x));
    }
    for (uint32_t x = 0; x < f.size(); ++x) {
        if (!f[x] || __builtin_popcount(x) > r.order) continue;
        bool minimal = true;
        for (int j = 0; j < nvars && minimal; ++j)
            if (x >> j & 1) minimal = !f[x ^ (1u << j)];
        if (minimal && !got.count(x))
            fault("a minimal cut set of order " + std::to_string(__builtin_popcount(x)) +
                  " is missing: mask " + std::to_string(x));
    }
}

struct Exact {
    bool known = false;     // brute force available
    double value = 0, ub = 0;
};

// cq0List in the upper-bound mode, then in the mode and tolerance the bytes
// ask for, over the same time points.
void quantify(Run& r, const Store& s, const std::vector<char>* up, int nvars, std::vector<double>& qLast,
              int16_t& mode, float& tol, float& tLast) {
    Bytes& b = r.b;
    static const float kTimes[] = {0.0f, 1.0f, 10.0f, 100.0f, 1000.0f, 8760.0f};
    static const int16_t kModes[] = {2, 2, 3, 7, 1, 0, -1, 2};
    static const float kTols[] = {0.0f, 0.0f, 0.0f, 1e-6f, 1e-3f, 0.05f, 0.5f, 1.0f, 3.0f, -1.0f};
    const int n = 1 + b.small(3);
    float times[3], lo[3], upper[3], gap[3], qub[3], q[3];
    for (int i = 0; i < n; ++i) times[i] = b.pick(kTimes);
    tLast = times[n - 1];
    cSetExact(0, 0.0f);
    r.begin();
    const int st0 = cq0List(int16_t(n), times, lo, upper, gap, qub);
    const bool clean0 = !r.stopped();
    if (clean0 && st0 != 400) fault("cq0List in the upper-bound mode: " + std::to_string(st0));
    // Module evaluation that runs out of its stacks gives -1: no invariants then.
    bool shallow = true;
    const th::StoredCutSets& rec = r.h.stored;
    for (int m = 1; m < rec.nextmod && m <= 100; ++m)
        if (rec.modhead[m - 1] > 0 && s.moduleDepth(rec.modhead[m - 1]) > 90) shallow = false;
    qLast.clear();
    if (up) {
        for (int j = 0; j < nvars; ++j) qLast.push_back(0);
        for (int e = 1; e <= rec.nbasic; ++e)
            if (s.bitOfEvent[e] >= 0) qLast[s.bitOfEvent[e]] = fz::eventQ(e);
    }
    Exact ex;
    if (up && st0 == 400) {
        ex.known = true;
        ex.value = probability(*up, qLast);
        ex.ub = s.mcub(qLast);
        if (!near(qub[n - 1], float(ex.ub), 1e-6))
            fault("minimal cut upper bound " + str(qub[n - 1]) + ", brute force " + str(ex.ub));
    }
    if (st0 == 400 && shallow)
        for (int i = 0; i < n; ++i)
            if (!(qub[i] >= 0.0f && qub[i] <= 1.0f)) fault("upper bound outside 0..1: " + str(qub[i]));
    mode = b.pick(kModes);
    tol = b.pick(kTols);
    cSetExact(mode, tol);
    for (int i = 0; i < n; ++i) lo[i] = upper[i] = gap[i] = q[i] = -7.0f;
    r.begin();
    const int st = cq0List(int16_t(n), times, lo, upper, gap, q);
    const bool clean = !r.stopped();
    if (mode <= 1) {
        if (clean && st != 400) fault("cq0List upper-bound mode " + std::to_string(mode) + ": " + std::to_string(st));
        for (int i = 0; i < n && st == 400 && st0 == 400; ++i)
            if (q[i] != qub[i] || lo[i] != -7.0f) fault("upper-bound mode differs between mode 0 and " + std::to_string(mode));
        return;
    }
    // Limits of the exact calculation: cut sets and distinct codes.
    std::set<int16_t> codes;
    for (int c = 1; c <= rec.ncutset; ++c)
        for (int16_t code : rec.cutSet(c)) codes.insert(code);
    const bool beyond = rec.ncutset > 2250 || codes.size() > 64;
    // The preparation runs before any poll; past it, 401 is also a full state
    // stack or a poll answer of 1.
    if ((beyond && st != 401) || (!beyond && st == 401 && clean && up))
        fault("exact preparation: status " + std::to_string(st) + " with " + std::to_string(rec.ncutset) +
              " cut sets of " + std::to_string(codes.size()) + " codes");
    if (st != 400) {
        if (clean && up) fault("exact calculation of a small tree: status " + std::to_string(st));
        return;
    }
    for (int i = 0; i < n && st0 == 400 && shallow; ++i) {
        const std::string at = " at t = " + str(times[i]) + " (tolerance " + str(tol) + ")";
        if (!(lo[i] >= 0.0f && lo[i] <= q[i] && q[i] <= upper[i] && upper[i] <= 1.0f))
            fault("bounds out of order" + at + ": " + str(lo[i]) + " " + str(q[i]) + " " + str(upper[i]));
        if (upper[i] > qub[i] * (1 + 1e-6f) + 1e-15f) fault("upper bound above the minimal cut upper bound" + at);
        if (!near(q[i], 0.5 * (double(lo[i]) + upper[i]), 1e-6)) fault("value is not the midpoint of the bounds" + at);
        if (tol >= 1.0f && rec.ncutset == 0) {
            // Without cut sets the exact calculation is free to answer as it likes, within 0..0.
        } else if (tol >= 1.0f) {
            if (lo[i] != 0.0f || gap[i] != 1.0f || upper[i] != qub[i])
                fault("tolerance of 1 or more: lower " + str(lo[i]) + ", gap " + str(gap[i]) + at);
        } else if (!(gap[i] <= std::max(tol, 1e-5f) * 1.0001f)) {
            fault("gap " + str(gap[i]) + " above the tolerance" + at);
        }
    }
    if (ex.known && shallow) {
        const std::string at = " (mode " + std::to_string(mode) + ", tolerance " + str(tol) + ")";
        const int i = n - 1;
        if (tol <= 0.0f && !near(q[i], ex.value, 1e-5))
            fault("exact value " + str(q[i]) + ", brute force " + str(ex.value) + at);
        if (lo[i] > ex.value * (1 + 1e-5) + 1e-15 || upper[i] < ex.value * (1 - 1e-5) - 1e-15)
            fault("bounds " + str(lo[i]) + ".." + str(upper[i]) + " miss the exact value " + str(ex.value) + at);
        if (ex.value > ex.ub * (1 + 1e-9) + 1e-15) fault("brute force " + str(ex.value) + " above the minimal cut upper bound " + str(ex.ub));
    }
}

// Importance measures against the brute force, in the options cq0List left.
void importance(Run& r, const Store& s, const std::vector<char>& up, const std::vector<int>& vars,
                const std::vector<double>& q, int16_t mode, float tol, float t) {
    const int n = int(vars.size());
    int16_t names[16], small[16];
    float ib[16], q0[16], q1[16], vf[16];
    for (int j = 0; j < n; ++j) names[j] = r.h.number(eventName(r.t, vars[j]));
    const double qo = s.mcub(q);
    r.begin();
    const int stb = cBirnbaum(t, int16_t(n), names, ib, q0, q1);
    if (r.stopped()) return;
    const bool exact = mode >= 2;
    // Below about 1e-16 the 1 - product form cannot tell Qo from 0.
    const bool tiny = qo < 1e-12;
    if (tiny) {
        if (stb != 1001 && stb != 1000) fault("Birnbaum with Qo about 0: " + std::to_string(stb));
    } else if (stb != 1000) {
        fault("Birnbaum: " + std::to_string(stb));
    } else if (!exact || tol <= 0.0f) {
        for (int j = 0; j < n; ++j) {
            std::vector<double> x = q;
            double a, c;
            const int m = s.moduleOf(j);
            if (exact) {
                x[j] = 0;
                a = probability(up, x);
                x[j] = 1;
                c = probability(up, x);
            } else if (m == 0) {
                x[j] = 0;
                a = s.mcub(x);
                x[j] = 1;
                c = s.mcub(x);
            } else {
                const double memo1 = s.mcub(q, m, 0.0), memo2 = s.mcub(q, m, 1.0);
                x[j] = 0;
                const double m0 = s.nodeQ(s.moduleRoot(m), x);
                x[j] = 1;
                const double m1 = s.nodeQ(s.moduleRoot(m), x);
                a = (1 - m0) * memo1 + memo2 * m0;
                c = (1 - m1) * memo1 + memo2 * m1;
            }
            // ib is the difference of the two rounded values: a unit in the
            // last place of either may separate it from ours.
            const double rel = exact ? 1e-5 : 1e-6;
            if (!near(q0[j], a, rel) || !near(q1[j], c, rel) ||
                std::fabs(ib[j] - (float(c) - float(a))) > 1e-6 * std::fabs(c) + 1e-15)
                fault("Birnbaum of " + eventName(r.t, vars[j]) + ": " + str(q0[j]) + " " + str(q1[j]) + " " +
                      str(ib[j]) + ", brute force " + str(a) + " " + str(c));
        }
    }
    r.begin();
    const int stv = cVeselyFussell(t, int16_t(n), names, vf);
    if (r.stopped()) return;
    if (tiny) {
        if (stv != 901 && stv != 900) fault("Vesely-Fussell with Qo about 0: " + std::to_string(stv));
    } else if (stv != 900) {
        fault("Vesely-Fussell: " + std::to_string(stv));
    } else {
        for (int j = 0; j < n; ++j) {
            const int m = s.moduleOf(j);
            const int16_t code = int16_t(m ? 10000 + m : 0);
            double p = 1.0;
            bool any = false;
            int factors = 0;  // the engine rounds each factor to 4 bytes
            for (int c = 1; c <= s.rec.ncutset; ++c) {
                const std::vector<int16_t> cs = s.cut(c);
                bool has = false;
                double qk = 1.0;
                for (int16_t x : cs) {
                    has = has || (m ? x == code : (x <= 10000 && s.bitOfEvent[x] == j));
                    qk *= s.codeQ(x, q);
                }
                if (has) p *= 1.0 - qk, any = true, ++factors;
            }
            double v = any ? 1.0 - p : 0.0;
            if (m) {
                std::vector<double> x = q;
                x[j] = 0;
                const double m0 = s.nodeQ(s.moduleRoot(m), x);
                x[j] = 1;
                const double m1 = s.nodeQ(s.moduleRoot(m), x);
                v = (m1 - m0) * v * q[j];
                if (v > 0) v /= s.nodeQ(s.moduleRoot(m), q);
            }
            const float want = float(v) / float(qo);
            // Each 4-byte factor 1 - q of the product may be off by a unit
            // in the last place (2^-24), which a small value divides.
            const double rounding = (factors + 4) * 0x1p-23 / qo;
            if (qo > 1e-10 && !near(vf[j], want, 1e-5, 1e-6 + rounding))
                fault("Vesely-Fussell of " + eventName(r.t, vars[j]) + ": " + str(vf[j]) + ", brute force " + str(want));
        }
    }
    if (cSmallest(int16_t(n), names, small) != 1400) fault("cSmallest status");
    for (int j = 0; j < n; ++j) {
        int want = 0;
        for (int c = 1; c <= s.rec.ncutset; ++c) {
            const std::vector<int16_t> cs = s.cut(c);
            for (int16_t x : cs)
                if (x <= 10000 && s.bitOfEvent[x] == j && (want == 0 || int(cs.size()) < want)) want = int(cs.size());
        }
        if (small[j] != want) fault("smallest cut set of " + eventName(r.t, vars[j]) + ": " + std::to_string(small[j]) +
                                    ", expected " + std::to_string(want));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    Bytes b{data, size};
    const int cls = b.small(10);
    Run r{b, {}, cls < 5 ? Small : (cls < 7 ? Medium : (cls < 8 ? Large : Dense))};
    r.t = r.size == Dense ? generateDense(b) : generate(b, r.size);
    Drawer dr{b, r.t, {}, {}, {}, nullptr};
    if (!dr.draw()) return 0;
    gDescription.clear();
    for (std::size_t g = 0; g < r.t.gates.size(); ++g) {
        const Gate& gt = r.t.gates[g];
        gDescription += gateName(int(g)) + (gt.op == 0 ? " = OR(" : gt.op == 1 ? " = AND(" : " = " + std::to_string(gt.k) + "-of(");
        for (int in : gt.in) gDescription += (in >= 0 ? gateName(in) : eventName(r.t, -in - 1)) + " ";
        gDescription += ")\n";
    }
    for (int e = 0; e < r.t.nevents; ++e)
        if (r.t.house[e]) gDescription += eventName(r.t, e) + (r.t.house[e] == 1 ? " true\n" : " false\n");
    th::Host& h = r.h;
    h.reset();
    h.recordProgress = false;
    h.pages = dr.pages;
    static const float kQ[] = {0.0f, 1e-4f, 1e-3f, 0.01f, 0.05f, 0.1f, 0.3f, 0.5f, 0.9f, 1.0f};
    static const float kRate[] = {1e-5f, 1e-4f, 1e-3f, 0.01f, 0.0f};
    static const float kTau[] = {1.0f, 10.0f, 100.0f, 0.0f};
    for (int e = 0; e < r.t.nevents; ++e) {
        th::Failure f;
        if (r.t.house[e]) {
            f.type = 1;
            f.code = r.t.house[e] == 1 ? "XT" : "XF";
        } else {
            static const int16_t kTypes[] = {3, 3, 3, 3, 5, 6, 2, 4};
            f.type = b.pick(kTypes);
            f.q = b.pick(kQ);
            f.lambda = b.pick(kRate);
            f.tau = b.pick(kTau);
            f.freq = b.pick(kRate);
            f.test = f.type == 4 ? 720.0f : 0.0f;
            f.efQ = f.efLambda = b.chance(2) ? 1.0f : 3.0f;
            if (r.size == Dense) f.type = 3;  // hundreds of events, none out of range
            else if (b.chance(200)) f.q = 2.0f;  // out of range: the load ends with 214
        }
        h.addFailure(eventName(r.t, e), f);
    }
    // One answer of the user at any poll, from the first on.
    r.cancel = b.chance(r.size == Dense ? 3 : 5);
    if (r.cancel) {
        static const int16_t kAnswers[] = {-1, 1, -2, 2};
        // Mostly early: a stage polls the host a few times only before the
        // diagram operations or the count poll in their turn.
        const int early = r.size == Dense ? 12 : 4;
        h.cancelAnswers.assign(std::size_t(b.small(b.chance(2) ? early : (r.size == Small || b.chance(2) ? 48 : 4000))), 0);
        h.cancelAnswers.push_back(b.pick(kAnswers));
        // Or the user keeps answering so, so that whichever poll comes next
        // stops: those inside the diagram operations and the exact count too.
        if (b.chance(2)) h.cancelAnswers.resize(Run::kPatience, h.cancelAnswers.back());
        r.quietIdentification = r.size == Dense || b.chance(2);
    }
    h.cancelAnswers.resize(Run::kPatience, 0);
    h.cancelDefault = -1;
    h.install();
    r.nodeLimit = b.chance(5);
    static const int32_t kNodes[] = {8, 16, 40, 100, 300, 1000, 5000};
    fz::diagramNodeLimit(r.nodeLimit ? b.pick(kNodes) : 0);
    const fz::ExactLimits limits = fz::exactLimits();
    const bool steer = b.chance(r.size == Dense ? 2 : 4);
    if (steer) {
        // Tiny node limits make each way give up in turn; the largest let the
        // ordered diagram and the count's graph grow past the evaluation's polls.
        const int32_t kBdd[] = {2, 6, 64, 1024, limits.nodes};
        const int32_t kOrdered[] = {1, 2, 4, 8, 1 << 12, limits.nodes};
        static const int32_t kCount[] = {0, 50, 100000, 1 << 22};
        fz::setExactLimits({b.pick(kBdd), b.pick(kOrdered), b.pick(kCount), b.small(7), b.small(11)});
    }

    // The verification passes over these drawings too (it checks neither the
    // number of inputs of a gate nor cycles through pages).
    if (b.chance(6)) {
        int16_t nerr = 0, nwarn = 0;
        cVerifyTree(&nerr, &nwarn);
    }
    r.topGate = b.chance(8) ? b.small(int(r.t.gates.size())) : 0;
    r.top = h.number(gateName(r.topGate));
    r.passes = int16_t(b.chance(16) ? 40 + b.small(200) : b.small(4));
    r.order = int16_t(r.size == Small ? (b.chance(4) ? 20 : b.small(r.t.nevents + 2))
                                      : (r.size == Dense && b.chance(2) ? 20 : 1 + b.small(20)));
    gDescription += "top " + gateName(r.topGate) + ", order " + std::to_string(r.order) + ", passes " +
                    std::to_string(r.passes) + (r.cancel ? ", cancel scripted" : "") +
                    (r.nodeLimit ? ", node limit" : "") + "\n";
    const bool withReference = r.size != Large;
    std::vector<int16_t> script;
    if (r.quietIdentification) {
        script.swap(h.cancelAnswers);
        h.cancelAnswers.assign(Run::kPatience, 0);
    }
    const cst::Outcome got = identify(r, withReference);
    if (r.quietIdentification) h.cancelAnswers.swap(script);

    // Brute force where the tree is small enough.
    Logic l;
    std::vector<int> vars;
    if (!r.t.cyclic) {
        l = reduce(r.t);
        if (l.valid) {
            std::vector<char> seen(l.g.size());
            eventsBelow(l, r.topGate, vars, seen);
            // The load checks the top of the drawing; an emptied gate below it
            // is no gate to analyse (205).
            if (!r.cancel && !r.gaveUp && l.g[0].marked && got.status != 211 && got.status != 210)
                fault("house events empty the top gate, status " + std::to_string(got.status));
            if (got.status == 211 && !l.g[0].marked) fault("211 for a top gate that keeps inputs");
            if (got.status == 200 && l.g[r.topGate].marked) fault("cut sets of a gate that house events emptied");
        }
    }
    const bool brute = l.valid && !r.t.cyclic && got.status == 200 && vars.size() <= 14 && !l.g[r.topGate].marked;
    std::vector<char> f, up;
    std::vector<uint32_t> expanded;
    Store s(h.stored, h, r.t, brute ? vars : std::vector<int>{});
    if (brute) {
        f = truthTable(l, r.topGate, vars);
        if (!s.expand(expanded)) fault("the store holds a code outside the tree below the gate analysed");
        checkStore(r, s, f, int(vars.size()), expanded);
        up = upward(expanded, int(vars.size()));
    }
    std::vector<double> q;
    int16_t mode = 0;
    float tol = 0, t = 0;
    if (got.status == 200) {
        quantify(r, s, brute ? &up : nullptr, int(vars.size()), q, mode, tol, t);
        // The measures at the last time point, where cq0List left the event values.
        if (brute && !r.cancel && !vars.empty()) importance(r, s, up, vars, q, mode, tol, t);
        // The other users of the exact calculation, in the same options: the
        // conversions of the measures, the listing and the top event frequency.
        {
            const th::StoredCutSets& rec = h.stored;
            int16_t names[16];
            float m[16], a[16], c[16], freq = 0;
            const int n = std::min<int>(16, std::max<int>(0, rec.nbasic));
            for (int j = 0; j < n; ++j) names[j] = rec.namel2[j];
            const int16_t to = int16_t(1 + b.small(2));
            r.begin();
            const int st = cMeasureIPandCR(t, int16_t(n), names, m, a, c, -1, to);
            if (brute && !r.stopped() && st == 1300 && to == 1)
                for (int j = 0; j < n; ++j)
                    if (!(a[j] >= 0.0f && a[j] <= 1.0f)) fault("availability 1 - Qo outside 0..1: " + str(a[j]));
            r.begin();
            cListCuts(int16_t(b.small(30)), int16_t(b.small(4)), t);
            r.begin();
            cFreqTop(t, &freq);
        }
        // The record handed over restores the same cut sets after a verification.
        float times[1] = {100.0f}, lo[1], upb[1], gap[1], before[1], after[1];
        cSetExact(0, 0.0f);
        r.begin();
        const int s1 = cq0List(1, times, lo, upb, gap, before);
        int16_t nerr = 0, nwarn = 0;
        cVerifyTree(&nerr, &nwarn);
        cLoadCutset();
        r.begin();
        const int s2 = cq0List(1, times, lo, upb, gap, after);
        if (!r.stopped() && s1 == 400 && s2 == 400 && before[0] != after[0])
            fault("the reloaded record gives Qo " + str(after[0]) + " instead of " + str(before[0]));
    } else {
        float times[2] = {0.0f, 10.0f}, lo[2], upb[2], gap[2], qq[2];
        cSetExact(2, 0.0f);
        cq0List(2, times, lo, upb, gap, qq);
    }
    cSetExact(0, 0.0f);
    fz::diagramNodeLimit(0);
    if (steer) fz::setExactLimits(limits);
    return 0;
}
