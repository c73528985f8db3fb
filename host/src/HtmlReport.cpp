// The HTML document of a fault tree: inline diagrams, sortable tables, and the
// little script and print styles that make it work offline and on paper.
#include "fthost/HtmlReport.h"

#include <cmath>
#include <cstdio>
#include <sstream>

#include <nlohmann/json.hpp>

#include "fthost/Layout.h"

namespace fth {

namespace {

// Sorting and the marking of a chosen cut set in the diagrams.
const char* kScript = R"JS(
(function () {
  function sortBy(th) {
    var table = th.closest('table'), body = table.tBodies[0], col = th.cellIndex;
    var numeric = th.getAttribute('data-type') === 'num';
    var dir = th.getAttribute('aria-sort') === 'ascending' ? 'descending' : 'ascending';
    Array.prototype.forEach.call(table.querySelectorAll('th'), function (h) { h.removeAttribute('aria-sort'); });
    th.setAttribute('aria-sort', dir);
    var rows = Array.prototype.map.call(body.rows, function (r, i) {
      var c = r.cells[col];
      return [numeric ? parseFloat(c.getAttribute('data-k')) : c.textContent, i, r];
    });
    var sign = dir === 'ascending' ? 1 : -1;
    rows.sort(function (a, b) {
      var c = numeric ? a[0] - b[0] : (a[0] < b[0] ? -1 : a[0] > b[0] ? 1 : 0);
      if (c !== c) c = 0;
      return sign * c || a[1] - b[1];
    });
    // Rows moved into a detached body and swapped in at once: one layout, not one per row.
    var sortedBody = body.cloneNode(false);
    rows.forEach(function (r) { sortedBody.appendChild(r[2]); });
    table.replaceChild(sortedBody, body);
  }
  // The gates that fail when the chosen events fail, from the tree's logic
  // (house events at their state), and the pages whose top gate fails.
  var logicData = document.getElementById('ft-logic');
  var logic = logicData ? JSON.parse(logicData.textContent) : { gates: {}, houses: {}, pages: {}, comments: {} };
  function failing(events) {
    var memo = {};
    function value(t, n) {
      if (t === 'b') return !!events[n];
      if (t === 'h') return logic.houses[n] !== false;
      var g = logic.gates[n];
      if (!g) return false;
      if (n in memo) return memo[n] === 1;
      memo[n] = 2;
      var count = 0;
      g.i.forEach(function (r) { if (value(r[0], r[1])) ++count; });
      var need = g.o === 'and' ? g.i.length : g.o === 'or' ? 1 : g.k;
      var on = g.i.length > 0 && count >= need;
      memo[n] = on ? 1 : 0;
      return on;
    }
    var out = {};
    Object.keys(logic.gates).forEach(function (n) { if (value('g', n)) out[n] = true; });
    Object.keys(logic.pages).forEach(function (p) { if (out[logic.pages[p]]) out[p] = true; });
    Object.keys(logic.comments).forEach(function (c) {
      if (logic.comments[c].some(function (n) { return out[n] || events[n]; })) out[c] = true;
    });
    return out;
  }
  function mark(tr) {
    var on = !tr.classList.contains('sel');
    Array.prototype.forEach.call(document.querySelectorAll('tr.sel'), function (r) { r.classList.remove('sel'); });
    Array.prototype.forEach.call(document.querySelectorAll('.sym.hl'), function (s) { s.classList.remove('hl'); });
    var note = document.getElementById('marked');
    if (!on) { if (note) note.textContent = ''; return; }
    tr.classList.add('sel');
    var names = JSON.parse(tr.getAttribute('data-marks'));
    var events = {};
    names.forEach(function (n) { events[n] = true; });
    var set = failing(events);
    names.forEach(function (n) { set[n] = true; });
    Array.prototype.forEach.call(document.querySelectorAll('.sym'), function (s) {
      if (set[s.getAttribute('data-name')]) s.classList.add('hl');
    });
    if (note) note.textContent = 'Marked in the diagrams: ' + tr.cells[0].textContent + ' (' + names.join(', ') + ')';
  }
  document.addEventListener('click', function (e) {
    var th = e.target.closest('th[data-type]');
    if (th) { sortBy(th); return; }
    var tr = e.target.closest('tr[data-marks]');
    if (tr) mark(tr);
  });
  document.addEventListener('keydown', function (e) {
    if (e.key !== 'Enter' && e.key !== ' ') return;
    var th = e.target.closest && e.target.closest('th[data-type]');
    if (th) { e.preventDefault(); sortBy(th); }
  });
  var open = document.body.getAttribute('data-open');
  if (open && !location.hash) location.hash = open;
})();
)JS";

// The class names and ids here must match those written by the functions below and set by the
// script. Sections and pages have a scroll margin so that a jump does not land under the sticky
// navigation bar. Off-screen pages are rendered lazily on screen, and the print rules turn that
// off so that they appear on paper. The cut set table has a fixed layout, with widths set by
// column position: moving a column means changing the nth-child rules, and its third column takes
// the remaining width and wraps.
const char* kStyle = R"CSS(
body{font-family:system-ui,-apple-system,'Segoe UI',Roboto,'DejaVu Sans',sans-serif;margin:0;color:#111;background:#fafafa}
header{padding:14px 24px;background:#263238;color:#fff}
header h1{margin:0;font-size:20px}
nav{position:sticky;top:0;z-index:2;background:#eceff1;border-bottom:1px solid #cfd8dc;padding:6px 24px;font-size:14px}
nav a{margin-right:14px;color:#1a4f8a;text-decoration:none}
main{padding:8px 24px 40px}
section{margin-top:18px}
h2{font-size:18px;border-bottom:2px solid #90a4ae;padding-bottom:3px}
h3{font-size:15px;margin:14px 0 6px}
table{border-collapse:collapse;font-size:13px;background:#fff}
th,td{border:1px solid #cfd8dc;padding:3px 8px;text-align:left;vertical-align:top}
td.n{text-align:right;font-variant-numeric:tabular-nums;white-space:nowrap}
th{background:#eceff1;white-space:nowrap}
th[data-type]{cursor:pointer}
th[data-type]::after{content:' \2195';color:#90a4ae}
th[aria-sort=ascending]::after{content:' \25B2';color:#263238}
th[aria-sort=descending]::after{content:' \25BC';color:#263238}
tr[data-marks]{cursor:pointer}
tr[data-marks]:hover{background:#f1f8ff}
tr.sel{background:#ffebee}
table.facts td:first-child{font-weight:600;background:#f5f5f5}
.finding-error{color:#b71c1c}.finding-warning{color:#8d6e00}
.pages-index a{display:inline-block;margin:0 10px 4px 0;color:#1a4f8a}
.page{content-visibility:auto;contain-intrinsic-size:auto 600px;margin:12px 0;background:#fff;border:1px solid #cfd8dc}
.page h3{margin:0;padding:6px 10px;background:#f5f5f5;border-bottom:1px solid #e0e0e0}
.page .scroll{overflow-x:auto}
.page svg{display:block}
.page:target{outline:3px solid #64b5f6}
section,.page{scroll-margin-top:64px}
.plot svg{max-width:100%;height:auto}
.note{color:#555;font-size:13px}
#marked{position:sticky;top:34px;z-index:1;color:#b71c1c;font-size:13px;min-height:1em}
.cutsets{max-height:70vh;overflow:auto}
#cutset-table{table-layout:fixed;width:100%;max-width:1100px}
#cutset-table th:nth-child(1),#cutset-table th:nth-child(2){width:70px}
#cutset-table th:nth-child(4),#cutset-table th:nth-child(5){width:130px}
#cutset-table td:nth-child(3){overflow-wrap:anywhere}
.cutsets thead th{position:sticky;top:0}
@media print{
  nav,#marked,.noprint{display:none !important}
  body{background:#fff;font-size:10pt}
  header{background:none;color:#000;padding:0 0 6px}
  main{padding:0}
  .page{content-visibility:visible;break-inside:avoid;page-break-inside:avoid;border:none}
  .page .scroll{overflow:visible}
  .page svg{max-width:100%;height:auto}
  .cutsets{max-height:none;overflow:visible}
  .cutsets thead th{position:static}
  h2,h3{break-after:avoid;page-break-after:avoid}
  tr{break-inside:avoid}
  thead{display:table-header-group}
  a{color:inherit;text-decoration:none}
  tr.sel{background:none}
}
)CSS";

std::string esc(const std::string& s) { return xmlText(s); }

// Text for data-k, which the script reads with parseFloat. Infinity must be spelled this way,
// since parseFloat turns "inf" into NaN. 17 significant digits bring back the exact double, so
// values that look equal when rounded still sort correctly: 0.1 is written as 0.10000000000000001.
std::string key(double v) {
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v > 0 ? "Infinity" : "-Infinity";
    char b[40];
    std::snprintf(b, sizeof b, "%.17g", v);
    return b;
}

// A JSON array of strings, for an attribute value.
std::string jsonNames(const std::vector<std::string>& names) {
    // The names A"1 and B become ["A\"1","B"], and no names give []. The result is bare JSON:
    // htmlTable() still escapes it for the attribute, the browser undoes that, and the script
    // parses what is left.
    std::string o = "[";
    for (size_t i = 0; i < names.size(); ++i) {
        o += i ? ",\"" : "\"";
        for (char c : names[i]) {
            // The backslash goes in before the character, so a quote cannot end the JSON string
            // early.
            if (c == '"' || c == '\\') o += '\\';
            o += c;
        }
        o += "\"";
    }
    return o + "]";
}

}  // namespace

// Sorting needs cells in the same order as the columns, because the script uses the index of the
// clicked header to pick the cell in a row.
std::string htmlTable(const std::string& id, const std::vector<HtmlColumn>& columns,
                      const std::vector<HtmlRow>& rows, bool sortable) {
    std::ostringstream o;
    o << "<table id=\"" << esc(id) << "\"><thead><tr>";
    for (const HtmlColumn& c : columns) {
        o << "<th";
        // The script reacts to headers that have data-type, so leaving it out is what makes a
        // table unsortable. The tabindex lets the header take focus for the Enter and Space keys.
        if (sortable) o << " data-type=\"" << (c.numeric ? "num" : "text") << "\" tabindex=\"0\"";
        if (!c.help.empty()) o << " title=\"" << esc(c.help) << "\"";
        o << ">" << esc(c.head) << "</th>";
    }
    o << "</tr></thead><tbody>\n";
    for (const HtmlRow& r : rows) {
        o << "<tr";
        // Rows with names become clickable: the script takes these as the failed events, works out
        // which gates fail with them and highlights both in the diagrams.
        if (!r.marks.empty()) o << " data-marks=\"" << esc(jsonNames(r.marks)) << "\"";
        o << ">";
        for (size_t i = 0; i < r.cells.size(); ++i) {
            // A cell beyond the last column is written as plain text instead of reading past the
            // list.
            bool num = i < columns.size() && columns[i].numeric;
            // The sort key is separate from the shown text, so a cell can display a rounded or
            // formatted number and still sort by its value.
            if (num) o << "<td class=\"n\" data-k=\"" << key(r.cells[i].key) << "\">";
            else o << "<td>";
            o << esc(r.cells[i].text) << "</td>";
        }
        o << "</tr>\n";
    }
    o << "</tbody></table>\n";
    return o.str();
}

// Labels and values are both escaped here, so callers pass plain text.
std::string htmlFacts(const std::vector<std::pair<std::string, std::string>>& facts) {
    std::ostringstream o;
    o << "<table class=\"facts\">";
    for (const auto& [label, value] : facts) o << "<tr><td>" << esc(label) << "</td><td>" << esc(value) << "</td></tr>";
    o << "</table>\n";
    return o.str();
}

// Writes the tree's logic as data for the script's failing(), which evaluates it for the events of
// a clicked row. The keys gates, houses, pages and comments, and the short keys inside them, are
// read by name there and must change on both sides together.
std::string htmlLogic(const Drawing& d) {
    // Started as objects because an unused json value is written as null, and the script's
    // Object.keys would throw on that.
    nlohmann::json gates = nlohmann::json::object(), houses = nlohmann::json::object(), pages = nlohmann::json::object();
    Logic l;
    try {
        // If this throws, l stays as it was constructed and no gates or houses are written. The
        // connectors and comment boxes below come from the pages and are still collected.
        l = logicOfDrawing(d);
    } catch (const UsageError&) {
        // A drawing without a top gate: nothing to mark but the events.
    }
    for (const auto& [name, g] : l.gates) {
        // An explicit array, so a gate without inputs gives [] and the script can still loop over
        // it. Each input is added as a pair such as ["b","PUMP"].
        nlohmann::json in = nlohmann::json::array();
        for (const Ref& r : g.inputs)
            in.push_back({r.type == Ref::Gate ? "g" : r.type == Ref::House ? "h" : "b", r.name});
        // A 2 out of 3 gate becomes o "atleast", k 2 and three pairs in i; with two of its events
        // marked the script counts 2 >= 2 and the gate fails. For "and" and "or" the script
        // ignores k.
        gates[name] = {{"o", g.op == LogicGate::And ? "and" : g.op == LogicGate::Or ? "or" : "atleast"}, {"k", g.k}, {"i", in}};
    }
    for (const auto& [name, kind] : l.eventKind)
        if (kind == "house") {
            // A house event without a record counts as on, which agrees with the script, where
            // anything but false is on.
            auto rec = d.events.find(name);
            houses[name] = rec == d.events.end() || rec->second.houseState();
        }
    // Each reference connector by its name, with the top gate of the page it stands for.
    for (const Page& p : d.pages)
        for (const Symbol& s : p.symbols) {
            // The first four characters of the connector's name are the page id: "PG02-X" leads to
            // page "PG02". Connectors with output 0 or less are passed over.
            const Page* to = s.kind == KConnector && s.output > 0 ? d.page(trimRight(s.name.substr(0, 4))) : nullptr;
            // Pages that are not found or have no top gate get no entry, so their connectors are
            // not marked through this table.
            if (to && !to->topName().empty()) pages[trimRight(s.name)] = to->topName();
        }
    // Each comment box by its name, with the names of the symbols under it.
    nlohmann::json comments = nlohmann::json::object();
    // A symbol lies under a comment box when its output is the box's number on the same page. The
    // first name added turns the new entry into an array; a box with nothing under it gets no
    // entry.
    for (const Page& p : d.pages)
        for (const Symbol& c : p.symbols)
            if (c.kind == KComment)
                for (const Symbol& in : p.symbols)
                    if (in.output == c.number) comments[trimRight(c.name)].push_back(trimRight(in.name));
    // Compact output with UTF-8 left as it is. The replace handler substitutes invalid bytes,
    // where the default would throw and lose the whole report over one badly encoded name.
    std::string text = nlohmann::json{{"gates", gates}, {"houses", houses}, {"pages", pages}, {"comments", comments}}.dump(
        -1, ' ', false, nlohmann::json::error_handler_t::replace);
    // Inside a script element "</" would end it.
    for (size_t at; (at = text.find("</")) != std::string::npos;) text.replace(at, 2, "<\\/");
    // JSON reads "\/" as "/", so the names come back unchanged after parsing. The id is the one
    // the script looks up.
    return "<script type=\"application/json\" id=\"ft-logic\">" + text + "</script>\n";
}

// Links, page blocks and the page to open all get their anchor from pageAnchor(), which keeps them
// in step. The index keeps drawing order even though the top page's block comes first. The shared
// diagram definitions are written once, in an svg of no size ahead of the pages.
std::string htmlPages(const Drawing& d, const DiagramMarks& m) {
    std::ostringstream o;
    o << "<p class=\"pages-index noprint\">";
    for (const Page& p : d.pages)
        o << "<a href=\"#" << pageAnchor(p.id) << "\">" << esc(trimRight(p.id)) << "</a>";
    o << "</p>\n<svg width=\"0\" height=\"0\" style=\"position:absolute\" aria-hidden=\"true\">" << diagramDefs()
      << "</svg>\n";
    // The top page first, the others in drawing order.
    std::vector<const Page*> order;
    // With pages A, B, C and top page B the order is B, A, C. Without a top page the drawing order
    // stands. Pages are compared by address, so the top page is not written twice.
    if (d.topPage()) order.push_back(d.topPage());
    for (const Page& p : d.pages)
        if (&p != d.topPage()) order.push_back(&p);
    for (const Page* pp : order) {
        const Page& p = *pp;
        // A page without a top gate of its own is titled with the drawing's top gate; if that is
        // empty too, the heading is just the page id.
        std::string top = p.topName();
        if (top.empty()) top = d.topGate();
        o << "<div class=\"page\" id=\"" << pageAnchor(p.id) << "\"><h3>Page " << esc(trimRight(p.id));
        if (!top.empty()) o << " \xE2\x80\x94 " << esc(d.displayName(top));
        o << "</h3><div class=\"scroll\">" << pageSvg(d, p, m, SvgMode::Inline) << "</div></div>\n";
    }
    return o.str();
}

// Titles and ids are escaped, but section bodies go in as they are: they must be finished HTML,
// such as the results of the functions above, with their text already escaped.
std::string htmlDocument(const std::string& title, const std::vector<HtmlSection>& sections,
                         const std::string& openPage) {
    std::ostringstream o;
    o << "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
         "<title>" << esc(title) << "</title><style>" << kStyle << diagramStyle() << "</style></head>\n<body";
    // The script jumps to this anchor when the address has no fragment of its own, so a link to a
    // particular page still wins.
    if (!openPage.empty()) o << " data-open=\"#" << pageAnchor(openPage) << "\"";
    o << ">\n<header><h1>" << esc(title) << "</h1></header>\n<nav>";
    // The links use the same escaped ids as the sections below, so two sections with one id would
    // share a target.
    for (const HtmlSection& s : sections) o << "<a href=\"#" << esc(s.id) << "\">" << esc(s.title) << "</a>";
    o << "</nav>\n<main>\n";
    for (const HtmlSection& s : sections)
        o << "<section id=\"" << esc(s.id) << "\"><h2>" << esc(s.title) << "</h2>\n" << s.body << "</section>\n";
    // The script runs as soon as it is read and looks up the logic data at once, so it has to
    // follow the sections. If none of them holds that data, it falls back to empty tables and
    // marks just the events themselves. Its text is inserted unescaped and must not contain a
    // closing script tag.
    o << "</main>\n<script>" << kScript << "</script>\n</body></html>\n";
    return o.str();
}

}  // namespace fth
