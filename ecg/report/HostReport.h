// The host records of one report, built as a workstation builds them, and the library call.
#pragma once

#include <array>
#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/Recording.h"
#include "core/ReportWindow.h"
#include "measure/Measure.h"
#include "qelprt/host/ECGClass.h"
#include "qelprt/host/Sys_GlobalStruct.h"
#include "report/Patient.h"
#include "signal/Filters.h"

namespace qelecg {

inline constexpr int kNoRhythmLead = 12;

struct ReportOptions {
    std::string formats = "012345";
    int gain = 10;
    int rhythmLead = II;
    bool rhythmGiven = false;  // by --rhythm: a lead the recording lacks is an error, not replaced
    double startSeconds = 0;
    FilterSettings filter;  // of the printed traces; the measurements take the unfiltered leads
    int printModel = 1;
    int outputMode = 0;
};

// Where the library puts the document: a file name pattern (empty: the Output or
// PreviewOutput setting) and a printer (none: the Printer setting; empty: the default).
struct PrintDestination {
    std::string pattern;
    std::optional<std::string> printer;
};

// A value in mV as the report prints it, with two decimals ("0.85").
std::string DecimalMv(double mv);

// The measurement texts of the report by key (HeartRate, ...), as qelprint measured them; empty
// where nothing was measured.
std::map<std::string, std::string> MeasuredTexts(const Measurements& m);

// Owns every buffer, text and list the records point at; releases them when it goes.
class HostReport {
public:
    HostReport(const Recording& rec, const ReportWindow& window, const Measurements& m,
               const PatientTexts& patient, const ReportOptions& options);
    HostReport(const HostReport&) = delete;
    HostReport& operator=(const HostReport&) = delete;

    TEcgRecord ecg{};
    TestInfo info{};

    // Calls QelPrintTaskOpt with these options and the number of lead entries; returns its
    // code, with its message in `message` and the files it wrote in `written`.
    int Print(const PrintDestination& to, std::string& message, std::vector<std::string>& written);
    // What the last Print could not print whole: the library's warnings, one a line.
    std::vector<std::string> warnings;

private:
    QelString Text(const std::string& gbk);
    void AddTable(const MeasureTableText& table);

    // What the host run-time made for the records; a member, so that it is released also when
    // the constructor fails half-way.
    struct HostObjects {
        HostObjects() = default;
        ~HostObjects();
        HostObjects(const HostObjects&) = delete;
        HostObjects& operator=(const HostObjects&) = delete;
        TStrings* NewStrings();
        TObjectList* NewObjectList();
        std::vector<QelString> texts;
        TLeadBuffer* beatArray = nullptr;
        std::vector<TStrings*> stringLists;
        std::vector<TObjectList*> objectLists;
    };

    HostObjects host_;
    std::array<std::vector<std::int16_t>, kLeadCount> samples_;
    std::array<TLeadBuffer, kLeadCount> leads_{};
    std::array<std::vector<std::int16_t>, kStandardLeads> beats_;
    std::vector<std::unique_ptr<TMeasureTable>> tables_;
    std::optional<int> ageYears_;
    std::string filterNote_;  // GBK, beside the speed and gain note
};

// The table of amplitudes of the average beats: lead, R, S, ST in mV (GBK texts); the cells of a
// lead the recording lacks are empty.
MeasureTableText AmplitudeTable(const Measurements& m, const Recording& rec);

}  // namespace qelecg
