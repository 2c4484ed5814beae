// The vector pages' tolerance only makes Cairo's own stroke outlines coarser, for less work: the
// pages must come out byte for byte as with Cairo's default tolerance, thin and short strokes
// included, at the resolutions a report is printed at.
#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "canvas/CairoCanvas.h"
#include "printmodel/CairoPages.h"
#include "printmodel/SvgIds.h"

namespace qelprt::test {
namespace {

constexpr double kCairoDefaultTolerance = 0.1;

// Traces as the canvas strokes them: random walks that stand still, double back and go straight,
// with every pen width a report uses, and lines a single pixel long.
void DrawStrokes(CairoCanvas& canvas) {
    std::mt19937 random(20261225);
    std::uniform_int_distribution<int> step(-2, 2), length(1, 300), pen(0, 4), mode(0, 3);
    for (int walk = 0; walk < 60; ++walk) {
        canvas.SetPenWidth(pen(random));
        canvas.SetPenColor(walk % 3 == 0 ? 0x7060F0 : 0);
        std::int32_t x = 100 + 30 * walk, y = 400 + 40 * step(random);
        canvas.MoveTo(x, y);
        for (int i = length(random); i > 0; --i) {
            const int m = mode(random);
            if (m != 1) x += step(random);
            if (m != 0) y += step(random);
            canvas.LineTo(x, y);
        }
    }
    for (std::int32_t width = 0; width <= 4; ++width) {
        canvas.SetPenWidth(width);
        canvas.MoveTo(200 + 20 * width, 1500);
        canvas.LineTo(201 + 20 * width, 1500);
        canvas.MoveTo(200 + 20 * width, 1600);
        canvas.LineTo(200 + 20 * width, 1601);
        canvas.Rectangle(200 + 20 * width, 1700, 202 + 20 * width, 1702);
    }
    canvas.Flush();
}

// What the format's pages write for DrawStrokes at dpi, with the pages' own tolerance or, when
// reference, with Cairo's default; a PDF without its creation date, SVG with its ids renumbered.
std::string PageBytes(DocumentFormat format, double dpi, bool reference) {
    std::unique_ptr<CairoPages> pages = MakeCairoPages(format);
    PageFrame frame{210, 297, 0, 0, dpi};
    cairo::ContextHandle cr = pages->OpenPage(frame);
    if (reference) {
        cairo_set_tolerance(cr.get(), kCairoDefaultTolerance);
    } else {
        EXPECT_GT(cairo_get_tolerance(cr.get()), kCairoDefaultTolerance);
    }
    {
        CairoCanvas canvas(cr.get(), dpi);
        DrawStrokes(canvas);
    }
    pages->ClosePage(std::move(cr));
    pages->Finish();
    std::string bytes = pages->Files().at(0);
    if (format == DocumentFormat::Svg) return NumberSvgIdsInOrder(bytes);
    const std::size_t date = bytes.find("/CreationDate (");
    if (date != std::string::npos) bytes.erase(date, bytes.find(')', date) - date);
    return bytes;
}

TEST(VectorTolerance, WritesWhatCairosDefaultWrites) {
    struct Case {
        DocumentFormat format;
        double dpi;
    };
    const Case cases[] = {{DocumentFormat::Pdf, 150},
                          {DocumentFormat::Pdf, 300},
                          {DocumentFormat::Pdf, 600},
                          {DocumentFormat::Svg, 300}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(DocumentExtension(c.format)) + " at " + std::to_string(c.dpi));
        const std::string reference = PageBytes(c.format, c.dpi, true);
        const std::string ours = PageBytes(c.format, c.dpi, false);
        EXPECT_GT(reference.size(), 2000u);
        EXPECT_TRUE(ours == reference) << ours.size() << " bytes against " << reference.size();
    }
}

}  // namespace
}  // namespace qelprt::test
