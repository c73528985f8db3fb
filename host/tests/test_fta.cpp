// fta run as a user runs it: on the bundled examples and on broken input,
// checking printed results, written files and exit codes.
#include <gtest/gtest.h>
#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <set>
#include <sstream>

#include "fthost/Engine.h"
#include "fthost/Host.h"
#include "fthost/ModelFile.h"
#include "fta_run.h"

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

using namespace ftarun;

// The path comes back inside single quotes, ready to be joined into a shell command line. Calls
// that open a file directly, such as slurp and loadModel, need the bare path and build it from
// FTA_EXAMPLES instead.
std::string example(const char* name) { return std::string("'") + FTA_EXAMPLES + "/" + name + "'"; }

// Cut sets of a --json run as a set of name sets.
std::set<std::set<std::string>> cutSets(const Result& r) {
    // Sets make the comparison independent of the order in which the engine lists cut sets and
    // names. They also swallow duplicates, so a repeated cut set shows only in the separate count.
    // The parse throws on output that is not JSON, so callers assert the exit code first.
    json j = json::parse(r.out);
    std::set<std::set<std::string>> s;
    for (const auto& c : j["cutsets"]["cutsets"]) s.insert(c.get<std::set<std::string>>());
    return s;
}

}  // namespace

TEST(Fta, AnalyzeRunsTheWholeAnalysisOfTheExample) {
    NEED(cCutIdentific);
    NEED(cq0List);
    Result r = fta("analyze " + example("pumping.json") + " --no-progress");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("Verify finished."), std::string::npos);
    EXPECT_NE(r.out.find("Verification: 0 error(s), 0 warning(s)"), std::string::npos);
    EXPECT_NE(r.out.find("Minimal cut sets of NO-COOLING"), std::string::npos);
    EXPECT_NE(r.out.find("Top event unavailability Qo(t)"), std::string::npos);
    // At t = 0 only the valves (q = 2e-3) have failed: three pairs of trains, 3 x (2e-3)^2.
    EXPECT_NE(r.out.find("          0    1.2000E-05"), std::string::npos) << r.out;
    // Status texts of the engine go to stderr, apart from the results on stdout, and --no-progress
    // does not silence them.
    EXPECT_NE(r.err.find("Fault tree verification finished"), std::string::npos);
}

TEST(Fta, CutSetsOfTheExampleAreTheMinimalCutSetsOfItsLogic) {
    NEED(cCutIdentific);
    // Without modules: TOP = 2oo3(trains) + SUPPLY + PIPE-RUPTURE, train X = PUMP-X + VALVE-X + POWER,
    // POWER = GRID-LOSS (DG-START + DG-FUEL), SUPPLY = TANK-LEAK (MAKEUP-PUMP + OPERATOR-ERR);
    // MAINT-B is a false house event and drops out.
    std::set<std::set<std::string>> want = {
        {"PIPE-RUPTURE"},
        {"GRID-LOSS", "DG-START"}, {"GRID-LOSS", "DG-FUEL"},
        {"TANK-LEAK", "MAKEUP-PUMP"}, {"TANK-LEAK", "OPERATOR-ERR"}};
    const char* trains = "ABC";
    // The pairs are AB, AC and BC, and each train of a pair fails by its pump or its valve: 3 x 4
    // = 12 sets. POWER, shared by the trains, fails all three at once and so gives the two
    // GRID-LOSS sets above. With the five sets listed there the total is 17.
    for (int i = 0; i < 3; ++i)
        for (int j = i + 1; j < 3; ++j)
            for (const char* x : {"PUMP-", "VALVE-"})
                for (const char* y : {"PUMP-", "VALVE-"})
                    want.insert({std::string(x) + trains[i], std::string(y) + trains[j]});
    Result r = fta("cutsets " + example("pumping.json") + " --passes 0 --json");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(cutSets(r), want);
    // cutSets would hide a set that is reported twice; the count from the output does not.
    EXPECT_EQ(json::parse(r.out)["cutsets"]["count"], 17);
    // Another gate of the drawing, and of the MEF model: train B alone (MAINT-B false).
    std::set<std::set<std::string>> trainB = {{"PUMP-B"}, {"VALVE-B"}, {"GRID-LOSS", "DG-START"}, {"GRID-LOSS", "DG-FUEL"}};
    for (const char* model : {"pumping.json", "pumping.xml"}) {
        Result b = fta("cutsets " + example(model) + " --passes 0 --top TRAIN-B --json");
        ASSERT_EQ(b.code, 0) << b.err;
        EXPECT_EQ(cutSets(b), trainB) << model;
        EXPECT_EQ(json::parse(b.out)["cutsets"]["top"], "TRAIN-B");
    }
}

