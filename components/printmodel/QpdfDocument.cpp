/*
 * Turns drawing calls into PDF operators and those, with the fonts and pictures they use, into the
 * bytes of one document. QpdfCanvas collects line segments in path_ and strokes them on Flush; a
 * change of pen, clip or page and any other drawing flushes first, which keeps the painting order.
 * Text and pictures pass through PdfResources, where PdfFonts notes the glyphs used and PdfImages
 * the distinct bitmaps. AddPage deflates a finished page, and Write embeds the fonts and pictures
 * in one dictionary that the pages share. Write therefore has to come after all drawing, when the
 * notes are complete.
 */
#include "printmodel/QpdfDocument.h"

#include <hb-ot.h>
#include <hb-subset.h>
#include <hb.h>
#include <libdeflate.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <exception>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>
#include <unordered_map>
#include <utility>

#include "qelprt/error.hpp"

namespace qelprt {
namespace {

constexpr char kHex[] = "0123456789ABCDEF";
// Glyph positions keep a thousandth of a pixel: poppler places glyphs at quarter pixels, and a
// coarser position moves more glyphs across a quarter than Cairo's own rounding does.
constexpr int kTextDecimals = 3;
// Ten to the power of kTextDecimals; the two change together, since ShowLine rounds its pen with
// this one to match the digits written with the other.
constexpr double kTextScale = 1000;

// Writes a decimal without exponent or trailing zeros. 12.34 at 5 decimals is 1234000 units: the
// whole part is 12 and the fraction 34000 of 100000, trimmed to 34 of 100 and written digit by
// digit as ".34". Dividing by the scale keeps leading zeros, so 0.05 comes out as "0.05".
void AppendFixed(std::string& out, double value, int decimals) {
    std::int64_t scale = 1;
    for (int i = 0; i < decimals; ++i) scale *= 10;
    // Rounded before the sign is looked at, so a tiny negative value becomes "0" and not "-0".
    std::int64_t units = std::llround(value * static_cast<double>(scale));
    if (units < 0) {
        out.push_back('-');
        units = -units;
    }
    char digits[24];
    const auto whole = std::to_chars(digits, digits + sizeof digits, units / scale);
    out.append(digits, whole.ptr);
    std::int64_t fraction = units % scale;
    // Besides leaving out the point, this return keeps a zero from the loop below, which would not
    // end for it.
    if (fraction == 0) return;
    while (fraction % 10 == 0) {
        fraction /= 10;
        scale /= 10;
    }
    out.push_back('.');
    for (scale /= 10; scale > 0; scale /= 10)
        out.push_back(static_cast<char>('0' + fraction / scale % 10));
}

// Colours and transforms want more than a hundredth.
void AppendPrecise(std::string& out, double value) { AppendFixed(out, value, 5); }

}  // namespace

void AppendPdfColor(std::string& out, TColor color) {
    // A TColor has red in its lowest byte, and PDF wants red, green, blue: 0x0000FF becomes "1 0 0
    // ". The operator is left to the caller.
    for (const int shift : {0, 8, 16}) {
        AppendPrecise(out, ((color >> shift) & 0xFF) / 255.0);
        out.push_back(' ');
    }
}

namespace {

struct CompressorDeleter {
    void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};
using Compressor = std::unique_ptr<libdeflate_compressor, CompressorDeleter>;

// Does not return null: a failed allocation is thrown, so callers use the result unchecked.
Compressor NewCompressor() {
    Compressor compressor(libdeflate_alloc_compressor(kPdfDeflateLevel));
    if (!compressor) throw QelError(QELPRT_E_MEMORY, "cannot make the PDF stream compressor");
    return compressor;
}

std::string Deflate(libdeflate_compressor* compressor, std::string_view data) {
    // The bound is the largest size the result can take, so the compressor has room for any data.
    // The zlib wrapping, rather than raw deflate, is what a PDF /FlateDecode stream holds.
    std::string out(libdeflate_zlib_compress_bound(compressor, data.size()), '\0');
    const std::size_t size =
        libdeflate_zlib_compress(compressor, data.data(), data.size(), out.data(), out.size());
    if (size == 0) throw QelError(QELPRT_E_INTERNAL, "cannot deflate a PDF stream");
    out.resize(size);
    return out;
}

// HarfBuzz objects are counted references: each handle gives up one reference, and the object
// lives on while Pango or another handle still holds it.
struct HbFaceDeleter {
    void operator()(hb_face_t* face) const { hb_face_destroy(face); }
};
struct HbFontDeleter {
    void operator()(hb_font_t* font) const { hb_font_destroy(font); }
};
struct HbBlobDeleter {
    void operator()(hb_blob_t* blob) const { hb_blob_destroy(blob); }
};
struct HbSubsetInputDeleter {
    void operator()(hb_subset_input_t* input) const { hb_subset_input_destroy(input); }
};
struct HbPlanDeleter {
    void operator()(hb_subset_plan_t* plan) const { hb_subset_plan_destroy(plan); }
};
struct GObjectDeleter {
    void operator()(gpointer object) const { g_object_unref(object); }
};
using FaceHandle = std::unique_ptr<hb_face_t, HbFaceDeleter>;
using FontHandle = std::unique_ptr<hb_font_t, HbFontDeleter>;
using BlobHandle = std::unique_ptr<hb_blob_t, HbBlobDeleter>;

// UTF-16 in big-endian hex, as a ToUnicode map wants it. U+0041 is "0041"; U+1F600 less 0x10000 is
// 0xF600, whose upper bits 0x3D and lower ten bits 0x200 give the surrogate pair "D83DDE00".
void AppendUtf16Hex(std::string& out, std::uint32_t c) {
    const auto unit = [&out](std::uint32_t u) {
        for (int shift = 12; shift >= 0; shift -= 4) out.push_back(kHex[(u >> shift) & 0xF]);
    };
    if (c >= 0x10000) {
        c -= 0x10000;
        unit(0xD800 + (c >> 10));
        unit(0xDC00 + (c & 0x3FF));
    } else {
        unit(c);
    }
}

// A PDF name's characters: the face's PostScript name, letters, digits and '-' only.
std::string PostScriptName(hb_face_t* face) {
    char name[128];
    // Goes in as the buffer's capacity and comes back as the length written, so a longer name is
    // cut to fit.
    unsigned int size = sizeof name;
    hb_ot_name_get_utf8(face, HB_OT_NAME_ID_POSTSCRIPT_NAME, HB_LANGUAGE_INVALID, &size, name);
    std::string out;
    for (unsigned int i = 0; i < size && name[i] != '\0'; ++i) {
        const char c = name[i];
        // What is left needs no escaping in a PDF name: "My Font#2" becomes "MyFont2". A face
        // whose name has none of these characters is called "Font".
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')
            out.push_back(c);
    }
    return out.empty() ? "Font" : out;
}

// The English family name; empty when the face has none, and EmbedFont then leaves /FontFamily
// out.
std::string FamilyName(hb_face_t* face) {
    char name[256];
    unsigned int size = sizeof name;
    hb_ot_name_get_utf8(face, HB_OT_NAME_ID_FONT_FAMILY, hb_language_from_string("en", -1), &size,
                        name);
    return std::string(name, std::min<std::size_t>(size, sizeof name - 1));
}

// Font tables are big-endian. The casts to unsigned char stop a byte of 0x80 or more from
// spreading its sign over the other one: FF 38 is -200.
std::int16_t ReadInt16(const char* data) {
    return static_cast<std::int16_t>(static_cast<unsigned char>(data[0]) << 8 |
                                     static_cast<unsigned char>(data[1]));
}

// The PDF date of now as Cairo 1.16 writes it: local time and its offset from UTC, "Z" for none.
std::string CreationDate() {
    const std::time_t utc = std::time(nullptr);
    std::tm local{};
    localtime_r(&utc, &local);
    char text[64];
    std::strftime(text, sizeof text, "D:%Y%m%d%H%M%S", &local);
    std::string out = text;
    // The zone's offset as localtime_r found it: mktime would set the process's zone again,
    // under a lock of glibc's while other reports read it.
    long offset = local.tm_gmtoff;
    if (offset == 0) return out + "Z";
    // The sign is written apart and the rest reckoned without it, so the minutes carry no second
    // minus: 19800 seconds give "+05'30", -12600 give "-03'30".
    out.push_back(offset > 0 ? '+' : '-');
    offset = std::labs(offset);
    std::snprintf(text, sizeof text, "%02ld'%02ld", offset / 3600, offset % 3600 / 60);
    return out + text;
}

}  // namespace

void AppendPdfNumber(std::string& out, double value) {
    AppendFixed(out, value, kPdfCoordinateDecimals);
}

// Content.

void PdfContent::Integer(std::int64_t value) {
    // The blank after the digits separates the operand from whatever follows, so callers append an
    // operator directly.
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value);
    bytes_.append(digits, end.ptr);
    bytes_.push_back(' ');
}

