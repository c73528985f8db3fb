// The Open-PSA Model Exchange Format as its chapters define it: one case per
// construct read (checked by its meaning: the top probability by
// enumeration, an expression's value worked by hand) and one per rule
// refused; common-cause groups against the factor formulas; the deviates'
// moments; names made valid on export; fta validate.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <regex>
#include <set>

#include "fta_run.h"
#include "fthost/Mef.h"
#include "fthost/Uncertainty.h"
#include "refusal.h"

using namespace fth;

namespace {

std::string model(const std::string& tree, const std::string& data = "") {
    // A tree fragment may close this fault tree and open another, as the case with a second
    // container does, since the text is joined without being checked.
    return "<?xml version=\"1.0\"?>\n<opsa-mef>\n<define-fault-tree name=\"FT\">\n" + tree +
           "\n</define-fault-tree>\n<model-data>\n" + data + "\n</model-data>\n</opsa-mef>\n";
}

// std::to_string writes six decimals, so 0.1 goes out as 0.100000 and a probability below 5e-7
// would become 0. The name is put into the XML as it stands, so it must hold no quote or markup
// character.
std::string be(const std::string& name, double p) {
    return "<define-basic-event name=\"" + name + "\"><float value=\"" + std::to_string(p) + "\"/></define-basic-event>";
}
// A = 0.1, B = 0.2, C = 0.3, D = 0.4.
const std::string kData = be("A", 0.1) + be("B", 0.2) + be("C", 0.3) + be("D", 0.4);

// The value of a gate under an assignment of the basic events, by the
// standard's table of connectives.
bool value(const Logic& l, const Ref& r, const std::map<std::string, bool>& v) {
    // Leaves end the recursion: a constant by its text, a basic event by the assignment, a house
    // event by the state held in the model. House events are therefore not enumerated. A basic
    // event missing from the assignment makes at() throw rather than count as false.
    switch (r.type) {
    case Ref::Constant: return r.name == "true";
    case Ref::Basic: return v.at(r.name);
    case Ref::House: return l.events.at(r.name).houseState();
    case Ref::Gate: break;
    }
    // A gate is evaluated afresh at each reference, without a memo, and a cycle of gates would
    // recurse without end. The small models of these tests keep this cheap.
    const LogicGate& g = l.gates.at(r.name);
    std::vector<bool> in;
    // The inputs are kept in their order because imply is not symmetric; the other connectives
    // need no more than the count k of true inputs out of n, or a fold over them.
    for (const Ref& x : g.inputs) in.push_back(value(l, x, v));
    int n = static_cast<int>(in.size()), k = static_cast<int>(std::count(in.begin(), in.end(), true));
    switch (g.op) {
    case LogicGate::And: return k == n;
    case LogicGate::Or: return k > 0;
    case LogicGate::AtLeast: return k >= g.k;
    // Both bounds are inclusive: with min 1 and max 1 of three inputs, one true input gives true,
    // while none or two give false.
    case LogicGate::Cardinality: return k >= g.k && k <= g.kMax;
    case LogicGate::Not: return !in[0];
    case LogicGate::Null: return in[0];
    case LogicGate::Xor: return k % 2 == 1;  // associative: odd count
    case LogicGate::Nand: return k < n;
    case LogicGate::Nor: return k == 0;
    // Folds from the left, so with three or more inputs this is not the same as all inputs being
    // equal: for three false inputs, false == false is true, and true == false is false.
    case LogicGate::Iff: { bool x = in[0]; for (int i = 1; i < n; ++i) x = x == in[i]; return x; }
    // Reads the first two inputs alone, which is enough because the reader refuses an imply with
    // any other number of arguments.
    case LogicGate::Imply: return !in[0] || in[1];
    }
    // Reached only for an operator without a case above, since each case returns.
    return false;
}

// The exact top probability at time t by enumerating the basic events.
double exactTop(const Logic& l, double t = 0) {
    // Takes the basic events of the whole model, also those the top does not depend on. They do no
    // harm to the sum: for such an event the two halves weigh q and 1 - q, which add up to 1.
    std::vector<std::string> ev;
    for (const auto& [n, k] : l.eventKind)
        if (k == "basic") ev.push_back(n);
    // The work doubles with each event: 16 events already mean 65536 assignments, each with a walk
    // through the gates. EXPECT is used because the fatal ASSERT form cannot stand in a function
    // that returns a value; a larger model is reported but still enumerated.
    EXPECT_LE(ev.size(), 16u);
    double sum = 0;
    // The bits of m are one assignment: bit i says whether event ev[i] has occurred. With four
    // events m runs from 0 to 15, and m = 5 means that the first and the third occur.
    for (unsigned m = 0; m < (1u << ev.size()); ++m) {
        std::map<std::string, bool> v;
        double p = 1;
        for (size_t i = 0; i < ev.size(); ++i) {
            bool on = m & (1u << i);
            v[ev[i]] = on;
            // The probability is asked for at time t, so an event whose expression depends on the
            // mission time is weighed by its value at that moment.
            double q = l.probabilityAt(ev[i], t);
            // Multiplying the factors takes the basic events as independent. Common-cause
            // dependence fits in because a group is expanded into separate events beforehand.
            p *= on ? q : 1 - q;
        }
        // Adds the weight of the assignments in which the top occurs. For A and B with 0.1 and
        // 0.2, the four assignments with both true weigh 0.02 x (0.7 x 0.6 + 0.7 x 0.4 + 0.3 x 0.6
        // + 0.3 x 0.4) = 0.02.
        if (value(l, Ref{Ref::Gate, l.top}, v)) sum += p;
    }
    return sum;
}

}  // namespace