TEST(Fta, MefModelAndItsLaidOutDrawingGiveTheSameCutSets) {
    NEED(cCutIdentific);
    // The hand-drawn drawing and the MEF model of the same system.
    Result a = fta("cutsets " + example("pumping.json") + " --passes 0 --json");
    Result b = fta("cutsets " + example("pumping.xml") + " --passes 0 --json");
    ASSERT_EQ(a.code, 0) << a.err;
    ASSERT_EQ(b.code, 0) << b.err;
    // Both runs use --passes 0, so the sets hold event names and no module names, which could
    // differ between the two models.
    EXPECT_EQ(cutSets(a), cutSets(b));
    // The fire suppression model: DETECTOR-LOOP alone, the two detectors, and a pump of each kind
    // (the true NIGHT-SHIFT leaves the AND, the false DIESEL-ISOLATED leaves the OR).
    Result c = fta("cutsets " + example("fire-suppression.xml") + " --passes 0 --json");
    ASSERT_EQ(c.code, 0) << c.err;
    std::set<std::set<std::string>> fire = {{"DETECTOR-LOOP"}, {"SMOKE-DETECTOR-1", "SMOKE-DETECTOR-2"},
                                            {"DIESEL-PUMP", "ELECTRIC-PUMP"}, {"DIESEL-PUMP", "GRID"},
                                            {"DIESEL-FUEL", "ELECTRIC-PUMP"}, {"DIESEL-FUEL", "GRID"}};
    EXPECT_EQ(cutSets(c), fire);
    // A model with long names and wide gates, directly and through its converted drawing.
    std::string conv = tmp("rps.json").string();
    ASSERT_EQ(fta("convert " + example("reactor-protection.xml") + " -o '" + conv + "'").code, 0);
    Result d = fta("cutsets " + example("reactor-protection.xml") + " --order 3 --engine editor --json");
    Result e = fta("cutsets '" + conv + "' --order 3 --json");
    ASSERT_EQ(d.code, 0) << d.err;
    ASSERT_EQ(e.code, 0) << e.err;
    EXPECT_EQ(cutSets(d), cutSets(e));
    // Two empty or nearly empty results would also be equal, so the size is tested as well.
    EXPECT_GT(cutSets(d).size(), 10u);
    // These runs leave --passes at its default, so modules may be formed: the pair can appear
    // under its event names or as the single module M1.
    EXPECT_TRUE(cutSets(d).count({"CONTROL-ROD-MECHANICAL-BINDING", "TRIP-BREAKERS-CCF"}) ||
                cutSets(d).count({"M1"}));
}

