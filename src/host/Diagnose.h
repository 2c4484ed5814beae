// The diagnosis renderer: draws the report's diagnosis text into a box of the page.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "host/Export.h"
#include "host/TCanvas.h"

// Draws `gbk` (GBK, may be empty) inside `rect` (device pixels) on the canvas, in the canvas's
// current font. `name` selects the renderer's style; the report always passes "Diagnose".
// The canvas's font is the same afterwards as before.
QEL_EXPORT void DrawDiagnose(qelprt::TCanvas& canvas, const qelprt::TRect& rect,
                             std::string_view gbk, std::string_view name);

// What the renderer made of a text in its box.
struct TDiagnoseFit {
    std::int32_t GivenPoints = 0;  // the canvas's font size
    std::int32_t Points = 0;       // the size the text is drawn in, smaller when it had to shrink
    std::size_t KeptBytes = 0;     // bytes of the text, from its start, the box shows whole
    bool Joined = false;           // its lines run on, joined by "；", to fit
};

// DrawDiagnose, saying what it drew.
QEL_EXPORT TDiagnoseFit DrawDiagnoseFitted(qelprt::TCanvas& canvas, const qelprt::TRect& rect,
                                           std::string_view gbk, std::string_view name);
// What DrawDiagnose would draw of `gbk` in `rect` in the canvas's current font; draws nothing.
QEL_EXPORT TDiagnoseFit FitDiagnose(qelprt::TCanvas& canvas, const qelprt::TRect& rect,
                                    std::string_view gbk);
