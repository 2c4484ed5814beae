// The one exception type of the report library and its components.
#ifndef QELPRT_ERROR_HPP
#define QELPRT_ERROR_HPP

#include <stdexcept>
#include <string>

#include "qelprt/qelprt.h"

namespace qelprt {

// Ends a report: raised by the library or a component, passed out of QelPrintTask.
// code() is one of the QELPRT_E_ codes; what() names the cause in UTF-8.
class QelError : public std::runtime_error {
public:
    QelError(int code, const std::string& message) : std::runtime_error(message), code_(code) {}
    int code() const noexcept { return code_; }

private:
    int code_;
};

}  // namespace qelprt

#endif
