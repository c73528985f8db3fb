// Drawing helper of the cut set tests: fault trees written as nested
// literals, laid out on test-host pages, and the stored record decoded.
#pragma once
#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "TestHost.h"

namespace cst {

// prefix followed by the decimal digits of n (built in place: GCC 12 warns
// falsely on nm("text", n) at -O3).
inline std::string nm(const std::string& prefix, long n) {
    std::string s(prefix);
    s += std::to_string(n);
    return s;
}

constexpr int16_t OR = 1, AND = 2, BASIC = 3, HOUSE = 4, CONN = 8;

// A symbol and the symbols drawn into its inputs. A gate without inputs is a
// further drawing of a gate defined earlier (skipped by the builder).
struct T {
    int16_t kind;
    std::string name;
    std::vector<T> in;
    int16_t k = 0;
};
inline T G(const std::string& name, int16_t kind, std::vector<T> in, int16_t k = 0) {
    return T{kind, name, std::move(in), k};
}
inline T Again(const std::string& name) { return T{OR, name, {}}; }
inline T E(const std::string& name) { return T{BASIC, name, {}}; }
inline T H(const std::string& name) { return T{HOUSE, name, {}}; }
inline T C(const std::string& page) { return T{CONN, page, {}}; }

// Lays t out on page pg, symbols numbered in depth-first order.
inline void place(th::Page& pg, const T& t, int16_t out, int16_t& n) {
    const int16_t me = ++n;
    pg.add(me, t.kind, t.name, out, t.k);
    for (const T& c : t.in) place(pg, c, me, n);
}

// The top page (first) holds tree t; a further page holds tree t under its
// head connector.
inline void page(const std::string& id, const T& t, bool top) {
    th::Page& pg = th::host().addPage(id, top ? "" : t.name, t.kind == BASIC ? 'B' : 'G');
    int16_t n = 0;
    if (!top) {
        pg.add(++n, CONN, id, 0);
        place(pg, t, 1, n);
    } else {
        place(pg, t, 0, n);
    }
}

using NameSet = std::set<std::string>;
using Cuts = std::multiset<NameSet>;

// The cut sets of the host's stored record, module codes kept as "M<m>".
inline std::vector<std::vector<std::string>> storedCodes() {
    const th::StoredCutSets& s = th::host().stored;
    std::vector<std::vector<std::string>> out;
    for (int c = 0; c < s.ncutset; ++c) {
        std::vector<std::string> v;
        for (int i = 0; i < s.gatepos[2 * c + 1]; ++i) {
            const int code = s.tree[s.gatepos[2 * c] - 1 + i];
            if (code > 10000) v.push_back(nm("M", code - 10000));
            else v.push_back(th::host().nameOf(s.namel2[code - 1]));
        }
        out.push_back(v);
    }
    return out;
}

// The same as sets.
inline Cuts storedSets() {
    Cuts out;
    for (const std::vector<std::string>& c : storedCodes()) out.insert(NameSet(c.begin(), c.end()));
    return out;
}

// The invariants of a complete store: consecutive from position 1, orders
// not decreasing, codes ascending, no cut set inside another.
inline bool storeWellFormed() {
    const th::StoredCutSets& s = th::host().stored;
    int v = 1, last = 0;
    std::vector<std::set<int>> sets;
    for (int c = 0; c < s.ncutset; ++c) {
        const int p = s.gatepos[2 * c], n = s.gatepos[2 * c + 1];
        if (p != v || n < last || n < 1) return false;
        std::set<int> x;
        for (int i = 0; i < n; ++i) {
            if (i > 0 && s.tree[p + i - 1] <= s.tree[p + i - 2]) return false;
            x.insert(s.tree[p + i - 1]);
        }
        for (const std::set<int>& y : sets)
            if (std::includes(x.begin(), x.end(), y.begin(), y.end())) return false;
        sets.push_back(x);
        v += n;
        last = n;
    }
    return s.ntree >= v;
}

// Every union of a set of `as` with a set of `bs` (the sets of an AND).
inline std::vector<NameSet> unions(const std::vector<NameSet>& as, const std::vector<NameSet>& bs) {
    std::vector<NameSet> out;
    for (const NameSet& a : as)
        for (const NameSet& b : bs) {
            NameSet u = a;
            u.insert(b.begin(), b.end());
            out.push_back(u);
        }
    return out;
}

// The minimal cut sets of module m's tree in the stored record.
inline std::vector<NameSet> moduleSets(int m) {
    const th::StoredCutSets& s = th::host().stored;
    std::function<std::vector<NameSet>(int)> of = [&](int n) -> std::vector<NameSet> {
        if (s.nodetype[n - 1] == 2) return {NameSet{th::host().nameOf(s.namel2[s.nodedown[n - 1] - 1])}};
        const bool isand = s.nodetype[n - 1] == 1;
        std::vector<NameSet> acc = isand ? std::vector<NameSet>{NameSet{}} : std::vector<NameSet>{};
        for (int c = s.nodedown[n - 1]; c != 0; c = s.nodenext[c - 1]) {
            std::vector<NameSet> sub = of(c);
            if (!isand) {
                acc.insert(acc.end(), sub.begin(), sub.end());
                continue;
            }
            acc = unions(acc, sub);
        }
        return acc;
    };
    return of(s.modhead[m - 1]);
}

// The stored cut sets with every module code replaced by its module's sets.
inline Cuts expandedCuts() {
    Cuts out;
    for (const std::vector<std::string>& cut : storedCodes()) {
        std::vector<NameSet> acc{NameSet{}};
        for (const std::string& x : cut) {
            std::vector<NameSet> sub =
                x[0] == 'M' ? moduleSets(std::stoi(x.substr(1))) : std::vector<NameSet>{NameSet{x}};
            acc = unions(acc, sub);
        }
        out.insert(acc.begin(), acc.end());
    }
    return out;
}

// What the seeded random drawings of the cut set tests share: the gate
// definitions, the top gate of each page, and the pages laid out.
struct RandomPages {
    std::map<std::string, T> defs;     // gate name -> its defining drawing
    std::vector<std::string> pageTop;  // top gate of pages 2.. (index 0 = page 2)
    int pages = 1;
    int syms = 0;  // symbols drawn on the page being made

