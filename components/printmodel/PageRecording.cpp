/*
 * Turns drawing calls into closures that a page keeps in call order and replays later on a real
 * canvas. Pen and font settings also go at once to the measuring canvas, so that texts are
 * measured with the values being recorded. The pen position and clip are kept here instead, and
 * the next Start replays them. The closures hold values and never the recorder, because they may
 * run on another thread after it has moved on.
 */
#include "printmodel/PageRecording.h"

#include <memory>
#include <utility>

namespace qelprt {

// An exception from a step ends the replay, leaving the later steps undrawn.
void PageRecording::DrawOn(CairoCanvas& canvas) const {
    for (const Step& step : steps_) step(canvas);
}

// page is held by pointer, so it must stay in place until Stop or the next Start.
void RecordingCanvas::Start(PageRecording& page) {
    page_ = &page;
    // A canvas bound to a new page keeps its pen, font and pen position; so does this one.
    Record([width = measure_.GetPenWidth(), color = measure_.GetPenColor(), name = fontName_,
            points = measure_.GetFontSize(), x = x_, y = y_, clip = clip_](CairoCanvas& c) {
        c.SetPenWidth(width);
        c.SetPenColor(color);
        c.SetFontName(name);
        c.SetFontSize(points);
        c.MoveTo(x, y);
        // The else matters: a worker's canvas draws page after page and could still have an
        // earlier page's clip.
        if (clip)
            c.ClipRect(*clip);
        else
            c.NoClip();
    });
}

// The position is kept even with no page open, for the next Start.
void RecordingCanvas::MoveTo(std::int32_t x, std::int32_t y) {
    x_ = x;
    y_ = y;
    Record([x, y](CairoCanvas& c) { c.MoveTo(x, y); });
}

void RecordingCanvas::LineTo(std::int32_t x, std::int32_t y) {
    x_ = x;
    y_ = y;
    Record([x, y](CairoCanvas& c) { c.LineTo(x, y); });
}

void RecordingCanvas::SetPenWidth(std::int32_t pixels) {
    measure_.SetPenWidth(pixels);
    Record([pixels](CairoCanvas& c) { c.SetPenWidth(pixels); });
}

void RecordingCanvas::SetPenColor(TColor color) {
    measure_.SetPenColor(color);
    Record([color](CairoCanvas& c) { c.SetPenColor(color); });
}

// If measure_ throws, fontName_ keeps the previous name and nothing is recorded.
void RecordingCanvas::SetFontName(std::string_view gbkName) {
    measure_.SetFontName(gbkName);
    fontName_.assign(gbkName);
    Record([name = fontName_](CairoCanvas& c) { c.SetFontName(name); });
}

void RecordingCanvas::SetFontSize(std::int32_t points) {
    measure_.SetFontSize(points);
    Record([points](CairoCanvas& c) { c.SetFontSize(points); });
}

// The text is copied because the caller's bytes may be gone at replay.
void RecordingCanvas::TextOut(std::int32_t x, std::int32_t y, std::string_view gbk) {
    Record([x, y, text = std::string(gbk)](CairoCanvas& c) { c.TextOut(x, y, text); });
}

void RecordingCanvas::Rectangle(std::int32_t left, std::int32_t top, std::int32_t right,
                                std::int32_t bottom) {
    Record([=](CairoCanvas& c) { c.Rectangle(left, top, right, bottom); });
}

void RecordingCanvas::ClipRect(const TRect& clip) {
    clip_ = clip;
    Record([clip](CairoCanvas& c) { c.ClipRect(clip); });
}

void RecordingCanvas::NoClip() {
    clip_.reset();
    Record([](CairoCanvas& c) { c.NoClip(); });
}

void RecordingCanvas::StretchDraw(const TRect& dest, const TBitmap& bitmap) {
    // Drawn on the scratch surface too, so that a picture the canvas refuses is refused now,
    // where the report can tell which one it was.
    measure_.StretchDraw(dest, bitmap);
    // std::function may copy its closure; through the shared pointer such copies share one
    // picture.
    Record([dest, picture = std::make_shared<const TBitmap>(bitmap)](CairoCanvas& c) {
        c.StretchDraw(dest, *picture);
    });
}

}  // namespace qelprt
