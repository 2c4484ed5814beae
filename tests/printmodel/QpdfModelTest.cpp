// The PDF model that writes its own page content: its numbers, its bytes from one report to the
// next, and what its clip cuts, read back through poppler.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "DocumentTestSupport.h"
#include "printmodel/QpdfDocument.h"
#include "printmodel/QpdfDocumentModel.h"
#include "qelprt/error.hpp"

namespace qelprt::test {
namespace {

TEST(PdfNumber, KeepsTwoDecimalsAndDropsTrailingZeros) {
    struct Case {
        double value;
        const char* text;
    };
    // Rounding comes before the zeros are dropped: 9.999 becomes 10.00 and then 10, and 0.004
    // becomes a plain 0. Only zeros after the point may go, so 1e6 keeps all of its own, and it is
    // written out in full because PDF numbers have no exponent form.
    const Case cases[] = {{0, "0"},         {3, "3"},         {-3, "-3"},        {1.5, "1.5"},
                          {-0.25, "-0.25"}, {0.01, "0.01"},   {0.004, "0"},      {2.346, "2.35"},
                          {123.5, "123.5"}, {1e6, "1000000"}, {-0.006, "-0.01"}, {9.999, "10"}};
    for (const Case& c : cases) {
        std::string out;
        AppendPdfNumber(out, c.value);
        EXPECT_EQ(out, c.text) << c.value;
    }
}

// A page: a black line 40 pixels thick across the page, the left half of it clipped away, and a
// picture half inside the clip.
void DrawClippedPage(TPrintModel& model) {
    model.BeginDoc();
    TCanvas& canvas = model.GetCanvas();
    const TPrintScale scale = model.GetScale();
    const auto width = static_cast<std::int32_t>(scale.PageWidthPx);
    const auto height = static_cast<std::int32_t>(scale.PageHeightPx);
    const std::int32_t middle = width / 2;
    // The clip is the right half of the page, so the line and the picture below each cross its
    // left edge at the middle.
    canvas.ClipRect({middle, 0, width, height});
    canvas.SetPenWidth(40);
    canvas.MoveTo(100, 600);
    canvas.LineTo(width - 100, 600);
    TBitmap picture;
    picture.Width = picture.Height = 2;
    picture.Pixels.assign(4, 0xFF000000);
    canvas.StretchDraw({middle - 200, 1000, middle + 200, 1400}, picture);
    // Lifted before the title is drawn, which lies to the left of the clip and would otherwise be
    // cut away.
    canvas.NoClip();
    model.TextOutMm(kReportTitle, 20, 150);
    model.EndDoc();
}

std::string PrintedBytes(TPrintModel& model) {
    model.Print();
    const std::vector<std::string> files = model.WrittenFiles();
    // A function that returns a value cannot use ASSERT_EQ; with no file, the at(0) below throws
    // and so ends the test.
    EXPECT_EQ(files.size(), 1u);
    return ReadFile(files.at(0));
}

TEST(QpdfModel, TheSameReportGivesTheSameBytesButForTheDate) {
    TempDir dir;
    std::string bytes[2];
    for (std::string& b : bytes) {
        QpdfDocumentModel model(SettingsIn(dir));
        DrawClippedPage(model);
        // Cuts out the PDF date strings, D: with fourteen digits and whatever follows up to the
        // bracket, as they change between two runs. The file identifier stays in, so it has to
        // repeat as well.
        b = std::regex_replace(PrintedBytes(model), std::regex(R"(\(D:[0-9]{14}[^)]*\))"), "");
    }
    EXPECT_EQ(bytes[0], bytes[1]);
    // Without this, a file lacking the identifier altogether would pass the comparison above.
    EXPECT_NE(bytes[0].find("/ID ["), std::string::npos);
}

TEST(QpdfModel, TheClipCutsLinesAndPicturesButNotWhatFollowsNoClip) {
    TempDir dir;
    // The same 150 is given to pdftoppm below, so pixel positions used for drawing can be looked
    // up unchanged in the rendered page.
    QpdfDocumentModel model(SettingsIn(dir, 150));
    DrawClippedPage(model);
    model.Print();
    const fs::path file = model.OutputPaths().at(0);
    ToolOutput({"pdftoppm", "-r", "150", "-gray", file.string(), (dir.path() / "page").string()});
    std::vector<fs::path> pages;
    // pdftoppm adds a page number to the name it is given, so the page is found by its extension.
    for (const auto& e : fs::directory_iterator(dir.path()))
        if (e.path().extension() == ".pgm") pages.push_back(e.path());
    ASSERT_EQ(pages.size(), 1u);
    std::ifstream in(pages[0], std::ios::binary);
    std::string magic;
    int width = 0, height = 0, maxValue = 0;
    in >> magic >> width >> height >> maxValue;
    // Takes exactly the one whitespace byte that ends a PGM header. Skipping whitespace in general
    // could swallow pixels whose value happens to be that of a blank.
    in.get();
    std::string gray(static_cast<std::size_t>(width) * height, '\0');
    in.read(gray.data(), static_cast<std::streamsize>(gray.size()));
    ASSERT_TRUE(in);
    const auto dark = [&](int x, int y) {
        // Where char is signed, white, 255, would read as -1 and count as dark without this cast.
        return static_cast<unsigned char>(gray[static_cast<std::size_t>(y) * width + x]) < 128;
    };
    const int middle = width / 2;
    EXPECT_FALSE(dark(middle / 2, 600)) << "the line left of the clip";
    EXPECT_TRUE(dark(middle + middle / 2, 600)) << "the line right of the clip";
    // The picture reaches 200 pixels to either side of the middle, so 100 to the left and 100 to
    // the right are the centres of its two halves.
    EXPECT_FALSE(dark(middle - 100, 1200)) << "the picture left of the clip";
    EXPECT_TRUE(dark(middle + 100, 1200)) << "the picture right of the clip";
    // The title, drawn after NoClip, 20 mm from the left edge and 150 mm from the top: left of
    // the clip, and drawn.
    const int top = static_cast<int>(150 * 150 / 25.4), left = static_cast<int>(20 * 150 / 25.4);
    // One dark pixel in a box of 200 by 40 is enough, since the exact shape and place of the
    // letters depend on the font. The box starts at x = 118, y = 885.
    bool title = false;
    for (int y = top; y < top + 40; ++y)
        for (int x = left; x < left + 200; ++x) title = title || dark(x, y);
    EXPECT_TRUE(title) << "the text after NoClip";
}

TEST(QpdfModel, APictureTheCanvasRefusesIsAnErrorAndTheDocumentGoesOn) {
    TempDir dir;
    QpdfDocumentModel model(SettingsIn(dir));
    model.BeginDoc();
    TBitmap broken;
    broken.Width = broken.Height = 3;
    // Four pixels where 3 x 3 needs nine; drawing them would read past the end of the data.
    broken.Pixels.assign(4, 0xFF000000);
    try {
        model.GetCanvas().StretchDraw({0, 0, 100, 100}, broken);
        ADD_FAILURE() << "no error";
    } catch (const QelError& e) {
        EXPECT_EQ(e.code(), QELPRT_E_PICTURE);
        EXPECT_NE(std::string(e.what()).find("3 x 3 pixels holds 4 pixels"), std::string::npos)
            << e.what();
    }
    model.TextOutMm(kReportTitle, 20, 20);
    // Print is called with the document still open, right after the refused picture, and has to
    // deliver the title all the same.
    model.Print();
    ASSERT_EQ(model.OutputPaths().size(), 1u);
    EXPECT_NE(ToolOutput({"pdftotext", "-enc", "UTF-8", model.OutputPaths()[0], "-"})
                  .find(kReportTitleUtf8),
              std::string::npos);
}

}  // namespace
}  // namespace qelprt::test