// Each construct of the fault-tree layer, with the top probability worked by hand.
TEST(MefStandard, FaultTreeConstructsMeanWhatTheStandardSays) {
    // tree and data go to model() as they are; top is the expected probability, written as the
    // arithmetic that gives it, so that a failing case can be checked by hand.
    struct Case { const char* what; std::string tree, data; double top; };
    const std::string A = "<basic-event name=\"A\"/>", B = "<basic-event name=\"B\"/>", C = "<basic-event name=\"C\"/>";
    // Some of the sums worked out: atleast 2 of A, B, C is 0.014 + 0.024 + 0.054 + 0.006 = 0.098,
    // cardinality 1..1 is 0.056 + 0.126 + 0.216 = 0.398, and the components case is 0.5 x 0.68 =
    // 0.34. The nested case adds its two branches without a correction because one needs A and the
    // other needs not A, so they cannot occur together.
    const Case cases[] = {
        {"and", "<define-gate name=\"T\"><and>" + A + B + "</and></define-gate>", kData, 0.02},
        {"or", "<define-gate name=\"T\"><or>" + A + B + "</or></define-gate>", kData, 1 - 0.9 * 0.8},
        {"not", "<define-gate name=\"T\"><and>" + A + "<not>" + B + "</not></and></define-gate>", kData, 0.1 * 0.8},
        {"xor", "<define-gate name=\"T\"><xor>" + A + B + "</xor></define-gate>", kData, 0.1 * 0.8 + 0.9 * 0.2},
        {"nand", "<define-gate name=\"T\"><nand>" + A + B + "</nand></define-gate>", kData, 1 - 0.02},
        {"nor", "<define-gate name=\"T\"><nor>" + A + B + "</nor></define-gate>", kData, 0.9 * 0.8},
        {"iff", "<define-gate name=\"T\"><iff>" + A + B + "</iff></define-gate>", kData, 0.02 + 0.9 * 0.8},
        {"imply", "<define-gate name=\"T\"><imply>" + A + B + "</imply></define-gate>", kData, 1 - 0.1 * 0.8},
        {"atleast", "<define-gate name=\"T\"><atleast min=\"2\">" + A + B + C + "</atleast></define-gate>", kData,
         0.1 * 0.2 * 0.7 + 0.1 * 0.8 * 0.3 + 0.9 * 0.2 * 0.3 + 0.1 * 0.2 * 0.3},
        {"cardinality 1..1", "<define-gate name=\"T\"><cardinality min=\"1\" max=\"1\">" + A + B + C + "</cardinality></define-gate>",
         kData, 0.1 * 0.8 * 0.7 + 0.9 * 0.2 * 0.7 + 0.9 * 0.8 * 0.3},
        {"constant true", "<define-gate name=\"T\"><and>" + A + "<constant value=\"true\"/></and></define-gate>", kData, 0.1},
        {"constant false", "<define-gate name=\"T\"><or>" + A + "<constant value=\"false\"/></or></define-gate>", kData, 0.1},
        {"nested formulas", "<define-gate name=\"T\"><or><and>" + A + B + "</and><and>" + C + "<not>" + A + "</not></and></or></define-gate>",
         kData, 0.02 + 0.3 * 0.9},
        {"pass-through gate of one event", "<define-gate name=\"T\">" + A + "</define-gate>", kData, 0.1},
        {"untyped event takes its definition's kind",
         "<define-gate name=\"T\"><and><event name=\"G\"/><event name=\"C\"/></and></define-gate><define-gate name=\"G\"><or>" + A + B + "</or></define-gate>",
         kData, 0.28 * 0.3},
        {"house event true", "<define-gate name=\"T\"><and>" + A + "<house-event name=\"H\"/></and></define-gate>",
         kData + "<define-house-event name=\"H\"><constant value=\"true\"/></define-house-event>", 0.1},
        {"house event without value is false", "<define-gate name=\"T\"><or>" + A + "<house-event name=\"H\"/></or></define-gate>",
         kData + "<define-house-event name=\"H\"/>", 0.1},
        {"undeclared house event is false", "<define-gate name=\"T\"><or>" + A + "<house-event name=\"H\"/></or></define-gate>", kData, 0.1},
        {"gate defined in another container after its use",
         "<define-gate name=\"T\"><and>" + A + "<gate name=\"G\"/></and></define-gate></define-fault-tree><define-fault-tree name=\"FT2\">"
         "<define-gate name=\"G\"><or>" + B + C + "</or></define-gate>",
         kData, 0.1 * (1 - 0.8 * 0.7)},
        {"labels and attributes, white space around names and numbers",
         "<define-gate name=\" T \"><label>top</label><attributes><attribute name=\"zone\" value=\" a b \"/></attributes>"
         "<atleast min=\" 2 \"><basic-event name=\"A \"/>" + B + "</atleast></define-gate>",
         "<define-basic-event name=\"A\"><float value=\" 0.1 \"/></define-basic-event>" + be("B", 0.2), 0.02},
        {"components: a public name anywhere, a private one by its local and full path",
         "<define-gate name=\"T\"><or><gate name=\"G1\"/><gate name=\"FT.C2.G\"/></or></define-gate>"
         "<define-component name=\"C1\"><define-gate name=\"G1\"><and><basic-event name=\"X\"/>" + B + "</and></define-gate>"
         "<define-basic-event name=\"X\" role=\"private\"><float value=\"0.5\"/></define-basic-event></define-component>"
         "<define-component name=\"C2\" role=\"private\"><define-gate name=\"G\"><and><basic-event name=\"X\"/><basic-event name=\"C1.X\"/></and></define-gate>"
         "<define-basic-event name=\"X\"><float value=\"0.6\"/></define-basic-event></define-component>",
         kData, 0.5 * (1 - 0.8 * 0.4)},  // X of C1 in both gates: X1 (B or X2)
    };
    for (const Case& c : cases) {
        Logic l;
        // refusal() hands back the message of a refused model, or "(accepted)" when parsing went
        // through. The assignment to l happens inside the call, so l is filled only in the second
        // case.
        std::string err = refusal([&] { l = parseMef(model(c.tree, c.data), "m.xml"); });
        // Must be fatal: after a refusal l would still be an empty model and the enumeration would
        // have no top gate to look up. A failure here also ends the test, so later cases are not
        // run.
        ASSERT_EQ(err, "(accepted)") << c.what;
        // The tolerance leaves room for the rounding of up to 16 summed products and nothing more;
        // a wrong connective changes the result by far more than 1e-12.
        EXPECT_NEAR(exactTop(l), c.top, 1e-12) << c.what;
    }
}

