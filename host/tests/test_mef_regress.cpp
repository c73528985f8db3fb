// Faults the MEF fuzz programs found: the export of a model with a
// common-cause group (its members are gates the reader builds) reads back
// with the same gates; a cycle of gates is refused where a gate stands; a
// value of 0 with an error factor is written as a value that reads back;
// names that a reader could take for paths or that it makes itself stay
// apart from the names of the model, and escaped names read back as they
// were.
#include <gtest/gtest.h>

#include <functional>

#include "fthost/Mef.h"
#include "refusal.h"

using namespace fth;

TEST(MefRegress, CommonCauseMembersAreWrittenAndReadBack) {
    const std::string text =
        "<?xml version=\"1.0\"?>\n<opsa-mef><define-fault-tree name=\"FT\">"
        "<define-gate name=\"T\"><atleast min=\"2\"><basic-event name=\"PA\"/><basic-event name=\"PB\"/>"
        "<basic-event name=\"PC\"/></atleast></define-gate>"
        "<define-CCF-group name=\"pumps\" model=\"beta-factor\"><members><basic-event name=\"PA\"/>"
        "<basic-event name=\"PB\"/><basic-event name=\"PC\"/></members><distribution><float value=\"0.01\"/>"
        "</distribution><factors><factor><float value=\"0.1\"/></factor></factors></define-CCF-group>"
        "</define-fault-tree></opsa-mef>\n";
    Logic l = parseMef(text, "ccf.xml");
    ASSERT_TRUE(l.gates.count("PA"));
    Logic back;
    ASSERT_NO_THROW(back = parseMef(writeMef(l, {}), "written.xml"));
    EXPECT_EQ(back.top, "T");
    for (const char* member : {"PA", "PB", "PC"}) {
        ASSERT_TRUE(back.gates.count(member)) << member;
        EXPECT_EQ(back.gates.at(member).inputs, l.gates.at(member).inputs) << member;
    }
}

TEST(MefRegress, ACycleOfGatesIsRefusedAtALine) {
    const std::string text =
        "<opsa-mef><define-fault-tree name=\"t\">\n"
        "<define-gate name=\"top\"><or><gate name=\"g1\"/><basic-event name=\"a\"/></or></define-gate>\n"
        "<define-gate name=\"g1\"><and><gate name=\"g2\"/><basic-event name=\"a\"/></and></define-gate>\n"
        "<define-gate name=\"g2\"><or><gate name=\"g1\"/><basic-event name=\"b\"/></or></define-gate>\n"
        "</define-fault-tree></opsa-mef>\n";
    try {
        parseMef(text, "cycle.xml");
        FAIL() << "a cyclic model is read";
    } catch (const UsageError& e) {
        EXPECT_EQ(std::string(e.what()).rfind("cycle.xml: line ", 0), 0u) << e.what();
        EXPECT_NE(std::string(e.what()).find("is defined in terms of itself"), std::string::npos) << e.what();
    }
}

TEST(MefRegress, AZeroValueWithAnErrorFactorReadsBack) {
    const std::string text =
        "<?xml version=\"1.0\"?>\n<opsa-mef><define-fault-tree name=\"FT\">"
        "<define-gate name=\"T\"><or><basic-event name=\"A\"/><basic-event name=\"B\"/></or></define-gate>"
        "</define-fault-tree><model-data><define-basic-event name=\"A\"><float value=\"0.1\"/></define-basic-event>"
        "<define-basic-event name=\"B\"><float value=\"0.2\"/></define-basic-event></model-data></opsa-mef>\n";
    Logic l = parseMef(text, "zero.xml");
    // Failure data as a drawing gives it: no expression of the events' own.
    l.probability.clear();
    Failure& a = l.events.at("A");
    a.type = MProbability;
    a.q = 0;
    a.efQ = 3;
    Failure& b = l.events.at("B");
    b.type = MProbability;
    b.efQ = 3;
    Logic back;
    ASSERT_NO_THROW(back = parseMef(writeMef(l, {}), "written.xml"));
    EXPECT_EQ(back.probabilityAt("A", 100), 0.0);
    EXPECT_NEAR(back.probabilityAt("B", 100), 0.2, 1e-6);
}

