// One self-contained HTML document for a fault tree: every page as an inline
// diagram with links between pages, sortable tables, styles for screen and paper.
#pragma once
#include <string>
#include <vector>

#include "fthost/Diagram.h"
#include "fthost/Model.h"

namespace fth {

struct HtmlColumn {
    HtmlColumn(std::string h, bool n = false, std::string tip = "") : head(std::move(h)), numeric(n), help(std::move(tip)) {}
    std::string head;
    bool numeric = false;   // sorted by the cells' keys, else by their text
    std::string help;       // shown as the heading's tooltip
};
struct HtmlCell {
    std::string text;       // plain text (escaped when written)
    double key = 0;         // sort key of a numeric column
};
struct HtmlRow {
    std::vector<HtmlCell> cells;
    std::vector<std::string> marks;  // drawn names marked in the diagrams when the row is chosen
};

// A table; with `sortable` a click on a heading sorts the rows by that column
// (again: the other way round).
std::string htmlTable(const std::string& id, const std::vector<HtmlColumn>& columns,
                      const std::vector<HtmlRow>& rows, bool sortable);
// Label and value lines.
std::string htmlFacts(const std::vector<std::pair<std::string, std::string>>& facts);
// An index of the pages and every page's diagram; connectors link to their pages.
std::string htmlPages(const Drawing& d, const DiagramMarks& m);

// The tree's logic as data for the page's script (gates with their inputs,
// house states, the top gate of each page), so that a chosen cut set also
// marks the gates it fails.
std::string htmlLogic(const Drawing& d);

struct HtmlSection {
    std::string id, title, body;  // body is HTML
};
// The whole document: a bar of links to the sections, the sections in order.
// `openPage`, when set, is the page shown first.
std::string htmlDocument(const std::string& title, const std::vector<HtmlSection>& sections,
                         const std::string& openPage = "");

}  // namespace fth
