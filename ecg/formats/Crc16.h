// CRC-CCITT as SCP-ECG files carry it: polynomial 0x1021, start 0xFFFF, bits not reflected.
#pragma once

#include <cstdint>
#include <string_view>

namespace qelecg::formats {

std::uint16_t CrcCcitt(std::string_view bytes);

}  // namespace qelecg::formats
