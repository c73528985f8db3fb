// Broken model and cut set files found by fuzzing the readers: each is
// refused with one line naming the file and the fault, never a crash.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "fta_run.h"
#include "fthost/CutsetFile.h"
#include "fthost/JsonDrawing.h"
#include "fthost/Layout.h"
#include "fthost/Mef.h"

using namespace fth;

namespace {

// What fta does with the text: a JSON drawing is read; a MEF model is read
// and laid out; a cut set file is loaded.
enum Reader { Json, MefModel, Cutsets };

// Turns a reader's result into text the table can compare. Only UsageError is caught, so any other
// exception leaves the function and fails the test instead of passing as a refusal.
std::string outcome(Reader reader, const std::string& text) {
    try {
        switch (reader) {
        // JSON and MEF texts are parsed from memory; the name given here serves the messages,
        // which is why the expected texts start with m.json or m.xml.
        case Json: parseJsonDrawing(text, "m.json"); break;
        // Parsing and layout run as one step, so a refusal from either comes back as the outcome,
        // capacity limits included.
        case MefModel: layoutLogic(parseMef(text, "m.xml")); break;
        case Cutsets: {
            std::string file = ftarun::tmp("c.cut").string();
            // The unnamed stream is destroyed at the end of this statement, which flushes and
            // closes the file before loadCutsets opens it. Binary mode keeps the bytes exactly as
            // the case gives them.
            std::ofstream(file, std::ios::binary) << text;
            CutSetRecord r;
            NameTable names;
            loadCutsets(file, r, names);
            break;
        }
        }
    } catch (const UsageError& e) {
        return e.what();
    }
    return "(accepted)";
}

std::string repeat(const std::string& s, int n) {
    std::string o;
    // Reserved once, since the table repeats strings 100000 times. n must not be negative: it is
    // converted to an unsigned size here.
    o.reserve(s.size() * n);
    for (int i = 0; i < n; ++i) o += s;
    return o;
}

// Gates over the events A (of the model `a`) and B.
std::string mefTree(const std::string& gates, const std::string& title = "T",
                    const std::string& a = "<float value=\"0.1\"/>") {
    return "<opsa-mef>\n<define-fault-tree name=\"" + title + "\">\n" + gates + "\n</define-fault-tree>\n" +
           "<model-data><define-basic-event name=\"A\">" + a + "</define-basic-event>"
           "<define-basic-event name=\"B\"><float value=\"0.2\"/></define-basic-event></model-data>\n</opsa-mef>\n";
}

// An OR of event `a` and B. Passing another `a` puts a bad or overlong name into a reference while
// the gate's own name stays valid.
std::string gate(const std::string& name, const std::string& a = "A") {
    return "<define-gate name=\"" + name + "\"><or><basic-event name=\"" + a +
           "\"/><basic-event name=\"B\"/></or></define-gate>";
}

// `n` gates G0 -> G1 -> ... each defined on its own; with `pass`, gates of
// one input that lead round to G0 under a top gate.
std::string chain(int n, bool pass) {
    // The cycle has no gate outside it, so TOP gives it an entry from above.
    std::string s = pass ? "<define-gate name=\"TOP\"><or><gate name=\"G0\"/><basic-event name=\"A\"/></or></define-gate>" : "";
    for (int i = 0; i < n; ++i) {
        // With n = 3 and `pass`, G0 leads to G1, G1 to G2 and G2 back to G0. Without `pass`, G2
        // leads to G3, which the loop does not define.
        std::string next = "G" + std::to_string(i + 1 < n || !pass ? i + 1 : 0);
        s += pass ? "<define-gate name=\"G" + std::to_string(i) + "\"><gate name=\"" + next + "\"/></define-gate>"
                  : "<define-gate name=\"G" + std::to_string(i) + "\"><or><gate name=\"" + next +
                        "\"/><basic-event name=\"A\"/></or></define-gate>";
    }
    // Ends the open chain with a gate of two events, making n + 1 gates in all, so that its last
    // reference is defined.
    if (!pass) s += gate("G" + std::to_string(n));
    return mefTree(s);
}

// The same model as a file written by fta convert, whose names are decoded.
std::string escaped(const std::string& mef) {
    return "<opsa-mef><attributes><attribute name=\"fta-names\" value=\"escaped\"/></attributes>" +
           mef.substr(std::string("<opsa-mef>").size());
}

// Far beyond the limits of 1000 in the expected messages, and deep enough that a reader recursing
// once per level would risk exhausting the stack.
const int kDeep = 100000;

}  // namespace

