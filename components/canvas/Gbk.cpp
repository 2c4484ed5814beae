/*
 * Decodes GBK byte strings to UTF-8 in one pass from left to right: GbkCharLength says whether one
 * or two bytes form the next character, the pair table gives its code point, and AppendUtf8
 * encodes it.
 */
#include "canvas/Gbk.h"

#include "canvas/GbkTable.h"

namespace qelprt {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

}  // namespace

std::string GbkToUtf8(std::string_view gbk) {
    std::string out;
    // A GBK pair usually becomes three UTF-8 bytes, hence half as much again.
    out.reserve(gbk.size() + gbk.size() / 2);
    for (std::size_t pos = 0; pos < gbk.size();) {
        const auto byte = static_cast<unsigned char>(gbk[pos]);
        if (byte < 0x80) {
            out += static_cast<char>(byte);
            ++pos;
        } else if (GbkCharLength(gbk, pos) == 2) {
            const auto trail = static_cast<unsigned char>(gbk[pos + 1]);
            using namespace gbkdetail;
            // One row per lead byte: 0xB0 0xA1 gives (0xB0 - 0x81) * 191 + (0xA1 - 0x40) = 47 *
            // 191 + 97 = 9074. The length of 2 has already bounded both bytes, so the index stays
            // inside the table.
            const char32_t c = kPairs[(byte - kFirstLead) * kTrailSpan + (trail - kFirstTrail)];
            AppendUtf8(out, c != 0 ? c : kReplacement);
            pos += 2;
        } else {
            AppendUtf8(out, byte == 0x80 ? U'\u20AC' : kReplacement);
            ++pos;
        }
    }
    return out;
}

}  // namespace qelprt
