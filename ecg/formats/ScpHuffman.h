// The Huffman coding of SCP-ECG lead data: the default table and tables of section 2, with
// table switches and the codes followed by their value's bits.
#pragma once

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
using HuffmanTable = std::vector<HuffmanCode>;

// The standard's default table (section 2 holding 19999 tables, or none and Huffman asked).
std::vector<HuffmanTable> DefaultHuffmanTables();

// The tables of section 2 after its header; the default table for the count 19999.
std::vector<HuffmanTable> ReadHuffmanTables(ByteCursor& section);

// Decodes `count` values from the lead's bytes, starting with the first table. Bytes that end
// before `count` values give the values found; a bit pattern no code matches is an InputError.
std::vector<std::int32_t> DecodeHuffman(std::string_view data,
                                        const std::vector<HuffmanTable>& tables, std::size_t count,
                                        const ByteCursor& where);

}  // namespace qelecg::formats::scp