// Expressions, built-ins and deviates (at their mean), worked by hand at t = 100.
TEST(MefStandard, ExpressionsBuiltInsAndDeviatesHaveTheirValues) {
    // Six decimals again, so the arguments below are chosen to survive them: 1e-3 becomes
    // 0.001000. An argument needing more digits would reach the parser rounded and no longer match
    // the hand-worked value.
    auto f = [](double v) { return "<float value=\"" + std::to_string(v) + "\"/>"; };
    const std::string t = "<system-mission-time/>";
    const double T = 100;
    // Periodic test, 5 arguments (lambda 1e-3, mu 0.1, tau 30, theta 10) at t = 100: after the tests at
    // 10, 40, 70 (repair on detection), a_n: available just after test n.
    const double l5 = 1e-3, m5 = 0.1, tau5 = 30;
    // Probability that a component under repair at the start is available s hours later: the
    // repair ends at some moment u and no failure follows in the remaining s - u, integrated over
    // u. It gives 0 at s = 0 and about 0.92996 at s = 30. The closed form divides by mu - lambda,
    // so the two rates must differ.
    auto fromRepair = [&](double s) { return m5 / (m5 - l5) * (std::exp(-l5 * s) - std::exp(-m5 * s)); };
    double a = std::exp(-l5 * 10);  // the first test renews nothing but detects
    // Two rounds, from the test at 10 to the one at 40 and on to 70. A component found working
    // survives tau with exp(-0.03), one found failed comes back through fromRepair. a goes from
    // 0.99005 to about 0.97004 and then to about 0.96923.
    for (int n = 0; n < 2; ++n) a = a * std::exp(-l5 * tau5) + (1 - a) * fromRepair(tau5);
    // The last stretch runs from the test at 70 to t = 100, again 30 hours, without a test at its
    // end. The unavailability comes to about 0.0308.
    const double pt5 = 1 - (a * std::exp(-l5 * 30) + (1 - a) * fromRepair(30));
    struct Case { const char* what; std::string expr; double value; };
    // Some values traced: the arithmetic case is (6 - 2) / (-2 x 2) = -1; the logical one adds 1 +
    // 1 + 0 + 1 + 0 + 1 + 0 + 1 + 0 = 5; Weibull has ((100 - 20) / 200)^2 = 0.16 in its exponent;
    // the histogram weighs 0.1 by width 1 and 0.2 by width 3 over a total of 4, which is 0.175. In
    // the four-argument exponential the first argument is the value at t = 0: the formula gives
    // 0.01 there.
    const Case cases[] = {
        {"int", "<int value=\"3\"/>", 3},
        {"bool", "<bool value=\"true\"/>", 1},
        {"parameter with unit", "<parameter name=\"lam\" unit=\"hours-1\"/>", 2e-3},
        {"mission time", t, T},
        {"neg add sub mul div", "<div><sub><add>" + f(1) + f(2) + f(3) + "</add>" + f(2) + "</sub><mul><neg>" + f(2) + "</neg>" + f(2) + "</mul></div>", -1},
        {"pi abs", "<abs><neg><pi/></neg></abs>", 3.14159265358979323846},
        {"acos asin atan", "<add><acos>" + f(1) + "</acos><asin>" + f(0) + "</asin><atan>" + f(1) + "</atan></add>", std::atan(1.0)},
        {"cos cosh sin sinh tan tanh", "<add><cos>" + f(0) + "</cos><cosh>" + f(0) + "</cosh><sin>" + f(0) + "</sin><sinh>" + f(0) +
         "</sinh><tan>" + f(0) + "</tan><tanh>" + f(0) + "</tanh></add>", 2},
        {"exp log log10", "<add><exp>" + f(0) + "</exp><log>" + f(1) + "</log><log10>" + f(1000) + "</log10></add>", 4},
        {"mod pow sqrt", "<add><mod>" + f(7) + f(3) + "</mod><pow>" + f(2) + f(10) + "</pow><sqrt>" + f(16) + "</sqrt></add>", 1 + 1024 + 4},
        {"ceil floor", "<add><ceil>" + f(1.2) + "</ceil><floor>" + f(1.8) + "</floor></add>", 3},
        {"min max mean", "<add><min>" + f(3) + f(1) + f(2) + "</min><max>" + f(3) + f(1) + "</max><mean>" + f(1) + f(2) + f(6) + "</mean></add>", 7},
        {"logical and comparisons", "<add><not>" + f(0) + "</not><and>" + f(1) + f(2) + "</and><or>" + f(0) + f(0) + "</or><eq>" + f(1) + f(1) +
         "</eq><df>" + f(1) + f(1) + "</df><lt>" + f(1) + f(2) + "</lt><gt>" + f(1) + f(2) + "</gt><leq>" + f(2) + f(2) + "</leq><geq>" + f(1) + f(2) + "</geq></add>", 5},
        {"ite", "<ite><gt>" + t + f(50) + "</gt>" + f(0.25) + f(0.75) + "</ite>", 0.25},
        {"switch", "<switch><case><lt>" + t + f(50) + "</lt>" + f(1) + "</case><case><lt>" + t + f(150) + "</lt>" + f(2) + "</case>" + f(3) + "</switch>", 2},
        {"exponential 2", "<exponential>" + f(1e-3) + t + "</exponential>", 1 - std::exp(-0.1)},
        {"exponential 4 (GLM)", "<exponential>" + f(0.01) + f(1e-3) + f(0.1) + t + "</exponential>",
         1e-3 / 0.101 - (1e-3 - 0.01 * 0.101) / 0.101 * std::exp(-0.101 * 100)},
        {"GLM", "<GLM>" + f(0) + f(1e-3) + f(0.1) + t + "</GLM>", 1e-3 / 0.101 * (1 - std::exp(-10.1))},
        {"Weibull", "<Weibull>" + f(200) + f(2) + f(20) + t + "</Weibull>", 1 - std::exp(-0.16)},
        // Tests at 5, 35, 65, 95 renew the component: 5 h since the last.
        {"periodic-test 4", "<periodic-test>" + f(1e-3) + f(30) + f(5) + t + "</periodic-test>", 1 - std::exp(-1e-3 * 5)},
        {"periodic-test 5", "<periodic-test>" + f(l5) + f(m5) + f(tau5) + f(10) + t + "</periodic-test>", pt5},
        {"periodic-test 11, as 5 with the defaults", "<periodic-test>" + f(l5) + f(l5) + f(m5) + f(tau5) + f(10) + f(0) + f(0) + f(1) + f(1) + f(0) + t + "</periodic-test>", pt5},
        {"uniform", "<uniform-deviate>" + f(0.1) + f(0.3) + "</uniform-deviate>", 0.2},
        {"normal", "<normal-deviate>" + f(0.1) + f(0.01) + "</normal-deviate>", 0.1},
        {"lognormal mean EF level", "<lognormal-deviate>" + f(0.01) + f(3) + f(0.9) + "</lognormal-deviate>", 0.01},
        {"lognormal mean EF", "<lognormal-deviate>" + f(0.01) + f(3) + f(0.95) + "</lognormal-deviate>", 0.01},
        {"lognormal mu sigma", "<lognormal-deviate>" + f(-5) + f(0.5) + "</lognormal-deviate>", std::exp(-5 + 0.125)},
        {"gamma", "<gamma-deviate>" + f(2) + f(0.05) + "</gamma-deviate>", 0.1},
        {"beta", "<beta-deviate>" + f(1) + f(9) + "</beta-deviate>", 0.1},
        {"histogram", "<histogram>" + f(0) + "<bin>" + f(1) + f(0.1) + "</bin><bin>" + f(4) + f(0.2) + "</bin></histogram>", (0.1 + 3 * 0.2) / 4},
    };
    for (const Case& c : cases) {
        // The plain form puts the expression straight into basic event E, which works as long as
        // its value is a probability. A is there to give the gate a second, well-defined input.
        std::string text = model("<define-gate name=\"T\"><or><basic-event name=\"E\"/><basic-event name=\"A\"/></or></define-gate>",
                                 "<define-parameter name=\"lam\" unit=\"hours-1\"><float value=\"2e-3\"/></define-parameter>"
                                 "<define-basic-event name=\"E\">" + c.expr + "</define-basic-event>" + be("A", 0.1));
        Logic l;
        // Values outside [0, 1] are fine for an expression but not for a basic event: read them through a parameter.
        if (c.value < 0 || c.value > 1)
            text = model("<define-gate name=\"T\"><or><basic-event name=\"E\"/><basic-event name=\"A\"/></or></define-gate>",
                         "<define-parameter name=\"lam\" unit=\"hours-1\"><float value=\"2e-3\"/></define-parameter>"
                         "<define-parameter name=\"x\">" + c.expr + "</define-parameter>"
                         "<define-basic-event name=\"E\"><mul><parameter name=\"x\"/><float value=\"0\"/></mul></define-basic-event>" + be("A", 0.1));
        // Parses whichever text was chosen. In the form with parameter x, E is x times 0, so its
        // probability is 0 whatever x is, and the range check on probabilities has nothing to
        // object to.
        std::string err = refusal([&] { l = parseMef(text, "m.xml"); });
        ASSERT_EQ(err, "(accepted)") << c.what;
        const Expr& e = *l.probability.at("E");
        // In the second form E is the product, and its first argument leads to the expression
        // under test. For the int case e is 3 x 0 while x has the value 3. The condition must stay
        // the same as the one that chose the text, or the wrong node is read.
        const Expr& x = c.value < 0 || c.value > 1 ? *e.args[0] : e;
        // Absolute tolerance of 1e-9 for values up to 1 and relative above: the sum 1 + 1024 + 4 =
        // 1029 may differ by about 1e-6.
        EXPECT_NEAR(x.at(T), c.value, 1e-9 * std::max(1.0, std::fabs(c.value))) << c.what;
    }
}

