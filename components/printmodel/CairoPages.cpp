/*
 * Composes PDF and SVG documents in memory, behind one interface that opens a page, closes it and
 * finishes the document. Each opened page yields a Cairo context scaled to device pixels, which
 * the caller draws on and hands back to be closed. PDF pages share one surface, and their single
 * file appears in Files() after Finish. SVG makes a surface and a sink for each page, so a file is
 * ready at each close. Failures, including those inside Cairo's write callback, come out as
 * QelError.
 */
#include "printmodel/CairoPages.h"

#include <cairo-pdf.h>
#include <cairo-svg.h>

#include <new>
#include <utility>

#include "printmodel/PageMetrics.h"
#include "printmodel/SvgIds.h"
#include "qelprt/error.hpp"

namespace qelprt {
namespace {

// For example, 210 mm is 210 * 72 / 25.4 = 595.28 points.
double MmToPoints(double mm) { return mm * kPointsPerInch / kMmPerInch; }

// Collects what a PDF or SVG surface writes. Called from Cairo's C code, so no exception may
// leave it: running out of memory is reported as a write error and remembered.
struct StreamSink {
    std::string bytes;
    bool outOfMemory = false;

    static cairo_status_t Write(void* closure, const unsigned char* data, unsigned int length) {
        auto* sink = static_cast<StreamSink*>(closure);
        try {
            sink->bytes.append(reinterpret_cast<const char*>(data), length);
            return CAIRO_STATUS_SUCCESS;
        } catch (...) {
            sink->outOfMemory = true;
            return CAIRO_STATUS_WRITE_ERROR;
        }
    }

    void Check(cairo_surface_t* surface, std::string_view what) const {
        // Checked before the surface's status, which would show just a write error and hide that
        // memory ran out.
        if (outOfMemory) throw QelError(QELPRT_E_MEMORY, std::string(what) + ": out of memory");
        CheckCairo(cairo_surface_status(surface), what);
    }
};

// Vector pages are sized in points; the context then counts in device pixels.
cairo::ContextHandle VectorContext(cairo_surface_t* surface, double dpi, std::string_view what) {
    cairo::ContextHandle cr = NewCairoContext(surface, what);
    // At 300 dpi the factor is 72 / 300 = 0.24, so pixel 2480 lands at 595.2 points. Callers can
    // use the same pixel coordinates for each format.
    cairo_scale(cr.get(), kPointsPerInch / dpi, kPointsPerInch / dpi);
    cairo_set_tolerance(cr.get(), kVectorTolerance);
    return cr;
}

class PdfPages final : public CairoPages {
public:
    cairo::ContextHandle OpenPage(const PageFrame& frame) override {
        const double width = MmToPoints(frame.widthMm);
        const double height = MmToPoints(frame.heightMm);
        // The first page creates the surface, with that page's size; later pages resize it.
        if (!surface_) {
            surface_.reset(
                cairo_pdf_surface_create_for_stream(StreamSink::Write, &sink_, width, height));
            sink_.Check(surface_.get(), "cannot start the PDF document");
            cairo_pdf_surface_set_metadata(surface_.get(), CAIRO_PDF_METADATA_CREATOR, "qelprt");
        } else {
            // Before anything is drawn on the page: each page has its own size.
            cairo_pdf_surface_set_size(surface_.get(), width, height);
        }
        return VectorContext(surface_.get(), frame.dpi, "cannot start a PDF page");
    }

    void ClosePage(cairo::ContextHandle cr) override {
        // This ends the page on the shared surface. The context's own error is checked before it
        // is released, and then the sink's, as the page's output may have failed there.
        cairo_show_page(cr.get());
        CheckCairo(cairo_status(cr.get()), "cannot end a PDF page");
        cr.reset();
        sink_.Check(surface_.get(), "cannot end a PDF page");
    }

