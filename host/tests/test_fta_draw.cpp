// fta draw and the --html report run as a user runs them: marks of a cut set,
// values under the events, errors of use, and a report that needs no network.
#include <gtest/gtest.h>

#include <set>

#include "fta_run.h"

namespace {

using namespace ftarun;

std::string example(const char* name) { return std::string("'") + FTA_EXAMPLES + "/" + name + "'"; }

// Number of the cut set with exactly these events, in a --passes 0 run.
int cutSetNumber(const std::set<std::string>& events) {
    Result r = fta("cutsets " + example("pumping.json") + " --passes 0 --json");
    EXPECT_EQ(r.code, 0) << r.err;
    int n = 0;
    json doc = r.doc();
    for (const auto& c : doc["cutsets"]["cutsets"]) {
        ++n;
        if (c.get<std::set<std::string>>() == events) return n;
    }
    return 0;
}

// The names drawn with the highlight class in an SVG.
std::set<std::string> highlighted(const std::string& svg) {
    std::set<std::string> names;
    const std::string mark = " hl\" data-name=\"";
    for (size_t at = svg.find(mark); at != std::string::npos; at = svg.find(mark, at + 1)) {
        size_t from = at + mark.size();
        names.insert(svg.substr(from, svg.find('"', from) - from));
    }
    return names;
}

}  // namespace

TEST(FtaDraw, HighlightMarksTheCutSetsEventsAndTheGatesTheyFail) {
    NEED(cCutIdentific);
    // Grid loss with the diesel failing to start takes the power of all three
    // trains: by hand DIESEL-FAIL, POWER-FAIL, the trains, the 2-out-of-3 and
    // the top fail, with the connectors to the pages of the failed trains and power.
    int n = cutSetNumber({"GRID-LOSS", "DG-START"});
    ASSERT_GT(n, 0);
    fs::path svg = tmp("power.svg");
    Result r = fta("draw " + example("pumping.json") + " --passes 0 --highlight " + std::to_string(n) + " -o '" +
                   svg.string() + "' --json");
    ASSERT_EQ(r.code, 0) << r.err;
    json h = r.doc()["draw"]["highlight"];
    EXPECT_EQ(h["events"].get<std::set<std::string>>(), (std::set<std::string>{"GRID-LOSS", "DG-START"}));
    EXPECT_EQ(h["gates"].get<std::set<std::string>>(),
              (std::set<std::string>{"DIESEL-FAIL", "POWER-FAIL", "TRAIN-A", "TRAIN-B", "TRAIN-C", "PUMPS-FAIL",
                                     "NO-COOLING", "PWR", "TRA", "TRB", "TRC", "NOTE-1"}));
    // The top page as drawn: its failed gates and connectors, not the supply or the pipe.
    // The comment box between the top and the 2-out-of-3 gate is marked with the path through it.
    EXPECT_EQ(highlighted(slurp(svg)), (std::set<std::string>{"NO-COOLING", "NOTE-1", "PUMPS-FAIL", "TRA", "TRB", "TRC"}));

    // A module stands for every event in it: {M1, M2} marks both trains' pumps and valves.
    Result m = fta("draw " + example("pumping.json") + " --highlight 3 -o '" + tmp("m.svg").string() + "' --json");
    ASSERT_EQ(m.code, 0) << m.err;
    json mh = m.doc()["draw"]["highlight"];
    ASSERT_EQ(mh["names"], json({"M1", "M2"}));
    EXPECT_EQ(mh["events"].get<std::set<std::string>>(),
              (std::set<std::string>{"PUMP-A", "VALVE-A", "PUMP-B", "VALVE-B"}));
}

TEST(FtaDraw, ValuesAreEachEventsUnavailabilityAndImportance) {
    NEED(cVeselyFussell);
    fs::path svg = tmp("values.svg");
    Result r = fta("draw " + example("pumping.json") + " --page TRA --values --time 720 -o '" + svg.string() + "'");
    ASSERT_EQ(r.code, 0) << r.err;
    std::string s = slurp(svg);
    // PUMP-A: repairable, 1e-4 per hour, 24 h down: 0.0024 / 1.0024 = 2.394E-03 at 720 h; VALVE-A 2e-3 on demand.
    EXPECT_NE(s.find("q  2.394E-03"), std::string::npos);
    EXPECT_NE(s.find("q  2.000E-03"), std::string::npos);
    size_t fv = 0;
    for (size_t at = s.find(">FV "); at != std::string::npos; at = s.find(">FV ", at + 1)) ++fv;
    EXPECT_EQ(fv, 2u);  // the two events of the page
    EXPECT_NE(s.find("Page TRA"), std::string::npos);
}

TEST(FtaDraw, ErrorsOfUseNameTheOption) {
    struct Case { std::string args, says; };
    const Case cases[] = {
        {"draw " + example("pumping.json") + " -o tree.bmp", "expected a file ending in .svg or .png (one page), .pdf or .html"},
        {"draw " + example("pumping.json") + " -o tree.svg --page NOPE", "--page NOPE: the model has no such page"},
        {"draw " + example("pumping.json") + " -o tree.svg --highlight 99", "--highlight 99: the tree has 5 minimal cut set(s)"},
    };
    for (const Case& c : cases) {
        Result r = fta(c.args);
        EXPECT_EQ(r.code, 2) << c.args;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    }
}

TEST(FtaDraw, HtmlReportIsOneFileThatNeedsNoNetwork) {
    NEED(cCutIdentific);
    fs::path html = tmp("report.html");
    Result r = fta("report " + example("reactor-protection.xml") + " --engine editor --html '" + html.string() + "' --json");
    ASSERT_EQ(r.code, 0) << r.err;
    json j = r.doc();
    EXPECT_EQ(j["html"]["sections"], json({"model", "diagrams", "cutsets", "qo", "importance"}));
    std::string s = slurp(html);
    // Nothing to fetch: no external scripts, styles, pictures or fonts.
    for (const char* ext : {"<script src", "<link", "<img", "@import", "url("}) EXPECT_EQ(s.find(ext), std::string::npos) << ext;
    std::string rest = s;
    for (size_t at; (at = rest.find("http")) != std::string::npos; rest = rest.substr(at + 4))
        EXPECT_EQ(rest.compare(at, 26, "http://www.w3.org/2000/svg"), 0) << rest.substr(at, 60);
    // One row per cut set, and a diagram per page.
    size_t table = s.find("id=\"cutset-table\""), end = s.find("</table>", table), rows = 0;
    for (size_t at = s.find("<tr data-marks", table); at < end; at = s.find("<tr data-marks", at + 1)) ++rows;
    EXPECT_EQ(rows, j["cutsets"]["count"].get<size_t>());
    size_t pages = 0;
    for (size_t at = s.find("<div class=\"page\""); at != std::string::npos; at = s.find("<div class=\"page\"", at + 1)) ++pages;
    EXPECT_EQ(pages, 6u);
    // Without -o the report writes no listing: only the HTML is asked for.
    EXPECT_EQ(r.out.find("Cut set listing"), std::string::npos);
}
