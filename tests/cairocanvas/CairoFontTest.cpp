// The faces behind the report's font names, text metrics, and canvases in several threads.
#include <cairo-pdf.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "CairoTestPage.h"
#include "canvas/CairoCanvas.h"
#include "canvas/FontLibrary.h"
#include "qelprt/error.hpp"
#include "support/TempDir.h"

namespace qelprt::test {
namespace {

// Both families are compared by exact name, so these tests pass only where the two fonts are
// installed and fontconfig reports them under these names.
constexpr const char* kZenHei = "WenQuanYi Zen Hei";
constexpr const char* kUMing = "AR PL UMing CN";

// The name becomes part of the test's name, so it must be unique within the suite and keep to
// characters GoogleTest accepts there.
struct FamilyCase {
    const char* name;
    std::string_view fontName;  // GBK
    const char* family;         // the face Pango draws a Chinese character with
};

class FontFamily : public testing::TestWithParam<FamilyCase> {};

TEST_P(FontFamily, ChineseTextIsDrawnInTheAliasedFace) {
    ImagePage page(10, 10);
    CairoCanvas canvas(page.cr(), kDpi);
    canvas.SetFontName(GetParam().fontName);
    EXPECT_EQ(canvas.FaceFamily(kGuo), GetParam().family);
    EXPECT_EQ(canvas.FaceFamily("\xBA\xDA"), GetParam().family);  // 黑, the probe
    // Latin letters stay in the same face: the line box does not change within a text.
    EXPECT_EQ(canvas.FaceFamily("HR 72 bpm"), GetParam().family);
}

// Three groups of names: the Hei aliases in GBK and in Latin letters of either case, the Song
// aliases, and then the empty and the unknown name, which both end at the same face as SimSun.
INSTANTIATE_TEST_SUITE_P(
    Names, FontFamily,
    testing::Values(FamilyCase{"HeiInGbk", kHei, kZenHei}, FamilyCase{"SimHei", "SimHei", kZenHei},
                    FamilyCase{"SimHeiAnyCase", "simhei", kZenHei},
                    FamilyCase{"SongInGbk", kSong, kUMing}, FamilyCase{"SimSun", "SimSun", kUMing},
                    FamilyCase{"EmptyIsSimSun", "", kUMing},
                    FamilyCase{"UnknownFallsBackToSimSun", "NoSuchFace", kUMing}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CairoFonts, HeiAndSongAreTwoChineseFaces) {
    // The library is asked in UTF-8, three bytes a character here, while the canvas takes its font
    // names in GBK, two bytes a character.
    const auto library = FontLibrary::Shared();
    EXPECT_EQ(library->ChineseFamily("\xE9\xBB\x91\xE4\xBD\x93"), kZenHei);  // 黑体 in UTF-8
    EXPECT_EQ(library->ChineseFamily("\xE5\xAE\x8B\xE4\xBD\x93"), kUMing);   // 宋体
    EXPECT_NE(library->ChineseFamily("SimHei"), library->ChineseFamily("SimSun"));
}

// One configuration a process: Pango's own FcInit finds it current and loads nothing more.
TEST(CairoFonts, TheProcessLibraryIsFontconfigsCurrentConfiguration) {
    ImagePage page(10, 10);
    CairoCanvas canvas(page.cr(), kDpi);
    // Text is drawn first so that Pango has set up its fonts before the comparison. Compared
    // earlier, the configurations could match and Pango could still replace the current one
    // afterwards.
    canvas.TextOut(0, 0, kGuo);
    EXPECT_EQ(FontLibrary::Shared()->Config(), FcConfigGetCurrent());
    // A library of its own stays apart from the process's configuration.
    const FontLibrary own;
    EXPECT_NE(own.Config(), FcConfigGetCurrent());
    // The separate library reads the same installed fonts, so its choice has to agree with the
    // shared one although the configurations are different objects.
    EXPECT_EQ(own.ChineseFamily("SimHei"), FontLibrary::Shared()->ChineseFamily("SimHei"));
}

// With one package left out, both columns name the face that remains: without uming.ttc, SimSun
// also resolves to WenQuanYi Zen Hei.
struct SelectionCase {
    const char* name;
    const char* rejected;  // a fontconfig glob of font files left out
    const char* hei;       // the faces then chosen
    const char* song;
};

class FontSelection : public testing::TestWithParam<SelectionCase> {};

TEST_P(FontSelection, OneMissingPackageLeavesTheOther) {
    const SelectionCase& c = GetParam();
    // The rejecting rule goes in as extra settings of a library built for this case alone, so the
    // shared library and the other tests keep both faces.
    const FontLibrary library(std::string("<fontconfig><selectfont><rejectfont><glob>") +
                              c.rejected + "</glob></rejectfont></selectfont></fontconfig>");
    EXPECT_EQ(library.ChineseFamily("SimHei"), c.hei);
    EXPECT_EQ(library.ChineseFamily("SimSun"), c.song);
}

INSTANTIATE_TEST_SUITE_P(Packages, FontSelection,
                         testing::Values(SelectionCase{"NoUMing", "*/uming.ttc", kZenHei, kZenHei},
                                         SelectionCase{"NoZenHei", "*/wqy-zenhei.ttc", kUMing,
                                                       kUMing}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CairoFonts, NoChineseFontIsAFontError) {
    try {
        // The third glob leaves out font files with CJK in their path. On a machine that has such
        // fonts installed, one of them could otherwise serve as the Chinese face and no error
        // would come.
        FontLibrary library(
            "<fontconfig><selectfont><rejectfont><glob>*/uming.ttc</glob>"
            "<glob>*/wqy-zenhei.ttc</glob><glob>*CJK*</glob></rejectfont></selectfont>"
            "</fontconfig>");
        // Reached only when the constructor did not throw. The message then names the face that
        // was chosen, which tells which font file the globs failed to leave out.
        FAIL() << "no error; SimHei is " << library.ChineseFamily("SimHei");
    } catch (const QelError& e) {
        EXPECT_EQ(e.code(), QELPRT_E_FONT);
        // The whole message is compared, so rewording it or changing the package names in it means
        // changing this test too.
        EXPECT_STREQ(e.what(),
                     "no Chinese font is installed (fonts-wqy-zenhei, fonts-arphic-uming)");
    }
}

TEST(CairoFonts, BrokenExtraSettingsAreAFontError) {
    try {
        // Neither element is closed, so the settings are not well-formed XML and cannot be loaded.
        FontLibrary library("<fontconfig><alias>");
        FAIL() << "no error";
    } catch (const QelError& e) {
        EXPECT_EQ(e.code(), QELPRT_E_FONT);
        // Only a fragment is looked for, which leaves the rest of the message free to change.
        EXPECT_NE(std::string(e.what()).find("extra font settings"), std::string::npos);
    }
}

// ---- Metrics ----

class FontMetrics : public testing::TestWithParam<std::string_view> {};

TEST_P(FontMetrics, ChineseCharactersAreOneEmWide) {
    ImagePage page(10, 10);
    CairoCanvas canvas(page.cr(), kDpi);
    canvas.SetFontName(GetParam());
    canvas.SetFontSize(8);  // 8 pt at 300 dpi: 33.3 pixels
    constexpr double kEm = 8 * kDpi / 72;
    const std::int32_t one = canvas.TextWidth(kGuo);
    EXPECT_NEAR(one, kEm, 1);
    EXPECT_NEAR(canvas.TextWidth("\xB9\xFA\xB9\xFA"), 2 * kEm, 1);
    EXPECT_NEAR(canvas.TextWidth("\xB9\xFA\xB9\xFA"), 2 * one, 1);
    // The tolerance stays at one pixel for five characters, so widths may not be rounded one by
    // one: five times 33 is 165, more than a pixel short of 166.7.
    EXPECT_NEAR(canvas.TextWidth(kReport), 5 * kEm, 1);
    EXPECT_EQ(canvas.TextWidth(""), 0);
    canvas.SetFontSize(16);
    EXPECT_NEAR(canvas.TextWidth(kGuo), 2 * kEm, 1);
}

TEST_P(FontMetrics, LineHeightIsTheFontsAndGrowsWithTheSize) {
    ImagePage page(10, 10);
    CairoCanvas canvas(page.cr(), kDpi);
    canvas.SetFontName(GetParam());
    canvas.SetFontSize(8);
    // This height is the yardstick for the texts below. The empty text and the underscores have no
    // tall ink, so a height taken from the ink instead of the font would differ.
    const std::int32_t height = canvas.TextHeight(kGuo);
    for (std::string_view text : {std::string_view(""), std::string_view("Ag"),
                                  std::string_view("___"), kReport, std::string_view("HR 72")})
        EXPECT_EQ(canvas.TextHeight(text), height) << text;
    // Between 1 and 1.5 em.
    EXPECT_GE(height, 33);
    EXPECT_LE(height, 50);
    canvas.SetFontSize(12);
    // The size grows by half, and the bound asks for a little more than a third, which leaves room
    // for rounding: a height of 40 should become about 60 and must exceed 53.
    EXPECT_GT(canvas.TextHeight(kGuo), height * 4 / 3);
    canvas.SetFontSize(8);
    // Going back to the first size must give the first height again, so nothing measured at 12 pt
    // may linger.
    EXPECT_EQ(canvas.TextHeight(kGuo), height);
}

TEST_P(FontMetrics, InkStaysInsideTheTextBox) {
    // The text starts well away from the page's edges, so ink that leaves the box on any side
    // still lands on the page and is found.
    constexpr int kX = 40, kY = 30;
    // The last literal is split after the colon's bytes because a hex escape takes every hex digit
    // that follows, and would swallow the 412.
    for (std::string_view text :
         {kGuo, kReport, kSinus, std::string_view("Ag"), std::string_view("HR 72 bpm"),
          std::string_view("QTc\xA3\xBA"
                           "412ms")}) {  // "：" full-width colon
        ImagePage page(400, 120);
        CairoCanvas canvas(page.cr(), kDpi);
        canvas.SetFontName(GetParam());
        canvas.SetFontSize(8);
        const int width = canvas.TextWidth(text), height = canvas.TextHeight(text);
        canvas.TextOut(kX, kY, text);
        canvas.Flush();
        // The box starts inside out, so the first inked pixel sets all four sides, and right stays
        // at -1 when the page is blank.
        int left = page.width(), right = -1, top = page.height(), bottom = -1;
        for (int y = 0; y < page.height(); ++y)
            for (int x = 0; x < page.width(); ++x)
                if (page.At(x, y) != kWhite) {
                    left = std::min(left, x), right = std::max(right, x);
                    top = std::min(top, y), bottom = std::max(bottom, y);
                }
        ASSERT_GE(right, 0) << "no ink for " << text;
        // A glyph may overhang its advance by a little: the left dot of 心 in WenQuanYi Zen
        // Hei starts about half a pixel before it, and antialiasing darkens that pixel.
        EXPECT_GE(left, kX - 1) << text;
        // The right side is the last inked column, while kX + width is the first column past the
        // box, so one pixel of overhang is allowed here as well.
        EXPECT_LE(right, kX + width) << text;
        EXPECT_GE(top, kY) << text;
        EXPECT_LE(bottom, kY + height) << text;
        // The ink must spread over more than half the measured width; otherwise a text of which
        // only the first part was drawn would pass the checks above.
        EXPECT_GT(right - left, width / 2) << text;
    }
}

// The test names come from the position in the list: index 0 is Hei and anything later is Song. A
// third font needs a name of its own here, or two tests would share one.
INSTANTIATE_TEST_SUITE_P(Fonts, FontMetrics, testing::Values(kHei, kSong),
                         [](const auto& info) { return info.index == 0 ? "Hei" : "Song"; });

// Both rows are inclusive, and -1 in both means that no ink was found.
struct InkRows {
    int top = -1, bottom = -1;
    bool operator==(const InkRows&) const = default;
};

// Looks at the columns from x0 up to but not including x1. Rows are scanned downwards, so the
// first hit gives the top and the last one the bottom.
InkRows InkIn(const ImagePage& page, int x0, int x1) {
    InkRows rows;
    for (int y = 0; y < page.height(); ++y)
        for (int x = x0; x < x1; ++x)
            if (page.At(x, y) != kWhite) {
                if (rows.top < 0) rows.top = y;
                rows.bottom = y;
            }
    return rows;
}

TEST(CairoFonts, TextsInOneFontShareTheBaseline) {
    // 国 alone is drawn in the Chinese fallback face, whose ascent is not DejaVu's; beside a
    // DejaVu letter it still stands at the same height.
    ImagePage alone(200, 100), beside(200, 100);
    CairoCanvas a(alone.cr(), kDpi), b(beside.cr(), kDpi);
    for (CairoCanvas* canvas : {&a, &b}) {
        canvas->SetFontName("DejaVu Sans");
        canvas->SetFontSize(8);
    }
    // The test needs two different faces. If one face drew both characters, the baselines would
    // agree without proving anything.
    ASSERT_EQ(a.FaceFamily("H"), "DejaVu Sans");
    ASSERT_EQ(a.FaceFamily(kGuo), kUMing);
    const int h = a.TextWidth("H");
    // 国 is placed one H's width further right, where it stands in the other page's text, so the
    // same columns can be searched in both.
    a.TextOut(10 + h, 10, kGuo);
    b.TextOut(10, 10, "H\xB9\xFA");
    // Two extra columns are skipped to keep the edge of the H out of the search. Only rows are
    // compared, so a small sideways shift does not matter.
    const InkRows guo = InkIn(alone, 10 + h + 2, 200);
    // Two blank areas would compare equal, so 国 must first be shown to have ink over more than 20
    // rows; its em is about 33 pixels.
    EXPECT_GT(guo.bottom, guo.top + 20);
    EXPECT_EQ(InkIn(beside, 10 + h + 2, 200), guo);
}

TEST(CairoFonts, PdfAndPngMeasureAlike) {
    // Declared before the surface and so destroyed after it: the PDF file's directory is still
    // there when the surface is finished.
    TempDir dir;
    ImagePage png(10, 10);
    cairo::SurfaceHandle pdf(
        cairo_pdf_surface_create((dir.path() / "m.pdf").c_str(), 595.0, 842.0));
    cairo::ContextHandle cr(cairo_create(pdf.get()));
    // A PDF surface counts in points, 72 to the inch. At 300 dpi the factor is 0.24, which makes
    // one unit of the canvas a pixel, as on the PNG page.
    cairo_scale(cr.get(), 72.0 / kDpi, 72.0 / kDpi);
    CairoCanvas onPng(png.cr(), kDpi), onPdf(cr.get(), kDpi);
    for (std::string_view font : {kHei, kSong})
        for (std::int32_t size : {6, 8, 9, 12, 20})
            for (std::string_view text :
                 {kGuo, kReport, std::string_view("I avR 25mm/s 10mm/mV")}) {
                onPng.SetFontName(font), onPdf.SetFontName(font);
                onPng.SetFontSize(size), onPdf.SetFontSize(size);
                // The match is exact, with no tolerance, so a layout worked out from one canvas's
                // measures holds on the other.
                EXPECT_EQ(onPng.TextWidth(text), onPdf.TextWidth(text)) << size << " " << text;
                EXPECT_EQ(onPng.TextHeight(text), onPdf.TextHeight(text)) << size;
            }
}

TEST(CairoFonts, OddBytesAndSizesDoNotBreakTheText) {
    ImagePage page(10, 10);
    CairoCanvas canvas(page.cr(), kDpi);
    using namespace std::string_view_literals;
    // The sv suffix keeps the length of three; as a plain C string the text would end at the NUL.
    EXPECT_GT(canvas.TextWidth("a\0b"sv), canvas.TextWidth("ab"));  // NUL is drawn as a mark
    EXPECT_GT(canvas.TextWidth("\xFF"), 0);                         // no GBK character
    EXPECT_GT(canvas.TextWidth("a\nb"), canvas.TextWidth("ab"));    // stays one line
    EXPECT_EQ(canvas.TextHeight("a\nb"), canvas.TextHeight("ab"));
    // Each tab measures as one space, including the one at the end of the text.
    EXPECT_EQ(canvas.TextWidth("a\tb\t"), canvas.TextWidth("a b "));  // no tab stops on a line
    // Sizes out of range are brought to the nearest limit instead of being refused: 0 becomes 1
    // and 100000 becomes 1000.
    canvas.SetFontSize(0);
    EXPECT_EQ(canvas.GetFontSize(), 1);
    EXPECT_GT(canvas.TextWidth(kGuo), 0);
    canvas.SetFontSize(100000);
    EXPECT_EQ(canvas.GetFontSize(), 1000);
}

TEST(CairoFonts, SwitchingFontsKeepsEachFontsMeasures) {
    ImagePage page(10, 10);
    CairoCanvas canvas(page.cr(), kDpi);
    std::vector<std::int32_t> first;
    // The first round records the measures. The later ones come back to each font and size after
    // all the others were used, so a measure kept under the wrong font or size would show.
    for (int round = 0; round < 3; ++round) {
        std::vector<std::int32_t> widths;
        for (std::string_view font : {kHei, kSong, std::string_view("DejaVu Sans")})
            for (std::int32_t size : {8, 14}) {
                canvas.SetFontName(font);
                canvas.SetFontSize(size);
                widths.push_back(canvas.TextWidth("Heart rate 72"));
                widths.push_back(canvas.TextWidth("Heart rate 72"));  // the cached layout
                widths.push_back(canvas.TextHeight(""));
            }
        if (round == 0) first = widths;
        EXPECT_EQ(widths, first) << "round " << round;
    }
    // Different fonts really differ, so the comparison above could fail.
    EXPECT_NE(first[0], first[6]);
    // A round gives 18 numbers, three for each font and size: index 0 is kHei at 8, index 3 is
    // kHei at 14 and index 6 is kSong at 8.
    EXPECT_NE(first[0], first[3]);
}

// ---- Threads ----

void DrawSample(CairoCanvas& canvas) {
    canvas.SetPenWidth(3);
    canvas.MoveTo(10, 150);
    // The line is a sawtooth between y 150 and 189: the offsets run 0, 37, 34, 31 and so on, since
    // adding 37 modulo 40 is a step down of 3.
    for (int i = 0; i < 300; ++i) canvas.LineTo(10 + i, 150 + (i * 37) % 40);
    for (std::string_view font : {kHei, kSong}) {
        canvas.SetFontName(font);
        canvas.SetFontSize(9);
        // The two fonts get rows 50 pixels apart, more than the 37.5 pixels of an em at 9 pt.
        canvas.TextOut(10, font == kHei ? 10 : 60, kReport);
        canvas.TextOut(200, font == kHei ? 10 : 60, "HR 72 bpm");
    }
    canvas.Flush();
}

TEST(CairoThreads, CanvasesInSeveralThreadsDrawAlike) {
    constexpr int kThreads = 6;
    ImagePage reference(400, 200);
    {
        CairoCanvas canvas(reference.cr(), kDpi);
        DrawSample(canvas);
    }
    // Both vectors have their full size before the threads start, and each thread writes only its
    // own element, so no lock is needed. The results are read after the joins.
    std::vector<std::string> pages(kThreads);
    std::vector<const FontLibrary*> libraries(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            libraries[t] = FontLibrary::Shared().get();
            for (int round = 0; round < 3; ++round) {
                ImagePage page(400, 200);
                CairoCanvas canvas(page.cr(), kDpi);
                DrawSample(canvas);
                pages[t] = page.Bytes();
            }
        });
    for (auto& thread : threads) thread.join();
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(libraries[t], FontLibrary::Shared().get()) << t;
        // Compared inside EXPECT_TRUE, so a failure prints the thread's number and not two pages
        // of raw pixels.
        EXPECT_TRUE(pages[t] == reference.Bytes()) << "thread " << t << " drew otherwise";
    }
}

// Short-lived drawing threads, as a report's page workers are: each ended thread's font map is
// taken by the next new thread, so the maps are as many as the threads that ran at once.
TEST(CairoThreads, AThreadThatEndsHandsItsFontMapOn) {
    // A library of its own, so the idle maps counted below come only from this test's threads.
    const auto library = std::make_shared<FontLibrary>();
    // Runs one thread to its end and returns the address of its map. The join comes before the
    // return, so the thread has already handed its map on when the caller counts. With keep, the
    // handle is moved out and outlives the thread.
    auto mapOfAThread = [&](bool keep) {
        PangoFontMap* map = nullptr;
        cairo::FontMapHandle kept;
        std::thread([&] {
            cairo::FontMapHandle handle = library->ThreadFontMap();
            map = handle.get();
            if (keep) kept = std::move(handle);
        }).join();
        return std::pair{map, std::move(kept)};
    };
    const auto [first, none] = mapOfAThread(false);
    EXPECT_EQ(library->IdleFontMaps(), 1u);
    EXPECT_EQ(mapOfAThread(false).first, first) << "the next thread takes the ended one's map";

    // Two at once: the second gets a map of its own, and both are handed on.
    std::promise<void> firstHasItsMap, bothDone;
    std::shared_future<void> done = bothDone.get_future().share();
    PangoFontMap* maps[2] = {};
    // The thread takes its map, reports it and then stays alive until bothDone is set, so its map
    // is still in use while the second thread asks for one.
    std::thread a([&] {
        maps[0] = library->ThreadFontMap().get();
        firstHasItsMap.set_value();
        done.wait();
    });
    // Without this wait the second thread could be first to take the idle map, and the checks on
    // maps[0] and maps[1] would fail by chance.
    firstHasItsMap.get_future().wait();
    std::thread b([&] { maps[1] = library->ThreadFontMap().get(); });
    b.join();
    // Must come before the join of the first thread, which is waiting for it; the other way round
    // the test would hang.
    bothDone.set_value();
    a.join();
    EXPECT_EQ(maps[0], first);
    EXPECT_NE(maps[1], first);
    EXPECT_EQ(library->IdleFontMaps(), 2u);

    // A map still held when its thread ends stays with its holder.
    auto [held, handle] = mapOfAThread(true);
    // The two idle maps became one: the thread took one of them, and the handle returned here
    // still holds it.
    EXPECT_EQ(handle.get(), held);
    EXPECT_EQ(library->IdleFontMaps(), 1u) << "one idle map was taken and not given back";
}

// A thread that draws with a map handed on draws what the first thread drew.
TEST(CairoThreads, AHandedOnFontMapDrawsAlike) {
    std::vector<std::string> pages;
    // Each thread is joined before the next one starts, so a map can be handed on between them,
    // and the pushes into the shared vector never overlap.
    for (int t = 0; t < 3; ++t)
        std::thread([&] {
            ImagePage page(400, 200);
            CairoCanvas canvas(page.cr(), kDpi);
            DrawSample(canvas);
            pages.push_back(page.Bytes());
        }).join();
    EXPECT_TRUE(pages[1] == pages[0]);
    EXPECT_TRUE(pages[2] == pages[0]);
}

}  // namespace
}  // namespace qelprt::test
