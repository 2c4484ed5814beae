/*
 * Builds a PDF in memory, page by page, and hands the finished bytes to a file. OpenPageOn starts
 * a fresh content stream and points the canvas at it; the canvas and the rule and text methods
 * below write into that stream until ClosePage moves it into the shared resources. FinishDocument
 * then writes everything collected there into one string, which Document returns and Deliver
 * writes out. Drawing with no page open puts nothing in the document.
 */
#include "printmodel/QpdfDocumentModel.h"

#include <algorithm>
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
constexpr std::string_view kCreator = "qelprt";
constexpr std::string_view kLimboFailed = "cannot make the model's scratch surface";

// Cairo's create call returns a surface object even on failure, so its status is what has to be
// checked, before a context is made on it.
cairo::SurfaceHandle NewLimboSurface() {
    cairo::SurfaceHandle surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1));
    CheckCairo(cairo_surface_status(surface.get()), kLimboFailed);
    return surface;
}

// An A4 height of 297 mm gives 297 * 72 / 25.4 = 841.89 points.
double MmToPoints(double mm) { return mm * kPointsPerInch / kMmPerInch; }

}  // namespace

// The initialisers depend on the declaration order in the class: the context needs the surface,
// measure_ needs the context, and canvas_ takes references to measure_ and resources_. Reordering
// the members would hand out objects not yet constructed.
QpdfDocumentModel::QpdfDocumentModel(PrintSettings settings,
                                     std::shared_ptr<const FontLibrary> fonts)
    : A4DocumentModel(std::move(settings)),
      limboSurface_(NewLimboSurface()),
      limbo_(NewCairoContext(limboSurface_.get(), kLimboFailed)),
      measure_(limbo_.get(), Resolution(), std::move(fonts)),
      canvas_(measure_, resources_) {
    canvas_.SetFontName(kDefaultFontName);
    canvas_.SetFontSize(kDocumentDefaultFontPoints);
}

QpdfDocumentModel::~QpdfDocumentModel() = default;

void QpdfDocumentModel::OpenPageOn(const PageFrame& frame) {
    // The first argument is the size of a pixel in points, 72 / 300 = 0.24 at 300 dpi, so drawing
    // code can go on working in pixels.
    page_.emplace(kPointsPerInch / Resolution(), MmToPoints(frame.heightMm));
    canvas_.Start(*page_);
}

void QpdfDocumentModel::ClosePage() {
    // The canvas has to let go of the page before its content is moved away.
    canvas_.Stop();
    const PageFrame& frame = OpenFrame();
    resources_.AddPage(MmToPoints(frame.widthMm), MmToPoints(frame.heightMm), std::move(*page_));
    // Moving out of an optional leaves it engaged, so only the reset marks that no page is open.
    page_.reset();
}

void QpdfDocumentModel::FinishDocument() { document_ = resources_.Write(kCreator); }

// Delivery.

const std::string& QpdfDocumentModel::Document(std::string_view op) {
    // document_ is empty until FinishDocument has run, so this call must come before the
    // dereference.
    RequireFinished(op);
    return *document_;
}

void QpdfDocumentModel::Deliver(std::string_view op, const std::string& pattern) {
    const std::string& document = Document(op);
    SetOutputPaths({WriteOutputFile(pattern, DocumentExtension(DocumentFormat::Pdf), document)});
}

// Drawing.

// As Cairo strokes them: one path of whole pixels, moved by half a pixel for an odd width,
// butt ends, mitred joins.
void QpdfDocumentModel::StrokeRules(std::int32_t width, TColor color,
                                    const std::vector<Rule>& rules) {
    PdfContent* page = canvas_.Page();
    // Without a rule the stroke operator below would have no path to paint.
    if (page == nullptr || rules.empty()) return;
    // Pending canvas output goes into the stream first, which keeps the drawing order and leaves
    // it outside the saved state.
    canvas_.Flush();
    page->Save();
    page->StrokeState(width, color, false);
    if (width % 2 == 1) page->Op("1 0 0 1 .5 .5 cm\n");
    // Callers include the pen offset in their rules. It is subtracted here because the matrix
    // above already adds the half pixel for an odd width, so the stream holds short whole numbers.
    const double offset = PenCentreOffset(width);
    std::string& out = page->Bytes();
    for (const Rule& rule : rules) {
        page->Number(rule.x0 - offset);
        page->Number(rule.y0 - offset);
        out.append("m ");
        page->Number(rule.x1 - offset);
        page->Number(rule.y1 - offset);
        out.append("l\n");
    }
    out.append("S\n");
    page->Restore();
}

void QpdfDocumentModel::DrawGrid(float left, float top, float right, float bottom) {
    const PageFrame page = Frame(Landscape());
    const GridDrawing grid =
        LayOutGrid(left, top, right, bottom, page.widthMm, page.heightMm, PixelsPerMm());
    // Each family has one width and colour and so becomes one path; a later family paints over an
    // earlier one where they cross.
    for (const GridLines& lines : grid.families) {
        std::vector<Rule> rules;
        rules.reserve(lines.columns.size() + lines.rows.size());
        for (const double x : lines.columns) rules.push_back({x, grid.y0, x, grid.y1});
        for (const double y : lines.rows) rules.push_back({grid.x0, y, grid.x1, y});
        StrokeRules(lines.width, lines.color, rules);
    }
    SetY(bottom);
}

void QpdfDocumentModel::DrawSeparator(std::int32_t kind) {
    if (kind != kSeparatorRule) return;
    const PageFrame page = Frame(Landscape());
    // A thin line at a low resolution could round to 0 pixels, which PDF takes as the thinnest
    // line the device can draw, so one pixel is the minimum.
    const std::int32_t width = std::max<std::int32_t>(1, ToPixels("line width", kSeparatorLineMm));
    const double y = ToPixels("DrawSeparator", GetY()) + PenCentreOffset(width);
    const double x0 = ToPixels("DrawSeparator", kDocumentMarginMm);
    const double x1 = ToPixels("DrawSeparator", page.widthMm - kDocumentMarginMm);
    StrokeRules(width, 0, {{x0, y, x1, y}});
}

void QpdfDocumentModel::DrawTextRect(std::string_view gbk, const TRect& rect, std::int32_t) {
    // The corners may come in either order; the clip below needs a positive width and height.
    const TRect box{std::min(rect.left, rect.right), std::min(rect.top, rect.bottom),
                    std::max(rect.left, rect.right), std::max(rect.top, rect.bottom)};
    if (gbk.empty() || box.right == box.left || box.bottom == box.top) return;
    PdfContent* page = canvas_.Page();
    if (page == nullptr) return;
    canvas_.Flush();
    // A character wider than the box is cut at its edge.
    page->Save();
    // Widening to double before subtracting keeps edges far apart from overflowing 32 bits.
    page->Clip(box.left, box.top, static_cast<double>(box.right) - box.left,
               static_cast<double>(box.bottom) - box.top);
    DrawDiagnose(canvas_, box, std::string(gbk), "Diagnose");
    // The text must reach the stream before Restore, or it would be written outside the clip.
    canvas_.Flush();
    page->Restore();
}

}  // namespace qelprt
