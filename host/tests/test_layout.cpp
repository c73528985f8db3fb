// Layout of logical trees into pages: the drawing must mean the same logic
// and respect every capacity of the engine, or be refused with the capacity.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <set>

#include "fthost/JsonDrawing.h"
#include "fthost/Layout.h"
#include "fthost/Mef.h"

using namespace fth;

namespace {

// Value of gate `g` of `l` under the event values `v`.
bool eval(const Logic& l, const std::string& g, const std::map<std::string, bool>& v, int depth = 0) {
    // Reports a chain of gates 200 or more deep, which a cycle in the logic would produce.
    EXPECT_LT(depth, 200);
    const LogicGate& gate = l.gates.at(g);
    int n = 0;
    // Counts the true inputs, an input listed twice counting twice. at() throws on a gate or event
    // without an entry, so a name lost in the layout cannot pass as false.
    for (const Ref& r : gate.inputs) n += r.type == Ref::Gate ? eval(l, r.name, v, depth + 1) : v.at(r.name);
    if (gate.op == LogicGate::And) return n == static_cast<int>(gate.inputs.size());
    if (gate.op == LogicGate::Or) return n >= 1;
    // What remains is the at-least gate; k matters only here.
    return n >= gate.k;
}

// The event values as the drawing names them (aliases applied).
std::map<std::string, bool> drawn(const Drawing& d, const std::map<std::string, bool>& v) {
    std::map<std::string, bool> out;
    // The original names stay in the map beside the aliases, because events with short names are
    // drawn under their own.
    for (const auto& [name, val] : v) out[name] = val;
    // Aliases may also stand for gates, which have no value in v; those are passed over.
    for (const auto& [alias, orig] : d.aliases)
        if (v.count(orig)) out[alias] = v.at(orig);
    return out;
}

// Every rule a laid-out drawing must keep.
void checkDrawing(const Drawing& d) {
    // An ASSERT in a helper leaves only the helper; the calling test goes on.
    ASSERT_LE(d.pages.size(), 200u);
    std::set<std::string> ids;
    for (const Page& p : d.pages) {
        EXPECT_LE(p.id.size(), 4u);
        EXPECT_TRUE(ids.insert(p.id).second) << p.id;
        EXPECT_LE(p.symbols.size(), 49u) << p.id;
        for (const Symbol& s : p.symbols) {
            EXPECT_LE(s.name.size(), 16u) << s.name;
            // Counts the inputs of s: connectors and the kinds up to 2 as gate inputs in ng, the
            // rest as event inputs in ne. The engine limits the two separately.
            int ng = 0, ne = 0;
            for (const Symbol& t : p.symbols)
                if (t.output == s.number) (t.kind == KConnector || t.kind <= 2 ? ng : ne)++;
            if (s.kind == KOr || s.kind == KAnd) {
                // A gate with one input must not be drawn; the layout passes such an input on
                // instead.
                EXPECT_GE(ng + ne, 2) << s.name;
                EXPECT_LE(ng, 20) << s.name;
                EXPECT_LE(ne, 20) << s.name;
            }
            // A connector with an output is a reference and has to name an existing page. One with
            // output 0 is the head of its own page and refers to nothing.
            if (s.kind == KConnector && s.output > 0) { EXPECT_NE(d.page(s.name), nullptr) << s.name; }
        }
    }
    ASSERT_NE(d.topPage(), nullptr);
    int tops = 0;
    // Every page but the top one starts with a head connector, so exactly one page may lack it.
    for (const Page& p : d.pages) tops += p.head() == nullptr;
    EXPECT_EQ(tops, 1);
}

// The drawing's logic equals the model's on every sampled assignment.
void checkSameLogic(const Logic& l, const Drawing& d, int samples, unsigned seed) {
    Logic back = logicOfDrawing(d);
    std::mt19937 rng(seed);
    std::vector<std::string> events;
    for (const auto& [n, k] : l.eventKind) events.push_back(n);
    for (int s = 0; s < samples; ++s) {
        std::map<std::string, bool> v;
        // Sparse failures, so that the interesting (non-trivial) cases are reached.
        std::bernoulli_distribution p(s % 2 ? 0.2 : 0.5);
        for (const std::string& e : events) v[e] = p(rng);
        // The drawn side gets the values under the aliases as well; the loop stops at the first
        // sample that differs.
        ASSERT_EQ(eval(l, l.top, v), eval(back, back.top, drawn(d, v))) << "sample " << s;
    }
}

// The same arguments give the same model. maxInputs must be at least 2, since the number of inputs
// is drawn modulo maxInputs - 1.
Logic randomLogic(unsigned seed, int gates, int events, int maxInputs) {
    std::mt19937 rng(seed);
    Logic l;
    for (int e = 0; e < events; ++e) {
        std::string n = "E" + std::to_string(e);
        l.eventKind[n] = "basic";
        l.events[n] = Failure{};
    }
    // Gate i takes inputs from gates above i only: no cycles; some shared.
    for (int g = gates - 1; g >= 0; --g) {
        LogicGate gate;
        int kind = rng() % 3;
        gate.op = kind == 0 ? LogicGate::And : kind == 1 ? LogicGate::Or : LogicGate::AtLeast;
        // Gives 2 to maxInputs inputs; the same event or gate may be drawn more than once.
        int n = 2 + rng() % (maxInputs - 1);
        for (int i = 0; i < n; ++i) {
            // About one input in three is a gate. With 5 gates, gate 2 chooses from G3 and G4. The
            // last gate has none above it and takes events only, which also keeps the modulus
            // below from being zero.
            if (g + 1 < gates && rng() % 3 == 0)
                gate.inputs.push_back(Ref{Ref::Gate, "G" + std::to_string(g + 1 + rng() % (gates - g - 1))});
            else
                gate.inputs.push_back(Ref{Ref::Basic, "E" + std::to_string(rng() % events)});
        }
        // Lies between 1 and n, so an at-least gate can always be met and is never true with no
        // input true.
        gate.k = 1 + rng() % n;
        // Leaves at-least gates with six inputs or fewer, where 3 of 6 has 20 combinations; 3 of 7
        // would have 35.
        if (gate.op == LogicGate::AtLeast && n > 6) gate.op = LogicGate::Or;
        l.gates["G" + std::to_string(g)] = gate;
        // The loop counts down, so a gate is listed after all the gates it uses, and G0 comes
        // last.
        l.order.push_back("G" + std::to_string(g));
    }
    l.top = "G0";
    return l;
}

}  // namespace

