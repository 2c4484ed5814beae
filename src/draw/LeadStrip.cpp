#include "draw/LeadNames.h"
#include "draw/Prt_Draw.h"
#include "draw/StripSamples.h"
#include "job/TQelPrtDllClass.h"
#include "text/Rounding.h"

namespace qelprt {
namespace {

constexpr float kPaperSpeed = 25.0f;  // mm/s
constexpr float kNameRightMm = 1.0f;
constexpr float kNameBelowMm = 2.0f;

}  // namespace

// A lead without a name has no buffer the host promised, so it draws nothing at all; a lead
// without an entry or samples gets its name and no trace.
void TQelPrtDllClass::DrawLeadStrip(std::int32_t lead, float X, float Y, float offset,
                                    float duration) {
    if (!IsLeadIndex(lead)) return;
    const SampleRun run = StripSamples(
        LeadEntry(lead), static_cast<double>(Ecg->StartTime) + offset, Ecg->SampleRate, duration);
    const TPrintScale scale = Model->GetScale();
    DrawTrace(Ecg->SampleRate, run.samples, run.count, X, Y, ToSingle(scale.PixelsPerMmX),
              ToSingle(scale.PixelsPerMmY), kPaperSpeed,
              static_cast<float>(LeadGain(Ecg->Gain, lead)), static_cast<float>(Ecg->UnitsPerMv),
              Model->GetCanvas());
    Model->TextOutMm(LeadNames[lead], X + kNameRightMm, Y + kNameBelowMm);
}

}  // namespace qelprt
