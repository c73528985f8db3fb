// Model files: JSON drawings and MEF models are read exactly or refused
// with the file, the place and what was expected; exports read back alike.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <set>

#include "fthost/JsonDrawing.h"
#include "fthost/Layout.h"
#include "fthost/Mef.h"
#include "refusal.h"

using namespace fth;

namespace {

// One page with a gate and the two basic events wired into it. Cases with a fault only in the
// events use it as the sound part, and putting it in twice gives two pages with the same
// identifier.
const char* kGoodPage = R"({"id":"P1","symbols":[{"number":1,"kind":"and","name":"TOP"},
  {"number":2,"kind":"basic","name":"A","output":1},{"number":3,"kind":"basic","name":"B","output":1}]})";

// Wraps pages the caller has already joined with commas. The events default to an empty object, so
// a case about a page meets no other fault.
std::string doc(const std::string& pages, const std::string& events = "{}") {
    return "{\"pages\":[" + pages + "],\"events\":" + events + "}";
}

std::string mef(const std::string& tree, const std::string& data = "") {
    return "<?xml version=\"1.0\"?>\n<opsa-mef>\n<define-fault-tree name=\"T\">\n" + tree +
           "\n</define-fault-tree>\n<model-data>\n" + data + "\n</model-data>\n</opsa-mef>\n";
}

const char* kAB = "<define-basic-event name=\"A\"><float value=\"0.1\"/></define-basic-event>\n"
                  "<define-basic-event name=\"B\"><float value=\"0.2\"/></define-basic-event>";

}  // namespace

// Each case holds a single fault and the part of the message that must name it. Well-formed JSON
// is located by its path from $, a syntax error by line and column instead.
TEST(JsonDrawing, FaultsNameTheFilePathAndWhatWasExpected) {
    std::string big = R"({"id":"BIG","symbols":[)";
    // Fifty symbols are one more than a page may hold. A comma goes before each symbol but the
    // first, so the text stays valid JSON and the refusal comes from the count.
    for (int i = 1; i <= 50; ++i) big += std::string(i > 1 ? "," : "") + "{\"number\":" + std::to_string(i) + ",\"kind\":\"basic\",\"name\":\"E\"}";
    big += "]}";
    struct Case { std::string text, expected; };
    // In the first case the second line holds two commas in a row after "P1"; the first is column
    // 14 and the second, where a member should start, is column 15. The upper bound of an output
    // follows the page: with one symbol on it the range is 0 to 1, so 7 is refused.
    // SEVENTEEN-LETTERS has 17 characters, one above the limit for a name.
    std::vector<Case> cases = {
        {"{\"pages\": [\n  {\"id\": \"P1\",, }]}", "m.json: line 2, column 15: not valid JSON"},
        {"[]", "m.json: $: expected an object"},
        {"{\"events\":{}}", "m.json: $: expected a member \"pages\""},
        {doc(big), "m.json: $.pages[0].symbols: expected at most 49 symbols on a page, got 50"},
        {doc(R"({"id":"TOOLONG","symbols":[]})"), "$.pages[0].id: expected at most 4 characters"},
        {doc(std::string(kGoodPage) + "," + kGoodPage), "$.pages[1].id: expected an identifier not used by another page"},
        {doc(R"({"id":"P","symbols":[{"number":1,"kind":"and","name":"T"},{"number":1,"kind":"basic","name":"A","output":1}]})"),
         "$.pages[0].symbols[1].number: expected a number not used by another symbol"},
        {doc(R"({"id":"P","symbols":[{"number":1,"kind":"nand","name":"T"}]})"), "$.pages[0].symbols[0].kind: expected a symbol kind"},
        {doc(R"({"id":"P","symbols":[{"number":1,"kind":"or","name":"T","output":7}]})"),
         "$.pages[0].symbols[0].output: expected an integer from 0 to 1, got 7"},
        {doc(R"({"id":"P","symbols":[{"number":1,"kind":"or","name":"SEVENTEEN-LETTERS"}]})"),
         "$.pages[0].symbols[0].name: expected at most 16 characters"},
        {doc(R"({"id":"P","symbols":[{"number":1,"kind":"or","name":"T","colour":"red"}]})"),
         "$.pages[0].symbols[0].colour: unknown member"},
        {doc(kGoodPage, R"({"A":{"model":"weibull"}})"), "$.events.A.model: expected house, frequency, probability"},
        {doc(kGoodPage, R"({"A":{"model":"probability","probability":1.5}})"), "$.events.A.probability: expected a number from 0 to 1"},
        {doc(kGoodPage, R"({"A":{"model":"repairable","lambda":1e-3}})"), "$.events.A: expected a member \"tau\" for the model repairable"},
        {doc(kGoodPage, R"({"A":{"model":"repairable","lambda":1e-3,"tau":5,"ef_tau":0.5}})"), "$.events.A.ef_tau: expected a number of 1 or more"},
        {doc(kGoodPage, R"({"A":{"model":"tested","lambda":1e-3,"test_interval":0}})"), "$.events.A.test_interval: expected a number above 0"},
        {doc(kGoodPage, R"({"A":{"model":"house","state":"off"}})"), "$.events.A.state: expected true or false"},
        {doc(kGoodPage, R"({"A":{"model":"probability","probability":0.1,"code":"TOOLONG"}})"), "$.events.A.code: expected at most 4 characters"},
    };
    for (const Case& c : cases) {
        std::string got = refusal([&] { parseJsonDrawing(c.text, "m.json"); });
        // A search and not an equality, because several cases leave out the leading file name.
        EXPECT_NE(got.find(c.expected), std::string::npos) << "got: " << got << "\nwanted: " << c.expected;
        // A refusal has to stay on one line, even when the text it complains about spans several.
        EXPECT_EQ(got.find('\n'), std::string::npos) << got;
    }
}

