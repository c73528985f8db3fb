// What a new user meets at the edges of the fta command: model files read by
// their content, unknown subcommands and gates named, options checked before
// any work, one time option, short cut set summaries, sorted cut sets,
// connectors that name their gate, and PNG and PDF pictures.
#include <gtest/gtest.h>

#include <regex>

#include "fta_run.h"
#include "fthost/Diagram.h"
#include "fthost/ModelFile.h"
#include "fthost/Output.h"

namespace {

using namespace ftarun;

std::string example(const char* name) { return std::string("'") + FTA_EXAMPLES + "/" + name + "'"; }

// A one-page drawing from its symbols ("number kind name output") and event records.
std::string drawing(const std::string& name, const std::vector<std::string>& symbols, const std::string& events) {
    std::string file = tmp(name + ".json").string(), list;
    for (const std::string& s : symbols) {
        std::istringstream in(s);
        std::string n, kind, sym, out;
        in >> n >> kind >> sym >> out;
        list += (list.empty() ? "" : ",") + std::string("{\"number\":") + n + ",\"kind\":\"" + kind + "\",\"name\":\"" +
                sym + "\",\"output\":" + out + "}";
    }
    std::ofstream(file) << "{\"pages\":[{\"id\":\"P1\",\"symbols\":[" << list << "]}],\"events\":{" << events << "}}";
    return file;
}

std::string probabilities(const std::vector<std::string>& names) {
    std::string s;
    for (const std::string& n : names)
        s += (s.empty() ? "" : ",") + std::string("\"") + n + "\":{\"model\":\"probability\",\"probability\":0.01}";
    return s;
}

// The lines of a text that list a cut set ("  12  {A, B}").
std::vector<std::string> cutSetLines(const std::string& out) {
    std::vector<std::string> lines;
    std::istringstream in(out);
    static const std::regex row(R"(^ +\d+  \{.*\}$)");
    for (std::string l; std::getline(in, l);)
        if (std::regex_match(l, row)) lines.push_back(l);
    return lines;
}

size_t count(const std::string& s, const std::string& what) {
    size_t n = 0;
    for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
    return n;
}

// Pages of a PDF as cairo writes them: one "/Type /Page" object each.
size_t pdfPages(const std::string& pdf) { return count(pdf, "/Type /Page\n") + count(pdf, "/Type /Page ") + count(pdf, "/Type /Page>"); }

}  // namespace

TEST(FtaEdges, ModelFilesAreReadByTheirContentAndFoldersAreSaidToBeFolders) {
    NEED(cCutIdentific);
    // The same MEF model and the same drawing under names that say otherwise.
    std::string xmlAsTxt = tmp("fire.txt").string(), jsonAsXml = tmp("pumps.xml").string();
    std::ofstream(xmlAsTxt) << "\xEF\xBB\xBF  \n" << slurp(FTA_EXAMPLES "/fire-suppression.xml");
    std::ofstream(jsonAsXml) << slurp(FTA_EXAMPLES "/pumping.json");
    struct Case { std::string renamed, original; };
    for (const Case& c : {Case{xmlAsTxt, example("fire-suppression.xml")}, Case{jsonAsXml, example("pumping.json")}}) {
        Result r = fta("cutsets '" + c.renamed + "' --json");
        ASSERT_EQ(r.code, 0) << c.renamed << "\n" << r.err;
        EXPECT_EQ(r.doc()["cutsets"]["cutsets"], fta("cutsets " + c.original + " --json").doc()["cutsets"]["cutsets"]);
    }
    EXPECT_TRUE(fth::readsAsMef(xmlAsTxt));
    EXPECT_FALSE(fth::readsAsMef(jsonAsXml));

    Result dir = fta("verify '" + tmpDir().string() + "'");
    EXPECT_EQ(dir.code, 2);
    EXPECT_EQ(dir.err, "fta: " + tmpDir().string() + ": is a directory, not a model file\n");
    Result split = fta("cutsets " + example("fire-suppression.xml") + " '" + tmpDir().string() + "'");
    EXPECT_EQ(split.code, 2);
    EXPECT_NE(split.err.find("is a directory"), std::string::npos) << split.err;
}

