// A model at the drawing capacities, for the layout tests and benchmarks:
// laid out, it fills the 200 pages, some of them with 49 symbols.
#pragma once
#include <string>
#include <vector>

namespace capacity {

// A name of a prefix and a number (built by appending: GCC 12 at -O2 gives a
// false -Wrestrict for a literal plus a temporary string).
inline std::string numbered(const char* prefix, int n) {
    std::string s(prefix);
    s += std::to_string(n);
    return s;
}

inline std::string twoHundredPageMef() {
    // 180 gates S1..S180 of three events, each used twice, so each gets a page
    // of its own; every twentieth has five events and 14 AND gates of two
    // events, filling its page to 49 symbols. The uses sit in 19 OR gates under
    // the top, with X, an AND used by the top and the first of them.
    std::string gates, data;
    auto event = [&](const std::string& n) {
        data += "<define-basic-event name=\"" + n + "\"><float value=\"1e-3\"/></define-basic-event>\n";
        return "<basic-event name=\"" + n + "\"/>";
    };
    auto ref = [](const std::string& g) { return "<gate name=\"" + g + "\"/>"; };
    const int shared = 180, groups = 19;
    std::vector<std::string> uses(groups);
    for (int i = 0; i < 2 * shared; ++i) uses[i % groups] += ref(numbered("S", i / 2 + 1));
    uses[0] += ref("X");
    std::string top = ref("X");
    for (int j = 0; j < groups; ++j) {
        std::string t = numbered("T", j + 1);
        gates += "<define-gate name=\"" + t + "\"><or>" + uses[j] + "</or></define-gate>\n";
        top += ref(t);
    }
    gates += "<define-gate name=\"X\"><and>" + event("X-1") + event("X-2") + "</and></define-gate>\n";
    gates += "<define-gate name=\"TOP\"><or>" + top + "</or></define-gate>\n";
    for (int i = 1; i <= shared; ++i) {
        std::string s = numbered("S", i), in;
        bool full = i % 20 == 5;
        for (int e = 1; e <= (full ? 5 : 3); ++e) in += event(s + "-E" + std::to_string(e));
        for (int a = 1; full && a <= 14; ++a) {
            std::string g = s + "-A" + std::to_string(a);
            in += ref(g);
            gates += "<define-gate name=\"" + g + "\"><and>" + event(g + "-X") + event(g + "-Y") + "</and></define-gate>\n";
        }
        gates += "<define-gate name=\"" + s + "\"><or>" + in + "</or></define-gate>\n";
    }
    return "<?xml version=\"1.0\"?>\n<opsa-mef><define-fault-tree name=\"pages\">\n" + gates +
           "</define-fault-tree><model-data>\n" + data + "</model-data></opsa-mef>\n";
}

}  // namespace capacity
