// DrawDiagnose: the layout measured with the canvas's own font, then drawn line by line.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "diagnose/DiagnoseLayout.h"
#include "host/Diagnose.h"

namespace {

// Measures with the canvas, changing its font size only when asked for another, and gives the
// canvas its size back when it goes, however the drawing ended.
class CanvasFont final : public qelprt::diag::TextMeasure {
public:
    explicit CanvasFont(qelprt::TCanvas& canvas)
        : canvas_(canvas), original_(canvas.GetFontSize()), current_(original_) {}
    CanvasFont(const CanvasFont&) = delete;
    CanvasFont& operator=(const CanvasFont&) = delete;

    ~CanvasFont() override {
        if (!changed_) return;
        try {
            canvas_.SetFontSize(original_);
        } catch (...) {
            // Leaving a destructor by an exception would end the program; the canvas that
            // refuses its own size has nothing better to offer.
        }
    }

    std::int32_t Original() const { return original_; }

    void Use(std::int32_t points) const {
        if (points == current_) return;
        changed_ = true;
        canvas_.SetFontSize(points);
        current_ = points;
    }

    std::int32_t Width(std::int32_t points, std::string_view gbk) const override {
        Use(points);
        return canvas_.TextWidth(gbk);
    }

    std::int32_t Height(std::int32_t points, std::string_view gbk) const override {
        Use(points);
        return canvas_.TextHeight(gbk);
    }

private:
    qelprt::TCanvas& canvas_;
    const std::int32_t original_;
    mutable std::int32_t current_;
    mutable bool changed_ = false;
};

}  // namespace

namespace {

TDiagnoseFit Fit(const CanvasFont& font, const qelprt::diag::DiagnosisLayout& layout,
                 std::size_t size) {
    TDiagnoseFit fit;
    fit.GivenPoints = font.Original();
    fit.Points = layout.points;
    fit.KeptBytes = std::min(layout.keptBytes, size);
    fit.Joined = layout.joined;
    return fit;
}

qelprt::diag::DiagnosisLayout Layout(const CanvasFont& font, const qelprt::TRect& rect,
                                     std::string_view gbk) {
    const std::int64_t width = std::int64_t{rect.right} - rect.left;
    const std::int64_t height = std::int64_t{rect.bottom} - rect.top;
    return qelprt::diag::LayoutDiagnosis(font, width, height, gbk, font.Original());
}

}  // namespace

TDiagnoseFit FitDiagnose(qelprt::TCanvas& canvas, const qelprt::TRect& rect, std::string_view gbk) {
    const CanvasFont font(canvas);
    return Fit(font, Layout(font, rect, gbk), gbk.size());
}

TDiagnoseFit DrawDiagnoseFitted(qelprt::TCanvas& canvas, const qelprt::TRect& rect,
                                std::string_view gbk, std::string_view name) {
    static_cast<void>(name);  // every style draws the same
    const CanvasFont font(canvas);
    const qelprt::diag::DiagnosisLayout layout = Layout(font, rect, gbk);
    if (!layout.lines.empty()) {
        font.Use(layout.points);
        // Every line lies inside the box, so its top fits in 32 bits.
        std::int64_t y = rect.top;
        for (const std::string& line : layout.lines) {
            if (!line.empty()) canvas.TextOut(rect.left, static_cast<std::int32_t>(y), line);
            y += layout.lineHeight;
        }
    }
    return Fit(font, layout, gbk.size());
}

void DrawDiagnose(qelprt::TCanvas& canvas, const qelprt::TRect& rect, std::string_view gbk,
                  std::string_view name) {
    DrawDiagnoseFitted(canvas, rect, gbk, name);
}