// Reads the example, writes it and parses the result, then compares the two drawings symbol by
// symbol and event by event. Pages and symbols are matched by position, so the writer must keep
// their order.
TEST(JsonDrawing, WrittenDrawingReadsBackTheSame) {
    Drawing d = readJsonDrawing(FTA_EXAMPLES "/pumping.json");
    Drawing e = parseJsonDrawing(writeJsonDrawing(d), "again.json");
    // The sizes are asserted, not just expected, because the loops index both drawings with the
    // counts of the first.
    ASSERT_EQ(e.pages.size(), d.pages.size());
    for (size_t p = 0; p < d.pages.size(); ++p) {
        ASSERT_EQ(e.pages[p].symbols.size(), d.pages[p].symbols.size());
        for (size_t s = 0; s < d.pages[p].symbols.size(); ++s) {
            const Symbol &a = d.pages[p].symbols[s], &b = e.pages[p].symbols[s];
            EXPECT_EQ(std::tie(a.number, a.kind, a.name, a.output, a.k, a.text), std::tie(b.number, b.kind, b.name, b.output, b.k, b.text));
        }
    }
    ASSERT_EQ(e.events.size(), d.events.size());
    for (const auto& [n, f] : d.events) {
        // With equal sizes, finding each name of d in e proves that both hold the same names; at
        // throws, and so fails the test, if one is missing.
        const Failure& g = e.events.at(n);
        // The values are compared with plain equality and no tolerance, so the written numbers
        // need enough digits to give back the identical value.
        EXPECT_EQ(std::tie(f.type, f.lambda, f.efLambda, f.tau, f.efTau, f.freq, f.efFreq, f.test, f.q, f.efQ),
                  std::tie(g.type, g.lambda, g.efLambda, g.tau, g.efTau, g.freq, g.efFreq, g.test, g.q, g.efQ)) << n;
        EXPECT_EQ(f.houseState(), g.houseState()) << n;
    }
    // Every failure model appears in the example, and the house event is false.
    std::set<int16_t> types;
    for (const auto& [n, f] : d.events) types.insert(f.type);
    // These are the six model types of the failure-data record in ftengine.h, from 1 house to 6
    // non-repairable. If the example lost one of them, the round trip above would no longer cover
    // it.
    EXPECT_EQ(types, (std::set<int16_t>{1, 2, 3, 4, 5, 6}));
    EXPECT_FALSE(d.events.at("MAINT-B").houseState());
}