    // Draws a top gate on every page with gate(pg, 0, drawn), reaches every page
    // but the first at least once from the first, and lays the pages out.
    template <class Gate>
    void drawPages(Gate gate) {
        std::vector<T> tops;
        for (int pg = 0; pg < pages; ++pg) {
            std::vector<std::string> drawn;
            syms = 0;
            tops.push_back(gate(pg, 0, drawn));
        }
        for (int pg = 1; pg < pages; ++pg) tops[0].in.push_back(C(nm("P", pg + 1)));
        defs[tops[0].name] = tops[0];
        for (int pg = 0; pg < pages; ++pg) {
            if (pg > 0) pageTop.push_back(tops[pg].name);
            page(nm("P", pg + 1), tops[pg], pg == 0);
        }
    }

    // Number of products of the unminimized expansion (an upper bound of
    // what the literal walk meets at each order).
    double products(const T& t) const {
        if (t.kind == BASIC || t.kind == HOUSE) return 1;
        if (t.kind == CONN) return products(defs.at(pageTop[std::stoi(t.name.substr(1)) - 2]));
        const T& d = t.in.empty() ? defs.at(t.name) : t;
        std::vector<double> p;
        for (const T& c : d.in) p.push_back(products(c));
        double x = d.kind == AND ? 1 : 0;
        if (d.kind == AND) {
            for (double v : p) x *= v;
        } else if (d.k < 2) {
            for (double v : p) x += v;
        } else {
            // k-out-of-n: the sum over the k-subsets of the products.
            const int n = int(p.size());
            for (unsigned m = 0; m < (1u << n); ++m) {
                if (__builtin_popcount(m) != d.k) continue;
                double y = 1;
                for (int i = 0; i < n; ++i)
                    if ((m >> i) & 1u) y *= p[i];
                x += y;
            }
        }
        return x;
    }
};

}  // namespace cst
