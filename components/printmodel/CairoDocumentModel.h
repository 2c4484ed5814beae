// The document models (PRINT_MODEL 1 PDF, 2 PNG, 3 SVG, and the base of the printer model 0):
// a report's pages drawn with Cairo through a CairoCanvas, composed in memory and written out
// by Print or Preview only. The page's geometry is A4DocumentModel's; the rest is described in
// docs/print-models.md.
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
#include "printmodel/A4DocumentModel.h"
#include "printmodel/CairoPages.h"
#include "printmodel/PageRecording.h"
#include "printmodel/PngPageWorkers.h"
#include "printmodel/PrintSettings.h"

namespace qelprt {

class QEL_EXPORT CairoDocumentModel : public A4DocumentModel {
public:
    // The resolution is settings.Resolution (the default when outside 72..600 dpi). Throws
    // QelError(QELPRT_E_FONT) when no Chinese font is installed.
    CairoDocumentModel(DocumentFormat format, PrintSettings settings,
                       std::shared_ptr<const FontLibrary> fonts = FontLibrary::Shared());
    ~CairoDocumentModel() override;
    CairoDocumentModel(const CairoDocumentModel&) = delete;
    CairoDocumentModel& operator=(const CairoDocumentModel&) = delete;

    DocumentFormat Format() const { return format_; }

    // PNG: the recording canvas; the pages are drawn and encoded on worker threads.
    TCanvas& GetCanvas() override { return Page(); }
    void SetFontSize(std::int32_t points) override { Page().SetFontSize(points); }
    void SetFontName(std::string_view gbkName) override { Page().SetFontName(gbkName); }
    void DrawGrid(float left, float top, float right, float bottom) override;
    void DrawSeparator(std::int32_t kind) override;
    void DrawTextRect(std::string_view gbk, const TRect& rect, std::int32_t kind) override;

protected:
    // Ends the document if a page is still open and returns its files (one for PDF). Throws
    // QelError(QELPRT_E_INTERNAL) naming op when the document was never begun.
    const std::vector<std::string>& FinishedFiles(std::string_view op);

private:
    std::int32_t LineWidthPx(double mm) const;
    void OpenPageOn(const PageFrame& frame) override;
    void ClosePage() override;
    void FinishDocument() override;
    // What the page is drawn through: the canvas, or for PNG the recording canvas.
    TCanvas& Page() { return pngPages_ ? static_cast<TCanvas&>(recorder_) : canvas_; }
    // The model's own drawing: drawn now, or for PNG recorded in the open page (none: dropped).
    void Draw(PageRecording::Step step);
    // PNG and SVG: one file for each page.
    void Deliver(std::string_view op, const std::string& pattern) override;

    DocumentFormat format_;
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
};

}  // namespace qelprt
