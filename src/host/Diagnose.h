// The diagnosis renderer: draws the report's diagnosis text into a box of the page.
#pragma once

#include <string_view>

#include "host/Export.h"
#include "host/TCanvas.h"

// Draws `gbk` (GBK, may be empty) inside `rect` (device pixels) on the canvas, in the canvas's
// current font. `name` selects the renderer's style; the report always passes "Diagnose".
// The canvas's font is the same afterwards as before.
QEL_EXPORT void DrawDiagnose(qelprt::TCanvas& canvas, const qelprt::TRect& rect,
                             std::string_view gbk, std::string_view name);