// Writes just the parts of the pen that differ from those remembered, but trusts its memory at
// depth 0 alone. Inside a saved state everything is written and nothing remembered, because the
// restore that follows brings the outer pen back, and width_, color_ and join_ have to go on
// describing that one.
void PdfContent::StrokeState(std::int32_t width, TColor color, bool roundJoin) {
    // The top byte is not part of the colour, so two values that differ there cause no second RG.
    color &= 0xFFFFFF;
    const int join = roundJoin ? 1 : 0;
    const bool top = depth_ == 0;
    if (!top || width != width_) {
        Integer(width);
        bytes_.append("w\n");
    }
    if (!top || color != color_) {
        AppendPdfColor(bytes_, color);
        bytes_.append("RG\n");
    }
    if (!top || join != join_) {
        Integer(join);
        bytes_.append("j\n");
    }
    if (top) {
        width_ = width;
        color_ = color;
        join_ = join;
    }
}

// PDF can narrow a clip but not widen it, so a call belongs between Save and Restore. The "n" ends
// the path without painting it.
void PdfContent::Clip(double left, double top, double width, double height) {
    Number(left);
    Number(top);
    Number(width);
    Number(height);
    bytes_.append("re W n\n");
}

// Opens the content with the matrix from pixels, y downwards, to points, y upwards. At 300 dpi a
// pixel is 0.24 points; on a page 842 points high the matrix is "0.24 0 0 -0.24 0 842", and pixel
// row 100 lands at 842 - 24 = 818. Whatever follows on the page is in pixels.
PdfContent::PdfContent(double pointsPerPixel, double heightPt) {
    AppendPrecise(bytes_, pointsPerPixel);
    bytes_.append(" 0 0 ");
    AppendPrecise(bytes_, -pointsPerPixel);
    bytes_.append(" 0 ");
    AppendPrecise(bytes_, heightPt);
    bytes_.append(" cm\n");
}

// Fonts.

class PdfFonts {
public:
    // One font of the document. Uses of the same face at different sizes share it, so their glyphs
    // end up in a single subset.
    struct Face {
        FaceHandle face;
        FontHandle metrics;  // at the face's own units
        double unitsPerEm = 1000;
        std::string resource;       // "F0", ...
        std::vector<float> widths;  // thousandths of an em, negative for a glyph not used
        std::unordered_map<std::uint32_t, std::string> unicode;  // UTF-16 hex of a glyph
    };
    struct Use {
        std::unique_ptr<PangoFont, GObjectDeleter> font;  // kept alive: the key is its address
        Face* face = nullptr;
        double sizePx = 0;
    };

    const Use& For(PangoFont* font) {
        // References into an unordered_map survive later insertions, so ShowLine may keep the
        // address and compare it from run to run. A filled face marks the entry as complete; if
        // the lookup below throws, it stays null and the next call tries again.
        auto& use = uses_[font];
        if (use.face != nullptr) return use;
        hb_font_t* hb = pango_font_get_hb_font(font);
        if (hb == nullptr) throw QelError(QELPRT_E_FONT, "a font of the text has no HarfBuzz face");
        hb_face_t* face = hb_font_get_face(hb);
        // Keyed by address, which stays valid because the entry holds its own reference to the
        // face.
        auto& entry = faces_[face];
        if (!entry) {
            entry = std::make_unique<Face>();
            entry->face.reset(hb_face_reference(face));
            // A new HarfBuzz font is scaled to the face's units per em, so its advances do not
            // depend on the size the text is drawn at.
            entry->metrics.reset(hb_font_create(face));
            // At least 1, since widths and extents are divided by it.
            entry->unitsPerEm = std::max(1u, hb_face_get_upem(face));
            // The number is the face's place in order_, so it has to be taken before the push_back
            // below.
            entry->resource = "F" + std::to_string(order_.size());
            entry->widths.assign(hb_face_get_glyph_count(face), -1.0f);
            order_.push_back(entry.get());
        }
        PangoFontDescription* description = pango_font_describe_with_absolute_size(font);
        // As written in the content, so that the glyphs' places are reckoned at that size.
        const double size =
            static_cast<double>(pango_font_description_get_size(description)) / PANGO_SCALE;
        // Five decimals, as AppendPrecise writes the size.
        use.sizePx = std::round(size * 1e5) / 1e5;
        pango_font_description_free(description);
        use.font.reset(PANGO_FONT(g_object_ref(font)));
        use.face = entry.get();
        return use;
    }