TEST(Layout, RandomModelsKeepTheirLogicAndTheCapacities) {
    for (unsigned seed = 1; seed <= 40; ++seed) {
        // Over the 40 seeds this gives 5 to 34 gates, 6 to 30 events and at most 2 to 9 inputs a
        // gate. Seed 1 has 6 gates, 7 events and up to 3 inputs.
        Logic l = randomLogic(seed, 5 + seed % 30, 6 + seed % 25, 2 + seed % 8);
        Drawing d = layoutLogic(l);
        SCOPED_TRACE("seed " + std::to_string(seed));
        checkDrawing(d);
        checkSameLogic(l, d, 300, seed);
    }
}

TEST(Layout, SharedGateGetsItsOwnPageReachedThroughConnectors) {
    Logic l;
    for (const char* e : {"A", "B", "C", "D"}) { l.eventKind[e] = "basic"; l.events[e] = Failure{}; }
    // The 0 is k, which AND and OR gates do not use.
    l.gates["TOP"] = LogicGate{LogicGate::And, 0, {{Ref::Gate, "L"}, {Ref::Gate, "R"}}};
    l.gates["L"] = LogicGate{LogicGate::Or, 0, {{Ref::Basic, "A"}, {Ref::Gate, "S"}}};
    l.gates["R"] = LogicGate{LogicGate::Or, 0, {{Ref::Basic, "B"}, {Ref::Gate, "S"}}};
    l.gates["S"] = LogicGate{LogicGate::And, 0, {{Ref::Basic, "C"}, {Ref::Basic, "D"}}};
    l.top = "TOP";
    Drawing d = layoutLogic(l);
    checkDrawing(d);
    ASSERT_EQ(d.pages.size(), 2u);
    // topName() gives the gate below the head connector, so the shared gate keeps its name
    // although its page has an identifier of its own.
    EXPECT_EQ(d.pages[1].topName(), "S");
    int refs = 0;
    // A reference carries the identifier of the page, not the name of the gate. L and R each need
    // one, hence two.
    for (const Symbol& s : d.pages[0].symbols) refs += s.kind == KConnector && s.name == d.pages[1].id;
    EXPECT_EQ(refs, 2);
    checkSameLogic(l, d, 64, 3);
}