TEST(Fta, SavedCutSetsReloadToTheSameReport) {
    NEED(cCutIdentific);
    NEED(cListCuts);
    NEED(cLoadCutset);
    std::string saved = tmp("cutsets.json").string(), rtf = tmp("report.rtf").string();
    // The first run computes the cut sets and writes them; the next one reads them back. Both
    // print the report as JSON, so text and cut sets can be compared field by field.
    Result a = fta("report " + example("pumping.json") + " --save-cutsets '" + saved + "' --json");
    ASSERT_EQ(a.code, 0) << a.err;
    Result b = fta("report " + example("pumping.json") + " --load-cutsets '" + saved + "' --json");
    ASSERT_EQ(b.code, 0) << b.err;
    json ja = json::parse(a.out), jb = json::parse(b.out);
    // Without this test two empty reports would pass as the same report.
    EXPECT_FALSE(ja["report"]["text"].get<std::string>().empty());
    EXPECT_EQ(ja["report"]["text"], jb["report"]["text"]);
    EXPECT_EQ(ja["cutsets"]["cutsets"], jb["cutsets"]["cutsets"]);
    // This status text comes first only when the cut sets were taken from the file, so it shows
    // that the second run did not simply compute them again.
    EXPECT_EQ(jb["status_texts"][0], "Refreshing cutsets in memory");
    // The RTF document around the fragments.
    Result c = fta("report " + example("pumping.json") + " --load-cutsets '" + saved + "' -o '" + rtf + "'");
    ASSERT_EQ(c.code, 0) << c.err;
    std::string doc = slurp(rtf);
    // rfind with position 0 can match only at the start of the string, so this asks whether the
    // document begins with the RTF header.
    EXPECT_EQ(doc.rfind("{\\rtf1", 0), 0u);
    EXPECT_NE(doc.find("\\fonttbl"), std::string::npos);
    // Five sets here against 17 with --passes 0, because modules stand for groups of events. The
    // space after the 5 keeps a number such as 50 from matching.
    EXPECT_NE(doc.find("Total number of cut sets up to order 4: 5 "), std::string::npos);
    // Braces open and close groups in RTF, so those of the module name must appear with a
    // backslash before them.
    EXPECT_NE(doc.find("Contents of module \\{M1\\}:"), std::string::npos);
}

TEST(Fta, PdfGoesThroughLibreOfficeWhenItIsThere) {
    NEED(cListCuts);
    // A stand-in for soffice that "converts" by copying, as the real one is called.
    fs::path bin = tmp("bin");
    fs::create_directories(bin);
    // The script exits with 3 unless its first four arguments are exactly the expected ones.
    // Argument 5 is the output directory and argument 6 the RTF file, so withpdf.rtf is copied to
    // withpdf.pdf. The unnamed stream closes at the end of the statement, so the script is
    // complete before it is run.
    std::ofstream(bin / "soffice") << "#!/bin/sh\n[ \"$1 $2 $3 $4\" = \"--headless --convert-to pdf --outdir\" ] || exit 3\n"
                                      "cp \"$6\" \"$5/$(basename \"$6\" .rtf).pdf\"\n";
    fs::permissions(bin / "soffice", fs::perms::owner_all);
    std::string rtf = tmp("withpdf.rtf").string();
    // The directory of the script comes first in PATH, so it is found before an installed soffice.
    // /usr/bin and /bin stay in the list because the script itself calls cp and basename.
    Result r = fta("report " + example("pumping.json") + " -o '" + rtf + "' --pdf", "PATH='" + bin.string() + ":/usr/bin:/bin'");
    ASSERT_EQ(r.code, 0) << r.err;
    // Equal contents show that fta passed on the very file it had just written and the right
    // output directory.
    EXPECT_EQ(slurp(tmp("withpdf.pdf")), slurp(rtf));
    EXPECT_NE(r.out.find("PDF written to"), std::string::npos);
    // Without LibreOffice: the RTF is kept, fta says why there is no PDF.
    Result n = fta("report " + example("pumping.json") + " -o '" + rtf + "' --pdf", "PATH=/nonexistent");
    EXPECT_EQ(n.code, 1);
    EXPECT_NE(n.err.find("--pdf needs LibreOffice (soffice), which is not installed"), std::string::npos) << n.err;
}

