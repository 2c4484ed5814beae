// The print line and the unit conversions every header and page layout uses, over the model.
#pragma once

#include <cstdint>
#include <exception>
#include <string_view>

#include "host/TPrintModel.h"
#include "text/Rounding.h"

namespace qelprt {

class PageWriter {
public:
    explicit PageWriter(TPrintModel& model) : model_(model) {}

    // The print line moves down n mm.
    void Advance(float mm) { model_.SetY(model_.GetY() + mm); }
    // The text at x on the print line as it stands.
    void TextAt(std::string_view gbk, float x) { model_.TextOutMm(gbk, x, model_.GetY()); }

    // Millimetres to device pixels, the model's way.
    std::int32_t PX(double mm) { return model_.MmToPixelsX(1, mm); }
    std::int32_t PY(double mm) { return model_.MmToPixelsY(1, mm); }
    // Device pixels to millimetres, with the scale of the moment, in single precision.
    float MmX(std::int32_t px) { return ToSingle(px / model_.GetScale().PixelsPerMmX); }
    float MmY(std::int32_t px) { return ToSingle(px / model_.GetScale().PixelsPerMmY); }

private:
    TPrintModel& model_;
};

// The canvas's pen width for the length of a layout: set to the traces' width, given back after.
// When an error ends the layout the report is over, and the canvas is left alone.
class TracePen {
public:
    TracePen(TCanvas& canvas, std::int32_t width)
        : canvas_(canvas), saved_(canvas.GetPenWidth()), errors_(std::uncaught_exceptions()) {
        canvas_.SetPenWidth(width);
    }
    ~TracePen() noexcept(false) {
        if (std::uncaught_exceptions() == errors_) canvas_.SetPenWidth(saved_);
    }
    TracePen(const TracePen&) = delete;
    TracePen& operator=(const TracePen&) = delete;

private:
    TCanvas& canvas_;
    std::int32_t saved_;
    int errors_;
};

// The canvas cut to `area` for the length of a layout, so that a trace too large for its row
// stops at the wave area's edge instead of running over the texts around it.
class WaveClip {
public:
    WaveClip(TCanvas& canvas, const TRect& area)
        : canvas_(canvas), errors_(std::uncaught_exceptions()) {
        canvas_.ClipRect(area);
    }
    ~WaveClip() noexcept(false) {
        if (std::uncaught_exceptions() == errors_) canvas_.NoClip();
    }
    WaveClip(const WaveClip&) = delete;
    WaveClip& operator=(const WaveClip&) = delete;

private:
    TCanvas& canvas_;
    int errors_;
};

}  // namespace qelprt