TEST(Layout, WideGatesAreSplitAndLargeSubtreesMoveToPages) {
    Logic l;
    LogicGate top{LogicGate::Or, 0, {}};
    for (int e = 0; e < 130; ++e) {  // 130 events: splitting and several pages
        std::string n = "EV" + std::to_string(e);
        l.eventKind[n] = "basic";
        l.events[n] = Failure{};
        top.inputs.push_back(Ref{Ref::Basic, n});
    }
    LogicGate a{LogicGate::And, 0, {}};
    // Five more than the 20 gate inputs a drawn gate may have, so the AND has to be split as well
    // as the OR.
    for (int g = 0; g < 25; ++g) {  // 25 gate inputs on one AND gate
        std::string n = "OR" + std::to_string(g);
        l.gates[n] = LogicGate{LogicGate::Or, 0, {{Ref::Basic, "EV" + std::to_string(g)}, {Ref::Basic, "EV" + std::to_string(g + 50)}}};
        a.inputs.push_back(Ref{Ref::Gate, n});
    }
    l.gates["WIDE-AND"] = a;
    top.inputs.push_back(Ref{Ref::Gate, "WIDE-AND"});
    l.gates["TOP"] = top;
    l.top = "TOP";
    Drawing d = layoutLogic(l);
    checkDrawing(d);
    // The gates list 130 + 50 event inputs and a page takes at most 49 symbols, so two pages
    // cannot hold them.
    EXPECT_GT(d.pages.size(), 2u);
    checkSameLogic(l, d, 400, 11);
}

TEST(Layout, SingleInputGatesPassTheirInputOn) {
    Logic l;
    for (const char* e : {"A", "B"}) { l.eventKind[e] = "basic"; l.events[e] = Failure{}; }
    // ONE leads to CHAIN and CHAIN to event A, so two gates in a row have to give way, while TWO
    // has two inputs and stays.
    l.gates["TOP"] = LogicGate{LogicGate::Or, 0, {{Ref::Gate, "ONE"}, {Ref::Gate, "TWO"}}};
    l.gates["ONE"] = LogicGate{LogicGate::And, 0, {{Ref::Gate, "CHAIN"}}};
    l.gates["CHAIN"] = LogicGate{LogicGate::Or, 0, {{Ref::Basic, "A"}}};
    l.gates["TWO"] = LogicGate{LogicGate::AtLeast, 2, {{Ref::Basic, "A"}, {Ref::Basic, "B"}}};
    l.top = "TOP";
    Drawing d = layoutLogic(l);
    checkDrawing(d);
    Logic back = logicOfDrawing(d);
    EXPECT_EQ(back.gates.count("ONE"), 0u);
    EXPECT_EQ(back.gates.count("CHAIN"), 0u);
    EXPECT_EQ(back.gates.at("TWO").op, LogicGate::And);  // 2 of 2
    ASSERT_EQ(back.gates.at("TOP").inputs.size(), 2u);
    // A takes the place ONE had in the list, so the order of the inputs is kept.
    EXPECT_EQ(back.gates.at("TOP").inputs[0], (Ref{Ref::Basic, "A"}));
}

TEST(Layout, LongNamesGetUniqueAliasesThatNameTheOriginal) {
    Logic l;
    // Both names have 30 characters and differ only in the last, so cutting them to 16 would make
    // them equal.
    std::string e1 = "PRESSURE-TRANSMITTER-CHANNEL-1", e2 = "PRESSURE-TRANSMITTER-CHANNEL-2";
    for (const std::string& e : {e1, e2}) { l.eventKind[e] = "basic"; l.events[e] = Failure{}; }
    l.gates["BOTH-TRANSMITTERS-FAIL"] = LogicGate{LogicGate::And, 0, {{Ref::Basic, e1}, {Ref::Basic, e2}}};
    l.top = "BOTH-TRANSMITTERS-FAIL";
    Drawing d = layoutLogic(l);
    checkDrawing(d);
    std::set<std::string> originals;
    for (const auto& [alias, orig] : d.aliases) {
        EXPECT_LE(alias.size(), 16u);
        originals.insert(orig);
        // An alias of an event must also be the key of its failure record, or the engine would ask
        // for a name without data; the top gate has no record.
        EXPECT_TRUE(d.events.count(alias) || orig == l.top) << alias;
    }
    EXPECT_EQ(originals, (std::set<std::string>{e1, e2, l.top}));
    // The map is keyed by alias. Three entries for three originals mean that each long name has
    // one alias and no two share it.
    EXPECT_EQ(d.aliases.size(), 3u);  // three distinct aliases
}

