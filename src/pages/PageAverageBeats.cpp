#include <algorithm>
#include <array>

#include "draw/LeadNames.h"
#include "draw/Prt_Draw.h"
#include "host/HostText.h"
#include "job/TQelPrtDllClass.h"
#include "pages/PageWriter.h"
#include "qelprt/hostrt.h"
#include "text/GbkLiterals.h"

namespace qelprt {
namespace {

// Boxes of 60 x 30 mm, three to a row, 65 mm apart, from 3 mm off the canvas's left edge.
constexpr double kBoxPitchMm = 65, kBoxLeftMm = 3;
// Rows of boxes touch, a row's pitch being the box height; side by side 65 - 60 leaves 5 mm
// between them.
constexpr double kBoxWidthMm = 60, kBoxHeightMm = 30;
// The baseline is at half the box height. Starting 10 mm in leaves 50 mm for the trace, which is 2
// s at 25 mm/s.
constexpr double kBeatRightMm = 10, kBeatBelowMm = 15;
constexpr double kNameOffsetMm = 2;
constexpr float kBeatSpeed = 25.0f, kBeatGain = 10.0f;
// Tables start 123 mm below the wave area's top, wherever the boxes end.
constexpr double kTablesBelowMm = 120.0 + 3.0;
constexpr double kTablesIndentMm = 3.0;
constexpr double kDiagnosisLeftMm = 8, kDiagnosisRightMm = 186;
constexpr double kConfirmationLeftMm = 60, kPictureLeftMm = 78;
constexpr std::string_view kMeasureText = "Temp";

// Checks nothing itself: list must not be null and j must be below Entries(list), as the loops
// below ensure.
std::string_view Cell(const TStrings* list, std::int32_t j) { return Text(list->Items[j]); }

// The entries of a host list that are there to read: none for no list, no items or a count
// below 0.
template <typename List>
std::int32_t Entries(const List* list) {
    return list != nullptr && list->Items != nullptr && list->Count > 0 ? list->Count : 0;
}

}  // namespace

void TQelPrtDllClass::DrawPageAverageBeats() {
    DrawPortraitHeader(false);
    PageWriter page(*Model);
    TCanvas& canvas = Model->GetCanvas();
    auto ppmX = [&] { return Model->GetScale().PixelsPerMmX; };
    auto ppmY = [&] { return Model->GetScale().PixelsPerMmY; };

    const std::int32_t L = page.PX(WaveRect.left / ppmX() + kTablesIndentMm);
    const std::int32_t right = WaveRect.right;

    // Beats beyond the lead-name table have no name and no place.
    const std::int32_t beats = std::min<std::int32_t>(QelArrayLength(Ecg->AvgBeats),
                                                      static_cast<std::int32_t>(LeadNames.size()));
    const std::array<std::uint16_t, 5> marks = {
        static_cast<std::uint16_t>(Ecg->POn), static_cast<std::uint16_t>(Ecg->POff),
        static_cast<std::uint16_t>(Ecg->QRSOn), static_cast<std::uint16_t>(Ecg->QRSOff),
        static_cast<std::uint16_t>(Ecg->TOff)};
    for (std::int32_t k = 0; k < beats; ++k) {
        const std::int32_t x = page.PX(kBoxPitchMm) * (k % 3) + page.PX(kBoxLeftMm);
        const std::int32_t y = WaveRect.top + page.PY(kBoxHeightMm) * (k / 3);
        Model->DrawGrid(ToSingle(x / ppmX()), ToSingle(y / ppmY()),
                        ToSingle(x / ppmX() + kBoxWidthMm), ToSingle(y / ppmY() + kBoxHeightMm));
        canvas.Rectangle(x, y, x + page.PX(kBoxWidthMm), y + page.PY(kBoxHeightMm));
        const TLeadBuffer& beat = Ecg->AvgBeats[k];
        // A lead the recording does not hold has its box and name, and no beat to mark; the pen
        // stays as it was, so that the next box's frame is drawn as the others are.
        const bool held = beat.Samples != nullptr && beat.Length / 2 > 0;
        const float X0 = ToSingle(x / ppmX() + kBeatRightMm);
        const float Y0 = ToSingle(y / ppmY() + kBeatBelowMm);
        if (held) {
            canvas.SetPenWidth(WaveLineWidth);
            WaveClip clip(canvas, {x, y, x + page.PX(kBoxWidthMm), y + page.PY(kBoxHeightMm)});
            DrawTrace(Ecg->SampleRate, beat.Samples, beat.Length / 2, X0, Y0, ToSingle(ppmX()),
                      ToSingle(ppmY()), kBeatSpeed, kBeatGain, static_cast<float>(Ecg->UnitsPerMv),
                      canvas);
        }
        canvas.TextOut(x + page.PX(kNameOffsetMm), y + page.PY(kNameOffsetMm), LeadNames[k]);
        if (held)
            DrawBeatMarkers(1, 0, X0, Y0, ToSingle(ppmX()), ToSingle(ppmY()), kBeatSpeed, kBeatGain,
                            canvas, marks);
    }

    std::int32_t t = page.PY(WaveRect.top / ppmY() + kTablesBelowMm);
    const std::int32_t base = canvas.GetFontSize();
    std::int32_t h = canvas.TextHeight(kMeasureText);
    const TObjectList* tables = Ecg->MeasureTables;
    for (std::int32_t i = 0; i < Entries(tables); ++i) {
        const auto* table = static_cast<const TMeasureTable*>(tables->Items[i]);
        if (table == nullptr) continue;
        const TStrings* columns = table->Columns;
        const TObjectList* rows = table->Rows;
        const std::int32_t headings = Entries(columns);
        // Without headings the widest row sets the columns, so no cell lies on another.
        std::int32_t columnCount = headings;
        for (std::int32_t r = 0; headings == 0 && r < Entries(rows); ++r)
            if (const auto* cells = static_cast<const TStrings*>(rows->Items[r]))
                columnCount = std::max(columnCount, Entries(cells));
        const std::int32_t w = columnCount > 0 ? (right - L) / columnCount : 0;

        canvas.SetFontSize(2 * base);
        const std::int32_t ht = canvas.TextHeight(kMeasureText);
        const std::string_view title = Text(table->Title);
        canvas.TextOut((right + L - canvas.TextWidth(title)) / 2, t, title);
        t += ht + ht / 2;
        canvas.SetFontSize(base);
        h = canvas.TextHeight(kMeasureText);
        for (std::int32_t j = 0; j < headings; ++j) canvas.TextOut(L + j * w, t, Cell(columns, j));
        t += h + h / 2;
        for (std::int32_t r = 0; r < Entries(rows); ++r) {
            const auto* cells = static_cast<const TStrings*>(rows->Items[r]);
            for (std::int32_t j = 0; j < Entries(cells); ++j)
                canvas.TextOut(L + j * w, t, Cell(cells, j));
            t += h + h / 2;
        }
        t += h;
    }

    canvas.TextOut(L, t, gbk::kDiagnosisLabelFullWidth);
    t += h + h / 2;
    const std::int32_t H = Model->GetPageHeightMm();
    const TRect diagnosis{page.PX(kDiagnosisLeftMm), t, page.PX(kDiagnosisRightMm), page.PY(H - 6)};
    DrawDiagnosisIn(diagnosis);

    canvas.TextOut(page.PX(kConfirmationLeftMm) + Model->OffsetXPx, page.PY(H - 15),
                   ConfirmationLine(gbk::kSaverLabelAscii));
    DrawPictureFile(page.PX(kPictureLeftMm) + Model->OffsetXPx, page.PY(H - 20));
}

}  // namespace qelprt
