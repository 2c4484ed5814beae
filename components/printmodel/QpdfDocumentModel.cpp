#include "printmodel/QpdfDocumentModel.h"

#include <algorithm>
#include <utility>

#include "host/Diagnose.h"
#include "printmodel/A4Page.h"
#include "printmodel/CairoDocumentModel.h"
#include "printmodel/DocumentGrid.h"
#include "printmodel/OutputFiles.h"
#include "printmodel/PageMetrics.h"
#include "printmodel/PreviewCommand.h"
#include "qelprt/error.hpp"

namespace qelprt {
namespace {

constexpr std::string_view kDefaultFontName = "\xCB\xCE\xCC\xE5";  // 宋体, as in the trace
constexpr std::uint8_t kAlignCentre = 2;
constexpr std::int32_t kSeparatorRule = 1;
constexpr std::string_view kCreator = "qelprt";
constexpr std::string_view kLimboFailed = "cannot make the model's scratch surface";

double ValidResolution(std::int32_t dpi) {
    return dpi >= kMinResolutionDpi && dpi <= kMaxResolutionDpi ? dpi : kDefaultResolutionDpi;
}

cairo::SurfaceHandle NewLimboSurface() {
    cairo::SurfaceHandle surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1));
    CheckCairo(cairo_surface_status(surface.get()), kLimboFailed);
    return surface;
}

double MmToPoints(double mm) { return mm * kPointsPerInch / kMmPerInch; }

}  // namespace

QpdfDocumentModel::QpdfDocumentModel(PrintSettings settings,
                                     std::shared_ptr<const FontLibrary> fonts)
    : settings_(std::move(settings)),
      dpi_(ValidResolution(settings_.Resolution)),
      pixelsPerMm_(dpi_ / kMmPerInch),
      limboSurface_(NewLimboSurface()),
      limbo_(NewCairoContext(limboSurface_.get(), kLimboFailed)),
      measure_(limbo_.get(), dpi_, std::move(fonts)),
      canvas_(measure_, resources_) {
    canvas_.SetFontName(kDefaultFontName);
    canvas_.SetFontSize(kDocumentDefaultFontPoints);
}

QpdfDocumentModel::~QpdfDocumentModel() = default;

PageFrame QpdfDocumentModel::Frame(bool landscape) const { return A4Frame(landscape, dpi_); }

std::int32_t QpdfDocumentModel::ToPixels(std::string_view op, double mm) const {
    return MmToWholePixels(op, mm, pixelsPerMm_);
}

std::int32_t QpdfDocumentModel::MmToPixelsX(std::uint8_t, double mm) {
    return ToPixels("MmToPixelsX", mm);
}

std::int32_t QpdfDocumentModel::MmToPixelsY(std::uint8_t, double mm) {
    return ToPixels("MmToPixelsY", mm);
}

TRect QpdfDocumentModel::MmRect(float left, float top, float right, float bottom) {
    return {ToPixels("MmRect", left), ToPixels("MmRect", top), ToPixels("MmRect", right),
            ToPixels("MmRect", bottom)};
}

TPrintScale QpdfDocumentModel::GetScale() { return ScaleOf(Frame(Landscape())); }

std::int32_t QpdfDocumentModel::GetPageWidthMm() {
    return static_cast<std::int32_t>(Frame(Landscape()).widthMm);
}

std::int32_t QpdfDocumentModel::GetPageHeightMm() {
    return static_cast<std::int32_t>(Frame(Landscape()).heightMm);
}

// Pages.

void QpdfDocumentModel::RequireIntact(std::string_view op) const {
    if (broken_)
        throw QelError(QELPRT_E_INTERNAL,
                       std::string(op) + ": the document cannot go on after an earlier error");
}

void QpdfDocumentModel::OpenPage() {
    const bool landscape = pendingLandscape_;
    frame_ = Frame(landscape);
    page_.emplace(kPointsPerInch / dpi_, MmToPoints(frame_.heightMm));
    canvas_.Start(*page_);
    pageLandscape_ = landscape;
    ++pageCount_;
    y_ = kPrintLineStartMm;
}

void QpdfDocumentModel::ClosePage() {
    DrawFooter();
    canvas_.Stop();
    resources_.AddPage(MmToPoints(frame_.widthMm), MmToPoints(frame_.heightMm), std::move(*page_));
    page_.reset();
}

void QpdfDocumentModel::BeginDoc() {
    RequireIntact("BeginDoc");
    if (state_ != State::NotBegun)
        throw QelError(QELPRT_E_INTERNAL, "BeginDoc: the document has already begun");
    broken_ = true;
    OpenPage();
    state_ = State::Open;
    broken_ = false;
}

void QpdfDocumentModel::NewPage() {
    RequireIntact("NewPage");
    if (state_ == State::NotBegun)
        throw QelError(QELPRT_E_INTERNAL, "NewPage: the document has not begun (BeginDoc)");
    if (state_ == State::Ended)
        throw QelError(QELPRT_E_INTERNAL, "NewPage: the document has already ended (EndDoc)");
    broken_ = true;
    ClosePage();
    OpenPage();
    broken_ = false;
}