TEST(BrokenModels, AreRefusedWithTheFileAndTheFault) {
    // `expected` is a part of the outcome, not the whole of it; `what` only labels a failure.
    struct Case { const char* what; Reader reader; std::string text, expected; };
    // Accepted cases sit beside refused ones to pin the limits from both sides: a name or title of
    // 4096 characters passes, one of 4097 is refused.
    const std::vector<Case> cases = {
        {"format of another type", Cutsets, R"({"format":{"a":1},"names":[]})",
         "c.cut: not a valid cut set file: $.format: expected \"fta-cutsets\""},
        {"format a number", Cutsets, R"({"format":7})", "c.cut: not a valid cut set file: $.format"},
        {"gate name not UTF-8", MefModel, mefTree(gate("G\xff")),
         "m.xml: line 3: <define-gate>: the name is not valid UTF-8 text"},
        {"title not UTF-8", MefModel, mefTree(gate("G"), "Fire \xd9\xd9"),
         "m.xml: line 2: <define-fault-tree>: the name is not valid UTF-8 text"},
        {"surrogate in a reference", MefModel, mefTree(gate("G", "A\xed\xa0\x80")),
         "m.xml: line 3: <basic-event>: the name is not valid UTF-8 text"},
        {"overlong form", MefModel, mefTree(gate("G\xc0\xaf")), "<define-gate>: the name is not valid UTF-8 text"},
        {"UTF-8 names pass", MefModel, mefTree(gate("PUMPE-\xc3\x84-\xe2\x82\xac-\xf0\x9f\x94\xa5")), "(accepted)"},
        {"decoded name not UTF-8", MefModel, escaped(mefTree(gate("G_xC3_"))),
         "m.xml: line 3: <define-gate>: the decoded name is not valid UTF-8 text"},
        {"decoded reference with a NUL", MefModel, escaped(mefTree(gate("G", "A_x00_"))),
         "m.xml: line 3: <basic-event>: the decoded name holds a NUL character"},
        {"decoded UTF-8 names pass", MefModel, escaped(mefTree(gate("G_xC3__x84_"))), "(accepted)"},
        // The drawing file keeps an aliased name's original and the title as
        // texts of at most 4096 characters.
        {"name beyond a drawing's texts", MefModel, mefTree(gate("G", "A" + std::string(4096, 'x'))),
         "the name \"Axxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx...\" has 4097 characters; a drawing holds names of "
         "at most 4096"},
        {"title beyond a drawing's texts", MefModel, mefTree(gate("G"), std::string(4097, 'T')),
         "has 4097 characters; a drawing holds a title of at most 4096"},
        {"longest name and title pass", MefModel, mefTree(gate("G", std::string(4096, 'A')), std::string(4096, 'T')),
         "(accepted)"},
        {"failure rate beyond a float", MefModel,
         mefTree(gate("G"), "T", "<exponential><float value=\"1e66\"/><float value=\"8760\"/></exponential>"),
         "<exponential>: the failure rate lies beyond 3.4e38"},
        {"repair time beyond a float", MefModel,
         mefTree(gate("G"), "T",
                 "<GLM><float value=\"0\"/><float value=\"1e-3\"/><float value=\"1e-300\"/><system-mission-time/></GLM>"),
         "<GLM>: the mean repair time 1/mu lies beyond 3.4e38"},
        {"deeply nested formulas", MefModel,
         mefTree("<define-gate name=\"G\">" + repeat("<and>", kDeep) + "<basic-event name=\"A\"/>" +
                 repeat("</and>", kDeep) + "</define-gate>"),
         "m.xml: line 3: <and>: formulas nested more than 1000 deep"},
        {"deeply nested unknown elements", MefModel,
         "<opsa-mef>" + repeat("<x>", kDeep) + repeat("</x>", kDeep) + "</opsa-mef>", "m.xml: line 1: <x>: not supported"},
        {"chain of gates", MefModel, chain(kDeep, false), "exceeds the engine's capacity of 1000 gates"},
        {"gate of very many events", MefModel,
         mefTree("<define-gate name=\"G\"><or>" + repeat("<basic-event name=\"A\"/>", kDeep) + "</or></define-gate>"),
         "capacity of 1000 basic-event symbols in the drawing (it needs 100000)"},
        {"gate of very many gates", MefModel,
         mefTree("<define-gate name=\"G\"><or>" + repeat("<gate name=\"X\"/>", kDeep) + "</or></define-gate>" + gate("X")),
         "capacity of 1000 gates (k-out-of-n combinations included) (it needs at least 5265)"},
        {"cycle of pass-through gates", MefModel, chain(kDeep, true), "is defined in terms of itself"},
        {"number beyond a double", Json, R"({"mission_time": 4E444444444})",
         "m.json: not valid JSON (number overflow parsing '4E444444444')"},
        {"deeply nested arrays", Json, repeat("[", kDeep) + repeat("]", kDeep), "m.json: $: expected an object"},
        {"deeply nested pages", Json, "{\"pages\":" + repeat("[", kDeep) + repeat("]", kDeep) + "}",
         "m.json: $.pages[0]: expected a page object"},
    };
    // EXPECT rather than ASSERT, so one failing case does not hide those after it.
    for (const Case& c : cases) {
        std::string got = outcome(c.reader, c.text);
        // A search, because the cut set messages may carry the scratch folder's path before c.cut
        // and some cases give only the end of the message.
        EXPECT_NE(got.find(c.expected), std::string::npos) << c.what << ": " << got;
        EXPECT_EQ(got.find('\n'), std::string::npos) << c.what << ": " << got;
    }
}

TEST(BrokenModels, JsonOutputSurvivesTextsThatAreNotUtf8) {
    // The refusal quotes an element name that is not UTF-8; --json still prints a document.
    std::string file = ftarun::tmp("bad-name.xml").string();
    // The byte 0xff never occurs in UTF-8. The slash after it is no hex digit, so it ends the
    // escape.
    std::ofstream(file, std::ios::binary) << "<opsa-mef><\xff/></opsa-mef>";
    ftarun::Result r = ftarun::fta("verify --json '" + file + "'");
    EXPECT_EQ(r.code, 2) << r.err;
    // Stops the test here if the output does not parse, since the next check parses it again.
    ASSERT_NO_THROW(r.doc()) << r.out;
    // A missing "error" key yields an empty string, so the check fails and prints the output
    // instead of throwing.
    EXPECT_NE(r.doc().value("error", "").find("not supported"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("bad-name.xml: line 1:"), std::string::npos) << r.err;
}
