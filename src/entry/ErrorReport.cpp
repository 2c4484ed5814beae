#include "entry/ErrorReport.h"

#include <cstring>
#include <new>
#include <string_view>

#include "qelprt/error.hpp"

namespace qelprt {
namespace {

void CopyMessage(std::string_view text, char* message, std::size_t size) noexcept {
    if (message == nullptr || size == 0) return;
    std::size_t n = text.size() < size - 1 ? text.size() : size - 1;
    std::memcpy(message, text.data(), n);
    message[n] = '\0';
}

}  // namespace

std::int32_t ReportError(std::exception_ptr error, char* message, std::size_t size) noexcept {
    try {
        std::rethrow_exception(error);
    } catch (const QelError& e) {
        CopyMessage(e.what(), message, size);
        return e.code();
    } catch (const std::bad_alloc&) {
        CopyMessage("out of memory", message, size);
        return QELPRT_E_MEMORY;
    } catch (const std::exception& e) {
        CopyMessage(e.what(), message, size);
        return QELPRT_E_INTERNAL;
    } catch (...) {
        CopyMessage("unknown error", message, size);
        return QELPRT_E_INTERNAL;
    }
}

}  // namespace qelprt
