#include "job/TQelPrtDllClass.h"
#include "text/Rounding.h"

namespace qelprt {
namespace {

constexpr std::int32_t kRateWhenZero = 250;  // as the trace of the beat is drawn

}  // namespace

// Five vertical marks across an average beat, each at the x the trace gives its sample, gain / 5
// mm above and below the baseline.
void TQelPrtDllClass::DrawBeatMarkers(std::int32_t penWidth, TColor penColor, float X0, float Y0,
                                      float pixelsPerMmX, float pixelsPerMmY, float speed,
                                      float gain, TCanvas& canvas,
                                      const std::array<std::uint16_t, 5>& marks) {
    canvas.SetPenWidth(penWidth);
    const float x0 = ToSingle(static_cast<double>(X0) * pixelsPerMmX);
    const float y0 = ToSingle(static_cast<double>(Y0) * pixelsPerMmY);
    const float h = ToSingle(static_cast<double>(gain) * pixelsPerMmY / 5.0);
    const double rate = Ecg->SampleRate == 0 ? kRateWhenZero : Ecg->SampleRate;
    for (std::uint16_t m : marks) {
        canvas.SetPenColor(penColor);
        const float dx = ToSingle(m / rate * speed * pixelsPerMmX);
        const std::int32_t x = Nearest(static_cast<double>(x0) + dx);
        canvas.MoveTo(x, Nearest(static_cast<double>(y0) - h));
        canvas.LineTo(x, Nearest(static_cast<double>(y0) + h));
    }
}

}  // namespace qelprt
