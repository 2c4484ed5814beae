// A PDF document whose page content this library writes itself: the pages' operators in
// device pixels, texts as glyph runs of the faces Pango shaped them with, subset by HarfBuzz and
// embedded as CID fonts with a ToUnicode map, pictures as image objects. qpdf writes the
// objects, the cross-reference table and the trailer; the streams are deflated by libdeflate.
#pragma once

#include <pango/pango.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "canvas/CairoCanvas.h"
#include "host/TCanvas.h"
#include "printmodel/CairoPages.h"

namespace qelprt {

// libdeflate's level for the content streams, fonts and pictures: level 1 costs a third of
// level 6's instructions for a report and makes it two fifths larger (docs/performance.md).
inline constexpr int kPdfDeflateLevel = 1;
// Coordinates are written in device pixels with this many decimals: a hundredth of a pixel,
// far below what poppler's 300 dpi rasteriser can tell apart.
inline constexpr int kPdfCoordinateDecimals = 2;

// Appends value with at most kPdfCoordinateDecimals decimals, trailing zeros left out.
void AppendPdfNumber(std::string& out, double value);
// Appends the colour's three components, each followed by a space.
void AppendPdfColor(std::string& out, TColor color);

class PdfFonts;
class PdfImages;

// The operators of one page in device pixels, y downwards, over the page's own transform.
class PdfContent {
public:
    // Starts with the page's transform: one unit a device pixel, y downwards from the top of a
    // page heightPt points high.
    PdfContent(double pointsPerPixel, double heightPt);

    std::string& Bytes() { return bytes_; }
    void Op(std::string_view text) { bytes_.append(text); }
    void Number(double value) {
        AppendPdfNumber(bytes_, value);
        bytes_.push_back(' ');
    }
    void Integer(std::int64_t value);
    // Stroking state at the page's top level; only what changes is written. Inside q ... Q the
    // caller writes the state itself.
    void StrokeState(std::int32_t width, TColor color, bool roundJoin);
    void Save() {
        bytes_.append("q\n");
        ++depth_;
    }
    void Restore() {
        bytes_.append("Q\n");
        --depth_;
    }
    // What follows up to the next Restore is cut to the rectangle.
    void Clip(double left, double top, double width, double height);

private:
    std::string bytes_;
    int depth_ = 0;
    std::int32_t width_ = -1;
    TColor color_ = 0xFFFFFFFF;
    int join_ = -1;
};

// What the pages use, written into the document when it is finished.
class PdfResources {
public:
    PdfResources();
    ~PdfResources();
    PdfResources(const PdfResources&) = delete;
    PdfResources& operator=(const PdfResources&) = delete;

    // Appends the line Pango shaped, its baseline at (x, baseline), as glyph runs.
    void ShowLine(PdfContent& content, PangoLayoutLine* line, double x, double baseline);
    // The name of the image object of the bitmap bordered by its own edge pixels, interpolated
    // or not; one object for one picture, however often it is drawn.
    std::string Image(const TBitmap& bitmap, bool interpolate);

    // Appends a page of the given size in points and content.
    void AddPage(double widthPt, double heightPt, PdfContent content);
    std::int32_t PageCount() const;
    // The document; "creator" goes into its information with the time it was made.
    std::string Write(std::string_view creator);

private:
    std::unique_ptr<PdfFonts> fonts_;
    std::unique_ptr<PdfImages> images_;
    struct Page {
        double widthPt;
        double heightPt;
        std::string content;  // deflated
    };
    std::vector<Page> pages_;
};

// The canvas of a page of the document. Texts are measured and shaped by the canvas measure
// (on a scratch surface), which also keeps the pen and the font; the drawing goes into the
// open page's content, none while no page is open. Lines, texts, rectangles, pictures and the
// clip are drawn as CairoCanvas draws them.
class QpdfCanvas final : public TCanvas {
public:
    QpdfCanvas(CairoCanvas& measure, PdfResources& resources)
        : measure_(measure), resources_(resources) {}
    QpdfCanvas(const QpdfCanvas&) = delete;
    QpdfCanvas& operator=(const QpdfCanvas&) = delete;

    void Start(PdfContent& page);
    // Strokes the pending lines; the content is the caller's again.
    void Flush();
    void Stop() {
        Flush();
        page_ = nullptr;
    }
    PdfContent* Page() const { return page_; }
    CairoCanvas& Measure() { return measure_; }

    void MoveTo(std::int32_t x, std::int32_t y) override;
    void LineTo(std::int32_t x, std::int32_t y) override;
    std::int32_t GetPenWidth() const override { return measure_.GetPenWidth(); }
    void SetPenWidth(std::int32_t pixels) override;
    TColor GetPenColor() const override { return measure_.GetPenColor(); }
    void SetPenColor(TColor color) override;
    void SetFontName(std::string_view gbkName) override { measure_.SetFontName(gbkName); }
    std::int32_t GetFontSize() const override { return measure_.GetFontSize(); }
    void SetFontSize(std::int32_t points) override { measure_.SetFontSize(points); }
    void TextOut(std::int32_t x, std::int32_t y, std::string_view gbk) override;
    std::int32_t TextWidth(std::string_view gbk) override { return measure_.TextWidth(gbk); }
    std::int32_t TextHeight(std::string_view gbk) override { return measure_.TextHeight(gbk); }
    void Rectangle(std::int32_t left, std::int32_t top, std::int32_t right,
                   std::int32_t bottom) override;
    void StretchDraw(const TRect& dest, const TBitmap& bitmap) override;
    void ClipRect(const TRect& clip) override;
    void NoClip() override;

private:
    std::int32_t Width() const { return std::max(measure_.GetPenWidth(), 1); }
    void BeginClip();
    void EndClip();
    void EmitHeld();
    void Point(std::int32_t x, std::int32_t y, char op);

    CairoCanvas& measure_;
    PdfResources& resources_;
    PdfContent* page_ = nullptr;
    std::optional<TRect> clip_;
    // The polyline being gathered, as CairoCanvas gathers it.
    std::string path_;
    bool needMove_ = true;
    std::int32_t x_ = 0;
    std::int32_t y_ = 0;
    std::int32_t lastX_ = 0;
    std::int32_t lastY_ = 0;
    bool held_ = false;
    std::int32_t heldX_ = 0;
    std::int32_t heldY_ = 0;
};

}  // namespace qelprt
