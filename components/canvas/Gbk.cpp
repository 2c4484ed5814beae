#include "canvas/Gbk.h"

#include <iconv.h>

#include <array>
#include <cstdint>
#include <memory>
#include <type_traits>

#include "qelprt/error.hpp"

namespace qelprt {
namespace {

constexpr char32_t kReplacement = 0xFFFD;
constexpr unsigned kFirstLead = 0x81;
constexpr unsigned kLeadCount = 0xFE - kFirstLead + 1;
constexpr unsigned kFirstTrail = 0x40;
constexpr unsigned kTrailSpan =
    0xFE - kFirstTrail + 1;  // 0x7F is not a trail; its slot stays unused

using PairTable = std::array<char32_t, kLeadCount * kTrailSpan>;

struct IconvCloser {
    void operator()(iconv_t cd) const { iconv_close(cd); }
};
using IconvHandle = std::unique_ptr<std::remove_pointer_t<iconv_t>, IconvCloser>;

bool IsScalarValue(char32_t c) { return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF); }

// Asks iconv for one pair; 0 when it does not map to a single character.
char32_t DecodePair(iconv_t cd, unsigned char lead, unsigned char trail) {
    char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
    unsigned char out[8] = {};
    char* inPtr = in;
    size_t inLeft = sizeof in;
    char* outPtr = reinterpret_cast<char*>(out);
    size_t outLeft = sizeof out;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1) || inLeft != 0 ||
        sizeof out - outLeft != 4) {
        return 0;
    }
    const char32_t c = static_cast<char32_t>(out[0]) | static_cast<char32_t>(out[1]) << 8 |
                       static_cast<char32_t>(out[2]) << 16 | static_cast<char32_t>(out[3]) << 24;
    return IsScalarValue(c) ? c : 0;
}

std::unique_ptr<const PairTable> BuildPairTable() {
    IconvHandle cd(iconv_open("UTF-32LE", "GB18030"));
    if (cd.get() == reinterpret_cast<iconv_t>(-1)) {
        cd.release();
        throw QelError(QELPRT_E_INTERNAL,
                       "cannot decode GBK text: the system has no GB18030 converter (iconv)");
    }
    auto table = std::make_unique<PairTable>();
    for (unsigned lead = 0; lead < kLeadCount; ++lead) {
        for (unsigned trail = 0; trail < kTrailSpan; ++trail) {
            if (trail + kFirstTrail == 0x7F) continue;
            (*table)[lead * kTrailSpan + trail] =
                DecodePair(cd.get(), static_cast<unsigned char>(lead + kFirstLead),
                           static_cast<unsigned char>(trail + kFirstTrail));
        }
    }
    return table;
}

// Built on first use, by the first text that has a double-byte character.
const PairTable& Pairs() {
    static const std::unique_ptr<const PairTable> table = BuildPairTable();
    return *table;
}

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
    out.reserve(gbk.size() + gbk.size() / 2);
    for (std::size_t pos = 0; pos < gbk.size();) {
        const auto byte = static_cast<unsigned char>(gbk[pos]);
        if (byte < 0x80) {
            out += static_cast<char>(byte);
            ++pos;
        } else if (GbkCharLength(gbk, pos) == 2) {
            const auto trail = static_cast<unsigned char>(gbk[pos + 1]);
            const char32_t c = Pairs()[(byte - kFirstLead) * kTrailSpan + (trail - kFirstTrail)];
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
