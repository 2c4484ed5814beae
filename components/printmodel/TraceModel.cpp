/*
 * Appends a JSON line to one string for the calls made on the model and its canvas, and answers
 * queries from fixed metrics instead of a device. The canvas has its own pen but writes to the
 * model's trace and shares its page number and font. BeginDoc and NewPage both go through
 * OpenPage, which also refreshes the prepared line heads used by MoveTo and LineTo. A method that
 * can reject its input does so before its line is ended, so a failed call leaves no partial line.
 * Print and Preview write the accumulated text to a file when the model was given settings.
 */
#include "printmodel/TraceModel.h"

#include <charconv>
#include <cstring>
#include <utility>

#include "canvas/Gbk.h"
#include "printmodel/OutputFiles.h"
#include "printmodel/PreviewCommand.h"
#include "printmodel/TraceLine.h"
#include "qelprt/error.hpp"

namespace qelprt {
namespace {

constexpr std::string_view kTraceExt = "jsonl";

// One em of a font is points * 25.4 / 72 mm = points * 127 / 360 mm = points * 25 / 6 pixels.
// Written with integers so that every build computes the same values.
float HalfEmsToMm(std::int64_t halfEms, std::int32_t points) {
    // The product is exact in 64-bit integers, leaving one division and one narrowing to round.
    // Four half-ems at 8 points give 4 * 8 * 127 / 720 = 5.644 mm.
    return static_cast<float>(static_cast<double>(halfEms * points * 127) / 720.0);
}

std::int32_t HalfEmsToPixels(std::int64_t halfEms, std::int32_t points) {
    // A half-em is points * 25 / 12 pixels. A tie goes to the even neighbour: one half-em at 6
    // points is 150 / 12 = 12.5 and becomes 12.
    return static_cast<std::int32_t>(DivideHalfToEven(halfEms * points * 25, 12));
}

double PageSideToPixels(double mm) {
    // The result is a whole number kept as a double: 210 mm gives 2480.3 and so 2480, 297 mm gives
    // 3507.9 and so 3508.
    return RoundHalfToEven(ProductAsDouble(mm, kTracePixelsPerMm));
}

// Decimal digits of 0 <= value < 10000 without a division loop; wider values by to_chars.
char* WriteInt(char* p, std::int32_t value) {
    // The two digits of n, from 00 to 99, stand at offset 2 * n.
    static constexpr char kPairs[] =
        "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
        "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
        "8081828384858687888990919293949596979899";
    std::uint32_t u = static_cast<std::uint32_t>(value);
    if (value < 0) {
        *p++ = '-';
        // Negating as unsigned also works for the smallest 32-bit value, whose magnitude does not
        // fit a signed one.
        u = 0u - u;
    }
    if (u < 10) {
        *p = static_cast<char>('0' + u);
        return p + 1;
    }
    if (u < 100) {
        std::memcpy(p, kPairs + 2 * u, 2);
        return p + 2;
    }
    if (u < 1000) {
        *p = static_cast<char>('0' + u / 100);
        // For 345 the digit 3 is already written and 345 % 100 = 45 picks the pair at offset 90.
        std::memcpy(p + 1, kPairs + 2 * (u % 100), 2);
        return p + 3;
    }
    if (u < 10000) {
        std::memcpy(p, kPairs + 2 * (u / 100), 2);
        std::memcpy(p + 2, kPairs + 2 * (u % 100), 2);
        return p + 4;
    }
    // Ten characters are enough for any 32-bit magnitude, so the conversion cannot run out of
    // room. With the sign a number takes at most 11 bytes, which PointLine's buffer counts on.
    return std::to_chars(p, p + 10, u).ptr;
}

void CheckFontSize(std::string_view op, std::int32_t points) {
    if (points < 1 || points > kTraceMaxFontPoints) {
        throw QelError(QELPRT_E_INTERNAL, std::string(op) + ": " + std::to_string(points) +
                                              " points is not a font size (1 to " +
                                              std::to_string(kTraceMaxFontPoints) + ")");
    }
}

}  // namespace

std::int64_t TraceTextHalfEms(std::string_view gbk) {
    std::int64_t halfEms = 0;
    for (std::size_t pos = 0; pos < gbk.size();) {
        if (static_cast<unsigned char>(gbk[pos]) < 0x80) {
            halfEms += 1;
            pos += 1;
        } else {
            halfEms += 2;
            // The step follows the character's length while the width stays two half-ems, so a
            // letter, a double-byte character and a digit add up to 1 + 2 + 1 = 4.
            pos += GbkCharLength(gbk, pos);
        }
    }
    return halfEms;
}

// The canvas.

// Most lines of a report are LineTo: their lines are written straight after a head made once
// per page, without TraceLine's general bookkeeping, which costs several times the formatting.
void TraceModel::PointLine::Append(std::string& out, std::int32_t x, std::int32_t y) {
    // Each call overwrites the bytes after the head and leaves the head itself for the next one.
    // With a six-letter operation name the line takes at most 37 + 11 + 5 + 11 + 2 = 66 of the 72
    // bytes; a longer name has to fit in what remains.
    char* p = WriteInt(buffer + headSize, x);
    std::memcpy(p, ",\"y\":", 5);
    p = WriteInt(p + 5, y);
    std::memcpy(p, "}\n", 2);
    out.append(buffer, static_cast<std::size_t>(p + 2 - buffer));
}

// Builds the constant part of a line, for example {"op":"LineTo","page":3,"x": and remembers its
// length, which is where Append continues. The page number is frozen in it until the next call.
void TraceModel::PointLine::SetHead(std::string_view op, std::int32_t page) {
    char* p = buffer;
    for (std::string_view part :
         {std::string_view("{\"op\":\""), op, std::string_view("\",\"page\":")}) {
        std::memcpy(p, part.data(), part.size());
        p += part.size();
    }
    p = WriteInt(p, page);
    std::memcpy(p, ",\"x\":", 5);
    headSize = static_cast<std::size_t>(p + 5 - buffer);
}

void TraceCanvas::MoveTo(std::int32_t x, std::int32_t y) {
    model_.moveTo_.Append(model_.trace_, x, y);
}

void TraceCanvas::LineTo(std::int32_t x, std::int32_t y) {
    model_.lineTo_.Append(model_.trace_, x, y);
}

std::int32_t TraceCanvas::GetPenWidth() const { return penWidth_; }

void TraceCanvas::SetPenWidth(std::int32_t pixels) {
    // Checked before a line is begun, so a refused width changes neither the trace nor the pen.
    // Zero is accepted.
    if (pixels < 0) {
        throw QelError(QELPRT_E_INTERNAL,
                       "PenWidth: " + std::to_string(pixels) + " pixels is not a pen width");
    }
    // The temporary is destroyed at the semicolon and takes its line back unless End was called,
    // so every chain has to finish with End. The pen changes only after the line is complete.
    TraceLine(model_.trace_, "PenWidth", model_.page_).Int("value", pixels).End();
    penWidth_ = pixels;
}

TColor TraceCanvas::GetPenColor() const { return penColor_; }

void TraceCanvas::SetPenColor(TColor color) {
    TraceLine(model_.trace_, "PenColor", model_.page_).Int("value", color).End();
    penColor_ = color;
}

void TraceCanvas::SetFontName(std::string_view gbkName) {
    TraceLine(model_.trace_, "FontName", model_.page_).Text("text", gbkName).End();
    // The trace gets the name in UTF-8, while the model keeps the GBK bytes it was given.
    model_.fontName_ = gbkName;
}

std::int32_t TraceCanvas::GetFontSize() const { return model_.fontPoints_; }

// Same effect as the model's SetFontSize; the operation name shows which of the two the report
// called.
void TraceCanvas::SetFontSize(std::int32_t points) { model_.SetFont("FontSize", points); }

void TraceCanvas::TextOut(std::int32_t x, std::int32_t y, std::string_view gbk) {
    TraceLine(model_.trace_, "TextOut", model_.page_)
        .Int("x", x)
        .Int("y", y)
        .Text("text", gbk)
        .End();
}

std::int32_t TraceCanvas::TextWidth(std::string_view gbk) {
    // The whole text is rounded once, not character by character: at 8 points "A" is 16.67 and
    // gives 17, but "AB" is 33.33 and gives 33. The font name has no influence.
    const std::int32_t width = HalfEmsToPixels(TraceTextHalfEms(gbk), model_.fontPoints_);
    TraceLine(model_.trace_, "TextWidth", model_.page_)
        .Text("text", gbk)
        .Int("result", width)
        .End();
    return width;
}

std::int32_t TraceCanvas::TextHeight(std::string_view gbk) {
    // One em whatever the text is, even an empty one: 2 * 8 * 25 / 12 = 33 pixels at 8 points.
    const std::int32_t height = HalfEmsToPixels(2, model_.fontPoints_);
    TraceLine(model_.trace_, "TextHeight", model_.page_)
        .Text("text", gbk)
        .Int("result", height)
        .End();
    return height;
}

void TraceCanvas::Rectangle(std::int32_t left, std::int32_t top, std::int32_t right,
                            std::int32_t bottom) {
    TraceLine(model_.trace_, "Rectangle", model_.page_).Rect({left, top, right, bottom}).End();
}

void TraceCanvas::ClipRect(const TRect& clip) {
    TraceLine(model_.trace_, "ClipRect", model_.page_).Rect(clip).End();
}

void TraceCanvas::NoClip() { TraceLine(model_.trace_, "NoClip", model_.page_).End(); }

void TraceCanvas::StretchDraw(const TRect& dest, const TBitmap& bitmap) {
    // The signs are tested first because a negative side cast to size_t would become a huge
    // number. A bitmap of 0 x 0 without pixels passes.
    if (bitmap.Width < 0 || bitmap.Height < 0 ||
        bitmap.Pixels.size() !=
            static_cast<std::size_t>(bitmap.Width) * static_cast<std::size_t>(bitmap.Height)) {
        throw QelError(QELPRT_E_PICTURE, "StretchDraw: a bitmap of " +
                                             std::to_string(bitmap.Width) + " x " +
                                             std::to_string(bitmap.Height) + " pixels has " +
                                             std::to_string(bitmap.Pixels.size()));
    }
    // The size is recorded but not the pixels, so two pictures of equal size leave the same line.
    TraceLine(model_.trace_, "StretchDraw", model_.page_)
        .Rect(dest)
        .Int("width", bitmap.Width)
        .Int("height", bitmap.Height)
        .End();
}

// The model.

TraceModel::TraceModel() : canvas_(*this) { SetPointHeads(); }

TraceModel::TraceModel(PrintSettings settings) : settings_(std::move(settings)), canvas_(*this) {
    // Heads are needed from the start, since lines drawn before BeginDoc are recorded too, under
    // page 0.
    SetPointHeads();
}

// Has to run after every change of page_, or MoveTo and LineTo would go on recording the old page.
void TraceModel::SetPointHeads() {
    moveTo_.SetHead("MoveTo", page_);
    lineTo_.SetHead("LineTo", page_);
}

TraceModel::~TraceModel() = default;

std::vector<std::string> TraceModel::Lines() const {
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < trace_.size();) {
        // The search always finds an end: TraceLine adds whole lines only, and a newline inside a
        // text is escaped, so it cannot split one.
        const std::size_t end = trace_.find('\n', start);
        lines.emplace_back(trace_, start, end - start);
        start = end + 1;
    }
    return lines;
}

