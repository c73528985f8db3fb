// RTF report document, plain-text rendering of report fragments, SVG line
// plots and CSV tables.
#include "fthost/Output.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <sstream>

#include "PlotAxes.h"

namespace fth {

// Turns results into text formats held in strings: an RTF document, plain text taken back out of
// RTF fragments, an SVG plot and CSV. Each format has its own escaping, applied to plain text as
// it is inserted, while report fragments are already RTF and get only a light repair. The
// functions keep no state between calls and write no files. The plot takes its scales and ticks
// from the shared axes code, then emits elements from back to front.
std::string rtfEscape(const std::string& s) {
    std::string o;
    // Unsigned, so that bytes from 128 up pass the >= 128 test and print as two hex digits: byte
    // 0xE9 becomes \'e9.
    for (unsigned char c : s) {
        if (c == '\\' || c == '{' || c == '}') { o += '\\'; o += static_cast<char>(c); }
        else if (c == '\n') o += "\\line ";
        else if (c == '\t') o += "\\tab ";
        else if (c >= 128) { char b[8]; std::snprintf(b, sizeof b, "\\'%02x", c); o += b; }
        else o += static_cast<char>(c);
    }
    return o;
}

// Title, facts and aliases are escaped here. Fragments go in unescaped, so their braces must
// balance or the groups around them would close in the wrong place.
std::string rtfDocument(const RtfDoc& doc) {
    std::string o = "{\\rtf1\\ansi\\ansicpg1252\\deff0"
                    "{\\fonttbl{\\f0\\fswiss\\fcharset0 Arial;}{\\f1\\fmodern\\fcharset0 Courier New;}}\n"
                    "\\paperw11906\\paperh16838\\margl1134\\margr1134\\margt1134\\margb1134\n"
                    "\\f0\\fs20\n";
    o += "{\\pard\\sb0\\sa120\\fs32\\b " + rtfEscape(doc.title) + "\\par}\n";
    for (const auto& [label, value] : doc.facts)
        o += "{\\pard\\sa40 {\\b " + rtfEscape(label) + ":} " + rtfEscape(value) + "\\par}\n";
    // This group stays open across all fragments, which thus share one paragraph setting until it
    // is closed after the loop.
    o += "{\\pard\\sa120\\par}\n{\\pard ";
    for (const std::string& f : doc.fragments) {
        // The fragments are rich text already; only bytes above 127 need
        // escapes, and the short tab mark "\t" becomes the control word \tab.
        for (size_t i = 0; i < f.size(); ++i) {
            unsigned char c = static_cast<unsigned char>(f[i]);
            if (c >= 128) { char b[8]; std::snprintf(b, sizeof b, "\\'%02x", c); o += b; }
            else if (c == '\t') o += "\\tab ";
            else if (c == '\\' && i + 1 < f.size() && f[i + 1] == 't' &&
                     (i + 2 >= f.size() || !std::isalpha(static_cast<unsigned char>(f[i + 2])))) {
                // Reached only when no letter follows the t: "\t1" becomes a tab and "1", while
                // "\tab" or "\tx" falls through and is copied.
                o += "\\tab ";
                ++i;
            } else if (c == '\\' && i + 1 < f.size()) {
                // Taking both characters keeps an escaped backslash whole. In "\\t" the second
                // backslash would otherwise be read as the start of a tab mark.
                o += f.substr(i, 2);  // a control symbol or the start of a word, as it is
                ++i;
            } else {
                o += static_cast<char>(c);
            }
        }
        o += "\n";
    }
    o += "\\par}\n";
    if (!doc.aliases.empty()) {
        o += "{\\pard\\sb240\\sa60\\b Names shortened for the engine\\par}\n";
        for (const auto& [drawn, orig] : doc.aliases)
            o += "{\\pard\\li360 " + rtfEscape(drawn) + " = " + rtfEscape(orig) + "\\par}\n";
    }
    o += "}\n";
    return o;
}

// Keeps the text and drops the formatting: line and tab words become characters, other control
// words vanish. The fragments are joined first, so a control word split between two of them is
// still read whole.
std::string rtfToText(const std::vector<std::string>& fragments) {
    std::string all;
    for (const std::string& f : fragments) all += f;
    std::string o;
    for (size_t i = 0; i < all.size(); ++i) {
        char c = all[i];
        if (c == '\\') {
            if (i + 1 < all.size() && (all[i + 1] == '{' || all[i + 1] == '}' || all[i + 1] == '\\')) {
                o += all[++i];
                continue;
            }
            // A control word is the run of letters after the backslash, and one blank after it
            // belongs to the word. "\b Top" gives the word "b" and leaves "Top".
            size_t j = i + 1;
            while (j < all.size() && std::isalpha(static_cast<unsigned char>(all[j]))) ++j;
            std::string word = all.substr(i + 1, j - i - 1);
            if (j < all.size() && all[j] == ' ') ++j;
            if (word == "line" || word == "par") o += '\n';
            else if (word == "tab" || word == "t") o += '\t';
            // The loop's own increment then lands on j, the first character not yet used.
            i = j - 1;
            continue;
        }
        if (c == '{' || c == '}') {
            // group braces of bold pieces: drop them and the blank that follows
            if (i + 1 < all.size() && all[i + 1] == ' ') ++i;
            continue;
        }
        o += c;
    }
    // Trailing blanks of each line.
    std::string out, line;
    std::istringstream in(o);
    // Every line gets a newline back, including a last one that had none; empty input stays empty.
    while (std::getline(in, line)) {
        while (!line.empty() && line.back() == ' ') line.pop_back();
        out += line + "\n";
    }
    return out;
}

namespace {

// Quotes are left alone because the results are placed only between tags, never inside an
// attribute.
std::string xmlEsc(const std::string& s) {
    std::string o;
    for (char c : s) {
        if (c == '&') o += "&amp;"; else if (c == '<') o += "&lt;"; else if (c == '>') o += "&gt;"; else o += c;
    }
    return o;
}

}  // namespace

// Each series needs at least as many y values as x values, since the loops run over x and index
// both.
std::string svgPlot(const std::string& title, const std::string& xLabel, const std::string& yLabel,
                    const std::vector<Series>& series) {
    // The legend stands between the title and the frame, one line a curve,
    // so that it never covers a curve.
    const double W = 720, H = 450, L = 90, R = 30, B = 60;
    // The top margin grows by 16 a curve. Two curves give 82, with legend baselines at 46 and 62,
    // so the last one stays 20 above the frame.
    const double T = 50 + 16.0 * static_cast<double>(series.size());
    const plot::Axes ax = plot::axes(series, {W, H, L, R, T, B});
    auto px = [&](double x) { return ax.px(x); };
    auto py = [&](double y) { return ax.py(y); };
    std::ostringstream o;
    o << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << W << "\" height=\"" << H
      << "\" viewBox=\"0 0 " << W << " " << H << "\" font-family=\"sans-serif\" font-size=\"12\">\n";
    o << "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
    o << "<text x=\"" << W / 2 << "\" y=\"28\" text-anchor=\"middle\" font-size=\"16\">" << xmlEsc(title) << "</text>\n";
    // Grid lines come before the frame and the curves because SVG paints later elements over
    // earlier ones.
    for (double t : ax.xt) {
        double x = px(t);
        o << "<line x1=\"" << x << "\" y1=\"" << T << "\" x2=\"" << x << "\" y2=\"" << H - B
          << "\" stroke=\"#ddd\"/>\n<text x=\"" << x << "\" y=\"" << H - B + 18
          << "\" text-anchor=\"middle\">" << plot::tickLabel(t) << "</text>\n";
    }
    for (double t : ax.yt) {
        double y = py(t);
        // SVG y grows downwards; the 4 added to the label's baseline centres the text roughly on
        // its grid line.
        o << "<line x1=\"" << L << "\" y1=\"" << y << "\" x2=\"" << W - R << "\" y2=\"" << y
          << "\" stroke=\"#ddd\"/>\n<text x=\"" << L - 8 << "\" y=\"" << y + 4
          << "\" text-anchor=\"end\">" << plot::tickLabel(t) << "</text>\n";
    }
    o << "<rect x=\"" << L << "\" y=\"" << T << "\" width=\"" << W - L - R << "\" height=\"" << H - T - B
      << "\" fill=\"none\" stroke=\"black\"/>\n";
    o << "<text x=\"" << (L + W - R) / 2 << "\" y=\"" << H - 15 << "\" text-anchor=\"middle\">" << xmlEsc(xLabel) << "</text>\n";
    // The origin is moved first and then turned, so the label is centred on the frame's height and
    // reads upwards.
    o << "<text transform=\"translate(20," << (T + H - B) / 2 << ") rotate(-90)\" text-anchor=\"middle\">"
      << xmlEsc(yLabel) << "</text>\n";
    const char* colours[] = {"#1f77b4", "#d62728", "#2ca02c", "#9467bd"};
    for (size_t k = 0; k < series.size(); ++k) {
        const Series& s = series[k];
        // Colours repeat after four curves: the fifth has the first one's colour.
        const char* c = colours[k % 4];
        o << "<polyline fill=\"none\" stroke=\"" << c << "\" stroke-width=\"2\" points=\"";
        for (size_t i = 0; i < s.x.size(); ++i) o << px(s.x[i]) << "," << py(s.y[i]) << " ";
        o << "\"/>\n";
        // The dots mark the computed points, and keep a series of a single point visible, for
        // which the polyline draws no line.
        for (size_t i = 0; i < s.x.size(); ++i)
            o << "<circle cx=\"" << px(s.x[i]) << "\" cy=\"" << py(s.y[i]) << "\" r=\"3\" fill=\"" << c << "\"/>\n";
        const double ly = 46 + 16.0 * static_cast<double>(k);
        o << "<line x1=\"" << L << "\" y1=\"" << ly - 4 << "\" x2=\"" << L + 24 << "\" y2=\"" << ly - 4 << "\" stroke=\"" << c
          << "\" stroke-width=\"2\"/>\n<text x=\"" << L + 30 << "\" y=\"" << ly << "\" fill=\"" << c << "\">" << xmlEsc(s.name)
          << "</text>\n";
    }
    o << "</svg>\n";
    return o.str();
}

// The first column sets the number of rows, so the others must be at least as long. Header cells
// are written as given; text that needs quoting must have been through csvText already.
std::string csvTable(const std::vector<std::string>& header, const std::vector<std::vector<double>>& columns) {
    std::string o;
    for (size_t i = 0; i < header.size(); ++i) {
        if (i) o += ',';
        o += header[i];
    }
    o += "\n";
    size_t rows = columns.empty() ? 0 : columns[0].size();
    for (size_t r = 0; r < rows; ++r) {
        for (size_t c = 0; c < columns.size(); ++c) {
            if (c) o += ',';
            o += csvNumber(columns[c][r]);
        }
        o += "\n";
    }
    return o;
}

// Seven significant digits, with an exponent for very small or large values: 0.000012345678 is
// written 1.234568e-05.
std::string csvNumber(double v) {
    char b[32];
    std::snprintf(b, sizeof b, "%.7g", v);
    return b;
}

// Quotes a cell only if it holds a comma, a quote or a line break, and doubles the quotes inside:
// a"b becomes "a""b".
std::string csvText(const std::string& s) {
    if (s.find_first_of(",\"\r\n") == std::string::npos) return s;
    std::string o = "\"";
    for (char c : s) o += c == '"' ? std::string("\"\"") : std::string(1, c);
    return o + "\"";
}

}  // namespace fth