    // The glyph's width in thousandths of an em, noting it as used.
    double Width(Face& face, std::uint32_t glyph) {
        // A number beyond the face's glyphs is given no width and no mark, and so stays out of the
        // subset.
        if (glyph >= face.widths.size()) return 0;
        float& width = face.widths[glyph];
        // Storing a width of zero or more is what marks the glyph as used: EmbedFont, SubsetTag
        // and the width table go by it. An advance of 1024 in a face of 2048 units per em is
        // stored as 500.
        if (width < 0)
            width = static_cast<float>(hb_font_get_glyph_h_advance(face.metrics.get(), glyph) *
                                       1000.0 / face.unitsPerEm);
        return width;
    }

    const std::vector<Face*>& Faces() const { return order_; }

private:
    std::unordered_map<PangoFont*, Use> uses_;
    std::unordered_map<hb_face_t*, std::unique_ptr<Face>> faces_;
    std::vector<Face*> order_;
};

// Images.

class PdfImages {
public:
    struct Image {
        std::shared_ptr<const TBitmap> bitmap;
        bool interpolate = false;
        std::string resource;
    };

    const std::string& For(const TBitmap& bitmap, bool interpolate) {
        // Compared by content, so a logo on every page is stored once. The sizes are compared
        // before the pixels, which cost more. The reference returned points into images_ and lasts
        // until the next push_back; PdfResources::Image hands out a copy.
        for (auto it = images_.rbegin(); it != images_.rend(); ++it)
            if (it->interpolate == interpolate && it->bitmap->Width == bitmap.Width &&
                it->bitmap->Height == bitmap.Height && it->bitmap->Pixels == bitmap.Pixels)
                return it->resource;
        images_.push_back({std::make_shared<const TBitmap>(bitmap), interpolate,
                           "I" + std::to_string(images_.size())});
        return images_.back().resource;
    }

    const std::vector<Image>& Images() const { return images_; }

private:
    std::vector<Image> images_;
};

PdfResources::PdfResources()
    : fonts_(std::make_unique<PdfFonts>()), images_(std::make_unique<PdfImages>()) {}

// Defined here because the unique_ptr members need PdfFonts and PdfImages as complete types to
// delete them.
PdfResources::~PdfResources() = default;

std::int32_t PdfResources::PageCount() const { return static_cast<std::int32_t>(pages_.size()); }

// Pages come out in the order of these calls. The content has to be finished, since nothing can be
// added to it once it is deflated.
void PdfResources::AddPage(double widthPt, double heightPt, PdfContent content) {
    // Deflated now: a page's operators take several times the memory of their stream.
    const Compressor compressor = NewCompressor();
    pages_.push_back({widthPt, heightPt, Deflate(compressor.get(), content.Bytes())});
}

std::string PdfResources::Image(const TBitmap& bitmap, bool interpolate) {
    return images_->For(bitmap, interpolate);
}

// One text object; a run starts a new text matrix where the font or the baseline changes, and
// within a run each glyph's place is kept by the TJ displacement between it and the last.
void PdfResources::ShowLine(PdfContent& content, PangoLayoutLine* line, double x, double baseline) {
    // A line without runs writes nothing, not even an empty text object.
    if (line == nullptr || line->runs == nullptr) return;
    std::string& out = content.Bytes();
    const char* text = pango_layout_get_text(line->layout);
    out.append("BT\n");
    const PdfFonts::Use* font = nullptr;
    bool inArray = false, inString = false;
    double penX = 0, penY = 0;  // where the PDF puts the next glyph
    // A TJ array may hold several strings with displacements between them. A displacement
    // therefore closes the string alone, while a new font or baseline closes the array as well and
    // shows it.
    const auto closeString = [&] {
        if (inString) out.push_back('>');
        inString = false;
    };
    const auto closeArray = [&] {
        closeString();
        if (inArray) out.append("]TJ\n");
        inArray = false;
    };
    // Advances by Pango's glyph widths, whereas penX follows the font's own widths as a viewer
    // does; the displacements make up the difference.
    double runX = x;
    for (GSList* r = line->runs; r != nullptr; r = r->next) {
        const auto* run = static_cast<const PangoGlyphItem*>(r->data);
        const PangoGlyphString* glyphs = run->glyphs;
        const PdfFonts::Use& use = fonts_->For(run->item->analysis.font);
        if (&use != font) {
            // Tf cannot stand inside a TJ array. With the array closed, the next glyph also writes
            // a fresh text matrix.
            closeArray();
            out.push_back('/');
            out.append(use.face->resource);
            out.push_back(' ');
            AppendPrecise(out, use.sizePx);
            out.append(" Tf\n");
            font = &use;
        }
        const char* itemText = text + run->item->offset;
        for (int i = 0; i < glyphs->num_glyphs; ++i) {
            const PangoGlyphInfo& info = glyphs->glyphs[i];
            const double gx = runX + static_cast<double>(info.geometry.x_offset) / PANGO_SCALE;
            const double gy = baseline + static_cast<double>(info.geometry.y_offset) / PANGO_SCALE;
            runX += static_cast<double>(info.geometry.width) / PANGO_SCALE;
            const PangoGlyph glyph = info.glyph;
            // Left out after runX has moved on, so the space of a glyph that is not drawn stays
            // free.
            if (glyph == PANGO_GLYPH_EMPTY || (glyph & PANGO_GLYPH_UNKNOWN_FLAG) != 0) continue;
            const double size = use.sizePx;
            // penY is a copy of an earlier gy and not the result of a sum, so an exact comparison
            // finds a real change of baseline.
            if (!inArray || gy != penY) {
                closeArray();
                // The page's matrix turns y downwards, which would put letters upside down; the -1
                // turns them back.
                out.append("1 0 0 -1 ");
                AppendFixed(out, gx, kTextDecimals);
                out.push_back(' ');
                AppendFixed(out, gy, kTextDecimals);
                out.append(" Tm\n[");
                inArray = true;
                // The pen starts from the position as written, not as asked for, so the first
                // displacement makes up for the rounding too.
                penX = std::round(gx * kTextScale) / kTextScale;
                penY = gy;
            } else if (size > 0) {
                // A TJ number is in thousandths of the font size and is subtracted, so a positive
                // one moves left. At size 20 with the pen at 110 and the glyph due at 110.5, it is
                // -0.5 * 1000 / 20 = -25. A size of zero is kept out of this division.
                const double adjust = std::round((penX - gx) * 1000.0 / size * 100) / 100;
                if (adjust != 0) {
                    closeString();
                    AppendPdfNumber(out, adjust);
                    // Moves by the rounded number that was written, so the error left over is seen
                    // by the next glyph instead of adding up along the line.
                    penX -= adjust * size / 1000.0;
                }
            }
            if (!inString) out.push_back('<');
            inString = true;
            // Four hex digits are one two-byte code of the /Identity-H encoding: the face's own
            // glyph number serves as the CID.
            for (int shift = 12; shift >= 0; shift -= 4)
                out.push_back(kHex[(glyph >> shift) & 0xF]);
            // Needed for more than the pen: Width notes the glyph as used, and without that it
            // would be missing from the subset.
            penX += fonts_->Width(*use.face, glyph) * size / 1000.0;

            // The text the glyph stands for: its cluster, given to the cluster's first glyph.
            const int cluster = glyphs->log_clusters[i];
            // Further glyphs of a cluster get no text from it, or copying from the PDF would
            // repeat the characters.
            if (i > 0 && glyphs->log_clusters[i - 1] == cluster) continue;
            auto& unicode = use.face->unicode[glyph];
            // A glyph has one entry in the ToUnicode map, so the first text found for it stays.
            if (!unicode.empty()) continue;
            int end = run->item->length;
            // The cluster ends where the next higher one starts, or with the item. For an "fi"
            // ligature at byte 0 followed by a glyph at byte 2, the text is bytes 0 and 1, and
            // both letters are given to the ligature.
            for (int j = i + 1; j < glyphs->num_glyphs; ++j)
                if (glyphs->log_clusters[j] > cluster) {
                    end = std::min(end, glyphs->log_clusters[j]);
                    break;
                }
            for (const char* p = itemText + cluster; p < itemText + end; p = g_utf8_next_char(p))
                AppendUtf16Hex(unicode, g_utf8_get_char(p));
        }
    }
    closeArray();
    out.append("ET\n");
}