TEST(Fta, QuantifyWritesTablesCurvesAndExactBounds) {
    NEED(cq0List);
    std::string csv = tmp("q.csv").string(), svg = tmp("q.svg").string();
    Result r = fta("quantify " + example("pumping.json") + " --exact --times 0,1000,8760 --json --csv '" + csv +
                "' --plot '" + svg + "'");
    ASSERT_EQ(r.code, 0) << r.err;
    json j = json::parse(r.out);
    ASSERT_EQ(j["quantify"]["points"].size(), 3u);
    for (const auto& p : j["quantify"]["points"]) {
        // The bounds must enclose q at every time. The margin of one part in a million lets
        // through rounding when a bound and q are practically the same.
        EXPECT_LE(p["lower"].get<double>(), p["q"].get<double>() * (1 + 1e-6));
        EXPECT_GE(p["upper"].get<double>(), p["q"].get<double>() * (1 - 1e-6));
    }
    // Exactly, at t = 0: at least two of three valves failed, 3p^2 - 2p^3 with p = 2e-3.
    EXPECT_NEAR(j["quantify"]["points"][0]["q"].get<double>(), 3 * 4e-6 - 2 * 8e-9, 1e-10);
    std::string table = slurp(csv);
    EXPECT_EQ(table.substr(0, table.find('\n')), "t,Qo,lower,upper,gap");
    // One header line and three times, each ended by a newline.
    EXPECT_EQ(std::count(table.begin(), table.end(), '\n'), 4);
    std::string pic = slurp(svg);
    EXPECT_EQ(pic.rfind("<svg", 0), 0u);
    EXPECT_NE(pic.find("<polyline"), std::string::npos);
    // The same curve as a PNG picture: signature, the SVG's 720 x 450 at two
    // pixels a unit, and its end chunk.
    std::string png = tmp("q.png").string();
    ASSERT_EQ(fta("quantify " + example("pumping.json") + " --points 21 --plot '" + png + "'").code, 0);
    std::string img = slurp(png);
    // 33 bytes are the 8 of the signature and the 25 of the IHDR chunk: length 4, type 4, data 13,
    // CRC 4. A shorter file must stop here, as substr throws when its start lies past the end.
    ASSERT_GT(img.size(), 33u);
    EXPECT_EQ(img.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    EXPECT_EQ(img.substr(12, 4), "IHDR");
    // The length is given because the string holds zero bytes, at which a plain C string would
    // end. The two big-endian numbers are 0x05A0 = 1440 = 2 x 720 and 0x0384 = 900 = 2 x 450.
    EXPECT_EQ(img.substr(16, 8), std::string("\0\0\x05\xa0\0\0\x03\x84", 8));
    // The IEND chunk has no data, so the file ends with its type and then the four bytes of its
    // CRC; the type starts 8 bytes from the end.
    EXPECT_EQ(img.substr(img.size() - 8, 4), "IEND");
    EXPECT_EQ(img.substr(img.size() - 4), std::string("\xae\x42\x60\x82", 4));  // the CRC of every IEND chunk
    // Upper bound by default, over --from/--to/--points.
    Result u = fta("quantify " + example("pumping.json") + " --from 0 --to 100 --points 5 --json");
    ASSERT_EQ(u.code, 0) << u.err;
    json ju = json::parse(u.out);
    EXPECT_EQ(ju["quantify"]["method"], "upper-bound");
    EXPECT_EQ(ju["quantify"]["points"].size(), 5u);
    // Both ends belong to the range: five points from 0 to 100 are 25 apart, and the one at index
    // 4 is 100.
    EXPECT_FLOAT_EQ(ju["quantify"]["points"][4]["t"].get<float>(), 100.0f);
}

TEST(Fta, ErrorsOfUseGiveOneLineAndANonZeroExit) {
    std::string broken = tmp("broken.json").string(), notGate = tmp("not.xml").string(), one = tmp("one.json").string(),
                pages = tmp("pages.xml").string(), bad = tmp("badcuts.json").string();
    std::ofstream(broken) << "{\"pages\": [\n  {\"id\": \"P1\", \"symbols\": [}\n]}\n";
    std::ofstream(notGate) << "<opsa-mef><define-fault-tree name=\"F\">\n<define-gate name=\"T\">\n"
                              "<not><basic-event name=\"A\"/></not></define-gate></define-fault-tree></opsa-mef>\n";
    // A readable drawing with a fault in its logic: the AND gate G has B as its only input. It
    // therefore passes loading and fails in the verification, with exit code 1 instead of 2.
    std::ofstream(one) << R"({"pages":[{"id":"P1","symbols":[{"number":1,"kind":"or","name":"TOP"},
        {"number":2,"kind":"and","name":"G","output":1},{"number":3,"kind":"basic","name":"A","output":1},
        {"number":4,"kind":"basic","name":"B","output":2}]}],
        "events":{"A":{"model":"probability","probability":0.1},"B":{"model":"probability","probability":0.1}}})";
    {
        std::ofstream m(pages);
        m << "<opsa-mef><define-fault-tree name=\"F\"><define-gate name=\"T\"><or>";
        // Each of the 250 gates is used twice, and the model is expected to exceed the 200 pages a
        // drawing can have.
        for (int g = 0; g < 250; ++g) m << "<gate name=\"S" << g << "\"/><gate name=\"S" << g << "\"/>";
        m << "</or></define-gate>";
        for (int g = 0; g < 250; ++g)
            m << "<define-gate name=\"S" << g << "\"><and><basic-event name=\"A\"/><basic-event name=\"B\"/></and></define-gate>";
        m << "</define-fault-tree><model-data><define-basic-event name=\"A\"><float value=\"0.1\"/></define-basic-event>"
             "<define-basic-event name=\"B\"><float value=\"0.1\"/></define-basic-event></model-data></opsa-mef>";
    }
    // The format name and version are right and the JSON is valid, but the tree holds the entry 77
    // while both name lists are empty. Only a check of the contents against each other can refuse
    // it.
    std::ofstream(bad) << R"({"format":"fta-cutsets","version":1,"names":[],"order":1,"passes":1,"top":1,"ncutset":1,
        "gatepos":[1,1],"ntree":2,"tree":[77],"ngate":0,"namel1":[],"nbasic":0,"namel2":[],"nextmod":1,"modhead":[],
        "nextnode":1,"nodetype":[],"nodedown":[],"nodenext":[]})";
    std::string ex = example("pumping.json"), saved = tmp("fire.cut").string();
    // These cut sets are well formed but come from the fire suppression model; loading them with
    // the pumping model must be refused.
    ASSERT_EQ(fta("cutsets " + example("fire-suppression.xml") + " --engine editor --save-cutsets '" + saved + "'").code, 0);
    struct Case { std::string args; int code; std::string err; };
    // Exit code 2 stands for wrong arguments or input that cannot be used, and 1 for a model that
    // was read but could not be analysed: the cut set store is full, or the drawing has errors.
    std::vector<Case> cases = {
        {"verify no-such-file.json", 2, "no-such-file.json: cannot open the file (no such file)"},
        {"frobnicate " + ex, 2, "fta: "},
        {"cutsets " + ex + " --order many", 2, "--order"},
        {"verify '" + broken + "'", 2, "broken.json: line 2, column 28: not valid JSON"},
        {"verify '" + notGate + "'", 2, "not.xml: line 2: gate \"T\" uses <not>, which a drawing cannot hold"},
        {"cutsets '" + pages + "' --engine editor", 2, "capacity of 200 pages"},
        {"quantify " + ex + " --plot q.gif", 2, "expected a picture file ending in .svg, .png or .pdf"},
        {"quantify " + ex + " --load-cutsets '" + bad + "'", 2, "not a valid cut set file"},
        {"report " + ex + " --load-cutsets '" + saved + "'", 2, "the cut sets do not belong to"},
        {"cutsets " + ex + " --top NO-SUCH-GATE", 2, "--top NO-SUCH-GATE: the model has no gate of that name"},
        {"cutsets " + example("reactor-protection.xml") + " --order 3 --passes 0 --engine editor", 1,
         "the store is full (5499 cut sets or 31990 positions); try a lower --order or more --passes (status 204)"},
        {"analyze '" + one + "'", 1, "the drawing has errors; no analysis"},
        {"verify " + ex + " --library /nonexistent/libftengine.so", 2, "cannot load the engine library"},
    };
    for (const Case& c : cases) {
        Result r = fta(c.args);
        EXPECT_EQ(r.code, c.code) << c.args << "\n" << r.err;
        EXPECT_NE(r.err.find(c.err), std::string::npos) << c.args << "\nstderr: " << r.err;
        // One line from fta (status texts of the engine may come before it).
        std::string last = r.err.substr(r.err.rfind("fta: ") == std::string::npos ? 0 : r.err.rfind("fta: "));
        EXPECT_EQ(std::count(last.begin(), last.end(), '\n'), 1) << c.args << "\nstderr: " << r.err;
        // The C++ runtime prints this word when an exception is not caught, so its absence shows
        // that the error was handled.
        EXPECT_EQ(r.err.find("terminate"), std::string::npos);
    }
    // The verification's own findings are printed as the engine sends them.
    Result v = fta("verify '" + one + "'");
    EXPECT_EQ(v.code, 1);
    EXPECT_NE(v.out.find("Error: Gate G has only one input, page P1"), std::string::npos) << v.out;
}