// Each rule broken gives one line: file, line, element and the rule.
TEST(MefStandard, EachRuleBrokenIsRefusedWithFileLineAndElement) {
    const std::string A = "<basic-event name=\"A\"/>", B = "<basic-event name=\"B\"/>";
    auto gate = [&](const std::string& f) { return "<define-gate name=\"T\">\n" + f + "</define-gate>"; };
    auto event = [&](const std::string& e) {
        return model(gate("<or>" + A + B + "</or>"), be("A", 0.1) + "\n<define-basic-event name=\"B\">" + e + "</define-basic-event>");
    };
    // expected is a part of the message, not all of it, so a row names as much of the rule as
    // identifies it.
    struct Case { const char* rule; std::string text, expected; };
    // The NUL row gives the length 13 (line break, NUL and the 11 characters of the tag) because a
    // plain literal would end at the NUL. Rows that add an element beside model-data replace the
    // closing root tag, 11 characters long, by the new element plus that same tag. The row with an
    // unused broken parameter shows that checks do not wait for a reference.
    const Case cases[] = {
        {"not of two", model(gate("<not>" + A + B + "</not>"), kData), "m.xml: line 5: <not>: expected exactly one argument"},
        {"a second root element", model(gate("<or>" + A + B + "</or>"), kData) + "\n<opsa-mef/>",
         "<opsa-mef>: not valid XML (a second root element)"},
        {"imply of one", model(gate("<imply>" + A + "</imply>"), kData), "line 5: <imply>: expected exactly two arguments"},
        {"iff of one", model(gate("<iff>" + A + "</iff>"), kData), "line 5: <iff>: expected at least two arguments"},
        {"a NUL character", model(gate("<or>" + A + B + "</or>"), kData) + std::string("\n\0<opsa-mef/>", 13),
         "not valid XML (a NUL character)"},
        {"atleast without min", model(gate("<atleast>" + A + B + "</atleast>"), kData), "<atleast>: expected min=\"k\" with k of 1 or more"},
        {"cardinality max below min", model(gate("<cardinality min=\"2\" max=\"1\">" + A + B + "</cardinality>"), kData),
         "<cardinality>: max=\"1\" is less than min=\"2\""},
        {"cardinality max above n", model(gate("<cardinality min=\"0\" max=\"3\">" + A + B + "</cardinality>"), kData),
         "<cardinality>: max=\"3\" is more than its 2 arguments"},
        {"constant neither true nor false", model(gate("<or>" + A + "<constant value=\"yes\"/></or>"), kData), "<constant>: expected value=\"true\" or value=\"false\""},
        {"unknown connective", model(gate("<inhibit>" + A + B + "</inhibit>"), kData), "<inhibit>: not supported in a formula"},
        {"gate without formula", model("<define-gate name=\"T\"/>", kData), "<define-gate>: expected exactly one formula"},
        {"undefined gate", model(gate("<or>" + A + "<gate name=\"G\"/></or>"), kData), "line 5: <gate>: gate \"G\" is used but not defined"},
        {"untyped undefined event", model(gate("<or>" + A + "<event name=\"Z\"/></or>"), kData), "<event>: basic event \"Z\" is used but not defined"},
        {"bad event type", model(gate("<or>" + A + "<event name=\"B\" type=\"pump\"/></or>"), kData), "<event>: type=\"pump\" is not gate"},
        {"reference of the wrong kind", model(gate("<or>" + A + "<gate name=\"B\"/></or>"), kData), "<gate>: gate \"B\" names a basic event"},
        {"same name twice", model(gate("<or>" + A + B + "</or>"), kData + "\n" + be("A", 0.2)), "<define-basic-event>: basic event \"A\" is defined twice"},
        {"dot in a name", model(gate("<or>" + A + B + "</or>"), kData + be("X.Y", 0.2)), "the name \"X.Y\" holds a dot"},
        {"private name out of its component",
         model(gate("<or>" + A + "<gate name=\"G\"/></or>") + "<define-component name=\"K\" role=\"private\"><define-gate name=\"G\"><and>" + A + B +
               "</and></define-gate></define-component>", kData),
         "line 5: <gate>: gate \"G\" is used but not defined"},
        {"bad role", model("<define-component name=\"K\" role=\"secret\"/>" + gate("<or>" + A + B + "</or>"), kData), "<define-component>: role=\"secret\" is not public or private"},
        {"gate in model-data", model(gate("<or>" + A + B + "</or>"), kData + "<define-gate name=\"G\"><or>" + A + "</or></define-gate>"),
         "<define-gate>: not supported in model-data"},
        {"probability above 1", event("<float value=\"1.5\"/>"), "line 9: <float>: a probability must lie from 0 to 1"},
        {"not a number", event("<float value=\"0.1x\"/>"), "<float>: expected value=\"number\""},
        {"undefined parameter", event("<parameter name=\"p\"/>"), "<parameter>: parameter \"p\" is not defined"},
        {"bad unit", event("<system-mission-time unit=\"weeks\"/>"), "<system-mission-time>: unit=\"weeks\" is not one of"},
        {"arity of an operator", event("<mod><float value=\"1\"/></mod>"), "<mod>: expected 2 argument(s), found 1"},
        {"exponential of 3", event("<exponential><float value=\"1\"/><float value=\"1\"/><float value=\"1\"/></exponential>"), "<exponential>: expected 2 arguments"},
        {"periodic-test of 6", event("<periodic-test><float value=\"1\"/><float value=\"1\"/><float value=\"1\"/><float value=\"1\"/><float value=\"1\"/><float value=\"1\"/></periodic-test>"),
         "<periodic-test>: expected 4, 5 or 11 arguments, found 6"},
        {"uniform upside down", event("<uniform-deviate><float value=\"0.3\"/><float value=\"0.1\"/></uniform-deviate>"), "<uniform-deviate>: the lower bound must not exceed"},
        {"normal of negative sd", event("<normal-deviate><float value=\"0.3\"/><float value=\"-0.1\"/></normal-deviate>"), "<normal-deviate>: the standard deviation must be 0 or more"},
        {"error factor below 1", event("<lognormal-deviate><float value=\"0.1\"/><float value=\"0.5\"/><float value=\"0.95\"/></lognormal-deviate>"), "the error factor must be 1 or more"},
        {"level outside (0, 1)", event("<lognormal-deviate><float value=\"0.1\"/><float value=\"3\"/><float value=\"95\"/></lognormal-deviate>"), "the level must lie between 0 and 1"},
        {"gamma shape 0", event("<gamma-deviate><float value=\"0\"/><float value=\"1\"/></gamma-deviate>"), "<gamma-deviate>: the shape and the scale must be above 0"},
        {"beta shape 0", event("<beta-deviate><float value=\"1\"/><float value=\"0\"/></beta-deviate>"), "<beta-deviate>: both shapes must be above 0"},
        {"histogram bounds not increasing", event("<histogram><float value=\"0\"/><bin><float value=\"2\"/><float value=\"0.1\"/></bin><bin><float value=\"1\"/><float value=\"0.1\"/></bin></histogram>"),
         "<histogram>: the bounds must increase"},
        {"extern function", event("<extern-function name=\"f\"/>"), "<extern-function>: not supported (fta calls no outside code"},
        {"parameter cycle", model(gate("<or>" + A + B + "</or>"), be("A", 0.1) + "<define-basic-event name=\"B\"><parameter name=\"p\"/></define-basic-event>"
                                  "<define-parameter name=\"p\"><parameter name=\"q\"/></define-parameter><define-parameter name=\"q\"><parameter name=\"p\"/></define-parameter>"),
         "parameters refer to each other in a cycle"},
        {"unused parameter broken", model(gate("<or>" + A + B + "</or>"), kData + "<define-parameter name=\"p\"><mod><float value=\"1\"/></mod></define-parameter>"),
         "<mod>: expected 2 argument(s), found 1"},
        {"CCF unknown part", model(gate("<or>" + A + B + "</or>") + "<define-CCF-group name=\"G\" model=\"beta-factor\"><members><basic-event name=\"A\"/><basic-event name=\"B\"/></members>"
                                   "<distribution><float value=\"0.1\"/></distribution><factors><factor><float value=\"0.1\"/></factor></factors><weights/></define-CCF-group>"),
         "<weights>: not supported in a CCF group"},
        {"CCF unknown model", model(gate("<or>" + A + B + "</or>") + "<define-CCF-group name=\"G\" model=\"delta\"><members><basic-event name=\"A\"/><basic-event name=\"B\"/></members>"
                                    "<distribution><float value=\"0.1\"/></distribution><factors><factor><float value=\"0.1\"/></factor></factors></define-CCF-group>"),
         "<define-CCF-group>: model=\"delta\" is not beta-factor, MGL, alpha-factor or phi-factor"},
        {"CCF wrong number of factors", model(gate("<or>" + A + B + "</or>") + "<define-CCF-group name=\"G\" model=\"alpha-factor\"><members><basic-event name=\"A\"/><basic-event name=\"B\"/></members>"
                                              "<distribution><float value=\"0.1\"/></distribution><factors><factor><float value=\"0.1\"/></factor></factors></define-CCF-group>"),
         "the alpha-factor model of 2 members takes 2 factor(s), found 1"},
        {"CCF level outside the model", model(gate("<or>" + A + B + "</or>") + "<define-CCF-group name=\"G\" model=\"MGL\"><members><basic-event name=\"A\"/><basic-event name=\"B\"/></members>"
                                              "<distribution><float value=\"0.1\"/></distribution><factors><factor level=\"3\"><float value=\"0.1\"/></factor></factors></define-CCF-group>"),
         "<factor>: level=\"3\" is not a level of this model (2)"},
        {"CCF member defined again", model(gate("<or>" + A + B + "</or>") + "<define-CCF-group name=\"G\" model=\"beta-factor\"><members><basic-event name=\"A\"/><basic-event name=\"B\"/></members>"
                                           "<distribution><float value=\"0.1\"/></distribution><factors><factor><float value=\"0.1\"/></factor></factors></define-CCF-group>", be("A", 0.1)),
         "<define-basic-event>: basic event \"A\" is defined twice"},
        {"substitution target of a gate", model(gate("<or>" + A + B + "</or>") + "<define-gate name=\"G\"><and>" + A + B + "</and></define-gate>"
                                                "<define-substitution name=\"S\"><hypothesis>" + A + "</hypothesis><target><basic-event name=\"G\"/></target></define-substitution>", kData),
         "<basic-event>: basic event \"G\" names a gate"},
        {"phase fraction above 1", model(gate("<or>" + A + B + "</or>"), kData) .replace(model(gate("<or>" + A + B + "</or>"), kData).find("</opsa-mef>"), 11,
                                         "<define-alignment name=\"M\"><define-phase name=\"P\" time-fraction=\"1.5\"/></define-alignment></opsa-mef>"),
         "<define-phase>: expected time-fraction=\"x\" with x from 0 to 1"},
        {"include outside the folder", model(gate("<or>" + A + B + "</or>"), kData + "<include file=\"../x.xml\"/>"),
         "<include>: the file \"../x.xml\" lies outside the including file's folder"},
        {"event tree", model(gate("<or>" + A + B + "</or>"), kData).replace(model(gate("<or>" + A + B + "</or>"), kData).find("</opsa-mef>"), 11,
                                                                          "<define-event-tree name=\"E\"/></opsa-mef>"),
         "<define-event-tree>: not supported (fta analyses fault trees"},
    };
    for (const Case& c : cases) {
        // The parsed model is thrown away. Should the reader accept the text, got is "(accepted)"
        // and both checks below fail.
        std::string got = refusal([&] { parseMef(c.text, "m.xml"); });
        // Non-fatal, so one run lists each rule whose message has changed; the rule, the message
        // found and the one wanted are printed together.
        EXPECT_NE(got.find(c.expected), std::string::npos) << c.rule << "\ngot: " << got << "\nwanted: " << c.expected;
        // rfind with position 0 can match at the start alone, so this asks for the prefix: the
        // message must open with the file name and a line number, also in rows whose expected text
        // leaves them out.
        EXPECT_EQ(got.rfind("m.xml: line ", 0), 0u) << c.rule << ": " << got;
    }
}