namespace {

QPDFObjectHandle Name(const std::string& name) { return QPDFObjectHandle::newName("/" + name); }

// A stream of data deflated already.
QPDFObjectHandle FlateStream(QPDF& pdf, std::string deflated) {
    QPDFObjectHandle stream = pdf.newStream();
    stream.replaceStreamData(std::move(deflated), QPDFObjectHandle::newName("/FlateDecode"),
                             QPDFObjectHandle::newNull());
    return stream;
}

QPDFObjectHandle Deflated(QPDF& pdf, libdeflate_compressor* compressor, std::string_view data) {
    return FlateStream(pdf, Deflate(compressor, data));
}

// Maps the CIDs of the content to Unicode, which is what lets a viewer search and copy the text.
std::string ToUnicodeMap(const PdfFonts::Face& face) {
    std::vector<std::pair<std::uint32_t, const std::string*>> entries;
    for (const auto& [glyph, text] : face.unicode)
        if (!text.empty()) entries.emplace_back(glyph, &text);
    // An unordered_map has no order to rely on; sorted by glyph number, the same document gives
    // the same bytes.
    std::sort(entries.begin(), entries.end());
    std::string out =
        "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
        "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
        "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
        "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
    // A bfchar block may hold at most 100 entries, so 250 glyphs are written as blocks of 100, 100
    // and 50.
    for (std::size_t at = 0; at < entries.size(); at += 100) {
        const std::size_t n = std::min<std::size_t>(100, entries.size() - at);
        out += std::to_string(n) + " beginbfchar\n";
        for (std::size_t k = at; k < at + n; ++k) {
            out.push_back('<');
            for (int shift = 12; shift >= 0; shift -= 4)
                out.push_back(kHex[(entries[k].first >> shift) & 0xF]);
            out += "> <" + *entries[k].second + ">\n";
        }
        out += "endbfchar\n";
    }
    out += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
    return out;
}

// The subset's tag: six capitals from the face and the glyphs it keeps, the same for the same
// document.
std::string SubsetTag(const std::string& name, const std::vector<float>& widths) {
    // Nothing but the name and the used glyph numbers goes in, no address and no time, so the tag
    // is repeatable. The multiplication wraps around, which is defined for unsigned values.
    std::uint64_t hash = 1469598103934665603ull;
    const auto mix = [&hash](std::uint64_t v) { hash = (hash ^ v) * 1099511628211ull; };
    for (const char c : name) mix(static_cast<unsigned char>(c));
    for (std::size_t g = 0; g < widths.size(); ++g)
        if (widths[g] >= 0) mix(g);
    std::string tag;
    // Takes the hash's last six digits in base 26, with 'A' for zero.
    for (int i = 0; i < 6; ++i) {
        tag.push_back(static_cast<char>('A' + hash % 26));
        hash /= 26;
    }
    return tag;
}

// Builds the objects of a composite font from the inside out: the subset file, its descriptor, the
// CID font with its widths, and the Type0 font that is returned and named in the resources. It
// relies on the widths and texts noted while the pages were drawn.
QPDFObjectHandle EmbedFont(QPDF& pdf, libdeflate_compressor* compressor, PdfFonts::Face& face) {
    // TrueType outlines are renumbered by the subset and found through a CIDToGIDMap, the
    // content keeping the face's own glyph numbers as CIDs: the subset of a large Chinese face
    // is then a tenth of one that keeps the numbers, and made in two thirds of the time. A CFF
    // face keeps its numbers (CID = GID).
    const BlobHandle sourceGlyf(
        hb_face_reference_table(face.face.get(), HB_TAG('g', 'l', 'y', 'f')));
    // A face without a glyf table yields an empty blob here and is embedded as a CFF face.
    const bool trueType = hb_blob_get_length(sourceGlyf.get()) > 0;
    std::string cidToGid;  // two bytes a CID, big-endian
    const BlobHandle subset = [&] {
        std::unique_ptr<hb_subset_input_t, HbSubsetInputDeleter> input(
            hb_subset_input_create_or_fail());
        if (!input) throw QelError(QELPRT_E_MEMORY, "cannot subset a font: out of memory");
        hb_set_t* glyphs = hb_subset_input_glyph_set(input.get());
        // Glyph 0, the one shown for a missing glyph, belongs to a font whether the text uses it
        // or not.
        hb_set_add(glyphs, 0);
        std::size_t lastUsed = 0;
        for (std::size_t g = 0; g < face.widths.size(); ++g)
            if (face.widths[g] >= 0) {
                hb_set_add(glyphs, static_cast<hb_codepoint_t>(g));
                lastUsed = g;
            }
        hb_subset_input_set_flags(input.get(),
                                  trueType ? HB_SUBSET_FLAGS_DEFAULT : HB_SUBSET_FLAGS_RETAIN_GIDS);
        // A PDF viewer needs none of the shaping tables.
        hb_set_t* drop = hb_subset_input_set(input.get(), HB_SUBSET_SETS_DROP_TABLE_TAG);
        for (const char* tag : {"GSUB", "GPOS", "GDEF", "BASE", "JSTF", "DSIG", "morx", "kern",
                                "vhea", "vmtx", "VORG", "gasp", "hdmx", "LTSH", "VDMX"})
            hb_set_add(drop, hb_tag_from_string(tag, 4));
        const std::unique_ptr<hb_subset_plan_t, HbPlanDeleter> plan(
            hb_subset_plan_create_or_fail(face.face.get(), input.get()));
        if (!plan) throw QelError(QELPRT_E_MEMORY, "cannot subset a font: out of memory");
        if (trueType) {
            const hb_map_t* renumbered = hb_subset_plan_old_to_new_glyph_mapping(plan.get());
            // Covers CIDs 0 to the last used one; gaps stay zero and so point to glyph 0. With
            // glyphs 5 and 9 used the map has 20 bytes, and if the subset numbers them 1 and 2,
            // bytes 10 and 11 hold 0, 1 and bytes 18 and 19 hold 0, 2.
            cidToGid.assign(2 * (lastUsed + 1), '\0');
            for (std::size_t g = 0; g <= lastUsed; ++g) {
                if (g != 0 && face.widths[g] < 0) continue;
                const hb_codepoint_t to = hb_map_get(renumbered, static_cast<hb_codepoint_t>(g));
                // The invalid value cut to two bytes would look like a real glyph number, so it
                // has to stop the document here.
                if (to == HB_MAP_VALUE_INVALID)
                    throw QelError(QELPRT_E_FONT,
                                   "HarfBuzz left a glyph of the report out of its font");
                cidToGid[2 * g] = static_cast<char>(to >> 8);
                cidToGid[2 * g + 1] = static_cast<char>(to & 0xFF);
            }
        }
        const FaceHandle out(hb_subset_plan_execute_or_fail(plan.get()));
        if (!out) throw QelError(QELPRT_E_FONT, "HarfBuzz cannot subset a font of the report");
        // The blob holds its own reference to the font data, so the bytes outlast the subset face,
        // which is released on leaving the lambda.
        return BlobHandle(hb_face_reference_blob(out.get()));
    }();
    unsigned int length = 0;
    const char* data = hb_blob_get_data(subset.get(), &length);
    // A view into the subset's blob, which stays alive to the end of the function.
    const std::string_view bytes(data, length);

    const std::string baseName = PostScriptName(face.face.get());
    // Six capitals and a plus before the name are how PDF marks a font that holds just a part of
    // its glyphs.
    const std::string name = SubsetTag(baseName, face.widths) + "+" + baseName;
    // As Cairo describes a face: its bounding box in thousandths of an em, cut to integers,
    // its top the ascent and cap height, its bottom the descent.
    const double em = 1000.0 / face.unitsPerEm;
    hb_font_extents_t extents{};
    hb_font_get_h_extents(face.metrics.get(), &extents);
    // Left, bottom, right, top. These values stand when the head table is missing or too short. An
    // ascender of 1900 in a face of 2048 units per em becomes 927, the fraction cut off.
    std::array<long long, 4> box{0, static_cast<long long>(extents.descender * em), 1000,
                                 static_cast<long long>(extents.ascender * em)};
    const BlobHandle head(hb_face_reference_table(face.face.get(), HB_TAG('h', 'e', 'a', 'd')));
    unsigned int headLength = 0;
    const char* headData = hb_blob_get_data(head.get(), &headLength);
    // The table holds the box as four 16-bit numbers at bytes 36 to 43, so 44 bytes have to be
    // there.
    if (headLength >= 44)
        for (int i = 0; i < 4; ++i)
            box[i] = static_cast<long long>(ReadInt16(headData + 36 + 2 * i) * em);

    QPDFObjectHandle file = Deflated(pdf, compressor, bytes);
    if (trueType) {
        // The length of the font file before deflating, which PDF requires for a TrueType program.
        file.getDict().replaceKey("/Length1", QPDFObjectHandle::newInteger(length));
    } else {
        // Tells a viewer that /FontFile3 holds a whole OpenType file and not a bare CFF table.
        file.getDict().replaceKey("/Subtype", QPDFObjectHandle::newName("/OpenType"));
    }
    QPDFObjectHandle descriptor = QPDFObjectHandle::newDictionary();
    descriptor.replaceKey("/Type", QPDFObjectHandle::newName("/FontDescriptor"));
    descriptor.replaceKey("/FontName", Name(name));
    descriptor.replaceKey("/Flags", QPDFObjectHandle::newInteger(4));
    QPDFObjectHandle bbox = QPDFObjectHandle::newArray();
    for (const long long v : box) bbox.appendItem(QPDFObjectHandle::newInteger(v));
    descriptor.replaceKey("/FontBBox", bbox);
    descriptor.replaceKey("/ItalicAngle", QPDFObjectHandle::newInteger(0));
    descriptor.replaceKey("/Ascent", QPDFObjectHandle::newInteger(box[3]));
    descriptor.replaceKey("/Descent", QPDFObjectHandle::newInteger(box[1]));
    descriptor.replaceKey("/CapHeight", QPDFObjectHandle::newInteger(box[3]));
    descriptor.replaceKey("/StemH", QPDFObjectHandle::newInteger(80));
    descriptor.replaceKey("/StemV", QPDFObjectHandle::newInteger(80));
    if (const std::string family = FamilyName(face.face.get()); !family.empty())
        descriptor.replaceKey("/FontFamily", QPDFObjectHandle::newUnicodeString(family));
    descriptor.replaceKey(trueType ? "/FontFile2" : "/FontFile3", file);

    // Widths of runs of consecutive glyphs: g [w w ...].
    QPDFObjectHandle widths = QPDFObjectHandle::newArray();
    QPDFObjectHandle runWidths;
    // No glyph number equals -2, so the first used glyph opens a run. Glyphs 3, 4 and 7 with
    // widths 500, 600 and 250 give [3 [500 600] 7 [250]].
    std::int64_t next = -2;
    for (std::size_t g = 0; g < face.widths.size(); ++g) {
        if (face.widths[g] < 0) continue;
        if (static_cast<std::int64_t>(g) != next) {
            if (runWidths.isInitialized()) widths.appendItem(runWidths);
            widths.appendItem(QPDFObjectHandle::newInteger(static_cast<long long>(g)));
            runWidths = QPDFObjectHandle::newArray();
        }
        runWidths.appendItem(QPDFObjectHandle::newReal(face.widths[g], 2, true));
        next = static_cast<std::int64_t>(g) + 1;
    }
    // The loop appends a run when the next one starts, so the last one is still to be added. With
    // no glyph used there is none.
    if (runWidths.isInitialized()) widths.appendItem(runWidths);

    QPDFObjectHandle system =
        QPDFObjectHandle::parse("<< /Registry (Adobe) /Ordering (Identity) /Supplement 0 >>");
    QPDFObjectHandle cidFont = QPDFObjectHandle::newDictionary();
    cidFont.replaceKey("/Type", QPDFObjectHandle::newName("/Font"));
    cidFont.replaceKey("/Subtype",
                       QPDFObjectHandle::newName(trueType ? "/CIDFontType2" : "/CIDFontType0"));
    cidFont.replaceKey("/BaseFont", Name(name));
    cidFont.replaceKey("/CIDSystemInfo", system);
    cidFont.replaceKey("/FontDescriptor", pdf.makeIndirectObject(descriptor));
    cidFont.replaceKey("/W", widths);
    // Undoes the renumbering: the content and the widths speak of the face's glyph numbers, the
    // embedded file of the subset's.
    if (trueType) cidFont.replaceKey("/CIDToGIDMap", Deflated(pdf, compressor, cidToGid));

    QPDFObjectHandle font = QPDFObjectHandle::newDictionary();
    font.replaceKey("/Type", QPDFObjectHandle::newName("/Font"));
    font.replaceKey("/Subtype", QPDFObjectHandle::newName("/Type0"));
    font.replaceKey("/BaseFont", Name(name));
    font.replaceKey("/Encoding", QPDFObjectHandle::newName("/Identity-H"));
    QPDFObjectHandle descendants = QPDFObjectHandle::newArray();
    descendants.appendItem(pdf.makeIndirectObject(cidFont));
    font.replaceKey("/DescendantFonts", descendants);
    font.replaceKey("/ToUnicode", Deflated(pdf, compressor, ToUnicodeMap(face)));
    return pdf.makeIndirectObject(font);
}

QPDFObjectHandle EmbedImage(QPDF& pdf, libdeflate_compressor* compressor,
                            const PdfImages::Image& image) {
    const TBitmap& bitmap = *image.bitmap;
    // One pixel more on each side, repeating the picture's edge. StretchDraw puts this border
    // outside the destination and clips it off, so smoothing at the edge mixes a pixel with its
    // own colour.
    const std::int64_t width = bitmap.Width + 2;
    const std::int64_t height = bitmap.Height + 2;
    std::string rgb(static_cast<std::size_t>(width * height * 3), '\0');
    std::string alpha(static_cast<std::size_t>(width * height), '\0');
    bool opaque = true;
    for (std::int64_t y = 0; y < height; ++y) {
        // A picture 3 rows high gives 5 rows, taken from 0, 0, 1, 2, 2. The picture must not be
        // empty, which StretchDraw has checked.
        const std::int64_t sy = std::clamp<std::int64_t>(y - 1, 0, bitmap.Height - 1);
        for (std::int64_t x = 0; x < width; ++x) {
            const std::int64_t sx = std::clamp<std::int64_t>(x - 1, 0, bitmap.Width - 1);
            const std::uint32_t p = bitmap.Pixels[static_cast<std::size_t>(sy * bitmap.Width + sx)];
            const std::size_t at = static_cast<std::size_t>(y * width + x);
            const std::uint32_t a = p >> 24;
            // A transparent pixel keeps no colour, as in Cairo's premultiplied surface.
            const std::uint32_t colour = a == 0 ? 0 : p;
            // A pixel has alpha in the top byte, then red, green and blue; each cast keeps the
            // lowest byte of what was shifted down.
            rgb[3 * at] = static_cast<char>(colour >> 16);
            rgb[3 * at + 1] = static_cast<char>(colour >> 8);
            rgb[3 * at + 2] = static_cast<char>(colour);
            alpha[at] = static_cast<char>(a);
            opaque = opaque && a == 0xFF;
        }
    }
    // A QPDFObjectHandle refers to a shared object, so the keys set on dict belong to the stream
    // that is returned. Colour and mask have the same size and go through the same steps.
    const auto dictionary = [&](QPDFObjectHandle stream, const char* space) {
        QPDFObjectHandle dict = stream.getDict();
        dict.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
        dict.replaceKey("/Subtype", QPDFObjectHandle::newName("/Image"));
        dict.replaceKey("/Width", QPDFObjectHandle::newInteger(width));
        dict.replaceKey("/Height", QPDFObjectHandle::newInteger(height));
        dict.replaceKey("/ColorSpace", QPDFObjectHandle::newName(space));
        dict.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(8));
        dict.replaceKey("/Interpolate", QPDFObjectHandle::newBool(image.interpolate));
        return stream;
    };
    QPDFObjectHandle stream = dictionary(Deflated(pdf, compressor, rgb), "/DeviceRGB");
    // A picture without any transparency needs no mask, which saves a stream.
    if (!opaque)
        stream.getDict().replaceKey("/SMask",
                                    dictionary(Deflated(pdf, compressor, alpha), "/DeviceGray"));
    return stream;
}

}  // namespace

