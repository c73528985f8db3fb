// Drawing pages as fault-tree diagrams: each symbol in a box of its own, a
// tidy top-down layout of the page's trees, and the picture as SVG.
#include "fthost/Diagram.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <sstream>

namespace fth {

namespace {

// Sizes in SVG units (pixels at 100 %). Names and descriptions are set in a
// monospace font, so that a box's width bounds the characters of a line.
constexpr double kBoxW = 132, kGapX = 20, kGapY = 30, kMargin = 16, kHeading = 34;
// A label is 6 + kNameH + kLineH per description line high; kValuesH leaves room under a shape for
// two lines of values, 12 apart. pageSvg places its texts by the same numbers.
constexpr double kNameH = 16, kLineH = 12, kShapeGap = 4, kValuesH = 28;
// Twenty characters of about 6 px each at the 10 px font come to some 120 of the box's 132.
constexpr int kLineChars = 20, kDescLines = 3, kCommentLines = 6;
constexpr size_t kFoldAt = 7;  // a gate with this many event inputs gets them in columns
constexpr double kRowWidth = 1600;  // inputs wider than this together are set in rows

// Events that carry values: basic and undeveloped ones (a house event is true or false).
bool hasValues(int16_t kind) { return kind == KBasic || kind == KUndeveloped; }

// The heights must agree with the shapes in diagramDefs, since boxes are sized and values placed
// by them. Zero means no shape at all: the gap and the stem are then left out too.
double shapeHeight(int16_t kind) {
    switch (kind) {
    case KComment: return 0;
    case KOr: case KAnd: case KBasic: case KUndeveloped: case KHouse: return 32;
    default: return 30;
    }
}

// The code points of a text, each as its UTF-8 bytes; anything that is not
// printable UTF-8 becomes '?'.
std::vector<std::string> codePoints(const std::string& s) {
    std::vector<std::string> out;
    for (size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        // The lead byte gives the length: 0xC2 shifted right by 5 is 6, so two bytes. A
        // continuation byte standing alone gets 0 and counts as bad.
        int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        bool ok = len > 0 && i + len <= s.size();
        for (int k = 1; ok && k < len; ++k) ok = (static_cast<unsigned char>(s[i + k]) >> 6) == 2;
        if (ok && len == 1 && (c < 32 || c == 127)) ok = false;
        // A bad byte is replaced singly and reading resumes at the next one, so valid text after
        // it is kept. Tabs and line breaks become spaces, which lets wrap() split words there.
        if (!ok) {
            out.push_back(c == '\t' || c == '\n' || c == '\r' ? " " : "?");
            ++i;
        } else {
            out.push_back(s.substr(i, len));
            i += len;
        }
    }
    return out;
}

// Words of `text` in lines of at most `chars` characters, at most `lines`
// lines; a cut text ends in an ellipsis.
std::vector<std::string> wrap(const std::string& text, size_t chars, size_t lines) {
    // Words are kept as lists of code points, so that size() counts characters and not bytes. A
    // space opens a new word only after a non-empty one, which merges runs of spaces.
    std::vector<std::vector<std::string>> words(1);
    for (std::string& cp : codePoints(text)) {
        if (cp == " ") {
            if (!words.back().empty()) words.emplace_back();
        } else {
            words.back().push_back(std::move(cp));
        }
    }
    // Removes the empty word left by a trailing space or by an empty text; an empty text thus
    // gives no lines at all.
    if (words.back().empty()) words.pop_back();
    std::vector<std::vector<std::string>> out;
    bool cut = false;
    for (auto& w : words) {
        for (size_t at = 0; at < w.size();) {
            // A whole word joins the current line if it fits with its space: 12 characters and a
            // word of 7 make 20, a word of 8 starts a new line. The test for at == 0 keeps the
            // rest of a broken word from being joined with a space.
            if (!out.empty() && out.back().size() + 1 + (w.size() - at) <= chars && at == 0) {
                out.back().push_back(" ");
                out.back().insert(out.back().end(), w.begin(), w.end());
                at = w.size();
                continue;
            }
            if (out.size() == lines) { cut = true; break; }
            size_t take = std::min(chars, w.size() - at);
            // The search runs backwards over roughly the last two thirds of the piece, so that a
            // break mark near its start does not leave a stub. With 20 characters it looks at
            // positions 19 down to 7, so a piece has at least 8 characters; without a mark the
            // full 20 are taken.
            if (take < w.size() - at)  // a long word breaks after a hyphen, underscore or dot where it can
                for (size_t j = at + take - 1; j > at + take / 3; --j)
                    if (w[j] == "-" || w[j] == "_" || w[j] == ".") { take = j - at + 1; break; }
            out.emplace_back(w.begin() + at, w.begin() + at + take);
            at += take;
        }
        if (cut) break;
    }
    // A full line gives up its last character for the ellipsis, so it still holds at most `chars`
    // characters.
    if (cut && !out.empty()) {
        auto& last = out.back();
        if (last.size() >= chars) last.resize(chars - 1);
        last.push_back("\xE2\x80\xA6");
    }
    std::vector<std::string> joined;
    for (auto& l : out) {
        std::string s;
        for (auto& c : l) s += c;
        joined.push_back(s);
    }
    return joined;
}

// One decimal, dropped when it is zero: 132 gives "132" and 12.34 gives "12.3".
std::string fmt(double v) {
    char b[32];
    std::snprintf(b, sizeof b, "%.1f", v);
    std::string s = b;
    if (s.size() > 2 && s.compare(s.size() - 2, 2, ".0") == 0) s.resize(s.size() - 2);
    return s;
}

std::string sci(double v) {
    char b[32];
    std::snprintf(b, sizeof b, "%.3E", v);
    return b;
}

// The page a reference connector stands for: the first 4 characters of its name.
std::string referencedPage(const Symbol& s) { return trimRight(s.name.substr(0, std::min<size_t>(4, s.name.size()))); }

// Description lines of a symbol: the gate a page reference stands for, the
// original of a shortened name, the event's record text, a house event's
// state, a comment's text.
std::vector<std::string> descriptionOf(const Drawing& d, const Symbol& s) {
    // layoutPage sizes a label by the number of lines returned here and pageSvg calls this again
    // to write them, so the result must depend on the drawing and the symbol alone.
    if (s.kind == KComment) return wrap(s.text, kLineChars, kCommentLines);
    std::string text;
    auto alias = d.aliases.find(trimRight(s.name));
    if (alias != d.aliases.end()) text = alias->second;
    auto rec = d.events.find(trimRight(s.name));
    if (rec != d.events.end() && !rec->second.description.empty())
        text += (text.empty() ? "" : " - ") + rec->second.description;
    std::vector<std::string> lines = wrap(text, kLineChars, kDescLines);
    // A connector with an output is a reference to another page; one without is not given this
    // line.
    if (s.kind == KConnector && s.output > 0) {
        // A reference names the gate it stands for: the top of its page.
        const Page* to = d.page(referencedPage(s));
        std::string gate = to ? trimRight(to->topName()) : "";
        if (!gate.empty() && gate != trimRight(s.name)) {
            // The added line takes the place of the last description line when all three are used,
            // which keeps the label within its height limit.
            if (lines.size() == kDescLines) lines.pop_back();
            lines.insert(lines.begin(), "= " + d.displayName(gate));
        }
    }
    if (s.kind == KHouse) {
        // A house event without a record counts as true.
        bool state = rec == d.events.end() || rec->second.houseState();
        if (lines.size() == kDescLines) lines.pop_back();
        lines.push_back(state ? "state: true" : "state: false");
    }
    return lines;
}

// The heading line of a page, and the width it needs (13 px bold sans: at most 8 px a character).
std::string headingOf(const Drawing& d, const Page& p, const std::string& valueTime) {
    std::string h = "Page " + trimRight(p.id);
    std::vector<std::string> title = wrap(d.title, 60, 1);
    if (!title.empty()) h += " \xC2\xB7 " + title[0];
    if (!valueTime.empty()) h += " \xC2\xB7 q and Fussell-Vesely at t = " + valueTime;
    return h;
}

// Layout knows whether values are shown but not the text of their time, so ten digits hold its
// place. "Page 0001" alone has 9 characters and needs 32 + 72 = 104.
double headingWidth(const Drawing& d, const Page& p, bool values) {
    return 2 * kMargin + 8.0 * static_cast<double>(codePoints(headingOf(d, p, values ? "0000000000" : "")).size());
}

// `s` points into the page's symbols, so the page must outlive the node. `kids` are indexes into
// the layout's nodes; x and y end up as the top left corner of the box, y being set before the
// node is placed and x at the very end.
struct Node {
    const Symbol* s = nullptr;
    std::vector<int> kids;
    std::vector<std::string> lines;
    double labelH = 0, h = 0, x = 0, y = 0;
};

struct Rect {
    double x0, y0, x1, y1;
};

// A laid-out part of a page, x relative to its anchor: where its nodes sit,
// the rectangles nothing else may come near (boxes and wires), its wires,
// and the points at its top that hang from the parent's bus.
struct Part {
    std::vector<std::pair<int, double>> pos;
    std::vector<Rect> rects;
    std::vector<std::array<double, 4>> wires;
    std::vector<double> tops;
    // Moves x alone. The y values in a part are final page coordinates from the start, which is
    // why a part that is to sit at another height has to be laid out again.
    void shift(double dx) {
        for (auto& p : pos) p.second += dx;
        for (auto& r : rects) { r.x0 += dx; r.x1 += dx; }
        for (auto& w : wires) { w[0] += dx; w[2] += dx; }
        for (double& t : tops) t += dx;
    }
    void add(const Part& o) {
        pos.insert(pos.end(), o.pos.begin(), o.pos.end());
        rects.insert(rects.end(), o.rects.begin(), o.rects.end());
        wires.insert(wires.end(), o.wires.begin(), o.wires.end());
        tops.insert(tops.end(), o.tops.begin(), o.tops.end());
    }
};

// Minus infinity, so that the first real value wins in std::max; its negative does the same for
// std::min.
constexpr double kNone = -std::numeric_limits<double>::infinity();

// The smallest shift of `b` that keeps it right of `a` by the gap wherever
// their rectangles share a height (kNone when they never do).
double shiftRightOf(const Part& a, const Part& b) {
    // Heights that merely touch do not count as shared. Two plain boxes level with each other and
    // both centred on 0 need 66 + 20 + 66 = 152, one box width plus the gap.
    double need = kNone;
    for (const Rect& p : a.rects)
        for (const Rect& q : b.rects)
            if (p.y0 < q.y1 && q.y0 < p.y1) need = std::max(need, p.x1 + kGapX - q.x0);
    return need;
}

// Offsets of parts set side by side as closely as their outlines allow: the
// mean of packing from the left and from the right, which spaces small parts
// evenly between large ones and keeps every pair apart (the constraints are linear).
std::vector<double> pack(const std::vector<Part>& parts) {
    // Needs at least one part, since the first and the last are read at once. The first offset
    // returned is 0 and the offsets do not decrease.
    size_t n = parts.size();
    std::vector<double> left(n, 0), right(n, 0);
    Part acc = parts[0];
    for (size_t i = 1; i < n; ++i) {
        Part p = parts[i];
        // Each part is tested against everything placed so far and not just its neighbour, because
        // a deep part can reach out underneath a shallow one next to it.
        left[i] = std::max(left[i - 1], shiftRightOf(acc, p));
        p.shift(left[i]);
        acc.add(p);
    }
    acc = parts[n - 1];
    for (size_t i = n - 1; i-- > 0;) {
        // Shift of part i to the left of what is placed: mirror of shiftRightOf.
        double need = kNone;
        for (const Rect& q : parts[i].rects)
            for (const Rect& pr : acc.rects)
                if (pr.y0 < q.y1 && q.y0 < pr.y1) need = std::max(need, q.x1 + kGapX - pr.x0);
        // Offsets run from 0 at the last part down to negative values. Taking the minimum with the
        // next part's offset keeps the anchors in input order even where no heights are shared.
        right[i] = std::min(right[i + 1], need == kNone ? right[i + 1] : -need);
        Part p = parts[i];
        p.shift(right[i]);
        acc.add(p);
    }
    // Subtracting right[0] makes both packings start at 0 before they are averaged. Three equal
    // boxes give 0, 152, 304 from the left and -304, -152, 0 from the right, so the mean is 0,
    // 152, 304 again.
    for (size_t i = 0; i < n; ++i) left[i] = (left[i] + right[i] - right[0]) / 2;
    return left;
}

// The constructor does the whole layout: it makes one node per symbol, links the nodes into trees,
// places each tree recursively, packs the trees side by side and turns relative positions into
// page coordinates. The other methods work on the shared nodes_ and build parts relative to an
// anchor at x = 0.
class PageLayout {
public:
    PageLayout(const Drawing& d, const Page& p, bool values) : d_(d) {
        std::map<int16_t, int> index;
        for (const Symbol& s : p.symbols) {
            // Nodes stand in the order of the page's symbols, and so do the boxes made from them;
            // pageSvg pairs the two by index. When two symbols have the same number, the later one
            // receives the inputs.
            index[s.number] = static_cast<int>(nodes_.size());
            Node n;
            n.s = &s;
            n.lines = descriptionOf(d, s);
            n.labelH = 6 + kNameH + kLineH * static_cast<double>(n.lines.size());
            double sh = shapeHeight(s.kind);
            // A basic event with one description line and values is 34 + 4 + 32 + 28 = 98 high,
            // where 34 is the label: 6 + 16 + 12.
            n.h = n.labelH + (sh > 0 ? kShapeGap + sh : 0) + (values && hasValues(s.kind) ? kValuesH : 0);
            nodes_.push_back(n);
        }
        // The parent stays -1, which makes the symbol a root, when it has no output, when its
        // output is not on this page or when it names itself.
        std::vector<int> parent(nodes_.size(), -1);
        for (size_t i = 0; i < nodes_.size(); ++i) {
            auto it = index.find(nodes_[i].s->output);
            if (nodes_[i].s->output > 0 && it != index.end() && it->second != static_cast<int>(i)) parent[i] = it->second;
        }
        // Trees from the symbols without an output; a cycle of outputs is cut
        // where it is first met, at the symbol of the lowest number.
        std::vector<char> seen(nodes_.size(), 0);
        std::vector<int> roots;
        // Collects everything below a root with a stack of its own. Marking a node as it is added
        // gives it one place in one tree, so a cycle cannot close and the recursion in place()
        // comes to an end.
        auto grow = [&](int root) {
            std::vector<int> stack{root};
            seen[root] = 1;
            while (!stack.empty()) {
                int n = stack.back();
                stack.pop_back();
                for (size_t k = 0; k < nodes_.size(); ++k)
                    if (parent[k] == n && !seen[k]) {
                        seen[k] = 1;
                        nodes_[n].kids.push_back(static_cast<int>(k));
                        stack.push_back(static_cast<int>(k));
                    }
            }
        };
        for (size_t i = 0; i < nodes_.size(); ++i)
            if (parent[i] < 0) { roots.push_back(static_cast<int>(i)); grow(static_cast<int>(i)); }
        // What is still unseen has a parent but no root above it, so its outputs lead into a
        // cycle. The first such symbol is made a root to get it drawn at all.
        for (size_t i = 0; i < nodes_.size(); ++i)
            if (!seen[i]) { roots.push_back(static_cast<int>(i)); grow(static_cast<int>(i)); }
        for (Node& n : nodes_) std::sort(n.kids.begin(), n.kids.end());

        Part all;
        if (!roots.empty()) {
            std::vector<Part> parts;
            for (int r : roots) {
                // place() reads the node's y, so it has to be set before the call; all trees start
                // level, under the heading.
                nodes_[r].y = kMargin + kHeading;
                parts.push_back(place(r));
            }
            std::vector<double> off = pack(parts);
            for (size_t i = 0; i < parts.size(); ++i) {
                parts[i].shift(off[i]);
                all.add(parts[i]);
            }
        }
        // A page without symbols keeps these values and comes out as just its heading, 16 + 34 +
        // 16 = 66 high.
        double minX = 0, maxX = 0, maxY = kMargin + kHeading;
        bool first = true;
        for (const Rect& r : all.rects) {
            minX = first ? r.x0 : std::min(minX, r.x0);
            maxX = first ? r.x1 : std::max(maxX, r.x1);
            maxY = std::max(maxY, r.y1);
            first = false;
        }
        // Puts the leftmost rectangle on the margin. The positions in `all` are box centres, hence
        // the half box width taken off below.
        double dx = kMargin - minX;
        for (auto& [n, x] : all.pos) nodes_[n].x = x + dx - kBoxW / 2;
        out_.id = p.id;
        out_.width = std::max(maxX - minX + 2 * kMargin, headingWidth(d, p, values));
        out_.height = maxY + kMargin;
        for (const Node& n : nodes_)
            out_.boxes.push_back(DiagramBox{n.s->number, n.s->kind, n.x, n.y, kBoxW, n.h, n.labelH});
        for (auto w : all.wires) {
            w[0] += dx;
            w[2] += dx;
            out_.wires.push_back(w);
        }
        // A reference links to the page it names, a connector without an output back to the first
        // page that refers to this one. No link is made when that page is not in the drawing.
        for (const Symbol& s : p.symbols) {
            if (s.kind != KConnector) continue;
            bool reference = s.output > 0;
            std::string target = reference ? referencedPage(s) : referringPage(p.id);
            if (!target.empty() && d.page(target)) out_.links.push_back(DiagramLink{s.number, d.page(target)->id});
        }
    }

