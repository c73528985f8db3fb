// Fault-tree diagrams of drawing pages: a tidy top-down layout of a page's
// symbols and its picture as SVG, with marks for a cut set and event values.
#pragma once
#include <array>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "fthost/Model.h"

namespace fth {

// One symbol's place on the page: the box holds its label, its shape and,
// with values, the two value lines (coordinates of the top-left corner).
struct DiagramBox {
    int16_t number = 0;
    int16_t kind = 0;
    double x = 0, y = 0, w = 0, h = 0;
    double labelH = 0;  // height of the label at the top of the box
};

// A connector and the page it leads to: the page it stands for, or, for the
// head of a page, the first page that refers to it.
struct DiagramLink {
    int16_t number = 0;
    std::string page;
};

struct PageDiagram {
    std::string id;
    double width = 0, height = 0;
    std::vector<DiagramBox> boxes;                // in symbol order of the page
    std::vector<std::array<double, 4>> wires;     // line segments x1, y1, x2, y2
    std::vector<DiagramLink> links;               // only links to pages of the drawing
    const DiagramBox* box(int16_t number) const;
};

// Marks laid over the diagrams: symbols drawn highlighted (by drawn name), and
// under each event its unavailability and Fussell-Vesely importance.
struct DiagramMarks {
    std::set<std::string> highlight;
    std::map<std::string, std::pair<double, double>> values;  // q, Fussell-Vesely
    bool showValues = false;
    std::string valueTime;  // the time the values are for, shown in the page heading
};

// The page laid out: every symbol in a box of its own, boxes apart, wires
// between a gate and its inputs; wide rows of events are folded into columns.
PageDiagram layoutPage(const Drawing& d, const Page& p, bool values);

enum class SvgMode {
    Standalone,  // a complete SVG file: XML header, its own styles and shapes
    Inline,      // for an HTML document that holds diagramDefs() once; connectors are links
};
std::string pageSvg(const Drawing& d, const Page& p, const DiagramMarks& m, SvgMode mode);
// Shapes and styles shared by every inline page of a document.
std::string diagramDefs();
std::string diagramStyle();
// Fragment identifier of a page in an HTML document ("page-" and the page id, escaped).
std::string pageAnchor(const std::string& pageId);
// Text escaped for XML; control characters and bytes outside UTF-8 become '?'.
std::string xmlText(const std::string& s);

}  // namespace fth
