#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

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
constexpr std::int32_t kSeparator = 1;
constexpr float kBlockAdvanceMm = 2.0f;
constexpr double kWaveHeightMm = 132.0;
constexpr float kDiagnosisLeftMm = 160.0f;
constexpr float kDiagnosisRightMm = 230.0f;
constexpr float kImpressionLeftMm = 235.0f;
constexpr float kImpressionRightMm = 270.0f;
constexpr float kExamTimeXMm = 5.0f;
constexpr float kConfirmationRightOfWavesMm = 100.0f;
constexpr std::int32_t kConfirmationAboveBottomMm = 15;
constexpr double kPictureRightOfWavesMm = 116.0;
constexpr std::int32_t kPictureAboveBottomMm = 20;

struct Row {
    std::string_view field;  // what the row shows, as its warnings name it
    std::string text;
};

struct TextColumn {
    float x;
    float rowGap;
    std::vector<Row> rows;
};

}  // namespace

// Title, the band of identifier, patient and interval columns with the diagnosis and impression
// boxes beside them, the examination time, the 250 x 132 mm wave area with its grid, and below
// it the speed and gain note, the confirmation line and the picture.
void TQelPrtDllClass::DrawLandscapeHeader() {
    PageWriter page(*Model);
    DrawReportTitle();
    Model->DrawSeparator(kSeparator);
    Model->SetFontSize(kTextPoints);
    Model->SetFontName(gbk::kSong);
    Model->SetAlignment(kAlignLeft);
    const float S = Model->GetY();

    const TextColumn columns[] = {
        {5.0f,
         2.0f,
         {{IdField, GetIdLine()},
          {"INHOSPITAL_ID", Join({gbk::kInpatientLabel, Text(Info.INHOSPITAL_ID)})},
          {"BED_NO", Join({gbk::kBedLabel, Text(Info.BED_NO)})},
          {"DEPARTMENT", Join({gbk::kDepartmentLabel, Text(Info.DEPARTMENT)})}}},
        {50.0f,
         2.0f,
         {{"PATIENT_NAME", Join({gbk::kNameLabel, Text(Info.PATIENT_NAME)})},
          {"SEX", Join({gbk::kSexLabel, Text(Info.SEX)})},
          {"AGE", Join({gbk::kAgeLabel, Text(Info.AGE)})},
          {"HeartRate", Join({gbk::kHeartRateLabel, Text(Ecg->HeartRate), " bpm"})}}},
        {95.0f,
         1.0f,
         {{"P wave width", Join({gbk::kPWaveLabel, PWaveWidth(), " ms"})},
          {"PRInterval", Join({gbk::kPRLabel, Text(Ecg->PRInterval), " ms"})},
          {"QRSDuration", Join({gbk::kQRSLabel, Text(Ecg->QRSDuration), " ms"})},
          {"QT/QTc", Join({gbk::kQTLabel, Text(Ecg->QT), "/", Text(Ecg->QTc), " ms"})},
          {"PAxis/QRSAxis/TAxis", Join({gbk::kAxesLabel, Text(Ecg->PAxis), "/", Text(Ecg->QRSAxis),
                                        "/", Text(Ecg->TAxis)})}}},
    };
    // Each column's rows end before the next column, the last column's before the diagnosis.
    for (std::size_t c = 0; c < std::size(columns); ++c) {
        const TextColumn& column = columns[c];
        const float nextX = c + 1 < std::size(columns) ? columns[c + 1].x : kDiagnosisLeftMm;
        Model->SetY(S);
        page.Advance(kBlockAdvanceMm);
        for (std::size_t row = 0; row < column.rows.size(); ++row) {
            if (row > 0) page.Advance(column.rowGap);
            const Row& r = column.rows[row];
            page.TextAt(FitToColumn(r.field, r.text, column.x, nextX), column.x);
        }
    }
    // The interval column is the last one drawn: its last row ends the band.
    const float Ym = Model->GetY();

    // The diagnosis box ends on the measurement line, like the impression box beside it, so that
    // it stays clear of the separator and of the waves below.
    Model->SetY(S);
    page.Advance(kBlockAdvanceMm);
    Model->SetFontName(gbk::kHei);
    page.TextAt(gbk::kDiagnosisLabel, kDiagnosisLeftMm);
    Model->SetFontName(gbk::kSong);
    page.Advance(kBlockAdvanceMm);
    DrawDiagnosisIn(Model->MmRect(kDiagnosisLeftMm, Model->GetY(), kDiagnosisRightMm, Ym));

    Model->SetY(S);
    page.Advance(kBlockAdvanceMm);
    Model->SetFontName(gbk::kHei);
    page.TextAt(gbk::kImpressionLabel, kImpressionLeftMm);
    Model->SetFontName(gbk::kSong);
    page.Advance(kBlockAdvanceMm);
    const TRect impressionBox =
        Model->MmRect(kImpressionLeftMm, Model->GetY(), kImpressionRightMm, Ym);
    ClearNoneImpression();
    DrawTextBox("CLINIC_IMPRESSION", Text(Info.CLINIC_IMPRESSION), impressionBox);

    Model->SetY(Ym + kBlockAdvanceMm);
    Model->DrawSeparator(kSeparator);
    page.Advance(kBlockAdvanceMm);
    page.TextAt(Join({gbk::kExamTimeLabel, Text(Info.EXAM_TIME)}), kExamTimeXMm);
    page.Advance(kBlockAdvanceMm);

    SetLandscapeWaveArea(kWaveHeightMm);

    page.Advance(kBlockAdvanceMm);
    const float Yn = Model->GetY();
    Model->SetFontSize(kNotePoints);
    Model->SetFontName(gbk::kHei);
    page.TextAt(WaveNote(), page.MmX(WaveRect.left));
    Model->SetY(Yn);
    Model->SetFontName(gbk::kSong);

    const std::int32_t H = Model->GetPageHeightMm();
    const std::string confirmation = ConfirmationLine(gbk::kSaverLabel);
    const float confirmationX = page.MmX(WaveRect.left) + kConfirmationRightOfWavesMm;
    Model->TextOutMm(confirmation, confirmationX,
                     static_cast<float>(H - kConfirmationAboveBottomMm));

    if (!Text(Info.PICTURE_FILE).empty()) {
        const std::int32_t left = page.PX(kPictureRightOfWavesMm) + WaveRect.left;
        const std::int32_t top = page.PY(static_cast<double>(H - kPictureAboveBottomMm));
        DrawPictureFile(left, top);
    }
    Model->SetAlignment(kAlignLeft);
}

}  // namespace qelprt