// An included file is part of the model, named relative to the including
// file; nothing outside that file's folder is read.
TEST(MefStandard, IncludedFilesArePartOfTheModel) {
    namespace fs = std::filesystem;
    // The files are spread over a folder and a subfolder so that the relative path in the include
    // has to be resolved against the including file and not against the working directory.
    const fs::path dir = ftarun::tmp("include");
    fs::create_directories(dir / "data");
    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // on disk before readMef opens it. The included file is a whole document with a root element
    // of its own.
    std::ofstream(dir / "data" / "events.xml") << "<opsa-mef><model-data>" << kData << "</model-data></opsa-mef>";
    std::ofstream(dir / "tree.xml") << "<opsa-mef><include file=\"data/events.xml\"/><define-fault-tree name=\"FT\">"
                                       "<define-gate name=\"T\"><and><basic-event name=\"A\"/><basic-event name=\"B\"/></and></define-gate>"
                                       "</define-fault-tree></opsa-mef>";
    // readMef is given a path and so has a folder for includes, unlike parseMef, which sees only
    // text and a name used in messages.
    Logic l = readMef((dir / "tree.xml").string());
    EXPECT_NEAR(exactTop(l), 0.02, 1e-15);
    // D is defined in the included file but no gate uses it, so this shows that the file's
    // definitions are kept even where the tree does not need them.
    EXPECT_TRUE(l.hasProbability("D"));
    // From text there is no folder to read from.
    EXPECT_NE(refusal([&] { parseMef(ftarun::slurp(dir / "tree.xml"), "tree.xml"); })
                  .find("tree.xml: line 1: <include>: an included file can only be read from a model on disk"),
              std::string::npos);
    std::ofstream(dir / "abs.xml") << "<opsa-mef>\n<include file=\"/etc/passwd\"/></opsa-mef>";
    EXPECT_NE(refusal([&] { readMef((dir / "abs.xml").string()); }).find("line 2: <include>: the file \"/etc/passwd\" lies outside"),
              std::string::npos);
}

