// The document models (PRINT_MODEL 1 PDF, 2 PNG, 3 SVG, and the base of the printer model 0):
// a report's pages drawn with Cairo through a CairoCanvas, composed in memory and written out
// by Print or Preview only. Geometry follows the trace model (docs/trace-format.md): A4, the
// print line at 5 mm on each new page, millimetres to pixels rounded halves to even; the rest
// is described in docs/print-models.md.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "canvas/CairoCanvas.h"
#include "canvas/CairoHandles.h"
#include "canvas/FontLibrary.h"
#include "host/Export.h"
#include "host/TPrintModel.h"
#include "printmodel/CairoPages.h"
#include "printmodel/PageRecording.h"
#include "printmodel/PngPageWorkers.h"
#include "printmodel/PrintSettings.h"

namespace qelprt {

// Where the model's own drawing goes on the page, in millimetres.
inline constexpr double kDocumentMarginMm = 5.0;  // separator ends, footer's right edge
// The footer's line ends this far up: below the portrait pages' frame, which ends 5 mm up,
// and below everything else the pages draw.
inline constexpr double kFooterBottomMm = 2.0;
inline constexpr std::int32_t kFooterPoints = 6;
inline constexpr double kGridMinorLineMm = 0.1;  // line widths, at least one pixel
inline constexpr double kGridMajorLineMm = 0.2;
inline constexpr double kSeparatorLineMm = 0.1;
// ECG paper, 0x00BBGGRR like the canvas's colours.
inline constexpr TColor kGridMinorColor = 0xC0C0FF;  // RGB 255, 192, 192
inline constexpr TColor kGridMajorColor = 0x7060F0;  // RGB 240, 96, 112
inline constexpr std::int32_t kDocumentDefaultFontPoints = 8;

class QEL_EXPORT CairoDocumentModel : public TPrintModel {
public:
    // The resolution is settings.Resolution (the default when outside 72..600 dpi). Throws
    // QelError(QELPRT_E_FONT) when no Chinese font is installed.
    CairoDocumentModel(DocumentFormat format, PrintSettings settings,
                       std::shared_ptr<const FontLibrary> fonts = FontLibrary::Shared());
    ~CairoDocumentModel() override;
    CairoDocumentModel(const CairoDocumentModel&) = delete;
    CairoDocumentModel& operator=(const CairoDocumentModel&) = delete;

    DocumentFormat Format() const { return format_; }
    double Resolution() const { return dpi_; }
    // Pages opened so far.
    std::int32_t PageCount() const { return pageCount_; }
    // The files the last Print or Preview wrote, in page order; empty until then.
    const std::vector<std::string>& OutputPaths() const { return outputPaths_; }

    // Writes the document to the Output pattern (PNG and SVG: one file for each page).
    void Print() override;
    // Writes it to the PreviewOutput pattern and starts the PreviewCommand on the (first) file.
    void Preview() override;
    std::vector<std::string> WrittenFiles() const override { return outputPaths_; }

    // PNG: the recording canvas; the pages are drawn and encoded on worker threads.
    TCanvas& GetCanvas() override { return Page(); }
    TPrintScale GetScale() override;
    std::int32_t GetPageWidthMm() override;
    std::int32_t GetPageHeightMm() override;
    void SetLandscape(bool landscape) override { pendingLandscape_ = landscape; }
    void SetFontSize(std::int32_t points) override { Page().SetFontSize(points); }
    void SetFontName(std::string_view gbkName) override { Page().SetFontName(gbkName); }
    void SetClosingValue(float) override {}
    void SetAlignment(std::uint8_t alignment) override { alignment_ = alignment; }
    float GetY() override { return y_; }
    void SetY(float y) override { y_ = y; }
    void SetOpeningValue(float) override {}
    void BeginDoc() override;
    void EndDoc() override;
    void NewPage() override;
    void DrawGrid(float left, float top, float right, float bottom) override;
    void DrawSeparator(std::int32_t kind) override;
    TRect MmRect(float left, float top, float right, float bottom) override;
    void TextOutMm(std::string_view gbk, float x, float y) override;
    void DrawTextRect(std::string_view gbk, const TRect& rect, std::int32_t kind) override;
    float TextWidthMm(std::string_view gbk) override;
    void PrintFooter(std::string_view gbk) override { footer_.assign(gbk); }
    std::int32_t MmToPixelsX(std::uint8_t flag, double mm) override;
    std::int32_t MmToPixelsY(std::uint8_t flag, double mm) override;

protected:
    const PrintSettings& Settings() const { return settings_; }
    // Ends the document if a page is still open and returns its files (one for PDF). Throws
    // QelError(QELPRT_E_INTERNAL) naming op when the document was never begun.
    const std::vector<std::string>& FinishedFiles(std::string_view op);

private:
    enum class State { NotBegun, Open, Ended };

    bool Landscape() const {
        return state_ == State::NotBegun ? pendingLandscape_ : pageLandscape_;
    }
    PageFrame Frame(bool landscape) const;
    std::int32_t ToPixels(std::string_view op, double mm) const;
    std::int32_t LineWidthPx(double mm) const;
    void RequireIntact(std::string_view op) const;
    void OpenPage();
    void ClosePage();
    void DrawFooter();
    // What the page is drawn through: the canvas, or for PNG the recording canvas.
    TCanvas& Page() { return pngPages_ ? static_cast<TCanvas&>(recorder_) : canvas_; }
    // The model's own drawing: drawn now, or for PNG recorded in the open page (none: dropped).
    void Draw(PageRecording::Step step);
    void Deliver(std::string_view op, const std::string& pattern);

    PrintSettings settings_;
    DocumentFormat format_;
    double dpi_;
    double pixelsPerMm_;
    std::unique_ptr<CairoPages> pages_;  // PDF, SVG
    // Where the canvas draws while no page is open: a pixel nobody sees. For PNG the canvas
    // stays there and only measures.
    cairo::SurfaceHandle limboSurface_;
    cairo::ContextHandle limbo_;
    cairo::ContextHandle page_;
    CairoCanvas canvas_;
    // PNG: the open page's recording and the workers that make the files of the closed ones.
    RecordingCanvas recorder_;
    std::unique_ptr<PageRecording> recording_;
    std::unique_ptr<PngPageWorkers> pngPages_;

    State state_ = State::NotBegun;
    bool broken_ = false;  // a page change failed half-way: the document cannot go on
    std::int32_t pageCount_ = 0;
    PageFrame frame_;  // of the open page
    bool pendingLandscape_ = false;
    bool pageLandscape_ = false;
    float y_ = 0.0f;
    std::uint8_t alignment_ = 0;
    std::string footer_;  // GBK; drawn on each page as it is closed
    std::vector<std::string> outputPaths_;
};

}  // namespace qelprt
