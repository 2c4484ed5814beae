#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <string>
#include <string_view>

#include "draw/Prt_Draw.h"
#include "host/Diagnose.h"
#include "host/HostText.h"
#include "job/TQelPrtDllClass.h"
#include "pages/PageWriter.h"
#include "text/GbkLiterals.h"
#include "text/TextRules.h"

namespace qelprt {
namespace {

constexpr std::int32_t kTextPoints = 8;
constexpr std::int32_t kNotePoints = 7;
constexpr std::uint8_t kAlignLeft = 0;
constexpr float kRowAdvanceMm = 1.0f;
constexpr double kWaveHeightMm = 168.0;
constexpr float kDiagnosisLabelXMm = 225.0f;
constexpr float kDiagnosisLeftMm = 235.0f;
constexpr float kDiagnosisRightMm = 275.0f;
// The twelve rows of the page below are 14 mm high, lead I's baseline in the middle of the first.
constexpr float kFirstBaselineMm = static_cast<float>(kWaveHeightMm / 24.0);
// Room the speed and gain note needs below the wave area.
constexpr double kNoteBelowWaveAreaMm = 7.0;

struct TwoRowColumn {
    float x;
    std::string first;
    std::string second;
};

}  // namespace

// Title, six columns of two rows with the diagnosis box at their right, the 250 x 168 mm wave
// area with its grid and the speed and gain note under it. Measurement values are trimmed at their
// outer ends; patient fields are printed as they come.
void TQelPrtDllClass::DrawCompactHeader() {
    PageWriter page(*Model);
    DrawReportTitle();
    Model->SetFontSize(kTextPoints);
    Model->SetFontName(gbk::kSong);
    Model->SetAlignment(kAlignLeft);
    const float S = Model->GetY();

    page.Advance(kRowAdvanceMm);
    page.TextAt(gbk::kDiagnosisLabel, kDiagnosisLabelXMm);

    const std::string axes =
        Join({Text(Ecg->PAxis), "/", Text(Ecg->QRSAxis), "/", Text(Ecg->TAxis)});
    const std::string qt = Join({Text(Ecg->QT), "/", Text(Ecg->QTc)});
    const TwoRowColumn columns[] = {
        {15.0f, GetIdLine(), Join({gbk::kCompactInpatientLabel, Text(Info.INHOSPITAL_ID)})},
        {50.0f, Join({gbk::kCompactNameLabel, Text(Info.PATIENT_NAME)}),
         Join({gbk::kCompactBedLabel, Text(Info.BED_NO)})},
        {85.0f, Join({gbk::kCompactAgeLabel, Text(Info.AGE)}),
         Join({gbk::kCompactSexLabel, Text(Info.SEX)})},
        {108.0f, Join({gbk::kCompactDepartmentLabel, Text(Info.DEPARTMENT)}),
         Join({gbk::kCompactHeartRateLabel, Trim(Text(Ecg->HeartRate)), " bpm"})},
        {145.0f, Join({gbk::kCompactAxesLabel, Trim(axes)}),
         Join({gbk::kCompactQTLabel, Trim(qt), " ms"})},
        {190.0f, Join({gbk::kCompactPRLabel, Trim(Text(Ecg->PRInterval)), " ms"}),
         Join({gbk::kCompactQRSLabel, Trim(Text(Ecg->QRSDuration)), " ms"})},
    };
    // Each column's rows end before the next column, the last column's before the diagnosis.
    for (std::size_t c = 0; c < std::size(columns); ++c) {
        const TwoRowColumn& column = columns[c];
        const float nextX = c + 1 < std::size(columns) ? columns[c + 1].x : kDiagnosisLabelXMm;
        Model->SetY(S);
        page.Advance(kRowAdvanceMm);
        page.TextAt(FitToColumn(column.first, column.x, nextX), column.x);
        page.Advance(kRowAdvanceMm);
        page.TextAt(FitToColumn(column.second, column.x, nextX), column.x);
    }
    // Lead I's pulse stands on the first baseline, 7 mm below the wave area's top. A pulse taller
    // than those 7 mm and the 1 mm after the rows would rise into the second row: the wave area
    // then starts lower, by what the pulse needs, as far as the page leaves room for the wave
    // area and the note below it.
    const std::int32_t H = Model->GetPageHeightMm();
    const float rowsEnd = Model->GetY();
    const float pulseAboveArea =
        static_cast<float>(std::min<std::int64_t>(LeadGain(Ecg->Gain, 0), H)) - kFirstBaselineMm;
    const float lowestTop = static_cast<float>(H - kWaveHeightMm - kNoteBelowWaveAreaMm);
    const float waveTop =
        rowsEnd + std::max(kRowAdvanceMm, std::min(pulseAboveArea, lowestTop - rowsEnd));

    // The diagnosis box beside the rows ends where the wave area begins; the renderer shrinks the
    // text to fit it, and ends it with "…" when even the smallest size leaves lines out.
    const TRect diagnosisBox =
        Model->MmRect(kDiagnosisLeftMm, S + kRowAdvanceMm, kDiagnosisRightMm, waveTop);
    DrawDiagnose(Model->GetCanvas(), diagnosisBox, Text(Info.DIAGNOSIS), "Diagnose");
    Model->SetY(waveTop);
    SetLandscapeWaveArea(kWaveHeightMm);

    page.Advance(kRowAdvanceMm);
    Model->SetFontSize(kNotePoints);
    Model->SetFontName(gbk::kHei);
    page.TextAt(SpeedGainNote(), page.MmX(WaveRect.left));
    Model->SetAlignment(kAlignLeft);
}

}  // namespace qelprt
