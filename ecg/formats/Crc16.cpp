/*
 * Computes the checksum bit by bit without a table, highest bit first; an empty input returns the
 * start value 0xFFFF.
 */
#include "formats/Crc16.h"

namespace qelecg::formats {

std::uint16_t CrcCcitt(std::string_view bytes) {
    std::uint16_t crc = 0xFFFF;
    for (char c : bytes) {
        crc ^= static_cast<std::uint16_t>(static_cast<unsigned char>(c) << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = static_cast<std::uint16_t>(crc & 0x8000 ? (crc << 1) ^ 0x1021 : crc << 1);
    }
    return crc;
}

}  // namespace qelecg::formats
