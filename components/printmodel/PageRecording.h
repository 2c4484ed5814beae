// A raster page's drawing kept as a list of operations: recorded on the report's thread,
// drawn later on another thread's canvas. That canvas gets the same calls in the same order as
// the report's canvas would have had, starting from the same pen, font and pen position, so it
// makes the same Cairo calls on the page and draws the same pixels.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "canvas/CairoCanvas.h"
#include "host/TCanvas.h"

namespace qelprt {

class PageRecording {
public:
    // One operation, drawn on the canvas of the page.
    using Step = std::function<void(CairoCanvas&)>;

    void Add(Step step) { steps_.push_back(std::move(step)); }
    // canvas is bound to the page's context.
    void DrawOn(CairoCanvas& canvas) const;

private:
    std::vector<Step> steps_;
};

// The canvas a report draws a raster page on. It measures texts and keeps its pen and font with
// the report thread's canvas (measure, on a scratch surface) and records the drawing in the open
// page; with no page open the drawing goes nowhere.
class RecordingCanvas final : public TCanvas {
public:
    explicit RecordingCanvas(CairoCanvas& measure) : measure_(measure) {}
    RecordingCanvas(const RecordingCanvas&) = delete;
    RecordingCanvas& operator=(const RecordingCanvas&) = delete;

    // Records into page until Stop, starting with the canvas's pen, font and pen position.
    void Start(PageRecording& page);
    void Stop() { page_ = nullptr; }
    // The resolution the texts are measured at.
    double Resolution() const { return measure_.Resolution(); }

    void MoveTo(std::int32_t x, std::int32_t y) override;
    void LineTo(std::int32_t x, std::int32_t y) override;
    std::int32_t GetPenWidth() const override { return measure_.GetPenWidth(); }
    void SetPenWidth(std::int32_t pixels) override;
    TColor GetPenColor() const override { return measure_.GetPenColor(); }
    void SetPenColor(TColor color) override;
    void SetFontName(std::string_view gbkName) override;
    std::int32_t GetFontSize() const override { return measure_.GetFontSize(); }
    void SetFontSize(std::int32_t points) override;
    void TextOut(std::int32_t x, std::int32_t y, std::string_view gbk) override;
    std::int32_t TextWidth(std::string_view gbk) override { return measure_.TextWidth(gbk); }
    std::int32_t TextHeight(std::string_view gbk) override { return measure_.TextHeight(gbk); }
    void Rectangle(std::int32_t left, std::int32_t top, std::int32_t right,
                   std::int32_t bottom) override;
    void StretchDraw(const TRect& dest, const TBitmap& bitmap) override;
    void ClipRect(const TRect& clip) override;
    void NoClip() override;

private:
    void Record(PageRecording::Step step) {
        if (page_ != nullptr) page_->Add(std::move(step));
    }

    CairoCanvas& measure_;
    PageRecording* page_ = nullptr;
    std::string fontName_;  // GBK, as last given
    std::int32_t x_ = 0;    // the pen position
    std::int32_t y_ = 0;
    std::optional<TRect> clip_;
};

}  // namespace qelprt