// The drawing file holds what the layout makes of names: an original of
// the longest text the file keeps, and an alias cut before a character of
// two bytes that straddles its twelfth byte, not inside it.
TEST(Layout, AliasesAndTitleReadBackFromTheDrawingFile) {
    // Eleven letters come first, so the first umlaut takes bytes 12 and 13. A cut after 12 bytes
    // would leave half a character, which is why the alias expected below keeps 11 and adds ~1.
    const std::string longest(kDrawingTextMax, 'x'), umlauts = "ABCDEFGHIJK\xc3\x84\xc3\x96\xc3\x9cXYZ";
    Logic l;
    l.title = std::string(kDrawingTextMax, 'T');
    for (const std::string& e : {longest, umlauts}) { l.eventKind[e] = "basic"; l.events[e] = Failure{}; }
    l.gates["TOP"] = LogicGate{LogicGate::And, 0, {{Ref::Basic, longest}, {Ref::Basic, umlauts}}};
    l.top = "TOP";
    const Drawing d = layoutLogic(l);
    checkDrawing(d);
    Drawing back;
    // The assignment sits inside the macro so that `back` can still be used after it.
    ASSERT_NO_THROW(back = parseJsonDrawing(writeJsonDrawing(d), "laid-out.json"));
    EXPECT_EQ(back.title, l.title);
    EXPECT_EQ(back.aliases, d.aliases);
    std::set<std::string> originals;
    for (const auto& [alias, orig] : back.aliases) {
        originals.insert(orig);
        if (orig == umlauts) { EXPECT_EQ(alias, "ABCDEFGHIJK~1"); }
    }
    EXPECT_EQ(originals, (std::set<std::string>{longest, umlauts}));
}

// The engine knows an event by its name, a house event by its record: an
// event drawn as a house event on one page and a basic event on another is
// one event of the kind of its record (of its first symbol without one),
// and the export of the logic reads back.
TEST(Layout, AnEventDrawnAsTwoKindsIsOneEventOfTheKindOfItsRecord) {
    const std::string json = R"({"pages": [
      {"id": "TOP", "symbols": [
        {"number": 1, "kind": "or", "name": "TOP", "output": 0},
        {"number": 2, "kind": "and", "name": "L", "output": 1},
        {"number": 3, "kind": "house", "name": "FUEL", "output": 2},
        {"number": 4, "kind": "basic", "name": "TEST", "output": 2},
        {"number": 5, "kind": "house", "name": "NOREC", "output": 2},
        {"number": 6, "kind": "connector", "name": "R", "output": 1}]},
      {"id": "R", "symbols": [
        {"number": 1, "kind": "connector", "name": "R", "output": 0},
        {"number": 2, "kind": "and", "name": "RG", "output": 1},
        {"number": 3, "kind": "basic", "name": "FUEL", "output": 2},
        {"number": 4, "kind": "house", "name": "TEST", "output": 2},
        {"number": 5, "kind": "basic", "name": "NOREC", "output": 2}]}],
      "events": {"FUEL": {"model": "non-repairable", "lambda": 1e-6},
                 "TEST": {"model": "house", "state": false}}})";
    const Logic l = logicOfDrawing(parseJsonDrawing(json, "kinds.json"));
    // FUEL is first drawn as a house event, but its record is non-repairable, so it is basic. TEST
    // is first drawn as basic, but its record is a house one. NOREC has no record, so its first
    // symbol decides: house.
    const std::map<std::string, std::string> kinds{{"FUEL", "basic"}, {"TEST", "house"}, {"NOREC", "house"}};
    EXPECT_EQ(l.eventKind, kinds);
    // The kind is settled once per event and then used in every gate, so L and RG list the same
    // inputs although their symbols differ.
    const std::vector<Ref> inputs{{Ref::Basic, "FUEL"}, {Ref::House, "TEST"}, {Ref::House, "NOREC"}};
    EXPECT_EQ(l.gates.at("L").inputs, inputs);
    EXPECT_EQ(l.gates.at("RG").inputs, inputs);
    Logic back;
    ASSERT_NO_THROW(back = parseMef(writeMef(l, {}), "written.xml"));
    EXPECT_EQ(back.eventKind, kinds);
    EXPECT_EQ(back.gates.at("RG").inputs, inputs);
}