TEST(FtaEdges, AnUnknownSubcommandIsNamedWithTheRealOnes) {
    // The subcommands as fta --help lists them.
    Result help = fta("--help");
    ASSERT_EQ(help.code, 0);
    std::string all;
    std::istringstream lines(help.out.substr(help.out.find("Subcommands:")));
    static const std::regex entry(R"(^  ([a-z]+) +\S.*)");
    std::smatch m;
    for (std::string l; std::getline(lines, l);)
        if (std::regex_match(l, m, entry)) all += (all.empty() ? "" : ", ") + m[1].str();
    ASSERT_NE(all.find("verify, cutsets, quantify"), std::string::npos) << help.out;
    struct Case { std::string args, err; };
    const Case cases[] = {
        {"frobnicate " + example("pumping.json"), "fta: unknown subcommand 'frobnicate'; the subcommands are " + all},
        {"cutset " + example("pumping.json"), "fta: unknown subcommand 'cutset' (did you mean cutsets?); the subcommands are " + all},
        {"Verify", "fta: unknown subcommand 'Verify' (did you mean verify?); the subcommands are " + all},
    };
    for (const Case& c : cases) {
        Result r = fta(c.args);
        EXPECT_EQ(r.code, 2) << c.args;
        EXPECT_EQ(r.err, c.err + " (see fta --help)\n") << c.args;
        EXPECT_EQ(r.out, "");
    }
}

TEST(FtaEdges, AGateThatIsNotThereIsAnErrorOfUseWithCloseNames) {
    NEED(cCutIdentific);
    struct Case { std::string args, err; };
    const Case cases[] = {
        {"cutsets " + example("pumping.json") + " --top NOSUCH", "--top NOSUCH: the model has no gate of that name"},
        {"cutsets " + example("pumping.json") + " --top NO-COLING",
         "--top NO-COLING: the model has no gate of that name (close names: NO-COOLING)"},
        {"quantify " + example("pumping.json") + " --top train-b",
         "--top train-b: the model has no gate of that name (close names: TRAIN-B, TRAIN-A, TRAIN-C)"},
        {"importance " + example("fire-suppression.xml") + " --top NO-DETECTOIN",
         "--top NO-DETECTOIN: the model has no gate of that name (close names: NO-DETECTION)"},
    };
    for (const Case& c : cases) {
        Result r = fta(c.args);
        EXPECT_EQ(r.code, 2) << c.args;
        EXPECT_EQ(r.err, "fta: " + c.err + "\n") << c.args;
        EXPECT_EQ(r.out, "") << c.args;
    }
    // A gate that is there, by its drawn name, still works.
    Result ok = fta("cutsets " + example("pumping.json") + " --top TRAIN-A --json");
    ASSERT_EQ(ok.code, 0) << ok.err;
    EXPECT_EQ(ok.doc()["cutsets"]["top"], "TRAIN-A");
}

TEST(FtaEdges, OptionsAreCheckedBeforeAnyWork) {
    // Each is refused before the model is analysed: nothing on stdout, no file written.
    std::string ex = example("pumping.json"), csv = tmp("early.csv").string();
    std::string missing = tmp("no-such-folder").string() + "/out";
    struct Case { std::string args, err; };
    const Case cases[] = {
        {"quantify " + ex + " --plot x.bmp --csv '" + csv + "'", "--plot x.bmp: expected a picture file ending in .svg, .png or .pdf"},
        {"integrate " + ex + " --plot r.jpeg", "--plot r.jpeg: expected a picture file ending in .svg, .png or .pdf"},
        {"analyze " + ex + " --plot q.gif --csv '" + csv + "'", "--plot q.gif: expected a picture file ending in .svg, .png or .pdf"},
        {"draw " + ex + " -o tree.bmp", "-o tree.bmp: expected a file ending in .svg or .png (one page), .pdf or .html (every page)"},
        {"quantify " + ex + " --csv '" + missing + ".csv'", "--csv " + missing + ".csv: the folder " +
                                                                 tmp("no-such-folder").string() + " does not exist"},
        {"report " + ex + " -o '" + tmpDir().string() + "'", "-o " + tmpDir().string() + ": is a directory, not a file to write"},
        {"report " + ex + " -o r.pdf --pdf", "--pdf: the report r.pdf is a PDF already"},
        {"quantify " + ex + " --load-cutsets '" + tmpDir().string() + "'",
         "--load-cutsets " + tmpDir().string() + ": is a directory, not a cut set file"},
        {"integrate " + ex + " --time 0", "--time 0: the mission must be longer than 0"},
        {"quantify " + ex + " --from 100 --time 10", "--from 100 is after --time 10: the range runs from --from to --time"},
    };
    for (const Case& c : cases) {
        Result r = fta(c.args);
        EXPECT_EQ(r.code, 2) << c.args;
        EXPECT_EQ(r.err, "fta: " + c.err + "\n") << c.args;
        EXPECT_EQ(r.out, "") << c.args;
    }
    EXPECT_FALSE(fs::exists(csv));
}

