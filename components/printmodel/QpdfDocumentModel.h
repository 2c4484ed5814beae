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
#include "printmodel/A4DocumentModel.h"
#include "printmodel/CairoPages.h"
#include "printmodel/PrintSettings.h"
#include "printmodel/QpdfDocument.h"

namespace qelprt {

class QEL_EXPORT QpdfDocumentModel : public A4DocumentModel {
public:
    // The resolution is settings.Resolution (the default when outside 72..600 dpi). Throws
    // QelError(QELPRT_E_FONT) when no Chinese font is installed.
    explicit QpdfDocumentModel(PrintSettings settings,
                               std::shared_ptr<const FontLibrary> fonts = FontLibrary::Shared());
    ~QpdfDocumentModel() override;
    QpdfDocumentModel(const QpdfDocumentModel&) = delete;
    QpdfDocumentModel& operator=(const QpdfDocumentModel&) = delete;

    // The finished document, ending it first if a page is still open.
    const std::string& Document(std::string_view op);

    TCanvas& GetCanvas() override { return canvas_; }
    using A4DocumentModel::Settings;
    void SetFontSize(std::int32_t points) override { canvas_.SetFontSize(points); }
    void SetFontName(std::string_view gbkName) override { canvas_.SetFontName(gbkName); }
    void DrawGrid(float left, float top, float right, float bottom) override;
    void DrawSeparator(std::int32_t kind) override;
    void DrawTextRect(std::string_view gbk, const TRect& rect, std::int32_t kind) override;

private:
    void OpenPageOn(const PageFrame& frame) override;
    void ClosePage() override;
    void FinishDocument() override;
    // Horizontal or vertical lines of one width and colour from (x0, y0) to (x1, y1), the pen
    // offset included: the model's rules and grid lines.
    struct Rule {
        double x0, y0, x1, y1;
    };
    void StrokeRules(std::int32_t width, TColor color, const std::vector<Rule>& rules);
    void Deliver(std::string_view op, const std::string& pattern) override;

    // Where texts are measured and shaped: a pixel nobody sees.
    cairo::SurfaceHandle limboSurface_;
    cairo::ContextHandle limbo_;
    CairoCanvas measure_;
    PdfResources resources_;
    QpdfCanvas canvas_;
    std::optional<PdfContent> page_;  // the open page
    std::optional<std::string> document_;
};

}  // namespace qelprt
