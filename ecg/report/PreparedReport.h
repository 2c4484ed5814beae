// From a recording and the options as qelprint's flags give them to what HostReport prints: the
// options checked, the patient merged, the recording resampled, measured and filtered, with the
// warnings and notes a user should read.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/Recording.h"
#include "core/ReportWindow.h"
#include "measure/Measure.h"
#include "report/HostReport.h"
#include "report/Patient.h"

namespace qelecg {

// The report options by qelprint's flag names, as given; unset ones take qelprint's defaults.
struct ReportFlags {
    std::optional<std::string> formats;
    std::optional<int> format;
    std::string gain = "10";
    std::optional<std::string> rhythm;  // II when not given
    std::optional<double> start;
    std::string filter = "diagnostic";
    std::optional<int> lowPass, notch;
    std::string patient;  // a patient file
    std::vector<std::string> sets;
};

// The rhythm lead of --rhythm: a lead name (any case) or "none". Throws UsageError.
int RhythmLeadIndex(const std::string& name);

// The format list of --formats or --format. Throws UsageError.
std::string FormatList(const std::optional<std::string>& formats, const std::optional<int>& format);

// The options the flags give. Throws UsageError.
ReportOptions OptionsOf(const ReportFlags& f);

// What the recording's own file says of the patient; the patient file and --set win over it.
PatientTexts RecordingsPatient(const Recording& rec);

// `given`'s fields, measurements and tables over `base`'s.
void Overlay(PatientTexts& base, PatientTexts given);

// `base` with the flags' patient file and --set values over it.
PatientTexts PatientOf(const ReportFlags& f, PatientTexts base);

// The part of a recording to read: the printed seconds, with a second either side for the
// resampler and the filters to settle in.
TimeSpan PrintedSpan(const ReportOptions& options);

// A number with three significant digits ("0.05", "12.5").
std::string SecondsText(double s);

// The library's warnings about its print settings, one a line.
std::vector<std::string> SettingsWarnings();

// The name of a library error code ("data", "output").
std::string LibraryCodeName(int code);

struct ReportNote {
    bool warning = false;  // else a note
    std::string text;
};

// A recording ready for HostReport: resampled to the workstation's rate, the window, the
// measurements of its unfiltered leads, the filtered leads printed, and the options with the
// gain and the rhythm lead chosen.
struct PreparedReport {
    Recording rec;
    ReportWindow window;
    Measurements m;
    Recording printed;
    ReportOptions options;
    std::vector<ReportNote> notes;  // in the order they arose
};

// Throws InputError for a start outside the recording or a --rhythm lead it lacks.
PreparedReport PrepareReport(const Recording& recorded, const PatientTexts& patient,
                             ReportOptions options);

// Prints the report; returns the files written. The library's output and printer codes (the
// report was made, not delivered) are an OutputError, its other codes a ReportError.
std::vector<std::string> PrintReport(HostReport& report, const Recording& rec,
                                     const PrintDestination& to);

}  // namespace qelecg
