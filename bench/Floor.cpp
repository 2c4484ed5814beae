/*
 * Turns a JSON trace of a report's drawing calls into a list of simple operations and replays them
 * straight through cairo and Pango as PDF, SVG or PNG. The Floor constructor settles fonts,
 * millimetre positions and the running print line while parsing, so that little is left to compute
 * at replay. Each Replay makes a Player, which walks the list page by page, lets PlainLines gather
 * the polylines and strokes them before anything else is drawn. Fonts and layouts live in Text,
 * shared by the whole process, so replays must not run on two threads at once.
 */
#include "Floor.h"

#include <cairo-pdf.h>
#include <cairo-svg.h>
#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <utility>

#include "PlainLines.h"
#include "canvas/FontLibrary.h"
#include "printmodel/CairoPages.h"
#include "printmodel/CairoPng.h"

namespace qelbench {

using Kind = FloorKind;

namespace {

constexpr double kDpi = 300.0;
// About 11.81, so an A4 width of 210 mm is 2480.3 and becomes 2480 pixels.
constexpr double kPixelsPerMm = kDpi / 25.4;
constexpr int kFooterPoints = 6;

// As the models round: halves to even.
std::int32_t Px(double mm) { return static_cast<std::int32_t>(std::nearbyint(mm * kPixelsPerMm)); }

// Builds a Pango family list with SimSun as the fallback. Commas separate families in such a list,
// so one inside a name becomes a space: "A,B" gives "A B,SimSun".
std::string Families(const std::string& utf8Name) {
    std::string name = utf8Name.empty() ? std::string("SimSun") : utf8Name;
    std::replace(name.begin(), name.end(), ',', ' ');
    return name + ",SimSun";
}

// Cairo keeps errors in its objects instead of raising them; this turns such a status into a
// std::runtime_error that names the step.
void Check(cairo_status_t status, const char* what) {
    if (status != CAIRO_STATUS_SUCCESS)
        throw std::runtime_error(std::string(what) + ": " + cairo_status_to_string(status));
}

// Cairo's write callback for the PDF and SVG surfaces. The closure is the std::string that
// collects the bytes, so it must outlive the surface's last write.
cairo_status_t Append(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

// The Pango objects of the floor, made once per process: the ideal report loads its faces once.
struct Text {
    PangoFontMap* map = nullptr;
    PangoContext* context = nullptr;
    PangoAttrList* attributes = nullptr;
    struct Font {
        PangoLayout* layout = nullptr;
        // Baseline and height are in Pango units (1024 to a pixel here) and come from the sample
        // text set in Of, not from the text drawn later.
        int baseline = 0;
        int height = 0;
        // What SetText last put into the layout; empty when the layout holds something else.
        std::string text;
    };
    // Keyed by family list and point size. Map entries do not move when others are added, so the
    // references Of returns stay valid.
    std::map<std::pair<std::string, int>, Font> fonts;

    static Text& Get() {
        static Text text;
        return text;
    }

    Text() {
        static const auto library = qelprt::FontLibrary::Shared();
        // release() takes the map out of its smart pointer; from here on Text holds it.
        map = library->NewFontMap().release();
        context = pango_font_map_create_context(map);
        // Makes layout units match page pixels: 8 points become 8 * 300 / 72 = 33.3 pixels.
        pango_cairo_context_set_resolution(context, kDpi);
        cairo_font_options_t* options = cairo_font_options_create();
        // Without hinting and with unrounded glyph positions, text keeps its fractional widths
        // instead of being fitted to the pixel grid.
        cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
        cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
        pango_cairo_context_set_font_options(context, options);
        cairo_font_options_destroy(options);
        pango_context_set_round_glyph_positions(context, FALSE);
        PangoLanguage* language = pango_language_from_string("zh-cn");
        pango_context_set_language(context, language);
        attributes = pango_attr_list_new();
        // The list takes ownership of the attribute. Each layout later holds its own reference to
        // the list.
        pango_attr_list_insert(attributes, pango_attr_language_new(language));
    }

    // Returns the cached layout for a family list and size, building it on first request. Callers
    // get it in single-paragraph mode with no width, and must leave it so.
    Font& Of(const std::string& families, int points) {
        Font& font = fonts[{families, points}];
        if (font.layout != nullptr) return font;
        PangoFontDescription* description = pango_font_description_new();
        pango_font_description_set_family(description, families.c_str());
        pango_font_description_set_size(description, points * PANGO_SCALE);
        font.layout = pango_layout_new(context);
        pango_layout_set_font_description(font.layout, description);
        pango_font_description_free(description);
        pango_layout_set_attributes(font.layout, attributes);
        pango_layout_set_single_paragraph_mode(font.layout, TRUE);
        // The sample mixes Latin letters and a Chinese character, so the height and baseline cover
        // the fallback face as well as the first one.
        pango_layout_set_text(font.layout, "Ag\u56FD", -1);
        PangoRectangle logical;
        pango_layout_get_extents(font.layout, nullptr, &logical);
        font.height = logical.height;
        font.baseline = pango_layout_get_baseline(font.layout);
        // Left empty although the layout holds the sample, so the first real text counts as
        // different and is set.
        font.text.clear();
        return font;
    }

    // Skips the new layout work when the text is unchanged, as when TextMm has measured a centred
    // text and Show then draws it.
    static void SetText(Font& font, const std::string& utf8) {
        if (font.text == utf8) return;
        pango_layout_set_text(font.layout, utf8.data(), static_cast<int>(utf8.size()));
        font.text = utf8;
    }

    // Pango units to whole pixels, halves away from zero: 1536 units are 1.5 pixels and give 2.
    static int Round(int units) {
        return static_cast<int>(std::lround(static_cast<double>(units) / PANGO_SCALE));
    }
};

// One replay: the pages, the pen, the current font.
class Player {
public:
    Player(FloorSurface surface, bool encode) : surface_(surface), encode_(encode) {}

    // After a finished replay only the PDF surface is left to free. The context and page are still
    // set when an exception ended the replay in the middle of a page.
    ~Player() {
        if (cr_ != nullptr) cairo_destroy(cr_);
        if (page_ != nullptr) cairo_surface_destroy(page_);
        if (pdf_ != nullptr) cairo_surface_destroy(pdf_);
    }

    // Returns one file for a whole PDF, or one per page for SVG and for encoded PNG. Good for one
    // call, since it moves the results out.
    std::vector<std::string> Play(const std::vector<FloorOp>& ops) {
        for (const FloorOp& op : ops) Do(op);
        if (pdf_ != nullptr) {
            // Finishing writes the rest of the document through Append, so it must come before
            // pdfBytes_ is moved away.
            cairo_surface_finish(pdf_);
            Check(cairo_surface_status(pdf_), "finishing the PDF");
            files_.push_back(std::move(pdfBytes_));
        }
        return std::move(files_);
    }

private:
    // Operations that draw outside lines_ stroke the pending polylines first, so that things lie
    // over each other in the order of the trace. Font and alignment only change state for later
    // text.
    void Do(const FloorOp& op) {
        switch (op.kind) {
            case Kind::BeginPage:
                Open(op.a != 0);
                break;
            case Kind::EndPage:
                Close(op);
                break;
            case Kind::Font:
                families_ = op.family;
                points_ = op.a;
                break;
            case Kind::Align:
                align_ = op.a;
                break;
            case Kind::Grid:
                Stroke();
                Grid(op.m[0], op.m[1], op.m[2], op.m[3]);
                break;
            case Kind::Separator: {
                Stroke();
                cairo_save(cr_);
                cairo_new_path(cr_);
                // Half a pixel down, so a line one pixel wide fills exactly one pixel row instead
                // of spreading over two.
                const double y = op.a + 0.5;
                cairo_move_to(cr_, Px(5.0), y);
                cairo_line_to(cr_, Px(widthMm_ - 5.0), y);
                StrokeLines(1, 0);
                cairo_restore(cr_);
                break;
            }
            case Kind::TextMm: {
                Text::Font& font = Text::Get().Of(families_, points_);
                int x = op.a;
                // Centres on the full page width and ignores the given x. On 2480 pixels, a text
                // 481 wide gives 999.5, which rounds to even as 1000.
                if (align_ == 2) {
                    Text::SetText(font, op.text);
                    PangoRectangle logical;
                    pango_layout_get_extents(font.layout, nullptr, &logical);
                    x = static_cast<int>(
                        std::nearbyint((widthPx_ - Text::Round(logical.width)) / 2.0));
                }
                Show(font, x, op.b, op.text);
                break;
            }
            case Kind::Text:
                Show(Text::Get().Of(families_, points_), op.a, op.b, op.text);
                break;
            case Kind::TextRect:
                TextRect(op);
                break;
            case Kind::PenWidth:
            case Kind::PenColor:
            case Kind::MoveTo:
            case Kind::LineTo:
                lines_.Do(op);
                break;
            case Kind::Rect: {
                Stroke();
                const double o = PenOffset(lines_.Width());
                cairo_save(cr_);
                cairo_new_path(cr_);
                // Right and bottom are exclusive: left 10 and right 20 put the outline's sides at
                // 10 and 19, plus the pen offset. A pen width of 0 still draws one pixel.
                cairo_rectangle(cr_, op.a + o, op.b + o, op.c - 1.0 - op.a, op.d - 1.0 - op.b);
                cairo_set_line_width(cr_, std::max(lines_.Width(), 1));
                cairo_set_line_join(cr_, CAIRO_LINE_JOIN_MITER);
                SetColor(cr_, lines_.Color());
                cairo_stroke(cr_);
                cairo_restore(cr_);
                break;
            }
        }
    }

    // Starts a page and its context. Later code draws in 300 dpi pixels on each surface; the
    // vector ones are scaled by 72 / 300 = 0.24 to points.
    void Open(bool landscape) {
        widthMm_ = landscape ? 297.0 : 210.0;
        heightMm_ = landscape ? 210.0 : 297.0;
        widthPx_ = Px(widthMm_);
        heightPx_ = Px(heightMm_);
        const double wPt = widthMm_ * 72.0 / 25.4;
        const double hPt = heightMm_ * 72.0 / 25.4;
        switch (surface_) {
            case FloorSurface::Pdf:
                if (pdf_ == nullptr) {
                    pdf_ = cairo_pdf_surface_create_for_stream(Append, &pdfBytes_, wPt, hPt);
                    Check(cairo_surface_status(pdf_), "a PDF surface");
                } else {
                    // All pages share one PDF surface, so the size is changed here, before
                    // anything is drawn on the new page.
                    cairo_pdf_surface_set_size(pdf_, wPt, hPt);
                }
                cr_ = cairo_create(pdf_);
                cairo_scale(cr_, 72.0 / kDpi, 72.0 / kDpi);
                cairo_set_tolerance(cr_, qelprt::kVectorTolerance);
                break;
            case FloorSurface::Svg:
                // The last page's bytes were moved out, which leaves the string in an unspecified
                // state.
                svgBytes_.clear();
                page_ = cairo_svg_surface_create_for_stream(Append, &svgBytes_, wPt, hPt);
                cairo_svg_surface_set_document_unit(page_, CAIRO_SVG_UNIT_PT);
                cr_ = cairo_create(page_);
                cairo_scale(cr_, 72.0 / kDpi, 72.0 / kDpi);
                cairo_set_tolerance(cr_, qelprt::kVectorTolerance);
                break;
            case FloorSurface::Png:
                page_ = cairo_image_surface_create(CAIRO_FORMAT_RGB24, widthPx_, heightPx_);
                cr_ = cairo_create(page_);
                // A new RGB24 image starts out black, so the paper has to be painted.
                cairo_set_source_rgb(cr_, 1, 1, 1);
                cairo_paint(cr_);
                break;
        }
        // A context made on a failed surface carries that surface's error, so this check also
        // covers creating the page surface.
        Check(cairo_status(cr_), "a page");
        // The Pango context serves all pages and surfaces, so it is matched to this page's scale
        // and target before text is drawn.
        pango_cairo_update_context(cr_, Text::Get().context);
        lines_.Begin(cr_);
    }

    // Draws the footer, if there is one, 5 mm from the left and bottom edges, then ends the page
    // and frees what belongs to it alone.
    void Close(const FloorOp& op) {
        if (!op.text.empty()) {
            Text::Font& font = Text::Get().Of(op.family, kFooterPoints);
            Show(font, Px(5.0), heightPx_ - Px(5.0) - Text::Round(font.height), op.text);
        }
        // Needed for pages without a footer; it must run while cr_ still exists.
        Stroke();
        switch (surface_) {
            case FloorSurface::Pdf:
                cairo_show_page(cr_);
                break;
            case FloorSurface::Svg:
                cairo_destroy(cr_);
                cr_ = nullptr;
                // The SVG is complete only once its surface is finished, so the bytes are taken
                // after this.
                cairo_surface_finish(page_);
                files_.push_back(std::move(svgBytes_));
                break;
            case FloorSurface::Png:
                cairo_destroy(cr_);
                cr_ = nullptr;
                cairo_surface_flush(page_);
                // Without encode the page is still rendered in full, but no file is returned.
                if (encode_) files_.push_back(qelprt::EncodePng(page_, kDpi));
                break;
        }
        // PDF has no page_, and its context is still open here; SVG and PNG have already dropped
        // theirs. Pointers are cleared so that the destructor does not free them again.
        if (page_ != nullptr) {
            Check(cairo_surface_status(page_), "a page");
            cairo_surface_destroy(page_);
            page_ = nullptr;
        }
        if (cr_ != nullptr) {
            Check(cairo_status(cr_), "a page");
            cairo_destroy(cr_);
            cr_ = nullptr;
        }
    }

    // Strokes the current path and thereby clears it. Butt caps end each line exactly at its end
    // points.
    void StrokeLines(int width, std::uint32_t color) {
        cairo_set_line_width(cr_, width);
        cairo_set_line_cap(cr_, CAIRO_LINE_CAP_BUTT);
        SetColor(cr_, color);
        cairo_stroke(cr_);
    }

    void Stroke() { lines_.Stroke(); }

    // Draws one line of black text whose box, as measured on the font's sample, has its top at y.
    // Pending polylines are stroked even when the text is empty.
    void Show(Text::Font& font, int x, int y, const std::string& utf8) {
        Stroke();
        if (utf8.empty()) return;
        Text::SetText(font, utf8);
        // Keeps baselines level when a text's own faces differ from the sample's: with a sample
        // baseline of 30 pixels and a text baseline of 28, the layout starts 2 pixels lower.
        const double top =
            y + static_cast<double>(font.baseline - pango_layout_get_baseline(font.layout)) /
                    PANGO_SCALE;
        cairo_save(cr_);
        // cairo_save does not cover the path, so it is cleared before and after the text.
        cairo_new_path(cr_);
        cairo_set_source_rgb(cr_, 0, 0, 0);
        cairo_move_to(cr_, x, top);
        pango_cairo_show_layout(cr_, font.layout);
        cairo_new_path(cr_);
        cairo_restore(cr_);
    }

    void TextRect(const FloorOp& op) {
        Stroke();
        // The corners may come in either order; a box without width or height draws nothing.
        const int left = std::min(op.a, op.c), top = std::min(op.b, op.d);
        const int width = std::abs(op.c - op.a), height = std::abs(op.d - op.b);
        if (op.text.empty() || width == 0 || height == 0) return;
        Text::Font& font = Text::Get().Of(families_, points_);
        PangoLayout* layout = font.layout;
        cairo_save(cr_);
        cairo_rectangle(cr_, left, top, width, height);
        cairo_clip(cr_);
        pango_layout_set_single_paragraph_mode(layout, FALSE);
        pango_layout_set_width(layout, width * PANGO_SCALE);
        // Breaks between words, and inside a word only when it does not fit on a line. Lines
        // beyond the box are cut off by the clip.
        pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
        pango_layout_set_text(layout, op.text.data(), static_cast<int>(op.text.size()));
        cairo_set_source_rgb(cr_, 0, 0, 0);
        cairo_move_to(cr_, left, top);
        pango_cairo_show_layout(cr_, layout);
        // Puts the shared layout back to a single unbounded line, as Show expects.
        pango_layout_set_width(layout, -1);
        pango_layout_set_single_paragraph_mode(layout, TRUE);
        // The layout was filled without SetText. With the old value kept, a later request for that
        // text would be skipped and this one drawn instead.
        font.text.clear();
        cairo_new_path(cr_);
        cairo_restore(cr_);
    }

    // Lines every millimetre of the box that lie on the page, as CairoDocumentModel draws them.
    void Grid(double l, double t, double r, double b) {
        if (r < l) std::swap(l, r);
        if (b < t) std::swap(t, b);
        auto range = [](double from, double to, double page) {
            const double first = std::max(0.0, std::ceil(-from - 1e-9));
            const double last =
                std::min(std::floor(to - from + 1e-9), std::floor(page - from + 1e-9));
            return std::pair<long, long>(static_cast<long>(first), static_cast<long>(last));
        };
        const auto columns = range(l, r, widthMm_);
        const auto rows = range(t, b, heightMm_);
        // At 300 dpi these come to 1 pixel for minor and 2 for major lines, so before and after
        // are both 1 and the lines reach to the outer side of the border lines.
        const int minor = std::max(1, Px(0.1));
        const int major = std::max(minor, std::max(1, Px(0.2)));
        const int before = major / 2, after = major - before;
        const double x0 = Px(l) - before, x1 = Px(r) + after;
        const double y0 = Px(t) - before, y1 = Px(b) + after;
        cairo_save(cr_);
        // Minor lines go first, so the major ones cover them at the crossings. Each group is one
        // path and one stroke.
        for (const bool isMajor : {false, true}) {
            const int width = isMajor ? major : minor;
            const double o = width % 2 == 1 ? 0.5 : 0.0;
            cairo_new_path(cr_);
            for (long k = columns.first; k <= columns.second; ++k) {
                // Every fifth line is major, counted from the box's own edge and not from the
                // page's.
                if ((k % 5 == 0) != isMajor) continue;
                // Each position is rounded from millimetres by itself, so errors do not add up:
                // from 0 the lines fall at 12, 24 and 35 pixels.
                const double x = Px(l + static_cast<double>(k)) + o;
                cairo_move_to(cr_, x, y0);
                cairo_line_to(cr_, x, y1);
            }
            for (long k = rows.first; k <= rows.second; ++k) {
                if ((k % 5 == 0) != isMajor) continue;
                const double y = Px(t + static_cast<double>(k)) + o;
                cairo_move_to(cr_, x0, y);
                cairo_line_to(cr_, x1, y);
            }
            StrokeLines(width, isMajor ? 0x7060F0 : 0xC0C0FF);
        }
        cairo_new_path(cr_);
        cairo_restore(cr_);
    }

    FloorSurface surface_;
    bool encode_;
    // Lives through all pages of a PDF, while page_ and cr_ last for one page.
    cairo_surface_t* pdf_ = nullptr;
    std::string pdfBytes_;
    std::string svgBytes_;
    cairo_surface_t* page_ = nullptr;
    cairo_t* cr_ = nullptr;
    std::vector<std::string> files_;
    double widthMm_ = 0, heightMm_ = 0;
    int widthPx_ = 0, heightPx_ = 0;
    std::string families_ = Families({});
    int points_ = 8;
    int align_ = 0;
    // Also holds the pen width and colour, which Rect reads.
    PlainLines lines_;
};

}  // namespace

// Expects one JSON object per line; a blank line makes the parser throw. The last line needs no
// newline.
Floor::Floor(std::string_view traceText) {
    using nlohmann::json;
    std::string fontName = "宋体";
    int points = 8;
    // The print line in millimetres, followed through the trace because a separator is drawn there
    // without giving its own position.
    double printLine = 0;
    // Emits name and size together, whichever has changed, so that a replay needs no earlier font
    // operation.
    auto font = [&] {
        FloorOp op(Kind::Font);
        op.family = Families(fontName);
        op.a = points;
        ops_.push_back(std::move(op));
    };
    font();
    for (std::size_t start = 0; start < traceText.size();) {
        std::size_t end = traceText.find('\n', start);
        if (end == std::string_view::npos) end = traceText.size();
        const json line = json::parse(traceText.substr(start, end - start));
        start = end + 1;
        const std::string& name = line["op"].get_ref<const std::string&>();
        // The kind is a placeholder: each branch that reaches the push at the end sets its own,
        // and the others continue.
        FloorOp op(Kind::MoveTo);
        auto i = [&](const char* key) { return line[key].get<std::int32_t>(); };
        auto mm = [&](const char* key) { return line[key].get<double>(); };
        auto box = [&] {
            op.a = i("left");
            op.b = i("top");
            op.c = i("right");
            op.d = i("bottom");
        };
        // The footer's text comes from the line that ends the page, in the font name current at
        // that point.
        auto endPage = [&] {
            FloorOp close(Kind::EndPage);
            close.text = line["endsFooter"].get<std::string>();
            close.family = Families(fontName);
            ops_.push_back(std::move(close));
        };
        if (name == "LineTo" || name == "MoveTo") {
            op.kind = name == "LineTo" ? Kind::LineTo : Kind::MoveTo;
            op.a = i("x");
            op.b = i("y");
        } else if (name == "BeginDoc" || name == "NewPage") {
            // A new page first closes the one before it; BeginDoc has none to close.
            if (name == "NewPage") endPage();
            op.kind = Kind::BeginPage;
            op.a = line["landscape"].get<bool>() ? 1 : 0;
            printLine = 5.0;
            ++pages_;
        } else if (name == "EndDoc") {
            endPage();
            continue;
        } else if (name == "SetFontName" || name == "FontName") {
            fontName = line["text"].get<std::string>();
            font();
            continue;
        } else if (name == "SetFontSize" || name == "FontSize") {
            points = i("value");
            font();
            continue;
        } else if (name == "SetAlignment") {
            op.kind = Kind::Align;
            op.a = i("value");
        } else if (name == "SetY") {
            printLine = mm("value");
            continue;
        } else if (name == "GetY") {
            // The position recorded in the trace replaces the one worked out here.
            printLine = mm("result");
            continue;
        } else if (name == "DrawGrid") {
            op.kind = Kind::Grid;
            op.m[0] = mm("left");
            op.m[1] = mm("top");
            op.m[2] = mm("right");
            op.m[3] = mm("bottom");
            printLine = op.m[3];
        } else if (name == "DrawSeparator") {
            // Other values draw nothing and leave the print line where it is.
            if (i("value") != 1) continue;
            op.kind = Kind::Separator;
            op.a = Px(printLine);
        } else if (name == "TextOutMm") {
            op.kind = Kind::TextMm;
            op.text = line["text"].get<std::string>();
            op.a = Px(mm("x"));
            op.b = Px(mm("y"));
            // Moves on by the font size: 8 points add 2.82 mm.
            printLine = mm("y") + points * 25.4 / 72.0;
        } else if (name == "TextOut") {
            op.kind = Kind::Text;
            op.a = i("x");
            op.b = i("y");
            op.text = line["text"].get<std::string>();
        } else if (name == "DrawTextRect") {
            op.kind = Kind::TextRect;
            box();
            op.text = line["text"].get<std::string>();
        } else if (name == "PenWidth" || name == "PenColor") {
            op.kind = name == "PenWidth" ? Kind::PenWidth : Kind::PenColor;
            // Read as 64 bits, then narrowed, so a value above the int32 range such as 4278190080
            // keeps its low 32 bits.
            op.a = static_cast<std::int32_t>(line["value"].get<std::int64_t>());
        } else if (name == "Rectangle") {
            op.kind = Kind::Rect;
            box();
        } else {
            continue;  // measurements and queries draw nothing
        }
        ops_.push_back(std::move(op));
    }
}

Floor::~Floor() = default;
Floor::Floor(Floor&&) noexcept = default;
Floor& Floor::operator=(Floor&&) noexcept = default;

// Leaves the operations untouched, so one Floor can be replayed many times; a font's layout is
// built only the first time it is used.
std::vector<std::string> Floor::Replay(FloorSurface surface, bool encode) const {
    return Player(surface, encode).Play(ops_);
}

}  // namespace qelbench
