// The diagnosis layout over a fake text metric. The input's first 13 bytes choose the box, the
// starting size and the metric; the rest is the GBK text. Every line fits the box, no more
// lines than the box holds, the size stays in its range, and when nothing was cut every
// character of the text is on a line.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

#include "FuzzSupport.h"
#include "diagnose/DiagnoseLayout.h"

namespace {

using qelprt::fuzz::Check;
namespace diag = qelprt::diag;

std::int32_t Clamp(std::int64_t v) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(
        v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

bool IsLetter(unsigned char b) { return (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z'); }

// Half-ems: 1 a byte below 0x80, 2 for every other character. `style` adds what real fonts do
// to a whole line: a fixed overhang, or kerning that narrows pairs of letters.
class FakeMeasure : public diag::TextMeasure {
public:
    explicit FakeMeasure(std::uint8_t style) : style_(style % 3) {}

    std::int32_t Width(std::int32_t points, std::string_view gbk) const override {
        std::int64_t halfEms = 0, pairs = 0;
        for (std::size_t i = 0; i < gbk.size();) {
            const std::size_t n = diag::GbkCharLength(gbk, i);
            const auto b = static_cast<unsigned char>(gbk[i]);
            halfEms += b < 0x80 ? 1 : 2;
            if (n == 1 && i > 0 && IsLetter(b) && IsLetter(static_cast<unsigned char>(gbk[i - 1])))
                ++pairs;
            i += n;
        }
        std::int64_t width = halfEms * points / 2;
        if (style_ == 1 && !gbk.empty()) width += points / 3 + 1;
        if (style_ == 2) width -= pairs * points / 8;
        return Clamp(width);
    }
    std::int32_t Height(std::int32_t points, std::string_view) const override {
        return Clamp(static_cast<std::int64_t>(points) * 4 / 3);
    }

private:
    std::uint8_t style_;
};

template <class T>
T Take(const std::uint8_t*& data, std::size_t& size) {
    T value{};
    const std::size_t n = std::min(sizeof value, size);
    std::memcpy(&value, data, n);
    data += n;
    size -= n;
    return value;
}

// The characters a layout must show: line breaks and blanks left out, a control character is a
// blank, a lead byte without its trail is a '?'.
std::string Solid(std::string_view gbk, bool asLaidOut) {
    std::string out;
    for (std::size_t i = 0; i < gbk.size();) {
        const std::size_t n = diag::GbkCharLength(gbk, i);
        const auto b = static_cast<unsigned char>(gbk[i]);
        if (n == 2) {
            if (gbk.substr(i, 2) != "\xA1\xA1") out.append(gbk.substr(i, 2));
        } else if (b > 0x20 && b != 0x7F) {
            out += !asLaidOut && b >= 0x81 && b <= 0xFE ? '?' : static_cast<char>(b);
        }
        i += n;
    }
    return out;
}

// `gbk` without its kJoiner characters, which a run-on layout puts between the text's lines.
std::string WithoutJoiners(std::string_view gbk) {
    std::string out;
    for (std::size_t i = 0; i < gbk.size();) {
        const std::size_t n = diag::GbkCharLength(gbk, i);
        if (gbk.substr(i, n) != diag::kJoiner) out.append(gbk.substr(i, n));
        i += n;
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto width = static_cast<std::int64_t>(Take<std::int32_t>(data, size));
    const auto height = static_cast<std::int64_t>(Take<std::int32_t>(data, size));
    // Mostly sizes a page uses; now and then an absurd one.
    std::int32_t points = Take<std::int32_t>(data, size);
    if ((points & 0x40000000) == 0) points = points % 40;
    const FakeMeasure measure(Take<std::uint8_t>(data, size));
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    const diag::DiagnosisLayout layout =
        diag::LayoutDiagnosis(measure, width, height, text, points);

    Check(layout.points <= points && layout.points >= std::min(diag::kMinimumPoints, points),
          "the size shrinks from the one given down to the minimum at most");
    if (width <= 0 || height <= 0) {
        Check(layout.lines.empty(), "an empty box gets no lines");
        return 0;
    }
    if (!layout.lines.empty()) {
        Check(layout.lineHeight >= 1, "lines advance");
        Check(static_cast<std::int64_t>(layout.lines.size()) <= height / layout.lineHeight,
              "no more lines than the box holds");
    }
    std::string shown;
    for (const std::string& line : layout.lines) {
        Check(measure.Width(layout.points, line) <= width, "every line fits the box");
        shown += Solid(line, true);
    }
    if (!layout.cut)
        Check(layout.joined ? WithoutJoiners(shown) == WithoutJoiners(Solid(text, false))
                            : shown == Solid(text, false),
              "nothing is lost unless cut");
    return 0;
}