void TraceModel::Commit(const std::string& pattern) {
    // The path is replaced only once the write has succeeded. The trace is not cleared, so a
    // second Print writes the earlier lines again with the new ones.
    outputPath_ = WriteOutputFile(pattern, kTraceExt, trace_);
}

void TraceModel::Print() {
    // Recorded before the commit so that the file contains its own Print line.
    TraceLine(trace_, "Print", page_).End();
    if (settings_) Commit(settings_->Output);
}

void TraceModel::Preview() {
    TraceLine(trace_, "Preview", page_).End();
    if (!settings_) return;
    // The file must exist before the command is started on it.
    Commit(settings_->PreviewOutput);
    try {
        StartPreviewCommand(settings_->PreviewCommand, outputPath_);
    } catch (...) {
        // When the command cannot be started, the file is removed and the path cleared, so
        // WrittenFiles does not name a file that is gone. The Preview line stays in the trace.
        RemoveOutputFiles({outputPath_});
        outputPath_.clear();
        throw;
    }
}

std::vector<std::string> TraceModel::WrittenFiles() const {
    if (outputPath_.empty()) return {};
    return {outputPath_};
}

// Handing out the canvas draws nothing; it is not recorded.
TCanvas& TraceModel::GetCanvas() { return canvas_; }

TPrintScale TraceModel::GetScale() {
    TPrintScale scale;
    scale.DpiX = kTraceDpi;
    scale.DpiY = kTraceDpi;
    // Landscape() means the requested orientation until the first page is opened, and from then on
    // that of the current page.
    scale.PageWidthMm = Landscape() ? kA4LongSideMm : kA4ShortSideMm;
    scale.PageHeightMm = Landscape() ? kA4ShortSideMm : kA4LongSideMm;
    scale.PageWidthPx = PageSideToPixels(scale.PageWidthMm);
    scale.PageHeightPx = PageSideToPixels(scale.PageHeightMm);
    scale.PixelsPerMmX = kTracePixelsPerMm;
    scale.PixelsPerMmY = kTracePixelsPerMm;
    TraceLine(trace_, "GetScale", page_)
        .BeginObject("result")
        .Number("DpiX", scale.DpiX)
        .Number("DpiY", scale.DpiY)
        .Number("PageWidthMm", scale.PageWidthMm)
        .Number("PageHeightMm", scale.PageHeightMm)
        .Number("PageWidthPx", scale.PageWidthPx)
        .Number("PageHeightPx", scale.PageHeightPx)
        .Number("PixelsPerMmX", scale.PixelsPerMmX)
        .Number("PixelsPerMmY", scale.PixelsPerMmY)
        .EndObject()
        .End();
    return scale;
}