std::string PdfResources::Write(std::string_view creator) {
    try {
        const Compressor compressor = NewCompressor();
        QPDF pdf;
        pdf.emptyPDF();
        QPDFObjectHandle fonts = QPDFObjectHandle::newDictionary();
        for (PdfFonts::Face* face : fonts_->Faces())
            fonts.replaceKey("/" + face->resource, EmbedFont(pdf, compressor.get(), *face));
        QPDFObjectHandle images = QPDFObjectHandle::newDictionary();
        for (const PdfImages::Image& image : images_->Images())
            images.replaceKey("/" + image.resource, EmbedImage(pdf, compressor.get(), image));
        QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
        resources.replaceKey("/Font", fonts);
        resources.replaceKey("/XObject", images);
        // Made indirect so that the pages refer to one dictionary instead of each holding a copy.
        resources = pdf.makeIndirectObject(resources);

        QPDFPageDocumentHelper document(pdf);
        for (Page& page : pages_) {
            QPDFObjectHandle dict = QPDFObjectHandle::newDictionary();
            dict.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
            dict.replaceKey("/MediaBox",
                            QPDFObjectHandle::newArray(std::vector<QPDFObjectHandle>{
                                QPDFObjectHandle::newInteger(0), QPDFObjectHandle::newInteger(0),
                                QPDFObjectHandle::newReal(page.widthPt, 6, true),
                                QPDFObjectHandle::newReal(page.heightPt, 6, true)}));
            dict.replaceKey("/Resources", resources);
            dict.replaceKey("/Contents", FlateStream(pdf, std::move(page.content)));
            // The stream has been moved into the document and the page is left without content, so
            // the pages can be written out once.
            page.content.clear();
            document.addPage(QPDFPageObjectHelper(pdf.makeIndirectObject(dict)), false);
        }
        // The file's identifier is reckoned from its content, the date left out: written with
        // a stand-in of the date's length, which the date then replaces.
        const std::string date = CreationDate();
        std::string standIn = date;
        for (char& c : standIn)
            if (c >= '0' && c <= '9') c = '0';
        QPDFObjectHandle info = QPDFObjectHandle::newDictionary();
        info.replaceKey("/Creator", QPDFObjectHandle::newString(std::string(creator)));
        info.replaceKey("/Producer", QPDFObjectHandle::newString(std::string(creator)));
        info.replaceKey("/CreationDate", QPDFObjectHandle::newString(standIn));
        pdf.getTrailer().replaceKey("/Info", pdf.makeIndirectObject(info));

        QPDFWriter writer(pdf);
        writer.setOutputMemory();
        // The streams are deflated already and written as they are.
        writer.setCompressStreams(false);
        // Together with the line above this keeps qpdf from unpacking or packing the streams
        // again.
        writer.setDecodeLevel(qpdf_dl_none);
        writer.setMinimumPDFVersion("1.5");
        writer.setDeterministicID(true);
        writer.write();
        const std::shared_ptr<Buffer> buffer = writer.getBufferSharedPointer();
        std::string bytes(reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize());
        // Searched with its parentheses, as a PDF literal string is written, so the match is the
        // whole date string.
        const std::size_t at = bytes.find("(" + standIn + ")");
        if (at == std::string::npos)
            throw QelError(QELPRT_E_INTERNAL, "the PDF document lost its creation date");
        // Both texts have the same length, so the byte offsets in the cross-reference table remain
        // right. The 1 steps over the opening parenthesis.
        bytes.replace(at + 1, date.size(), date);
        return bytes;
    } catch (const QelError&) {
        // Passed on as it is, which keeps its own code and message. What follows gives other
        // exceptions a code, with bad_alloc before std::exception, its base.
        throw;
    } catch (const std::bad_alloc&) {
        throw QelError(QELPRT_E_MEMORY, "cannot write the PDF document: out of memory");
    } catch (const std::exception& e) {
        throw QelError(QELPRT_E_INTERNAL,
                       std::string("cannot write the PDF document: ") + e.what());
    }
}