// The export of failure data that MEF holds only as a value or not at all:
// a periodically tested event far beyond the short-interval expansion
// (lambda.T = 7.2) is written as its mean unavailability, worked by hand as
// (1 - (1 - e^-7.2) / 7.2) (1 + 2 x 2 / 720) = 0.8660; an event without a
// name is refused with a line, not written as MEF no reader takes.
TEST(MefRegress, FailureDataMefCannotHoldIsWrittenAsAValueOrRefused) {
    const std::string text =
        "<?xml version=\"1.0\"?>\n<opsa-mef><define-fault-tree name=\"FT\">"
        "<define-gate name=\"T\"><or><basic-event name=\"A\"/><basic-event name=\"B\"/></or></define-gate>"
        "</define-fault-tree><model-data><define-basic-event name=\"A\"><float value=\"0.1\"/></define-basic-event>"
        "<define-basic-event name=\"B\"><float value=\"0.2\"/></define-basic-event></model-data></opsa-mef>\n";
    Logic l = parseMef(text, "tested.xml");
    l.probability.clear();  // failure data as a drawing gives it
    Failure& a = l.events.at("A");
    a.type = MTested;
    a.lambda = 0.01f;
    a.test = 720;
    a.tau = 2;
    a.efLambda = 0;
    Logic back;
    ASSERT_NO_THROW(back = parseMef(writeMef(l, {}), "written.xml"));
    EXPECT_NEAR(back.probabilityAt("A", 100), 0.8660, 1e-4);

    Logic unnamed = l;
    unnamed.eventKind[""] = "basic";
    unnamed.gates.at("T").inputs.push_back(Ref{Ref::Basic, ""});
    try {
        writeMef(unnamed, {});
        FAIL() << "an event without a name is written";
    } catch (const UsageError& e) {
        EXPECT_NE(std::string(e.what()).find("without a name"), std::string::npos) << e.what();
    }
}

// A reader knows gate V of fault tree "Loop" also as "Loop.V". A drawing
// titled "Loop" may hold the house event "Loop.V" beside the gate V (and
// "Loop_1.W" beside W): the export names its fault tree so that neither
// reads as a path, says so, and reads back with the same gates and events.
TEST(MefRegress, TheExportedTreeIsNamedApartFromNamesThatBeginWithTheTitle) {
    Logic l;
    l.title = "Loop";
    l.eventKind["Loop.V"] = "house";
    l.events["Loop.V"] = Failure{};
    l.events["Loop.V"].type = MHouse;
    l.events["Loop.V"].code = "HT";
    for (const char* e : {"A", "B", "Loop_1.W"}) { l.eventKind[e] = "basic"; l.events[e] = Failure{}; }
    l.gates["TOP"] = LogicGate{LogicGate::Or, 0, {{Ref::Gate, "V"}, {Ref::Gate, "W"}}};
    l.gates["V"] = LogicGate{LogicGate::And, 0, {{Ref::Basic, "A"}, {Ref::House, "Loop.V"}}};
    l.gates["W"] = LogicGate{LogicGate::And, 0, {{Ref::Basic, "B"}, {Ref::Basic, "Loop_1.W"}}};
    l.order = {"TOP", "V", "W"};
    l.top = "TOP";
    std::vector<std::string> notes;
    Logic back;
    ASSERT_NO_THROW(back = parseMef(writeMef(l, {}, &notes), "written.xml"));
    EXPECT_EQ(back.title, "Loop_2");
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_NE(notes[0].find("named Loop_2"), std::string::npos) << notes[0];
    for (const auto& [g, x] : l.gates) {
        ASSERT_TRUE(back.gates.count(g)) << g;
        EXPECT_EQ(back.gates.at(g).inputs, x.inputs) << g;
    }
    EXPECT_EQ(back.eventKind, l.eventKind);
    EXPECT_TRUE(back.events.at("Loop.V").houseState());

    // A title no name begins with is the tree's name.
    l.title = "Cooling";
    notes.clear();
    ASSERT_NO_THROW(back = parseMef(writeMef(l, {}, &notes), "written.xml"));
    EXPECT_EQ(back.title, "Cooling");
    EXPECT_TRUE(notes.empty());
}

