// Texts fitted to their room, and the one place that tells the host what fitting cost them.
#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

#include "canvas/Gbk.h"
#include "host/Diagnose.h"
#include "host/HostText.h"
#include "job/TQelPrtDllClass.h"
#include "text/FitToWidth.h"
#include "text/TextRules.h"

namespace qelprt {
namespace {

const char* FormatName(int format) {
    switch (format) {
        case 0:
            return "12x1 portrait";
        case 1:
            return "6x2";
        case 2:
            return "3x4, three rhythm strips";
        case 3:
            return "3x4, one rhythm strip";
        case 4:
            return "12x1 landscape";
        case 5:
            return "average beats";
        default:
            return "no format";
    }
}

std::size_t GbkChars(std::string_view gbk) {
    std::size_t count = 0;
    for (std::size_t at = 0; at < gbk.size(); at += GbkCharBytes(gbk, at)) ++count;
    return count;
}

// GBK text quoted on one line of UTF-8: its line breaks as " / ", other control bytes as blanks.
std::string Quoted(std::string_view gbk) {
    std::string flat;
    for (std::size_t at = 0; at < gbk.size(); ++at) {
        const char c = gbk[at];
        if (c == '\r' || c == '\n') {
            if (c == '\r' && at + 1 < gbk.size() && gbk[at + 1] == '\n') ++at;
            flat += " / ";
        } else {
            flat += static_cast<unsigned char>(c) < 0x20 ? ' ' : c;
        }
    }
    return "\"" + GbkToUtf8(Trim(flat)) + "\"";
}

// The host's lines of a text, blank ones aside, and how many of them end at or past `kept`.
struct LineCount {
    std::size_t lines = 0;
    std::size_t notWhole = 0;
};

LineCount CountLines(std::string_view gbk, std::size_t kept) {
    LineCount count;
    std::size_t start = 0;
    while (start <= gbk.size()) {
        std::size_t end = gbk.find_first_of("\r\n", start);
        if (end == std::string_view::npos) end = gbk.size();
        if (!Trim(gbk.substr(start, end - start)).empty()) {
            ++count.lines;
            if (end > kept) ++count.notWhole;
        }
        start = end + 1;
    }
    return count;
}

// What the renderer's fit cost a text, or nothing when it is drawn whole at its size.
std::string DescribeFit(const TDiagnoseFit& fit, std::string_view gbk) {
    std::string what;
    auto clause = [&](const std::string& text) { what += (what.empty() ? "" : ", ") + text; };
    if (fit.Points < fit.GivenPoints)
        clause("printed at " + std::to_string(fit.Points) + " pt, not " +
               std::to_string(fit.GivenPoints));
    if (fit.Joined) clause("run on, its lines joined by \"；\"");
    if (fit.KeptBytes < gbk.size()) {
        const LineCount count = CountLines(gbk, fit.KeptBytes);
        clause("cut at its box's end: " + std::to_string(count.notWhole) + " of " +
               std::to_string(count.lines) + " lines not printed whole, " +
               Quoted(gbk.substr(fit.KeptBytes)) + " left out");
    }
    return what;
}

}  // namespace

void TQelPrtDllClass::ReportFit(std::string_view field, const std::string& what) {
    FitWarnings.push_back("page " + std::to_string(PageNumber) + " (" + FormatName(PageFormat) +
                          "): " + std::string(field) + " " + what);
}

std::string TQelPrtDllClass::FitToRoom(std::string_view field, std::string_view row, float room) {
    std::string fitted =
        FitToWidth(row, room, [this](std::string_view text) { return WidthMm(text); });
    if (fitted.size() == row.size()) return fitted;
    // A cut text is its start without the blanks at its end, then "…", or nothing at all.
    const std::size_t kept = fitted.empty() ? 0 : fitted.size() - kGbkEllipsis.size();
    std::string_view lost = row.substr(kept);
    while (!lost.empty() && lost.front() == ' ') lost.remove_prefix(1);
    ReportFit(field, "cut to fit: " + Quoted(lost) + " left out (" +
                         std::to_string(GbkChars(lost)) + " characters)");
    return fitted;
}

std::string TQelPrtDllClass::FitToColumn(std::string_view field, std::string_view row, float x,
                                         float nextX) {
    return FitToRoom(field, row, nextX - kColumnGapMm - x);
}

void TQelPrtDllClass::DrawDiagnosisIn(const TRect& box) {
    const std::string_view text = Text(Info.DIAGNOSIS);
    const TDiagnoseFit fit = DrawDiagnoseFitted(Model->GetCanvas(), box, text, "Diagnose");
    if (std::string what = DescribeFit(fit, text); !what.empty()) ReportFit("DIAGNOSIS", what);
}

void TQelPrtDllClass::DrawTextBox(std::string_view field, std::string_view gbk, const TRect& box) {
    const TDiagnoseFit fit = FitDiagnose(Model->GetCanvas(), box, gbk);
    if (std::string what = DescribeFit(fit, gbk); !what.empty()) ReportFit(field, what);
    Model->DrawTextRect(gbk, box, 1);
}

}  // namespace qelprt