TEST(Fta, CancellationStopsTheAnalysisWithItsOwnStatus) {
    NEED(cCutIdentific);
    NEED(cq0List);
    fth::Engine e;
    std::string err;
    ASSERT_TRUE(e.load(FTA_ENGINE, err)) << err;
    fth::Host host;
    host.drawing = fth::loadModel(FTA_EXAMPLES "/pumping.json");
    host.install(e.cRegisterCallBacks);
    int16_t top = host.names.number("NO-COOLING");
    // The same call first succeeds with 200, so the 209 that follows can come only from the
    // request to cancel.
    ASSERT_EQ(e.cCutIdentific(4, 3, top), 200);
    fth::Host::requestCancel();  // what Ctrl-C does
    // The request stays set until clearCancel: it stops this call with 209 and also cq0List with
    // 402, each routine having its own status.
    EXPECT_EQ(e.cCutIdentific(4, 3, top), 209);
    float t[2] = {0, 100}, lo[2], up[2], gap[2], q[2];
    e.cSetExact(0, 0);
    EXPECT_EQ(e.cq0List(2, t, lo, up, gap, q), 402);
    // The flag is static and not tied to this host, so leaving it set would also stop later
    // analyses in the same process. The last call shows that the engine works again after a
    // cancelled run.
    fth::Host::clearCancel();
    EXPECT_EQ(e.cq0List(2, t, lo, up, gap, q), 400);
}

