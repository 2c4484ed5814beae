/*
 * Turns a caught exception into a result code and a text in the caller's buffer. ReportError
 * rethrows to learn the type, and CopyMessage does the bounded copy for each case; both are
 * noexcept.
 */
#include "entry/ErrorReport.h"

#include <cstring>
#include <new>
#include <string_view>

#include "qelprt/error.hpp"

namespace qelprt {
namespace {

bool IsContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

// The cut backs off to the first byte of the character it would split.
void CopyMessage(std::string_view text, char* message, std::size_t size) noexcept {
    if (message == nullptr || size == 0) return;
    std::size_t n = text.size() < size - 1 ? text.size() : size - 1;
    // text[n] is the first byte dropped; a continuation byte there means the cut splits a
    // character. A two-byte character with size 2 starts at n = 1 and backs off to 0.
    if (n < text.size())
        while (n > 0 && IsContinuationByte(text[n])) --n;
    std::memcpy(message, text.data(), n);
    message[n] = '\0';
}

std::int32_t ReportError(std::exception_ptr error, char* message, std::size_t size) noexcept {
    try {
        // std::bad_alloc derives from std::exception, so its handler has to stay ahead of that one
        // to keep its own code.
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
