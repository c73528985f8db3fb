// Line plots as PNG: a small raster with a 5x7 pixel font, written as an
// uncompressed (stored) zlib stream, so that no image library is needed.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "fthost/Output.h"
#include "PlotAxes.h"

namespace fth {

namespace {

// Draws line plots into an RGB pixel buffer and returns them as the bytes of a PNG. pngPlot takes
// the data range and ticks from plot::axes, maps values to pixels through it, and paints on a
// white Raster. Later pixels overwrite earlier ones, so the order of the calls is the layering:
// title and grid, then the frame, then the curves with their dots and names. encode then wraps the
// finished buffer in PNG chunks and adds the checksums a reader verifies.
struct Glyph {
    char c;
    const char* rows[7];
};

// Upper-case letters, digits and the punctuation of numbers and labels.
const Glyph kFont[] = {
    {'0', {" ### ", "#   #", "#  ##", "# # #", "##  #", "#   #", " ### "}},
    {'1', {"  #  ", " ##  ", "  #  ", "  #  ", "  #  ", "  #  ", " ### "}},
    {'2', {" ### ", "#   #", "    #", "   # ", "  #  ", " #   ", "#####"}},
    {'3', {"#####", "   # ", "  #  ", "   # ", "    #", "#   #", " ### "}},
    {'4', {"   # ", "  ## ", " # # ", "#  # ", "#####", "   # ", "   # "}},
    {'5', {"#####", "#    ", "#### ", "    #", "    #", "#   #", " ### "}},
    {'6', {"  ## ", " #   ", "#    ", "#### ", "#   #", "#   #", " ### "}},
    {'7', {"#####", "    #", "   # ", "  #  ", " #   ", " #   ", " #   "}},
    {'8', {" ### ", "#   #", "#   #", " ### ", "#   #", "#   #", " ### "}},
    {'9', {" ### ", "#   #", "#   #", " ####", "    #", "   # ", " ##  "}},
    {'A', {" ### ", "#   #", "#   #", "#####", "#   #", "#   #", "#   #"}},
    {'B', {"#### ", "#   #", "#   #", "#### ", "#   #", "#   #", "#### "}},
    {'C', {" ### ", "#   #", "#    ", "#    ", "#    ", "#   #", " ### "}},
    {'D', {"#### ", "#   #", "#   #", "#   #", "#   #", "#   #", "#### "}},
    {'E', {"#####", "#    ", "#    ", "#### ", "#    ", "#    ", "#####"}},
    {'F', {"#####", "#    ", "#    ", "#### ", "#    ", "#    ", "#    "}},
    {'G', {" ### ", "#   #", "#    ", "# ###", "#   #", "#   #", " ####"}},
    {'H', {"#   #", "#   #", "#   #", "#####", "#   #", "#   #", "#   #"}},
    {'I', {" ### ", "  #  ", "  #  ", "  #  ", "  #  ", "  #  ", " ### "}},
    {'J', {"  ###", "   # ", "   # ", "   # ", "   # ", "#  # ", " ##  "}},
    {'K', {"#   #", "#  # ", "# #  ", "##   ", "# #  ", "#  # ", "#   #"}},
    {'L', {"#    ", "#    ", "#    ", "#    ", "#    ", "#    ", "#####"}},
    {'M', {"#   #", "## ##", "# # #", "# # #", "#   #", "#   #", "#   #"}},
    {'N', {"#   #", "#   #", "##  #", "# # #", "#  ##", "#   #", "#   #"}},
    {'O', {" ### ", "#   #", "#   #", "#   #", "#   #", "#   #", " ### "}},
    {'P', {"#### ", "#   #", "#   #", "#### ", "#    ", "#    ", "#    "}},
    {'Q', {" ### ", "#   #", "#   #", "#   #", "# # #", "#  # ", " ## #"}},
    {'R', {"#### ", "#   #", "#   #", "#### ", "# #  ", "#  # ", "#   #"}},
    {'S', {" ####", "#    ", "#    ", " ### ", "    #", "    #", "#### "}},
    {'T', {"#####", "  #  ", "  #  ", "  #  ", "  #  ", "  #  ", "  #  "}},
    {'U', {"#   #", "#   #", "#   #", "#   #", "#   #", "#   #", " ### "}},
    {'V', {"#   #", "#   #", "#   #", "#   #", "#   #", " # # ", "  #  "}},
    {'W', {"#   #", "#   #", "#   #", "# # #", "# # #", "# # #", " # # "}},
    {'X', {"#   #", "#   #", " # # ", "  #  ", " # # ", "#   #", "#   #"}},
    {'Y', {"#   #", "#   #", " # # ", "  #  ", "  #  ", "  #  ", "  #  "}},
    {'Z', {"#####", "    #", "   # ", "  #  ", " #   ", "#    ", "#####"}},
    {'.', {"     ", "     ", "     ", "     ", "     ", " ##  ", " ##  "}},
    {',', {"     ", "     ", "     ", "     ", " ##  ", "  #  ", " #   "}},
    {':', {"     ", " ##  ", " ##  ", "     ", " ##  ", " ##  ", "     "}},
    {'-', {"     ", "     ", "     ", "#####", "     ", "     ", "     "}},
    {'+', {"     ", "  #  ", "  #  ", "#####", "  #  ", "  #  ", "     "}},
    {'(', {"   # ", "  #  ", " #   ", " #   ", " #   ", "  #  ", "   # "}},
    {')', {" #   ", "  #  ", "   # ", "   # ", "   # ", "  #  ", " #   "}},
    {'/', {"     ", "    #", "   # ", "  #  ", " #   ", "#    ", "     "}},
    {'=', {"     ", "     ", "#####", "     ", "#####", "     ", "     "}},
    {'_', {"     ", "     ", "     ", "     ", "     ", "     ", "#####"}},
};

// Lower-case letters share the upper-case shapes. The cast to unsigned char is needed because
// toupper is undefined for negative char values, which bytes above 127 can be. Callers must handle
// the null result.
const Glyph* glyph(char c) {
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (const Glyph& g : kFont)
        if (g.c == c) return &g;
    return nullptr;  // drawn as a blank
}

// Pixels lie row by row from the top, three bytes each in the order red, green, blue, and start
// white. In an 800 wide raster pixel (10, 2) begins at byte (2 * 800 + 10) * 3 = 4830. encode
// copies whole rows, so this layout must match the PNG colour type it declares.
struct Raster {
    int w, h;
    std::vector<uint8_t> px;
    Raster(int w_, int h_) : w(w_), h(h_), px(static_cast<size_t>(w_) * h_ * 3, 255) {}
    // Points outside the raster are ignored, which lets line, dot and text run over an edge
    // without checks of their own.
    void set(int x, int y, uint32_t rgb) {
        if (x < 0 || y < 0 || x >= w || y >= h) return;
        uint8_t* p = &px[(static_cast<size_t>(y) * w + x) * 3];
        p[0] = rgb >> 16; p[1] = (rgb >> 8) & 255; p[2] = rgb & 255;
    }
    // Samples the segment at n + 1 evenly spaced points. n exceeds the longer extent, so
    // neighbouring samples are at most one pixel apart and leave no gap; from (0, 0) to (10, 4) n
    // is 11. The added 1 also keeps n above zero when both ends coincide. Thickness grows right
    // and down from each sample, not around it.
    void line(double x0, double y0, double x1, double y1, uint32_t rgb, int thick) {
        int n = static_cast<int>(std::max(std::fabs(x1 - x0), std::fabs(y1 - y0))) + 1;
        for (int i = 0; i <= n; ++i) {
            double x = x0 + (x1 - x0) * i / n, y = y0 + (y1 - y0) * i / n;
            for (int dx = 0; dx < thick; ++dx)
                for (int dy = 0; dy < thick; ++dy) set(static_cast<int>(std::lround(x)) + dx, static_cast<int>(std::lround(y)) + dy, rgb);
        }
    }
    // A filled disc of radius 3 around the rounded centre: offset (2, 2) gives 8 and is painted,
    // (3, 1) gives 10 and is not.
    void dot(double cx, double cy, uint32_t rgb) {
        for (int dx = -3; dx <= 3; ++dx)
            for (int dy = -3; dy <= 3; ++dy)
                if (dx * dx + dy * dy <= 9) set(static_cast<int>(std::lround(cx)) + dx, static_cast<int>(std::lround(cy)) + dy, rgb);
    }
    // Text of 5x7 glyphs at `scale`, left edge at x (anchor: 0 left, 1 centre, 2 right), top at y.
    void text(double x, double y, const std::string& s, int scale, int anchor, uint32_t rgb) {
        // Each byte of the string takes a cell of 6 columns, 5 for the glyph and 1 as a gap. At
        // scale 2 "100" is 36 pixels wide, so anchor 2 starts it 36 pixels left of x.
        int width = static_cast<int>(s.size()) * 6 * scale;
        int left = static_cast<int>(x) - (anchor == 1 ? width / 2 : anchor == 2 ? width : 0);
        for (size_t i = 0; i < s.size(); ++i) {
            const Glyph* g = glyph(s[i]);
            // The position comes from i, so a skipped character still leaves its cell empty.
            if (!g) continue;
            for (int r = 0; r < 7; ++r)
                for (int c = 0; c < 5; ++c)
                    if (g->rows[r][c] == '#')
                        for (int a = 0; a < scale; ++a)
                            for (int b = 0; b < scale; ++b)
                                set(left + static_cast<int>(i) * 6 * scale + c * scale + a, static_cast<int>(y) + r * scale + b, rgb);
        }
    }
};

// The reflected CRC-32 that PNG prescribes, one bit at a time. The mask 0 - (crc & 1) is all ones
// when the low bit is set and zero otherwise, so the polynomial is applied without a branch.
uint32_t crc32(const uint8_t* p, size_t n, uint32_t crc = 0) {
    crc = ~crc;
    for (size_t i = 0; i < n; ++i) {
        crc ^= p[i];
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Most significant byte first, as PNG fields and the zlib checksum require: 800 is written as 00
// 00 03 20.
void put32(std::string& o, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) o += static_cast<char>((v >> s) & 255);
}

// The length counts the data alone, while the CRC covers type and data. `type` must have four
// characters, since exactly four are read.
void chunk(std::string& o, const char* type, const std::string& data) {
    put32(o, static_cast<uint32_t>(data.size()));
    std::string body = std::string(type, 4) + data;
    o += body;
    put32(o, crc32(reinterpret_cast<const uint8_t*>(body.data()), body.size()));
}

std::string encode(const Raster& r) {
    // Scan lines with filter byte 0, in stored deflate blocks of at most 65535 bytes.
    std::string raw;
    // A row becomes 1 + 3 * w bytes. For 800 by 500 that is 2401 * 500 = 1200500 bytes, which fill
    // 18 full blocks and a last one of 20870.
    for (int y = 0; y < r.h; ++y) {
        raw += '\0';
        raw.append(reinterpret_cast<const char*>(&r.px[static_cast<size_t>(y) * r.w * 3]), static_cast<size_t>(r.w) * 3);
    }
    // The two-byte zlib header; read as one big-endian number it must be a multiple of 31.
    std::string z = "\x78\x01";
    // A block is a final-block flag, the length and its complement, both low byte first, then the
    // bytes. The last block of 20870 bytes (0x5186) starts 01 86 51 79 AE. Testing pos == 0 gives
    // even empty input its one final block.
    for (size_t pos = 0; pos < raw.size() || pos == 0; pos += 65535) {
        size_t n = std::min<size_t>(65535, raw.size() - pos);
        bool last = pos + n >= raw.size();
        z += static_cast<char>(last ? 1 : 0);
        z += static_cast<char>(n & 255);
        z += static_cast<char>(n >> 8);
        z += static_cast<char>(~n & 255);
        z += static_cast<char>((~n >> 8) & 255);
        z.append(raw, pos, n);
        if (last) break;
    }
    // Adler-32 over the raw bytes, without the block headers. Reducing at each step keeps both
    // sums below 65521, so they fit the two 16-bit halves.
    uint32_t a = 1, b = 0;
    for (unsigned char c : raw) { a = (a + c) % 65521; b = (b + a) % 65521; }
    put32(z, (b << 16) | a);
    std::string o = "\x89PNG\r\n\x1a\n";
    std::string ihdr;
    put32(ihdr, static_cast<uint32_t>(r.w));
    put32(ihdr, static_cast<uint32_t>(r.h));
    // The explicit length is needed because the data holds zero bytes; a plain literal would end
    // after two.
    ihdr += std::string("\x08\x02\x00\x00\x00", 5);  // 8-bit RGB, no interlace
    chunk(o, "IHDR", ihdr);
    chunk(o, "IDAT", z);
    chunk(o, "IEND", "");
    return o;
}

}  // namespace

std::string pngPlot(const std::string& title, const std::string& xLabel, const std::string& yLabel,
                    const std::vector<Series>& series) {
    const int W = 800, H = 500;
    // The margins leave a plot area from x 110 to 770 and y 60 to 430. Pixel y grows downwards,
    // and ax.py turns the values over.
    const double L = 110, R = 30, T = 60, B = 70;
    const plot::Axes ax = plot::axes(series, {W, H, L, R, T, B});
    auto px = [&](double x) { return ax.px(x); };
    auto py = [&](double y) { return ax.py(y); };
    Raster r(W, H);
    const uint32_t grid = 0xdddddd, black = 0x000000;
    r.text(W / 2.0, 18, title, 2, 1, black);
    for (double t : ax.xt) {
        r.line(px(t), T, px(t), H - B, grid, 1);
        r.text(px(t), H - B + 10, plot::tickLabel(t), 2, 1, black);
    }
    for (double t : ax.yt) {
        r.line(L, py(t), W - R, py(t), grid, 1);
        // Text at scale 2 is 14 pixels high, so starting 7 above the grid line centres the label
        // on it.
        r.text(L - 8, py(t) - 7, plot::tickLabel(t), 2, 2, black);
    }
    r.line(L, T, W - R, T, black, 1);
    r.line(L, H - B, W - R, H - B, black, 1);
    r.line(L, T, L, H - B, black, 1);
    r.line(W - R, T, W - R, H - B, black, 1);
    r.text((L + W - R) / 2, H - 30, xLabel, 2, 1, black);
    r.text(8, T - 22, yLabel, 2, 0, black);
    const uint32_t colours[] = {0x1f77b4, 0xd62728, 0x2ca02c, 0x9467bd};
    for (size_t k = 0; k < series.size(); ++k) {
        const Series& s = series[k];
        uint32_t c = colours[k % 4];
        // Each series needs as many y as x values. A single point has no segment and shows as a
        // dot only; colours repeat from the fifth series on.
        for (size_t i = 1; i < s.x.size(); ++i) r.line(px(s.x[i - 1]), py(s.y[i - 1]), px(s.x[i]), py(s.y[i]), c, 2);
        for (size_t i = 0; i < s.x.size(); ++i) r.dot(px(s.x[i]), py(s.y[i]), c);
        r.text(L + 10, T + 10 + 20 * k, s.name, 2, 0, c);
    }
    return encode(r);
}

}  // namespace fth