TEST(Fta, TheDocumentedExampleRuns) {
    NEED(cCutIdentific);
    // The first JSON block of the format's documentation, as a reader would copy it.
    std::string doc = slurp(FTA_SOURCE "/docs/drawing-format.md");
    // The opening fence with its language name and newline is 8 characters long. The search for
    // the closing fence starts behind it, or it would find the opening one again.
    size_t a = doc.find("```json\n"), b = doc.find("```", a + 8);
    ASSERT_NE(a, std::string::npos);
    std::string file = tmp("doc.json").string();
    std::ofstream(file) << doc.substr(a + 8, b - a - 8);
    Result r = fta("cutsets '" + file + "' --json");
    ASSERT_EQ(r.code, 0) << r.err;
    // 2 of {P1, P2, P3}, or GRID with the true house event DIESEL-OUT (removed from the AND).
    EXPECT_EQ(cutSets(r), (std::set<std::set<std::string>>{{"GRID"}, {"P1", "P2"}, {"P1", "P3"}, {"P2", "P3"}}));
}

TEST(Fta, LaidOutModelsPassTheEnginesVerification) {
    NEED(cVerifyTree);
    // Models of the shapes published ones have: wide OR gates, shared gates,
    // k-out-of-n gates, names over 16 characters, single-reference gates.
    for (unsigned seed = 1; seed <= 6; ++seed) {
        std::mt19937 rng(seed);
        // Seeds 1 to 6 give 60 to 160 gates.
        int gates = 40 + 20 * seed, events = 150;
        std::ostringstream m;
        m << "<opsa-mef><define-fault-tree name=\"R\">\n";
        auto gate = [](int g) { return "SUBSYSTEM-FAILURE-GATE-" + std::to_string(g); };
        for (int g = 0; g < gates; ++g) {
            // Kinds 0 to 5 are OR gates with 2 to 29 inputs; the others get 2 to 5. At least two
            // inputs are always made, which the atleast gate with min 2 needs.
            int kind = rng() % 10, n = kind < 6 ? 2 + rng() % 28 : 2 + rng() % 4;
            std::string args;
            for (int i = 0; i < n; ++i) {
                // A gate refers only to gates with higher numbers, so there are no cycles. With 60
                // gates, gate 10 picks from 11 to 59. The last gate has none above it: the first
                // test then makes all its inputs events and also avoids a division by zero in the
                // remainder.
                if (g + 1 < gates && rng() % 3 == 0) args += "<gate name=\"" + gate(g + 1 + rng() % (gates - g - 1)) + "\"/>";
                else args += "<event name=\"E" + std::to_string(rng() % events) + "\"/>";
            }
            // Kinds 6 and 7 are AND gates, 8 is 2 out of n, and 9 passes on the next gate alone,
            // dropping the inputs made above. For the last gate kind 9 falls back to an OR, as
            // there is no next gate.
            std::string f = kind < 6 ? "<or>" + args + "</or>"
                            : kind < 8 ? "<and>" + args + "</and>"
                            : kind < 9 ? "<atleast min=\"2\">" + args + "</atleast>"
                                       : (g + 1 < gates ? "<gate name=\"" + gate(g + 1) + "\"/>" : "<or>" + args + "</or>");
            m << "<define-gate name=\"" << gate(g) << "\">" << f << "</define-gate>\n";
        }
        m << "</define-fault-tree><model-data>\n";
        // All 150 events get a definition, whether or not a gate picked them.
        for (int e = 0; e < events; ++e)
            m << "<define-basic-event name=\"E" << e << "\"><float value=\"0.001\"/></define-basic-event>\n";
        m << "</model-data></opsa-mef>\n";
        std::string xml = tmp("random.xml").string(), drawing = tmp("random.json").string();
        std::ofstream(xml) << m.str();
        Result v = fta("verify '" + xml + "' -q");
        ASSERT_EQ(v.code, 0) << "seed " << seed << "\n" << v.out << v.err;
        EXPECT_NE(v.out.find("Verification: 0 error(s), 0 warning(s)"), std::string::npos) << "seed " << seed << "\n" << v.out;
        // The drawing fta wrote verifies alike.
        ASSERT_EQ(fta("convert '" + xml + "' -o '" + drawing + "'").code, 0);
        Result w = fta("verify '" + drawing + "' -q");
        EXPECT_NE(w.out.find("Verification: 0 error(s), 0 warning(s)"), std::string::npos) << "seed " << seed << "\n" << w.out;
    }
}