TEST(Mef, TheSubsetIsReadIntoModelsAndParameters) {
    // TOP is an OR of G, H and C, and G is two out of A, B and C, so C is shared by both gates.
    // References come in several forms: basic-event, event with a type, and event without one. The
    // parameter lam is defined beside the gates but used in the model data.
    std::string text = mef(R"(<define-gate name="TOP"><or><gate name="G"/><event name="H"/><basic-event name="C"/></or></define-gate>
<define-gate name="G"><atleast min="2"><basic-event name="A"/><event name="B" type="basic-event"/><basic-event name="C"/></atleast></define-gate>
<define-parameter name="lam"><lognormal-deviate><float value="1e-4"/><float value="3"/><float value="0.95"/></lognormal-deviate></define-parameter>)",
        R"(<define-basic-event name="A"><exponential><parameter name="lam"/><float value="720"/></exponential></define-basic-event>
<define-basic-event name="B"><GLM><float value="0"/><float value="2e-3"/><float value="0.25"/><system-mission-time/></GLM></define-basic-event>
<define-basic-event name="C"><lognormal-deviate><float value="0.01"/><float value="5"/><float value="0.95"/></lognormal-deviate></define-basic-event>
<define-house-event name="H"><constant value="false"/></define-house-event>)");
    Logic l = parseMef(text, "m.xml");
    // No element names the top; TOP is the one gate that is not an input of another.
    EXPECT_EQ(l.top, "TOP");
    EXPECT_EQ(l.gates.at("G").op, LogicGate::AtLeast);
    EXPECT_EQ(l.gates.at("G").k, 2);
    // H is referred to as a plain event, so its kind can only come from the define-house-event in
    // the model data.
    EXPECT_EQ(l.gates.at("TOP").inputs[1], (Ref{Ref::House, "H"}));
    const Failure &a = l.events.at("A"), &b = l.events.at("B"), &c = l.events.at("C"), &h = l.events.at("H");
    EXPECT_EQ(a.type, MNonRepairable);
    EXPECT_FLOAT_EQ(a.lambda, 1e-4f);
    // The rate of A is only a reference to lam, so both the mean 1e-4 and the error factor 3 have
    // to come through the parameter.
    EXPECT_FLOAT_EQ(a.efLambda, 3);
    // The 720 is the time argument of A's exponential; it becomes the mission time of the whole
    // model.
    EXPECT_FLOAT_EQ(l.missionTime, 720);
    // The GLM arguments are 0, the failure rate 2e-3 and the repair rate 0.25, followed by the
    // time. The record keeps a mean down time instead of the repair rate, hence 1 / 0.25 = 4.
    EXPECT_EQ(b.type, MRepairable);
    EXPECT_FLOAT_EQ(b.tau, 4);  // 1 / mu
    EXPECT_EQ(c.type, MProbability);
    EXPECT_FLOAT_EQ(c.q, 0.01f);
    EXPECT_FLOAT_EQ(c.efQ, 5);
    EXPECT_EQ(h.type, MHouse);
    EXPECT_FALSE(h.houseState());
}

TEST(Mef, ElementsOutsideTheSubsetAreRefusedWithElementAndLine) {
    struct Case { std::string text, expected; };
    std::vector<Case> cases = {
        {mef("<define-gate name=\"T\"><or><basic-event name=\"A\"/><basic-event name=\"B\"/></or></define-gate>\n<define-CCF-group name=\"C\"/>", kAB), "line 5: <define-CCF-group>: expected <members>"},
        {mef("<define-gate name=\"T\"><or><basic-event name=\"A\"/><basic-event name=\"B\"/></or></define-gate>",
             std::string(kAB) + "\n</model-data><define-event-tree name=\"ET\"/><model-data>"), "<define-event-tree>: not supported"},
        {mef("<define-gate name=\"T\"><atleast min=\"3\"><basic-event name=\"A\"/><basic-event name=\"B\"/></atleast></define-gate>", kAB), "<atleast>: min=\"3\" is more than its 2 arguments"},
        {mef("<define-gate name=\"T\"><or><basic-event name=\"A\"/></or>", kAB), "not valid XML"},
    };
    for (const Case& c : cases) {
        std::string got = refusal([&] { parseMef(c.text, "m.xml"); });
        EXPECT_NE(got.find(c.expected), std::string::npos) << "got: " << got << "\nwanted: " << c.expected;
    }
}

