// Shared fixture of the verification tests: a fresh model and test host, a
// failure record for every drawn name, and one cVerifyTree run with its lines.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestHost.h"
#include "ftengine/ftengine.h"
#include "model/Tables.h"
#include "test_fixture.h"

namespace vt {

using Lines = std::vector<std::string>;

struct Outcome {
    int32_t rc = 0;
    int16_t nerr = -7, nwarn = -7;
    Lines msgs;  // every WriteMessage line, "Verify finished." included
};

struct VerifyTest : th::Fresh {
    th::Host& h = th::host();
    // Gives every named symbol of the drawing a complete failure record, so that
    // the symbol marks add no "not found" warnings.
    void knowAll() {
        for (const th::Page& p : h.pages)
            for (const th::Sym& s : p.syms)
                if (!th::Host::trim(s.name).empty()) h.addFailure(s.name, th::Failure{});
    }
    Outcome run(bool known = true) {
        if (known) knowAll();
        h.calls.clear();
        Outcome o;
        o.rc = cVerifyTree(&o.nerr, &o.nwarn);
        o.msgs = h.messages();
        return o;
    }
    // Lines of one kind: those starting with prefix.
    static Lines starting(const Lines& all, const std::string& prefix) {
        Lines out;
        for (const std::string& l : all)
            if (l.compare(0, prefix.size(), prefix) == 0) out.push_back(l);
        return out;
    }
    static int countOf(const Lines& all, const std::string& prefix) {
        return static_cast<int>(starting(all, prefix).size());
    }
    // A page with one OR gate TOP over the events A and B: checks clean.
    th::Page& cleanPage(const std::string& id, const std::string& top = "TOP") {
        th::Page& p = h.addPage(id);
        p.add(1, 1, top).add(2, 3, "A", 1).add(3, 3, "B", 1);
        return p;
    }
};

}  // namespace vt
