// How a command that failed ends qelprint.
#pragma once

#include <exception>
#include <new>
#include <ostream>

#include "core/Errors.h"

namespace qelprint {

using qelecg::Error;
using qelecg::kExitReportFailed;

// Writes "qelprint: error: ..." for the exception that ended a command and returns the exit
// code it ends qelprint with.
inline int ReportFailure(const std::exception_ptr& failure, std::ostream& err) {
    try {
        std::rethrow_exception(failure);
    } catch (const Error& e) {
        err << "qelprint: error: " << e.what() << "\n";
        return e.code();
    } catch (const std::bad_alloc&) {
        err << "qelprint: error: out of memory\n";
    } catch (const std::exception& e) {
        err << "qelprint: error: " << e.what() << "\n";
    }
    return kExitReportFailed;
}

}  // namespace qelprint