TEST(Layout, ModelsBeyondTheCapacitiesAreRefusedNamingTheCapacity) {
    // The model is built only when its case runs, and `expected` is a part of the message, not the
    // whole of it.
    struct Case {
        const char* what;
        std::function<Logic()> make;
        const char* expected;
    };
    // Defines E0 to E(n-1), each with a default record.
    auto events = [](Logic& l, int n) {
        for (int e = 0; e < n; ++e) {
            std::string name = "E" + std::to_string(e);
            l.eventKind[name] = "basic";
            l.events[name] = Failure{};
        }
    };
    std::vector<Case> cases = {
        {"top reduces to one event", [&] { Logic l; events(l, 1); l.gates["T"] = {LogicGate::Or, 0, {{Ref::Basic, "E0"}}}; l.top = "T"; return l; }, "single event"},
        {"cycle", [&] { Logic l; events(l, 2); l.gates["T"] = {LogicGate::Or, 0, {{Ref::Gate, "U"}, {Ref::Basic, "E0"}}};
                         // U takes T as an input and T takes U, which closes the loop.
                         l.gates["U"] = {LogicGate::And, 0, {{Ref::Gate, "T"}, {Ref::Basic, "E1"}}}; l.top = "T"; return l; }, "in terms of itself"},
        {"gate and event of one name", [&] { Logic l; events(l, 2); l.gates["E1"] = {LogicGate::Or, 0, {{Ref::Basic, "E0"}, {Ref::Basic, "E0"}}};
                         // events(l, 2) has already defined an event E1, so the gate E1 clashes
                         // with it.
                         l.gates["T"] = {LogicGate::Or, 0, {{Ref::Gate, "E1"}, {Ref::Basic, "E0"}}}; l.top = "T"; return l; }, "names both a gate and an event"},
        {"undefined gate", [&] { Logic l; events(l, 1); l.gates["T"] = {LogicGate::Or, 0, {{Ref::Gate, "NOPE"}, {Ref::Basic, "E0"}}}; l.top = "T"; return l; }, "not defined"},
        {"too many occurrences", [&] {
             Logic l; events(l, 600);
             LogicGate t{LogicGate::And, 0, {}};
             for (int g = 0; g < 60; ++g) {
                 LogicGate o{LogicGate::Or, 0, {}};
                 // Sixty gates with 20 inputs make 1200 occurrences of 600 events, each used
                 // twice. No single gate is too wide; only the total passes 1000.
                 for (int e = 0; e < 20; ++e) o.inputs.push_back({Ref::Basic, "E" + std::to_string((g * 20 + e) % 600)});
                 l.gates["O" + std::to_string(g)] = o;
                 t.inputs.push_back({Ref::Gate, "O" + std::to_string(g)});
             }
             l.gates["T"] = t; l.top = "T"; return l; }, "capacity of 1000 basic-event symbols"},
        {"too many pages", [&] {
             Logic l; events(l, 2);
             LogicGate t{LogicGate::Or, 0, {}};
             // 250 gates each used twice: one page each.
             for (int g = 0; g < 250; ++g) {
                 std::string n = "S" + std::to_string(g);
                 l.gates[n] = {LogicGate::And, 0, {{Ref::Basic, "E0"}, {Ref::Basic, "E1"}}};
                 t.inputs.push_back({Ref::Gate, n});
                 // The second reference makes the gate shared, and a shared gate needs a page of
                 // its own: 250 of them against 200 pages.
                 t.inputs.push_back({Ref::Gate, n});
             }
             l.gates["T"] = t; l.top = "T"; return l; }, "capacity of 200 pages"},
        {"wide atleast", [&] {
             Logic l; events(l, 21);
             LogicGate t{LogicGate::AtLeast, 2, {}};
             // One event input too many. A wide AND or OR can be split into smaller gates of its
             // kind, but an at-least gate is refused.
             for (int e = 0; e < 21; ++e) t.inputs.push_back({Ref::Basic, "E" + std::to_string(e)});
             l.gates["T"] = t; l.top = "T"; return l; }, "at most 20 gate inputs and 20 event inputs"},
    };
    for (const Case& c : cases) {
        try {
            layoutLogic(c.make());
            ADD_FAILURE() << c.what << ": accepted";
        } catch (const UsageError& e) {
            // The message is printed on a mismatch, so a model refused for another reason than the
            // intended one shows up.
            EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << c.what << ": " << e.what();
        }
    }
}

