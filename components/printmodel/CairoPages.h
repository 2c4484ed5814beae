// The surfaces the document models draw their vector pages on (PDF, SVG), and the files the
// pages become; PNG pages are recorded and drawn on workers (PngPageWorkers). Everything stays
// in memory until the model delivers it.
#pragma once

#include <cairo.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "canvas/CairoHandles.h"

namespace qelprt {

enum class DocumentFormat { Pdf, Png, Svg };

// The tolerance of the vector pages' contexts, in points (Cairo's default is 0.1). Cairo writes
// a stroke's path as it was drawn, but first builds the stroke's outline to find what it covers,
// with a round join at every point of a trace; at half a point the pen of a one-pixel line (0.24
// point at 300 dpi) has a single vertex, and a PDF report costs 4 % fewer instructions for the
// same bytes. From a tolerance of 2 on, Cairo 1.16 leaves thin strokes out of a PDF.
inline constexpr double kVectorTolerance = 0.5;

// "pdf", "png", "svg".
std::string_view DocumentExtension(DocumentFormat format);
// PNG and SVG: one file for each page; PDF: one file.
bool OneFilePerPage(DocumentFormat format);

// A page's size: millimetres for the vector formats, whole device pixels for the raster one.
struct PageFrame {
    double widthMm = 0;
    double heightMm = 0;
    int widthPx = 0;
    int heightPx = 0;
    double dpi = 0;
};

class CairoPages {
public:
    virtual ~CairoPages() = default;

    // A context on a new page, one user unit a device pixel, the page white.
    virtual cairo::ContextHandle OpenPage(const PageFrame& frame) = 0;
    // Ends the page cr draws on; the caller draws nothing more on it and holds no other
    // reference to it.
    virtual void ClosePage(cairo::ContextHandle cr) = 0;
    // Ends the document after its last page.
    virtual void Finish() = 0;
    // After Finish: the file (PDF) or the files, one for each page (PNG, SVG).
    virtual const std::vector<std::string>& Files() const = 0;
};

// The pages of a PDF or SVG document; none for PNG.
std::unique_ptr<CairoPages> MakeCairoPages(DocumentFormat format);

// Throws QelError for a failed status: QELPRT_E_MEMORY when memory ran out, else
// QELPRT_E_INTERNAL, "<what>: <Cairo's reason>".
void CheckCairo(cairo_status_t status, std::string_view what);

// A new context on surface; its failure is a QelError as CheckCairo gives it.
cairo::ContextHandle NewCairoContext(cairo_surface_t* surface, std::string_view what);

}  // namespace qelprt
