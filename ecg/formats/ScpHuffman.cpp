/*
 * Turns the packed bits of a lead into sample values by Huffman codes, from either a built-in
 * table or tables read out of a section. Each table is sorted once when built, so the decoder can
 * extend a code bit by bit and look it up at each length the table has. A decoder keeps its bit
 * position and current table between values, so a switch of table stays in force until the next
 * one. Checks made while reading the tables are what let the decoder index them without checks of
 * its own.
 */
#include "formats/ScpHuffman.h"

#include <algorithm>
#include <string>

namespace qelecg::formats::scp {
namespace {

// The section stores a code with its first bit in the lowest place.
std::uint32_t Reversed(std::uint32_t code, int bits) {
    std::uint32_t out = 0;
    // Bits of the stored field above the code's length are ignored. A stored 001 of 3 bits becomes
    // 100.
    for (int i = 0; i < bits; ++i) out = out << 1 | ((code >> i) & 1u);
    return out;
}

}  // namespace

HuffmanTable::HuffmanTable(std::vector<HuffmanCode> codes) : codes_(std::move(codes)) {
    // The sort must be stable: equal codes stay in table order, so the lower bound in Find lands
    // on the first of them.
    std::stable_sort(codes_.begin(), codes_.end(), [](const HuffmanCode& a, const HuffmanCode& b) {
        return a.prefixBits != b.prefixBits ? a.prefixBits < b.prefixBits : a.code < b.code;
    });
    // Each entry is the index of the first code at least that long, so a length's codes end where
    // the next length's begin. Codes of 1, 3 and 3 bits give 0, 0, 1, 1, then 3 for the rest:
    // length 2 is empty, length 3 holds codes 1 and 2. The entry for 33 closes length 32.
    for (int bits = 0; bits < static_cast<int>(byLength_.size()); ++bits)
        byLength_[bits] = static_cast<std::uint32_t>(
            std::lower_bound(codes_.begin(), codes_.end(), bits,
                             [](const HuffmanCode& c, int n) { return c.prefixBits < n; }) -
            codes_.begin());
}

// Takes lengths 0 to 32 only, since the entry after the length is read too.
const HuffmanCode* HuffmanTable::Find(int bits, std::uint32_t code) const {
    const auto first = codes_.begin() + byLength_[bits], end = codes_.begin() + byLength_[bits + 1];
    const auto at = std::lower_bound(
        first, end, code, [](const HuffmanCode& c, std::uint32_t v) { return c.code < v; });
    return at != end && at->code == code ? &*at : nullptr;
}

std::vector<HuffmanTable> DefaultHuffmanTables() {
    std::vector<HuffmanCode> t;
    t.push_back({1, 1, false, 0, 0b0});
    for (int v = 1; v <= 8; ++v) {
        // +v and -v: v+2 bits (v < 8) or 10 bits, ones then 0 then the sign.
        const int bits = v < 8 ? v + 2 : 10;
        // For v = 2 there are 4 bits: two ones shifted left by two give 1100 for +2, and 1101 is
        // -2.
        const std::uint32_t ones = ((1u << (bits - 2)) - 1u) << 2;
        t.push_back({bits, bits, false, v, ones | 0b00});
        t.push_back({bits, bits, false, -v, ones | 0b01});
    }
    t.push_back({10, 18, false, 0, 0b1111111110});  // an 8-bit value follows
    t.push_back({10, 26, false, 0, 0b1111111111});  // a 16-bit value follows
    return {HuffmanTable(std::move(t))};
}

std::vector<HuffmanTable> ReadHuffmanTables(ByteCursor& s) {
    const std::uint16_t count = s.U16();
    if (count == 19999) return DefaultHuffmanTables();
    if (count == 0) s.Fail("no Huffman tables");
    std::vector<HuffmanTable> tables;
    tables.reserve(count);
    for (std::size_t n = 0; n < count; ++n) {
        std::vector<HuffmanCode> table;
        const std::uint16_t codes = s.U16();
        if (codes == 0) s.Fail("Huffman table " + std::to_string(n + 1) + " has no codes");
        // Tested before the loop, so a count the section can't hold is reported as such. The 9
        // bytes are two lengths, the mode, a 2-byte value and a 4-byte code.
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
            // A code takes at least one bit, so each step of the decoder moves forward, even
            // through a chain of switches.
            if (c.prefixBits < 1 || c.prefixBits > 32)
                s.Fail(which + "a code of " + std::to_string(c.prefixBits) + " bits (1 to 32)");
            if (c.totalBits < c.prefixBits || c.totalBits - c.prefixBits > 32)
                s.Fail(which + std::to_string(c.totalBits) + " bits in all for a code of " +
                       std::to_string(c.prefixBits));
            if (mode > 1) s.Fail(which + "table mode " + std::to_string(mode) + " (0 or 1)");
            c.switchTable = mode == 0;
            // Tables are numbered from 1, and the decoder uses the number less one as an index
            // unchecked. A switch may name a table that is read later.
            if (c.switchTable && (c.value < 1 || c.value > count))
                s.Fail(which + "a switch to table " + std::to_string(c.value) + " of " +
                       std::to_string(count));
            c.code = Reversed(stored, c.prefixBits);
            table.push_back(c);
        }
        tables.emplace_back(std::move(table));
    }
    return tables;
}

bool HuffmanDecoder::Next(std::int32_t& value) {
    for (;;) {
        if (bit_ >= data_.size() * 8) return false;
        std::uint32_t code = 0;
        const HuffmanCode* found = nullptr;
        for (int n = 1; n <= 32 && !found; ++n) {
            if (BitsLeft() == 0) return false;  // padding of the last byte
            code = code << 1 | Bit();
            if (table_->HasLength(n)) found = table_->Find(n, code);
        }
        if (!found)
            where_.Fail("lead data: no Huffman code matches the bits after value " +
                        std::to_string(values_));
        if (found->switchTable) {
            table_ = &tables_[static_cast<std::size_t>(found->value - 1)];
            continue;
        }
        // Bits beyond the prefix hold the value itself; with none, the value comes from the table.
        const int extra = found->totalBits - found->prefixBits;
        if (extra == 0) {
            value = found->value;
            ++values_;
            return true;
        }
        if (BitsLeft() < static_cast<std::size_t>(extra)) return false;
        std::uint64_t v = 0;
        for (int i = 0; i < extra; ++i) v = v << 1 | Bit();
        // The value's bits are a two's complement number of their width.
        const std::int64_t half = std::int64_t{1} << (extra - 1);
        std::int64_t signedValue = static_cast<std::int64_t>(v);
        if (signedValue >= half) signedValue -= 2 * half;
        value = static_cast<std::int32_t>(signedValue);
        ++values_;
        return true;
    }
}

std::vector<std::int32_t> DecodeHuffman(std::string_view data,
                                        const std::vector<HuffmanTable>& tables, std::size_t count,
                                        const ByteCursor& where) {
    std::vector<std::int32_t> values;
    // A value uses at least one bit, so the number of bits caps the reservation however large
    // `count` is.
    values.reserve(std::min(count, data.size() * 8));
    HuffmanDecoder decoder(data, tables, where);
    // The count is tested first, so padding after the last wanted value isn't decoded: in the
    // default table a 0 bit is a sample of 0.
    for (std::int32_t v = 0; values.size() < count && decoder.Next(v);) values.push_back(v);
    return values;
}

}  // namespace qelecg::formats::scp
