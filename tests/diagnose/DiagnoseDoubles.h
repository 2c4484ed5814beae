// Test doubles of the diagnosis renderer: a metric simple enough to reason about, as a
// TextMeasure and as a canvas that records what it is asked to do, plus GBK texts.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "diagnose/DiagnoseLayout.h"
#include "host/TCanvas.h"

namespace qelprt::diag::doubles {

// GBK characters, named by what they show.
inline constexpr std::string_view kXin = "\xD0\xC4";         // 心
inline constexpr std::string_view kDian = "\xB5\xE7";        // 电
inline constexpr std::string_view kTu = "\xCD\xBC";          // 图
inline constexpr std::string_view kDou = "\xF1\xBC";         // 窦
inline constexpr std::string_view kComma = "\xA3\xAC";       // ，
inline constexpr std::string_view kStop = "\xA1\xA3";        // 。
inline constexpr std::string_view kSemicolon = "\xA3\xBB";   // ；
inline constexpr std::string_view kParenOpen = "\xA3\xA8";   // （
inline constexpr std::string_view kParenClose = "\xA3\xA9";  // ）
inline constexpr std::string_view kQuoteOpen = "\xA1\xB0";   // “
inline constexpr std::string_view kQuoteClose = "\xA1\xB1";  // ”
inline constexpr std::string_view kBookOpen = "\xA1\xB6";    // 《
inline constexpr std::string_view kWideSpace = "\xA1\xA1";   // ideographic space

// 窦性心律，QRS 时限 0.12s；V1-V3 导联 ST 段压低（0.1mV），T 波倒置。“建议复查”
inline constexpr std::string_view kReport =
    "\xF1\xBC\xD0\xD4\xD0\xC4\xC2\xC9\xA3\xACQRS \xCA\xB1\xCF\xDE 0.12s\xA3\xBBV1-V3 "
    "\xB5\xBC\xC1\xAA ST \xB6\xCE\xD1\xB9\xB5\xCD\xA3\xA8"
    "0.1mV\xA3\xA9\xA3\xACT \xB2\xA8\xB5\xB9\xD6\xC3\xA1\xA3\xA1\xB0\xBD\xA8\xD2\xE9\xB8\xB4"
    "\xB2\xE9\xA1\xB1";

inline std::string Repeat(std::string_view piece, std::size_t times) {
    std::string text;
    text.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i) text.append(piece);
    return text;
}

// The tests' own character splitting, so that the doubles do not lean on the code under test.
inline std::vector<std::string_view> Chars(std::string_view gbk) {
    std::vector<std::string_view> chars;
    for (std::size_t i = 0; i < gbk.size();) {
        const auto lead = static_cast<unsigned char>(gbk[i]);
        std::size_t n = 1;
        if (lead >= 0x81 && lead <= 0xFE && i + 1 < gbk.size()) {
            const auto trail = static_cast<unsigned char>(gbk[i + 1]);
            if (trail >= 0x40 && trail <= 0xFE && trail != 0x7F) n = 2;
        }
        chars.push_back(gbk.substr(i, n));
        i += n;
    }
    return chars;
}

// The text without its ASCII blanks, for comparing what was drawn with what was given.
inline std::string Solid(std::string_view gbk) {
    std::string solid;
    for (const char c : gbk) {
        if (c != ' ') solid.push_back(c);
    }
    return solid;
}

inline std::int32_t Clamp(std::int64_t value) {
    return static_cast<std::int32_t>(
        std::min<std::int64_t>(value, std::numeric_limits<std::int32_t>::max()));
}

// A single byte is `points` px wide and a two-byte character 2 x points; `tracking` px come
// between two characters of one text, making a line wider than its characters add up to.
// Every text is 2 x points high.
struct Metric {
    std::int32_t tracking = 0;

    std::int64_t Width(std::int32_t points, std::string_view gbk) const {
        const std::vector<std::string_view> chars = Chars(gbk);
        std::int64_t width = 0;
        for (const std::string_view c : chars) width += std::int64_t{points} * std::ssize(c);
        if (chars.size() > 1) width += std::int64_t{tracking} * std::ssize(chars) - tracking;
        return width;
    }
    static std::int64_t Height(std::int32_t points) { return 2 * std::int64_t{points}; }
};

class FakeMeasure : public TextMeasure {
public:
    explicit FakeMeasure(Metric metric = {}) : metric_(metric) {}
    std::int32_t Width(std::int32_t points, std::string_view gbk) const override {
        return Clamp(metric_.Width(points, gbk));
    }
    std::int32_t Height(std::int32_t points, std::string_view) const override {
        return Clamp(Metric::Height(points));
    }

private:
    Metric metric_;
};

struct Drawn {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::string text;
    std::int32_t points = 0;
    std::int64_t width = 0;  // by the canvas's metric
    bool operator==(const Drawn&) const = default;
};

// A canvas with the Metric that records its text and font calls; it can be told to fail.
class RecordingCanvas : public TCanvas {
public:
    explicit RecordingCanvas(std::int32_t points = 12, Metric metric = {})
        : metric_(metric), points_(points) {}

    std::vector<Drawn> drawn;
    std::vector<std::int32_t> sizeCalls;
    std::int64_t measuredBytes = 0;           // given to TextWidth, all calls together
    int otherCalls = 0;                       // drawing that is not text, font names
    bool failTextOut = false;                 // TextOut throws
    std::optional<std::int32_t> failWidthAt;  // TextWidth throws at this size

    std::int64_t Width(std::string_view gbk) const { return metric_.Width(points_, gbk); }

    void MoveTo(std::int32_t, std::int32_t) override { ++otherCalls; }
    void LineTo(std::int32_t, std::int32_t) override { ++otherCalls; }
    std::int32_t GetPenWidth() const override { return 1; }
    void SetPenWidth(std::int32_t) override { ++otherCalls; }
    TColor GetPenColor() const override { return 0; }
    void SetPenColor(TColor) override { ++otherCalls; }
    void SetFontName(std::string_view) override { ++otherCalls; }
    std::int32_t GetFontSize() const override { return points_; }
    void SetFontSize(std::int32_t points) override {
        sizeCalls.push_back(points);
        points_ = points;
    }
    void TextOut(std::int32_t x, std::int32_t y, std::string_view gbk) override {
        if (failTextOut) throw std::runtime_error("TextOut failed");
        drawn.push_back({x, y, std::string(gbk), points_, Width(gbk)});
    }
    std::int32_t TextWidth(std::string_view gbk) override {
        if (failWidthAt == points_) throw std::runtime_error("TextWidth failed");
        measuredBytes += std::ssize(gbk);
        return Clamp(Width(gbk));
    }
    std::int32_t TextHeight(std::string_view) override { return Clamp(Metric::Height(points_)); }
    void Rectangle(std::int32_t, std::int32_t, std::int32_t, std::int32_t) override {
        ++otherCalls;
    }
    void StretchDraw(const TRect&, const TBitmap&) override { ++otherCalls; }
    void ClipRect(const TRect&) override { ++otherCalls; }
    void NoClip() override { ++otherCalls; }

private:
    Metric metric_;
    std::int32_t points_;
};

// A copy of the text in a buffer of exactly its size, so a read past its end is caught by
// the address sanitizer rather than landing on a string's terminating zero.
class ExactBuffer {
public:
    explicit ExactBuffer(std::string_view text) : bytes_(text.begin(), text.end()) {}
    std::string_view View() const { return {bytes_.data(), bytes_.size()}; }

private:
    std::vector<char> bytes_;
};

}  // namespace qelprt::diag::doubles
