// The Huffman coding of SCP-ECG lead data: the default table and tables of section 2, with
// table switches and the codes followed by their value's bits.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "formats/ByteCursor.h"

namespace qelecg::formats::scp {

struct HuffmanCode {
    int prefixBits = 0;  // the bits of the code
    int totalBits = 0;   // with the value's bits that follow the code
    bool switchTable = false;
    int value = 0;           // the sample value, or the table (from 1) to switch to
    std::uint32_t code = 0;  // most significant bit first, as it appears in the data
};

// A table's codes, looked up by their length and bits: a code is found in at most 32 binary
// searches however many codes the table holds. Of two equal codes the first is used.
class HuffmanTable {
public:
    explicit HuffmanTable(std::vector<HuffmanCode> codes);
    // The code of `bits` bits equal to `code`, or nullptr.
    const HuffmanCode* Find(int bits, std::uint32_t code) const;
    bool HasLength(int bits) const { return byLength_[bits] < byLength_[bits + 1]; }

private:
    std::vector<HuffmanCode> codes_;            // by length, then bits, then table order
    std::array<std::uint32_t, 34> byLength_{};  // the first code of each length 0 to 33
};

// The standard's default table (section 2 holding 19999 tables, or none and Huffman asked).
std::vector<HuffmanTable> DefaultHuffmanTables();

// The tables of section 2 after its header; the default table for the count 19999.
std::vector<HuffmanTable> ReadHuffmanTables(ByteCursor& section);

// The values of one lead's bytes, one at a time, starting with the first table.
class HuffmanDecoder {
public:
    HuffmanDecoder(std::string_view data, const std::vector<HuffmanTable>& tables,
                   const ByteCursor& where)
        : data_(data), tables_(tables), table_(&tables.front()), where_(where) {}
    // The next value; false where the bytes end (the padding of the last byte, or a value
    // whose bits are cut). A bit pattern no code matches is an InputError.
    bool Next(std::int32_t& value);

private:
    std::uint32_t Bit() {
        const auto byte = static_cast<unsigned char>(data_[bit_ / 8]);
        const std::uint32_t b = (byte >> (7 - bit_ % 8)) & 1u;
        ++bit_;
        return b;
    }
    std::size_t BitsLeft() const { return data_.size() * 8 - bit_; }

    std::string_view data_;
    const std::vector<HuffmanTable>& tables_;
    const HuffmanTable* table_;
    const ByteCursor& where_;
    std::size_t bit_ = 0;
    std::size_t values_ = 0;
};

// Decodes up to `count` values from the lead's bytes. Bytes that end before `count` values give
// the values found; a bit pattern no code matches is an InputError.
std::vector<std::int32_t> DecodeHuffman(std::string_view data,
                                        const std::vector<HuffmanTable>& tables, std::size_t count,
                                        const ByteCursor& where);

}  // namespace qelecg::formats::scp