// The canvas.

void QpdfCanvas::Start(PdfContent& page) {
    // Lines still waiting belong to the page before, which therefore has to exist until this call.
    // The new page is kept by address and not owned.
    Flush();
    page_ = &page;
    needMove_ = true;
}

// Writes nothing yet: the move goes into the path when a line follows, so moves in a row leave no
// trace.
void QpdfCanvas::MoveTo(std::int32_t x, std::int32_t y) {
    x_ = x;
    y_ = y;
    needMove_ = true;
}

void QpdfCanvas::Point(std::int32_t x, std::int32_t y, char op) {
    // Room for the longest case: two numbers of 11 characters such as -2147483648, two blanks, the
    // operator and the newline are 26 bytes.
    char digits[32];
    char* end = std::to_chars(digits, digits + 12, x).ptr;
    *end++ = ' ';
    end = std::to_chars(end, end + 12, y).ptr;
    *end++ = ' ';
    *end++ = op;
    *end++ = '\n';
    path_.append(digits, end);
}

// Writes the end point of the latest segment, which LineTo holds back because the next point may
// extend it.
void QpdfCanvas::EmitHeld() {
    if (!held_) return;
    Point(heldX_, heldY_, 'l');
    held_ = false;
}

// As CairoCanvas::LineTo: segments of no length and the inner points of straight horizontal or
// vertical runs are left out, which draws the same.
void QpdfCanvas::LineTo(std::int32_t x, std::int32_t y) {
    if (x == x_ && y == y_) return;
    // Without a page there is nothing to draw on, but the position still follows.
    if (page_ == nullptr) {
        x_ = x;
        y_ = y;
        return;
    }
    if (needMove_) {
        // The held point ends the path before the move and has to be written ahead of the new "m".
        EmitHeld();
        Point(x_, y_, 'm');
        needMove_ = false;
        lastX_ = x_;
        lastY_ = y_;
    } else if (held_) {
        // Both steps must lie on one line and go the same way. After (0,0) and a held (10,0), the
        // point (20,0) simply replaces the held one. A turn back to (5,0) does not: (10,0) is
        // written first, since leaving it out would shorten the line.
        const bool horizontal =
            lastY_ == heldY_ && heldY_ == y && (heldX_ > lastX_) == (x > heldX_);
        const bool vertical = lastX_ == heldX_ && heldX_ == x && (heldY_ > lastY_) == (y > heldY_);
        if (!horizontal && !vertical) {
            lastX_ = heldX_;
            lastY_ = heldY_;
            EmitHeld();
        }
    }
    // Whether the earlier point was written or absorbed, the new one is now the one held back.
    heldX_ = x;
    heldY_ = y;
    held_ = true;
    x_ = x;
    y_ = y;
}