// Substitutions and alignments are read as the meta-logical layer defines them.
TEST(MefStandard, SubstitutionsAndAlignmentsAreKept) {
    const std::string A = "<basic-event name=\"A\"/>", B = "<basic-event name=\"B\"/>", C = "<basic-event name=\"C\"/>";
    // The first substitution has no source and the second has one, which is the difference that
    // declarative() is tested on below. H is defined without a value and is therefore false until
    // a phase sets it.
    std::string text = model("<define-gate name=\"T\"><or>" + A + B + C + "<house-event name=\"H\"/></or></define-gate>"
                             "<define-substitution name=\"pumps\" type=\"delete-terms\"><hypothesis><atleast min=\"2\">" + A + B + C +
                             "</atleast></hypothesis><target><constant value=\"false\"/></target></define-substitution>"
                             "<define-substitution name=\"swap\" type=\"exchange-event\"><hypothesis><and>" + A + B + "</and></hypothesis>"
                             "<source>" + B + "</source><target>" + C + "</target></define-substitution>",
                             kData + "<define-house-event name=\"H\"/>");
    // An alignment stands directly under the root, so it goes in before the closing tag, whose 11
    // characters are replaced and written again at the end of the new text. The two fractions add
    // up to 1.
    text.replace(text.find("</opsa-mef>"), 11,
                 "<define-alignment name=\"M\"><define-phase name=\"run\" time-fraction=\"0.75\"/>"
                 "<define-phase name=\"test\" time-fraction=\"0.25\"><set-house-event name=\"H\"><constant value=\"true\"/></set-house-event></define-phase>"
                 "</define-alignment></opsa-mef>");
    Logic l = parseMef(text, "m.xml");
    EXPECT_EQ(l.top, "T");  // hypotheses are never the top
    // Fatal, because the next line takes references to both elements; the same holds for the size
    // checks on alignments and phases. The order of the file is expected to be kept.
    ASSERT_EQ(l.substitutions.size(), 2u);
    const Substitution &del = l.substitutions[0], &swap = l.substitutions[1];
    EXPECT_TRUE(del.declarative());
    EXPECT_EQ(del.type, "delete-terms");
    // The extra parentheses keep the macro from splitting its arguments at the comma inside the
    // braces. The target is a reference with a kind, since it may be a constant as here or an
    // event as in the second substitution.
    EXPECT_EQ(del.target, (std::vector<Ref>{{Ref::Constant, "false"}}));
    // The hypothesis is held as the name of a gate among the model's own gates, so its formula is
    // read like that of any other gate.
    EXPECT_EQ(l.gates.at(del.hypothesis).op, LogicGate::AtLeast);
    EXPECT_FALSE(swap.declarative());
    // A source is a list of bare names, while a target is a list of typed references, hence the
    // two different vector types compared here.
    EXPECT_EQ(swap.source, (std::vector<std::string>{"B"}));
    EXPECT_EQ(swap.target, (std::vector<Ref>{{Ref::Basic, "C"}}));
    ASSERT_EQ(l.alignments.size(), 1u);
    ASSERT_EQ(l.alignments[0].phases.size(), 2u);
    EXPECT_DOUBLE_EQ(l.alignments[0].phases[0].timeFraction, 0.75);
    // Only the phase that sets a house event carries an entry for it. The change stays with the
    // phase as a name and a state.
    EXPECT_EQ(l.alignments[0].phases[1].houseEvents, (std::map<std::string, bool>{{"H", true}}));
}

// A 2-out-of-3 system of pumps under each factor model: the top probability
// from the standard's Q_k by hand, Q = 1e-3. With Q1, Q2, Q3 the events of
// one, two and three pumps, the top fails unless no triple, no pair and at
// most one single event occur: P = 1 - (1 - Q3)(1 - Q2)^3 (1 - 3 Q1^2 + 2 Q1^3).
TEST(MefStandard, CommonCauseGroupsOfThreePumpsFollowTheFactorFormulas) {
    // The last bracket is the chance of at most one single event: two or more have 3 q^2 (1 - q) +
    // q^3 = 3 q^2 - 2 q^3. For the beta factor, with q1 = 0.9e-3, that is about 2.4285e-6, and
    // together with q3 = 1e-4 the top comes to about 1.0243e-4.
    auto top = [](double q1, double q2, double q3) {
        return 1 - (1 - q3) * std::pow(1 - q2, 3) * (1 - 3 * q1 * q1 + 2 * q1 * q1 * q1);
    };
    // Level 0 means that no level attribute is written, in which case the order of the factors
    // gives their levels. This lets the rows cover both spellings. Values go out with six
    // decimals.
    auto fac = [](std::vector<std::pair<int, double>> f) {
        std::string s = "<factors>";
        for (auto [level, v] : f)
            s += "<factor" + (level ? " level=\"" + std::to_string(level) + "\"" : std::string()) + "><float value=\"" +
                 std::to_string(v) + "\"/></factor>";
        return s + "</factors>";
    };
    struct Case { const char* model; std::string factors; double q1, q2, q3; };
    // A check for each row: a pump takes part in one single, two pair and one triple event, so Q1
    // + 2 Q2 + Q3 must give back Q. For MGL that is 0.9 + 0.07 + 0.03 = 1 and for alpha (0.95 +
    // 0.08 + 0.03) / 1.06 = 1, each times 1e-3.
    const Case cases[] = {
        // beta 0.1: Q1 = 0.9 Q, Q3 = 0.1 Q, no pairs.
        {"beta-factor", fac({{0, 0.1}}), 0.9e-3, 0, 0.1e-3},
        // rho2 = 0.1, rho3 = 0.3: Q1 = 0.9 Q, Q2 = 0.1 x 0.7 Q / 2, Q3 = 0.1 x 0.3 Q.
        {"MGL", fac({{2, 0.1}, {3, 0.3}}), 0.9e-3, 0.035e-3, 0.03e-3},
        // alpha 0.95, 0.04, 0.01: alpha_t = 0.95 + 0.08 + 0.03 = 1.06; Q1 = 0.95/1.06 Q,
        // Q2 = 2/2 x 0.04/1.06 Q, Q3 = 3 x 0.01/1.06 Q.
        {"alpha-factor", fac({{1, 0.95}, {2, 0.04}, {3, 0.01}}), 0.95e-3 / 1.06, 0.04e-3 / 1.06, 0.03e-3 / 1.06},
        // phi 0.9, 0.06, 0.04 (levels in order): Q1 = 0.9 Q, Q2 = 0.06 Q / 2, Q3 = 0.04 Q.
        {"phi-factor", fac({{0, 0.9}, {0, 0.06}, {0, 0.04}}), 0.9e-3, 0.03e-3, 0.04e-3},
    };
    for (const Case& c : cases) {
        // The pumps have no definition in model-data: membership in the group defines them, and a
        // second definition would be refused as a duplicate. The single distribution gives the
        // total probability Q of each member.
        std::string text = model("<define-gate name=\"PUMPS\"><atleast min=\"2\"><basic-event name=\"PA\"/><basic-event name=\"PB\"/>"
                                 "<basic-event name=\"PC\"/></atleast></define-gate>"
                                 "<define-CCF-group name=\"pumps\" model=\"" + std::string(c.model) + "\"><members><basic-event name=\"PA\"/>"
                                 "<basic-event name=\"PB\"/><basic-event name=\"PC\"/></members><distribution><float value=\"1e-3\"/>"
                                 "</distribution>" + c.factors + "</define-CCF-group>");
        Logic l = parseMef(text, "pumps.xml");
        // The enumeration works on the expanded events, so it agrees with the formula only if each
        // pump fails through its own single event and through the pairs and the triple that
        // contain it. The tolerance is tiny beside a top of about 1e-4.
        EXPECT_NEAR(exactTop(l), top(c.q1, c.q2, c.q3), 1e-15) << c.model;
        ASSERT_EQ(l.ccfGroups.size(), 1u);
        // The beta factor splits Q between a single failure and a failure of the whole group, so
        // no pair events are expected for it, not even ones of probability 0.
        const bool pairs = std::string(c.model) != "beta-factor";
        // Compared as a list, so the order counts as well: singles first, then pairs, then the
        // triple, with the members of each in the order of the group.
        std::vector<std::string> want = {"[PA]", "[PB]", "[PC]"};
        if (pairs) want.insert(want.end(), {"[PA PB]", "[PA PC]", "[PB PC]"});
        want.push_back("[PA PB PC]");
        EXPECT_EQ(l.ccfGroups[0].events, want) << c.model;
        // Q1 and Q3 are read directly, with a tolerance of 1e-18 that suits values near 1e-3 and
        // below. Q2 is covered through the top probability, where the pair events enter as (1 -
        // Q2)^3.
        EXPECT_NEAR(l.probabilityAt("[PA]", 0), c.q1, 1e-18) << c.model;
        EXPECT_NEAR(l.probabilityAt("[PA PB PC]", 0), c.q3, 1e-18) << c.model;
    }
}

