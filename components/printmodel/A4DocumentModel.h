// What the document models share: the A4 page in millimetres and device pixels, the print line,
// the footer, the texts placed in millimetres, and the order of BeginDoc, NewPage and EndDoc
// around the pages a model opens and closes. Geometry follows the trace model
// (docs/trace-format.md): A4, the print line at 5 mm on each new page, millimetres to pixels
// rounded halves to even.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/Export.h"
#include "host/TPrintModel.h"
#include "printmodel/CairoPages.h"
#include "printmodel/PrintSettings.h"

namespace qelprt {

// Where the models' own drawing goes on the page, in millimetres.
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

class QEL_EXPORT A4DocumentModel : public TPrintModel {
public:
    ~A4DocumentModel() override;
    A4DocumentModel(const A4DocumentModel&) = delete;
    A4DocumentModel& operator=(const A4DocumentModel&) = delete;

    double Resolution() const { return dpi_; }
    // Pages opened so far.
    std::int32_t PageCount() const { return pageCount_; }
    // The files the last Print or Preview wrote, in page order; empty until then.
    const std::vector<std::string>& OutputPaths() const { return outputPaths_; }
    std::vector<std::string> WrittenFiles() const override { return outputPaths_; }

    // Writes the document to the Output pattern.
    void Print() override;
    // Writes it to the PreviewOutput pattern and starts the PreviewCommand on the (first) file;
    // when that fails, the files are removed again.
    void Preview() override;

    TPrintScale GetScale() override;
    std::int32_t GetPageWidthMm() override;
    std::int32_t GetPageHeightMm() override;
    void SetLandscape(bool landscape) override { pendingLandscape_ = landscape; }
    void SetClosingValue(float) override {}
    void SetAlignment(std::uint8_t alignment) override { alignment_ = alignment; }
    float GetY() override { return y_; }
    void SetY(float y) override { y_ = y; }
    void SetOpeningValue(float) override {}
    void BeginDoc() override;
    void EndDoc() override;
    void NewPage() override;
    TRect MmRect(float left, float top, float right, float bottom) override;
    void TextOutMm(std::string_view gbk, float x, float y) override;
    float TextWidthMm(std::string_view gbk) override;
    void PrintFooter(std::string_view gbk) override { footer_.assign(gbk); }
    std::int32_t MmToPixelsX(std::uint8_t flag, double mm) override;
    std::int32_t MmToPixelsY(std::uint8_t flag, double mm) override;

protected:
    // The resolution is settings.Resolution (the default when outside 72..600 dpi).
    explicit A4DocumentModel(PrintSettings settings);

    const PrintSettings& Settings() const { return settings_; }
    double PixelsPerMm() const { return pixelsPerMm_; }
    // The open page's orientation, or before the first page the one asked for.
    bool Landscape() const {
        return state_ == State::NotBegun ? pendingLandscape_ : pageLandscape_;
    }
    PageFrame Frame(bool landscape) const;
    std::int32_t ToPixels(std::string_view op, double mm) const;
    // Throws QelError(QELPRT_E_INTERNAL) naming op after a page change failed half-way, or when
    // the document was never begun; ends it when a page is still open.
    void RequireFinished(std::string_view op);
    void SetOutputPaths(std::vector<std::string> paths) { outputPaths_ = std::move(paths); }
    // Writes the finished document to the files of `pattern` and sets the output paths.
    virtual void Deliver(std::string_view op, const std::string& pattern) = 0;
    const PageFrame& OpenFrame() const { return frame_; }

    // The model's own pages: opened on `frame`, closed after the footer was drawn, and the
    // document finished after its last page was closed.
    virtual void OpenPageOn(const PageFrame& frame) = 0;
    virtual void ClosePage() = 0;
    virtual void FinishDocument() = 0;

private:
    enum class State { NotBegun, Open, Ended };

    void RequireIntact(std::string_view op) const;
    void OpenPage();
    void CloseWithFooter();

    PrintSettings settings_;
    double dpi_;
    double pixelsPerMm_;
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
