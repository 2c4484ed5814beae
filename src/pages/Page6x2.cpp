#include <cstdint>

#include "job/TQelPrtDllClass.h"
#include "pages/PageWriter.h"
#include "text/Rounding.h"

namespace qelprt {
namespace {

constexpr std::int32_t kNoRhythmLead = 12;
constexpr std::int32_t kWaveWidthMm = 250;
constexpr std::int32_t kWaveHeightMm = 132;
constexpr float kRhythmSeconds = 10.0f;
constexpr float kStripSeconds = 5.0f;

}  // namespace

// Six rows of two leads, limb leads left and chest leads right, each row ten continuous seconds,
// and below them a ten-second rhythm strip unless RhythmLead is 12. A rhythm lead without a name
// keeps the seven-row layout and draws no rhythm strip.
void TQelPrtDllClass::DrawPage6x2() {
    DrawLandscapeHeader();
    PageWriter page(*Model);
    TracePen pen(Model->GetCanvas(), WaveLineWidth);
    WaveClip clip(Model->GetCanvas(), StripArea());
    const std::int32_t D = Ecg->RhythmLead == kNoRhythmLead ? 12 : 14;
    const float X0 = page.MmX(WaveRect.left);
    const float Y0 = page.MmY(WaveRect.top);

    if (D == 14) {
        const float Y = ToSingle(Y0 + static_cast<double>((D - 1) * kWaveHeightMm) / D);
        DrawStripThenPulse(Ecg->RhythmLead, X0, Y, 0.0f, kRhythmSeconds);
    }
    for (std::int32_t i = 0; i < 12; ++i) {
        const std::int32_t c = i / 6;
        const std::int32_t r = i % 6;
        const float X = ToSingle(X0 + c * kWaveWidthMm / 2.0);
        const float Y = ToSingle(Y0 + static_cast<double>((2 * r + 1) * kWaveHeightMm) / D);
        DrawRowStart(c == 0, HoldsLead(r) || HoldsLead(r + 6), X, Y);
        DrawLeadStrip(i, X, Y, ToSingle(c * 5.0), kStripSeconds);
    }
}

}  // namespace qelprt