// The cut sets that fta lists name the expanded events.
TEST(MefStandard, CutSetsNameTheEventsOfACommonCauseGroup) {
    std::string file = ftarun::tmp("ccf.xml").string();
    // Written by a temporary stream, which closes the file before the program is started on it.
    std::ofstream(file) << model("<define-gate name=\"PUMPS\"><atleast min=\"2\"><basic-event name=\"PA\"/><basic-event name=\"PB\"/>"
                                 "<basic-event name=\"PC\"/></atleast></define-gate>"
                                 "<define-CCF-group name=\"pumps\" model=\"MGL\"><members><basic-event name=\"PA\"/>"
                                 "<basic-event name=\"PB\"/><basic-event name=\"PC\"/></members><distribution><float value=\"1e-3\"/>"
                                 "</distribution><factors><factor level=\"2\"><float value=\"0.1\"/></factor><factor level=\"3\">"
                                 "<float value=\"0.3\"/></factor></factors></define-CCF-group>");
    ftarun::Result r = ftarun::fta("cutsets '" + file + "' --passes 0 --json");
    // The output is parsed as JSON further down, so a failed run must stop the test here, with the
    // program's own error text.
    ASSERT_EQ(r.code, 0) << r.err;
    std::set<std::string> sets;
    // Kept in a named variable because the loop below refers into it; it has to live until the
    // loop ends.
    const ftarun::json doc = r.doc();
    // dump() gives compact text without spaces, the form that the lookups below spell out. Storing
    // it in a set makes the size count distinct cut sets, so a duplicate in the list would not
    // raise it.
    for (const auto& s : doc["cutsets"]["cutsets"]) sets.insert(s.dump());
    // 3 pairs of singles, 3 pair events, the triple.
    EXPECT_EQ(sets.size(), 7u) << r.out;
    // The common-cause event is one event with a space in its name, so the triple is a cut set of
    // a single element. The two singles further down are a set of two elements, listed in the
    // order PA, PB.
    EXPECT_TRUE(sets.count("[\"[PA PB PC]\"]")) << r.out;
    EXPECT_TRUE(sets.count("[\"[PA PB]\"]")) << r.out;
    EXPECT_TRUE(sets.count("[\"[PA]\",\"[PB]\"]")) << r.out;
}

// Every deviate's sample mean and standard deviation against the law's
// (1% at 10^5 samples), and the same numbers on any thread count.
TEST(MefStandard, DeviatesSampleTheirLaws) {
    auto f = [](double v) { return "<float value=\"" + std::to_string(v) + "\"/>"; };
    // The error factor is the ratio of the 95% quantile to the median, so sigma = ln(EF) / z with
    // z = 1.6449, the standard normal quantile at 0.95: 0.6931 / 1.6449 is about 0.4214.
    const double sL = std::log(2.0) / 1.6448536269514722;  // lognormal EF 2 at 0.95
    const double sM = 0.3;
    // sdTol: 1%, or 4 standard errors of the sample sd for heavy-tailed laws
    // (about sqrt((kurtosis + 2) / 4n): 0.6% for gamma of shape 1/2, kurtosis 12).
    struct Case { const char* what; std::string expr; double mean, sd, sdTol = 0.01; };
    // The standard deviations worked out: uniform 4 / sqrt(12) = 1.155; lognormal with EF 2 about
    // 5 x 0.441 = 2.204; gamma sqrt(3) x 2 = 3.464; beta sqrt(6 / 150) = 0.2; histogram sqrt(0.25
    // + 6.75 - 6.25) = 0.866.
    const Case cases[] = {
        {"uniform", "<uniform-deviate>" + f(2) + f(6) + "</uniform-deviate>", 4, 4 / std::sqrt(12.0)},
        {"normal", "<normal-deviate>" + f(10) + f(2) + "</normal-deviate>", 10, 2},
        {"lognormal mean EF level", "<lognormal-deviate>" + f(5) + f(2) + f(0.95) + "</lognormal-deviate>", 5, 5 * std::sqrt(std::exp(sL * sL) - 1)},
        {"lognormal mu sigma", "<lognormal-deviate>" + f(1) + f(sM) + "</lognormal-deviate>", std::exp(1 + sM * sM / 2),
         std::exp(1 + sM * sM / 2) * std::sqrt(std::exp(sM * sM) - 1)},
        {"gamma", "<gamma-deviate>" + f(3) + f(2) + "</gamma-deviate>", 6, std::sqrt(3.0) * 2},
        {"gamma of shape below 1", "<gamma-deviate>" + f(0.5) + f(2) + "</gamma-deviate>", 1, std::sqrt(0.5) * 2, 0.024},
        {"beta", "<beta-deviate>" + f(2) + f(3) + "</beta-deviate>", 0.4, std::sqrt(6.0 / (25 * 6))},
        // Bins [0,1] of value 1 and [1,4] of value 3: weights 1/4 and 3/4.
        {"histogram", "<histogram>" + f(0) + "<bin>" + f(1) + f(1) + "</bin><bin>" + f(4) + f(3) + "</bin></histogram>", 2.5,
         std::sqrt(0.25 * 1 + 0.75 * 9 - 6.25)},
    };
    for (const Case& c : cases) {
        // The laws reach well above 1, so they are scaled by 0.01 and 0.02 to give probabilities.
        // Both events refer to the same parameter, so a draw of x = 4 must give A = 0.04 and B =
        // 0.08 in the same sample.
        Logic l = parseMef(model("<define-gate name=\"T\"><or><basic-event name=\"A\"/><basic-event name=\"B\"/></or></define-gate>",
                                 "<define-parameter name=\"x\">" + c.expr + "</define-parameter>"
                                 "<define-basic-event name=\"A\"><mul><parameter name=\"x\"/><float value=\"0.01\"/></mul></define-basic-event>"
                                 "<define-basic-event name=\"B\"><mul><parameter name=\"x\"/><float value=\"0.02\"/></mul></define-basic-event>"),
                           "m.xml");
        ASSERT_EQ(l.deviates.size(), 1u) << c.what;  // the parameter's deviate, once for both events
        // The order of the names fixes the order of the probabilities handed to the evaluator:
        // p[0] belongs to A and p[1] to B.
        DeviateSampler sampler(l, {"A", "B"}, 0);
        // The evaluator hands back the deviate itself (A / 0.01), and checks that B follows the same draw.
        auto make = [] {
            return Evaluator([](const std::vector<double>& p) {
                // Had the two events drawn separately, B would not be twice A. The minimum allows
                // for the limit of 1 on a probability: above x = 50, B stays at 1 while twice A
                // goes on rising.
                EXPECT_NEAR(p[1], std::min(1.0, 2 * p[0]), 1e-12);
                // Undoes the scaling of A, so the statistics that come back are those of x and can
                // be compared with the law directly.
                return p[0] / 0.01;
            });
        };
        // The seed is fixed, so the run gives the same numbers each time and the tolerances cannot
        // fail by chance from one run to the next.
        UncertaintyResult one = sampleUncertainty(sampler, 100000, 42, 1, make);
        // The standard error of the mean is sd / sqrt(10^5), about sd / 316. For the lognormal
        // with EF 2 that is 0.14% of the mean, well inside the 1% allowed.
        EXPECT_NEAR(one.mean, c.mean, 0.01 * c.mean) << c.what;
        EXPECT_NEAR(one.sd, c.sd, c.sdTol * c.sd) << c.what;
        UncertaintyResult three = sampleUncertainty(sampler, 100000, 42, 3, make);
        // Compares the samples themselves for exact equality, in order. This holds only if sample
        // i depends on the seed and on i, and not on the thread that draws it or on how the work
        // is shared out.
        EXPECT_EQ(one.samples, three.samples) << c.what;
    }
}

