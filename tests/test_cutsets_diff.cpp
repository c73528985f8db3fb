// The identification behind cCutIdentific against the literal expansion and
// walk (FINDCUTREF): the handed-over records item by item, and the statuses.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <sstream>

#include "TestHost.h"
#include "cutsets/Iffndcut.h"
#include "cutsets/MODLIB.h"
#include "cutsets/ifCutIO.h"
#include "ftengine/ftengine.h"
#include "model/Tables.h"
#include "test_cutsets_draw.h"

#if defined(__SANITIZE_ADDRESS__)
#define DIFF_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define DIFF_SANITIZED 1
#endif
#endif
#ifndef DIFF_SANITIZED
#define DIFF_SANITIZED 0
#endif

namespace {

using namespace cst;

struct Outcome {
    int16_t status = 0;
    int puts = 0;
    th::StoredCutSets rec;
};

void freshState() {
    ft::RESETMODEL();
    ft::RESETMODLIB();
    ft::NCUTSET = 0;
}

// One identification through the export or through the literal reference,
// with the host's cancellation script started afresh.
Outcome identify(bool literal, int16_t order, int16_t passes, int16_t top,
                 const std::vector<int16_t>& cancel = {}, int16_t cancelDefault = 0) {
    th::Host& h = th::host();
    h.cancelAnswers = cancel;
    h.cancelDefault = cancelDefault;
    h.cancelCalls = 0;
    h.putCount = 0;
    h.haveStored = false;
    h.stored = th::StoredCutSets{};
    h.calls.clear();
    Outcome o;
    if (literal) {
        int16_t st = 0;
        ft::FINDCUTREF(order, passes, top, st);
        o.status = int16_t(200 + st);
    } else {
        o.status = cCutIdentific(order, passes, top);
    }
    o.puts = h.putCount;
    o.rec = h.stored;
    return o;
}

// "" when the new record equals the reference's: the store (positions and
// codes up to the end of the last cut set), the numbering, the module tables
// and the three arguments; past the store the new record holds zeros, and its
// NTREE is one past the last cut set (the reference's may lie further on).
std::string differences(const Outcome& ref, const Outcome& got) {
    std::ostringstream d;
    if (ref.status != got.status) d << "status " << ref.status << " / " << got.status << "; ";
    if (ref.puts != got.puts) d << "PutCutSets " << ref.puts << " / " << got.puts << "; ";
    if (!d.str().empty() || ref.status != 200) return d.str();
    const th::StoredCutSets &a = ref.rec, &b = got.rec;
    // The store of a gate analysed that forms one module is written by the
    // driver itself, the same for both, gate records behind it kept.
    if (a.ncutset == 1 && a.tree[0] == 10001 && a.gatepos == b.gatepos && a.tree == b.tree &&
        a.ntree == b.ntree && a.ncutset == b.ncutset)
        return "";
    auto same = [&](const char* what, int x, int y) {
        if (x != y) d << what << " " << x << " / " << y << "; ";
    };
    same("order", a.order, b.order);
    same("passes", a.passes, b.passes);
    same("top", a.top, b.top);
    same("NCUTSET", a.ncutset, b.ncutset);
    same("NGATE", a.ngate, b.ngate);
    same("NBASIC", a.nbasic, b.nbasic);
    same("NEXTMOD", a.nextmod, b.nextmod);
    same("NEXTNODE", a.nextnode, b.nextnode);
    if (!d.str().empty()) return d.str();
    int end = 1;
    for (int c = 0; c < a.ncutset; ++c) {
        same("GATEPOS(1)", a.gatepos[2 * c], b.gatepos[2 * c]);
        same("GATEPOS(2)", a.gatepos[2 * c + 1], b.gatepos[2 * c + 1]);
        end = a.gatepos[2 * c] + a.gatepos[2 * c + 1];
    }
    for (int c = a.ncutset; c < th::StoredCutSets::kGatePos; ++c)
        if (b.gatepos[2 * c] != 0 || b.gatepos[2 * c + 1] != 0) {
            d << "GATEPOS pair " << c + 1 << " not zero; ";
            break;
        }
    for (int i = 0; i < th::StoredCutSets::kTree; ++i) {
        const int16_t want = i + 1 < end ? a.tree[i] : 0;
        if (b.tree[i] != want) {
            d << "TREE(" << i + 1 << ") " << want << " / " << b.tree[i] << "; ";
            break;
        }
    }
    same("NTREE", end, b.ntree);
    if (a.ntree < end) d << "reference NTREE " << a.ntree << " before the store end; ";
    if (a.namel1 != b.namel1) d << "NAMEL1; ";
    if (a.namel2 != b.namel2) d << "NAMEL2; ";
    if (a.modhead != b.modhead) d << "MODHEAD; ";
    if (a.nodetype != b.nodetype || a.nodedown != b.nodedown || a.nodenext != b.nodenext) d << "module nodes; ";
    return d.str();
}

// Random drawings: AND, OR and k-out-of-n gates over a pool of events, some
// of them house events, gates drawn again on their page, pages reached
// through connectors once or several times.
struct Gen {
    std::mt19937 rng;
    int events, pages, gates = 0, syms = 0;
    std::map<std::string, T> defs;
    std::vector<std::string> pageTop;
    std::map<std::string, int> house;  // event -> 0 false, 1 true

