// PNG pages: the encoder's files read back with libpng, recorded pages against a canvas drawing
// directly, and the workers' order and errors.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "DocumentTestSupport.h"
#include "canvas/CairoCanvas.h"
#include "printmodel/CairoDocumentModel.h"
#include "printmodel/CairoPng.h"
#include "printmodel/PngPageWorkers.h"
#include "qelprt/error.hpp"

namespace qelprt::test {
namespace {

// A PNG file as libpng reads it: RGB bytes, row after row, and its pHYs chunk.
struct Decoded {
    // True only when libpng decoded the whole image without an error and the reader also stopped
    // exactly at the end of the file, so trailing bytes count as a failure.
    bool ok = false;
    std::uint32_t width = 0, height = 0;
    int bitDepth = 0, colorType = 0;
    png_uint_32 perMetreX = 0, perMetreY = 0;
    // No pHYs unit has this value. png_get_pHYs leaves its outputs alone when the chunk is absent,
    // so a file without one still shows -1 and fails the unit check.
    int unit = -1;
    std::vector<unsigned char> rgb;
};

// A read position over a string that the caller keeps alive; libpng gets a pointer to it through
// png_set_read_fn and calls Read for each piece it wants.
struct Reader {
    const std::string* bytes;
    std::size_t at = 0;
    static void Read(png_structp png, png_bytep out, png_size_t n) {
        auto* r = static_cast<Reader*>(png_get_io_ptr(png));
        // png_error does not return: it jumps back to the setjmp in ReadInto, so a truncated file
        // never reaches the memcpy below.
        if (r->at + n > r->bytes->size()) png_error(png, "past the end");
        std::memcpy(out, r->bytes->data() + r->at, n);
        r->at += n;
    }
};

// Fills d; libpng leaves by longjmp, so d and its buffers are made by the caller.
bool ReadInto(png_structp png, png_infop info, Reader& reader, Decoded& d,
              std::vector<png_bytep>& rows) {
    // Returns 0 on the direct call and nonzero when libpng jumps back here after an error. Nothing
    // in this function that owns memory may be a local, because the jump would skip its
    // destructor.
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_read_fn(png, &reader, Reader::Read);
    png_read_info(png, info);
    d.width = png_get_image_width(png, info);
    d.height = png_get_image_height(png, info);
    d.bitDepth = png_get_bit_depth(png, info);
    d.colorType = png_get_color_type(png, info);
    png_get_pHYs(png, info, &d.perMetreX, &d.perMetreY, &d.unit);
    // No transformations are asked of libpng, so a row takes width * 3 bytes only for 8-bit RGB.
    // Another format has to leave before the buffers are sized for it.
    if (d.bitDepth != 8 || d.colorType != PNG_COLOR_TYPE_RGB) return false;
    d.rgb.resize(static_cast<std::size_t>(d.width) * d.height * 3);
    rows.resize(d.height);
    // Each row pointer aims into the one rgb buffer, so d.rgb must have its final size before this
    // loop and must not be resized until the image is read.
    for (std::uint32_t y = 0; y < d.height; ++y) rows[y] = &d.rgb[std::size_t{y} * d.width * 3];
    png_read_image(png, rows.data());
    // Reads the chunks after the image data up to IEND. Without it the reader would stop short of
    // the file's end and Decode would report failure.
    png_read_end(png, nullptr);
    return true;
}

Decoded Decode(const std::string& file) {
    Decoded d;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    Reader reader{&file};
    std::vector<png_bytep> rows;
    d.ok = ReadInto(png, info, reader, d, rows) && reader.at == file.size();
    // Reached on success and on error alike, since ReadInto turns libpng's jump into a plain
    // false.
    png_destroy_read_struct(&png, &info, nullptr);
    return d;
}

// The RGB bytes of an RGB24 surface, row after row.
std::vector<unsigned char> RgbOf(cairo_surface_t* surface) {
    cairo_surface_flush(surface);
    std::vector<unsigned char> out;
    const int width = cairo_image_surface_get_width(surface);
    const int height = cairo_image_surface_get_height(surface);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const Rgb c = PixelAt(surface, x, y);
            out.insert(out.end(), {static_cast<unsigned char>(c.r), static_cast<unsigned char>(c.g),
                                   static_cast<unsigned char>(c.b)});
        }
    return out;
}

// Cairo clears a new image surface to zero, which is black in RGB24, so the paper has to be
// painted.
cairo::SurfaceHandle WhiteSurface(int width, int height) {
    cairo::SurfaceHandle surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height));
    cairo::ContextHandle cr(cairo_create(surface.get()));
    cairo_set_source_rgb(cr.get(), 1, 1, 1);
    cairo_paint(cr.get());
    return surface;
}

