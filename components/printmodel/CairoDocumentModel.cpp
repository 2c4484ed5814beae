/*
 * Draws a report's pages on one of two paths, chosen by whether pngPages_ exists. PDF and SVG
 * pages are drawn at once on a context from pages_; a PNG page is recorded as steps, which go to
 * the workers with the page's frame when it closes. While no page is open the canvas is bound to a
 * one-pixel scratch surface, so fonts can be set and texts measured at any time. The base class
 * calls the open, close and finish hooks in order, and delivery ends the document before it writes
 * the files.
 */
#include "printmodel/CairoDocumentModel.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "host/Diagnose.h"
#include "printmodel/DocumentGrid.h"
#include "printmodel/OutputFiles.h"
#include "printmodel/PageMetrics.h"
#include "qelprt/error.hpp"

namespace qelprt {
namespace {

constexpr std::string_view kDefaultFontName = "\xCB\xCE\xCC\xE5";  // 宋体, as in the trace
constexpr std::int32_t kSeparatorRule = 1;

constexpr std::string_view kLimboFailed = "cannot make the model's scratch surface";

cairo::SurfaceHandle NewLimboSurface() {
    cairo::SurfaceHandle surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1));
    // Cairo reports a failed creation through the surface's status, not by a null pointer.
    CheckCairo(cairo_surface_status(surface.get()), kLimboFailed);
    return surface;
}

// The model's own drawing leaves the context as it found it, also when it throws.
class SavedState {
public:
    // cairo_save does not cover the current path, so it is cleared by hand here and again before
    // the restore.
    explicit SavedState(cairo_t* cr) : cr_(cr) {
        cairo_save(cr_);
        cairo_new_path(cr_);
    }
    ~SavedState() {
        cairo_new_path(cr_);
        cairo_restore(cr_);
    }
    SavedState(const SavedState&) = delete;
    SavedState& operator=(const SavedState&) = delete;

private:
    cairo_t* cr_;
};

}  // namespace

// Members are built in declaration order: the scratch context before the canvas bound to it, the
// canvas before the recorder that wraps it. The canvas copies the fonts pointer; the workers,
// built last, may take it over.
CairoDocumentModel::CairoDocumentModel(DocumentFormat format, PrintSettings settings,
                                       std::shared_ptr<const FontLibrary> fonts)
    : A4DocumentModel(std::move(settings)),
      format_(format),
      pages_(format == DocumentFormat::Png ? nullptr : MakeCairoPages(format)),
      limboSurface_(NewLimboSurface()),
      limbo_(NewCairoContext(limboSurface_.get(), kLimboFailed)),
      canvas_(limbo_.get(), Resolution(), fonts),
      recorder_(canvas_),
      pngPages_(format == DocumentFormat::Png ? std::make_unique<PngPageWorkers>(std::move(fonts))
                                              : nullptr) {
    Page().SetFontName(kDefaultFontName);
    Page().SetFontSize(kDocumentDefaultFontPoints);
}

CairoDocumentModel::~CairoDocumentModel() = default;

// Pages.

void CairoDocumentModel::OpenPageOn(const PageFrame& frame) {
    if (pngPages_) {
        recording_ = std::make_unique<PageRecording>();
        recorder_.Start(*recording_);
    } else {
        cairo::ContextHandle cr = pages_->OpenPage(frame);
        // The canvas leaves the scratch context here; page_ then keeps the new context alive until
        // ClosePage.
        canvas_.Bind(cr.get());
        page_ = std::move(cr);
    }
}

void CairoDocumentModel::ClosePage() {
    if (pngPages_) {
        recorder_.Stop();
        const std::unique_ptr<PageRecording> page = std::move(recording_);
        // OpenFrame() is still the closing page's frame, since the base class replaces it only
        // after the next page has opened.
        pngPages_->Add(OpenFrame(), std::move(*page));
        return;
    }
    // Binding strokes the lines still pending on the page before it ends.
    canvas_.Bind(limbo_.get());
    pages_->ClosePage(std::move(page_));
}

void CairoDocumentModel::FinishDocument() {
    if (pngPages_) {
        pngPages_->Finish();
    } else {
        pages_->Finish();
    }
}

// A recorded step runs later and on another thread, so it must own what it captures and not refer
// to the model or the caller's data. Without an open page, a PDF or SVG step lands on the scratch
// surface.
void CairoDocumentModel::Draw(PageRecording::Step step) {
    if (!pngPages_) {
        step(canvas_);
    } else if (recording_) {
        recording_->Add(std::move(step));
    }
}

