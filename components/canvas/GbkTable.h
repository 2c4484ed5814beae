// The decoding table of GBK's double-byte characters: one slot for each lead byte 0x81-0xFE and
// trail byte 0x40-0xFE (the slot of 0x7F, not a trail, stays 0). A slot holds the character, or
// 0 where the pair maps to none. The table is GbkTable.cpp, made by gbk/MakeGbkTable.cpp from
// glibc's GB18030 converter (which maps a few pairs of lead 0xFE beyond 16 bits).
#pragma once

namespace qelprt::gbkdetail {

inline constexpr unsigned kFirstLead = 0x81;
inline constexpr unsigned kLeadCount = 0xFE - kFirstLead + 1;
inline constexpr unsigned kFirstTrail = 0x40;
inline constexpr unsigned kTrailSpan = 0xFE - kFirstTrail + 1;

extern const char32_t kPairs[kLeadCount * kTrailSpan];

}  // namespace qelprt::gbkdetail