void QpdfDocumentModel::EndDoc() {
    RequireIntact("EndDoc");
    if (state_ == State::NotBegun)
        throw QelError(QELPRT_E_INTERNAL, "EndDoc: the document has not begun (BeginDoc)");
    if (state_ == State::Ended) return;
    broken_ = true;
    ClosePage();
    document_ = resources_.Write(kCreator);
    state_ = State::Ended;
    broken_ = false;
}

void QpdfDocumentModel::DrawFooter() {
    if (footer_.empty()) return;
    const std::int32_t points = canvas_.GetFontSize();
    canvas_.SetFontSize(kFooterPoints);
    const std::int32_t top =
        frame_.heightPx - ToPixels("PrintFooter", kFooterBottomMm) - canvas_.TextHeight(footer_);
    const std::int32_t left =
        frame_.widthPx - ToPixels("PrintFooter", kDocumentMarginMm) - canvas_.TextWidth(footer_);
    canvas_.TextOut(left, top, footer_);
    canvas_.SetFontSize(points);
}

// Delivery.

const std::string& QpdfDocumentModel::Document(std::string_view op) {
    RequireIntact(op);
    if (state_ == State::NotBegun)
        throw QelError(QELPRT_E_INTERNAL,
                       std::string(op) + ": the document has no page (BeginDoc was not called)");
    if (state_ == State::Open) EndDoc();
    return *document_;
}

void QpdfDocumentModel::Deliver(std::string_view op, const std::string& pattern) {
    const std::string& document = Document(op);
    outputPaths_ = {WriteOutputFile(pattern, DocumentExtension(DocumentFormat::Pdf), document)};
}

void QpdfDocumentModel::Print() { Deliver("Print", settings_.Output); }

void QpdfDocumentModel::Preview() {
    Deliver("Preview", settings_.PreviewOutput);
    PreviewOrTakeBack(settings_.PreviewCommand, outputPaths_);
}

// Drawing.

// As Cairo strokes them: one path of whole pixels, moved by half a pixel for an odd width,
// butt ends, mitred joins.
void QpdfDocumentModel::StrokeRules(std::int32_t width, TColor color,
                                    const std::vector<Rule>& rules) {
    PdfContent* page = canvas_.Page();
    if (page == nullptr || rules.empty()) return;
    canvas_.Flush();
    page->Save();
    page->StrokeState(width, color, false);
    if (width % 2 == 1) page->Op("1 0 0 1 .5 .5 cm\n");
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
        LayOutGrid(left, top, right, bottom, page.widthMm, page.heightMm, pixelsPerMm_);
    for (const GridLines& lines : grid.families) {
        std::vector<Rule> rules;
        rules.reserve(lines.columns.size() + lines.rows.size());
        for (const double x : lines.columns) rules.push_back({x, grid.y0, x, grid.y1});
        for (const double y : lines.rows) rules.push_back({grid.x0, y, grid.x1, y});
        StrokeRules(lines.width, lines.color, rules);
    }
    y_ = bottom;
}

void QpdfDocumentModel::DrawSeparator(std::int32_t kind) {
    if (kind != kSeparatorRule) return;
    const PageFrame page = Frame(Landscape());
    const std::int32_t width = std::max<std::int32_t>(1, ToPixels("line width", kSeparatorLineMm));
    const double y = ToPixels("DrawSeparator", y_) + PenCentreOffset(width);
    const double x0 = ToPixels("DrawSeparator", kDocumentMarginMm);
    const double x1 = ToPixels("DrawSeparator", page.widthMm - kDocumentMarginMm);
    StrokeRules(width, 0, {{x0, y, x1, y}});
}

void QpdfDocumentModel::TextOutMm(std::string_view gbk, float x, float y) {
    const std::int32_t top = ToPixels("TextOutMm", y);
    std::int32_t left;
    if (alignment_ == kAlignCentre) {
        const double room = Frame(Landscape()).widthPx - canvas_.TextWidth(gbk);
        left = static_cast<std::int32_t>(RoundHalfToEven(room / 2.0));
    } else {
        left = ToPixels("TextOutMm", x);
    }
    canvas_.TextOut(left, top, gbk);
    y_ = static_cast<float>(static_cast<double>(y) + canvas_.TextHeight(gbk) / pixelsPerMm_);
}

float QpdfDocumentModel::TextWidthMm(std::string_view gbk) {
    return static_cast<float>(canvas_.TextWidth(gbk) / pixelsPerMm_);
}

void QpdfDocumentModel::DrawTextRect(std::string_view gbk, const TRect& rect, std::int32_t) {
    const TRect box{std::min(rect.left, rect.right), std::min(rect.top, rect.bottom),
                    std::max(rect.left, rect.right), std::max(rect.top, rect.bottom)};
    if (gbk.empty() || box.right == box.left || box.bottom == box.top) return;
    PdfContent* page = canvas_.Page();
    if (page == nullptr) return;
    canvas_.Flush();
    // A character wider than the box is cut at its edge.
    page->Save();
    page->Clip(box.left, box.top, static_cast<double>(box.right) - box.left,
               static_cast<double>(box.bottom) - box.top);
    DrawDiagnose(canvas_, box, std::string(gbk), "Diagnose");
    canvas_.Flush();
    page->Restore();
}

}  // namespace qelprt