    explicit Gen(unsigned seed) : rng(seed) {
        events = pick(3, 14);
        pages = pick(1, 3);
        for (int e = 1; e <= events; ++e)
            if (pick(0, 11) == 0) house[nm("e", e)] = pick(0, 1);
    }
    int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }

    T gate(int pg, int d, std::vector<std::string>& drawn) {
        const std::string name = nm("G", ++gates);
        const int n = pick(d == 0 ? 2 : 1, d == 0 ? 5 : 4);
        std::vector<T> in;
        ++syms;
        for (int i = 0; i < n; ++i) {
            const int r = pick(0, 11);
            ++syms;
            const std::string e = nm("e", pick(1, events));
            if (r < 5 || d >= 3 || syms > 36) in.push_back(house.count(e) ? H(e) : E(e));
            else if (r < 7 && pg + 1 < pages) in.push_back(C(nm("P", pick(pg + 2, pages))));
            else if (r < 9 && !drawn.empty()) in.push_back(Again(drawn[pick(0, int(drawn.size()) - 1)]));
            else in.push_back(gate(pg, d + 1, drawn));
        }
        const int kind = pick(0, 5);
        T t = kind < 2 ? G(name, OR, in)
              : kind < 4 ? G(name, AND, in)
                         : G(name, OR, in, int16_t(n >= 2 ? pick(2, n) : 0));
        defs[name] = t;
        drawn.push_back(name);
        return t;
    }

    void draw() {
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
        for (const auto& [e, v] : house) {
            th::Failure f;
            f.type = 1;
            f.code = v ? "FT" : "FF";
            th::host().addFailure(e, f);
        }
    }

    // Products of the unminimized expansion: a bound of the reference's walk.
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

struct Diff : ::testing::Test {
    void SetUp() override {
        freshState();
        th::host().reset();
        th::host().install();
        th::host().recordProgress = false;
    }
};

TEST_F(Diff, RandomTreesGiveTheReferenceRecord) {
    const int wanted = DIFF_SANITIZED ? 400 : 3000;
    int compared = 0, full = 0, withSets = 0;
    for (unsigned seed = 1; compared < wanted; ++seed) {
        SetUp();
        Gen g(seed);
        g.draw();
        if (g.products(g.defs.at("G1")) > 20000) continue;
        const int16_t order = int16_t(1 + seed % 8);
        const int16_t passes = int16_t(seed % 7 < 4 ? 0 : seed % 4);
        const int16_t top = th::host().number("G1");
        const Outcome ref = identify(true, order, passes, top);
        if (ref.status != 200 && ref.status != 204 && ref.status != 211) continue;  // beyond the reference
        freshState();
        const Outcome got = identify(false, order, passes, top);
        ASSERT_EQ(differences(ref, got), "") << "seed " << seed << " order " << order << " passes " << passes;
        ++compared;
        full += ref.status == 204 ? 1 : 0;
        // Two cut sets of one order: their places come from the walk's order.
        for (int c = 1; c < ref.rec.ncutset; ++c)
            if (ref.rec.gatepos[2 * c + 1] == ref.rec.gatepos[2 * c - 1]) {
                ++withSets;
                break;
            }
    }
    std::printf("compared %d, store full %d, orders with several cut sets %d\n", compared, full, withSets);
    // The draw reaches stores of several cut sets most of the time.
    EXPECT_GT(withSets, wanted / 3);
}

}  // namespace
