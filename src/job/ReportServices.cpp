/*
 * Binds a job to the print model library and to its own page routines, choosing the model factory
 * by whether a destination is set.
 */
#include "job/ReportServices.h"

#include "job/TQelPrtDllClass.h"

namespace qelprt {

ReportServices DefaultReportServices(const TPrintDestination& destination) {
    ReportServices services;
    if (destination.Empty()) {
        services.CreateModel = [](std::int32_t reserved, std::int32_t printModel) {
            return std::unique_ptr<TPrintModel>(GetPrintModelEx(reserved, printModel));
        };
    } else {
        // The destination is captured by copy, because the stored function outlives the reference
        // passed in.
        services.CreateModel = [destination](std::int32_t, std::int32_t printModel) {
            return std::unique_ptr<TPrintModel>(GetPrintModelFor(printModel, destination));
        };
    }
    services.DrawPage = [](TQelPrtDllClass& job, int format) { job.DrawPageOfFormat(format); };
    return services;
}

}  // namespace qelprt