std::int32_t TraceModel::GetPageWidthMm() {
    const std::int32_t width =
        static_cast<std::int32_t>(Landscape() ? kA4LongSideMm : kA4ShortSideMm);
    TraceLine(trace_, "GetPageWidthMm", page_).Int("result", width).End();
    return width;
}

std::int32_t TraceModel::GetPageHeightMm() {
    const std::int32_t height =
        static_cast<std::int32_t>(Landscape() ? kA4ShortSideMm : kA4LongSideMm);
    TraceLine(trace_, "GetPageHeightMm", page_).Int("result", height).End();
    return height;
}

void TraceModel::SetLandscape(bool landscape) {
    TraceLine(trace_, "SetLandscape", page_).Bool("value", landscape).End();
    // Takes effect when the next page is opened; the page already open keeps its orientation and
    // its reported size.
    pendingLandscape_ = landscape;
}

void TraceModel::SetFont(std::string_view op, std::int32_t points) {
    // Both font size setters come through here, and a bad size is refused before anything is
    // recorded or changed.
    CheckFontSize(op, points);
    TraceLine(trace_, op, page_).Int("value", points).End();
    fontPoints_ = points;
}

void TraceModel::SetFontSize(std::int32_t points) { SetFont("SetFontSize", points); }

void TraceModel::SetFontName(std::string_view gbkName) {
    TraceLine(trace_, "SetFontName", page_).Text("text", gbkName).End();
    fontName_ = gbkName;
}

