// The PDF model whose pages this library writes itself (QpdfDocument.h): the same pages as the
// Cairo PDF model, the same texts shaped by Pango, at a fraction of Cairo's cost. Geometry,
// texts, grid, footer and delivery are those of CairoDocumentModel (docs/print-models.md).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "canvas/CairoCanvas.h"
#include "canvas/CairoHandles.h"
#include "canvas/FontLibrary.h"
#include "host/Export.h"
#include "host/TPrintModel.h"
#include "printmodel/CairoPages.h"
#include "printmodel/PrintSettings.h"
#include "printmodel/QpdfDocument.h"

namespace qelprt {

class QEL_EXPORT QpdfDocumentModel : public TPrintModel {
public:
    // The resolution is settings.Resolution (the default when outside 72..600 dpi). Throws
    // QelError(QELPRT_E_FONT) when no Chinese font is installed.
    explicit QpdfDocumentModel(PrintSettings settings,
                               std::shared_ptr<const FontLibrary> fonts = FontLibrary::Shared());
    ~QpdfDocumentModel() override;
    QpdfDocumentModel(const QpdfDocumentModel&) = delete;
    QpdfDocumentModel& operator=(const QpdfDocumentModel&) = delete;

    double Resolution() const { return dpi_; }
    std::int32_t PageCount() const { return pageCount_; }
    const std::vector<std::string>& OutputPaths() const { return outputPaths_; }
    // The finished document, ending it first if a page is still open.
    const std::string& Document(std::string_view op);

    void Print() override;
    void Preview() override;
    std::vector<std::string> WrittenFiles() const override { return outputPaths_; }

    TCanvas& GetCanvas() override { return canvas_; }
    const PrintSettings& Settings() const { return settings_; }
    TPrintScale GetScale() override;
    std::int32_t GetPageWidthMm() override;
    std::int32_t GetPageHeightMm() override;
    void SetLandscape(bool landscape) override { pendingLandscape_ = landscape; }
    void SetFontSize(std::int32_t points) override { canvas_.SetFontSize(points); }
    void SetFontName(std::string_view gbkName) override { canvas_.SetFontName(gbkName); }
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

private:
    enum class State { NotBegun, Open, Ended };

    bool Landscape() const {
        return state_ == State::NotBegun ? pendingLandscape_ : pageLandscape_;
    }
    PageFrame Frame(bool landscape) const;
    std::int32_t ToPixels(std::string_view op, double mm) const;
    void RequireIntact(std::string_view op) const;
    void OpenPage();
    void ClosePage();
    void DrawFooter();
    // Horizontal or vertical lines of one width and colour from (x0, y0) to (x1, y1), the pen
    // offset included: the model's rules and grid lines.
    struct Rule {
        double x0, y0, x1, y1;
    };
    void StrokeRules(std::int32_t width, TColor color, const std::vector<Rule>& rules);
    void Deliver(std::string_view op, const std::string& pattern);

    PrintSettings settings_;
    double dpi_;
    double pixelsPerMm_;
    // Where texts are measured and shaped: a pixel nobody sees.
    cairo::SurfaceHandle limboSurface_;
    cairo::ContextHandle limbo_;
    CairoCanvas measure_;
    PdfResources resources_;
    QpdfCanvas canvas_;
    std::optional<PdfContent> page_;  // the open page
    std::optional<std::string> document_;

    State state_ = State::NotBegun;
    bool broken_ = false;
    std::int32_t pageCount_ = 0;
    PageFrame frame_;
    bool pendingLandscape_ = false;
    bool pageLandscape_ = false;
    float y_ = 0.0f;
    std::uint8_t alignment_ = 0;
    std::string footer_;
    std::vector<std::string> outputPaths_;
};

}  // namespace qelprt
