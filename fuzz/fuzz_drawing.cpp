// Fuzz target: a drawing, failure database and cut set record built from the
// input bytes, driven through every analysis export the library has.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "TestHost.h"
#include "cutsets/Iffndcut.h"
#include "test_cutsets_compare.h"
#include "ftengine/ftengine.h"

namespace {

struct Bytes {
    const uint8_t* p;
    std::size_t n, i = 0;
    uint8_t u8() { return i < n ? p[i++] : 0; }
    int16_t i16() { return int16_t(u8() | (u8() << 8)); }
    int small(int m) { return m > 0 ? u8() % m : 0; }
};

const char* const NAMES[] = {"TOP", "G1", "G2", "G3", "A", "B", "C", "D", "E", "H", "P2", "P3", ""};

float pick(Bytes& b) {
    static const float vals[] = {0.0f, 1e-3f, 0.5f, 1.0f, 2.0f, -1.0f, 1e30f, 3.0f};
    return vals[b.small(8)];
}

// The measures and the time-dependent and uncertainty analyses on whatever
// store the drawing left, with arguments inside the arrays given.
void analyses(Bytes& b) {
    int16_t names[24], small[24];
    float x[24], y[24], z[24];
    const int16_t n = int16_t(b.small(24));
    for (auto& v : names) v = int16_t(b.small(16));
    const float t = pick(b);
    cVeselyFussell(t, n, names, x);
    cBirnbaum(t, n, names, x, y, z);
    cBirnbaumStr(t, n, names, x, y, z);
    cMeasureIPandCR(t, n, names, x, y, z, int16_t(b.small(4) - 1), int16_t(b.small(4)));
    cSmallest(n, names, small);
    float freq = 0;
    cFreqTop(t, &freq);
    float times[256], rel[256], e1, e2, e3;
    // Mission times stay moderate: a history runs event by event up to T.
    static const float missions[] = {0.0f, 1.0f, 10.0f, 100.0f, -5.0f, 1000.0f};
    cR0Int(missions[b.small(6)], int16_t(b.small(40) - 2), pick(b), &e1, &e2, &e3, times, rel);
    int16_t seed = b.i16(), counts[21], notop;
    float st[10], rt[16], rr[16], cf[21];
    cR0Sim(missions[b.small(6)], int16_t(b.small(6)), &seed, &st[0], &st[1], &st[2], &st[3], &st[4],
           &st[5], &st[6], &st[7], &st[8], &st[9], rt, rr, counts, cf, &notop);
    float levels[13], values[13], samples[64], m, v, sd, mn, mx;
    cUncertainty(t, int16_t(b.small(64)), &seed, &m, &v, &sd, &mn, &mx, levels, values, samples);
}

// The literal reference first, then the export on the same drawing and the
// same answers of CheckCancel: where the reference completes (or stops on a
// load failure or a constant poll answer) the two records must agree.
void identifyBoth(int16_t order, int16_t passes, int16_t top, int16_t answer) {
    th::Host& h = th::host();
    const int polls = h.cancelCalls;
    cst::Outcome ref, got;
    {
        int16_t o = order, p = passes, t = top, st = 0;
        h.putCount = 0;
        h.haveStored = false;
        ft::FINDCUTREF(o, p, t, st);
        ref.status = int16_t(200 + st);
        ref.puts = h.putCount;
        ref.rec = h.stored;
    }
    h.cancelCalls = polls;
    h.putCount = 0;
    h.haveStored = false;
    got.status = cCutIdentific(order, passes, top);
    got.puts = h.putCount;
    got.rec = h.stored;
    const bool comparable = ref.status == 200 || ref.status == 210 || ref.status == 211 || ref.status == 214 ||
                            (answer != 0 && ref.puts == 0);
    if (!comparable) return;
    const std::string d = cst::differences(ref, got);
    if (!d.empty()) {
        std::fprintf(stderr, "identification differs from the reference: %s\n", d.c_str());
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    Bytes b{data, size};
    th::Host& h = th::host();
    h.reset();
    h.recordProgress = false;
    const int npages = 1 + b.small(3);
    for (int pg = 0; pg < npages; ++pg) {
        th::Page& p = h.addPage(pg == 0 ? "P1" : (pg == 1 ? "P2" : "P3"),
                                pg == 0 ? "" : (pg == 1 ? "G1" : "G2"), b.small(8) ? 'G' : 'B');
        // Mostly well-formed pages: every gate gets two or three inputs, with
        // now and then a wild kind or output.
        const int maxsym = 3 + b.small(30);
        std::vector<int> open{1};
        p.add(1, int16_t(1 + b.small(2)), pg == 0 ? "TOP" : (pg == 1 ? "G1" : "G2"));
        for (std::size_t g = 0; g < open.size(); ++g) {
            const int parent = open[g];
            const int nin = p.syms[parent - 1].kind == 6 ? 1 : 2 + b.small(2);
            for (int c = 0; c < nin && int(p.syms.size()) < 49; ++c) {
                const int s = int(p.syms.size()) + 1;
                static const int16_t kinds[] = {3, 3, 5, 3, 4, 1, 2, 1, 2, 6, 8, 3, 3, 5, 1, 2};
                int16_t kind = kinds[b.small(16)];
                const int pending = int(open.size() - g - 1);
                const bool room = int(p.syms.size()) + 3 * (pending + 1) + (nin - c) < maxsym;
                if (!room && (kind == 1 || kind == 2 || kind == 6)) kind = 3;
                std::string name;
                if (kind == 8) name = b.small(2) ? "P2" : "P3";
                else if (kind == 3 || kind == 4 || kind == 5) name = NAMES[4 + b.small(6)];
                else if (b.small(8) == 0) name = NAMES[b.small(13)];
                else name = "G" + std::to_string(pg) + "_" + std::to_string(s);
                int16_t out = int16_t(parent);
                if (b.small(64) == 0) out = b.i16();
                if (b.small(32) == 0) kind = int16_t(b.small(12));
                p.add(int16_t(s), kind, name, out, int16_t(b.small(8) == 0 ? b.small(4) : 0));
                if (kind == 1 || kind == 2 || kind == 6 || kind == 7 || kind == 9) open.push_back(s);
            }
        }
        if (b.small(16) == 0) p.countOverride = b.i16();
    }
    for (int e = 0; e < 12; ++e) {
        th::Failure f;
        f.type = int16_t(b.small(8));
        f.lambda = pick(b);
        f.tau = pick(b);
        f.freq = pick(b);
        f.test = pick(b);
        f.q = pick(b);
        f.efLambda = pick(b);
        f.efQ = pick(b);
        f.code = b.small(2) ? "XF" : "XT";
        f.status = int16_t(b.small(4) == 0 ? 1 : b.small(30));
        h.addFailure(NAMES[e], f);
    }
    // The user's answer; after many polls the user gives up (absurd rates can
    // make a simulation run for ever, which only cancellation ends).
    h.cancelAnswers.assign(20000, b.small(8) == 1 ? int16_t(b.small(3) - 1) : int16_t(0));
    h.cancelDefault = -2;
    h.install();

    int16_t nerr = 0, nwarn = 0;
    cVerifyTree(&nerr, &nwarn);
    const int16_t order = int16_t(b.small(6)), passes = int16_t(b.small(4)), top = int16_t(1 + b.small(3));
    identifyBoth(order, passes, top, h.cancelAnswers[0]);
    float times[3] = {0.0f, 1.0f, 100.0f}, lo[3], up[3], gap[3], q[3];
    // Every way of quantifying, the exact calculation too (over the damaged
    // record below as well).
    static const int16_t kModes[] = {0, 1, 2, 3, 7};
    static const float kTols[] = {0.0f, 0.0f, 1e-3f, 0.1f};
    cSetExact(kModes[b.small(5)], kTols[b.small(4)]);
    cq0List(3, times, lo, up, gap, q);
    cListCuts(int16_t(b.small(20)), int16_t(b.small(6)), 10.0f);
    analyses(b);
    cLoadFailureData();
    // The record handed back may be damaged by the host.
    if (h.haveStored && b.small(2)) {
        int k = b.small(8);
        for (int j = 0; j < k; ++j) {
            switch (b.small(6)) {
                case 0: h.stored.ncutset = b.i16(); break;
                case 1: h.stored.ntree = b.i16(); break;
                case 2: h.stored.tree[b.small(64)] = b.i16(); break;
                case 3: h.stored.gatepos[b.small(64)] = b.i16(); break;
                case 4: h.stored.nextmod = b.i16(); break;
                default: h.stored.nodedown[b.small(16)] = b.i16(); break;
            }
        }
    }
    cLoadCutset();
    cq0List(3, times, lo, up, gap, q);
    cListCuts(int16_t(b.small(20)), int16_t(b.small(6)), 10.0f);
    analyses(b);
    return 0;
}