void TraceModel::SetClosingValue(float value) {
    // The value goes into the trace and nowhere else. Number throws for NaN or infinity, and the
    // unfinished line is then removed.
    TraceLine(trace_, "SetClosingValue", page_).Number("value", value).End();
}

void TraceModel::SetAlignment(std::uint8_t alignment) {
    TraceLine(trace_, "SetAlignment", page_).Int("value", alignment).End();
}

float TraceModel::GetY() {
    TraceLine(trace_, "GetY", page_).Number("result", y_).End();
    return y_;
}

void TraceModel::SetY(float y) {
    TraceLine line(trace_, "SetY", page_);
    line.Number("value", y);
    // Reached only when Number has accepted the value, so a non-finite position leaves y_ as it
    // was.
    y_ = y;
    line.End();
}

void TraceModel::SetOpeningValue(float value) {
    TraceLine(trace_, "SetOpeningValue", page_).Number("value", value).End();
}

void TraceModel::OpenPage(std::int32_t page) {
    page_ = page;
    // Must follow the assignment of page_, whose value goes into the heads.
    SetPointHeads();
    begun_ = true;
    pageLandscape_ = pendingLandscape_;
    // The position starts afresh on each page, while font and footer carry over from the page
    // before.
    y_ = kPrintLineStartMm;
}

// A page opened tells its orientation; a page closed (by NewPage or EndDoc) tells the footer it
// carries: the one current when it is closed, wherever the driver handed it over.
void TraceModel::BeginDoc() {
    // The page is opened first so that the line below shows its number and orientation.
    OpenPage(1);
    TraceLine(trace_, "BeginDoc", page_).Bool("landscape", pageLandscape_).End();
}

