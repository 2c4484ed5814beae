/*
 * Decode walks the data chunk by chunk, each chunk giving one lead. Unlzw expands the codes of a
 * chunk to exactly two bytes a sample, and Reconstruct joins these into 16-bit values and
 * integrates them into samples. RestoreLimbLeads is a separate step that Decode does not call; it
 * must run once on the decoded leads, since it overwrites the residuals it reads. Malformed input
 * throws an InputError that counts leads from 1, and no partial result is returned.
 */
#include "formats/Xli.h"

#include <array>
#include <limits>
#include <string>

#include "core/Errors.h"

namespace qelecg::formats::xli {
namespace {

constexpr int kCodeBits = 10;
constexpr std::size_t kDictionarySize = std::size_t{1} << kCodeBits;
constexpr std::size_t kHeaderBytes = 8;
// The deltas are stored biased so that small ones fit a byte.
constexpr int kDeltaBias = 64;

std::uint32_t ReadLe32(std::string_view d, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<std::uint8_t>(d[at + i]);
    return v;
}

std::int16_t ReadLe16(std::string_view d, std::size_t at) {
    const auto v = static_cast<std::uint16_t>(static_cast<std::uint8_t>(d[at]) |
                                              (static_cast<std::uint8_t>(d[at + 1]) << 8));
    return static_cast<std::int16_t>(v);
}

// Saturates instead of wrapping, so a value of 40000 becomes 32767 rather than a large negative
// sample.
std::int16_t Clamp16(std::int64_t v) {
    if (v > std::numeric_limits<std::int16_t>::max())
        return std::numeric_limits<std::int16_t>::max();
    if (v < std::numeric_limits<std::int16_t>::min())
        return std::numeric_limits<std::int16_t>::min();
    return static_cast<std::int16_t>(v);
}

// LZW of fixed 10-bit codes, most significant bit first, a dictionary of 256 single bytes that
// grows until full and is never reset; stops once `want` bytes are out (the rest is padding).
std::vector<std::uint8_t> Unlzw(std::string_view codes, std::size_t want, std::size_t lead) {
    // Strings are stored as chains: an entry adds one byte to the entry it extends, and `length`
    // tells how far the chain goes back.
    struct Entry {
        std::uint16_t prefix = 0;  // the entry this one extends, or itself for a single byte
        std::uint8_t last = 0;
        std::uint16_t length = 1;
    };
    std::vector<Entry> dict(kDictionarySize);
    for (std::size_t i = 0; i < 256; ++i)
        dict[i] = {static_cast<std::uint16_t>(i), static_cast<std::uint8_t>(i), 1};
    std::size_t next = 256;
    std::vector<std::uint8_t> out;
    out.reserve(want);
    std::uint32_t bits = 0;
    int held = 0;
    std::size_t pos = 0;
    int previous = -1;
    std::vector<std::uint8_t> entry;
    while (out.size() < want) {
        // Refills by whole bytes, so up to 7 bits are left over for the next code: from 16 bits
        // held, 10 are taken and 6 stay.
        while (held < kCodeBits && pos < codes.size()) {
            bits = (bits << 8) | static_cast<std::uint8_t>(codes[pos++]);
            held += 8;
        }
        if (held < kCodeBits)
            throw InputError("XLI lead " + std::to_string(lead + 1) + ": the data end after " +
                             std::to_string(out.size()) + " of " + std::to_string(want) + " bytes");
        held -= kCodeBits;
        const auto code = static_cast<std::size_t>((bits >> held) & (kDictionarySize - 1));
        bits &= (std::uint32_t{1} << held) - 1;
        const bool known = code < next;
        // A code equal to `next` is valid only once there is a previous string to build it from.
        // Larger codes would read an entry that is not filled in.
        if (!known && !(code == next && previous >= 0))
            throw InputError("XLI lead " + std::to_string(lead + 1) + ": LZW code " +
                             std::to_string(code) + " is not yet defined");
        // A code just being defined is the previous string and its own first byte.
        const std::size_t walk = known ? code : static_cast<std::size_t>(previous);
        entry.resize(dict[walk].length);
        // The chain runs from the last byte to the first, so the entry is filled from its end.
        for (std::size_t c = walk, i = entry.size(); i-- > 0; c = dict[c].prefix)
            entry[i] = dict[c].last;
        // Example: code 65 followed by 256 gives "A" and then "AA", because 256 is the previous
        // "A" plus its own first byte.
        if (!known) entry.push_back(entry.front());
        // The first code adds nothing, having no predecessor. Once 1024 entries exist, decoding
        // goes on with the dictionary as it is.
        if (previous >= 0 && next < kDictionarySize) {
            dict[next] = {static_cast<std::uint16_t>(previous), entry.front(),
                          static_cast<std::uint16_t>(dict[previous].length + 1)};
            ++next;
        }
        for (std::uint8_t b : entry) {
            // The last string may run past the size wanted; the surplus is dropped so that
            // Reconstruct gets exactly 2·n bytes.
            if (out.size() == want) break;
            out.push_back(b);
        }
        previous = static_cast<int>(code);
    }
    return out;
}

// The bytes hold the high bytes of all deltas, then their low bytes. The first two values are
// samples; each later one is predicted as 2·y − x less the previous biased delta.
std::vector<std::int16_t> Reconstruct(const std::vector<std::uint8_t>& bytes, std::size_t n,
                                      std::int16_t firstDelta) {
    std::vector<std::int16_t> v(n);
    for (std::size_t i = 0; i < n; ++i)
        v[i] =
            static_cast<std::int16_t>(static_cast<std::uint16_t>((bytes[i] << 8) | bytes[n + i]));
    // One or two values are samples already and need no prediction.
    if (n < 3) return v;
    std::int64_t x = v[0];
    std::int64_t y = v[1];
    std::int64_t last = firstDelta;
    for (std::size_t i = 2; i < n; ++i) {
        // With samples 10 and 12, a first delta of 1 and a stored 67, the third sample is 24 - 10
        // - 1 = 13. The stored 67 becomes 67 - 64 = 3 and applies to the fourth: 26 - 12 - 3 = 11.
        const std::int64_t z = 2 * y - x - last;
        // Has to be taken before v[i] is overwritten, as deltas and samples share the same array.
        last = std::int64_t{v[i]} - kDeltaBias;
        v[i] = Clamp16(z);
        x = y;
        y = v[i];
    }
    return v;
}

}  // namespace

std::vector<std::vector<std::int16_t>> Decode(std::string_view data, std::size_t samplesPerLead) {
    // Checked first, because this count sets the size of each buffer allocated below.
    if (samplesPerLead == 0 || samplesPerLead > kMaxSamplesPerLead)
        throw InputError("XLI: " + std::to_string(samplesPerLead) +
                         " samples a lead is not a size this reader takes (1 to " +
                         std::to_string(kMaxSamplesPerLead) + ")");
    std::vector<std::vector<std::int16_t>> leads;
    std::size_t at = 0;
    while (at < data.size()) {
        if (leads.size() == kMaxChunks)
            throw InputError("XLI: more than " + std::to_string(kMaxChunks) + " leads");
        if (data.size() - at < kHeaderBytes)
            throw InputError("XLI lead " + std::to_string(leads.size() + 1) +
                             ": its header is cut short");
        const std::uint32_t size = ReadLe32(data, at);
        const std::int16_t firstDelta = ReadLe16(data, at + 6);
        at += kHeaderBytes;
        // Compared with what remains rather than as `at + size`, so the sum cannot overflow; `at`
        // is at most data.size() here.
        if (size > data.size() - at)
            throw InputError("XLI lead " + std::to_string(leads.size() + 1) + " claims " +
                             std::to_string(size) + " bytes, " + std::to_string(data.size() - at) +
                             " remain");
        const auto bytes = Unlzw(data.substr(at, size), 2 * samplesPerLead, leads.size());
        leads.push_back(Reconstruct(bytes, samplesPerLead, firstDelta));
        at += size;
    }
    if (leads.empty()) throw InputError("XLI: no lead data");
    return leads;
}

void RestoreLimbLeads(std::vector<std::vector<std::int16_t>>& leads) {
    // Both checks come before any write, so leads that do not fit are left wholly unchanged.
    if (leads.size() < 6) return;
    const std::size_t n = leads[0].size();
    for (std::size_t k = 1; k < 6; ++k)
        if (leads[k].size() != n) return;
    const auto& i1 = leads[0];
    const auto& i2 = leads[1];
    auto& iii = leads[2];
    for (std::size_t t = 0; t < n; ++t) {
        // Integer halves truncate, as the residuals were formed.
        iii[t] = Clamp16(std::int64_t{i2[t]} - i1[t] - iii[t]);
        leads[3][t] = Clamp16(-(std::int64_t{i1[t]} + i2[t]) / 2 - leads[3][t]);
        leads[4][t] = Clamp16((std::int64_t{i1[t]} - iii[t]) / 2 - leads[4][t]);
        leads[5][t] = Clamp16((std::int64_t{i2[t]} + iii[t]) / 2 - leads[5][t]);
    }
}

}  // namespace qelecg::formats::xli
