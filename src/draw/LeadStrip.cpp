#include "draw/LeadNames.h"
#include "draw/Prt_Draw.h"
#include "job/TQelPrtDllClass.h"
#include "text/Rounding.h"

namespace qelprt {
namespace {

constexpr float kPaperSpeed = 25.0f;  // mm/s
constexpr float kNameRightMm = 1.0f;
constexpr float kNameBelowMm = 2.0f;

}  // namespace

// A lead without a name has no buffer the host promised, so it draws nothing at all.
void TQelPrtDllClass::DrawLeadStrip(std::int32_t lead, float X, float Y, float offset,
                                    float duration) {
    if (!IsLeadIndex(lead)) return;
    const std::int32_t rate = Ecg->SampleRate;
    const std::int32_t start = Nearest((static_cast<double>(Ecg->StartTime) + offset) * rate);
    const std::int32_t count = Nearest(static_cast<double>(rate) * duration);
    const std::int16_t* samples = Ecg->Leads != nullptr && Ecg->Leads[lead].Samples != nullptr
                                      ? Ecg->Leads[lead].Samples + start
                                      : nullptr;
    const TPrintScale scale = Model->GetScale();
    DrawTrace(rate, samples, count, X, Y, ToSingle(scale.PixelsPerMmX),
              ToSingle(scale.PixelsPerMmY), kPaperSpeed,
              static_cast<float>(LeadGain(Ecg->Gain, lead)), static_cast<float>(Ecg->UnitsPerMv),
              Model->GetCanvas());
    Model->TextOutMm(LeadNames[lead], X + kNameRightMm, Y + kNameBelowMm);
}

}  // namespace qelprt
