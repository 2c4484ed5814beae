// GBK (Windows code page 936) texts as the report passes them, decoded to UTF-8 for output
// formats that need Unicode.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qelprt {

// Bytes of the character that starts at gbk[pos]: 2 for a lead byte 0x81-0xFE followed by a
// trail byte 0x40-0x7E or 0x80-0xFE, else 1. pos must be below gbk.size().
inline std::size_t GbkCharLength(std::string_view gbk, std::size_t pos) {
    const auto lead = static_cast<unsigned char>(gbk[pos]);
    if (lead < 0x81 || lead == 0xFF || pos + 1 >= gbk.size()) return 1;
    const auto trail = static_cast<unsigned char>(gbk[pos + 1]);
    return (trail >= 0x40 && trail <= 0x7E) || (trail >= 0x80 && trail <= 0xFE) ? 2 : 1;
}

// The text in UTF-8, one character for each GBK character: ASCII stays as it is, 0x80 is the
// euro sign, a double-byte character the system's GB18030 tables do not map and every byte
// that starts no character (0xFF, a lead byte without its trail) become U+FFFD. Nothing is
// dropped; an embedded NUL is kept. The pairs are decoded by a table made at build time from
// glibc's GB18030 converter (GbkTable.h), so no converter is needed at run time.
std::string GbkToUtf8(std::string_view gbk);

}  // namespace qelprt