    // Moves the diagram out, so it can be taken once per layout.
    PageDiagram result() { return std::move(out_); }
    const std::vector<Node>& nodes() const { return nodes_; }

private:
    // The first page with a connector into page `id`, in page order.
    std::string referringPage(const std::string& id) const {
        for (const Page& q : d_.pages)
            for (const Symbol& s : q.symbols)
                if (s.kind == KConnector && s.output > 0 && referencedPage(s) == trimRight(id)) return q.id;
        return "";
    }

    // The anchor of a part is the centre of its top box, so the rectangle runs from -66 to 66. The
    // node's y must already be set.
    Part leaf(int n) {
        Part me;
        me.pos = {{n, 0}};
        me.rects = {{-kBoxW / 2, nodes_[n].y, kBoxW / 2, nodes_[n].y + nodes_[n].h}};
        me.tops = {0};
        return me;
    }

    // Many events under one gate, in rows of 4 (6 from 17 on) columns: the first
    // row hangs from the gate's bus, the others from a trunk between the
    // middle columns.
    Part fold(const std::vector<int>& leaves, double top) {
        size_t n = leaves.size(), cols = n <= 16 ? 4 : 6;
        Part me;
        // Until a second row is there, the lowest bus is the one the parent draws, half a gap
        // above the first row.
        double rowTop = top, lastBus = top - kGapY / 2;
        for (size_t r = 0; r * cols < n; ++r) {
            double rowH = 0, lo = 0, hi = 0;
            for (size_t c = 0; c < cols && r * cols + c < n; ++c) {
                int k = leaves[r * cols + c];
                // Four columns sit at -228, -76, 76 and 228. The number of columns must stay even:
                // it leaves a 20 wide gap around x = 0 for the trunk.
                double x = (static_cast<double>(c) - (cols - 1) / 2.0) * (kBoxW + kGapX);
                nodes_[k].y = rowTop;
                Part l = leaf(k);
                l.shift(x);
                // The tops of the first row are handed to the caller, which draws their wires;
                // further rows get theirs here, with a bus of their own.
                if (r == 0) me.tops.push_back(x);
                else {
                    me.wires.push_back({x, rowTop - kGapY / 2, x, rowTop});
                    l.tops.clear();
                }
                // lo and hi start at 0, so the bus of a short row still reaches the trunk: a last
                // row with one event runs from -228 to 0.
                lo = std::min(lo, x);
                hi = std::max(hi, x);
                rowH = std::max(rowH, nodes_[k].h);
                // The tops needed were noted above; clearing them keeps add() from listing them a
                // second time.
                l.tops.clear();
                me.add(l);
            }
            if (r > 0) {
                double bus = rowTop - kGapY / 2;
                me.wires.push_back({lo, bus, hi, bus});
                me.rects.push_back({lo - 1, bus - 1, hi + 1, bus + 1});
                lastBus = bus;
            }
            rowTop += rowH + kGapY;
        }
        me.wires.push_back({0, top - kGapY / 2, 0, lastBus});
        // Reserves the strip of the trunk, so that packing keeps other parts off it.
        me.rects.push_back({-1, top, 1, lastBus});
        return me;
    }

