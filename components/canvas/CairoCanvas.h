// TCanvas over Cairo and Pango, in device pixels.
//
// Measured costs (Release, this machine, tests/cairocanvas/cairocanvas_bench):
//   FontLibrary: fontconfig configuration, aliases, fonts from the caches   4.5 ms (first 5-8 ms)
//   a Pango font map and context over it                                    0.1 ms
//   a CairoCanvas (the thread's font map, a context of its own)             0.001 ms
//   a canvas up to its first text in each report font, faces already loaded 0.03 ms
//   the same with a new font map, loading the faces (the thread's first)    3.5-4.5 ms
//   the first canvas of the process, the same (Pango's start-up included)   13-17 ms
//   TextWidth of the text measured last 26 ns, of another text 6 us; TextOut 11 us
// So the library is made once per process, and the font map, which loads the faces, once per
// thread (Pango's objects are not thread-safe); each canvas has its own Pango context and lives
// for a whole report, moved from page to page with Bind.
//
// The model sets up each page's context so that one user unit is one device pixel:
//   PNG:     cairo_image_surface_create at the resolution, no transform;
//   PDF/SVG: surface size in points, cairo_scale(cr, 72.0 / dpi, 72.0 / dpi).
// It does so before the canvas is made or bound, draws on the context only through the canvas
// (lines are gathered in the context's current path), and calls Flush before it ends a page:
// lines still pending when the canvas is destroyed are dropped, not drawn on the next page.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "canvas/CairoHandles.h"
#include "canvas/FontLibrary.h"
#include "host/Export.h"
#include "host/TCanvas.h"

namespace qelprt {

// Where a pen of width device pixels is centred: an odd width on pixel centres, an even one on
// pixel edges, so that its lines cover whole pixels.
inline double PenCentreOffset(std::int32_t width) { return width % 2 == 1 ? 0.5 : 0.0; }

// Strokes cr's current path as the canvas strokes its lines: a solid pen of the given width (at
// least one pixel) and colour, butt caps, the given join.
QEL_EXPORT void StrokeWithPen(cairo_t* cr, std::int32_t width, TColor color,
                              cairo_line_join_t join);

class QEL_EXPORT CairoCanvas final : public TCanvas {
public:
    // Draws on cr (the canvas holds a reference of its own) at dpi dots per inch. Starts with a
    // black 1-pixel pen and the font "SimSun", 9 points. Throws QelError(QELPRT_E_ARGUMENT) for
    // a missing or failed context or a resolution that is not positive. It shares the font map
    // of the thread that makes it, so it is used on that thread only.
    CairoCanvas(cairo_t* cr, double dpi,
                std::shared_ptr<const FontLibrary> fonts = FontLibrary::Shared());
    ~CairoCanvas() override;
    CairoCanvas(const CairoCanvas&) = delete;
    CairoCanvas& operator=(const CairoCanvas&) = delete;

    // Strokes what is pending on the old context, then draws on cr; pen and font stay.
    void Bind(cairo_t* cr);
    // Strokes the pending lines; throws QelError when the context or its surface has failed
    // (QELPRT_E_MEMORY, QELPRT_E_OUTPUT for a write error, else QELPRT_E_INTERNAL).
    void Flush();

    cairo_t* Context() const { return cr_.get(); }
    double Resolution() const { return dpi_; }
    // The family of the face that draws the first character of gbk in the current font.
    std::string FaceFamily(std::string_view gbk);
    // The line TextOut(x, y, gbk) shows, as Pango shaped it in the current font, its baseline
    // at y + baseline pixels; null for an empty text. Valid until the canvas lays out another.
    PangoLayoutLine* ShapedLine(std::string_view gbk, double& baseline);

    // Lines: integer pixels, one path per pen until the pen changes or something else is drawn.
    // An odd-width pen is centred on pixel centres, an even one on pixel edges; butt caps, round
    // joins (no overshoot at sharp QRS peaks).
    void MoveTo(std::int32_t x, std::int32_t y) override;
    void LineTo(std::int32_t x, std::int32_t y) override;

    // The width as set; below 1 draws 1 pixel wide.
    std::int32_t GetPenWidth() const override { return penWidth_; }
    void SetPenWidth(std::int32_t pixels) override;
    TColor GetPenColor() const override { return penColor_; }
    void SetPenColor(TColor color) override;

    // GBK or Latin names; "黑体"/"SimHei" and "宋体"/"SimSun" map to the library's aliases, and
    // "SimSun" is the fallback of every name for characters its face lacks. Empty is "SimSun".
    void SetFontName(std::string_view gbkName) override;
    std::int32_t GetFontSize() const override { return fontSize_; }
    // Points at the canvas's resolution, kept within 1..1000.
    void SetFontSize(std::int32_t points) override;

    // One line in black, the top of the font's line at y: texts in one font share a baseline.
    void TextOut(std::int32_t x, std::int32_t y, std::string_view gbk) override;
    // Logical width in pixels, rounded.
    std::int32_t TextWidth(std::string_view gbk) override;
    // The font's line height in pixels, rounded: the same for every text in one font.
    std::int32_t TextHeight(std::string_view gbk) override;

    // Right and bottom are exclusive: a 1-pixel pen darkens columns left..right-1 and rows
    // top..bottom-1, the pen centred on those edge pixels. Mitred corners, nothing filled.
    void Rectangle(std::int32_t left, std::int32_t top, std::int32_t right,
                   std::int32_t bottom) override;

    // Enlarging repeats pixels (crisp, as a raster printer does); shrinking averages them, so
    // thin strokes in a picture survive. A reversed dest mirrors the picture. Throws
    // QelError(QELPRT_E_PICTURE) when the pixels do not match the size.
    void StretchDraw(const TRect& dest, const TBitmap& bitmap) override;

    // Lines pending under the old clip are stroked under it first.
    void ClipRect(const TRect& clip) override;
    void NoClip() override;

private:
    struct Font;

    void StrokePending();
    void EmitHeld();
    void CheckStatus() const;
    double PenOffset() const;
    Font& CurrentFont();
    void SetText(Font& font, std::string_view gbk);
    // Within a cairo_save, on an empty path: cuts what follows to clip_, if any.
    void ApplyClip(cairo_t* cr) const;

    std::shared_ptr<const FontLibrary> fonts_;
    cairo::ContextHandle cr_;
    double dpi_;
    cairo::FontMapHandle fontMap_;
    cairo::PangoContextHandle pango_;
    cairo::AttrListHandle attributes_;

    std::int32_t penWidth_ = 1;
    TColor penColor_ = 0;
    bool pending_ = false;  // the context's path holds lines not yet stroked
    bool needMove_ = true;  // the next LineTo starts a new subpath at (x_, y_)
    std::int32_t x_ = 0;    // the pen
    std::int32_t y_ = 0;
    // The path's last point given to Cairo, and the pen's point not given yet (held_).
    std::int32_t lastX_ = 0;
    std::int32_t lastY_ = 0;
    bool held_ = false;
    std::int32_t heldX_ = 0;
    std::int32_t heldY_ = 0;

    std::string fontFamilies_;  // UTF-8 Pango family list
    std::int32_t fontSize_ = 9;
    Font* font_ = nullptr;  // the current font; null after a change until first used
    std::map<std::pair<std::string, std::int32_t>, std::unique_ptr<Font>> fontCache_;

    cairo::SurfaceHandle picture_;  // the picture drawn last
    std::optional<TRect> clip_;
};

}  // namespace qelprt