TEST(FtaEdges, BoundsOfNumbersAreSaidInOrdinaryNotation) {
    std::string ex = example("pumping.json");
    struct Case { std::string args, err; };
    const Case cases[] = {
        {"quantify " + ex + " --times -5", "--times: expected a time of 0 or more (up to 3.4e38), got -5"},
        {"quantify " + ex + " --from -1", "--from: expected a time of 0 or more (up to 3.4e38), got -1"},
        {"importance " + ex + " --time -3", "--time: expected a time of 0 or more (up to 3.4e38), got -3"},
        {"integrate " + ex + " --mission -2", "--time: expected a time of 0 or more (up to 3.4e38), got -2"},
        {"integrate " + ex + " --ratio 0", "--ratio: expected a number above 0, got 0"},
        {"draw " + ex + " -o t.svg --highlight 0", "--highlight: Value 0 not in range 1 to 32767"},
    };
    for (const Case& c : cases) {
        Result r = fta(c.args);
        EXPECT_EQ(r.code, 2) << c.args;
        EXPECT_EQ(r.err, "fta: " + c.err + " (see fta --help)\n") << c.args;
        EXPECT_FALSE(std::regex_search(r.err, std::regex("[0-9]{12}"))) << r.err;
    }
}

TEST(FtaEdges, OneTimeOptionUnderItsThreeNames) {
    NEED(cq0List);
    NEED(cR0Int);
    std::string ex = example("pumping.json"), three = std::string("'") + FTA_SOURCE + "/docs/three-pumps.json'";
    // The same run whichever name is used; the range ends at the time.
    struct Case { std::string a, b; };
    const Case cases[] = {
        {"quantify " + ex + " --points 3 --to 100", "quantify " + ex + " --points 3 --time 100"},
        {"integrate " + three + " --steps 4 --mission 500", "integrate " + three + " --steps 4 --time 500"},
        {"frequency " + three + " --time 300", "frequency " + three + " --to 300"},
    };
    for (const Case& c : cases) {
        Result a = fta(c.a + " --json"), b = fta(c.b + " --json");
        ASSERT_EQ(a.code, 0) << c.a << "\n" << a.err;
        ASSERT_EQ(b.code, 0) << c.b << "\n" << b.err;
        json ja = a.doc(), jb = b.doc();
        for (json* j : {&ja, &jb}) j->erase("messages"), j->erase("status_texts");
        EXPECT_EQ(ja, jb) << c.a;
    }
    Result q = fta("quantify " + ex + " --points 3 --time 100 --json");
    EXPECT_FLOAT_EQ(q.doc()["quantify"]["points"][2]["t"].get<float>(), 100.0f);
    // analyze: one time for the range of Qo(t) and the values of the report.
    std::string rtf = tmp("at.rtf").string();
    Result an = fta("analyze " + ex + " --points 2 --time 720 --report '" + rtf + "' --json");
    ASSERT_EQ(an.code, 0) << an.err;
    EXPECT_FLOAT_EQ(an.doc()["quantify"]["points"][1]["t"].get<float>(), 720.0f);
    EXPECT_NE(slurp(rtf).find("720"), std::string::npos);
    // Two names of the one option at once are one option given twice.
    Result both = fta("quantify " + ex + " --time 1 --to 2");
    EXPECT_EQ(both.code, 2);
    EXPECT_EQ(both.err.rfind("fta: --time: ", 0), 0u) << both.err;
}

