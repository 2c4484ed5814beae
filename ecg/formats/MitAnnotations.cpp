#include "formats/MitAnnotations.h"

#include <array>

#include "core/Errors.h"
#include "core/InputFile.h"
#include "formats/ByteCursor.h"

namespace qelecg::formats {
namespace {

// A word is the code in its 6 high bits and, for a label, the samples since the last one in
// its 10 low bits; the codes above the labels carry fields instead.
constexpr int kMaxLabel = 49;
constexpr int kSkip = 59;     // the next 4 bytes: a longer interval, high word first
constexpr int kNumber = 60;   // the number of this and the next annotations
constexpr int kSubtype = 61;  // the subtype of this annotation alone
constexpr int kChannel = 62;  // the channel of this and the next annotations
constexpr int kAux = 63;      // that many bytes of text follow, padded to an even count

// The mnemonics of codes 0 to 41; 42 to 49 have none.
constexpr std::string_view kSymbols = " NLRaVFJASEj/Q~?|?sT*D\"=pB^t+u?![]enx@f()r";

}  // namespace

char MitSymbol(int code) {
    if (code < 1 || code >= static_cast<int>(kSymbols.size())) return '?';
    return kSymbols[static_cast<std::size_t>(code)];
}

std::vector<MitAnnotation> ParseMitAnnotations(std::string_view bytes, const std::string& where) {
    std::vector<MitAnnotation> out;
    ByteCursor in(bytes, where);
    const auto fail = [&](std::size_t at, const std::string& what) {
        in.Fail(what + " at offset " + std::to_string(at));
    };
    std::int64_t time = 0;
    int number = 0, channel = 0;
    while (true) {
        if (in.Left() < 2) fail(in.Offset(), "ends without its end mark");
        const std::size_t at = in.Offset();
        const std::uint16_t word = in.U16();
        const int code = word >> 10;
        const int value = word & 0x3ff;
        if (code == 0) {
            if (value != 0) fail(at, "a time step without an annotation code");
            break;
        }
        if (code <= kMaxLabel) {
            time += value;
            MitAnnotation a;
            a.sample = time;
            a.code = code;
            a.symbol = MitSymbol(code);
            a.number = number;
            a.channel = channel;
            out.push_back(a);
            continue;
        }
        if (code == kSkip) {
            if (value != 0) fail(at, "a long interval with a short one beside it");
            if (in.Left() < 4) fail(at, "ends inside a long interval");
            const std::uint32_t high = in.U16();
            const std::uint32_t low = in.U16();
            time += static_cast<std::int32_t>(high << 16 | low);
            if (time < 0) fail(at, "an interval back before the start of the record");
            continue;
        }
        if (code < kSkip) fail(at, "an unknown annotation code " + std::to_string(code));
        // The field words follow the annotation they belong to.
        if (out.empty()) fail(at, "a field before any annotation");
        MitAnnotation& last = out.back();
        switch (code) {
            case kNumber:
                number = last.number = value;
                break;
            case kSubtype:
                last.subtype = value;
                break;
            case kChannel:
                channel = last.channel = value;
                break;
            case kAux: {  // the last code a 6-bit field holds
                const std::size_t padded = static_cast<std::size_t>(value + (value & 1));
                if (in.Left() < padded)
                    fail(at,
                         "ends inside an auxiliary text of " + std::to_string(value) + " bytes");
                const std::string_view text = in.Take(padded).substr(0, value);
                last.aux.assign(text.substr(0, text.find('\0')));
                break;
            }
        }
    }
    return out;
}

std::vector<MitAnnotation> ReadMitAnnotations(const std::string& path) {
    std::string bytes;
    const FileProblem problem = ReadInputFile(path, bytes);
    if (problem != FileProblem::kNone)
        throw InputError(path + ": " + Describe(problem, "WFDB annotation file"));
    return ParseMitAnnotations(bytes, path);
}

}  // namespace qelecg::formats
