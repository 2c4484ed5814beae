// What a job reaches outside itself, gathered so that a host program or a test can run the same
// job against another print model or page set.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "host/TPrintModel.h"

namespace qelprt {

class TQelPrtDllClass;

struct ReportServices {
    // GetPrintModelEx by default.
    std::function<std::unique_ptr<TPrintModel>(std::int32_t reserved, std::int32_t printModel)>
        CreateModel;
    // Draws the body of one page of the given format; by default the job's page routines.
    std::function<void(TQelPrtDllClass& job, int format)> DrawPage;
};

// The print model library's models, going where `destination` says (unset: the settings).
ReportServices DefaultReportServices(const TPrintDestination& destination = {});

}  // namespace qelprt