TEST(FtaEdges, LongCutSetListsAreSummarisedOutsideCutsets) {
    NEED(cq0List);
    // 14 minimal cut sets of order 4 or less.
    std::string ex = example("reactor-protection.xml") + " --engine editor";
    Result all = fta("cutsets " + ex + " --json");
    ASSERT_EQ(all.code, 0) << all.err;
    ASSERT_EQ(all.doc()["cutsets"]["count"], 14);
    struct Case { std::string args; size_t lines; bool more; };
    const Case cases[] = {
        {"cutsets " + ex, 14, false},
        {"quantify " + ex + " --points 2", 10, true},
        {"importance " + ex, 10, true},
        {"quantify " + ex + " --points 2 --list", 14, false},
        {"quantify " + example("pumping.json") + " --points 2", 5, false},
    };
    for (const Case& c : cases) {
        Result r = fta(c.args);
        ASSERT_EQ(r.code, 0) << c.args << "\n" << r.err;
        EXPECT_EQ(cutSetLines(r.out).size(), c.lines) << c.args << "\n" << r.out;
        EXPECT_EQ(r.out.find("  ... and 4 more (--list prints them all, --json gives them all)") != std::string::npos, c.more)
            << c.args;
    }
    EXPECT_EQ(fta("quantify " + ex + " --points 2 --json").doc()["cutsets"]["cutsets"].size(), 14u);
}

TEST(FtaEdges, EventsOfACutSetAreShownSortedByName) {
    NEED(cCutIdentific);
    // TOP = AND(e9, e12, e4, e8, G) with G = OR(Z, Y): by hand the cut sets
    // {e4, e8, e9, e12, Y} and {e4, e8, e9, e12, Z}, letters whatever their case.
    std::string f = drawing("sorted", {"1 and TOP 0", "2 basic e9 1", "3 basic e12 1", "4 basic e4 1", "5 basic e8 1",
                                       "6 or G 1", "7 basic Z 6", "8 basic Y 6"},
                            probabilities({"e9", "e12", "e4", "e8", "Z", "Y"}));
    Result plain = fta("cutsets '" + f + "' --order 5 --passes 0 --json");
    ASSERT_EQ(plain.code, 0) << plain.err;
    std::set<std::vector<std::string>> sets;
    const json doc = plain.doc();
    for (const auto& s : doc["cutsets"]["cutsets"]) sets.insert(s.get<std::vector<std::string>>());
    EXPECT_EQ(sets, (std::set<std::vector<std::string>>{{"e4", "e8", "e9", "e12", "Y"}, {"e4", "e8", "e9", "e12", "Z"}}));
    Result text = fta("cutsets '" + f + "' --order 5 --passes 0");
    std::vector<std::string> lines = cutSetLines(text.out);
    ASSERT_EQ(lines.size(), 2u) << text.out;
    for (const std::string& l : lines)
        EXPECT_TRUE(l.find("{e4, e8, e9, e12, Y}") != std::string::npos || l.find("{e4, e8, e9, e12, Z}") != std::string::npos) << l;
    // TOP = AND(Z, OR(B, C), OR(Z, D)): OR(B, C) is a module, and by hand the
    // one cut set is Z with it; the module comes after the event.
    std::string g = drawing("module", {"1 and TOP 0", "2 basic Z 1", "3 or G1 1", "4 basic B 3", "5 basic C 3",
                                       "6 or G2 1", "7 basic Z 6", "8 basic D 6"},
                            probabilities({"Z", "B", "C", "D"}));
    Result mod = fta("cutsets '" + g + "' --json");
    ASSERT_EQ(mod.code, 0) << mod.err;
    EXPECT_EQ(mod.doc()["cutsets"]["cutsets"], json::parse(R"([["Z", "M1"]])"));
}

TEST(FtaEdges, ConnectorsNameTheGateTheyStandFor) {
    // The top page of the pumping system refers to the pages of its trains and supply.
    fth::Drawing d = fth::loadModel(FTA_EXAMPLES "/pumping.json");
    const fth::Page* top = d.topPage();
    ASSERT_NE(top, nullptr);
    std::string svg = fth::pageSvg(d, *top, fth::DiagramMarks{}, fth::SvgMode::Standalone);
    struct Case { std::string connector, gate; };
    for (const Case& c : {Case{"TRA", "TRAIN-A"}, Case{"TRB", "TRAIN-B"}, Case{"TRC", "TRAIN-C"}, Case{"SUP", "SUPPLY-FAIL"}}) {
        size_t at = svg.find("data-name=\"" + c.connector + "\"");
        ASSERT_NE(at, std::string::npos) << c.connector;
        std::string group = svg.substr(at, svg.find("</g>", at) - at);
        EXPECT_NE(group.find(">= " + c.gate + "</text>"), std::string::npos) << group;
    }
    // A gate drawn where it stands has no such line.
    size_t at = svg.find("data-name=\"PUMPS-FAIL\"");
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(svg.substr(at, svg.find("</g>", at) - at).find(">= "), std::string::npos);
}