    // Reingold-Tilford in its general form: the parts under a node packed by
    // their outlines (boxes of any height), the node centred over its first and last.
    Part place(int n) {
        // Expects the node's y to be set and returns the part under it with the node centred on x
        // = 0. The reference stays valid through the recursion because nodes_ does not grow once
        // placing has begun.
        Node& node = nodes_[n];
        if (node.kids.empty()) return leaf(n);
        double bottom = node.y + node.h, childTop = bottom + kGapY, bus = bottom + kGapY / 2;
        // What counts here is having no inputs on this page, not the kind: a connector or an empty
        // gate is folded along with the events.
        std::vector<int> events;
        for (int k : node.kids)
            if (nodes_[k].kids.empty()) events.push_back(k);
        bool folded = events.size() >= kFoldAt;
        // Each input (or the folded events) laid out under a given top.
        std::vector<std::function<Part(double)>> units;
        for (int k : node.kids) {
            if (folded && nodes_[k].kids.empty()) {
                // The folded block stands where the first of its events stood; the others are
                // skipped.
                if (k == events.front()) units.push_back([this, events](double top) { return fold(events, top); });
                continue;
            }
            units.push_back([this, k](double top) {
                nodes_[k].y = top;
                return place(k);
            });
        }
        std::vector<Part> parts;
        for (auto& u : units) parts.push_back(u(childTop));
        std::vector<double> off = pack(parts);
        Part me;
        // A single input cannot be divided into rows, however wide it is.
        if (units.size() > 1 && extent(parts, off) > kRowWidth) {
            wrapRows(me, units, parts, bottom, childTop);
        } else {
            // The node is centred between the anchors of its first and last input, not over the
            // whole outline: offsets 0, 152, 304 become -152, 0, 152.
            double centre = (off.front() + off.back()) / 2;
            for (size_t i = 0; i < parts.size(); ++i) {
                parts[i].shift(off[i] - centre);
                me.add(parts[i]);
            }
            // Starting at 0 makes the bus reach the wire coming down from the gate even if the
            // tops were all on one side.
            double lo = 0, hi = 0;
            for (double t : me.tops) {
                lo = std::min(lo, t);
                hi = std::max(hi, t);
                me.wires.push_back({t, bus, t, childTop});
            }
            me.wires.push_back({0, bottom, 0, bus});
            me.wires.push_back({lo, bus, hi, bus});
            // Blocks the full band between the gate and its inputs, so that no neighbouring part
            // is packed into the wiring.
            me.rects.push_back({lo - 1, bottom, hi + 1, childTop});
        }
        me.rects.push_back({-kBoxW / 2, node.y, kBoxW / 2, bottom});
        me.pos.push_back({n, 0});
        // Replaces the tops of the inputs, which are wired by now; a parent is to connect to this
        // node alone.
        me.tops = {0};
        return me;
    }

