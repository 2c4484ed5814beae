#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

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
constexpr std::int32_t kWaveWidthMm = 250;
constexpr double kWaveHeightMm = 168.0;
constexpr float kDiagnosisLabelXMm = 225.0f;
constexpr float kDiagnosisLeftMm = 235.0f;
constexpr float kDiagnosisRightMm = 275.0f;
constexpr std::int32_t kDiagnosisAboveBottomMm = 20;

std::string Cat(std::initializer_list<std::string_view> parts) {
    std::string out;
    for (std::string_view part : parts) out += part;
    return out;
}

struct TwoRowColumn {
    float x;
    std::string first;
    std::string second;
};

}  // namespace

// Title, the tall diagnosis box at the right, six columns of two rows, the 250 x 168 mm wave area
// with its grid and the speed and gain note under it. Measurement values are trimmed at their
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
    const std::int32_t H = Model->GetPageHeightMm();
    const TRect diagnosisBox = Model->MmRect(kDiagnosisLeftMm, S + kRowAdvanceMm, kDiagnosisRightMm,
                                             static_cast<float>(H - kDiagnosisAboveBottomMm));
    DrawDiagnose(Model->GetCanvas(), diagnosisBox, Text(Info.DIAGNOSIS), "Diagnose");

    const std::string axes =
        Cat({Text(Ecg->PAxis), "/", Text(Ecg->QRSAxis), "/", Text(Ecg->TAxis)});
    const std::string qt = Cat({Text(Ecg->QT), "/", Text(Ecg->QTc)});
    const TwoRowColumn columns[] = {
        {15.0f, GetIdLine(), Cat({gbk::kCompactInpatientLabel, Text(Info.INHOSPITAL_ID)})},
        {50.0f, Cat({gbk::kCompactNameLabel, Text(Info.PATIENT_NAME)}),
         Cat({gbk::kCompactBedLabel, Text(Info.BED_NO)})},
        {85.0f, Cat({gbk::kCompactAgeLabel, Text(Info.AGE)}),
         Cat({gbk::kCompactSexLabel, Text(Info.SEX)})},
        {108.0f, Cat({gbk::kCompactDepartmentLabel, Text(Info.DEPARTMENT)}),
         Cat({gbk::kCompactHeartRateLabel, Trim(Text(Ecg->HeartRate)), " bpm"})},
        {145.0f, Cat({gbk::kCompactAxesLabel, Trim(axes)}),
         Cat({gbk::kCompactQTLabel, Trim(qt), " ms"})},
        {190.0f, Cat({gbk::kCompactPRLabel, Trim(Text(Ecg->PRInterval)), " ms"}),
         Cat({gbk::kCompactQRSLabel, Trim(Text(Ecg->QRSDuration)), " ms"})},
    };
    for (const TwoRowColumn& column : columns) {
        Model->SetY(S);
        page.Advance(kRowAdvanceMm);
        page.TextAt(column.first, column.x);
        page.Advance(kRowAdvanceMm);
        page.TextAt(column.second, column.x);
    }
    page.Advance(kRowAdvanceMm);

    const std::int32_t W = Model->GetPageWidthMm();
    const std::int32_t margin = page.PX(static_cast<double>(W - kWaveWidthMm)) / 2;
    WaveRect.left = margin;
    WaveRect.top = page.PY(Model->GetY());
    WaveRect.right = page.PX(kWaveWidthMm) + margin;
    WaveRect.bottom = page.PY(static_cast<double>(Model->GetY()) + kWaveHeightMm);
    const float Lmm = page.MmX(WaveRect.left);
    const float Tmm = page.MmY(WaveRect.top);
    const float Rmm = page.MmX(WaveRect.right);
    const float Bmm = page.MmY(WaveRect.bottom);
    Model->DrawGrid(Lmm, Tmm, Rmm, Bmm);

    page.Advance(kRowAdvanceMm);
    Model->SetFontSize(kNotePoints);
    Model->SetFontName(gbk::kHei);
    page.TextAt(SpeedGainNote(), page.MmX(WaveRect.left));
    Model->SetAlignment(kAlignLeft);
}

}  // namespace qelprt
