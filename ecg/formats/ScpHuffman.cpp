#include "formats/ScpHuffman.h"

#include <string>

namespace qelecg::formats::scp {
namespace {

// The section stores a code with its first bit in the lowest place.
std::uint32_t Reversed(std::uint32_t code, int bits) {
    std::uint32_t out = 0;
    for (int i = 0; i < bits; ++i) out = out << 1 | ((code >> i) & 1u);
    return out;
}

class BitReader {
public:
    explicit BitReader(std::string_view data) : data_(data) {}
    bool AtEnd() const { return bit_ >= data_.size() * 8; }
    // The next bit; false at the end, which AtEnd tells beforehand.
    std::uint32_t Bit() {
        const auto byte = static_cast<unsigned char>(data_[bit_ / 8]);
        const std::uint32_t b = (byte >> (7 - bit_ % 8)) & 1u;
        ++bit_;
        return b;
    }
    std::size_t BitsLeft() const { return data_.size() * 8 - bit_; }

private:
    std::string_view data_;
    std::size_t bit_ = 0;
};

}  // namespace

std::vector<HuffmanTable> DefaultHuffmanTables() {
    HuffmanTable t;
    t.push_back({1, 1, false, 0, 0b0});
    for (int v = 1; v <= 8; ++v) {
        // +v and -v: v+2 bits (v < 8) or 10 bits, ones then 0 then the sign.
        const int bits = v < 8 ? v + 2 : 10;
        const std::uint32_t ones = ((1u << (bits - 2)) - 1u) << 2;
        t.push_back({bits, bits, false, v, ones | 0b00});
        t.push_back({bits, bits, false, -v, ones | 0b01});
    }
    t.push_back({10, 18, false, 0, 0b1111111110});  // an 8-bit value follows
    t.push_back({10, 26, false, 0, 0b1111111111});  // a 16-bit value follows
    return {t};
}

std::vector<HuffmanTable> ReadHuffmanTables(ByteCursor& s) {
    const std::uint16_t count = s.U16();
    if (count == 19999) return DefaultHuffmanTables();
    if (count == 0) s.Fail("no Huffman tables");
    std::vector<HuffmanTable> tables(count);
    for (std::size_t n = 0; n < tables.size(); ++n) {
        const std::uint16_t codes = s.U16();
        if (codes == 0) s.Fail("Huffman table " + std::to_string(n + 1) + " has no codes");
        if (static_cast<std::size_t>(codes) * 9 > s.Left())
            s.Fail("Huffman table " + std::to_string(n + 1) + " says " + std::to_string(codes) +
                   " codes of 9 bytes; the section holds " + std::to_string(s.Left()) + " bytes");
        for (std::uint16_t i = 0; i < codes; ++i) {
            HuffmanCode c;
            c.prefixBits = s.U8();
            c.totalBits = s.U8();
            const std::uint8_t mode = s.U8();
            c.value = s.I16();
            const std::uint32_t stored = s.U32();
            const std::string which =
                "Huffman table " + std::to_string(n + 1) + ", code " + std::to_string(i + 1) + ": ";
            if (c.prefixBits < 1 || c.prefixBits > 32)
                s.Fail(which + "a code of " + std::to_string(c.prefixBits) + " bits (1 to 32)");
            if (c.totalBits < c.prefixBits || c.totalBits - c.prefixBits > 32)
                s.Fail(which + std::to_string(c.totalBits) + " bits in all for a code of " +
                       std::to_string(c.prefixBits));
            if (mode > 1) s.Fail(which + "table mode " + std::to_string(mode) + " (0 or 1)");
            c.switchTable = mode == 0;
            if (c.switchTable && (c.value < 1 || c.value > count))
                s.Fail(which + "a switch to table " + std::to_string(c.value) + " of " +
                       std::to_string(count));
            c.code = Reversed(stored, c.prefixBits);
            tables[n].push_back(c);
        }
    }
    return tables;
}

std::vector<std::int32_t> DecodeHuffman(std::string_view data,
                                        const std::vector<HuffmanTable>& tables, std::size_t count,
                                        const ByteCursor& where) {
    std::vector<std::int32_t> values;
    values.reserve(std::min(count, data.size() * 8));
    BitReader bits(data);
    const HuffmanTable* table = &tables.front();
    while (values.size() < count && !bits.AtEnd()) {
        std::uint32_t code = 0;
        const HuffmanCode* found = nullptr;
        for (int n = 1; n <= 32 && !found; ++n) {
            if (bits.AtEnd()) return values;  // padding of the last byte
            code = code << 1 | bits.Bit();
            for (const HuffmanCode& c : *table)
                if (c.prefixBits == n && c.code == code) {
                    found = &c;
                    break;
                }
        }
        if (!found)
            where.Fail("lead data: no Huffman code matches the bits after value " +
                       std::to_string(values.size()));
        if (found->switchTable) {
            table = &tables[static_cast<std::size_t>(found->value - 1)];
            continue;
        }
        const int extra = found->totalBits - found->prefixBits;
        if (extra == 0) {
            values.push_back(found->value);
            continue;
        }
        if (bits.BitsLeft() < static_cast<std::size_t>(extra)) return values;
        std::uint64_t v = 0;
        for (int i = 0; i < extra; ++i) v = v << 1 | bits.Bit();
        // The value's bits are a two's complement number of their width.
        const std::int64_t half = std::int64_t{1} << (extra - 1);
        std::int64_t signedValue = static_cast<std::int64_t>(v);
        if (signedValue >= half) signedValue -= 2 * half;
        values.push_back(static_cast<std::int32_t>(signedValue));
    }
    return values;
}

}  // namespace qelecg::formats::scp
