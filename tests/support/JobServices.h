// Report services for tests: every model is a RecordingModel writing into one CallLog, and every
// page routine logs "page N" (and may be told to throw).
#pragma once

#include <memory>
#include <stdexcept>

#include "job/ReportServices.h"
#include "support/RecordingModel.h"

namespace qelprt::test {

inline ReportServices RecordingServices(CallLog& log, int throwOnPage = -1) {
    ReportServices services;
    services.CreateModel = [&log](std::int32_t reserved, std::int32_t printModel) {
        log.calls.push_back("create " + std::to_string(reserved) + " " +
                            std::to_string(printModel));
        return std::unique_ptr<TPrintModel>(new RecordingModel(log));
    };
    services.DrawPage = [&log, throwOnPage](TQelPrtDllClass&, int format) {
        if (format == throwOnPage) throw std::runtime_error("page failed");
        log.calls.push_back("page " + std::to_string(format));
    };
    return services;
}

}  // namespace qelprt::test
