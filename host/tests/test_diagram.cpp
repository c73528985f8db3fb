// Diagrams of drawing pages: boxes apart and inside the page, wires clear of
// other boxes, links to pages that exist; event values; the HTML tables.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <random>
#include <regex>

#include "fthost/Diagram.h"
#include "fthost/HtmlReport.h"
#include "fthost/Layout.h"
#include "fthost/Mef.h"
#include "fthost/Unavailability.h"
#include "capacity_model.h"

using namespace fth;

namespace {

// Every rule a laid-out page keeps.
void checkPage(const Drawing& d, const Page& p) {
    SCOPED_TRACE("page " + p.id);
    PageDiagram pd = layoutPage(d, p, true);
    // A wrong box count ends only this page's check: the ASSERT returns from checkPage, and the
    // caller goes on with its next page.
    ASSERT_EQ(pd.boxes.size(), p.symbols.size());
    for (size_t i = 0; i < pd.boxes.size(); ++i) {
        const DiagramBox& a = pd.boxes[i];
        EXPECT_GE(a.x, 0);
        EXPECT_GE(a.y, 0);
        EXPECT_LE(a.x + a.w, pd.width);
        EXPECT_LE(a.y + a.h, pd.height);
        EXPECT_LE(a.labelH, a.h);
        for (size_t j = i + 1; j < pd.boxes.size(); ++j) {
            const DiagramBox& b = pd.boxes[j];
            // Two boxes are apart when one ends at or before the start of the other along x or
            // along y. Touching edges count as apart: a box at x = 0 of width 132 and one at x =
            // 132 pass.
            bool apart = a.x + a.w <= b.x || b.x + b.w <= a.x || a.y + a.h <= b.y || b.y + b.h <= a.y;
            EXPECT_TRUE(apart) << "symbols " << a.number << " and " << b.number << " overlap";
        }
    }
    // A wire may end on a box's edge but never run through a box.
    for (const auto& w : pd.wires) {
        double x0 = std::min(w[0], w[2]), x1 = std::max(w[0], w[2]), y0 = std::min(w[1], w[3]), y1 = std::max(w[1], w[3]);
        for (const DiagramBox& b : pd.boxes) {
            // The box is shrunk by one pixel on each side, so a wire along its edge passes. For a
            // box at y = 100 of height 50, a level wire at 150 fails 150 < 149 and is clear, while
            // one at 120 crosses if the x ranges meet too.
            bool crosses = x0 < b.x + b.w - 1 && x1 > b.x + 1 && y0 < b.y + b.h - 1 && y1 > b.y + 1;
            EXPECT_FALSE(crosses) << "a wire (" << w[0] << "," << w[1] << ")-(" << w[2] << "," << w[3]
                                  << ") runs through symbol " << b.number;
        }
    }
    // Text fits its box: names of at most 16 and description lines of at most
    // 20 characters of the monospace font (10 px: 6 px a character in a box of 132).
    DiagramMarks none;
    std::string svg = pageSvg(d, p, none, SvgMode::Standalone);
    // The searched prefix is 13 characters long, so the class name begins 13 past the match. Only
    // the classes nm and ds have a limit on their length.
    for (size_t at = svg.find("<text class=\""); at != std::string::npos; at = svg.find("<text class=\"", at + 1)) {
        std::string cls = svg.substr(at + 13, 2);
        if (cls != "nm" && cls != "ds") continue;
        size_t from = svg.find('>', at) + 1;
        std::string t = svg.substr(from, svg.find("</text>", from) - from);
        // An escaped character is drawn as one, so each entity shrinks to a single x. Putting back
        // the real character could form a new entity: &amp;lt; would become &lt; and count as 1
        // instead of 4.
        for (const char* entity : {"&amp;", "&lt;", "&gt;", "&quot;"})
            for (size_t e; (e = t.find(entity)) != std::string::npos;) t.replace(e, std::string(entity).size(), "x");
        size_t chars = 0;
        // The accented letter of the random words is the bytes C3 A9. A9 & C0 gives 80, so the
        // second byte is skipped and the letter counts once.
        for (unsigned char c : t) chars += (c & 0xC0) != 0x80;  // UTF-8 code points
        EXPECT_LE(chars, cls == "nm" ? 16u : 20u) << t;
    }
    for (const DiagramLink& l : pd.links) {
        EXPECT_NE(d.page(l.page), nullptr) << "connector " << l.number << " links to " << l.page;
        const Symbol* s = p.find(l.number);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->kind, KConnector);
    }
}