void TraceModel::EndDoc() {
    TraceLine(trace_, "EndDoc", page_).Int("endsPage", page_).Text("endsFooter", footer_).End();
}

void TraceModel::NewPage() {
    // OpenPage overwrites page_, so the number is kept for the record: leaving page 1 gives a line
    // with page 2 and endsPage 1. The footer is not cleared and repeats on later pages until
    // PrintFooter replaces it.
    const std::int32_t closed = page_;
    OpenPage(page_ + 1);
    TraceLine(trace_, "NewPage", page_)
        .Bool("landscape", pageLandscape_)
        .Int("endsPage", closed)
        .Text("endsFooter", footer_)
        .End();
}

void TraceModel::DrawGrid(float left, float top, float right, float bottom) {
    TraceLine line(trace_, "DrawGrid", page_);
    line.Number("left", left).Number("top", top).Number("right", right).Number("bottom", bottom);
    // As in the drawing models, the position ends at the grid's bottom edge. A non-finite edge has
    // thrown by now and leaves it unchanged.
    y_ = bottom;
    line.End();
}

void TraceModel::DrawSeparator(std::int32_t kind) {
    TraceLine(trace_, "DrawSeparator", page_).Int("value", kind).End();
}

std::int32_t TraceModel::ToPixels(std::string_view op, double mm) const {
    // One scale serves both axes: 10 mm are 118.11 pixels and become 118. The operation name is
    // passed along from the caller.
    return MmToWholePixels(op, mm, kTracePixelsPerMm);
}

TRect TraceModel::MmRect(float left, float top, float right, float bottom) {
    // The line is opened before the conversion, so an exception from ToPixels drops it as well.
    TraceLine line(trace_, "MmRect", page_);
    line.Number("left", left).Number("top", top).Number("right", right).Number("bottom", bottom);
    const TRect rect{ToPixels("MmRect", left), ToPixels("MmRect", top), ToPixels("MmRect", right),
                     ToPixels("MmRect", bottom)};
    // The pixel edges reuse the names of the millimetre ones, so they are nested under "result" to
    // keep the keys apart.
    line.BeginObject("result").Rect(rect).EndObject().End();
    return rect;
}

void TraceModel::TextOutMm(std::string_view gbk, float x, float y) {
    TraceLine line(trace_, "TextOutMm", page_);
    line.Text("text", gbk).Number("x", x).Number("y", y);
    // y + one em, as one rounding of the exact sum.
    y_ = static_cast<float>((static_cast<double>(y) * 360.0 + fontPoints_ * 127.0) / 360.0);
    line.End();
}

void TraceModel::DrawTextRect(std::string_view gbk, const TRect& rect, std::int32_t kind) {
    // Unlike TextOutMm, this leaves the current position where it was.
    TraceLine(trace_, "DrawTextRect", page_).Text("text", gbk).Rect(rect).Int("value", kind).End();
}

float TraceModel::TextWidthMm(std::string_view gbk) {
    // Not rounded to pixels as TextWidth is: one em at 8 points is 2.822 mm here and 33 pixels
    // there.
    const float width = HalfEmsToMm(TraceTextHalfEms(gbk), fontPoints_);
    TraceLine(trace_, "TextWidthMm", page_).Text("text", gbk).Number("result", width).End();
    return width;
}

void TraceModel::PrintFooter(std::string_view gbk) {
    TraceLine(trace_, "PrintFooter", page_).Text("text", gbk).End();
    // Only remembered here; it is recorded again as endsFooter when the page is closed, and a
    // later call before that replaces it.
    footer_.assign(gbk);
}

std::int32_t TraceModel::MmToPixelsX(std::uint8_t flag, double mm) {
    TraceLine line(trace_, "MmToPixelsX", page_);
    // The flag is recorded but does not affect the result.
    line.Int("flag", flag).Number("value", mm);
    const std::int32_t pixels = ToPixels("MmToPixelsX", mm);
    line.Int("result", pixels).End();
    return pixels;
}

std::int32_t TraceModel::MmToPixelsY(std::uint8_t flag, double mm) {
    TraceLine line(trace_, "MmToPixelsY", page_);
    line.Int("flag", flag).Number("value", mm);
    // Gives the same number as MmToPixelsX for the same length; only the operation name in the
    // trace differs.
    const std::int32_t pixels = ToPixels("MmToPixelsY", mm);
    line.Int("result", pixels).End();
    return pixels;
}

}  // namespace qelprt
