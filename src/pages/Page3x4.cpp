#include <cstdint>
#include <initializer_list>

#include "job/TQelPrtDllClass.h"
#include "pages/PageWriter.h"
#include "text/Rounding.h"

namespace qelprt {
namespace {

constexpr std::int32_t kWaveWidthMm = 250;
constexpr std::int32_t kWaveHeightMm = 132;
constexpr float kRhythmSeconds = 10.0f;
constexpr float kStripSeconds = 2.5f;

// The twelve leads in three rows of four 2.5-second columns, a row being ten continuous seconds;
// the rows' baselines are the first three of `rowDivisor` / 2 rows of equal height.
void DrawGrid3x4(TQelPrtDllClass& job, float X0, float Y0, std::int32_t rowDivisor) {
    for (std::int32_t i = 0; i < 12; ++i) {
        const std::int32_t c = i / 3;
        const std::int32_t r = i % 3;
        const float X = ToSingle(X0 + c * kWaveWidthMm / 4.0);
        const float Y =
            ToSingle(Y0 + static_cast<double>((2 * r + 1) * kWaveHeightMm) / rowDivisor);
        const bool rowHeld = job.HoldsLead(r) || job.HoldsLead(r + 3) || job.HoldsLead(r + 6) ||
                             job.HoldsLead(r + 9);
        job.DrawRowStart(c == 0, rowHeld, X, Y);
        job.DrawLeadStrip(i, X, Y, ToSingle(c * 2.5), kStripSeconds);
    }
}

}  // namespace

// Rhythm strips of V1, II and V5 below the grid, 22 mm apart.
void TQelPrtDllClass::DrawPage3x4Rhythm3() {
    DrawLandscapeHeader();
    PageWriter page(*Model);
    TracePen pen(Model->GetCanvas(), WaveLineWidth);
    WaveClip clip(Model->GetCanvas(), StripArea());
    const float X0 = page.MmX(WaveRect.left);
    const float Y0 = page.MmY(WaveRect.top);

    float Y = ToSingle(Y0 + 77.0);
    for (std::int32_t lead : {6, 1, 10}) {
        DrawStripThenPulse(lead, X0, Y, 0.0f, kRhythmSeconds);
        Y = ToSingle(Y + 22.0);
    }
    DrawGrid3x4(*this, X0, Y0, 12);
}

// One rhythm strip of RhythmLead below the grid; 12 is lead V3R here, not "no strip". A lead
// without a name draws no rhythm strip.
void TQelPrtDllClass::DrawPage3x4Rhythm1() {
    DrawLandscapeHeader();
    PageWriter page(*Model);
    TracePen pen(Model->GetCanvas(), WaveLineWidth);
    WaveClip clip(Model->GetCanvas(), StripArea());
    const float X0 = page.MmX(WaveRect.left);
    const float Y0 = page.MmY(WaveRect.top);

    DrawStripThenPulse(Ecg->RhythmLead, X0, ToSingle(Y0 + 115.5), 0.0f, kRhythmSeconds);
    DrawGrid3x4(*this, X0, Y0, 8);
}

}  // namespace qelprt
