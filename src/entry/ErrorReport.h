// Turning the exception that ended a report into a code and a message for hosts that cannot
// catch C++ exceptions, and the texts handed to them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string_view>

namespace qelprt {

// Copies text into message cut to size - 1 bytes at most, never inside a UTF-8 character, and
// NUL-terminated, when message is not null and size > 0; nothing otherwise.
void CopyMessage(std::string_view text, char* message, std::size_t size) noexcept;

// The code of the exception, with its message copied into message: cut to size - 1 bytes at a
// UTF-8 character's boundary and NUL-terminated when size > 0; nothing when message is null.
std::int32_t ReportError(std::exception_ptr error, char* message, std::size_t size) noexcept;

}  // namespace qelprt
