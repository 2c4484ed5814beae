#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <string>
#include <string_view>

#include "draw/Prt_Draw.h"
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

struct Row {
    std::string_view field;  // what the row shows, as its warnings name it
    std::string text;
};

struct TwoRowColumn {
    float x;
    Row first;
    Row second;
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
        {15.0f,
         {IdField, GetIdLine()},
         {"INHOSPITAL_ID", Join({gbk::kCompactInpatientLabel, Text(Info.INHOSPITAL_ID)})}},
        {50.0f,
         {"PATIENT_NAME", Join({gbk::kCompactNameLabel, Text(Info.PATIENT_NAME)})},
         {"BED_NO", Join({gbk::kCompactBedLabel, Text(Info.BED_NO)})}},
        {85.0f,
         {"AGE", Join({gbk::kCompactAgeLabel, Text(Info.AGE)})},
         {"SEX", Join({gbk::kCompactSexLabel, Text(Info.SEX)})}},
        {108.0f,
         {"DEPARTMENT", Join({gbk::kCompactDepartmentLabel, Text(Info.DEPARTMENT)})},
         {"HeartRate", Join({gbk::kCompactHeartRateLabel, Trim(Text(Ecg->HeartRate)), " bpm"})}},
        {145.0f,
         {"PAxis/QRSAxis/TAxis", Join({gbk::kCompactAxesLabel, Trim(axes)})},
         {"QT/QTc", Join({gbk::kCompactQTLabel, Trim(qt), " ms"})}},
        {190.0f,
         {"PRInterval", Join({gbk::kCompactPRLabel, Trim(Text(Ecg->PRInterval)), " ms"})},
         {"QRSDuration", Join({gbk::kCompactQRSLabel, Trim(Text(Ecg->QRSDuration)), " ms"})}},
    };
    // Each column's rows end before the next column, the last column's before the diagnosis.
    for (std::size_t c = 0; c < std::size(columns); ++c) {
        const TwoRowColumn& column = columns[c];
        const float nextX = c + 1 < std::size(columns) ? columns[c + 1].x : kDiagnosisLabelXMm;
        Model->SetY(S);
        page.Advance(kRowAdvanceMm);
        page.TextAt(FitToColumn(column.first.field, column.first.text, column.x, nextX), column.x);
        page.Advance(kRowAdvanceMm);
        page.TextAt(FitToColumn(column.second.field, column.second.text, column.x, nextX),
                    column.x);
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
    // text to fit it, runs its lines on when even the smallest size leaves lines out, and ends
    // it with "…" when that is not enough either.
    DrawDiagnosisIn(Model->MmRect(kDiagnosisLeftMm, S + kRowAdvanceMm, kDiagnosisRightMm, waveTop));
    Model->SetY(waveTop);
    SetLandscapeWaveArea(kWaveHeightMm);

    page.Advance(kRowAdvanceMm);
    Model->SetFontSize(kNotePoints);
    Model->SetFontName(gbk::kHei);
    page.TextAt(WaveNote(), page.MmX(WaveRect.left));
    Model->SetAlignment(kAlignLeft);
}

}  // namespace qelprt
