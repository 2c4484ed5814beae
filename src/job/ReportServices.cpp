#include "job/ReportServices.h"

#include "job/TQelPrtDllClass.h"

namespace qelprt {

ReportServices DefaultReportServices() {
    ReportServices services;
    services.CreateModel = [](std::int32_t reserved, std::int32_t printModel) {
        return std::unique_ptr<TPrintModel>(GetPrintModelEx(reserved, printModel));
    };
    services.DrawPage = [](TQelPrtDllClass& job, int format) { job.DrawPageOfFormat(format); };
    return services;
}

}  // namespace qelprt
