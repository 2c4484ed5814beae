// A trace's lines put straight onto a Cairo context, as the canvas drew them before it left
// segments out: every LineTo a cairo_line_to, each run of them one path, stroked when the pen
// changes or something else is drawn, with the canvas's widths, colours, butt caps, round
// joins and half-pixel offsets. The floor draws its lines with it; the check compares the
// canvas against it.
#pragma once

#include <cairo.h>

#include <algorithm>
#include <cstdint>

#include "Floor.h"

namespace qelbench {

// A colour of the trace (0x00BBGGRR) as the Cairo source.
inline void SetColor(cairo_t* cr, std::uint32_t c) {
    cairo_set_source_rgb(cr, (c & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0,
                         ((c >> 16) & 0xFF) / 255.0);
}

// The offset that puts a line of this width on the middle of pixels.
inline double PenOffset(int width) { return std::max(width, 1) % 2 == 1 ? 0.5 : 0.0; }

class PlainLines {
public:
    PlainLines() = default;
    explicit PlainLines(cairo_t* cr) : cr_(cr) {}

    // A fresh page on cr: the pen back to 1 px black, nothing pending.
    void Begin(cairo_t* cr) { *this = PlainLines(cr); }

    // MoveTo, LineTo, PenWidth and PenColor; any other operation strokes what is pending.
    void Do(const FloorOp& op) {
        switch (op.kind) {
            case FloorKind::MoveTo:
                x_ = op.a;
                y_ = op.b;
                needMove_ = true;
                break;
            case FloorKind::LineTo: {
                const double o = PenOffset(width_);
                if (!pending_) {
                    cairo_new_path(cr_);
                    pending_ = true;
                    needMove_ = true;
                }
                if (needMove_) {
                    cairo_move_to(cr_, x_ + o, y_ + o);
                    needMove_ = false;
                }
                cairo_line_to(cr_, op.a + o, op.b + o);
                x_ = op.a;
                y_ = op.b;
                break;
            }
            case FloorKind::PenWidth:
                if (std::max(op.a, 1) != std::max(width_, 1)) Stroke();
                width_ = op.a;
                break;
            case FloorKind::PenColor:
                if ((static_cast<std::uint32_t>(op.a) & 0xFFFFFF) != (color_ & 0xFFFFFF)) Stroke();
                color_ = static_cast<std::uint32_t>(op.a);
                break;
            default:
                Stroke();
                break;
        }
    }

    void Stroke() {
        if (!pending_) return;
        pending_ = false;
        needMove_ = true;
        cairo_save(cr_);
        cairo_set_line_width(cr_, std::max(width_, 1));
        cairo_set_line_cap(cr_, CAIRO_LINE_CAP_BUTT);
        cairo_set_line_join(cr_, CAIRO_LINE_JOIN_ROUND);
        SetColor(cr_, color_);
        cairo_stroke(cr_);
        cairo_restore(cr_);
    }

    int Width() const { return width_; }
    std::uint32_t Color() const { return color_; }

private:
    cairo_t* cr_ = nullptr;
    int width_ = 1;
    std::uint32_t color_ = 0;
    bool pending_ = false;
    bool needMove_ = true;
    int x_ = 0, y_ = 0;
};

}  // namespace qelbench
