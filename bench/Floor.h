// The floor: a report's drawing operations, read from its trace once, replayed straight onto a
// bare Cairo surface with nothing of the library in between. What it draws:
//   - each run of LineTo as one path, stroked when the pen changes or something else is drawn
//     (the canvas's rule), same widths, colours, caps, joins and half-pixel offsets;
//   - TextOut, TextOutMm, DrawTextRect and the page footers with one Pango layout per font;
//   - Rectangle, DrawSeparator, and DrawGrid's lines every millimetre as the trace's box implies
//     them (minor 1 px, major 2 px at 300 dpi, minor lines first);
//   - pages of the trace's sizes: PDF pages in one stream, one SVG or PNG surface per page, the
//     vector pages with the models' tolerance (qelprt::kVectorTolerance), which costs less and
//     writes the same bytes.
// What it leaves out: every measurement the library makes (TextWidth, TextHeight, MmRect,
// GetScale...), the settings, the host records, the font set-up (one Pango font map for the
// whole process, made before the clock starts) and writing files. Positions are the trace's, so
// texts sit where the trace model's fixed metrics put them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qelbench {

enum class FloorSurface { Pdf, Svg, Png };

enum class FloorKind : std::uint8_t {
    BeginPage,  // a: landscape
    EndPage,    // text: footer, family: its font
    Font,       // family, a: points
    Align,      // a
    Grid,       // m: left, top, right, bottom mm
    Separator,  // a: y px
    TextMm,     // a: x px, b: y px, text
    Text,       // a, b, text
    TextRect,   // a..d: left, top, right, bottom px, text
    PenWidth,   // a
    PenColor,   // a
    MoveTo,     // a, b
    LineTo,     // a, b
    Rect,       // a..d
};

// One drawing operation, its numbers already in device pixels where the trace gave millimetres.
struct FloorOp {
    explicit FloorOp(FloorKind k) : kind(k) {}
    FloorKind kind;
    std::int32_t a = 0, b = 0, c = 0, d = 0;
    double m[4] = {0, 0, 0, 0};
    std::string text;
    std::string family;
};

class Floor {
public:
    // Parses the trace's JSON lines.
    explicit Floor(std::string_view traceText);
    ~Floor();
    Floor(Floor&&) noexcept;
    Floor& operator=(Floor&&) noexcept;

    // Draws every page at 300 dpi and returns the files (PDF: one; SVG: one per page; PNG: one
    // per page when encode, else none). Throws std::runtime_error when Cairo fails.
    std::vector<std::string> Replay(FloorSurface surface, bool encode = false) const;

    const std::vector<FloorOp>& Ops() const { return ops_; }
    std::size_t PageCount() const { return pages_; }

private:
    std::vector<FloorOp> ops_;
    std::size_t pages_ = 0;
};

}  // namespace qelbench