// A page of `count` symbols in a random tree: gates of every kind, events,
// comment boxes between a symbol and its gate, connectors to other pages,
// descriptions of any length (long words and non-ASCII text among them).
Page randomPage(std::mt19937& rng, const std::string& id, int count, const std::vector<std::string>& pages, Drawing& d) {
    Page p;
    p.id = id;
    std::vector<int16_t> gates;
    // Gives 0 to n - 1, so n must be above 0. The C++ standard fixes the sequence of mt19937 but
    // not that of the library distributions, so a seed stands for the same pages with any standard
    // library.
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    const char* words[] = {"pump", "fails", "to", "start", "on", "demand", "BREAKER-CCF-TRAIN-B-MAINTENANCE",
                           "\xC3\xA9lectrique", "x", "valve", "stuck", "closed"};
    for (int16_t n = 1; n <= count; ++n) {
        Symbol s;
        s.number = n;
        // Parents are picked among symbols already made, so an output is always lower than the
        // symbol's own number and no cycle can arise. Only symbol 1 finds no gate and gets output
        // 0, the root.
        int16_t parent = gates.empty() ? 0 : gates[pick(static_cast<int>(gates.size()))];
        // Some gates get many inputs, so that rows of events are folded.
        if (!gates.empty() && pick(3) == 0) parent = gates.front();
        s.output = parent;
        int r = pick(20);
        // The first symbol is a gate whatever r is, so later symbols always find a parent. Odd r
        // gives an AND, even r an OR, and r = 4 adds k = 2. For the others, 5 to 11 and 19 are
        // basic events, 12 a house event, 13 an undeveloped one, 14 a comment box, and 15 to 18
        // connectors if there are pages to name.
        if (n == 1 || r < 5) s.kind = r % 2 ? KAnd : KOr, s.k = r == 4 ? 2 : 0;
        else if (r < 12) s.kind = KBasic;
        else if (r < 13) s.kind = KHouse;
        else if (r < 14) s.kind = KUndeveloped;
        else if (r < 15) s.kind = KComment;
        else if (r < 19 && !pages.empty()) s.kind = KConnector;
        else s.kind = KBasic;
        // A connector carries the name of the page it leads to, which may be its own page. Other
        // names hold the page id, as in P2-S7, so that pages do not share entries in d.events.
        s.name = s.kind == KConnector ? pages[pick(static_cast<int>(pages.size()))] : id + "-S" + std::to_string(n);
        std::string text;
        for (int w = pick(12); w > 0; --w) text += std::string(words[pick(12)]) + " ";
        if (s.kind == KComment) s.text = text;
        else if (s.kind != KConnector && s.kind != KOr && s.kind != KAnd) d.events[s.name].description = text;
        if (s.kind == KOr || s.kind == KAnd || s.kind == KComment) gates.push_back(n);
        p.symbols.push_back(s);
    }
    return p;
}

Symbol sym(int16_t number, int16_t kind, const std::string& name, int16_t output, int16_t k = 0) {
    Symbol s;
    s.number = number;
    s.kind = kind;
    s.name = name;
    s.output = output;
    s.k = k;
    return s;
}

}  // namespace

TEST(Diagram, RandomPagesOfUpToFortyNineSymbolsAreLaidOutCleanly) {
    for (unsigned seed = 1; seed <= 60; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 rng(seed);
        Drawing d;
        d.title = "Random drawing";
        std::vector<std::string> ids;
        // The ids exist before any page is built, so a connector can lead forward to a page made
        // later. Checking waits for the same reason until d holds all five pages.
        for (int i = 0; i < 4; ++i) ids.push_back("P" + std::to_string(i));
        for (const std::string& id : ids) d.pages.push_back(randomPage(rng, id, 1 + static_cast<int>(rng() % 49), ids, d));
        d.pages.push_back(randomPage(rng, "FULL", 49, ids, d));
        for (const Page& p : d.pages) checkPage(d, p);
    }
}

