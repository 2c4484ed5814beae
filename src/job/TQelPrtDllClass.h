// The job of one report: its settings, its own copy of the patient record, the print model while
// the report runs, and the routines that draw the pages.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/OwnedTestInfo.h"
#include "host/TPrintModel.h"
#include "job/ReportServices.h"
#include "qelprt/host/ECGClass.h"

namespace qelprt {

// The least room between a row of a fixed column and the column or box beside it, mm.
inline constexpr float kColumnGapMm = 1.0f;

class TQelPrtDllClass {
public:
    // Reads the settings, stores the record and copies info, deriving its age text.
    TQelPrtDllClass(const TEcgRecord* ecg, const TestInfo& info,
                    ReportServices services = DefaultReportServices());
    virtual ~TQelPrtDllClass() = default;
    TQelPrtDllClass(const TQelPrtDllClass&) = delete;
    TQelPrtDllClass& operator=(const TQelPrtDllClass&) = delete;

    void Execute();
    // The label, a full-width colon and the value of the field IdField names.
    std::string GetIdLine() const;

    // Fields, in the order the host's records describe them.
    std::string IdLabel;  // GBK
    std::string IdField;
    const TEcgRecord* Ecg = nullptr;
    OwnedTestInfo Info;
    TPrintModel* Model = nullptr;  // only while RunReport runs
    std::int32_t WaveLineWidth = 0;
    TRect WaveRect;
    std::int32_t Page1Diff = 0;

    // The number of entries of Ecg->Leads, where the host gave it; kLeadCountUnknown where the
    // host only promises an entry for every lead a page draws.
    static constexpr std::int32_t kLeadCountUnknown = -1;
    std::int32_t LeadCount = kLeadCountUnknown;
    // The entry of Ecg->Leads for lead index `lead`, or null where there is none: no Leads, an
    // index without a name, or one at or past LeadCount.
    const TLeadBuffer* LeadEntry(std::int32_t lead) const;
    // Whether the record holds samples of `lead`: a lead without them is drawn as absent.
    bool HoldsLead(std::int32_t lead) const;
    // Ends the report with QELPRT_E_DATA, naming the value, when the record's StartTime is
    // negative, not finite, or at or past the end of every standard lead's samples.
    void CheckStartTime() const;
    // Ends the report with QELPRT_E_DATA, naming the field, when the record's page list or
    // format names no page, or its SampleRate, UnitsPerMv or (for the wave pages) Gain is not
    // above 0, so that no page could be drawn from it.
    void CheckPageValues() const;
    // The files the report's Print or Preview wrote, kept once the model is gone.
    std::vector<std::string> FilesWritten;
    // The host's note of the traces' filter, GBK, printed after the speed and gain note of the
    // wave pages; empty: nothing.
    std::string FilterNote;
    // The host's version, GBK, printed after "Ver:" in every footer; unset: the build info
    // section of the host's program.
    std::optional<std::string> HostVersion;
    // In UTF-8, one line each: why the dates give no age, then each text the report shrank or
    // cut to fit, with its page.
    std::vector<std::string> FitWarnings;
    // The page being drawn, counted from 1, and its format.
    std::int32_t PageNumber = 0;
    int PageFormat = -1;

    // The report driver.
    void RunReport();
    void PrintPageFooter();
    // The page routine of one format; nothing for a format outside 0 to 5.
    void DrawPageOfFormat(int format);

    // One labelled strip: `duration` seconds of `lead` from `offset` seconds after the record's
    // start time, its first sample at X mm, its baseline at Y mm.
    void DrawLeadStrip(std::int32_t lead, float X, float Y, float offset, float duration);
    void DrawBeatMarkers(std::int32_t penWidth, TColor penColor, float X0, float Y0,
                         float pixelsPerMmX, float pixelsPerMmY, float speed, float gain,
                         TCanvas& canvas, const std::array<std::uint16_t, 5>& marks);

    // Page headers: they draw the text blocks of a page and set WaveRect.
    void DrawPortraitHeader(bool full);
    void DrawLandscapeHeader();
    void DrawCompactHeader();

    // Page routines.
    void DrawPage12x1Portrait();
    void DrawPage6x2();
    void DrawPage3x4Rhythm3();
    void DrawPage3x4Rhythm1();
    void DrawPage12x1Landscape();
    void DrawPageAverageBeats();