    static double extent(const std::vector<Part>& parts, const std::vector<double>& off) {
        double lo = 0, hi = 0;
        bool first = true;
        for (size_t i = 0; i < parts.size(); ++i)
            for (const Rect& r : parts[i].rects) {
                lo = first ? r.x0 + off[i] : std::min(lo, r.x0 + off[i]);
                hi = first ? r.x1 + off[i] : std::max(hi, r.x1 + off[i]);
                first = false;
            }
        return hi - lo;
    }

    // Inputs too wide for one row: rows of inputs under a trunk from the gate,
    // each row's inputs split into a left and a right group with the trunk
    // between them, each row hanging from a bus of its own.
    void wrapRows(Part& me, std::vector<std::function<Part(double)>>& units, std::vector<Part>& parts, double bottom,
                  double childTop) {
        // Widths are measured on the first layout and stay good for later rows, as another top
        // changes y alone.
        std::vector<double> width;
        for (const Part& p : parts) width.push_back(extent({p}, {0.0}));
        std::vector<std::vector<size_t>> rows(1);
        double used = 0;
        for (size_t i = 0; i < units.size(); ++i) {
            // An input wider than the limit still gets a row, because a break needs a row that is
            // not empty. Widths 700, 700 and 400 give a first row of 700 + 20 + 700 = 1420; adding
            // the third would make 1840, so it opens the second.
            if (!rows.back().empty() && used + kGapX + width[i] > kRowWidth) {
                rows.emplace_back();
                used = 0;
            }
            used += (rows.back().empty() ? 0 : kGapX) + width[i];
            rows.back().push_back(i);
        }
        double top = childTop, lastBus = childTop - kGapY / 2;
        for (size_t r = 0; r < rows.size(); ++r) {
            std::vector<Part> row;
            // The first row can use the parts already laid out, as its top is childTop. Calling
            // the function for the others also overwrites the y of their nodes with the new
            // height.
            for (size_t i : rows[r]) row.push_back(r == 0 ? parts[i] : units[i](top));
            // The split nearest to half the row's width.
            double total = 0, run = 0;
            for (size_t i : rows[r]) total += width[i];
            // `run` is the width left of position k. For widths 300, 500, 400 the differences at k
            // = 1, 2, 3 are 600, 400 and 1200, so the split falls after the second. A row of one
            // input keeps split 0 and goes right of the trunk.
            size_t split = 0;
            double best = total;
            for (size_t k = 0; k <= row.size(); ++k) {
                if (std::abs(2 * run - total) < best) { best = std::abs(2 * run - total); split = k; }
                if (k < row.size()) run += width[rows[r][k]];
            }
            auto group = [&](size_t from, size_t to, bool left) {
                if (from >= to) return;
                std::vector<Part> g(row.begin() + static_cast<long>(from), row.begin() + static_cast<long>(to));
                std::vector<double> off = pack(g);
                double edge = left ? kNone : -kNone;
                for (size_t i = 0; i < g.size(); ++i)
                    for (const Rect& q : g[i].rects) edge = left ? std::max(edge, q.x1 + off[i]) : std::min(edge, q.x0 + off[i]);
                // The left group ends at -10 and the right one begins at 10, which leaves the
                // usual gap with the trunk in its middle.
                double dx = left ? -kGapX / 2 - edge : kGapX / 2 - edge;
                for (size_t i = 0; i < g.size(); ++i) {
                    g[i].shift(off[i] + dx);
                    me.add(g[i]);
                }
            };
            // me.tops collects the tops of all rows; remembering its size lets this row wire just
            // its own.
            size_t before = me.tops.size();
            group(0, split, true);
            group(split, row.size(), false);
            double busY = top - kGapY / 2, lo = 0, hi = 0, rowBottom = top;
            for (size_t t = before; t < me.tops.size(); ++t) {
                lo = std::min(lo, me.tops[t]);
                hi = std::max(hi, me.tops[t]);
                me.wires.push_back({me.tops[t], busY, me.tops[t], top});
            }
            me.wires.push_back({lo, busY, hi, busY});
            me.rects.push_back({lo - 1, busY - 1, hi + 1, top});
            // The next row starts below the deepest rectangle of this one, so its bus, 15 above
            // that row, crosses nothing here.
            for (const Part& p : row)
                for (const Rect& q : p.rects) rowBottom = std::max(rowBottom, q.y1);
            lastBus = busY;
            top = rowBottom + kGapY;
        }
        // One trunk from the gate down to the last bus; it meets the bus of each row at x = 0, and
        // the rectangle keeps later packing away from it.
        me.wires.push_back({0, bottom, 0, lastBus});
        me.rects.push_back({-1, bottom, 1, lastBus});
    }

