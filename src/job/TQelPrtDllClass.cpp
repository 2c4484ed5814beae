#include "job/TQelPrtDllClass.h"

#include "host/HostText.h"
#include "job/DoubleRounding.h"
#include "qelprt/error.hpp"

namespace qelprt {

TQelPrtDllClass::TQelPrtDllClass(const TEcgRecord* ecg, const TestInfo& info,
                                 ReportServices services)
    : services_(std::move(services)) {
    ReadSettings();
    Ecg = ecg;
    Info.Assign(info);
    Info.SetText(&TestInfo::AGE, MakeAgeText(Text(Info.EXAM_TIME), Text(Info.BIRTHDAY)));
}

void TQelPrtDllClass::Execute() { RunReport(); }

void RunPrintTask(const TEcgRecord* ecg, const TestInfo& info, ReportServices services) {
    if (ecg == nullptr) throw QelError(QELPRT_E_ARGUMENT, "no ECG record was given");
    [[maybe_unused]] const DoubleRounding rounding;  // the libraries compute as at 64 bits
    OwnedTestInfo copy(info);
    TQelPrtDllClass job(ecg, copy, std::move(services));
    job.Execute();
}

}  // namespace qelprt