void QpdfCanvas::BeginClip() {
    // Saves the state even with no clip set: StretchDraw relies on that for its own clip and
    // matrix. Each call is paired with one EndClip.
    page_->Save();
    if (clip_)
        page_->Clip(clip_->left, clip_->top, static_cast<double>(clip_->right) - clip_->left,
                    static_cast<double>(clip_->bottom) - clip_->top);
}

void QpdfCanvas::EndClip() { page_->Restore(); }

void QpdfCanvas::Flush() {
    // Has to come before the path is used, or its last segment would be missing.
    EmitHeld();
    // Stroking ends the path in PDF, so the next line needs a move of its own.
    needMove_ = true;
    if (path_.empty() || page_ == nullptr) {
        path_.clear();
        return;
    }
    const std::int32_t width = Width();
    const bool odd = width % 2 == 1;
    if (clip_) BeginClip();
    // Written before the Save below: without a clip it is then at the outer depth, where the pen
    // is remembered for later strokes.
    page_->StrokeState(width, measure_.GetPenColor(), true);
    // An odd pen on pixel centres: the whole path moved by half a pixel.
    if (odd && !clip_) page_->Save();
    // A line one pixel wide at x = 10 is centred on 10.5 and fills pixel column 10, instead of
    // half covering two columns.
    if (odd) page_->Op("1 0 0 1 .5 .5 cm\n");
    page_->Bytes().append(path_);
    page_->Op("S\n");
    if (odd || clip_) page_->Restore();
    path_.clear();
}