    const Drawing& d_;
    std::vector<Node> nodes_;
    PageDiagram out_;
};

// The names must match the ids in diagramDefs. A comment's empty name is not used, since its shape
// height is 0.
const char* shapeId(const Symbol& s) {
    switch (s.kind) {
    case KOr: return "ftd-or";
    case KAnd: return "ftd-and";
    case KBasic: return "ftd-basic";
    case KUndeveloped: return "ftd-undev";
    case KHouse: return "ftd-house";
    case KConnector: return "ftd-conn";
    case KComment: return "";
    default: return "ftd-other";
    }
}

// An OR with k above 1 is a k-out-of-n gate and gets a class of its own, though it shares the OR
// shape.
const char* kindClass(const Symbol& s) {
    switch (s.kind) {
    case KOr: return s.k > 1 ? "k-kofn" : "k-or";
    case KAnd: return "k-and";
    case KBasic: return "k-basic";
    case KUndeveloped: return "k-undeveloped";
    case KHouse: return "k-house";
    case KConnector: return "k-connector";
    case KComment: return "k-comment";
    default: return "k-other";
    }
}

}  // namespace

// Gives the first box with that number, or null. The pointer goes into `boxes` and is lost when
// that vector changes.
const DiagramBox* PageDiagram::box(int16_t number) const {
    for (const DiagramBox& b : boxes)
        if (b.number == number) return &b;
    return nullptr;
}

// Passing through codePoints first also replaces control characters and broken UTF-8, which an XML
// reader would reject. Apostrophes are kept: the attributes written here are in double quotes.
std::string xmlText(const std::string& s) {
    std::string o;
    for (const std::string& cp : codePoints(s)) {
        if (cp == "&") o += "&amp;";
        else if (cp == "<") o += "&lt;";
        else if (cp == ">") o += "&gt;";
        else if (cp == "\"") o += "&quot;";
        else o += cp;
    }
    return o;
}

// A byte other than a letter, digit, hyphen or underscore is written as a dot and two hex digits,
// so "A 1" gives "page-A.201". The dot itself becomes ".2E", which keeps anchors of different ids
// apart.
std::string pageAnchor(const std::string& pageId) {
    std::string o = "page-";
    for (unsigned char c : trimRight(pageId)) {
        if (std::isalnum(c) || c == '-' || c == '_') o += static_cast<char>(c);
        else {
            char b[8];
            std::snprintf(b, sizeof b, ".%02X", c);
            o += b;
        }
    }
    return o;
}

// `values` must match the showValues used for drawing, since it decides whether boxes leave room
// for the value lines.
PageDiagram layoutPage(const Drawing& d, const Page& p, bool values) { return PageLayout(d, p, values).result(); }

// The highlight rules come after those for comments and connectors: they have the same weight in
// CSS, so the later one wins.
std::string diagramStyle() {
    return ".ftd text{font-family:'DejaVu Sans Mono','Liberation Mono',Menlo,Consolas,monospace;fill:#111}"
           ".ftd .nm{font-size:11px;font-weight:bold}.ftd .ds{font-size:10px}"
           ".ftd .hd{font-family:sans-serif;font-size:13px;font-weight:bold}"
           ".ftd .lbl{fill:#fff;stroke:#333;stroke-width:1}"
           ".ftd .k-comment .lbl{fill:#fffbe6;stroke:#998;stroke-dasharray:4 2}"
           ".ftd .shp{fill:#fff;stroke:#222;stroke-width:1.5}"
           ".ftd .k-connector .shp{fill:#e8f1fb}.ftd a .shp{fill:#cfe3f8}"
           ".ftd .wire{stroke:#555;stroke-width:1.2;fill:none}"
           ".ftd .stem{stroke:#222;stroke-width:1.2}"
           ".ftd .kn{font-size:10px;font-weight:bold}.ftd .pg{font-size:9px}"
           ".ftd .val{font-size:10px;fill:#0d47a1}"
           ".ftd .hl .lbl{fill:#ffebee;stroke:#c62828;stroke-width:2.5}"
           ".ftd .hl .shp{stroke:#c62828;stroke-width:2.5;fill:#ffcdd2}"
           ".ftd a{cursor:pointer}";
}

// Each shape is drawn with its top at y = 0 and its middle at x = 0, so that a use element placed
// at the box centre needs no further offset.
std::string diagramDefs() {
    return "<defs>"
           "<path id=\"ftd-or\" d=\"M-18,32 C-18,18 -10,6 0,0 C10,6 18,18 18,32 C8,25 -8,25 -18,32 Z\"/>"
           "<path id=\"ftd-and\" d=\"M-17,32 V16 A17,16 0 0 1 17,16 V32 Z\"/>"
           "<circle id=\"ftd-basic\" cx=\"0\" cy=\"16\" r=\"15\"/>"
           "<path id=\"ftd-undev\" d=\"M0,0 L22,16 L0,32 L-22,16 Z\"/>"
           "<path id=\"ftd-house\" d=\"M-16,32 V11 L0,0 L16,11 V32 Z\"/>"
           "<path id=\"ftd-conn\" d=\"M0,0 L19,30 L-19,30 Z\"/>"
           "<rect id=\"ftd-other\" x=\"-16\" y=\"0\" width=\"32\" height=\"30\"/>"
           "</defs>";
}

// Lays the page out, then writes wires before symbols, so that boxes and shapes cover the line
// ends. In Inline mode the style and the shape definitions are not written; the surrounding
// document has to supply diagramStyle and diagramDefs.
std::string pageSvg(const Drawing& d, const Page& p, const DiagramMarks& m, SvgMode mode) {
    PageDiagram pd = layoutPage(d, p, m.showValues);
    std::ostringstream o;
    if (mode == SvgMode::Standalone) o << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    bool alone = mode == SvgMode::Standalone;
    // Standalone files also carry xlink:href, for viewers older than SVG 2.
    o << "<svg xmlns=\"http://www.w3.org/2000/svg\"" << (alone ? " xmlns:xlink=\"http://www.w3.org/1999/xlink\"" : "")
      << " class=\"ftd\" width=\"" << fmt(pd.width) << "\" height=\""
      << fmt(pd.height) << "\" viewBox=\"0 0 " << fmt(pd.width) << " " << fmt(pd.height) << "\" data-page=\""
      << xmlText(trimRight(p.id)) << "\" role=\"img\" aria-label=\"page " << xmlText(trimRight(p.id)) << "\">\n";
    if (mode == SvgMode::Standalone)
        o << "<style>" << diagramStyle() << "</style>\n" << diagramDefs() << "\n"
          << "<rect width=\"100%\" height=\"100%\" fill=\"#fff\"/>\n";
    std::string heading = headingOf(d, p, m.showValues ? m.valueTime : "");
    o << "<text class=\"hd\" x=\"" << kMargin << "\" y=\"" << kMargin + 12 << "\">" << xmlText(heading) << "</text>\n";
    for (const auto& w : pd.wires)
        o << "<line class=\"wire\" x1=\"" << fmt(w[0]) << "\" y1=\"" << fmt(w[1]) << "\" x2=\"" << fmt(w[2])
          << "\" y2=\"" << fmt(w[3]) << "\"/>\n";
    // Counts the inputs per gate number, for the "k/n" label: k = 2 with three inputs on the page
    // reads "2/3".
    std::map<int16_t, int> inputs;
    for (const Symbol& s : p.symbols) inputs[s.output]++;
    for (size_t i = 0; i < p.symbols.size(); ++i) {
        const Symbol& s = p.symbols[i];
        // Works by index because the layout makes its boxes in symbol order.
        const DiagramBox& b = pd.boxes[i];
        std::string name = trimRight(s.name);
        std::string link;
        for (const DiagramLink& l : pd.links)
            if (l.number == s.number) link = l.page;
        // Anchors point at other pages within the same document, so a standalone picture gets no
        // link; its tooltip still names the page.
        bool linked = mode == SvgMode::Inline && !link.empty();
        if (linked)
            o << "<a href=\"#" << pageAnchor(link) << "\" data-page=\"" << xmlText(trimRight(link)) << "\">";
        o << "<g class=\"sym " << kindClass(s) << (m.highlight.count(name) ? " hl" : "") << "\" data-name=\""
          << xmlText(name) << "\" data-n=\"" << s.number << "\">";
        std::vector<std::string> lines = descriptionOf(d, s);
        std::string tip = name;
        for (const std::string& l : lines) tip += "\n" + l;
        if (s.kind == KConnector && !link.empty()) tip += "\n(page " + trimRight(link) + ")";
        o << "<title>" << xmlText(tip) << "</title>";
        double cx = b.x + b.w / 2;
        o << "<rect class=\"lbl\" x=\"" << fmt(b.x) << "\" y=\"" << fmt(b.y) << "\" width=\"" << fmt(b.w)
          << "\" height=\"" << fmt(b.labelH) << "\"/>";
        o << "<text class=\"nm\" x=\"" << fmt(cx) << "\" y=\"" << fmt(b.y + 16) << "\" text-anchor=\"middle\">"
          << xmlText(name) << "</text>";
        // Baselines go down by 12 from the name's at 16. With two lines the last is at 40 in a
        // label 46 high.
        for (size_t k = 0; k < lines.size(); ++k)
            o << "<text class=\"ds\" x=\"" << fmt(cx) << "\" y=\"" << fmt(b.y + 16 + kLineH * (k + 1))
              << "\" text-anchor=\"middle\">" << xmlText(lines[k]) << "</text>";
        double sh = shapeHeight(s.kind);
        if (sh > 0) {
            double sy = b.y + b.labelH + kShapeGap;
            o << "<line class=\"stem\" x1=\"" << fmt(cx) << "\" y1=\"" << fmt(b.y + b.labelH) << "\" x2=\"" << fmt(cx)
              << "\" y2=\"" << fmt(sy) << "\"/>";
            o << "<use class=\"shp\" href=\"#" << shapeId(s) << "\"";
            if (alone) o << " xlink:href=\"#" << shapeId(s) << "\"";
            o << " x=\"" << fmt(cx) << "\" y=\"" << fmt(sy) << "\"/>";
            if (s.kind == KOr && s.k > 1)
                o << "<text class=\"kn\" x=\"" << fmt(cx) << "\" y=\"" << fmt(sy + 24) << "\" text-anchor=\"middle\">"
                  << s.k << "/" << inputs[s.number] << "</text>";
            // A reference shows the page it leads to, a connector without an output the page it is
            // on.
            if (s.kind == KConnector)
                o << "<text class=\"pg\" x=\"" << fmt(cx) << "\" y=\"" << fmt(sy + 26) << "\" text-anchor=\"middle\">"
                  << xmlText(s.output > 0 ? referencedPage(s) : trimRight(p.id)) << "</text>";
            // A kind without a shape of its own is drawn as a rectangle with its number inside.
            if (s.kind != KOr && s.kind != KAnd && s.kind != KBasic && s.kind != KUndeveloped && s.kind != KHouse &&
                s.kind != KConnector)
                o << "<text class=\"kn\" x=\"" << fmt(cx) << "\" y=\"" << fmt(sy + 19) << "\" text-anchor=\"middle\">"
                  << s.kind << "</text>";
            // The pair holds q first and the Fussell-Vesely value second. An event without values,
            // or with NaN for one of them, shows a dash there. The two baselines, 12 and 24 below
            // the shape, lie within the 28 reserved by kValuesH.
            if (m.showValues && hasValues(s.kind)) {
                auto v = m.values.find(name);
                double vy = sy + sh + 12;
                bool have = v != m.values.end();
                std::string q = have && !std::isnan(v->second.first) ? sci(v->second.first) : "-";
                std::string fv = have && !std::isnan(v->second.second) ? sci(v->second.second) : "-";
                o << "<text class=\"val\" x=\"" << fmt(cx) << "\" y=\"" << fmt(vy) << "\" text-anchor=\"middle\">q  "
                  << q << "</text><text class=\"val\" x=\"" << fmt(cx) << "\" y=\"" << fmt(vy + 12)
                  << "\" text-anchor=\"middle\">FV " << fv << "</text>";
            }
        }
        o << "</g>";
        if (linked) o << "</a>";
        o << "\n";
    }
    o << "</svg>\n";
    return o.str();
}

}  // namespace fth