TEST(FtaPictures, PlotLegendStandsClearOfTheCurves) {
    // Three falling curves that start at the top left, where a legend inside the frame would lie.
    std::vector<fth::Series> s;
    for (int k = 0; k < 3; ++k) s.push_back({"curve " + std::to_string(k), {0, 50, 100}, {1, 0.5 - 0.1 * k, 0.1}});
    std::string svg = fth::svgPlot("Falling", "t", "R", s);
    std::smatch m;
    ASSERT_TRUE(std::regex_search(svg, m, std::regex(R"re(<rect x="(\d+)" y="(\d+)" width="\d+" height="\d+" fill="none" stroke="black"/>)re")));
    double frameTop = std::stod(m[2]);
    size_t legends = 0;
    for (int k = 0; k < 3; ++k) {
        std::regex legend("<text x=\"[0-9.]+\" y=\"([0-9.]+)\" fill=\"[^\"]+\">curve " + std::to_string(k) + "</text>");
        ASSERT_TRUE(std::regex_search(svg, m, legend)) << k;
        EXPECT_LT(std::stod(m[1]), frameTop) << k;
        ++legends;
    }
    EXPECT_EQ(legends, 3u);
}

TEST(FtaPictures, PngAndPdfAreRenderedFromTheSvg) {
    NEED(cCutIdentific);
    std::string ex = example("pumping.json");
    // A PNG diagram is the SVG page at two pixels a unit.
    std::string svg = tmp("top.svg").string(), png = tmp("top.png").string();
    ASSERT_EQ(fta("draw " + ex + " -o '" + svg + "' -q").code, 0);
    Result r = fta("draw " + ex + " -o '" + png + "' -q");
    ASSERT_EQ(r.code, 0) << r.err;
    std::smatch m;
    std::string page = slurp(svg);
    ASSERT_TRUE(std::regex_search(page, m, std::regex(R"re(<svg [^>]*width="([0-9.]+)" height="([0-9.]+)")re")));
    std::string img = slurp(png);
    ASSERT_GT(img.size(), 24u);
    EXPECT_EQ(img.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    auto be32 = [&](size_t at) {
        return (unsigned(static_cast<unsigned char>(img[at])) << 24) | (unsigned(static_cast<unsigned char>(img[at + 1])) << 16) |
               (unsigned(static_cast<unsigned char>(img[at + 2])) << 8) | unsigned(static_cast<unsigned char>(img[at + 3]));
    };
    EXPECT_EQ(be32(16), unsigned(std::lround(2 * std::stod(m[1]))));
    EXPECT_EQ(be32(20), unsigned(std::lround(2 * std::stod(m[2]))));

    // PDF: every page of the drawing, or the one --page names; a plot; the
    // report: its listing of 5 cut sets on one page, then the 6 diagrams.
    struct Case { std::string args, file; size_t pages; };
    std::string all = tmp("all.pdf").string(), one = tmp("one.pdf").string(), plot = tmp("q.pdf").string(),
                report = tmp("report.pdf").string();
    const Case cases[] = {
        {"draw " + ex + " -o '" + all + "'", all, 6},
        {"draw " + ex + " -o '" + one + "' --page TRB", one, 1},
        {"quantify " + ex + " --plot '" + plot + "'", plot, 1},
        {"report " + ex + " -o '" + report + "'", report, 7},
    };
    for (const Case& c : cases) {
        Result p = fta(c.args + " -q");
        ASSERT_EQ(p.code, 0) << c.args << "\n" << p.err;
        std::string pdf = slurp(c.file);
        EXPECT_EQ(pdf.rfind("%PDF-", 0), 0u) << c.args;
        EXPECT_EQ(pdfPages(pdf), c.pages) << c.args;
        // Text is set in real fonts, embedded in the file.
        EXPECT_NE(pdf.find("/FontFile"), std::string::npos) << c.args;
    }
}
