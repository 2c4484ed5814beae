// SCP-ECG files made for the tests, section by section, with their CRCs, lengths and pointers,
// and lead data coded with the standard's default Huffman table.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "formats/Crc16.h"

namespace qelecg::test::scp {

// Low byte first, and bits above the sixteenth are dropped. 0x1234 becomes 0x34 0x12; a negative
// value cast to unsigned keeps its two's complement form.
inline void Put16(std::string& b, unsigned v) {
    b += static_cast<char>(v & 0xFF);
    b += static_cast<char>((v >> 8) & 0xFF);
}
inline void Put32(std::string& b, std::uint32_t v) {
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}

struct Section {
    int id;
    std::string body;  // after the 16-byte header
};

// The record: CRC, length, section 0 pointing at every section, each with its header and CRC.
inline std::string File(const std::vector<Section>& sections) {
    // The two zero bytes hold the CRC's place and are overwritten last, since the CRC covers the
    // length, the id and the body that follow it. The length counts the 16 header bytes too, so an
    // empty body gives 16.
    const auto withHeader = [](int id, const std::string& body) {
        std::string s;
        Put16(s, 0);
        Put16(s, static_cast<unsigned>(id));
        Put32(s, static_cast<std::uint32_t>(16 + body.size()));
        s += std::string("\x14\x14", 2) + "SCPECG";
        s += body;
        const std::uint16_t crc = formats::CrcCcitt(std::string_view(s).substr(2));
        s[0] = static_cast<char>(crc & 0xFF);
        s[1] = static_cast<char>(crc >> 8);
        return s;
    };
    std::string pointers;
    // Pointers count bytes from 1. Ahead of the first section lie the file's 6 bytes of CRC and
    // length, the header of section 0 and one 10-byte entry per section, its own included: with
    // two sections 6 + 16 + 30 + 1 = 53.
    std::uint32_t index = 6 + 16 + 10 * static_cast<std::uint32_t>(sections.size() + 1) + 1;
    Put16(pointers, 0);
    Put32(pointers, 16 + 10 * static_cast<std::uint32_t>(sections.size() + 1));
    // Section 0 follows the 6 leading bytes, so it starts at byte 7.
    Put32(pointers, 7);
    std::string rest;
    for (const Section& s : sections) {
        Put16(pointers, static_cast<unsigned>(s.id));
        Put32(pointers, static_cast<std::uint32_t>(16 + s.body.size()));
        Put32(pointers, index);
        const std::string whole = withHeader(s.id, s.body);
        rest += whole;
        index += static_cast<std::uint32_t>(whole.size());
    }
    std::string file(6, '\0');
    file += withHeader(0, pointers) + rest;
    const std::uint32_t length = static_cast<std::uint32_t>(file.size());
    // The length has to be in place before the CRC below is taken, as that covers it.
    for (int i = 0; i < 4; ++i) file[2 + i] = static_cast<char>((length >> (8 * i)) & 0xFF);
    const std::uint16_t crc = formats::CrcCcitt(std::string_view(file).substr(2));
    file[0] = static_cast<char>(crc & 0xFF);
    file[1] = static_cast<char>(crc >> 8);
    return file;
}

// Section 3: lead codes, each recorded from sample 1 to `samples`.
inline std::string Leads(const std::vector<int>& codes, std::uint32_t samples,
                         bool referenceBeat = false) {
    std::string b;
    b += static_cast<char>(codes.size());
    // The number of leads sits above the three lowest bits: twelve leads without a reference beat
    // give 4 | 96 = 100.
    b += static_cast<char>((referenceBeat ? 1 : 0) | 4 | (codes.size() << 3));
    for (int code : codes) {
        Put32(b, 1);
        Put32(b, samples);
        b += static_cast<char>(code);
    }
    return b;
}

// Sections 5 and 6: multiplier, interval, differences, then the leads' coded bytes.
inline std::string Samples(unsigned nanovolts, unsigned microseconds, int differences,
                           const std::vector<std::string>& leads) {
    std::string b;
    Put16(b, nanovolts);
    Put16(b, microseconds);
    b += static_cast<char>(differences);
    b += '\0';
    // All sizes come before the first lead's bytes, so a reader can find where a lead starts by
    // adding up those ahead of it.
    for (const std::string& lead : leads) Put16(b, static_cast<unsigned>(lead.size()));
    for (const std::string& lead : leads) b += lead;
    return b;
}

// Values as plain 16-bit words, low byte first, for leads that are not Huffman coded: -2 becomes
// 0xFE 0xFF.
inline std::string Raw(const std::vector<int>& values) {
    std::string b;
    for (int v : values) Put16(b, static_cast<unsigned>(v & 0xFFFF));
    return b;
}

// The values as the standard's default table codes them, written out bit by bit.
inline std::string DefaultHuffman(const std::vector<int>& values) {
    static const char* kCodes[] = {"0",          "100",       "101",      "1100",      "1101",
                                   "11100",      "11101",     "111100",   "111101",    "1111100",
                                   "1111101",    "11111100",  "11111101", "111111100", "111111101",
                                   "1111111100", "1111111101"};  // 0, +1, -1, +2, -2 ... +8, -8
    std::string bits;
    for (int v : values) {
        if (v == 0) {
            bits += kCodes[0];
        } else if (v >= -8 && v <= 8) {
            // Positive values take the odd places and negative ones the even: +3 is at 5 (11100),
            // -3 at 6 (11101).
            bits += kCodes[v > 0 ? 2 * v - 1 : -2 * v];
        } else {
            // Values beyond 8 either way get a ten-bit prefix and then their own bits, highest
            // first: 100 takes 10 + 8 bits, 200 takes 10 + 16.
            const bool small = v >= -128 && v <= 127;
            bits += small ? "1111111110" : "1111111111";
            for (int i = small ? 7 : 15; i >= 0; --i) bits += ((v >> i) & 1) ? '1' : '0';
        }
    }
    // Rounded up to whole bytes and filled from the highest bit down, so the last byte ends in
    // zero bits where the codes do not fill it. No values give no bytes.
    std::string bytes((bits.size() + 7) / 8, '\0');
    for (std::size_t i = 0; i < bits.size(); ++i)
        if (bits[i] == '1') bytes[i / 8] = static_cast<char>(bytes[i / 8] | (0x80 >> (i % 8)));
    return bytes;
}

// Section 1: tagged fields and the end tag.
inline std::string Patient(const std::vector<std::pair<int, std::string>>& tags) {
    std::string b;
    for (const auto& [tag, value] : tags) {
        b += static_cast<char>(tag);
        Put16(b, static_cast<unsigned>(value.size()));
        b += value;
    }
    // The end tag carries a length of 0 like an empty field, so a reader can step over it in the
    // same way.
    b += '\xFF';
    Put16(b, 0);
    return b;
}

}  // namespace qelecg::test::scp