TEST(Diagram, BrokenPagesStillGetABoxPerSymbol) {
    // Outputs into a cycle, to a missing symbol and to itself; a connector to no page.
    Drawing d;
    Page p;
    p.id = "B";
    // No symbol has output 0, so the page offers no root, and following outputs from symbol 1
    // would go 2, 1, 2 without end.
    p.symbols = {sym(1, KOr, "G1", 2), sym(2, KAnd, "G2", 1), sym(3, KBasic, "E3", 9), sym(4, KBasic, "E4", 4),
                 sym(5, KConnector, "NOPE", 1), sym(6, KBasic, "E6", 2)};
    d.pages.push_back(p);
    checkPage(d, d.pages[0]);
    EXPECT_TRUE(layoutPage(d, d.pages[0], false).links.empty());
}

TEST(Diagram, TwoHundredPagesAtTheDrawingCapacities) {
    std::string xml = capacity::twoHundredPageMef();
    Drawing d = layoutLogic(parseMef(xml, "pages.xml"));
    ASSERT_EQ(d.pages.size(), static_cast<size_t>(Capacity::kPages));
    size_t most = 0, eventSymbols = 0;
    for (const Page& p : d.pages) {
        most = std::max(most, p.symbols.size());
        for (const Symbol& s : p.symbols) eventSymbols += s.kind == KBasic;
    }
    // The fullest page holds exactly the capacity, so the limit itself is laid out and not just a
    // value below it.
    EXPECT_EQ(most, static_cast<size_t>(Capacity::kSymbols));
    EXPECT_GT(eventSymbols, 800u);
    for (const Page& p : d.pages) checkPage(d, p);
    // Every page is reached: the head of each page but the top links back to a page.
    for (const Page& p : d.pages) {
        PageDiagram pd = layoutPage(d, p, false);
        if (p.head()) {
            bool back = false;
            for (const DiagramLink& l : pd.links) back = back || l.number == p.head()->number;
            EXPECT_TRUE(back) << p.id;
        }
    }
}

TEST(Diagram, SvgMarksHighlightedSymbolsAndWritesValuesUnderEvents) {
    Drawing d;
    Page top;
    top.id = "T";
    // V is an OR with k = 2 and the three inputs A, B and C<&>, which gives the label 2/3 and the
    // class k-kofn expected below.
    top.symbols = {sym(1, KOr, "TOP", 0, 0), sym(2, KOr, "V", 1, 2), sym(3, KBasic, "A", 2), sym(4, KBasic, "B", 2),
                   sym(5, KBasic, "C<&>", 2), sym(6, KConnector, "SUB", 1)};
    Page sub;
    sub.id = "SUB";
    // Symbol 1 is a connector with the name of its own page and output 0: the head, whose link
    // goes back to page T.
    sub.symbols = {sym(1, KConnector, "SUB", 0), sym(2, KAnd, "G", 1), sym(3, KHouse, "H", 2), sym(4, KBasic, "D", 2)};
    d.pages = {top, sub};
    d.events["H"].type = MHouse;
    d.events["H"].code = "HF";
    DiagramMarks m;
    m.highlight = {"A", "V"};
    m.values["A"] = {2.5e-3, 0.75};
    m.showValues = true;
    std::string svg = pageSvg(d, d.pages[0], m, SvgMode::Standalone);
    EXPECT_NE(svg.find("class=\"sym k-basic hl\" data-name=\"A\""), std::string::npos);
    EXPECT_NE(svg.find("class=\"sym k-kofn hl\" data-name=\"V\""), std::string::npos);
    // The quote right after k-or shows that TOP, which is not in the highlight set, carries no hl
    // class.
    EXPECT_NE(svg.find("class=\"sym k-or\" data-name=\"TOP\""), std::string::npos);
    EXPECT_NE(svg.find(">2/3</text>"), std::string::npos);  // k of the inputs drawn
    EXPECT_NE(svg.find("q  2.500E-03"), std::string::npos);
    EXPECT_NE(svg.find("FV 7.500E-01"), std::string::npos);
    EXPECT_NE(svg.find("data-name=\"C&lt;&amp;&gt;\""), std::string::npos);
    EXPECT_EQ(svg.find("<a "), std::string::npos);  // one page alone: no links
    std::string inl = pageSvg(d, d.pages[0], m, SvgMode::Inline);
    EXPECT_NE(inl.find("<a href=\"#page-SUB\" data-page=\"SUB\">"), std::string::npos);
    std::string back = pageSvg(d, d.pages[1], m, SvgMode::Inline);
    EXPECT_NE(back.find("<a href=\"#page-T\""), std::string::npos);  // the head leads to the page using it
    EXPECT_NE(back.find("state: false"), std::string::npos);
    EXPECT_EQ(pageAnchor("A B"), "page-A.20B");
}

