// A print model that draws and records nothing: what is left of a report on it is the
// library's own work (settings, record copy, page layout, sample scaling). Its metrics are the
// trace model's (A4, 300 dpi, the fixed font metric), so the pages lay out as in the trace.
#pragma once

#include <cstdint>
#include <string_view>

#include "host/TPrintModel.h"
#include "printmodel/PageMetrics.h"
#include "printmodel/TraceModel.h"

namespace qelbench {

class NullCanvas final : public qelprt::TCanvas {
public:
    void MoveTo(std::int32_t, std::int32_t) override {}
    // Both coordinates enter the sum, so the caller has to compute each point even though nothing
    // is drawn.
    void LineTo(std::int32_t x, std::int32_t y) override { sink_ += x ^ y; }
    std::int32_t GetPenWidth() const override { return pen_; }
    void SetPenWidth(std::int32_t pixels) override { pen_ = pixels; }
    qelprt::TColor GetPenColor() const override { return color_; }
    void SetPenColor(qelprt::TColor color) override { color_ = color; }
    void SetFontName(std::string_view) override {}
    // The size lives in the model and is reached through points_, so a size set on the canvas or
    // on the model is seen by both.
    std::int32_t GetFontSize() const override { return *points_; }
    void SetFontSize(std::int32_t points) override { *points_ = points; }
    void TextOut(std::int32_t, std::int32_t, std::string_view) override {}
    std::int32_t TextWidth(std::string_view gbk) override {
        return HalfEmsToPixels(qelprt::TraceTextHalfEms(gbk));
    }
    // A line is one em high whatever its text, and an em is two half-ems.
    std::int32_t TextHeight(std::string_view) override { return HalfEmsToPixels(2); }
    void Rectangle(std::int32_t, std::int32_t, std::int32_t, std::int32_t) override {}
    void StretchDraw(const qelprt::TRect&, const qelprt::TBitmap&) override {}
    void ClipRect(const qelprt::TRect&) override {}
    void NoClip() override {}

    std::int32_t* points_ = nullptr;
    // Keeps the LineTo calls from being optimised away.
    std::int64_t sink_ = 0;

private:
    // As the trace canvas rounds: one em is points * 25 / 6 pixels, halves to even.
    std::int32_t HalfEmsToPixels(std::int64_t halfEms) const {
        // With 6 points and one half-em this is 150 / 12 = 12.5, which rounds to the even 12. The
        // product is taken in 64 bits before the division.
        return static_cast<std::int32_t>(qelprt::DivideHalfToEven(halfEms * *points_ * 25, 12));
    }

    std::int32_t pen_ = 1;
    qelprt::TColor color_ = 0;
};

class NullModel final : public qelprt::TPrintModel {
public:
    // The canvas points into this very object, so the model must stay at the address where it was
    // built.
    NullModel() { canvas_.points_ = &points_; }

    void Print() override {}
    qelprt::TCanvas& GetCanvas() override { return canvas_; }
    // The page size follows the orientation of the open page. In portrait, 210 by 297 mm at 300
    // dpi gives 2480 by 3508 pixels.
    qelprt::TPrintScale GetScale() override {
        qelprt::TPrintScale s;
        s.DpiX = s.DpiY = qelprt::kTraceDpi;
        s.PageWidthMm = GetPageWidthMm();
        s.PageHeightMm = GetPageHeightMm();
        s.PageWidthPx = Px(s.PageWidthMm);
        s.PageHeightPx = Px(s.PageHeightMm);
        s.PixelsPerMmX = s.PixelsPerMmY = qelprt::kTracePixelsPerMm;
        return s;
    }
    std::int32_t GetPageWidthMm() override { return landscape_ ? 297 : 210; }
    std::int32_t GetPageHeightMm() override { return landscape_ ? 210 : 297; }
    // The orientation is only noted here and takes effect when Open starts the next page, so the
    // page in progress keeps its size.
    void SetLandscape(bool landscape) override { pending_ = landscape; }
    void SetFontSize(std::int32_t points) override { points_ = points; }
    void SetFontName(std::string_view) override {}
    void SetClosingValue(float) override {}
    void SetAlignment(std::uint8_t) override {}
    float GetY() override { return y_; }
    void SetY(float y) override { y_ = y; }
    void SetOpeningValue(float) override {}
    void BeginDoc() override { Open(); }
    void EndDoc() override {}
    void NewPage() override { Open(); }
    // Nothing is drawn, but the print position still moves to the grid's lower edge, because
    // layout that reads GetY depends on it.
    void DrawGrid(float, float, float, float bottom) override { y_ = bottom; }
    void DrawSeparator(std::int32_t) override {}
    qelprt::TRect MmRect(float l, float t, float r, float b) override {
        return {Px(l), Px(t), Px(r), Px(b)};
    }
    // The position ends one line below y: a point is 127/360 mm, so 12 points at y = 10 give 10 +
    // 1524/360, about 14.23 mm.
    void TextOutMm(std::string_view, float, float y) override {
        y_ = static_cast<float>((static_cast<double>(y) * 360.0 + points_ * 127.0) / 360.0);
    }
    void DrawTextRect(std::string_view, const qelprt::TRect&, std::int32_t) override {}
    // A half-em is points * 127 / 720 mm, so two half-ems at 12 points are 3048 / 720, about 4.23
    // mm.
    float TextWidthMm(std::string_view gbk) override {
        return static_cast<float>(
            static_cast<double>(qelprt::TraceTextHalfEms(gbk) * points_ * 127) / 720.0);
    }
    void PrintFooter(std::string_view) override {}
    std::int32_t MmToPixelsX(std::uint8_t, double mm) override { return Px(mm); }
    std::int32_t MmToPixelsY(std::uint8_t, double mm) override { return Px(mm); }
    void Preview() override {}

    std::int64_t Sink() const { return canvas_.sink_; }

private:
    static std::int32_t Px(double mm) {
        return static_cast<std::int32_t>(
            qelprt::RoundHalfToEven(qelprt::ProductAsDouble(mm, qelprt::kTracePixelsPerMm)));
    }
    // Every new page applies the pending orientation and puts the print position back at the top,
    // for BeginDoc and NewPage alike.
    void Open() {
        landscape_ = pending_;
        y_ = qelprt::kPrintLineStartMm;
    }

    NullCanvas canvas_;
    std::int32_t points_ = qelprt::kTraceDefaultFontPoints;
    bool pending_ = false;
    bool landscape_ = false;
    float y_ = 0;
};

}  // namespace qelbench
