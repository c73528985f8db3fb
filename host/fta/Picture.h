// Pictures in the formats fta writes: SVG as drawn, and PNG and PDF rendered
// from that SVG by librsvg through cairo (with the system's fonts).
#pragma once
#include <string>
#include <vector>

#include "fthost/Model.h"
#include "fthost/Output.h"

namespace fta {

enum class Picture { Svg, Png, Pdf, Other };

// The format a file name asks for, by its extension (any case).
Picture pictureOf(const std::string& file);
// Whether this fta renders PNG and PDF (built with librsvg and cairo).
bool canRender();
// What to install when it does not.
const char* renderPackages();
// An error of use unless `file` names a picture fta can write (.svg, and
// .png or .pdf when it renders); `option` names it in the message.
void checkPicture(const std::string& file, const std::string& option);
// One SVG picture as PNG, at `scale` pixels per SVG unit.
std::string pngOfSvg(const std::string& svg, double scale = 2);
// SVG pictures as the pages of one PDF document, each page its picture's
// size (one SVG unit a point). Throws fta::Exit when a picture is broken.
std::string pdfOfSvgs(const std::vector<std::string>& pages);
// Plain text in pages of SVG for a PDF: A4, monospaced, long lines folded.
std::vector<std::string> textPages(const std::string& title, const std::string& text);
// The report as PDF: its facts and the cut set listing as text, then every
// page of the drawing as a diagram.
std::string pdfReport(const fth::RtfDoc& doc, const fth::Drawing& d);

}  // namespace fta
