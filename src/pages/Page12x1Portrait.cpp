#include "job/TQelPrtDllClass.h"
#include "pages/PageWriter.h"

namespace qelprt {
namespace {

constexpr int kLeads = 12;
constexpr double kWaveHeightMm = 175;
constexpr float kStripSeconds = 7.6f;  // 190 mm at 25 mm/s

}  // namespace

// Twelve leads one below the other, each 7.6 s from the record's start time with its pulse,
// each baseline in the middle of its 175/12 mm row.
void TQelPrtDllClass::DrawPage12x1Portrait() {
    DrawPortraitHeader(true);
    TracePen pen(Model->GetCanvas(), WaveLineWidth);
    WaveClip clip(Model->GetCanvas(), StripArea());
    for (int i = 0; i < kLeads; ++i) {
        const float X = ToSingle(WaveRect.left / Model->GetScale().PixelsPerMmX);
        const float Y = ToSingle(WaveRect.top / Model->GetScale().PixelsPerMmY +
                                 (2 * i + 1) * kWaveHeightMm / 24);
        DrawStripThenPulse(i, X, Y, 0.0f, kStripSeconds);
    }
}

}  // namespace qelprt