TEST(PngEncoder, DecodesWithLibpngToTheSurfacesPixels) {
    struct Case {
        int width, height;
        bool noise;  // else a smooth picture, which compresses well
        double dpi;
    };
    // One pixel; fewer rows than a strip; rows of odd lengths over several strips; noise that
    // does not compress, over several IDAT chunks.
    const Case cases[] = {{1, 1, true, 300},    {7, 3, true, 72},      {37, 101, false, 150},
                          {333, 65, true, 600}, {640, 480, true, 300}, {1201, 77, false, 300}};
    // A fixed start makes the pixels the same on each run, so a failure can be repeated.
    std::uint32_t seed = 12345;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        cairo::SurfaceHandle surface(
            cairo_image_surface_create(CAIRO_FORMAT_RGB24, c.width, c.height));
        cairo_surface_flush(surface.get());
        unsigned char* data = cairo_image_surface_get_data(surface.get());
        const int stride = cairo_image_surface_get_stride(surface.get());
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) {
                // Unsigned arithmetic wraps, so the sequence is well defined. Noise uses the whole
                // value. The smooth picture keeps only its top byte: red climbs from left to
                // right, for a width of 37 from 0 to 36 * 255 / 37 = 248, green does the same
                // downwards, and blue switches between 0 and 128 each time x + y passes a multiple
                // of 128.
                seed = seed * 1664525u + 1013904223u;
                // The unused top byte holds junk, which the file must not show.
                const std::uint32_t pixel = c.noise
                                                ? seed
                                                : (seed & 0xFF000000u) | (x * 255 / c.width) << 16 |
                                                      (y * 255 / c.height) << 8 | ((x + y) & 0x80);
                std::memcpy(data + static_cast<std::size_t>(y) * stride + x * 4, &pixel, 4);
            }
        // Cairo must be told that its pixels were changed behind its back, just as it had to be
        // flushed before they were touched.
        cairo_surface_mark_dirty(surface.get());

        const std::string file = EncodePng(surface.get(), c.dpi);
        const Decoded d = Decode(file);
        ASSERT_TRUE(d.ok);
        EXPECT_EQ(d.width, static_cast<std::uint32_t>(c.width));
        EXPECT_EQ(d.height, static_cast<std::uint32_t>(c.height));
        EXPECT_EQ(d.rgb, RgbOf(surface.get()));
        EXPECT_EQ(d.unit, PNG_RESOLUTION_METER);
        // pHYs counts whole pixels per metre and an inch is 0.0254 m: 300 dpi gives 11811.02,
        // stored as 11811, and 72 dpi gives 2834.65, stored as 2835.
        EXPECT_EQ(d.perMetreX, static_cast<png_uint_32>(std::lround(c.dpi / 0.0254)));
        EXPECT_EQ(d.perMetreY, d.perMetreX);
        // Filtered in the surface's own memory, the same file.
        EXPECT_TRUE(EncodeAndSpendPng(surface.get(), c.dpi) == file);
    }
}

// Drawing on a page given as two halves: before and after the page change.
struct Drawing {
    const char* name;
    std::function<void(TCanvas&)> first;
    std::function<void(TCanvas&)> second;
};

TBitmap Checker() {
    TBitmap b;
    b.Width = 3;
    b.Height = 2;
    b.Pixels = {0xFFFF0000, 0xFF00FF00, 0x800000FF, 0xFF000000, 0x00FFFFFF, 0xFFFFFF00};
    return b;
}

constexpr std::string_view kHei = "\xBA\xDA\xCC\xE5";  // 黑体