// A nested formula becomes a gate named after its parent (T_1, T_2, ...):
// never the name of an event used without a definition, even one used
// after the formula.
TEST(MefRegress, AGateMadeOfANestedFormulaTakesNoEventsName) {
    const std::string text =
        "<opsa-mef><define-fault-tree name=\"FT\">"
        "<define-gate name=\"T\"><or><and><basic-event name=\"A\"/><basic-event name=\"B\"/></and>"
        "<gate name=\"U\"/></or></define-gate>"
        "<define-gate name=\"U\"><or><basic-event name=\"T_1\"/><house-event name=\"T_2\"/></or></define-gate>"
        "</define-fault-tree></opsa-mef>\n";
    const Logic l = parseMef(text, "nested.xml");
    EXPECT_EQ(l.eventKind.at("T_1"), "basic");
    EXPECT_EQ(l.eventKind.at("T_2"), "house");
    EXPECT_EQ(l.gates.count("T_1") + l.gates.count("T_2"), 0u);
    const std::vector<Ref> expected{{Ref::Gate, "T_3"}, {Ref::Gate, "U"}};
    EXPECT_EQ(l.gates.at("T").inputs, expected);
    EXPECT_EQ(l.gates.at("T_3").inputs, (std::vector<Ref>{{Ref::Basic, "A"}, {Ref::Basic, "B"}}));
}

// MEF tells gates and events by name alone. A drawing may hold a gate and an
// event of one name (the engine keeps them apart), or give two names, or a
// name and an alias, one original: the export refuses such a logic with a
// line rather than write a file no reader takes.
TEST(MefRegress, NamesThatMefCannotTellApartAreRefused) {
    Logic l;
    for (const char* e : {"A", "B", "A~1", "A~2"}) { l.eventKind[e] = "basic"; l.events[e] = Failure{}; }
    l.gates["TOP"] = LogicGate{LogicGate::Or, 0, {{Ref::Basic, "A"}, {Ref::Basic, "B"}, {Ref::Basic, "A~1"}, {Ref::Basic, "A~2"}}};
    l.top = "TOP";
    struct Case { const char* what; std::string event; std::map<std::string, std::string> aliases; std::string expected; };
    const std::vector<Case> cases = {
        {"plain names", "", {}, "(accepted)"},
        {"an alias of its own", "", {{"A~1", "PUMP-A-LONG-NAME"}}, "(accepted)"},
        {"a gate and an event of one name", "TOP", {}, "\"TOP\" names both a gate and an event, which MEF cannot tell apart"},
        {"two aliases of one original", "", {{"A~1", "LONG"}, {"A~2", "LONG"}},
         "\"A~1\" and \"A~2\" both stand for \"LONG\", which MEF cannot tell apart"},
        {"an alias of another name", "", {{"A~1", "B"}}, "\"A~1\" and \"B\" both stand for \"B\""},
    };
    for (const Case& c : cases) {
        Logic m = l;
        if (!c.event.empty()) { m.eventKind[c.event] = "basic"; m.gates.at("TOP").inputs.push_back({Ref::Basic, c.event}); }
        const std::string got = refusal([&] { parseMef(writeMef(m, c.aliases), "written.xml"); });
        EXPECT_NE(got.find(c.expected), std::string::npos) << c.what << ": " << got;
    }
}

// The escaping of names undoes itself for every name of up to six
// characters over the characters that make or break an escape ("_x", hex
// digits, characters that are escaped, a byte outside ASCII): a "_xHH"
// before an escaped character once read back as an escape of its own
// ("NO_x20,_FLOW" came back as "NO x2C__FLOW").
TEST(MefRegress, EscapedNamesReadBackForEveryShortName) {
    const std::string alphabet = "_xA3,-\xc3";
    EXPECT_EQ(decodeName(encodeName("NO_x20,_FLOW")), "NO_x20,_FLOW");
    std::string name;
    long wrong = 0;
    std::function<void(size_t)> every = [&](size_t length) {
        if (name.size() == length) {
            if (decodeName(encodeName(name)) != name && ++wrong <= 5) ADD_FAILURE() << name << " -> " << encodeName(name);
            return;
        }
        for (char c : alphabet) {
            name.push_back(c);
            every(length);
            name.pop_back();
        }
    };
    for (size_t length = 1; length <= 6; ++length) every(length);
    EXPECT_EQ(wrong, 0);
}
