/*
 * Draws and composes the pieces the page layouts have in common: the title, the note and
 * confirmation texts, the landscape wave area with its grid, and the start of each strip.
 * WaveRect, in canvas pixels, links them: SetLandscapeWaveArea fills it, and the grid, the note's
 * room and the clip area are read from it, so a page must set its wave area before using those.
 * Positions passed as floats are millimetres; the picture's corner is in pixels.
 */
#include <string>

#include "draw/LeadNames.h"
#include "draw/Picture.h"
#include "draw/Prt_Draw.h"
#include "host/BitmapFile.h"
#include "host/HostText.h"
#include "job/TQelPrtDllClass.h"
#include "pages/PageWriter.h"
#include "text/Decimal.h"
#include "text/GbkLiterals.h"
#include "text/TextRules.h"

namespace qelprt {
namespace {

constexpr float kTitleAdvanceMm = 2.0f;
constexpr std::int32_t kTitlePoints = 12;
constexpr std::uint8_t kAlignLeft = 0;
constexpr std::uint8_t kAlignCentred = 2;
constexpr float kConfirmerWidthMm = 24.0f;
constexpr double kPictureWidthMm = 24.0;
constexpr double kPictureHeightMm = 18.0;
constexpr float kPulseWidthMm = 6.0f;
constexpr float kTickHalfMm = 3.0f;
constexpr std::int32_t kLandscapeWaveWidthMm = 250;

}  // namespace

// Leaves the title's font, size and centred alignment set on the model, so a caller must choose
// its own before writing further text.
void TQelPrtDllClass::DrawReportTitle() {
    PageWriter page(*Model);
    page.Advance(kTitleAdvanceMm);
    Model->SetAlignment(kAlignCentred);
    Model->SetFontSize(kTitlePoints);
    Model->SetFontName(gbk::kHei);
    page.TextAt(std::string(Text(Info.HOSPITAL_NAME)) + std::string(gbk::kTitleSuffix), 0);
    page.Advance(kTitleAdvanceMm);
    (void)kAlignLeft;
}

std::string TQelPrtDllClass::SpeedGainNote() const {
    // A Gain of 15 is noted as the pair 10.0/5.0; other gains print as they are, 20 giving "20.0
    // mm/mV".
    if (Ecg->Gain == 15) return "25.0 mm/s 10.0/5.0 mm/mV";
    return "25.0 mm/s " + FormatInteger(Ecg->Gain) + ".0 mm/mV";
}

std::string TQelPrtDllClass::WaveNote() {
    const std::string note = SpeedGainNote();
    if (FilterNote.empty()) return note;
    PageWriter page(*Model);
    const float room = page.MmX(WaveRect.right) - page.MmX(WaveRect.left);
    return FitToRoom("FilterNote", note + "  " + FilterNote, room);
}

std::string TQelPrtDllClass::PWaveWidth() const {
    // Both marks unset: the host found no P wave, and a width of 0 would claim one.
    if (Ecg->POn == 0 && Ecg->POff == 0) return {};
    // Each step between the marks counts as 2 ms: POn 100 and POff 150 give 100.
    return FormatInteger((static_cast<long long>(Ecg->POff) - Ecg->POn) * 2);
}

// Spaces widen a short or empty name to at least 24 mm, which keeps the time label in place; a
// longer name pushes it right.
std::string TQelPrtDllClass::ConfirmationLine(std::string_view saverLabel) {
    std::string name(Text(Info.CONFIRMER));
    while (Model->TextWidthMm(name) < kConfirmerWidthMm) name += ' ';
    std::string line(gbk::kConfirmerLabel);
    line += name;
    line += gbk::kConfirmTimeLabel;
    line += Text(Info.CONFIRM_TIME);
    line += saverLabel;
    line += Text(Info.SAVER);
    return line;
}

// On the canvas, which draws in the model's font.
float TQelPrtDllClass::WidthMm(std::string_view gbk) {
    return ToSingle(Model->GetCanvas().TextWidth(gbk) / Model->GetScale().PixelsPerMmX);
}

void TQelPrtDllClass::DrawWaveAreaGrid() {
    PageWriter page(*Model);
    Model->DrawGrid(page.MmX(WaveRect.left), page.MmY(WaveRect.top), page.MmX(WaveRect.right),
                    page.MmY(WaveRect.bottom));
}

// The area starts at the model's current Y, so that must be set first. On a 297 mm page the 47 mm
// left over are halved into margins of about 23.5 mm.
void TQelPrtDllClass::SetLandscapeWaveArea(double heightMm) {
    PageWriter page(*Model);
    const std::int32_t W = Model->GetPageWidthMm();
    const std::int32_t margin = page.PX(static_cast<double>(W - kLandscapeWaveWidthMm)) / 2;
    const double top = Model->GetY();
    WaveRect = TRect{margin, page.PY(top), page.PX(kLandscapeWaveWidthMm) + margin,
                     page.PY(top + heightMm)};
    DrawWaveAreaGrid();
}

void TQelPrtDllClass::ClearNoneImpression() {
    if (Trim(Text(Info.CLINIC_IMPRESSION)) == gbk::kNone)
        Info.SetText(&TestInfo::CLINIC_IMPRESSION, {});
}

void TQelPrtDllClass::DrawPictureFile(std::int32_t left, std::int32_t top) {
    std::string_view file = Text(Info.PICTURE_FILE);
    if (file.empty()) return;
    const TBitmap bitmap = LoadBitmapFile(file);
    if (bitmap.Height > 0 || bitmap.Width > 0) {
        PageWriter page(*Model);
        DrawPicture(&bitmap, left, top, page.PX(kPictureWidthMm), page.PY(kPictureHeightMm),
                    &Model->GetCanvas());
    }
}

// Reaches 6 mm left of the waves, where the first column's pulses stand; clipping to WaveRect
// itself would cut them off.
TRect TQelPrtDllClass::StripArea() {
    PageWriter page(*Model);
    return {WaveRect.left - page.PX(kPulseWidthMm), WaveRect.top, WaveRect.right, WaveRect.bottom};
}

void TQelPrtDllClass::DrawStripThenPulse(std::int32_t lead, float X, float Y, float offset,
                                         float duration) {
    if (!IsLeadIndex(lead)) return;
    DrawLeadStrip(lead, X, Y, offset, duration);
    // A valid lead that the recording does not hold gets no pulse.
    if (!HoldsLead(lead)) return;
    const TPrintScale scale = Model->GetScale();
    DrawCalibration(LeadGain(Ecg->Gain, lead), Model->GetCanvas(), X - kPulseWidthMm, Y,
                    ToSingle(scale.PixelsPerMmX), ToSingle(scale.PixelsPerMmY));
}

// The first column gets the row's pulse if any of its leads is held. Later columns get a tick 3 mm
// either side of the baseline, whatever rowHeld says: Y = 50 runs from 47 to 53 mm.
void TQelPrtDllClass::DrawRowStart(bool firstColumn, bool rowHeld, float X, float Y) {
    const TPrintScale scale = Model->GetScale();
    TCanvas& canvas = Model->GetCanvas();
    if (firstColumn) {
        if (!rowHeld) return;
        DrawCalibration(Ecg->Gain, canvas, X - kPulseWidthMm, Y, ToSingle(scale.PixelsPerMmX),
                        ToSingle(scale.PixelsPerMmY));
        return;
    }
    const std::int32_t x = Nearest(X * scale.PixelsPerMmX);
    canvas.MoveTo(x, Nearest((Y - kTickHalfMm) * scale.PixelsPerMmY));
    canvas.LineTo(x, Nearest((Y + kTickHalfMm) * scale.PixelsPerMmY));
}

}  // namespace qelprt
