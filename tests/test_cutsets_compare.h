// Comparison of two identifications (the export and the literal reference)
// by their handed-over records, for the differential tests and the fuzz target.
#pragma once
#include <sstream>
#include <string>
#include <vector>

#include "TestHost.h"
#include "cutsets/MODLIB.h"
#include "cutsets/ifCutIO.h"
#include "ftengine/ftengine.h"
#include "identify_either.h"
#include "model/Tables.h"

namespace cst {

struct Outcome {
    int16_t status = 0;
    int puts = 0;
    th::StoredCutSets rec;
};

inline void freshState() {
    ft::RESETMODEL();
    ft::RESETMODLIB();
    ft::NCUTSET = 0;
}

// One identification through the export or through the literal reference,
// with the host's cancellation script started afresh.
inline Outcome identify(bool literal, int16_t order, int16_t passes, int16_t top,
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
    o.status = identifyStatus(literal, order, passes, top);
    o.puts = h.putCount;
    o.rec = h.stored;
    return o;
}

// "" when the new record equals the reference's: the store (positions and
// codes up to the end of the last cut set), the numbering, the module tables
// and the three arguments; past the store the new record holds zeros, and its
// NTREE is one past the last cut set (the reference's may lie further on).
inline std::string differences(const Outcome& ref, const Outcome& got) {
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

}  // namespace cst
