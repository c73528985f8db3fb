// Documents and pictures made from analysis results: the RTF report around
// the engine's fragments, plain text from fragments, SVG curves and CSV.
#pragma once
#include <string>
#include <vector>

namespace fth {

struct RtfDoc {
    std::string title;
    std::vector<std::pair<std::string, std::string>> facts;  // label, value lines above the listing
    std::vector<std::string> fragments;                      // the engine's report texts, in order
    std::vector<std::pair<std::string, std::string>> aliases; // drawn name, original name
};
// A complete RTF document: header, font table, facts, the fragments in order.
std::string rtfDocument(const RtfDoc& doc);
// Escapes a plain text for RTF (backslash, braces, bytes above 127).
std::string rtfEscape(const std::string& s);
// The fragments as plain text: line breaks, braces and bold groups resolved.
std::string rtfToText(const std::vector<std::string>& fragments);

struct Series {
    std::string name;
    std::vector<double> x, y;
};
// A line plot as SVG (axes, ticks, grid, legend).
std::string svgPlot(const std::string& title, const std::string& xLabel, const std::string& yLabel,
                    const std::vector<Series>& series);
// CSV of columns: header then rows (values with 7 significant digits).
std::string csvTable(const std::vector<std::string>& header, const std::vector<std::vector<double>>& columns);
// One CSV field: a number with 7 significant digits ("inf" when infinite), or
// a text, quoted when it holds a comma, a quote or a line break.
std::string csvNumber(double v);
std::string csvText(const std::string& s);

}  // namespace fth