TEST(Fta, EverySubcommandReadsAModelSplitOverFilesAsTheWholeFile) {
    NEED(cCutIdentific);
    // The example cut into its tree and its data, given in either order.
    std::string whole = slurp(FTA_EXAMPLES "/fire-suppression.xml");
    size_t cut = whole.find("  <model-data>");
    ASSERT_NE(cut, std::string::npos);
    std::string tree = tmp("fire-tree.xml").string(), data = tmp("fire-data.xml").string();
    // The first part loses the closing tag of the root with the cut and gets a new one. The second
    // keeps the original closing tag and needs only a new start.
    std::ofstream(tree) << whole.substr(0, cut) << "</opsa-mef>\n";
    std::ofstream(data) << "<?xml version=\"1.0\"?>\n<opsa-mef>\n" << whole.substr(cut);
    const std::string one = example("fire-suppression.xml"), split = "'" + tree + "' '" + data + "'",
                      reversed = "'" + data + "' '" + tree + "'";
    // Every subcommand that reads a model, as one --json run; integrate, frequency, simulate
    // and uncertainty refuse this model (constant probabilities, no error factors) alike.
    const char* runs[] = {"verify", "cutsets --passes 0", "quantify --times 0,720 --exact", "report --mode both",
                          "analyze", "importance --time 720", "integrate --steps 2", "frequency --time 720",
                          "simulate --histories 20", "uncertainty --samples 60 --time 720"};
    // Only the fields that name the input or measure time may differ between the runs; everything
    // else has to be equal.
    auto comparable = [](json j) {
        j.erase("model");
        j.erase("model_files");
        j.erase("timing");
        return j;
    };
    for (const char* run : runs) {
        // Splits a run at its first space so that the files can go between: cutsets and --passes
        // 0. For verify, find gives npos, which makes sub the whole string and rest empty.
        std::string cmd = run, sub = cmd.substr(0, cmd.find(' ')), rest = cmd.substr(sub.size());
        Result a = fta(sub + " " + one + rest + " --json");
        for (const std::string& files : {split, reversed}) {
            Result b = fta(sub + " " + files + rest + " --json");
            // The exit codes are compared with each other and not with 0, so a subcommand that
            // refuses the model must refuse the split one in the same way.
            ASSERT_EQ(b.code, a.code) << run << "\n" << b.err;
            json jb = b.doc();
            EXPECT_EQ(jb["model_files"].size(), 2u) << run;
            EXPECT_EQ(comparable(jb), comparable(a.doc())) << run;
        }
    }
    // Files after a list option are files, not more list entries.
    Result after = fta("quantify '" + tree + "' --times 0,720 '" + data + "' --json");
    ASSERT_EQ(after.code, 0) << after.err;
    EXPECT_EQ(comparable(after.doc()), comparable(fta("quantify " + one + " --times 0,720 --json").doc()));
    std::string fromOne = tmp("one.json").string(), fromSplit = tmp("split.json").string();
    ASSERT_EQ(fta("convert " + one + " -o '" + fromOne + "'").code, 0);
    Result c = fta("convert " + split + " -o '" + fromSplit + "'");
    ASSERT_EQ(c.code, 0) << c.err;
    // The converted drawings agree byte for byte, so the split leaves no trace in the written
    // file.
    EXPECT_EQ(slurp(fromSplit), slurp(fromOne));

    // A name defined twice, or a file that is not MEF: an error of use naming the file and the line.
    std::string again = tmp("again.xml").string(), drawing = tmp("pumps.json").string(), text = tmp("notes.txt").string();
    std::ofstream(again) << "<opsa-mef>\n<model-data>\n"
                            "<define-basic-event name=\"GRID\"><float value=\"0.1\"/></define-basic-event>\n"
                            "</model-data>\n</opsa-mef>\n";
    // A complete and valid drawing, so the only reason to refuse it is that it is given along with
    // another file.
    std::ofstream(drawing) << slurp(FTA_EXAMPLES "/pumping.json");
    std::ofstream(text) << "pump data\n";
    struct Case { std::string args, err; };
    const Case cases[] = {
        {"cutsets " + split + " '" + again + "'",
         again + ": line 3: <define-basic-event>: basic event \"GRID\" is defined twice (first in " + data + ", line 7)"},
        {"verify '" + tree + "' '" + drawing + "'",
         drawing + ": line 1: a JSON drawing is a whole model; only Open-PSA MEF models can be split over several files"},
        {"convert '" + tree + "' '" + text + "' -o '" + fromSplit + "'", text + ": line 1: not valid XML"},
        {"importance '" + tree + "'", tree + ": line 32: <event>: basic event \"GRID\" is used but not defined"},
    };
    for (const Case& k : cases) {
        Result r = fta(k.args);
        EXPECT_EQ(r.code, 2) << k.args << "\n" << r.err;
        // The message has to stand at the very start of stderr, and the next check allows one line
        // in all: these errors come before the engine sends any status text.
        EXPECT_EQ(r.err.rfind("fta: " + k.err, 0), 0u) << k.args << "\nstderr: " << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
}
