// Writes GbkTable.cpp (to the file named by its argument, else to standard output): every GBK
// double-byte pair decoded once by the system's GB18030 converter (iconv, to UTF-32). Run by
// the gbk-table target; the output is committed, so that no report pays for the 24,000
// conversions.
#include <gnu/libc-version.h>
#include <iconv.h>

#include <cstdio>

#include "canvas/GbkTable.h"

namespace {

using namespace qelprt::gbkdetail;

// The one character iconv gives for the pair; 0 when it gives none or more than one.
long DecodePair(iconv_t cd, unsigned lead, unsigned trail) {
    char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
    unsigned char out[8] = {};
    char* inPtr = in;
    size_t inLeft = sizeof in;
    char* outPtr = reinterpret_cast<char*>(out);
    size_t outLeft = sizeof out;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1) || inLeft != 0 ||
        sizeof out - outLeft != 4)
        return 0;
    const unsigned long c =
        out[0] | out[1] << 8 | out[2] << 16 | static_cast<unsigned long>(out[3]) << 24;
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
    return static_cast<long>(c);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::freopen(argv[1], "w", stdout) == nullptr) {
        std::perror(argv[1]);
        return 1;
    }
    iconv_t cd = iconv_open("UTF-32LE", "GB18030");
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        std::perror("iconv_open GB18030");
        return 1;
    }
    std::printf(
        "// Made by components/canvas/gbk/MakeGbkTable.cpp with the GB18030 converter of glibc "
        "%s;\n// remake it with `cmake --build BUILD --target gbk-table`. Do not edit.\n"
        "// clang-format off\n"
        "#include \"canvas/GbkTable.h\"\n\nnamespace qelprt::gbkdetail {\n\n"
        "const char32_t kPairs[kLeadCount * kTrailSpan] = {\n",
        gnu_get_libc_version());
    for (unsigned lead = kFirstLead; lead < kFirstLead + kLeadCount; ++lead) {
        std::printf("// lead 0x%02X\n", lead);
        for (unsigned trail = kFirstTrail; trail < kFirstTrail + kTrailSpan; ++trail) {
            const long c = trail == 0x7F ? 0 : DecodePair(cd, lead, trail);
            const bool last = trail + 1 == kFirstTrail + kTrailSpan;
            std::printf("0x%04lX,%s", c, last || (trail - kFirstTrail) % 12 == 11 ? "\n" : " ");
        }
    }
    std::printf("};\n\n}  // namespace qelprt::gbkdetail\n");
    iconv_close(cd);
    return std::fflush(stdout) == 0 ? 0 : 1;
}