TEST(Diagram, HtmlTableKeepsSortKeysAndMarksThroughEscaping) {
    // A cell is its text and a sort key; the list after the cells holds the row's marks. The key
    // goes into data-k in a numeric column, while the text column Events writes none.
    HtmlRow row{{{"1", 1}, {"A\"B", 0}, {"1.000E-03", 1e-3}}, {"A\"B\\C<", "D"}};
    std::string t = htmlTable("t", {{"No.", true}, {"Events"}, {"q", true}}, {row}, true);
    EXPECT_NE(t.find("<th data-type=\"num\" tabindex=\"0\">No.</th>"), std::string::npos);
    EXPECT_NE(t.find("<td class=\"n\" data-k=\"0.001\">1.000E-03</td>"), std::string::npos);
    EXPECT_NE(t.find("<td>A&quot;B</td>"), std::string::npos);
    std::smatch m;
    // The pattern stops at the first quote, so it captures the whole list only if the quotes
    // inside are escaped.
    ASSERT_TRUE(std::regex_search(t, m, std::regex("data-marks=\"([^\"]*)\"")));
    std::string attr = m[1];
    // The ampersand is decoded last. Done first, &amp;lt; would turn into &lt; and then into <,
    // which is not what was encoded.
    for (auto [from, to] : std::vector<std::pair<std::string, std::string>>{{"&quot;", "\""}, {"&lt;", "<"}, {"&gt;", ">"}, {"&amp;", "&"}})
        for (size_t at; (at = attr.find(from)) != std::string::npos;) attr.replace(at, from.size(), to);
    EXPECT_EQ(nlohmann::json::parse(attr), nlohmann::json({"A\"B\\C<", "D"}));
}

TEST(Diagram, EventUnavailabilityFollowsEachFailureModel) {
    auto rec = [](int16_t type) { Failure f; f.type = type; return f; };
    Failure prob = rec(MProbability); prob.q = 0.01f;
    Failure on = rec(MHouse), off = rec(MHouse); off.code = "HF";
    Failure rep = rec(MRepairable); rep.lambda = 1e-4f; rep.tau = 24;
    Failure non = rec(MNonRepairable); non.lambda = 2e-5f;
    Failure sure = rec(MNonRepairable); sure.lambda = 1;
    // x is lambda times test, 1e-4 x 720 = 0.072. The value at t = 5 comes from the whole test
    // interval and is far above the 0.0005 that lambda t would give.
    Failure tested = rec(MTested); tested.lambda = 1e-4f; tested.test = 720;
    Failure testedTau = tested; testedTau.tau = 24;
    Failure freq = rec(MFrequency); freq.freq = 1e-4f;
    struct Case { const char* what; Failure f; double t, want; };
    // By hand: c = 0.0024 / 1.0024 with exp(-30.07) negligible; 1 - exp(-0.0144);
    // x = 0.072: 0.5 x (1 - x/3) = 0.035136, times 1 + 48/720; lambda tau = 1e-19.
    const Case cases[] = {
        {"probability", prob, 500, 0.01},       {"house true", on, 10, 1},
        {"house false", off, 10, 0},            {"repairable", rep, 720, 0.0024 / 1.0024},
        {"repairable at 0", rep, 0, 0},         {"non-repairable", non, 720, 0.0142968},
        {"exponent 80 and more", sure, 100, 1}, {"tested", tested, 5, 0.035136},
        {"tested with duration", testedTau, 5, 0.035136 * (1 + 48.0 / 720)},
        {"frequency", freq, 8760, 1e-19},
    };
    // The tolerance is relative, as the wanted values run from 1e-19 to 1 and the parameters are
    // floats. A wanted 0 leaves no tolerance: a false house event and a repairable one at time 0
    // must give exactly 0.
    for (const Case& c : cases)
        EXPECT_NEAR(eventUnavailability(c.f, c.t), c.want, 2e-6 * c.want) << c.what;
}