// Delivery.

const std::vector<std::string>& CairoDocumentModel::FinishedFiles(std::string_view op) {
    RequireFinished(op);
    return pngPages_ ? pngPages_->Files() : pages_->Files();
}

void CairoDocumentModel::Deliver(std::string_view op, const std::string& pattern) {
    const std::vector<std::string>& files = FinishedFiles(op);
    const std::string_view ext = DocumentExtension(format_);
    if (OneFilePerPage(format_)) {
        SetOutputPaths(WriteOutputPages(pattern, ext, files));
    } else {
        // A PDF has a single file, whatever its number of pages.
        SetOutputPaths({WriteOutputFile(pattern, ext, files.front())});
    }
}

// Drawing.

std::int32_t CairoDocumentModel::LineWidthPx(double mm) const {
    // At 72 dpi a line of 0.1 mm comes to 0.28 pixels and rounds to 0; the minimum keeps it
    // visible.
    return std::max<std::int32_t>(1, ToPixels("line width", mm));
}

void CairoDocumentModel::DrawGrid(float left, float top, float right, float bottom) {
    const PageFrame page = Frame(Landscape());
    // Laid out now, because orientation and page may have changed by the time a recorded step
    // runs.
    GridDrawing grid =
        LayOutGrid(left, top, right, bottom, page.widthMm, page.heightMm, PixelsPerMm());
    Draw([grid = std::move(grid)](CairoCanvas& canvas) {
        canvas.Flush();
        cairo_t* cr = canvas.Context();
        SavedState saved(cr);
        for (const GridLines& lines : grid.families) {
            // Starts each family with an empty path, so its width and colour apply to its own
            // lines alone.
            cairo_new_path(cr);
            for (const double x : lines.columns) {
                cairo_move_to(cr, x, grid.y0);
                cairo_line_to(cr, x, grid.y1);
            }
            for (const double y : lines.rows) {
                cairo_move_to(cr, grid.x0, y);
                cairo_line_to(cr, grid.x1, y);
            }
            StrokeWithPen(cr, lines.width, lines.color, CAIRO_LINE_JOIN_MITER);
        }
    });
    // Outside the step, so the print line moves at once even when the drawing is only recorded.
    SetY(bottom);
}

void CairoDocumentModel::DrawSeparator(std::int32_t kind) {
    if (kind != kSeparatorRule) return;
    const PageFrame page = Frame(Landscape());
    const std::int32_t width = LineWidthPx(kSeparatorLineMm);
    const double y = ToPixels("DrawSeparator", GetY()) + PenCentreOffset(width);
    // On a portrait page at 300 dpi the line runs from 59 to 2421, 5 mm from either edge.
    const double x0 = ToPixels("DrawSeparator", kDocumentMarginMm);
    const double x1 = ToPixels("DrawSeparator", page.widthMm - kDocumentMarginMm);
    Draw([width, x0, x1, y](CairoCanvas& canvas) {
        canvas.Flush();
        cairo_t* cr = canvas.Context();
        SavedState saved(cr);
        cairo_move_to(cr, x0, y);
        cairo_line_to(cr, x1, y);
        StrokeWithPen(cr, width, 0, CAIRO_LINE_JOIN_MITER);
    });
}

// Laid out as the diagnosis is: Chinese line breaking, shrunk to fit, "…" where even the
// smallest size leaves text out.
void CairoDocumentModel::DrawTextRect(std::string_view gbk, const TRect& rect, std::int32_t) {
    // Puts the corners in order, so a rectangle given from right to left or bottom to top still
    // works.
    const TRect box{std::min(rect.left, rect.right), std::min(rect.top, rect.bottom),
                    std::max(rect.left, rect.right), std::max(rect.top, rect.bottom)};
    if (gbk.empty() || box.right == box.left || box.bottom == box.top) return;
    // Laid out where it is drawn: the layout gives the canvas its font back.
    Draw([box, text = std::string(gbk)](CairoCanvas& canvas) {
        canvas.Flush();
        cairo_t* cr = canvas.Context();
        SavedState saved(cr);
        // A character wider than the box is cut at its edge.
        cairo_rectangle(cr, box.left, box.top, static_cast<double>(box.right) - box.left,
                        static_cast<double>(box.bottom) - box.top);
        // The clip ends with SavedState's restore, so later drawing is not cut to this box.
        cairo_clip(cr);
        DrawDiagnose(canvas, box, text, "Diagnose");
    });
}

}  // namespace qelprt