    // Parts that several headers and layouts share.
    // The title line (hospital name and the report's name, centred, SimHei 12) between the
    // advances around it.
    void DrawReportTitle();
    // "25.0 mm/s 10.0/5.0 mm/mV" for gain code 15, else "25.0 mm/s <gain>.0 mm/mV".
    std::string SpeedGainNote() const;
    // The speed and gain note and, two blanks after it, FilterNote, cut to the wave area's width
    // in the current font.
    std::string WaveNote();
    // (POff - POn) x 2 ms, in decimal; empty when both marks are 0 (no P wave).
    std::string PWaveWidth() const;
    // The confirmation line, with the confirmer padded with blanks to 24 mm in the current font.
    std::string ConfirmationLine(std::string_view saverLabel);
    // A row of a fixed column at x, cut with "…" where it would come nearer than kColumnGapMm to
    // the next column at nextX; measured in the current font. A cut is reported for `field`.
    std::string FitToColumn(std::string_view field, std::string_view row, float x, float nextX);
    // The text cut with "…" to `room` mm in the current font; a cut is reported for `field`.
    std::string FitToRoom(std::string_view field, std::string_view row, float room);
    // The diagnosis drawn in the box by the renderer; its shrinking or cutting is reported.
    void DrawDiagnosisIn(const TRect& box);
    // The model's wrapped text in the box, reported for `field` where the renderer's layout in
    // the current font shrinks or cuts it.
    void DrawTextBox(std::string_view field, std::string_view gbk, const TRect& box);
    // One warning: `what` (UTF-8) befell `field` on the page being drawn.
    void ReportFit(std::string_view field, const std::string& what);
    // The width of a text in the current font on the canvas, mm.
    float WidthMm(std::string_view gbk);
    // The grid over the whole of WaveRect.
    void DrawWaveAreaGrid();
    // The landscape pages' wave area: 250 mm wide, centred by its margin alone, its top on the
    // print line; then its grid.
    void SetLandscapeWaveArea(double heightMm);
    // Empties the job's clinical impression when it says only "无".
    void ClearNoneImpression();
    // The picture of PICTURE_FILE in a 24 x 18 mm box at (left, top) pixels; nothing without a
    // file name. A file that is no bitmap ends the report.
    void DrawPictureFile(std::int32_t left, std::int32_t top);
    // A strip of one lead and the pulse of that lead's gain in the 6 mm before it; nothing for an
    // index without a name, and no pulse for a lead the record does not hold.
    void DrawStripThenPulse(std::int32_t lead, float X, float Y, float offset, float duration);
    // What begins a row of a multi-column layout: in the first column the pulse of the record's
    // gain code where the record holds one of the row's leads (rowHeld), in the others a 6 mm
    // tick across the baseline at the column's start.
    void DrawRowStart(bool firstColumn, bool rowHeld, float X, float Y);
    // Where the strips and pulses of a page may draw: WaveRect and the pulses' 6 mm left of it.
    TRect StripArea();

private:
    void ReadSettings();
    void RunFormatIndex(std::int32_t format);
    void RunFormatList(std::string_view list);
    void DrawPage(int format);

    ReportServices services_;
};

// The age text for these two host texts: "< 1 岁", "<n> 岁", or empty when either is no date
// (text/DateTime.h has the forms read). `warning` (UTF-8) says why dates given give no age,
// or that the birthday lies after the examination; empty where there is nothing to say.
struct AgeOfDates {
    std::string text;  // GBK
    std::string warning;
};
AgeOfDates MakeAge(std::string_view examTime, std::string_view birthday);
std::string MakeAgeText(std::string_view examTime, std::string_view birthday);
// The age text of a number of whole years: "< 1 岁" for 0, else "<n> 岁".
std::string AgeTextOfYears(std::int32_t years);

// One report: the body of QelPrintTask.
void RunPrintTask(const TEcgRecord* ecg, const TestInfo& info,
                  ReportServices services = DefaultReportServices());

// What one call may set over its records and settings; unset: as QelPrintTask.
struct ReportRequest {
    std::optional<std::int32_t> PrintModel;
    std::optional<std::int32_t> OutputMode;
    std::int32_t LeadCount = TQelPrtDllClass::kLeadCountUnknown;
    TPrintDestination Destination;
    std::optional<std::int32_t> AgeYears;  // printed only where the dates give no age
    std::string FilterNote;                // GBK; empty: none
    // GBK, printed after the footer's "Ver:"; unset: the host program's build info.
    std::optional<std::string> HostVersion;
};

// What a report left behind: the files it wrote and the texts it shrank or cut.
struct ReportOutcome {
    std::vector<std::string> Files;
    std::vector<std::string> Warnings;
};

// One report as the request says.
ReportOutcome RunPrintTask(const TEcgRecord* ecg, const TestInfo& info,
                           const ReportRequest& request);

}  // namespace qelprt