// Takes the logic of the example drawing through the exporter and the reader and compares both
// ends. Gates must come back exactly; events are compared by model, with two models left out.
TEST(Mef, ExportReadsBackToTheSameLogicAndData) {
    Drawing d = readJsonDrawing(FTA_EXAMPLES "/pumping.json");
    Logic l = logicOfDrawing(d);
    Logic back = parseMef(writeMef(l, d.aliases), "export.xml");
    EXPECT_EQ(back.top, l.top);
    ASSERT_EQ(back.gates.size(), l.gates.size());
    for (const auto& [n, g] : l.gates) {
        const LogicGate& h = back.gates.at(n);
        EXPECT_EQ(h.op, g.op) << n;
        EXPECT_EQ(h.k, g.k) << n;
        // The input lists are compared element by element, so the order of the inputs must survive
        // as well.
        EXPECT_EQ(h.inputs, g.inputs) << n;
    }
    for (const auto& [n, f] : l.events) {
        const Failure& g = back.events.at(n);
        // The skip comes after the lookup, so frequency and tested events must still be present in
        // the export even though their model may differ.
        if (f.type == MFrequency || f.type == MTested) continue;  // written as the nearest MEF model
        EXPECT_EQ(g.type, f.type) << n;
        EXPECT_FLOAT_EQ(g.lambda, f.lambda) << n;
        // A mean down time is read back as the reciprocal of a repair rate, which can cost the
        // last digits. The tolerance is relative to tau, so a tau of 0 must come back as exactly
        // 0.
        EXPECT_NEAR(g.tau, f.tau, 1e-5 * f.tau) << n;
        EXPECT_FLOAT_EQ(g.q, f.q) << n;
        EXPECT_FLOAT_EQ(g.efQ, f.efQ) << n;
        EXPECT_FLOAT_EQ(g.efLambda, f.efLambda) << n;
        EXPECT_EQ(g.houseState(), f.houseState()) << n;
    }
    // The tested event's mean unavailability: 0.5 x (1 - x/3)(1 + 2 tau / T), x = 1e-4 * 720.
    EXPECT_NEAR(back.events.at("DG-START").q, 0.5 * 0.072 * (1 - 0.024) * (1 + 4.0 / 720), 1e-6);
}

