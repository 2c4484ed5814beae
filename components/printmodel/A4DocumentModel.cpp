// The document models' shared geometry, texts in millimetres, footer and page order.
#include "printmodel/A4DocumentModel.h"

#include "printmodel/A4Page.h"
#include "printmodel/PageMetrics.h"
#include "printmodel/PreviewCommand.h"
#include "qelprt/error.hpp"

namespace qelprt {
namespace {

constexpr std::uint8_t kAlignCentre = 2;

// Replaces a value outside the range instead of clamping it: 1200 gives the default resolution,
// not 600.
double ValidResolution(std::int32_t dpi) {
    return dpi >= kMinResolutionDpi && dpi <= kMaxResolutionDpi ? dpi : kDefaultResolutionDpi;
}

}  // namespace

// The resolution is read from settings_, since the parameter has been moved from by then. This
// relies on the class declaring settings_, dpi_ and pixelsPerMm_ in that order; at 300 dpi the
// last is about 11.81.
A4DocumentModel::A4DocumentModel(PrintSettings settings)
    : settings_(std::move(settings)),
      dpi_(ValidResolution(settings_.Resolution)),
      pixelsPerMm_(dpi_ / kMmPerInch) {}

A4DocumentModel::~A4DocumentModel() = default;

// Geometry.

PageFrame A4DocumentModel::Frame(bool landscape) const { return A4Frame(landscape, dpi_); }

std::int32_t A4DocumentModel::ToPixels(std::string_view op, double mm) const {
    return MmToWholePixels(op, mm, pixelsPerMm_);
}

std::int32_t A4DocumentModel::MmToPixelsX(std::uint8_t, double mm) {
    return ToPixels("MmToPixelsX", mm);
}

std::int32_t A4DocumentModel::MmToPixelsY(std::uint8_t, double mm) {
    return ToPixels("MmToPixelsY", mm);
}

TRect A4DocumentModel::MmRect(float left, float top, float right, float bottom) {
    return {ToPixels("MmRect", left), ToPixels("MmRect", top), ToPixels("MmRect", right),
            ToPixels("MmRect", bottom)};
}

// Landscape() describes the open page, so after BeginDoc a call to SetLandscape shows in the scale
// and size only once the next page opens.
TPrintScale A4DocumentModel::GetScale() { return ScaleOf(Frame(Landscape())); }

std::int32_t A4DocumentModel::GetPageWidthMm() {
    return static_cast<std::int32_t>(Frame(Landscape()).widthMm);
}

std::int32_t A4DocumentModel::GetPageHeightMm() {
    return static_cast<std::int32_t>(Frame(Landscape()).heightMm);
}

// Delivery.

void A4DocumentModel::Print() { Deliver("Print", settings_.Output); }

void A4DocumentModel::Preview() {
    Deliver("Preview", settings_.PreviewOutput);
    PreviewOrTakeBack(settings_.PreviewCommand, outputPaths_);
}

// Texts.

void A4DocumentModel::TextOutMm(std::string_view gbk, float x, float y) {
    TCanvas& canvas = GetCanvas();
    const std::int32_t top = ToPixels("TextOutMm", y);
    std::int32_t left;
    if (alignment_ == kAlignCentre) {
        // Centring ignores x. On a page 2480 pixels wide, a text of 301 leaves 2179; half is
        // 1089.5, which rounds to the even 1090. A text wider than the page gets a negative left
        // and overhangs both sides.
        const double room = Frame(Landscape()).widthPx - canvas.TextWidth(gbk);
        left = static_cast<std::int32_t>(RoundHalfToEven(room / 2.0));
    } else {
        left = ToPixels("TextOutMm", x);
    }
    canvas.TextOut(left, top, gbk);
    // Advances from the y asked for, not from the rounded pixel top, so rounding does not add up
    // from line to line. At 300 dpi a text 35 pixels high adds about 2.96 mm.
    y_ = static_cast<float>(static_cast<double>(y) + canvas.TextHeight(gbk) / pixelsPerMm_);
}

float A4DocumentModel::TextWidthMm(std::string_view gbk) {
    return static_cast<float>(GetCanvas().TextWidth(gbk) / pixelsPerMm_);
}

// Pages.

void A4DocumentModel::RequireIntact(std::string_view op) const {
    if (broken_)
        throw QelError(QELPRT_E_INTERNAL,
                       std::string(op) + ": the document cannot go on after an earlier error");
}

void A4DocumentModel::OpenPage() {
    const bool landscape = pendingLandscape_;
    const PageFrame frame = Frame(landscape);
    OpenPageOn(frame);
    // Recorded after OpenPageOn returns, so a page that failed to open is not counted.
    frame_ = frame;
    pageLandscape_ = landscape;
    ++pageCount_;
    y_ = kPrintLineStartMm;
}

void A4DocumentModel::CloseWithFooter() {
    if (!footer_.empty()) {
        TCanvas& canvas = GetCanvas();
        const std::int32_t points = canvas.GetFontSize();
        canvas.SetFontSize(kFooterPoints);
        // Measured after the font change, or the height would be that of the page's own text. At
        // 300 dpi in portrait, a footer 25 pixels high starts at 3508 - 24 - 25 = 3459.
        const std::int32_t top =
            frame_.heightPx - ToPixels("PrintFooter", kFooterBottomMm) - canvas.TextHeight(footer_);
        // At the right: the pictures the pages draw beside their confirmation lines reach down
        // to 2 mm above the bottom, left of the middle of the page.
        const std::int32_t left =
            frame_.widthPx - ToPixels("PrintFooter", kDocumentMarginMm) - canvas.TextWidth(footer_);
        canvas.TextOut(left, top, footer_);
        canvas.SetFontSize(points);
    }
    ClosePage();
}

void A4DocumentModel::BeginDoc() {
    RequireIntact("BeginDoc");
    if (state_ != State::NotBegun)
        throw QelError(QELPRT_E_INTERNAL, "BeginDoc: the document has already begun");
    // Cleared again at the end: if a step between throws, the flag stays set and RequireIntact
    // refuses later page changes and delivery.
    broken_ = true;
    OpenPage();
    state_ = State::Open;
    broken_ = false;
}

void A4DocumentModel::NewPage() {
    RequireIntact("NewPage");
    if (state_ == State::NotBegun)
        throw QelError(QELPRT_E_INTERNAL, "NewPage: the document has not begun (BeginDoc)");
    if (state_ == State::Ended)
        throw QelError(QELPRT_E_INTERNAL, "NewPage: the document has already ended (EndDoc)");
    broken_ = true;
    // Draws the footer set last before this point, on the page being left; the new page may differ
    // in orientation.
    CloseWithFooter();
    OpenPage();
    broken_ = false;
}

void A4DocumentModel::EndDoc() {
    RequireIntact("EndDoc");
    if (state_ == State::NotBegun)
        throw QelError(QELPRT_E_INTERNAL, "EndDoc: the document has not begun (BeginDoc)");
    // Ending twice does nothing, so a finished document can be delivered again, as by Preview and
    // then Print.
    if (state_ == State::Ended) return;
    broken_ = true;
    CloseWithFooter();
    FinishDocument();
    state_ = State::Ended;
    broken_ = false;
}

void A4DocumentModel::RequireFinished(std::string_view op) {
    RequireIntact(op);
    if (state_ == State::NotBegun)
        throw QelError(QELPRT_E_INTERNAL,
                       std::string(op) + ": the document has no page (BeginDoc was not called)");
    if (state_ == State::Open) EndDoc();
}

}  // namespace qelprt