// Three of the four drawings leave state behind for their second half: the pen position, the font
// or the clip. A recording that started the second page afresh would differ from the directly
// drawn one.
const Drawing kDrawings[] = {
    {"a trace goes on over the page change from where it was",
     [](TCanvas& c) {
         c.SetPenWidth(3);
         c.SetPenColor(0x0000FF);
         c.MoveTo(10, 10);
         // A jagged line with y between 200 and 260: x = 10 gives 200 + 79190 % 61 = 212, and x =
         // 13 gives 240. It stops at (598, 210).
         for (int x = 10; x < 600; x += 3) c.LineTo(x, 200 + (x * 7919) % 61);
     },
     [](TCanvas& c) {
         // No MoveTo comes first, so this line starts from (598, 210), where the first page
         // stopped.
         c.LineTo(100, 300);
         // The same point again, a segment of no length in the middle of the trace.
         c.LineTo(100, 300);
         c.LineTo(400, 300);
         c.SetPenWidth(0);
         c.LineTo(400, 600);
     }},
    {"texts keep the font over the page change",
     [](TCanvas& c) {
         c.SetFontName(kHei);
         c.SetFontSize(14);
         c.TextOut(20, 30, kReportTitle);
         c.LineTo(300, 300);  // pending when the page ends
     },
     [](TCanvas& c) {
         // Sets no font, so name and size 14 must come from the first page.
         c.TextOut(20, 30, kOutpatient);
         c.SetFontSize(30);
         c.TextOut(50, 400, "Ag 12x1 \xD0\xC4");
     }},
    {"rectangles and pictures",
     [](TCanvas& c) {
         c.SetPenWidth(2);
         c.SetPenColor(0x00FF00);
         c.Rectangle(40, 40, 300, 200);
         c.StretchDraw({50, 50, 290, 190}, Checker());
     },
     [](TCanvas& c) {
         c.StretchDraw({400, 400, 10, 300}, Checker());  // mirrored
         c.StretchDraw({0, 0, 2, 1}, Checker());         // shrunk
         // The corners are given in reverse, the second one above and to the left of the first.
         c.Rectangle(600, 700, 500, 650);
     }},
    {"a clip holds over the page change until it is lifted",
     [](TCanvas& c) {
         c.SetPenWidth(5);
         c.ClipRect({100, 100, 400, 300});
         c.MoveTo(0, 200);
         c.LineTo(600, 200);
         c.TextOut(80, 150, kOutpatient);
     },
     [](TCanvas& c) {
         c.MoveTo(250, 0);
         // Runs far beyond the clip at both ends, so a second page that had lost the clip would
         // show a longer line.
         c.LineTo(250, 600);
         c.NoClip();
         // This line lies wholly outside the former clip, so it appears only if NoClip took
         // effect.
         c.MoveTo(0, 500);
         c.LineTo(600, 500);
     }},
};

TEST(PngPages, RecordedPagesDrawWhatTheCanvasDrawsOnThePagesDirectly) {
    for (const Drawing& drawing : kDrawings) {
        SCOPED_TRACE(drawing.name);
        TempDir dir;
        CairoDocumentModel model(DocumentFormat::Png, SettingsIn(dir));
        model.BeginDoc();
        drawing.first(model.GetCanvas());
        model.NewPage();
        drawing.second(model.GetCanvas());
        model.EndDoc();
        model.Print();
        ASSERT_EQ(model.OutputPaths().size(), 2u);

        // As the model drew its pages before they were recorded: one canvas, bound to each
        // page in turn.
        const TPrintScale scale = model.GetScale();
        // A one-pixel stand-by target gives the canvas a valid context before the first page and
        // between pages.
        cairo::SurfaceHandle scratch(cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1));
        cairo::ContextHandle rest(cairo_create(scratch.get()));
        CairoCanvas canvas(rest.get(), scale.DpiX);
        canvas.SetFontName("\xCB\xCE\xCC\xE5");  // 宋体, the model's
        // The clip drawing sets no font of its own, so its text matches only if this canvas starts
        // with the model's defaults.
        canvas.SetFontSize(kDocumentDefaultFontPoints);
        std::vector<cairo::SurfaceHandle> pages;
        for (const auto& half : {drawing.first, drawing.second}) {
            pages.push_back(WhiteSurface(scale.PageWidthPx, scale.PageHeightPx));
            cairo::ContextHandle cr(cairo_create(pages.back().get()));
            canvas.Bind(cr.get());
            half(canvas);
            // Done while cr is still alive: it is destroyed at the end of this pass, but the
            // canvas goes on to the next page.
            canvas.Bind(rest.get());
        }
        for (std::size_t i = 0; i < pages.size(); ++i) {
            const Decoded d = Decode(ReadFile(model.OutputPaths()[i]));
            ASSERT_TRUE(d.ok);
            const std::vector<unsigned char> expected = RgbOf(pages[i].get());
            // Compared inside EXPECT_TRUE so that a mismatch does not print whole pages of bytes.
            EXPECT_TRUE(d.rgb == expected) << "page " << i + 1 << " differs";
            // Two blank pages would also compare equal, so the expected page must have at least
            // one byte that is not white.
            EXPECT_NE(expected, std::vector<unsigned char>(expected.size(), 0xFF))
                << "page " << i + 1 << " is blank";
        }
    }
}

// A recorded page that draws a line in its own colour, so that each file shows its page.
PageRecording ColourPage(TColor color) {
    PageRecording page;
    // The colour is captured by value because the recording is replayed after this function has
    // returned.
    page.Add([color](CairoCanvas& c) {
        c.SetPenColor(color);
        c.SetPenWidth(4);
        // With a width of 4 the stroke reaches about two pixels to either side of y = 5, which
        // covers row 4, where the page order test takes its sample.
        c.MoveTo(0, 5);
        c.LineTo(40, 5);
    });
    return page;
}