    void Finish() override {
        // Without a page there is no file. The surface is also null after a successful finish, so
        // a second call adds nothing.
        if (!surface_) return;
        // The end of the PDF is written at this point, so the bytes are complete only after it and
        // are moved out below.
        cairo_surface_finish(surface_.get());
        sink_.Check(surface_.get(), "cannot finish the PDF document");
        surface_.reset();
        files_.push_back(std::move(sink_.bytes));
    }

    const std::vector<std::string>& Files() const override { return files_; }

private:
    StreamSink sink_;  // before the surface, which writes into it until it is destroyed
    cairo::SurfaceHandle surface_;
    std::vector<std::string> files_;
};

class SvgPages final : public CairoPages {
public:
    cairo::ContextHandle OpenPage(const PageFrame& frame) override {
        // The surface keeps the sink's address, so the sink lives on the heap and must stay until
        // the surface is destroyed.
        sink_ = std::make_unique<StreamSink>();
        surface_.reset(cairo_svg_surface_create_for_stream(
            StreamSink::Write, sink_.get(), MmToPoints(frame.widthMm), MmToPoints(frame.heightMm)));
        sink_->Check(surface_.get(), "cannot start an SVG page");
        // The page's size in points: the numbers are points, and so is their unit.
        cairo_svg_surface_set_document_unit(surface_.get(), CAIRO_SVG_UNIT_PT);
        return VectorContext(surface_.get(), frame.dpi, "cannot start an SVG page");
    }

    void ClosePage(cairo::ContextHandle cr) override {
        CheckCairo(cairo_status(cr.get()), "cannot end an SVG page");
        cr.reset();
        // The surface's one page is written when it is finished.
        cairo_surface_finish(surface_.get());
        sink_->Check(surface_.get(), "cannot end an SVG page");
        // The surface goes before its sink, which it writes into; the bytes are taken in between.
        surface_.reset();
        files_.push_back(NumberSvgIdsInOrder(sink_->bytes));
        sink_.reset();
    }

    // Nothing is left to do, as each ClosePage has already stored its complete file.
    void Finish() override {}

    const std::vector<std::string>& Files() const override { return files_; }

private:
    std::unique_ptr<StreamSink> sink_;
    cairo::SurfaceHandle surface_;
    std::vector<std::string> files_;
};

}  // namespace

std::string_view DocumentExtension(DocumentFormat format) {
    switch (format) {
        case DocumentFormat::Png:
            return "png";
        case DocumentFormat::Svg:
            return "svg";
        case DocumentFormat::Pdf:
            break;
    }
    return "pdf";
}

bool OneFilePerPage(DocumentFormat format) { return format != DocumentFormat::Pdf; }

// PNG gets null because its pages are not drawn through this interface, so callers must handle
// that case. A value outside the enumerators is treated as PDF, as in DocumentExtension.
std::unique_ptr<CairoPages> MakeCairoPages(DocumentFormat format) {
    switch (format) {
        case DocumentFormat::Png:
            return nullptr;
        case DocumentFormat::Svg:
            return std::make_unique<SvgPages>();
        case DocumentFormat::Pdf:
            break;
    }
    return std::make_unique<PdfPages>();
}

void CheckCairo(cairo_status_t status, std::string_view what) {
    if (status == CAIRO_STATUS_SUCCESS) return;
    // Running out of memory keeps its own error code; other Cairo failures count as internal
    // errors.
    throw QelError(status == CAIRO_STATUS_NO_MEMORY ? QELPRT_E_MEMORY : QELPRT_E_INTERNAL,
                   std::string(what) + ": " + cairo_status_to_string(status));
}

cairo::ContextHandle NewCairoContext(cairo_surface_t* surface, std::string_view what) {
    cairo::ContextHandle cr(cairo_create(surface));
    // cairo_create reports failure through the context's status, not by returning null, so the
    // status is what must be checked. If this throws, the handle releases the context.
    CheckCairo(cairo_status(cr.get()), what);
    return cr;
}

}  // namespace qelprt