TEST(Mef, AModelSplitOverFilesReadsAsOne) {
    // The tree in one file, the data in two more; a parameter used in one file and defined in another.
    std::vector<MefFile> files = {
        {"tree.xml", mef("<define-gate name=\"T\"><or><gate name=\"G\"/><basic-event name=\"C\"/></or></define-gate>\n"
                         "<define-gate name=\"G\"><and><basic-event name=\"A\"/><event name=\"B\"/></and></define-gate>")},
        {"data.xml", "<opsa-mef><model-data>\n" + std::string(kAB) + "\n</model-data></opsa-mef>"},
        {"more.xml", "<opsa-mef>\n<model-data>\n<define-basic-event name=\"C\"><parameter name=\"p\"/></define-basic-event>\n"
                     "</model-data>\n<model-data><define-parameter name=\"p\"><float value=\"0.3\"/></define-parameter>"
                     "</model-data></opsa-mef>"}};
    // The second round turns tree, data, more into data, more, tree, so that definitions are read
    // before the gates that use them. The result must not depend on the order.
    for (bool dataFirst : {false, true}) {
        std::vector<MefFile> order = files;
        if (dataFirst) std::rotate(order.begin(), order.begin() + 1, order.end());
        Logic l = parseMef(order);
        EXPECT_EQ(l.top, "T") << dataFirst;
        EXPECT_EQ(l.title, "T");
        // B is a plain event in tree.xml and is defined in data.xml, so its kind is settled across
        // files.
        EXPECT_EQ(l.gates.at("G").inputs[1], (Ref{Ref::Basic, "B"}));
        EXPECT_FLOAT_EQ(l.events.at("B").q, 0.2f);
        EXPECT_FLOAT_EQ(l.events.at("C").q, 0.3f);
    }
    // A name comes once in all the files together, gates and events sharing the names;
    // the refusal names the second definition and the first.
    const std::string a1 = "<define-basic-event name=\"A\"><float value=\"0.1\"/></define-basic-event>";
    struct Case { std::vector<MefFile> files; std::string expected; };
    const std::vector<Case> cases = {
        {{files[0], files[1], {"again.xml", "<opsa-mef>\n<model-data>\n" + a1 + "\n</model-data>\n</opsa-mef>"}},
         "again.xml: line 3: <define-basic-event>: basic event \"A\" is defined twice (first in data.xml, line 2)"},
        {{files[0], {"data.xml", "<opsa-mef><model-data>\n" + std::string(kAB) + "\n" + a1 + "\n</model-data></opsa-mef>"}},
         "data.xml: line 4: <define-basic-event>: basic event \"A\" is defined twice (first at line 2)"},
        {{files[0], files[1], {"g.xml", "<opsa-mef><model-data><define-house-event name=\"G\"/></model-data></opsa-mef>"}},
         "g.xml: line 1: <define-house-event>: house event \"G\" is defined twice (first as a gate in tree.xml, line 5)"},
        {{files[0], files[1], files[2], {"p.xml", "<opsa-mef>\n\n<model-data><define-parameter name=\"p\"><float value=\"1\"/>"
                                                  "</define-parameter></model-data></opsa-mef>"}},
         "p.xml: line 3: <define-parameter>: parameter \"p\" is defined twice (first in more.xml, line 5)"},
        {{files[0], {"data.xml", "{\"pages\": []}"}}, "data.xml: line 1: not valid XML (No document element found)"},
        {{files[0], {"page.xml", "<html>\n</html>"}}, "page.xml: line 1: <html>: expected the root element <opsa-mef>"},
        {{files[0], {"short.xml", "<opsa-mef><model-data>\n" + a1 + "\n</model-data></opsa-mef>"}},
         "tree.xml: line 5: <event>: basic event \"B\" is used but not defined"},
    };
    for (const Case& c : cases) {
        std::string got = refusal([&] { parseMef(c.files); });
        // The whole message is compared here, unlike in the tests above, so any change of wording
        // shows.
        EXPECT_EQ(got, c.expected);
    }
}

TEST(Mef, NestedFormulasNeverTakeTheNameOfALaterDefinition) {
    // G's nested AND would be G_1, but the file defines G_1 itself further down (and an event G_2).
    Logic l = parseMef(mef("<define-gate name=\"G\"><or><and><basic-event name=\"A\"/><basic-event name=\"B\"/></and>"
                           "<gate name=\"G_1\"/></or></define-gate>\n"
                           "<define-gate name=\"G_1\"><or><basic-event name=\"A\"/><basic-event name=\"G_2\"/></or></define-gate>",
                           std::string(kAB) + "<define-basic-event name=\"G_2\"><float value=\"0.3\"/></define-basic-event>"),
                       "m.xml");
    ASSERT_EQ(l.gates.at("G").inputs.size(), 2u);
    // The generated gate takes the place of the nested formula, so it stays the first input.
    EXPECT_EQ(l.gates.at("G").inputs[0], (Ref{Ref::Gate, "G_3"}));
    EXPECT_EQ(l.gates.at("G_3").op, LogicGate::And);
    EXPECT_EQ(l.gates.at("G_1").inputs[1], (Ref{Ref::Basic, "G_2"}));
}
