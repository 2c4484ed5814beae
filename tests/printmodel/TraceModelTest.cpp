/*
 * Checks a print model that draws nothing and writes its calls down as JSON lines, one per call.
 * Model and canvas add to the same list and share one font, while the page number, orientation and
 * print line move on with BeginDoc and NewPage. Sizes come from a fixed 300 dpi and a fixed font
 * metric, so the expected numbers can be worked out by hand. Lines gives the list and Text joins
 * it; Print and Preview add their own line and then write that text to a file, if the model was
 * made with settings. A call with an argument it refuses throws and leaves the record as it was.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "printmodel/TraceModel.h"
#include "qelprt/error.hpp"
#include "support/Files.h"
#include "support/TempDir.h"

namespace qelprt {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
using test::ReadFile;
using test::ScopedEnv;
using test::TempDir;

// Texts are handed to the model as GBK bytes and appear in its lines as UTF-8, hence the byte
// escapes here and the readable literals in the expectations.
constexpr std::string_view kHeiti = "\xBA\xDA\xCC\xE5";                     // 黑体
constexpr std::string_view kOutpatientNumber = "\xC3\xC5\xD5\xEF\xBA\xC5";  // 门诊号
constexpr std::string_view kColon = "\xA3\xBA";                             // ：

std::vector<Json> Parse(const TraceModel& model) {
    std::vector<Json> lines;
    for (const std::string& line : model.Lines()) lines.push_back(Json::parse(line));
    return lines;
}

// Returns the keys in the order in which they were written. This works because Json is the ordered
// variant of the library; the plain one would sort them and hide a change in order.
std::vector<std::string> Keys(const Json& line) {
    std::vector<std::string> keys;
    for (const auto& item : line.items()) keys.push_back(item.key());
    return keys;
}

std::vector<fs::path> Files(const fs::path& dir) {
    std::vector<fs::path> files;
    // The directory iterator throws on a missing path, and several tests ask about directories
    // that should never have been created.
    if (!fs::exists(dir)) return files;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        if (!entry.is_directory()) files.push_back(entry.path());
    }
    return files;
}

// A millimetre value whose exact product with the pixel density is `pixels`, searched among
// the doubles next to pixels / density.
double MmForExactPixels(double pixels) {
    double mm = pixels / kTracePixelsPerMm;
    // The quotient is rounded, so its product can miss the wanted value by a little. Round i tries
    // the doubles i + 1 steps above and below, up to 64 on either side. The fma rounds the product
    // just once, to a double, whatever precision the compiler uses for plain expressions.
    for (int i = 0; i < 64; ++i) {
        if (std::fma(mm, kTracePixelsPerMm, 0.0) == pixels) return mm;
        double up = mm;
        double down = mm;
        for (int step = 0; step <= i; ++step) {
            up = std::nextafter(up, HUGE_VAL);
            down = std::nextafter(down, -HUGE_VAL);
        }
        if (std::fma(up, kTracePixelsPerMm, 0.0) == pixels) return up;
        if (std::fma(down, kTracePixelsPerMm, 0.0) == pixels) return down;
    }
    // Not every value need have such a double; callers must test for NaN before using the result.
    return NAN;
}

// The next double from mm towards `to` whose product is another double.
double NextOffTheHalf(double mm, double to) {
    const double product = std::fma(mm, kTracePixelsPerMm, 0.0);
    // Neighbouring doubles can round to the same product, so a single step may still land on the
    // half.
    double next = std::nextafter(mm, to);
    while (std::fma(next, kTracePixelsPerMm, 0.0) == product) next = std::nextafter(next, to);
    return next;
}

TEST(TraceModel, ScriptedSessionRecordsEveryOperationInOrder) {
    TraceModel model;
    // Called before a page is open, so its line carries page 0.
    model.SetLandscape(false);
    model.BeginDoc();
    model.SetFontName(kHeiti);
    model.SetFontSize(10);
    // Moves the print line to one text height below y: 20.5 + 10 * 25.4 / 72, about 24.03 mm.
    model.TextOutMm(std::string(kOutpatientNumber) + std::string(kColon) + "A-17", 10.0f, 20.5f);
    const float afterText = model.GetY();
    model.DrawGrid(10.0f, 30.0f, 200.0f, 130.25f);
    const float afterGrid = model.GetY();
    model.DrawSeparator(1);
    // With a page open the new orientation only waits: the width stays 210 until NewPage makes it
    // 297.
    model.SetLandscape(true);
    EXPECT_EQ(model.GetPageWidthMm(), 210);
    model.NewPage();
    EXPECT_EQ(model.GetPageWidthMm(), 297);
    EXPECT_EQ(model.GetY(), 5.0f);
    TCanvas& canvas = model.GetCanvas();
    canvas.SetPenWidth(2);
    canvas.MoveTo(10, 20);
    canvas.LineTo(30, -5);
    // About 10.03 mm, which lies exactly between 118 and 119 pixels and goes to the even 118.
    const double half = MmForExactPixels(118.5);
    ASSERT_FALSE(std::isnan(half));
    EXPECT_EQ(model.MmToPixelsX(1, half), 118);
    // Two ASCII letters of half an em and one GBK character of a full em make two ems, at 10
    // points about 7.06 mm.
    const float width = model.TextWidthMm("AB\xCB\xCE");
    model.EndDoc();

    EXPECT_FLOAT_EQ(afterText, 20.5f + 10 * 25.4f / 72);
    EXPECT_EQ(afterGrid, 130.25f);
    EXPECT_FLOAT_EQ(width, 4 * 0.5f * 10 * 25.4f / 72);

    const std::vector<Json> lines = Parse(model);
    // The table below covers nineteen lines; the twentieth, from EndDoc, is compared as a whole at
    // the end. The assertion also keeps the indexes further down in range.
    ASSERT_EQ(lines.size(), 20u);
    using Keys_ = std::vector<std::string>;
    struct Expect {
        const char* op;
        int page;
        Keys_ keys;
    };
    // Page is the number after the call: BeginDoc already shows 1 and NewPage already shows 2,
    // while endsPage names the page just left. Queries such as GetY have a line too, together with
    // the answer they gave.
    const Expect expected[] = {
        {"SetLandscape", 0, {"op", "page", "value"}},
        {"BeginDoc", 1, {"op", "page", "landscape"}},
        {"SetFontName", 1, {"op", "page", "text"}},
        {"SetFontSize", 1, {"op", "page", "value"}},
        {"TextOutMm", 1, {"op", "page", "text", "x", "y"}},
        {"GetY", 1, {"op", "page", "result"}},
        {"DrawGrid", 1, {"op", "page", "left", "top", "right", "bottom"}},
        {"GetY", 1, {"op", "page", "result"}},
        {"DrawSeparator", 1, {"op", "page", "value"}},
        {"SetLandscape", 1, {"op", "page", "value"}},
        {"GetPageWidthMm", 1, {"op", "page", "result"}},
        {"NewPage", 2, {"op", "page", "landscape", "endsPage", "endsFooter"}},
        {"GetPageWidthMm", 2, {"op", "page", "result"}},
        {"GetY", 2, {"op", "page", "result"}},
        {"PenWidth", 2, {"op", "page", "value"}},
        {"MoveTo", 2, {"op", "page", "x", "y"}},
        {"LineTo", 2, {"op", "page", "x", "y"}},
        {"MmToPixelsX", 2, {"op", "page", "flag", "value", "result"}},
        {"TextWidthMm", 2, {"op", "page", "text", "result"}},
    };
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(lines[i]["op"], expected[i].op) << i;
        EXPECT_EQ(lines[i]["page"], expected[i].page) << i;
        EXPECT_EQ(Keys(lines[i]), expected[i].keys) << i;
    }
    EXPECT_EQ(lines[0]["value"], false);
    EXPECT_EQ(lines[2]["text"], "黑体");
    EXPECT_EQ(lines[3]["value"], 10);
    EXPECT_EQ(lines[4]["text"], "门诊号：A-17");
    EXPECT_EQ(lines[4]["x"], 10);
    EXPECT_EQ(lines[4]["y"], 20.5);
    // Read back as a float, the number must be the very value the caller got, so a line may not
    // lose digits.
    EXPECT_EQ(lines[5]["result"].get<float>(), afterText);
    EXPECT_EQ(lines[6]["left"], 10);
    EXPECT_EQ(lines[6]["top"], 30);
    EXPECT_EQ(lines[6]["right"], 200);
    EXPECT_EQ(lines[6]["bottom"], 130.25);
    EXPECT_EQ(lines[7]["result"], 130.25);
    EXPECT_EQ(lines[8]["value"], 1);
    EXPECT_EQ(lines[9]["value"], true);
    EXPECT_EQ(lines[10]["result"], 210);
    EXPECT_EQ(lines[12]["result"], 297);
    EXPECT_EQ(lines[13]["result"], 5);
    EXPECT_EQ(lines[14]["value"], 2);
    EXPECT_EQ(lines[15]["x"], 10);
    EXPECT_EQ(lines[15]["y"], 20);
    EXPECT_EQ(lines[16]["x"], 30);
    EXPECT_EQ(lines[16]["y"], -5);
    EXPECT_EQ(lines[17]["flag"], 1);
    // This value was picked to the last bit, so it comes back equal only if the line holds a
    // double in full.
    EXPECT_EQ(lines[17]["value"].get<double>(), half);
    EXPECT_EQ(lines[17]["result"], 118);
    EXPECT_EQ(lines[18]["text"], "AB宋");
    EXPECT_EQ(lines[18]["result"].get<float>(), width);
    EXPECT_EQ(lines[1]["landscape"], false);
    EXPECT_EQ(lines[11]["landscape"], true);
    EXPECT_EQ(lines[11]["endsPage"], 1);
    EXPECT_EQ(model.Lines().back(), R"({"op":"EndDoc","page":2,"endsPage":2,"endsFooter":""})");
}

// The format is what hosts compare; these lines must not change.
TEST(TraceModel, LinesHaveTheirExactText) {
    TraceModel model;
    model.BeginDoc();
    model.GetCanvas().LineTo(1234, -56);
    model.GetCanvas().Rectangle(1, 2, 3, 4);
    model.GetCanvas().ClipRect({-5, 6, 700, 800});
    model.GetCanvas().NoClip();
    // The float 0.1f is not exactly 0.1, yet its line must show 0.1 and not the long tail it would
    // have as a double.
    model.SetY(0.1f);
    model.TextOutMm("HR", 12.75f, 1e-3f);
    model.MmToPixelsY(0, 0.1);
    // Each edge is converted by itself: 30.5 mm is 360.24 pixels and gives 360, 40 mm is 472.44
    // and gives 472.
    model.MmRect(10, 20, 30.5f, 40);
    // The colour is recorded as a decimal number: 0x00FF8000 is 16744448.
    model.GetCanvas().SetPenColor(0x00FF8000);
    // Only the size of the picture is recorded, not its pixels. The six pixels are needed all the
    // same, because a bitmap with fewer than 2 x 3 would be refused.
    model.GetCanvas().StretchDraw({5, 6, 7, 8}, TBitmap{2, 3, std::vector<std::uint32_t>(6)});
    model.DrawTextRect("x", {1, 2, 3, 4}, 7);
    model.SetOpeningValue(-2.5f);
    model.SetAlignment(2);
    model.PrintFooter("p1");
    const std::vector<std::string> expected = {
        R"({"op":"BeginDoc","page":1,"landscape":false})",
        R"({"op":"LineTo","page":1,"x":1234,"y":-56})",
        R"({"op":"Rectangle","page":1,"left":1,"top":2,"right":3,"bottom":4})",
        R"({"op":"ClipRect","page":1,"left":-5,"top":6,"right":700,"bottom":800})",
        R"({"op":"NoClip","page":1})",
        R"({"op":"SetY","page":1,"value":0.1})",
        R"({"op":"TextOutMm","page":1,"text":"HR","x":12.75,"y":0.001})",
        R"({"op":"MmToPixelsY","page":1,"flag":0,"value":0.1,"result":1})",
        R"({"op":"MmRect","page":1,"left":10,"top":20,"right":30.5,"bottom":40,)"
        R"("result":{"left":118,"top":236,"right":360,"bottom":472}})",
        R"({"op":"PenColor","page":1,"value":16744448})",
        R"({"op":"StretchDraw","page":1,"left":5,"top":6,"right":7,"bottom":8,"width":2,"height":3})",
        R"({"op":"DrawTextRect","page":1,"text":"x","left":1,"top":2,"right":3,"bottom":4,"value":7})",
        R"({"op":"SetOpeningValue","page":1,"value":-2.5})",
        R"({"op":"SetAlignment","page":1,"value":2})",
        R"({"op":"PrintFooter","page":1,"text":"p1"})",
    };
    EXPECT_EQ(model.Lines(), expected);
    std::string text;
    // The last line ends with a newline as well, so Text is a complete JSON Lines file.
    for (const std::string& line : expected) text += line + "\n";
    EXPECT_EQ(model.Text(), text);
}

TEST(TraceModel, MmToPixelsRoundsHalvesToEven) {
    TraceModel model;
    const double exactHalves[] = {0.5, 1.5, 2.5, 118.5, 119.5, 1399.5, 2480.5, -0.5, -1.5, -2.5};
    for (const double pixels : exactHalves) {
        const double mm = MmForExactPixels(pixels);
        ASSERT_FALSE(std::isnan(mm)) << "no millimetre value gives exactly " << pixels;
        // Gives the even neighbour of a half: for 119.5, half of it is 59.75, which rounds to 60
        // and gives 120; for 118.5 it is 59.25, then 59 and 118. Halving leaves a fraction of .25
        // or .75, so std::round never meets a tie of its own here.
        const double even = 2 * std::round(pixels / 2);
        EXPECT_EQ(model.MmToPixelsX(0, mm), even) << pixels;
        EXPECT_EQ(model.MmToPixelsY(0, mm), even) << pixels;
        // The nearest values whose products are no longer halves round to their nearest.
        EXPECT_EQ(model.MmToPixelsX(0, NextOffTheHalf(mm, HUGE_VAL)), std::ceil(pixels)) << pixels;
        EXPECT_EQ(model.MmToPixelsX(0, NextOffTheHalf(mm, -HUGE_VAL)), std::floor(pixels))
            << pixels;
    }
    struct Case {
        double mm;
        int pixels;
    };
    // 0.0423 and 0.0424 mm lie on either side of half a pixel, 0.4996 and 0.5008. 118.5 mm is
    // 1399.6 pixels, so it goes to 1400 as an ordinary nearest value.
    const Case cases[] = {{0, 0},      {25.4, 300}, {10, 118},     {118.5, 1400},
                          {210, 2480}, {297, 3508}, {-10, -118},   {1e-9, 0},
                          {0.0423, 0}, {0.0424, 1}, {1e5, 1181102}};
    for (const Case& c : cases) {
        EXPECT_EQ(model.MmToPixelsX(3, c.mm), c.pixels) << c.mm;
        EXPECT_EQ(model.MmToPixelsY(3, c.mm), c.pixels) << c.mm;
    }
}

TEST(TraceModel, FontMetricIsFixed) {
    struct Case {
        int points;
        std::string_view gbk;
        int widthPx;
        int heightPx;
        float widthMm;
    };
    // One em is points * 25.4 / 72 mm, points * 25 / 6 pixels; ASCII half an em, GBK one.
    const Case cases[] = {
        {8, "", 0, 33, 0.0f},
        {8, "A", 17, 33, 0.5f * 8 * 25.4f / 72},
        {8, "\xCB\xCE\xCC\xE5", 67, 33, 2.0f * 8 * 25.4f / 72},
        {6, "A", 12, 25, 0.5f * 6 * 25.4f / 72},    // 12.5 px, to the even 12
        {6, "AAA", 38, 25, 1.5f * 6 * 25.4f / 72},  // 37.5 px, to the even 38
        {9, "1", 19, 38, 0.5f * 9 * 25.4f / 72},    // em 37.5 px, to the even 38
        {10, "ID\xA3\xBA", 83, 42, 2.0f * 10 * 25.4f / 72},
        {12, "\x80\xFF\xCB", 150, 50, 3.0f * 12 * 25.4f / 72},  // single non-ASCII bytes: one em
    };
    for (const Case& c : cases) {
        TraceModel model;
        model.SetFontSize(c.points);
        EXPECT_EQ(model.GetCanvas().TextWidth(c.gbk), c.widthPx) << c.points << " " << c.gbk;
        EXPECT_EQ(model.GetCanvas().TextHeight(c.gbk), c.heightPx) << c.points << " " << c.gbk;
        EXPECT_FLOAT_EQ(model.TextWidthMm(c.gbk), c.widthMm) << c.points << " " << c.gbk;
        const std::vector<Json> lines = Parse(model);
        // One line each for SetFontSize, TextWidth, TextHeight and TextWidthMm, in the order of
        // the calls above.
        ASSERT_EQ(lines.size(), 4u);
        EXPECT_EQ(lines[1]["op"], "TextWidth");
        EXPECT_EQ(lines[1]["result"], c.widthPx);
        EXPECT_EQ(lines[2]["op"], "TextHeight");
        EXPECT_EQ(lines[2]["result"], c.heightPx);
    }
}

TEST(TraceModel, PageSizeAndScaleFollowTheOpenedPage) {
    TraceModel model;
    struct Step {
        const char* what;
        int widthMm;
        int heightMm;
    };
    // Each check adds lines to the record itself. GetScale is the last query it makes, so the last
    // line is the one holding the scale.
    auto check = [&](const Step& s) {
        EXPECT_EQ(model.GetPageWidthMm(), s.widthMm) << s.what;
        EXPECT_EQ(model.GetPageHeightMm(), s.heightMm) << s.what;
        const TPrintScale scale = model.GetScale();
        EXPECT_EQ(scale.PageWidthMm, s.widthMm) << s.what;
        EXPECT_EQ(scale.PageHeightMm, s.heightMm) << s.what;
        // The short side, 210 mm, is 2480 pixels and the long side, 297 mm, is 3508, whichever way
        // the page lies.
        EXPECT_EQ(scale.PageWidthPx, s.widthMm == 210 ? 2480 : 3508) << s.what;
        EXPECT_EQ(scale.PageHeightPx, s.heightMm == 210 ? 2480 : 3508) << s.what;
        EXPECT_EQ(scale.DpiX, 300);
        EXPECT_EQ(scale.DpiY, 300);
        // Compared exactly, not nearly: hosts that convert with this factor should get the same
        // pixels as the model, and the line below must read back as the same double.
        EXPECT_EQ(scale.PixelsPerMmX, 300 / 25.4);
        EXPECT_EQ(scale.PixelsPerMmY, 300 / 25.4);
        const Json line = Json::parse(model.Lines().back());
        EXPECT_EQ(line["op"], "GetScale");
        EXPECT_EQ(line["result"]["PixelsPerMmX"].get<double>(), 300 / 25.4);
        EXPECT_EQ(line["result"]["PixelsPerMmY"].get<double>(), 300 / 25.4);
        EXPECT_EQ(line["result"]["PageWidthMm"], s.widthMm);
        EXPECT_EQ(line["result"]["PageHeightPx"], scale.PageHeightPx);
        EXPECT_EQ(line["result"]["DpiX"], 300);
    };
    check({"initially", 210, 297});
    // While no page is open, a new orientation shows at once.
    model.SetLandscape(true);
    check({"pending before BeginDoc", 297, 210});
    model.BeginDoc();
    check({"first page", 297, 210});
    // From BeginDoc on, a change is held back until NewPage, so the sizes reported always fit the
    // page being drawn.
    model.SetLandscape(false);
    check({"pending change", 297, 210});
    model.NewPage();
    check({"second page", 210, 297});
    model.SetLandscape(true);
    model.NewPage();
    check({"third page", 297, 210});
}

TEST(TraceModel, PrintLineMoves) {
    TraceModel model;
    model.BeginDoc();
    EXPECT_EQ(model.GetY(), kPrintLineStartMm);
    model.SetFontSize(9);
    // Text placed in millimetres sets the print line from its own y, not from where the line
    // stood: 40 plus 9 points, 3.175 mm, is 43.175.
    model.TextOutMm("x", 3.0f, 40.0f);
    EXPECT_FLOAT_EQ(model.GetY(), 40.0f + 9 * 25.4f / 72);
    model.SetY(100.5f);
    EXPECT_EQ(model.GetY(), 100.5f);
    // A separator is drawn at the print line without moving it; a grid, below, takes the line to
    // its bottom edge.
    model.DrawSeparator(0);
    EXPECT_EQ(model.GetY(), 100.5f);
    model.DrawGrid(0, 110, 200, 180.75f);
    EXPECT_EQ(model.GetY(), 180.75f);
    // Neither text drawn directly on the canvas nor the footer moves the print line.
    model.GetCanvas().TextOut(5, 5, "x");
    model.PrintFooter("f");
    EXPECT_EQ(model.GetY(), 180.75f);
    // A new page puts the line back to its start, however far down it had come.
    model.NewPage();
    EXPECT_EQ(model.GetY(), kPrintLineStartMm);
}

TEST(TraceModel, CanvasFontIsTheModelFont) {
    TraceModel model;
    TCanvas& canvas = model.GetCanvas();
    EXPECT_EQ(canvas.GetFontSize(), 8);
    EXPECT_EQ(canvas.GetPenWidth(), 1);
    EXPECT_EQ(canvas.GetPenColor(), 0u);
    model.SetFontSize(12);
    model.SetFontName(kHeiti);
    EXPECT_EQ(canvas.GetFontSize(), 12);
    // Changing the font through the canvas also changes what the model measures with: at 6 points
    // the letter is half of 2.117 mm wide, no longer half of the 12 point em.
    canvas.SetFontSize(6);
    canvas.SetFontName("Arial");
    EXPECT_FLOAT_EQ(model.TextWidthMm("A"), 0.5f * 6 * 25.4f / 72);
    canvas.SetPenWidth(3);
    canvas.SetPenColor(0xFF);
    EXPECT_EQ(canvas.GetPenWidth(), 3);
    EXPECT_EQ(canvas.GetPenColor(), 0xFFu);
    std::vector<std::string> ops;
    for (const Json& line : Parse(model)) ops.push_back(line["op"]);
    // Model setters record model lines only; getters record nothing.
    EXPECT_EQ(ops, (std::vector<std::string>{"SetFontSize", "SetFontName", "FontSize", "FontName",
                                             "TextWidthMm", "PenWidth", "PenColor"}));
    EXPECT_EQ(Parse(model)[3]["text"], "Arial");
}

TEST(TraceModel, TextsAreEscapedJson) {
    using namespace std::string_literals;
    TraceModel model;
    // The s suffix keeps the zero byte and what follows it; from a plain literal the string would
    // end there. The lone 0x80 stands for the euro sign, CB CE is one character, and the final FF
    // belongs to no character.
    const std::string gbk = "a\"b\\c\nd\te\x01g\x7F\0\x80\xCB\xCE\xFF"s;
    model.GetCanvas().TextOut(0, 0, gbk);
    const std::string line = model.Lines().at(0);
    // Control characters below 0x20 are escaped, the zero byte included, while 0x7F goes through
    // as it is, which JSON allows. The byte that cannot be converted becomes U+FFFD, so the line
    // stays valid UTF-8. Page is 0 because no document was begun.
    EXPECT_EQ(line, R"({"op":"TextOut","page":0,"x":0,"y":0,"text":"a\"b\\c\nd\te\u0001g)"
                    "\x7F"
                    R"(\u0000€宋)"
                    "\uFFFD"
                    R"("})");
    EXPECT_EQ(Json::parse(line)["text"], "a\"b\\c\nd\te\x01g\x7F\0€宋\uFFFD"s);
}

TEST(TraceModel, BadArgumentsAreErrorsAndRecordNothing) {
    TraceModel model;
    model.BeginDoc();
    // Compared after every case, so a call that wrote its line before checking its arguments would
    // be caught.
    const std::string before = model.Text();
    const float nan = std::nanf("");
    TCanvas& canvas = model.GetCanvas();
    struct Case {
        const char* what;
        std::function<void()> call;
        int code;
    };
    // 1e300 and 1e30 are finite numbers, but their pixel counts fit no integer and are refused
    // like NaN. The first bitmap has 15 pixels where 4 x 4 needs 16. Broken bitmaps have their own
    // code, the other cases give the internal error.
    const Case cases[] = {
        {"TextOutMm NaN", [&] { model.TextOutMm("x", 1.0f, nan); }, QELPRT_E_INTERNAL},
        {"SetY infinity", [&] { model.SetY(HUGE_VALF); }, QELPRT_E_INTERNAL},
        {"DrawGrid NaN", [&] { model.DrawGrid(0, 0, nan, 1); }, QELPRT_E_INTERNAL},
        {"MmToPixelsX NaN", [&] { model.MmToPixelsX(0, std::nan("")); }, QELPRT_E_INTERNAL},
        {"MmToPixelsY too far", [&] { model.MmToPixelsY(0, 1e300); }, QELPRT_E_INTERNAL},
        {"MmRect too far", [&] { model.MmRect(0, 0, 1e30f, 1); }, QELPRT_E_INTERNAL},
        {"SetFontSize 0", [&] { model.SetFontSize(0); }, QELPRT_E_INTERNAL},
        {"FontSize huge", [&] { canvas.SetFontSize(5000); }, QELPRT_E_INTERNAL},
        {"PenWidth negative", [&] { canvas.SetPenWidth(-1); }, QELPRT_E_INTERNAL},
        {"bitmap too small",
         [&] {
             canvas.StretchDraw({}, TBitmap{4, 4, std::vector<std::uint32_t>(15)});
         },
         QELPRT_E_PICTURE},
        {"bitmap negative",
         [&] {
             canvas.StretchDraw({}, TBitmap{-1, 0, {}});
         },
         QELPRT_E_PICTURE},
    };
    for (const Case& c : cases) {
        try {
            c.call();
            ADD_FAILURE() << "no error: " << c.what;
        } catch (const QelError& e) {
            EXPECT_EQ(e.code(), c.code) << c.what;
        }
        EXPECT_EQ(model.Text(), before) << c.what;
    }
    // The cases share one model, so this shows that no refused call had already changed the print
    // line, font size or pen width.
    EXPECT_EQ(model.GetY(), kPrintLineStartMm);
    EXPECT_EQ(canvas.GetFontSize(), 8);
    EXPECT_EQ(canvas.GetPenWidth(), 1);
}

class TraceModelFiles : public testing::Test {
protected:
    // The two patterns point to separate subdirectories that do not exist yet. A test can thus
    // tell from the directories which kind of output was written, or that nothing was.
    TempDir dir_;
    PrintSettings Settings() const {
        PrintSettings settings;
        settings.Output = (dir_.path() / "reports" / "trace-{unique}.{ext}").string();
        settings.PreviewOutput = (dir_.path() / "preview" / "pv-{unique}.{ext}").string();
        return settings;
    }
    // Leaves a finished document of two pages and 104 lines: BeginDoc, one text, a hundred LineTo,
    // NewPage and EndDoc.
    static void Draw(TPrintModel& model) {
        model.BeginDoc();
        model.TextOutMm(kOutpatientNumber, 10, 10);
        for (int i = 0; i < 100; ++i) model.GetCanvas().LineTo(i, i * 2);
        model.NewPage();
        model.EndDoc();
    }
};

TEST_F(TraceModelFiles, PrintWritesOneJsonlFileEndingWithPrint) {
    TraceModel model(Settings());
    Draw(model);
    model.Print();
    // Looks through the whole temporary directory, so a helper file left beside the report would
    // make the count wrong.
    const std::vector<fs::path> files = Files(dir_.path());
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].parent_path(), dir_.path() / "reports");
    EXPECT_EQ(files[0].extension(), ".jsonl");
    EXPECT_EQ(fs::path(model.OutputPath()), files[0]);
    const std::string content = ReadFile(files[0]);
    // Equal only if the Print line is added before the file is written, since Text already holds
    // it here.
    EXPECT_EQ(content, model.Text());
    ASSERT_FALSE(content.empty());
    EXPECT_EQ(content.back(), '\n');
    // Starts the search before the final newline and so finds the one that ends the line before
    // the last. With a single line there is none, npos + 1 wraps to 0, and the whole content is
    // taken.
    const std::string last = content.substr(content.rfind('\n', content.size() - 2) + 1);
    EXPECT_EQ(last, "{\"op\":\"Print\",\"page\":2}\n");
}

TEST_F(TraceModelFiles, PreviewWritesToThePreviewPatternAndStartsTheCommand) {
    const fs::path marker = dir_.path() / "opened";
    // The script stores its first argument under a temporary name and then renames it. The marker
    // therefore appears with its content complete, and the wait below cannot read half a path.
    const fs::path script = dir_.Write(
        "viewer.sh", "#!/bin/sh\nprintf '%s' \"$1\" > '" + marker.string() + ".tmp'\nmv '" +
                         marker.string() + ".tmp' '" + marker.string() + "'\n");
    fs::permissions(script, fs::perms::owner_all);
    PrintSettings settings = Settings();
    settings.PreviewCommand = script.string();
    TraceModel model(settings);
    Draw(model);
    model.Preview();
    const std::vector<fs::path> previews = Files(dir_.path() / "preview");
    ASSERT_EQ(previews.size(), 1u);
    EXPECT_FALSE(fs::exists(dir_.path() / "reports"));
    EXPECT_EQ(fs::path(model.OutputPath()), previews[0]);
    EXPECT_EQ(Json::parse(model.Lines().back())["op"], "Preview");
    EXPECT_EQ(ReadFile(previews[0]), model.Text());
    // The viewer is a process of its own and may still be running when Preview has returned, so
    // the test waits for the marker, at most 1000 times 10 ms, ten seconds.
    for (int i = 0; i < 1000 && !fs::exists(marker); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(ReadFile(marker), previews[0].string());
}

TEST_F(TraceModelFiles, PreviewWithoutCommandOnlyWrites) {
    TraceModel model(Settings());
    Draw(model);
    model.Preview();
    EXPECT_EQ(Files(dir_.path() / "preview").size(), 1u);
}

TEST_F(TraceModelFiles, NeitherPrintNorPreviewWritesNothing) {
    {
        // The inner block destroys the model before the directory is searched, so output written
        // by a destructor would be noticed too.
        TraceModel model(Settings());
        Draw(model);
        EXPECT_GT(model.Lines().size(), 100u);
    }
    EXPECT_TRUE(Files(dir_.path()).empty());
    EXPECT_FALSE(fs::exists(dir_.path() / "reports"));
}

TEST_F(TraceModelFiles, ModelDroppedAfterAnErrorWritesNothing) {
    {
        TraceModel model(Settings());
        Draw(model);
        // The error comes after a finished document, when there would be plenty to write; dropping
        // the model must still not write it.
        EXPECT_THROW(model.SetFontSize(-3), QelError);
    }
    EXPECT_TRUE(Files(dir_.path()).empty());
}

TEST_F(TraceModelFiles, PrintThatCannotWriteIsAnErrorAndLeavesNoFile) {
    // A plain file stands where the pattern needs a directory. Creating the output there fails for
    // root too, which missing permissions would not ensure.
    dir_.Write("blocker", "");
    PrintSettings settings = Settings();
    settings.Output = (dir_.path() / "blocker" / "r-{unique}.{ext}").string();
    TraceModel model(settings);
    Draw(model);
    try {
        model.Print();
        ADD_FAILURE() << "no error";
    } catch (const QelError& e) {
        EXPECT_EQ(e.code(), QELPRT_E_OUTPUT);
        EXPECT_EQ(std::string(e.what()), "cannot write the report to " +
                                             (dir_.path() / "blocker").string() +
                                             ": Not a directory");
    }
    EXPECT_EQ(Files(dir_.path()), std::vector<fs::path>{dir_.path() / "blocker"});
    // The path is set only once a file has been written, so after a failure it names none.
    EXPECT_EQ(model.OutputPath(), "");
}

TEST_F(TraceModelFiles, InMemoryModelWritesNothing) {
    // The default patterns start with ~, so if this model did write a file, it would land in the
    // temporary directory and be found below instead of in the home of whoever runs the tests.
    ScopedEnv home("HOME", dir_.path().c_str());
    TraceModel model;
    Draw(model);
    model.Print();
    model.Preview();
    EXPECT_TRUE(Files(dir_.path()).empty());
    EXPECT_EQ(model.OutputPath(), "");
    // Print and Preview still succeed and are recorded, though there is no file.
    EXPECT_EQ(Json::parse(model.Lines().back())["op"], "Preview");
}

TEST(GetPrintModelEx, MakesTheTraceModelAndNothingForUnknownNumbers) {
    TempDir dir;
    // GetPrintModelEx is given no settings, so the directory and the output pattern have to be in
    // the environment before it is called.
    ScopedEnv config("QELPRT_CONFIG_DIR", dir.path().c_str());
    ScopedEnv output("QELPRT_OUTPUT", (dir.path() / "out" / "t.{ext}").c_str());
    // The function returns a bare pointer that the caller has to delete, hence the unique_ptr here
    // and in the loops below.
    std::unique_ptr<TPrintModel> trace(GetPrintModelEx(0, kPrintModelTrace));
    ASSERT_NE(trace, nullptr);
    ASSERT_NE(dynamic_cast<TraceModel*>(trace.get()), nullptr);
    trace->BeginDoc();
    trace->Print();
    const std::vector<fs::path> files = Files(dir.path() / "out");
    ASSERT_EQ(files.size(), 1u);
    // Print without EndDoc is accepted, and no EndDoc line is made up for it.
    EXPECT_EQ(
        ReadFile(files[0]),
        "{\"op\":\"BeginDoc\",\"page\":1,\"landscape\":false}\n{\"op\":\"Print\",\"page\":1}\n");
    // A number that names no model gives a null pointer and not an exception, so callers have to
    // test for it.
    for (const std::int32_t kind : {5, 99, -1}) {
        std::unique_ptr<TPrintModel> model(GetPrintModelEx(0, kind));
        EXPECT_EQ(model, nullptr) << kind;
    }
#ifndef QELPRT_HAVE_CAIRO
    // Without Cairo there are no document models.
    for (const std::int32_t kind : {0, 1, 2, 3})
        EXPECT_EQ(std::unique_ptr<TPrintModel>(GetPrintModelEx(0, kind)), nullptr) << kind;
#endif
}

}  // namespace
}  // namespace qelprt
