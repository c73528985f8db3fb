// PNG and PDF from the SVG that fta draws: librsvg lays the SVG out with
// pango's fonts and cairo writes the file. Without librsvg at build time
// only SVG is written, and PNG or PDF is an error of use naming the packages.
#include "Picture.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <sstream>

#include "Session.h"
#include "fthost/Diagram.h"

#if FTA_HAVE_RSVG
#include <cairo-pdf.h>
#include <cairo.h>
#include <librsvg/rsvg.h>
#endif

#if defined(__SANITIZE_ADDRESS__)
// Builds with AddressSanitizer: the font stack under librsvg keeps caches for
// the life of the process, which LeakSanitizer would report at exit.
extern "C" const char* __lsan_default_suppressions() {
    // LeakSanitizer drops a leak when one of these patterns matches a frame of its allocation
    // stack, so leaks from fta's own code outside these libraries are still reported.
    return "leak:libfontconfig.so\nleak:libpango\nleak:libglib-2.0.so\nleak:libgobject-2.0.so\nleak:libgio-2.0.so\n"
           "leak:librsvg-2.so\nleak:libcairo.so\nleak:libharfbuzz.so\nleak:libfreetype.so\n";
}
#endif

namespace fta {

Picture pictureOf(const std::string& file) {
    // extension() takes the part from the last dot on, dot included: "tree.v2.PDF" gives ".PDF". A
    // name without a dot gives an empty string and so Other.
    std::string e = std::filesystem::path(file).extension().string();
    // tolower is undefined for negative values, so the characters are taken as unsigned char.
    std::transform(e.begin(), e.end(), e.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return e == ".svg" ? Picture::Svg : e == ".png" ? Picture::Png : e == ".pdf" ? Picture::Pdf : Picture::Other;
}

const char* renderPackages() { return "librsvg2-dev and libcairo2-dev"; }

void checkPicture(const std::string& file, const std::string& option) {
    Picture kind = pictureOf(file);
    if (kind == Picture::Other)
        throw Exit{kUsage, option + " " + file + ": expected a picture file ending in .svg, .png or .pdf"};
    if (kind != Picture::Svg && !canRender())
        throw Exit{kUsage, option + " " + file + ": PNG and PDF need fta built with librsvg (" + renderPackages() +
                               "); .svg works without"};
}

#if FTA_HAVE_RSVG

bool canRender() { return true; }

namespace {

// Cairo's write callback. It may be called many times for one picture, so each block is added to
// the std::string that the caller passed as closure.
cairo_status_t append(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

// An SVG parsed, with its size in SVG units.
struct Svg {
    RsvgHandle* handle = nullptr;
    double w = 0, h = 0;
    // If the constructor throws, the destructor does not run, so a handle that was already created
    // has to be released here by hand.
    explicit Svg(const std::string& text) {
        GError* err = nullptr;
        handle = rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(text.data()), text.size(), &err);
        if (!handle) {
            // The message is copied first, since g_error_free releases the text that err points
            // to.
            std::string what = err ? err->message : "unreadable";
            if (err) g_error_free(err);
            throw Exit{kFailed, "the picture could not be rendered: " + what};
        }
        // At 72 dpi one pixel equals one point, so sizes given in physical units come out right on
        // a PDF page.
        rsvg_handle_set_dpi(handle, 72);
        if (!rsvg_handle_get_intrinsic_size_in_pixels(handle, &w, &h) || w <= 0 || h <= 0) {
            g_object_unref(handle);
            throw Exit{kFailed, "the picture could not be rendered: it has no size"};
        }
    }
    ~Svg() { g_object_unref(handle); }
    // A copy would hold the same handle, and both destructors would release it.
    Svg(const Svg&) = delete;
    Svg& operator=(const Svg&) = delete;

    void render(cairo_t* cr) const {
        // The picture is drawn at its own size. Any enlargement comes from the transformation the
        // caller has set on cr.
        RsvgRectangle viewport{0, 0, w, h};
        GError* err = nullptr;
        bool ok = rsvg_handle_render_document(handle, cr, &viewport, &err);
        std::string what = err ? err->message : "";
        if (err) g_error_free(err);
        if (!ok) throw Exit{kFailed, "the picture could not be rendered: " + what};
    }
};

}  // namespace

std::string pngOfSvg(const std::string& text, double scale) {
    Svg svg(text);
    // Adding 0.5 rounds to the nearest pixel: 100.4 units at scale 2 give 200.8 and so 201 pixels.
    int w = static_cast<int>(svg.w * scale + 0.5), h = static_cast<int>(svg.h * scale + 0.5);
    if (w > 32767 || h > 32767) {
        // cairo's largest image: the picture is scaled down to fit.
        double s = 32767 / std::max(svg.w, svg.h);
        // A 20000 by 5000 picture at scale 2 would be 40000 wide, so the scale drops to 32767 /
        // 20000 = 1.63835 and the height to 8191. The sizes are truncated here so that rounding
        // cannot push them over the limit again.
        scale = std::min(scale, s);
        w = static_cast<int>(svg.w * scale);
        h = static_cast<int>(svg.h * scale);
    }
    // A very small picture can come out as 0 pixels; at least one is kept in each direction.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, std::max(w, 1), std::max(h, 1));
    cairo_t* cr = cairo_create(surface);
    std::string png;
    try {
        // A new ARGB32 surface is transparent, so it is painted white before the drawing goes on
        // top.
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        cairo_scale(cr, scale, scale);
        svg.render(cr);
    } catch (...) {
        // Cairo objects have no destructors, so both are released before the exception from render
        // goes on.
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
        throw;
    }
    cairo_destroy(cr);
    // Cairo reports failure through an object's status rather than a null pointer, so a surface
    // that could not be created also shows up here as an error status.
    cairo_status_t st = cairo_surface_write_to_png_stream(surface, append, &png);
    cairo_surface_destroy(surface);
    if (st != CAIRO_STATUS_SUCCESS) throw Exit{kFailed, std::string("PNG: ") + cairo_status_to_string(st)};
    return png;
}

std::string pdfOfSvgs(const std::vector<std::string>& pages) {
    std::string pdf;
    // The surface writes into pdf through append until it is finished, so pdf must outlive it. The
    // size given here is replaced for each page below.
    cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(append, &pdf, 595, 842);
    cairo_t* cr = cairo_create(surface);
    try {
        for (const std::string& page : pages) {
            Svg svg(page);
            // The size has to be set before anything is drawn on the page. cairo_show_page then
            // closes the page and starts the next one.
            cairo_pdf_surface_set_size(surface, svg.w, svg.h);
            svg.render(cr);
            cairo_show_page(cr);
        }
    } catch (...) {
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
        throw;
    }
    cairo_destroy(cr);
    // Finishing writes the rest of the document into pdf. The status is read afterwards, so a
    // failure in that last step is seen too, and before the surface is destroyed.
    cairo_surface_finish(surface);
    cairo_status_t st = cairo_surface_status(surface);
    cairo_surface_destroy(surface);
    if (st != CAIRO_STATUS_SUCCESS) throw Exit{kFailed, std::string("PDF: ") + cairo_status_to_string(st)};
    return pdf;
}

#else

// Without librsvg the same functions exist and throw, so callers need no conditional code;
// checkPicture uses canRender to refuse such a name early.
bool canRender() { return false; }

std::string pngOfSvg(const std::string&, double) {
    throw Exit{kUsage, std::string("PNG needs fta built with librsvg (") + renderPackages() + ")"};
}

std::string pdfOfSvgs(const std::vector<std::string>&) {
    throw Exit{kUsage, std::string("PDF needs fta built with librsvg (") + renderPackages() + ")"};
}

#endif

std::vector<std::string> textPages(const std::string& title, const std::string& text) {
    // A4 in points; 10-point monospaced lines of at most 90 characters.
    const double W = 595, H = 842, margin = 48, lineH = 12.5;
    const size_t perLine = 90;
    // (842 - 96 - 30) / 12.5 = 57.28, so 57 lines fit below the title.
    const int perPage = static_cast<int>((H - 2 * margin - 30) / lineH);
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) {
        if (!l.empty() && l.back() == '\r') l.pop_back();
        // The body runs at least once, so an empty source line still gives an empty printed line.
        do {
            // Fold at the last blank before the limit, else at the limit.
            size_t cut = l.size() <= perLine ? l.size() : l.rfind(' ', perLine);
            if (cut == std::string::npos || cut == 0) cut = std::min(l.size(), perLine);
            lines.push_back(l.substr(0, cut));
            l = l.size() > cut ? "    " + l.substr(cut + (l[cut] == ' ' ? 1 : 0)) : "";
        } while (!l.empty());
    }
    std::vector<std::string> pages;
    // The second condition gives an empty text one page, with just the title and the page number.
    for (size_t first = 0; first < lines.size() || pages.empty(); first += perPage) {
        std::ostringstream o;
        o << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << W << "\" height=\"" << H << "\" viewBox=\"0 0 " << W
          << " " << H << "\">\n<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
        o << "<text x=\"" << margin << "\" y=\"" << margin << "\" font-family=\"sans-serif\" font-size=\"14\" "
          << "font-weight=\"bold\">" << fth::xmlText(title) << "</text>\n";
        // The page is not yet in pages, so its number is the current size plus one.
        o << "<text x=\"" << W - margin << "\" y=\"" << H - margin / 2 << "\" font-family=\"sans-serif\" font-size=\"9\" "
          << "text-anchor=\"end\">" << pages.size() + 1 << "</text>\n";
        // xml:space="preserve" keeps runs of blanks, on which the indentation and the columns of
        // the listing depend.
        o << "<g font-family=\"DejaVu Sans Mono, monospace\" font-size=\"10\" xml:space=\"preserve\">\n";
        for (size_t i = first; i < std::min(lines.size(), first + perPage); ++i)
            o << "<text x=\"" << margin << "\" y=\"" << margin + 30 + lineH * static_cast<double>(i - first) << "\">"
              << fth::xmlText(lines[i]) << "</text>\n";
        o << "</g>\n</svg>\n";
        pages.push_back(o.str());
        if (lines.empty()) break;
    }
    return pages;
}

// Puts the facts, the shortened names if there are any, and the listing into one plain text. That
// text is broken into SVG pages, the diagram pages are added behind it, and pdfOfSvgs turns them
// all into one document.
std::string pdfReport(const fth::RtfDoc& doc, const fth::Drawing& d) {
    std::string text;
    for (const auto& [label, value] : doc.facts) text += label + ": " + value + "\n";
    if (!doc.aliases.empty()) {
        text += "\nShortened names:\n";
        for (const auto& [drawn, orig] : doc.aliases) text += "  " + drawn + " = " + orig + "\n";
    }
    text += "\n" + fth::rtfToText(doc.fragments);
    std::vector<std::string> pages = textPages(doc.title, text);
    for (const fth::Page& p : d.pages) pages.push_back(fth::pageSvg(d, p, fth::DiagramMarks{}, fth::SvgMode::Standalone));
    return pdfOfSvgs(pages);
}

}  // namespace fta
