#include "printmodel/CairoDocumentModel.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "host/Diagnose.h"
#include "printmodel/A4Page.h"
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

double ValidResolution(std::int32_t dpi) {
    return dpi >= kMinResolutionDpi && dpi <= kMaxResolutionDpi ? dpi : kDefaultResolutionDpi;
}

constexpr std::string_view kLimboFailed = "cannot make the model's scratch surface";

cairo::SurfaceHandle NewLimboSurface() {
    cairo::SurfaceHandle surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1));
    CheckCairo(cairo_surface_status(surface.get()), kLimboFailed);
    return surface;
}

// The model's own drawing leaves the context as it found it, also when it throws.
class SavedState {
public:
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

CairoDocumentModel::CairoDocumentModel(DocumentFormat format, PrintSettings settings,
                                       std::shared_ptr<const FontLibrary> fonts)
    : settings_(std::move(settings)),
      format_(format),
      dpi_(ValidResolution(settings_.Resolution)),
      pixelsPerMm_(dpi_ / kMmPerInch),
      pages_(format == DocumentFormat::Png ? nullptr : MakeCairoPages(format)),
      limboSurface_(NewLimboSurface()),
      limbo_(NewCairoContext(limboSurface_.get(), kLimboFailed)),
      canvas_(limbo_.get(), dpi_, fonts),
      recorder_(canvas_),
      pngPages_(format == DocumentFormat::Png ? std::make_unique<PngPageWorkers>(std::move(fonts))
                                              : nullptr) {
    Page().SetFontName(kDefaultFontName);
    Page().SetFontSize(kDocumentDefaultFontPoints);
}

CairoDocumentModel::~CairoDocumentModel() = default;

PageFrame CairoDocumentModel::Frame(bool landscape) const { return A4Frame(landscape, dpi_); }

std::int32_t CairoDocumentModel::ToPixels(std::string_view op, double mm) const {
    return MmToWholePixels(op, mm, pixelsPerMm_);
}

std::int32_t CairoDocumentModel::MmToPixelsX(std::uint8_t, double mm) {
    return ToPixels("MmToPixelsX", mm);
}

std::int32_t CairoDocumentModel::MmToPixelsY(std::uint8_t, double mm) {
    return ToPixels("MmToPixelsY", mm);
}

TRect CairoDocumentModel::MmRect(float left, float top, float right, float bottom) {
    return {ToPixels("MmRect", left), ToPixels("MmRect", top), ToPixels("MmRect", right),
            ToPixels("MmRect", bottom)};
}

TPrintScale CairoDocumentModel::GetScale() { return ScaleOf(Frame(Landscape())); }

std::int32_t CairoDocumentModel::GetPageWidthMm() {
    return static_cast<std::int32_t>(Frame(Landscape()).widthMm);
}

std::int32_t CairoDocumentModel::GetPageHeightMm() {
    return static_cast<std::int32_t>(Frame(Landscape()).heightMm);
}

// Pages.

void CairoDocumentModel::RequireIntact(std::string_view op) const {
    if (broken_)
        throw QelError(QELPRT_E_INTERNAL,
                       std::string(op) + ": the document cannot go on after an earlier error");
}

void CairoDocumentModel::OpenPage() {
    const bool landscape = pendingLandscape_;
    const PageFrame frame = Frame(landscape);
    if (pngPages_) {
        recording_ = std::make_unique<PageRecording>();
        recorder_.Start(*recording_);
    } else {
        cairo::ContextHandle cr = pages_->OpenPage(frame);
        canvas_.Bind(cr.get());
        page_ = std::move(cr);
    }
    frame_ = frame;
    pageLandscape_ = landscape;
    ++pageCount_;
    y_ = kPrintLineStartMm;
}

void CairoDocumentModel::ClosePage() {
    DrawFooter();
    if (pngPages_) {
        recorder_.Stop();
        const std::unique_ptr<PageRecording> page = std::move(recording_);
        pngPages_->Add(frame_, std::move(*page));
        return;
    }
    // Binding strokes the lines still pending on the page before it ends.
    canvas_.Bind(limbo_.get());
    pages_->ClosePage(std::move(page_));
}

void CairoDocumentModel::BeginDoc() {
    RequireIntact("BeginDoc");
    if (state_ != State::NotBegun)
        throw QelError(QELPRT_E_INTERNAL, "BeginDoc: the document has already begun");
    broken_ = true;
    OpenPage();
    state_ = State::Open;
    broken_ = false;
}

void CairoDocumentModel::NewPage() {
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

void CairoDocumentModel::EndDoc() {
    RequireIntact("EndDoc");
    if (state_ == State::NotBegun)
        throw QelError(QELPRT_E_INTERNAL, "EndDoc: the document has not begun (BeginDoc)");
    if (state_ == State::Ended) return;
    broken_ = true;
    ClosePage();
    if (pngPages_) {
        pngPages_->Finish();
    } else {
        pages_->Finish();
    }
    state_ = State::Ended;
    broken_ = false;
}

void CairoDocumentModel::DrawFooter() {
    if (footer_.empty()) return;
    TCanvas& canvas = Page();
    const std::int32_t points = canvas.GetFontSize();
    canvas.SetFontSize(kFooterPoints);
    const std::int32_t top =
        frame_.heightPx - ToPixels("PrintFooter", kFooterBottomMm) - canvas.TextHeight(footer_);
    // At the right: the pictures the pages draw beside their confirmation lines reach down to
    // 2 mm above the bottom, left of the middle of the page.
    const std::int32_t left =
        frame_.widthPx - ToPixels("PrintFooter", kDocumentMarginMm) - canvas.TextWidth(footer_);
    canvas.TextOut(left, top, footer_);
    canvas.SetFontSize(points);
}

void CairoDocumentModel::Draw(PageRecording::Step step) {
    if (!pngPages_) {
        step(canvas_);
    } else if (recording_) {
        recording_->Add(std::move(step));
    }
}

// Delivery.

const std::vector<std::string>& CairoDocumentModel::FinishedFiles(std::string_view op) {
    RequireIntact(op);
    if (state_ == State::NotBegun)
        throw QelError(QELPRT_E_INTERNAL,
                       std::string(op) + ": the document has no page (BeginDoc was not called)");
    if (state_ == State::Open) EndDoc();
    return pngPages_ ? pngPages_->Files() : pages_->Files();
}

void CairoDocumentModel::Deliver(std::string_view op, const std::string& pattern) {
    const std::vector<std::string>& files = FinishedFiles(op);
    const std::string_view ext = DocumentExtension(format_);
    if (OneFilePerPage(format_)) {
        outputPaths_ = WriteOutputPages(pattern, ext, files);
    } else {
        outputPaths_ = {WriteOutputFile(pattern, ext, files.front())};
    }
}

void CairoDocumentModel::Print() { Deliver("Print", settings_.Output); }

void CairoDocumentModel::Preview() {
    Deliver("Preview", settings_.PreviewOutput);
    PreviewOrTakeBack(settings_.PreviewCommand, outputPaths_);
}

// Drawing.

std::int32_t CairoDocumentModel::LineWidthPx(double mm) const {
    return std::max<std::int32_t>(1, ToPixels("line width", mm));
}

void CairoDocumentModel::DrawGrid(float left, float top, float right, float bottom) {
    const PageFrame page = Frame(Landscape());
    GridDrawing grid =
        LayOutGrid(left, top, right, bottom, page.widthMm, page.heightMm, pixelsPerMm_);
    Draw([grid = std::move(grid)](CairoCanvas& canvas) {
        canvas.Flush();
        cairo_t* cr = canvas.Context();
        SavedState saved(cr);
        for (const GridLines& lines : grid.families) {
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
    y_ = bottom;
}

void CairoDocumentModel::DrawSeparator(std::int32_t kind) {
    if (kind != kSeparatorRule) return;
    const PageFrame page = Frame(Landscape());
    const std::int32_t width = LineWidthPx(kSeparatorLineMm);
    const double y = ToPixels("DrawSeparator", y_) + PenCentreOffset(width);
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

void CairoDocumentModel::TextOutMm(std::string_view gbk, float x, float y) {
    const std::int32_t top = ToPixels("TextOutMm", y);
    std::int32_t left;
    if (alignment_ == kAlignCentre) {
        const double room = Frame(Landscape()).widthPx - canvas_.TextWidth(gbk);
        left = static_cast<std::int32_t>(RoundHalfToEven(room / 2.0));
    } else {
        left = ToPixels("TextOutMm", x);
    }
    Page().TextOut(left, top, gbk);
    y_ = static_cast<float>(static_cast<double>(y) + canvas_.TextHeight(gbk) / pixelsPerMm_);
}

float CairoDocumentModel::TextWidthMm(std::string_view gbk) {
    return static_cast<float>(canvas_.TextWidth(gbk) / pixelsPerMm_);
}

// Laid out as the diagnosis is: Chinese line breaking, shrunk to fit, "…" where even the
// smallest size leaves text out.
void CairoDocumentModel::DrawTextRect(std::string_view gbk, const TRect& rect, std::int32_t) {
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
        cairo_clip(cr);
        DrawDiagnose(canvas, box, text, "Diagnose");
    });
}

}  // namespace qelprt