TEST(Layout, APageHoldingOnlyAConnectorPassesThatPagesTopOn) {
    // TOP = AND(A, page MID); page MID holds only a connector to page LOW,
    // whose top is OR(B, C): the logic reads TOP = AND(A, OR(B, C)).
    const std::string json = R"({"format": "fta-drawing", "version": 1, "title": "chain", "pages": [
      {"id": "TOP", "symbols": [
        {"number": 1, "kind": "and", "name": "TOP", "output": 0},
        {"number": 2, "kind": "basic", "name": "A", "output": 1},
        {"number": 3, "kind": "connector", "name": "MID", "output": 1}]},
      {"id": "MID", "symbols": [
        {"number": 1, "kind": "connector", "name": "MID", "output": 0},
        {"number": 2, "kind": "connector", "name": "LOW", "output": 1}]},
      {"id": "LOW", "symbols": [
        {"number": 1, "kind": "connector", "name": "LOW", "output": 0},
        {"number": 2, "kind": "or", "name": "EITHER", "output": 1},
        {"number": 3, "kind": "basic", "name": "B", "output": 2},
        {"number": 4, "kind": "basic", "name": "C", "output": 2}]}],
      "events": {"A": {"model": "probability", "probability": 0.1},
                 "B": {"model": "probability", "probability": 0.2},
                 "C": {"model": "probability", "probability": 0.3}}})";
    const Logic l = logicOfDrawing(parseJsonDrawing(json, "chain.json"));
    ASSERT_EQ(l.gates.at("TOP").inputs.size(), 2u);
    // Page MID has no gate of its own, so following its connector to LOW ends at EITHER; neither
    // page identifier appears as a gate name.
    EXPECT_EQ(l.gates.at("TOP").inputs[1], (Ref{Ref::Gate, "EITHER"}));
    // The export names only gates it defines, so it reads back.
    EXPECT_NO_THROW(parseMef(writeMef(l, {}), "written.xml"));
}

TEST(Layout, ADrawingWhoseCommentLeadsBackIsNotWrittenAsMef) {
    // A comment passes its first input on: G's inputs are A and the comment
    // C1, whose first input is G itself, so G is defined in terms of itself.
    // The export refuses it with a line instead of writing a file that no
    // reader takes (found by fuzz_models).
    const std::string json = R"({"format": "fta-drawing", "version": 1, "title": "loop", "pages": [
      {"id": "TOP", "symbols": [
        {"number": 1, "kind": "or", "name": "TOP", "output": 0},
        {"number": 2, "kind": "basic", "name": "B", "output": 1},
        {"number": 3, "kind": "and", "name": "G", "output": 4},
        {"number": 4, "kind": "comment", "name": "C1", "output": 3, "text": "leads back"},
        {"number": 5, "kind": "basic", "name": "A", "output": 3}]}],
      "events": {"A": {"model": "probability", "probability": 0.1},
                 "B": {"model": "probability", "probability": 0.2}}})";
    // Reading the drawing accepts the loop; only the export below refuses it.
    const Logic l = logicOfDrawing(parseJsonDrawing(json, "loop.json"));
    // Inputs come in the order of the symbol numbers: C1 is symbol 4 and stands for G, A is symbol
    // 5.
    ASSERT_EQ(l.gates.at("G").inputs, (std::vector<Ref>{{Ref::Gate, "G"}, {Ref::Basic, "A"}}));
    try {
        writeMef(l, {});
        ADD_FAILURE() << "written";
    } catch (const UsageError& e) {
        // G feeds only the comment and is not below TOP, so the export checks gates the top event
        // does not reach as well.
        EXPECT_STREQ(e.what(), "gate \"G\" is defined in terms of itself, which MEF cannot hold");
    }
    // Without the comment's link back, the same drawing is written and reads back.
    Logic fixed = l;
    // Removes the first input, the link to G itself, and leaves G with A alone, which can be
    // written.
    fixed.gates.at("G").inputs.erase(fixed.gates.at("G").inputs.begin());
    EXPECT_NO_THROW(parseMef(writeMef(fixed, {}), "written.xml"));
}
