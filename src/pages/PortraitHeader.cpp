#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>

#include "host/HostText.h"
#include "job/TQelPrtDllClass.h"
#include "pages/PageWriter.h"
#include "qelprt/error.hpp"
#include "text/Decimal.h"
#include "text/GbkLiterals.h"
#include "text/TextRules.h"

namespace qelprt {
namespace {

// The upper part, both variants.
constexpr float kImpressionLabelX = 135;
constexpr float kImpressionBoxLeft = 150, kImpressionBoxRight = 200;
constexpr float kImpressionBoxTop = 1;
constexpr float kSeparatorBelowBlockMm = 1;
constexpr float kIdColumnX = 10, kPatientColumnX = 45, kIntervalColumnX = 80, kAxesColumnX = 115;
constexpr float kExamTimeX = 5;
// The full variant's wave area: 190 x 175 mm, right edge at 196 mm before the margin.
constexpr std::int32_t kRightEdgeMm = 196;
constexpr double kWaveLeftMm = 6, kWaveHeightMm = 175;
constexpr double kDiagnosisLeftMm = 15, kDiagnosisRightMm = 186;
constexpr float kConfirmationRightOfWavesMm = 50;
constexpr double kPictureRightOfWavesMm = 68;
// The short variant's wave area, for the average-beat page.
constexpr float kShortWaveAboveMm = 2, kShortWaveHeightMm = 140;

// A measurement text the header must add up.
long double DecimalField(QelString text, const char* name) {
    if (auto value = ParseDecimal(Text(text))) return *value;
    std::string shown(Text(text));
    bool printable = true;
    for (unsigned char c : shown) printable = printable && c >= 0x20 && c < 0x7F;
    throw QelError(QELPRT_E_DATA, std::string(name) + " is not a decimal number" +
                                      (printable ? ": \"" + shown + "\"" : std::string()));
}

// The same, where an empty text is no value.
std::optional<long double> OptionalDecimalField(QelString text, const char* name) {
    if (Text(text).empty()) return std::nullopt;
    return DecimalField(text, name);
}

}  // namespace

void TQelPrtDllClass::DrawPortraitHeader(bool full) {
    PageWriter page(*Model);
    TPrintModel& m = *Model;

    DrawReportTitle();
    m.DrawSeparator(1);
    m.SetFontSize(8);
    m.SetAlignment(0);
    const float S = m.GetY();

    // The rows are cut to their columns; the last column ends at the impression box. The
    // impression's label stands on the first row's line, right of the last column's longest
    // row when that is longer than the room before the label.
    m.SetFontName(gbk::kSong);
    const std::string qtRow =
        FitToColumn("QT/QTc", Join({gbk::kQTLabel, Text(Ecg->QT), "/", Text(Ecg->QTc), " ms"}),
                    kAxesColumnX, kImpressionBoxLeft);
    const std::string axesRow = FitToColumn(
        "PAxis/QRSAxis/TAxis",
        Join({gbk::kAxesLabel, Text(Ecg->PAxis), "/", Text(Ecg->QRSAxis), "/", Text(Ecg->TAxis)}),
        kAxesColumnX, kImpressionBoxLeft);
    auto amplitudeRow = [&](long double sum) {
        return FitToColumn("SV1+RV5", Join({gbk::kAmplitudeLabel, FormatGeneral(sum)}),
                           kAxesColumnX, kImpressionBoxLeft);
    };
    float longestAxesRow = std::max(WidthMm(qtRow), WidthMm(axesRow));
    // Measured only when both values are numbers: the row itself ends the report otherwise.
    const auto rv5Value = ParseDecimal(Text(Ecg->RV5));
    const auto sv1Value = ParseDecimal(Text(Ecg->SV1));
    if (rv5Value && sv1Value)
        longestAxesRow = std::max(longestAxesRow, WidthMm(amplitudeRow(*rv5Value + *sv1Value)));
    const float impressionLabelX =
        std::max(kImpressionLabelX, kAxesColumnX + longestAxesRow + kColumnGapMm);
    m.SetFontName(gbk::kHei);

    page.Advance(1);
    page.TextAt(gbk::kImpressionLabel, impressionLabelX);
    m.SetFontName(gbk::kSong);
    const float impressionTop = m.GetY() + kImpressionBoxTop;

    // Each column starts 1 mm below the block line; its rows follow 1 mm apart.
    // The block ends below its longest column: the last column has one row less than the others,
    // and the lines after the block would otherwise be printed over their last rows.
    float blockEnd = S;
    auto startColumn = [&] {
        blockEnd = std::max(blockEnd, m.GetY());
        m.SetY(S);
        page.Advance(1);
    };
    auto row = [&](std::string_view field, const std::string& text, float x, float nextX,
                   bool first = false) {
        if (!first) page.Advance(1);
        page.TextAt(FitToColumn(field, text, x, nextX), x);
    };
    startColumn();
    row(IdField, GetIdLine(), kIdColumnX, kPatientColumnX, true);
    row("INHOSPITAL_ID", Join({gbk::kInpatientLabel, Text(Info.INHOSPITAL_ID)}), kIdColumnX,
        kPatientColumnX);
    row("BED_NO", Join({gbk::kBedLabel, Text(Info.BED_NO)}), kIdColumnX, kPatientColumnX);
    row("DEPARTMENT", Join({gbk::kDepartmentLabel, Text(Info.DEPARTMENT)}), kIdColumnX,
        kPatientColumnX);
    startColumn();
    row("PATIENT_NAME", Join({gbk::kNameLabel, Text(Info.PATIENT_NAME)}), kPatientColumnX,
        kIntervalColumnX, true);
    row("SEX", Join({gbk::kSexLabel, Text(Info.SEX)}), kPatientColumnX, kIntervalColumnX);
    row("AGE", Join({gbk::kAgeLabel, Text(Info.AGE)}), kPatientColumnX, kIntervalColumnX);
    startColumn();
    row("HeartRate", Join({gbk::kHeartRateLabelWide, Text(Ecg->HeartRate), " bpm"}),
        kIntervalColumnX, kAxesColumnX, true);
    row("P wave width", Join({gbk::kPWaveLabel, PWaveWidth(), " ms"}), kIntervalColumnX,
        kAxesColumnX);
    row("PRInterval", Join({gbk::kPRLabel, Text(Ecg->PRInterval), " ms"}), kIntervalColumnX,
        kAxesColumnX);
    row("QRSDuration", Join({gbk::kQRSLabel, Text(Ecg->QRSDuration), " ms"}), kIntervalColumnX,
        kAxesColumnX);
    startColumn();
    page.TextAt(qtRow, kAxesColumnX);
    page.Advance(1);
    page.TextAt(axesRow, kAxesColumnX);
    page.Advance(1);
    // RV5 is read first: a text that is no number ends the report here. An amplitude left empty
    // (its lead was not recorded) leaves the sum empty.
    const auto rv5 = OptionalDecimalField(Ecg->RV5, "RV5");
    const auto sv1 = OptionalDecimalField(Ecg->SV1, "SV1");
    page.TextAt(rv5 && sv1 ? amplitudeRow(*rv5 + *sv1) : std::string(gbk::kAmplitudeLabel),
                kAxesColumnX);

    // The impression box ends on the separator below the block, above the examination time and
    // the grid.
    m.SetY(std::max(blockEnd, m.GetY()));
    const TRect impression = m.MmRect(kImpressionBoxLeft, impressionTop, kImpressionBoxRight,
                                      m.GetY() + kSeparatorBelowBlockMm);
    ClearNoneImpression();
    DrawTextBox("CLINIC_IMPRESSION", Text(Info.CLINIC_IMPRESSION), impression);

    page.Advance(kSeparatorBelowBlockMm);
    m.DrawSeparator(1);
    page.Advance(1);
    page.TextAt(Join({gbk::kExamTimeLabel, Text(Info.EXAM_TIME)}), kExamTimeX);
    page.Advance(3);

    if (!full) {
        // The left edge stays where the job or the previous page's header left it.
        WaveRect = TRect{WaveRect.left, page.PY(m.GetY() - kShortWaveAboveMm),
                         page.PX(kRightEdgeMm), page.PY(m.GetY() + kShortWaveHeightMm)};
        m.SetAlignment(0);
        return;
    }

    const std::int32_t W = m.GetPageWidthMm();
    const std::int32_t H = m.GetPageHeightMm();
    const std::int32_t d = Page1Diff;
    const std::int32_t margin = std::abs(page.PX(W - kRightEdgeMm) / 2);
    WaveRect = TRect{page.PX(kWaveLeftMm) + margin, page.PY(m.GetY()),
                     page.PX(kRightEdgeMm) + margin, page.PY(m.GetY() + kWaveHeightMm)};
    DrawWaveAreaGrid();

    m.SetFontSize(7);
    m.SetFontName(gbk::kHei);
    page.TextAt(WaveNote(), page.MmX(WaveRect.left));

    TCanvas& canvas = m.GetCanvas();
    canvas.Rectangle(margin, page.PY(m.GetY()), page.PX(kRightEdgeMm), page.PY(H - 5 - d));

    page.Advance(1);
    m.SetFontSize(8);
    page.TextAt(gbk::kDiagnosisLabel, page.MmX(WaveRect.left));
    m.SetFontName(gbk::kSong);
    const TRect diagnosis{page.PX(kDiagnosisLeftMm) + margin, page.PY(m.GetY()),
                          page.PX(kDiagnosisRightMm), page.PY(H - 6 - d)};
    DrawDiagnosisIn(diagnosis);
    m.SetFontName(gbk::kSong);

    m.TextOutMm(ConfirmationLine(gbk::kSaverLabel),
                page.MmX(WaveRect.left) + kConfirmationRightOfWavesMm,
                static_cast<float>(H - 15 - d));
    DrawPictureFile(page.PX(kPictureRightOfWavesMm) + WaveRect.left, page.PY(H - 20 - d));
    m.SetAlignment(0);
}

}  // namespace qelprt
