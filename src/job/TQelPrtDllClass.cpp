/*
 * Sets up and runs one report. Both RunPrintTask forms go through RunJob, which lays the request
 * over a copy of the patient record, builds the job, adds the remaining request values and
 * executes it. The constructor has derived the age from the dates by then, so the request's age
 * can only fill a gap.
 */
#include "job/TQelPrtDllClass.h"

#include <string>

#include "host/HostText.h"
#include "job/DoubleRounding.h"
#include "qelprt/error.hpp"

namespace qelprt {

TQelPrtDllClass::TQelPrtDllClass(const TEcgRecord* ecg, const TestInfo& info,
                                 ReportServices services)
    : services_(std::move(services)) {
    ReadSettings();
    // Only the pointer is kept, so the record must outlive the job, whereas Info holds its own
    // references on the texts.
    Ecg = ecg;
    Info.Assign(info);
    AgeOfDates age = MakeAge(Text(Info.EXAM_TIME), Text(Info.BIRTHDAY));
    // Replaces any AGE the host passed, even when the dates give none.
    Info.SetText(&TestInfo::AGE, age.text);
    if (!age.warning.empty()) FitWarnings.push_back(std::move(age.warning));
}

void TQelPrtDllClass::Execute() { RunReport(); }

namespace {

ReportOutcome RunJob(const TEcgRecord* ecg, const TestInfo& info, ReportServices services,
                     const ReportRequest& request) {
    if (ecg == nullptr) throw QelError(QELPRT_E_ARGUMENT, "no ECG record was given");
    [[maybe_unused]] const DoubleRounding rounding;  // the libraries compute as at 64 bits
    // The overrides go into this copy, so the caller's record keeps its values.
    OwnedTestInfo copy(info);
    if (request.PrintModel) copy.PRINT_MODEL = *request.PrintModel;
    if (request.OutputMode) copy.OUTPUT_MODE = *request.OutputMode;
    // Checked after the overrides, so the mode tested is the one that will run.
    if (request.Destination.Output && copy.OUTPUT_MODE != 0 && copy.OUTPUT_MODE != 1)
        throw QelError(QELPRT_E_ARGUMENT,
                       "the print options cannot be used: a Destination is set, but OUTPUT_MODE " +
                           std::to_string(copy.OUTPUT_MODE) +
                           " neither prints nor previews, so nothing would be written there");
    TQelPrtDllClass job(ecg, copy, std::move(services));
    // Dates that give 30 win over an AgeYears of 31.
    if (request.AgeYears && Text(job.Info.AGE).empty()) {
        job.Info.SetText(&TestInfo::AGE, AgeTextOfYears(*request.AgeYears));
        job.FitWarnings.clear();  // the dates' warning: the age is printed after all
    }
    job.LeadCount = request.LeadCount;
    job.FilterNote = request.FilterNote;
    job.HostVersion = request.HostVersion;
    job.Execute();
    return {std::move(job.FilesWritten), std::move(job.FitWarnings)};
}

}  // namespace

void RunPrintTask(const TEcgRecord* ecg, const TestInfo& info, ReportServices services) {
    RunJob(ecg, info, std::move(services), {});
}

ReportOutcome RunPrintTask(const TEcgRecord* ecg, const TestInfo& info,
                           const ReportRequest& request) {
    return RunJob(ecg, info, DefaultReportServices(request.Destination), request);
}

}  // namespace qelprt