// A 64-bit seed and sample numbers past 2^32 give their own, reproducible streams.
TEST(MefStandard, SamplesOfLargeSeedsAndNumbersAreReproducible) {
    // Here the deviate sits in the basic event itself and not in a parameter; B has a fixed value
    // and adds no draw of its own.
    Logic l = parseMef(model("<define-gate name=\"T\"><or><basic-event name=\"A\"/><basic-event name=\"B\"/></or></define-gate>",
                             "<define-basic-event name=\"A\"><uniform-deviate><float value=\"0\"/><float value=\"1\"/></uniform-deviate></define-basic-event>" + be("B", 0.5)),
                       "m.xml");
    DeviateSampler s(l, {"A", "B"}, 0);
    std::vector<double> a, b, c;
    // Both numbers need more than 32 bits. Cut to 32 bits, far would become 7 and collide with an
    // early sample of the same seed.
    const std::uint64_t seed = 0xFEDCBA9876543210ull, far = (1ull << 40) + 7;
    // The same seed and number are drawn twice from one sampler, so a generator that carried state
    // over from call to call would make a and b differ.
    s.draws(seed, far, a);
    s.draws(seed, far, b);
    // The next sample number must give other values, even though it differs from far in its lowest
    // bits alone.
    s.draws(seed, far + 1, c);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    // Flips the lowest bit of the seed and keeps the sample number, so a difference from a can
    // come only from the seed.
    s.draws(seed ^ 1, far, c);
    EXPECT_NE(a, c);
}

// Names that MEF identifiers cannot hold go out escaped and come back as they were.
TEST(MefStandard, ExportedNamesAreValidIdentifiersAndReadBack) {
    // A letter or underscore first, then letters, digits and underscores, with single hyphens
    // allowed between non-empty parts. This rules out a leading digit, a hyphen at either end, two
    // hyphens in a row, dots, spaces and bytes outside ASCII; the names below try each of these.
    const std::regex identifier("[A-Za-z_][A-Za-z0-9_]*(-[A-Za-z0-9_]+)*");
    // "_x41_" and "x_x4" are valid as they stand but look like an escape or the start of one, so
    // they test that decoding does not mistake an original name for an escaped one.
    for (std::string n : {"Pumping system", "PUMP-A", "3-WAY", "A.B", "-X", "X-", "A--B", "_x41_", "a_b", "Pompe \xc3\xa9", "x_x4"}) {
        std::string e = encodeName(n);
        EXPECT_TRUE(std::regex_match(e, identifier)) << n << " -> " << e;
        // The round trip must give back the exact bytes, including the two bytes of the UTF-8
        // letter; it also means that no two names in this list share an encoding.
        EXPECT_EQ(decodeName(e), n) << e;
    }
    // Names that need no escape must stay readable in the exported file, which the round trip
    // alone would not show.
    EXPECT_EQ(encodeName("PUMP-A"), "PUMP-A");  // valid names stay as they are
    EXPECT_EQ(encodeName("a_b"), "a_b");
    // fta convert of a drawing titled with spaces: every name valid, read back the same.
    std::string out = ftarun::tmp("pumps.xml").string();
    // FTA_EXAMPLES has to be a string literal, because it is joined with the literal after it
    // before the + operators apply.
    ftarun::Result r = ftarun::fta(std::string("convert ") + FTA_EXAMPLES "/pumping.json -o '" + out + "' -q");
    ASSERT_EQ(r.code, 0) << r.err;
    std::string text = ftarun::slurp(out);
    // Picks the value of each name attribute, whatever element it belongs to, so gates, events and
    // containers are held to the same rule.
    std::regex names("name=\"([^\"]*)\"");
    // The iterator refers into text, which therefore has to stay unchanged and alive for the
    // length of the loop.
    for (auto it = std::sregex_iterator(text.begin(), text.end(), names); it != std::sregex_iterator(); ++it)
        EXPECT_TRUE(std::regex_match((*it)[1].str(), identifier)) << (*it)[1].str();
    // Brings the listed cut sets into a form that does not depend on order: names are sorted
    // inside a cut set, and the set sorts the cut sets themselves. The drawing and the exported
    // model may list the same result in different orders.
    auto sets = [](const ftarun::Result& r) {
        std::set<std::string> s;
        const ftarun::json doc = r.doc();
        for (const auto& c : doc["cutsets"]["cutsets"]) {
            std::vector<std::string> names = c.get<std::vector<std::string>>();
            std::sort(names.begin(), names.end());
            s.insert(ftarun::json(names).dump());
        }
        return s;
    };
    ftarun::Result a = ftarun::fta(std::string("cutsets ") + FTA_EXAMPLES "/pumping.json --json --passes 0");
    // The same engine on both sides (an MEF model goes to the whole-model engine unless told).
    ftarun::Result b = ftarun::fta("cutsets '" + out + "' --json --passes 0 --engine editor");
    ASSERT_EQ(a.code, 0);
    ASSERT_EQ(b.code, 0) << b.err;
    // Compares names as well as structure, so the escaped names must have been decoded again on
    // reading, or the two sides would differ even with equal cut sets.
    EXPECT_EQ(sets(a), sets(b));
    // Without modules: 2 of M5 (2 x 1 events), 3 of M4, 4 for each of the 3 pairs of pump trains.
    EXPECT_EQ(sets(a).size(), 17u);
    ftarun::Result qa = ftarun::fta(std::string("quantify ") + FTA_EXAMPLES "/pumping.json --json --times 720");
    ftarun::Result qb = ftarun::fta("quantify '" + out + "' --json --times 720 --engine editor");
    // The results are compared as JSON values without a tolerance, so the export must carry each
    // number with enough digits to come back as the same double.
    EXPECT_EQ(qa.doc()["quantify"]["points"], qb.doc()["quantify"]["points"]);
}

// fta validate: exit 0 for a model, 2 with one line naming the file, the line and the rule.
TEST(MefStandard, ValidateChecksWithoutAnalysing) {
    std::string good = ftarun::tmp("good.xml").string(), bad = ftarun::tmp("bad.xml").string();
    // Both models are written by temporary streams and are closed before the program reads them.
    std::ofstream(good) << model("<define-gate name=\"T\"><xor><basic-event name=\"A\"/><basic-event name=\"B\"/></xor></define-gate>", kData);
    std::ofstream(bad) << model("<define-gate name=\"T\">\n<not><basic-event name=\"A\"/><basic-event name=\"B\"/></not></define-gate>", kData);
    ftarun::Result r = ftarun::fta("validate '" + good + "'");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("valid"), std::string::npos);
    // With several files, one broken model is enough for exit code 2, even when the file before it
    // is valid.
    r = ftarun::fta("validate '" + good + "' '" + bad + "'");
    EXPECT_EQ(r.code, 2);
    r = ftarun::fta("validate '" + bad + "'");
    EXPECT_EQ(r.code, 2);
    // Compares the whole error output, so a second line or any further text would fail the test.
    EXPECT_EQ(r.err, "fta: " + bad + ": line 5: <not>: expected exactly one argument\n");
    // validate takes the JSON drawing as well as MEF text.
    r = ftarun::fta(std::string("validate ") + FTA_EXAMPLES "/pumping.json");
    EXPECT_EQ(r.code, 0) << r.err;
}