void QpdfCanvas::SetPenWidth(std::int32_t pixels) {
    // Flushed before the change, because Flush takes the width from measure_ and the waiting lines
    // belong to the old pen. Widths below 1 are compared as 1, so going from 1 to 0 does not split
    // the path.
    if (std::max(pixels, 1) != Width()) Flush();
    measure_.SetPenWidth(pixels);
}

void QpdfCanvas::SetPenColor(TColor color) {
    // Compared without the top byte, as StrokeState does, so an equal colour does not break the
    // path in two.
    if ((color & 0xFFFFFF) != (measure_.GetPenColor() & 0xFFFFFF)) Flush();
    measure_.SetPenColor(color);
}

void QpdfCanvas::ClipRect(const TRect& clip) {
    // The waiting lines were drawn under the old clip and must be stroked before it is replaced.
    Flush();
    clip_ = clip;
}

void QpdfCanvas::NoClip() {
    Flush();
    clip_.reset();
}

void QpdfCanvas::TextOut(std::int32_t x, std::int32_t y, std::string_view gbk) {
    // Lines drawn earlier have to lie beneath the text, so they go out first, even when there
    // turns out to be no text to draw.
    Flush();
    if (gbk.empty() || page_ == nullptr) return;
    double baseline = 0;
    PangoLayoutLine* line = measure_.ShapedLine(gbk, baseline);
    if (clip_) BeginClip();
    // y is the top of the line; the baseline found while shaping is added to it.
    resources_.ShowLine(*page_, line, x, y + baseline);
    if (clip_) EndClip();
}

void QpdfCanvas::Rectangle(std::int32_t left, std::int32_t top, std::int32_t right,
                           std::int32_t bottom) {
    Flush();
    // The corners may come in either order; after the swaps the sizes below are not negative.
    if (right < left) std::swap(left, right);
    if (bottom < top) std::swap(top, bottom);
    if (right == left || bottom == top || page_ == nullptr) return;
    const double offset = PenCentreOffset(Width());
    if (clip_) BeginClip();
    // The last argument asks for mitred joins, which keep the corners square, where Flush asks for
    // round ones.
    page_->StrokeState(Width(), measure_.GetPenColor(), false);
    page_->Number(left + offset);
    page_->Number(top + offset);
    // Right and bottom lie just outside the figure: from left 10 to right 20 the pen's centres are
    // 9 apart, so a pen of 1 covers columns 10 to 19.
    page_->Number(right - 1.0 - left);
    page_->Number(bottom - 1.0 - top);
    page_->Op("re S\n");
    if (clip_) EndClip();
}

void QpdfCanvas::StretchDraw(const TRect& dest, const TBitmap& bitmap) {
    Flush();
    // The canvas refuses what CairoCanvas refuses, with its messages.
    measure_.StretchDraw(dest, bitmap);
    if (bitmap.Width <= 0 || bitmap.Height <= 0 || page_ == nullptr) return;
    // Taken as double, so far apart edges cannot overflow. A destination with swapped edges gives
    // a negative size, which mirrors the picture.
    const double width = static_cast<double>(dest.right) - dest.left;
    const double height = static_cast<double>(dest.bottom) - dest.top;
    if (width == 0 || height == 0) return;
    const double sx = width / bitmap.Width;
    const double sy = height / bitmap.Height;
    // Smoothing is asked for when either direction shrinks; at the picture's own size or larger
    // the pixels stay sharp. A bitmap drawn both ways is stored twice, once for each setting.
    const bool enlarging = std::abs(sx) >= 1 && std::abs(sy) >= 1;
    const std::string name = resources_.Image(bitmap, !enlarging);
    BeginClip();
    page_->Clip(dest.left, dest.top, width, height);
    // The bordered picture's unit square onto dest and its border, its first row at the top.
    std::string& out = page_->Bytes();
    // PDF draws an image into the unit square, so the matrix carries the size. For 10 by 10 pixels
    // onto (0,0)-(20,20) the scale is 2: width 24, height -24, origin (-2, 22). The bordered
    // picture then spans -2 to 22, and its inside exactly 0 to 20.
    AppendPrecise(out, sx * (bitmap.Width + 2.0));
    out.append(" 0 0 ");
    AppendPrecise(out, -sy * (bitmap.Height + 2.0));
    out.push_back(' ');
    AppendPrecise(out, dest.left - sx);
    out.push_back(' ');
    AppendPrecise(out, dest.top + sy * (bitmap.Height + 1.0));
    out.append(" cm /");
    out.append(name);
    out.append(" Do\n");
    // Ends the state that BeginClip saved, and with it the clip and the matrix, which would
    // otherwise shift everything drawn later.
    EndClip();
}

}  // namespace qelprt
