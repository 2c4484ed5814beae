#include <cstdint>

#include "job/TQelPrtDllClass.h"
#include "pages/PageWriter.h"
#include "text/Rounding.h"

namespace qelprt {
namespace {

constexpr std::int32_t kWaveHeightMm = 168;
constexpr float kStripSeconds = 10.0f;

}  // namespace

// The twelve leads one below the other, each the same ten seconds, in rows of 14 mm with the
// baseline in the middle; the pulse of each lead's gain follows its strip.
void TQelPrtDllClass::DrawPage12x1Landscape() {
    DrawCompactHeader();
    TracePen pen(Model->GetCanvas(), WaveLineWidth);
    WaveClip clip(Model->GetCanvas(), StripArea());
    for (std::int32_t i = 0; i < 12; ++i) {
        const TPrintScale scale = Model->GetScale();
        const float X = ToSingle(WaveRect.left / scale.PixelsPerMmX);
        const float Y = ToSingle(WaveRect.top / scale.PixelsPerMmY +
                                 static_cast<double>((2 * i + 1) * kWaveHeightMm) / 24.0);
        DrawStripThenPulse(i, X, Y, 0.0f, kStripSeconds);
    }
}

}  // namespace qelprt