PageRecording FailingPage(int number) {
    PageRecording page;
    // Recording the page succeeds; the error comes only when the page is replayed.
    page.Add([number](CairoCanvas&) {
        throw QelError(QELPRT_E_PICTURE, "page " + std::to_string(number) + " fails");
    });
    return page;
}

PageFrame Frame(int widthPx, int heightPx) {
    PageFrame frame;
    frame.widthPx = widthPx;
    frame.heightPx = heightPx;
    frame.dpi = 300;
    return frame;
}

TEST(PngPageWorkers, FilesComeInPageOrderWhateverTheNumberOfWorkers) {
    for (const unsigned workers : {1u, 3u, 0u}) {
        SCOPED_TRACE(workers);
        PngPageWorkers pages(FontLibrary::Shared(), workers);
        constexpr int kPages = 9;
        // Width and colour both identify the page: the first is 40 wide with red 0, the ninth 48
        // wide with red 160.
        for (int i = 0; i < kPages; ++i)
            pages.Add(Frame(40 + i, 10), ColourPage(static_cast<TColor>(i * 20)));
        const std::vector<std::string>& files = pages.Finish();
        ASSERT_EQ(files.size(), static_cast<std::size_t>(kPages));
        for (int i = 0; i < kPages; ++i) {
            const Decoded d = Decode(files[i]);
            ASSERT_TRUE(d.ok);
            EXPECT_EQ(d.width, static_cast<std::uint32_t>(40 + i));
            // Row 4, column 1, first channel: for the 40 pixel wide page this is byte (4 * 40 + 1)
            // * 3 = 483.
            EXPECT_EQ(d.rgb[(4 * d.width + 1) * 3], i * 20) << "red of the line, page " << i + 1;
        }
    }
}

TEST(PngPageWorkers, TheFirstFailedPageIsReportedAndEveryWorkerJoined) {
    struct Case {
        int failing;  // 1-based; -1: the page is too large for Cairo
        unsigned workers;
        int code;
        std::string message;
    };
    const Case cases[] = {
        {1, 1, QELPRT_E_PICTURE, "page 1 fails"},
        {4, 3, QELPRT_E_PICTURE, "page 4 fails"},
        {6, 0, QELPRT_E_PICTURE, "page 6 fails"},
        {-1, 2, QELPRT_E_INTERNAL,
         "cannot make a PNG page of 40000 x 10 pixels: invalid value (typically too big) for the "
         "size of the input (surface, pattern, etc.)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        PngPageWorkers pages(FontLibrary::Shared(), c.workers);
        int added = 0;
        // The error may surface from a later Add or only from Finish, so both stand inside the
        // try.
        try {
            for (int i = 1; i <= 6; ++i) {
                // The oversized page is the second of six; Cairo image surfaces cannot be wider
                // than 32767 pixels.
                if (c.failing == -1 && i == 2) {
                    pages.Add(Frame(40000, 10), ColourPage(0));
                } else {
                    pages.Add(Frame(40, 10), i == c.failing ? FailingPage(i) : ColourPage(0));
                }
                // Counted only after Add returns. With page 4 failing, the count must reach at
                // least 4, so neither the pages before it nor the failing page itself may be
                // turned away.
                ++added;
            }
            pages.Finish();
            ADD_FAILURE() << "no error";
        } catch (const QelError& e) {
            EXPECT_EQ(e.code(), c.code);
            EXPECT_EQ(std::string(e.what()), c.message);
        }
        // A failed page may stop the pages after it, never those before it.
        EXPECT_GE(added, c.failing == -1 ? 2 : c.failing);
        EXPECT_THROW(pages.Finish(), QelError) << "the error stays";
    }
}

TEST(PngPageWorkers, GoingAwayWithPagesStillQueuedJoinsTheWorkers) {
    // Held by pointer so that the destructor runs at a chosen place in the test, without Finish
    // ever being called.
    auto pages = std::make_unique<PngPageWorkers>(FontLibrary::Shared(), 2);
    // Eight pages of 2000 x 2000 pixels, about 16 MB each as a surface, for two workers make it
    // likely that some still wait when the object goes.
    for (int i = 0; i < 8; ++i) pages->Add(Frame(2000, 2000), ColourPage(0));
    // Neither hangs nor leaves a thread running: a joinable std::thread destroyed would end
    // the process.
    pages.reset();
}

}  // namespace
}  // namespace qelprt::test
