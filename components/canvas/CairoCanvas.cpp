#include "canvas/CairoCanvas.h"

#include <pango/pangofc-font.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>

#include "canvas/Gbk.h"
#include "qelprt/error.hpp"

namespace qelprt {

namespace {

constexpr const char* kLanguage = "zh-cn";
constexpr const char* kDefaultFamily = "SimSun";
// Sets the line box: Latin ascenders and descenders and a Chinese character, so that a text in
// a fallback face does not move the baseline.
constexpr const char* kLineSample = "Ag\u56FD";
constexpr std::int32_t kMinFontSize = 1;
constexpr std::int32_t kMaxFontSize = 1000;
// Cairo's image surfaces end there.
constexpr std::int32_t kMaxBitmapSide = 32767;

int CodeFor(cairo_status_t status) {
    switch (status) {
        case CAIRO_STATUS_NO_MEMORY:
            return QELPRT_E_MEMORY;
        case CAIRO_STATUS_WRITE_ERROR:
        case CAIRO_STATUS_TEMP_FILE_ERROR:
            return QELPRT_E_OUTPUT;
        default:
            return QELPRT_E_INTERNAL;
    }
}

void Check(cairo_status_t status, const char* what) {
    if (status != CAIRO_STATUS_SUCCESS)
        throw QelError(CodeFor(status),
                       std::string(what) + " failed: " + cairo_status_to_string(status));
}

void SetSourceColor(cairo_t* cr, TColor color) {
    cairo_set_source_rgb(cr, (color & 0xFF) / 255.0, ((color >> 8) & 0xFF) / 255.0,
                         ((color >> 16) & 0xFF) / 255.0);
}

int RoundPango(int units) {
    return static_cast<int>(std::lround(static_cast<double>(units) / PANGO_SCALE));
}

std::uint32_t Premultiply(std::uint32_t argb) {
    const std::uint32_t a = argb >> 24;
    if (a == 0xFF) return argb;
    if (a == 0) return 0;
    const auto scale = [a](std::uint32_t c) { return (c * a + 127) / 255; };
    return a << 24 | scale((argb >> 16) & 0xFF) << 16 | scale((argb >> 8) & 0xFF) << 8 |
           scale(argb & 0xFF);
}

// The picture premultiplied, with a border of one pixel that repeats its edge pixels: drawn from
// (-1, -1) and clipped to the picture, whatever samples past an edge (a shrinking filter, a
// document viewer's interpolation) finds the edge's own colour.
cairo::SurfaceHandle ToSurface(const TBitmap& bitmap) {
    const std::int32_t width = bitmap.Width + 2;
    const std::int32_t height = bitmap.Height + 2;
    cairo::SurfaceHandle surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
    Check(cairo_surface_status(surface.get()), "making the picture's surface");
    cairo_surface_flush(surface.get());
    unsigned char* data = cairo_image_surface_get_data(surface.get());
    const int stride = cairo_image_surface_get_stride(surface.get());
    const auto row = [&](std::int32_t y) {
        return reinterpret_cast<std::uint32_t*>(data + static_cast<std::size_t>(y) * stride);
    };
    const std::uint32_t* source = bitmap.Pixels.data();
    for (std::int32_t y = 1; y <= bitmap.Height; ++y) {
        std::uint32_t* out = row(y);
        std::transform(source, source + bitmap.Width, out + 1, Premultiply);
        out[0] = out[1];
        out[width - 1] = out[width - 2];
        source += bitmap.Width;
    }
    std::copy_n(row(1), width, row(0));
    std::copy_n(row(height - 2), width, row(height - 1));
    cairo_surface_mark_dirty(surface.get());
    return surface;
}

// Whether surface is what ToSurface makes of bitmap: drawing it draws the bitmap.
bool SurfaceHolds(cairo_surface_t* surface, const TBitmap& bitmap) {
    if (cairo_image_surface_get_width(surface) != bitmap.Width + 2 ||
        cairo_image_surface_get_height(surface) != bitmap.Height + 2)
        return false;
    // No flush: nothing draws on the surface, and a flush would detach the snapshots a document
    // keeps of it, so that the next page would embed it again.
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const std::uint32_t* source = bitmap.Pixels.data();
    for (std::int32_t y = 1; y <= bitmap.Height; ++y) {
        const auto* held =
            reinterpret_cast<const std::uint32_t*>(data + static_cast<std::size_t>(y) * stride) + 1;
        for (std::int32_t x = 0; x < bitmap.Width; ++x)
            if (held[x] != Premultiply(source[x])) return false;
        source += bitmap.Width;
    }
    return true;
}

void RequireContext(cairo_t* cr) {
    if (cr == nullptr) throw QelError(QELPRT_E_ARGUMENT, "the canvas was given no cairo context");
    if (cairo_status(cr) != CAIRO_STATUS_SUCCESS)
        throw QelError(QELPRT_E_ARGUMENT,
                       std::string("the canvas was given a failed cairo context: ") +
                           cairo_status_to_string(cairo_status(cr)));
}

}  // namespace

void StrokeWithPen(cairo_t* cr, std::int32_t width, TColor color, cairo_line_join_t join) {
    cairo_set_line_width(cr, std::max(width, 1));
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    cairo_set_line_join(cr, join);
    cairo_set_dash(cr, nullptr, 0, 0);
    SetSourceColor(cr, color);
    cairo_stroke(cr);
}

struct CairoCanvas::Font {
    cairo::FontDescriptionHandle description;
    cairo::LayoutHandle layout;
    int baseline = 0;  // Pango units below the top of the line box
    int height = 0;    // Pango units
    std::string text;  // the GBK text the layout holds, valid when hasText
    bool hasText = false;
};

CairoCanvas::CairoCanvas(cairo_t* cr, double dpi, std::shared_ptr<const FontLibrary> fonts)
    : fonts_(std::move(fonts)), dpi_(dpi) {
    RequireContext(cr);
    if (!std::isfinite(dpi) || dpi <= 0)
        throw QelError(QELPRT_E_ARGUMENT,
                       "the canvas resolution must be positive, not " + std::to_string(dpi));
    if (!fonts_) throw QelError(QELPRT_E_ARGUMENT, "the canvas was given no font library");
    cr_ = cairo::ReferenceContext(cr);
    fontMap_ = fonts_->ThreadFontMap();
    pango_.reset(pango_font_map_create_context(fontMap_.get()));
    if (!pango_) throw QelError(QELPRT_E_MEMORY, "Pango cannot make a context");

    // Unhinted, unrounded metrics: widths then scale exactly with the size and agree between
    // PDF and PNG.
    pango_cairo_context_set_resolution(pango_.get(), dpi_);
    cairo::FontOptionsHandle options(cairo_font_options_create());
    cairo_font_options_set_hint_style(options.get(), CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options.get(), CAIRO_HINT_METRICS_OFF);
    pango_cairo_context_set_font_options(pango_.get(), options.get());
    pango_context_set_round_glyph_positions(pango_.get(), FALSE);

    // The language on the context and on every character: otherwise Pango takes the locale's
    // for the fallback of scripts outside Chinese.
    PangoLanguage* language = pango_language_from_string(kLanguage);
    pango_context_set_language(pango_.get(), language);
    attributes_.reset(pango_attr_list_new());
    pango_attr_list_insert(attributes_.get(), pango_attr_language_new(language));

    SetFontName({});
    pango_cairo_update_context(cr_.get(), pango_.get());
}

CairoCanvas::~CairoCanvas() {
    // Leave no lines in the context's path for the model's own drawing to pick up.
    if (pending_) cairo_new_path(cr_.get());
}

void CairoCanvas::Bind(cairo_t* cr) {
    RequireContext(cr);
    Flush();
    cr_ = cairo::ReferenceContext(cr);
    needMove_ = true;
    pango_cairo_update_context(cr_.get(), pango_.get());
}

void CairoCanvas::Flush() {
    StrokePending();
    CheckStatus();
}

void CairoCanvas::CheckStatus() const {
    Check(cairo_status(cr_.get()), "drawing");
    Check(cairo_surface_status(cairo_get_target(cr_.get())), "writing the page");
}

double CairoCanvas::PenOffset() const { return PenCentreOffset(std::max(penWidth_, 1)); }

void CairoCanvas::EmitHeld() {
    if (!held_) return;
    const double offset = PenOffset();
    cairo_line_to(cr_.get(), heldX_ + offset, heldY_ + offset);
    held_ = false;
}

void CairoCanvas::StrokePending() {
    if (!pending_) return;
    EmitHeld();
    pending_ = false;
    needMove_ = true;
    cairo_t* cr = cr_.get();
    cairo_save(cr);
    if (clip_) {
        // Cairo clips to the current path: the lines step aside for the clip's rectangle.
        const cairo::PathHandle lines(cairo_copy_path(cr));
        cairo_new_path(cr);
        ApplyClip(cr);
        cairo_append_path(cr, lines.get());
    }
    StrokeWithPen(cr, penWidth_, penColor_, CAIRO_LINE_JOIN_ROUND);
    cairo_restore(cr);
}

void CairoCanvas::ApplyClip(cairo_t* cr) const {
    if (!clip_) return;
    cairo_rectangle(cr, clip_->left, clip_->top, static_cast<double>(clip_->right) - clip_->left,
                    static_cast<double>(clip_->bottom) - clip_->top);
    cairo_clip(cr);
}

void CairoCanvas::ClipRect(const TRect& clip) {
    StrokePending();
    clip_ = clip;
}

void CairoCanvas::NoClip() {
    StrokePending();
    clip_.reset();
}

void CairoCanvas::MoveTo(std::int32_t x, std::int32_t y) {
    x_ = x;
    y_ = y;
    needMove_ = true;
}

// A trace at 300 dpi moves less than a pixel a sample: about a third of its segments go nowhere
// and another third continue a horizontal (or vertical) run. Cairo's path drops both kinds as
// they arrive, so leaving them out here gives Cairo the same path for a fraction of the calls:
// the drawing is the same, pixel for pixel. The end of a run is held back until the next
// point shows whether the run goes on.
void CairoCanvas::LineTo(std::int32_t x, std::int32_t y) {
    if (x == x_ && y == y_) return;  // a segment of no length draws nothing with butt caps
    cairo_t* cr = cr_.get();
    if (!pending_) {
        cairo_new_path(cr);
        pending_ = true;
        needMove_ = true;
    }
    if (needMove_) {
        EmitHeld();
        const double offset = PenOffset();
        cairo_move_to(cr, x_ + offset, y_ + offset);
        needMove_ = false;
        lastX_ = x_;
        lastY_ = y_;
    } else if (held_) {
        // lastX_/lastY_ -> held point -> (x, y): one straight run in one direction?
        const bool horizontal =
            lastY_ == heldY_ && heldY_ == y && (heldX_ > lastX_) == (x > heldX_);
        const bool vertical = lastX_ == heldX_ && heldX_ == x && (heldY_ > lastY_) == (y > heldY_);
        if (!horizontal && !vertical) {
            lastX_ = heldX_;
            lastY_ = heldY_;
            EmitHeld();
        }
    }
    heldX_ = x;
    heldY_ = y;
    held_ = true;
    x_ = x;
    y_ = y;
}

void CairoCanvas::SetPenWidth(std::int32_t pixels) {
    if (std::max(pixels, 1) != std::max(penWidth_, 1)) StrokePending();
    penWidth_ = pixels;
}

void CairoCanvas::SetPenColor(TColor color) {
    if ((color & 0xFFFFFF) != (penColor_ & 0xFFFFFF)) StrokePending();
    penColor_ = color;
}

void CairoCanvas::SetFontName(std::string_view gbkName) {
    std::string name = gbkName.empty() ? std::string(kDefaultFamily) : GbkToUtf8(gbkName);
    // A comma would split the name into two families.
    std::replace(name.begin(), name.end(), ',', ' ');
    fontFamilies_ = name + "," + kDefaultFamily;
    font_ = nullptr;
}

void CairoCanvas::SetFontSize(std::int32_t points) {
    fontSize_ = std::clamp(points, kMinFontSize, kMaxFontSize);
    font_ = nullptr;
}

CairoCanvas::Font& CairoCanvas::CurrentFont() {
    if (font_ != nullptr) return *font_;
    auto& slot = fontCache_[{fontFamilies_, fontSize_}];
    if (!slot) {
        auto font = std::make_unique<Font>();
        font->description.reset(pango_font_description_new());
        pango_font_description_set_family(font->description.get(), fontFamilies_.c_str());
        pango_font_description_set_size(font->description.get(), fontSize_ * PANGO_SCALE);
        font->layout.reset(pango_layout_new(pango_.get()));
        if (!font->description || !font->layout)
            throw QelError(QELPRT_E_MEMORY, "Pango cannot make a text layout");
        PangoLayout* layout = font->layout.get();
        pango_layout_set_font_description(layout, font->description.get());
        pango_layout_set_attributes(layout, attributes_.get());
        pango_layout_set_single_paragraph_mode(layout, TRUE);

        pango_layout_set_text(layout, kLineSample, -1);
        PangoRectangle logical;
        pango_layout_get_extents(layout, nullptr, &logical);
        font->height = logical.height;
        font->baseline = pango_layout_get_baseline(layout);
        slot = std::move(font);
    }
    font_ = slot.get();
    return *font_;
}

void CairoCanvas::SetText(Font& font, std::string_view gbk) {
    if (font.hasText && font.text == gbk) return;
    std::string utf8 = GbkToUtf8(gbk);
    // Pango rejects an embedded NUL as invalid UTF-8; it stays visible as a replacement mark.
    for (std::size_t at = utf8.find('\0'); at != std::string::npos; at = utf8.find('\0', at))
        utf8.replace(at, 1, "\uFFFD");
    // A line of text has no tab stops, and Pango's tab handling costs the square of the tabs.
    std::replace(utf8.begin(), utf8.end(), '\t', ' ');
    pango_layout_set_text(font.layout.get(), utf8.data(), static_cast<int>(utf8.size()));
    font.text.assign(gbk);
    font.hasText = true;
}

void CairoCanvas::TextOut(std::int32_t x, std::int32_t y, std::string_view gbk) {
    StrokePending();
    if (gbk.empty()) return;
    Font& font = CurrentFont();
    cairo_t* cr = cr_.get();
    // The model may have changed the transform since Bind; unhinted metrics do not change.
    pango_cairo_update_context(cr, pango_.get());
    SetText(font, gbk);
    PangoLayout* layout = font.layout.get();
    const double top =
        y + static_cast<double>(font.baseline - pango_layout_get_baseline(layout)) / PANGO_SCALE;
    cairo_save(cr);
    cairo_new_path(cr);
    ApplyClip(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_move_to(cr, x, top);
    // On pixels, texts are filled outlines: Cairo's own rasteriser gives the same pixels in 32-
    // and 64-bit builds, where FreeType's glyph bitmaps differ by a level at some edges.
    // Documents keep their texts as text.
    if (cairo_surface_get_type(cairo_get_target(cr)) == CAIRO_SURFACE_TYPE_IMAGE) {
        pango_cairo_layout_path(cr, layout);
        cairo_fill(cr);
    } else {
        pango_cairo_show_layout(cr, layout);
    }
    cairo_new_path(cr);
    cairo_restore(cr);
}

std::int32_t CairoCanvas::TextWidth(std::string_view gbk) {
    if (gbk.empty()) return 0;
    Font& font = CurrentFont();
    SetText(font, gbk);
    PangoRectangle logical;
    pango_layout_get_extents(font.layout.get(), nullptr, &logical);
    return RoundPango(logical.width);
}

std::int32_t CairoCanvas::TextHeight(std::string_view) { return RoundPango(CurrentFont().height); }

PangoLayoutLine* CairoCanvas::ShapedLine(std::string_view gbk, double& baseline) {
    baseline = 0;
    if (gbk.empty()) return nullptr;
    Font& font = CurrentFont();
    SetText(font, gbk);
    baseline = static_cast<double>(font.baseline) / PANGO_SCALE;
    return pango_layout_get_line_readonly(font.layout.get(), 0);
}

std::string CairoCanvas::FaceFamily(std::string_view gbk) {
    if (gbk.empty()) return {};
    Font& font = CurrentFont();
    SetText(font, gbk);
    PangoLayoutLine* line = pango_layout_get_line_readonly(font.layout.get(), 0);
    if (line == nullptr || line->runs == nullptr) return {};
    const auto* run = static_cast<const PangoGlyphItem*>(line->runs->data);
    PangoFont* face = run->item->analysis.font;
    if (face == nullptr || !PANGO_IS_FC_FONT(face)) return {};
    return FontFamilyName(pango_fc_font_get_pattern(PANGO_FC_FONT(face)));
}

void CairoCanvas::Rectangle(std::int32_t left, std::int32_t top, std::int32_t right,
                            std::int32_t bottom) {
    StrokePending();
    if (right < left) std::swap(left, right);
    if (bottom < top) std::swap(top, bottom);
    if (right == left || bottom == top) return;
    cairo_t* cr = cr_.get();
    const double offset = PenOffset();
    cairo_save(cr);
    cairo_new_path(cr);
    ApplyClip(cr);
    cairo_rectangle(cr, left + offset, top + offset, right - 1.0 - left, bottom - 1.0 - top);
    StrokeWithPen(cr, penWidth_, penColor_, CAIRO_LINE_JOIN_MITER);
    cairo_restore(cr);
}

void CairoCanvas::StretchDraw(const TRect& dest, const TBitmap& bitmap) {
    StrokePending();
    if (bitmap.Width <= 0 || bitmap.Height <= 0) return;
    const std::size_t expected =
        static_cast<std::size_t>(bitmap.Width) * static_cast<std::size_t>(bitmap.Height);
    if (bitmap.Width > kMaxBitmapSide || bitmap.Height > kMaxBitmapSide)
        throw QelError(QELPRT_E_PICTURE, "a picture of " + std::to_string(bitmap.Width) + " x " +
                                             std::to_string(bitmap.Height) +
                                             " pixels is larger than the canvas can draw");
    if (bitmap.Pixels.size() != expected)
        throw QelError(QELPRT_E_PICTURE, "a picture of " + std::to_string(bitmap.Width) + " x " +
                                             std::to_string(bitmap.Height) + " pixels holds " +
                                             std::to_string(bitmap.Pixels.size()) + " pixels");
    const double width = static_cast<double>(dest.right) - dest.left;
    const double height = static_cast<double>(dest.bottom) - dest.top;
    if (width == 0 || height == 0) return;

    // A report draws the same picture on each page: one surface, one image in a PDF.
    if (!picture_ || !SurfaceHolds(picture_.get(), bitmap)) {
        picture_.reset();
        picture_ = ToSurface(bitmap);
    }
    cairo_surface_t* image = picture_.get();
    cairo_t* cr = cr_.get();
    const double sx = width / bitmap.Width;
    const double sy = height / bitmap.Height;
    cairo_save(cr);
    cairo_new_path(cr);
    ApplyClip(cr);
    cairo_translate(cr, dest.left, dest.top);
    cairo_scale(cr, sx, sy);
    // In picture pixels, the clip is dest exactly, whichever way round dest is.
    cairo_rectangle(cr, 0, 0, bitmap.Width, bitmap.Height);
    cairo_clip(cr);
    cairo_set_source_surface(cr, image, -1, -1);
    cairo_pattern_t* pattern = cairo_get_source(cr);
    // On a raster page padding reaches as far as a wide filter samples. A document keeps the
    // bordered picture as it is: padded, Cairo would make a new image of it for every page.
    const bool raster = cairo_surface_get_type(cairo_get_target(cr)) == CAIRO_SURFACE_TYPE_IMAGE;
    cairo_pattern_set_extend(pattern, raster ? CAIRO_EXTEND_PAD : CAIRO_EXTEND_NONE);
    const bool enlarging = std::abs(sx) >= 1 && std::abs(sy) >= 1;
    cairo_pattern_set_filter(pattern, enlarging ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_GOOD);
    cairo_paint(cr);
    cairo_restore(cr);
}

}  // namespace qelprt
