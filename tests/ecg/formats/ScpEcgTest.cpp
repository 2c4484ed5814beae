#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/Errors.h"
#include "ecg/Helpers.h"
#include "ecg/ScpBuilder.h"
#include "formats/Crc16.h"
#include "formats/Readers.h"
#include "formats/ScpEcg.h"

namespace qelecg {
namespace {

namespace fs = std::filesystem;
namespace scp = test::scp;
using test::ThrowsInputErrorWith;

fs::path SharedFormats() { return fs::path(QEL_SHARED_FORMATS_DIR); }

// The file from ../shared/data/formats, or empty when that folder is not beside the project.
std::string SharedFile(const std::string& name) {
    const fs::path p = SharedFormats() / name;
    return fs::is_regular_file(p) ? p.string() : std::string();
}

#define SKIP_WITHOUT(path)                                                                 \
    if ((path).empty())                                                                    \
    GTEST_SKIP() << "the real files of ../shared/data/formats are not beside the project " \
                    "(looked in "                                                          \
                 << SharedFormats() << ")"

// The rows of a CSV of decoded samples; an empty cell is -32768's stand-in, none recorded.
std::vector<std::vector<std::optional<int>>> ReadCsv(const std::string& path) {
    std::vector<std::vector<std::optional<int>>> rows;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        std::vector<std::optional<int>> row;
        std::stringstream cells(line);
        for (std::string cell; std::getline(cells, cell, ',');)
            row.push_back(cell.empty() ? std::nullopt : std::optional<int>(std::stoi(cell)));
        while (row.size() < 12) row.push_back(std::nullopt);
        rows.push_back(row);
    }
    return rows;
}

TEST(ScpCrc, IsCrcCcittOfTheStandardCheckString) {
    EXPECT_EQ(formats::CrcCcitt("123456789"), 0x29B1);
    EXPECT_EQ(formats::CrcCcitt(""), 0xFFFF);
}

struct RealScp {
    const char* file;
    int rate;
    std::size_t samples;
    std::vector<int> recorded;  // in the file's order
    std::vector<int> derived;
};

class RealScpFiles : public ::testing::TestWithParam<RealScp> {};

TEST_P(RealScpFiles, LeadsRateAndLengthAreTheFilesAndTheMissingLimbLeadsDerived) {
    const RealScp& c = GetParam();
    const std::string path = SharedFile(c.file);
    SKIP_WITHOUT(path);
    const Recording rec = formats::ReadRecording(path);
    EXPECT_EQ(rec.format, "SCP-ECG");
    EXPECT_EQ(rec.sampleRate, c.rate);
    EXPECT_EQ(rec.sampleCount, c.samples);
    for (int k = 0; k < kStandardLeads; ++k)
        EXPECT_EQ(rec.leads[k].size(), c.samples) << kLeadNames[k];
    const std::string derived = "derived from I and II";
    const bool saysDerived =
        std::any_of(rec.warnings.begin(), rec.warnings.end(),
                    [&](const std::string& w) { return w.find(derived) != std::string::npos; });
    EXPECT_EQ(saysDerived, !c.derived.empty());
    const Recording raw = formats::ParseScpEcg(test::ReadFile(path), path);
    for (int k : c.recorded) EXPECT_FALSE(raw.leads[k].empty()) << kLeadNames[k];
    for (int k : c.derived) EXPECT_TRUE(raw.leads[k].empty()) << kLeadNames[k];
}

INSTANTIATE_TEST_SUITE_P(
    Scp, RealScpFiles,
    ::testing::Values(
        RealScp{"Example.scp", 500, 5000, {I, II, V1, V2, V3, V4, V5, V6, III, aVR, aVL, aVF}, {}},
        RealScp{"demo.scp", 1000, 10000, {I, II, V1, V2, V3, V4, V5, V6}, {III, aVR, aVL, aVF}}),
    [](const auto& info) { return std::string(fs::path(info.param.file).stem()); });

// The decoded samples of the file's own CSV, in the file's lead order, at its multiplier.
void ExpectSamplesOfCsv(const Recording& rec, const std::string& csv, const std::vector<int>& order,
                        double microvoltsPerUnit, std::size_t rows) {
    const auto table = ReadCsv(csv);
    ASSERT_GE(table.size(), rows);
    for (std::size_t column = 0; column < order.size(); ++column) {
        const int lead = order[column];
        ASSERT_EQ(rec.leads[lead].size(), rows) << kLeadNames[lead];
        std::size_t differing = 0;
        for (std::size_t n = 0; n < rows; ++n)
            if (rec.leads[lead][n] != std::lround(*table[n][column] * microvoltsPerUnit))
                ++differing;
        EXPECT_EQ(differing, 0u) << kLeadNames[lead];
    }
}

TEST(RealScpFile, ExampleHuffmanSecondDifferencesGiveItsCsvAt2500NanovoltsPerUnit) {
    const std::string path = SharedFile("Example.scp");
    SKIP_WITHOUT(path);
    ExpectSamplesOfCsv(formats::ReadRecording(path), SharedFile("Example.scp.csv"),
                       {I, II, V1, V2, V3, V4, V5, V6, III, aVR, aVL, aVF}, 2.5, 5000);
}

TEST(RealScpFile, ContecLimbLeadsAreItsCsvAndItsChestLeadsAbsentWithAWarning) {
    const std::string path = SharedFile("contec-0000050.scp");
    SKIP_WITHOUT(path);
    const Recording rec = formats::ReadRecording(path);
    EXPECT_EQ(rec.sampleRate, 800);
    // Its lead byte counts stop at 65534 bytes, 32767 of the 37855 samples section 3 gives.
    ExpectSamplesOfCsv(rec, SharedFile("contec-0000050.csv"), {I, II, III, aVR, aVL, aVF}, 5.0,
                       32767);
    for (int k = V1; k <= V6; ++k) EXPECT_TRUE(rec.leads[k].empty());
    EXPECT_NE(std::find(rec.warnings.begin(), rec.warnings.end(),
                        path + ": the recording lacks leads V1, V2, V3, V4, V5 and V6, printed as "
                               "absent (no trace)"),
              rec.warnings.end());
}

TEST(RealScpFile, DemoPatientSectionFillsTheReport) {
    const std::string path = SharedFile("demo.scp");
    SKIP_WITHOUT(path);
    const Recording rec = formats::ReadRecording(path);
    EXPECT_EQ(rec.patient.at("PATIENT_NAME"), "Patient Demo");
    EXPECT_EQ(rec.patient.at("TREAD_ID"), "12-678-QW");
    EXPECT_FALSE(rec.examTime.empty());
}

// A synthetic record of two leads, I and V1, 1 ms per sample.
std::string TwoLeads(int differences, const std::vector<std::string>& data, std::uint32_t samples,
                     std::vector<scp::Section> more = {}) {
    std::vector<scp::Section> sections = std::move(more);
    sections.push_back({3, scp::Leads({1, 3}, samples)});
    sections.push_back({6, scp::Samples(1000, 1000, differences, data)});
    return scp::File(sections);
}

struct Coding {
    const char* name;
    int differences;
    bool huffman;
};

class Codings : public ::testing::TestWithParam<Coding> {};

TEST_P(Codings, GiveTheValuesBack) {
    const Coding& c = GetParam();
    const std::vector<int> values = {0, 5, -3, 130, -1000, 3000, -3000, 7, 7, 0, 1, -8, 9};
    std::vector<int> coded = values;
    for (int pass = 0; pass < c.differences; ++pass)
        for (std::size_t i = coded.size() - 1; i >= static_cast<std::size_t>(pass + 1); --i)
            coded[i] -= coded[i - 1];
    const auto encode = [&](const std::vector<int>& v) {
        return c.huffman ? scp::DefaultHuffman(v) : scp::Raw(v);
    };
    std::vector<scp::Section> tables;
    if (c.huffman) {
        std::string s2;
        scp::Put16(s2, 19999);
        tables.push_back({2, s2});
    }
    const std::string file =
        TwoLeads(c.differences, {encode(coded), encode(std::vector<int>(values.size(), 0))},
                 static_cast<std::uint32_t>(values.size()), tables);
    const Recording rec = formats::ParseScpEcg(file, "t.scp");
    ASSERT_EQ(rec.leads[I].size(), values.size());
    for (std::size_t i = 0; i < values.size(); ++i) EXPECT_EQ(rec.leads[I][i], values[i]) << i;
    EXPECT_EQ(rec.sampleRate, 1000);
}

INSTANTIATE_TEST_SUITE_P(Scp, Codings,
                         ::testing::Values(Coding{"Raw", 0, false},
                                           Coding{"RawFirstDifferences", 1, false},
                                           Coding{"HuffmanValues", 0, true},
                                           Coding{"HuffmanFirstDifferences", 1, true},
                                           Coding{"HuffmanSecondDifferences", 2, true}),
                         [](const auto& info) { return info.param.name; });

TEST(ScpHuffman, TablesOfSection2WithATableSwitchAreUsed) {
    // Table 1: "1" is 0, "01" switches to table 2. Table 2: "1" is 50, "00" switches back,
    // "01" is an 8-bit value. Codes are stored bit-reversed.
    std::string s2;
    scp::Put16(s2, 2);
    const auto code = [&](int prefix, int total, int mode, int value, std::uint32_t reversed) {
        s2 += static_cast<char>(prefix);
        s2 += static_cast<char>(total);
        s2 += static_cast<char>(mode);
        scp::Put16(s2, static_cast<unsigned>(value & 0xFFFF));
        scp::Put32(s2, reversed);
    };
    scp::Put16(s2, 2);
    code(1, 1, 1, 0, 0b1);
    code(2, 2, 0, 2, 0b10);  // "01" reversed
    scp::Put16(s2, 3);
    code(1, 1, 1, 50, 0b1);
    code(2, 2, 0, 1, 0b00);
    code(2, 10, 1, 0, 0b10);  // "01" then 8 bits
    // 1 | 01 | 1 | 01 11111110 | 00 | 1  ->  0, 50, -2, 0
    const std::string bits =
        "1011011111111000"
        "1";
    std::string data((bits.size() + 7) / 8, '\0');
    for (std::size_t i = 0; i < bits.size(); ++i)
        if (bits[i] == '1') data[i / 8] = static_cast<char>(data[i / 8] | (0x80 >> (i % 8)));
    const std::string file = TwoLeads(0, {data, std::string(1, '\0')}, 4, {{2, s2}});
    const Recording rec = formats::ParseScpEcg(file, "t.scp");
    EXPECT_EQ(rec.leads[I], (std::vector<std::int16_t>{0, 50, -2, 0}));
}

TEST(ScpReferenceBeat, IsAddedBackInTheSubtractionZonesOfSection4) {
    // Residual 0 everywhere; a reference beat of 4 samples, fiducial at its sample 2, subtracted
    // around the beat at rhythm sample 5 (zone 4 to 7).
    std::string s4;
    scp::Put16(s4, 4);  // ms at 1 ms per sample
    scp::Put16(s4, 2);
    scp::Put16(s4, 1);
    scp::Put16(s4, 0);
    scp::Put32(s4, 4);
    scp::Put32(s4, 5);
    scp::Put32(s4, 7);
    const std::string s5 =
        scp::Samples(1000, 1000, 0, {scp::Raw({10, 20, 30, 40}), scp::Raw({1, 2, 3, 4})});
    const std::string s6 = scp::Samples(
        1000, 1000, 0, {scp::Raw(std::vector<int>(10, 0)), scp::Raw(std::vector<int>(10, 0))});
    const std::string file =
        scp::File({{3, scp::Leads({1, 3}, 10, true)}, {4, s4}, {5, s5}, {6, s6}});
    const Recording rec = formats::ParseScpEcg(file, "t.scp");
    EXPECT_EQ(rec.leads[I], (std::vector<std::int16_t>{0, 0, 0, 10, 20, 30, 40, 0, 0, 0}));
    EXPECT_EQ(rec.leads[V1], (std::vector<std::int16_t>{0, 0, 0, 1, 2, 3, 4, 0, 0, 0}));
}

// A table of 65,535 codes of 16 bits, value = code - 32767, decodes a lead of 65,534 bytes of
// them: each code is looked up by its length and bits, not compared with every code.
// A table of `codes` codes of 16 bits, value = code - 32767, and leads I and V1 of `count`
// values of it (32,767 fill the 65,534 bytes a lead may hold).
std::string ManyCodes(std::uint32_t codes, int count, std::vector<int>* written = nullptr) {
    std::string s2;
    scp::Put16(s2, 1);
    scp::Put16(s2, codes);
    for (std::uint32_t code = 0; code < codes; ++code) {
        std::uint32_t reversed = 0;
        for (int b = 0; b < 16; ++b) reversed |= ((code >> b) & 1u) << (15 - b);
        s2 += '\x10';
        s2 += '\x10';
        s2 += '\x01';
        scp::Put16(s2, static_cast<unsigned>((static_cast<int>(code) - 32767) & 0xFFFF));
        scp::Put32(s2, reversed);
    }
    std::vector<int> values;
    std::string data;
    for (int i = 0; i < count; ++i) {
        values.push_back((i * 7919) % static_cast<int>(codes) - 32767);
        const unsigned code = static_cast<unsigned>(values.back() + 32767);
        data += static_cast<char>(code >> 8);
        data += static_cast<char>(code & 0xFF);
    }
    if (written) *written = values;
    return scp::File({{2, s2},
                      {3, scp::Leads({1, 3}, static_cast<std::uint32_t>(values.size()))},
                      {6, scp::Samples(1000, 2000, 0, {data, data})}});
}

// Leads I and V1 of `samples` values, from sample `first` on (the default Huffman table).
std::string LeadsFrom(std::uint32_t first, std::uint32_t samples,
                      std::vector<int>* written = nullptr) {
    std::vector<int> values;
    for (std::uint32_t n = 0; n < samples; ++n) values.push_back(static_cast<int>(n % 200) - 100);
    std::string s2, s3;
    scp::Put16(s2, 19999);
    s3 += '\x02';
    s3 += '\x04';
    for (int code : {1, 3}) {
        scp::Put32(s3, first);
        scp::Put32(s3, first + samples - 1);
        s3 += static_cast<char>(code);
    }
    const std::string coded = scp::DefaultHuffman(values);
    if (written) *written = values;
    return scp::File({{2, s2}, {3, s3}, {6, scp::Samples(1000, 2000, 0, {coded, coded})}});
}

// A table of 65,535 codes decodes a lead of 65,534 bytes: each code is looked up by its length
// and bits, not compared with every code.
TEST(ScpHuffman, ATableOfSixtyFiveThousandCodesDecodesEveryValue) {
    std::vector<int> values;
    const Recording rec = formats::ParseScpEcg(ManyCodes(65535, 32767, &values), "t.scp");
    ASSERT_EQ(rec.leads[I].size(), values.size());
    for (std::size_t i = 0; i < values.size(); ++i) ASSERT_EQ(rec.leads[I][i], values[i]) << i;
}

// Of a span, only its samples are kept, with one to spare either side, also of leads that start
// far into the record (the samples before them are the baseline).
struct Span {
    const char* name;
    std::uint32_t firstSample;  // of the leads, from 1
    double start, seconds;
    std::size_t first, count;  // expected, at 500 Hz
};

class ScpSpans : public ::testing::TestWithParam<Span> {};

TEST_P(ScpSpans, KeepOnlyTheirSamples) {
    const Span& c = GetParam();
    constexpr std::uint32_t kSamples = 3000;
    std::vector<int> values;
    const std::string file = LeadsFrom(c.firstSample, kSamples, &values);
    const Recording part = formats::ParseScpEcg(file, "s.scp", {c.start, c.seconds});
    EXPECT_EQ(part.sampleCount, c.firstSample - 1 + kSamples);
    EXPECT_EQ(part.firstLoaded, c.first);
    ASSERT_EQ(part.leads[V1].size(), c.count);
    for (std::size_t i = 0; i < c.count; ++i) {
        const std::size_t n = c.first + i;  // of the record, from 0
        const int expected = n + 1 < c.firstSample ? 0 : values[n + 1 - c.firstSample];
        ASSERT_EQ(part.leads[V1][i], expected) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Scp, ScpSpans,
    ::testing::Values(Span{"Whole", 1, 0, 1e9, 0, 3000}, Span{"Within", 1, 2, 1, 999, 502},
                      Span{"ToTheEnd", 1, 5.5, 10, 2749, 251}, Span{"PastTheEnd", 1, 7, 1, 3000, 0},
                      Span{"LeadsFarIn", 43195001, 86394, 10, 43196999, 1001},
                      Span{"BeforeLeadsFarIn", 43195001, 86389, 2, 43194499, 1002}),
    [](const auto& info) { return info.param.name; });

TEST(ScpPatient, TagsOfSection1BecomeTheReportsFields) {
    std::string birth, acquired, time, age;
    scp::Put16(birth, 1961);
    birth += "\x04\x12";
    scp::Put16(acquired, 2026);
    acquired += "\x0c\x18";
    time = std::string("\x09\x1e\x05", 3);
    scp::Put16(age, 65);
    age += '\x01';
    const std::string s1 = scp::Patient({{0, std::string("M\xFCller\0", 8)},
                                         {1, "Hans"},
                                         {2, "ID-7"},
                                         {4, age},
                                         {5, birth},
                                         {8, "\x01"},
                                         {16, "City Hospital"},
                                         {25, acquired},
                                         {26, time}});
    const Recording rec = formats::ParseScpEcg(
        TwoLeads(0, {scp::Raw({1, 2}), scp::Raw({3, 4})}, 2, {{1, s1}}), "t.scp");
    EXPECT_EQ(rec.patient.at("PATIENT_NAME"), "M\xA8\xB9ller Hans");  // ü in GBK
    EXPECT_EQ(rec.patient.at("TREAD_ID"), "ID-7");
    EXPECT_EQ(rec.patient.at("BIRTHDAY"), "1961-04-18");
    EXPECT_EQ(rec.patient.at("AGE"), "65");
    EXPECT_EQ(rec.patient.at("SEX"), "\xC4\xD0");
    EXPECT_EQ(rec.patient.at("HOSPITAL_NAME"), "City Hospital");
    EXPECT_EQ(rec.examTime, "2026-12-24 09:30:05");
}

// Leads I and V1 of `samples` residual zeros (the default Huffman table), and a reference beat
// of 10, 20, 30, 40 and 1, 2, 3, 4, its fiducial at its sample 2, subtracted in the zones given
// (start, QRS, end).
struct Zone {
    std::uint32_t start, at, end;
};
std::string WithReferenceBeat(std::uint32_t samples, const std::vector<Zone>& zones) {
    std::string s2, s4;
    scp::Put16(s2, 19999);
    scp::Put16(s4, 4);  // ms at 1 ms per sample
    scp::Put16(s4, 2);
    scp::Put16(s4, static_cast<unsigned>(zones.size()));
    for (const Zone& z : zones) {
        scp::Put16(s4, 0);
        scp::Put32(s4, z.start);
        scp::Put32(s4, z.at);
        scp::Put32(s4, z.end);
    }
    const std::string s5 = scp::Samples(
        1000, 1000, 0, {scp::DefaultHuffman({10, 20, 30, 40}), scp::DefaultHuffman({1, 2, 3, 4})});
    const std::string zeros = scp::DefaultHuffman(std::vector<int>(samples, 0));
    return scp::File({{2, s2},
                      {3, scp::Leads({1, 3}, samples, true)},
                      {4, s4},
                      {5, s5},
                      {6, scp::Samples(1000, 1000, 0, {zeros, zeros})}});
}

// 65,535 beats, each added back in its own zone of four samples: in the whole record and in a
// span, which takes only its own.
TEST(ScpReferenceBeat, SixtyFiveThousandZonesAreAddedWhereTheyLie) {
    constexpr std::uint32_t kBeats = 65535, kSamples = kBeats * 4;
    std::vector<Zone> zones;
    for (std::uint32_t q = 0; q < kBeats; ++q) zones.push_back({4 * q + 1, 4 * q + 2, 4 * q + 4});
    const std::string file = WithReferenceBeat(kSamples, zones);
    const Recording whole = formats::ParseScpEcg(file, "z.scp");
    ASSERT_EQ(whole.leads[I].size(), kSamples);
    for (std::size_t n = 0; n < kSamples; ++n)
        ASSERT_EQ(whole.leads[I][n], 10 * static_cast<int>(n % 4 + 1)) << n;
    const Recording part = formats::ParseScpEcg(file, "z.scp", {200, 1});
    EXPECT_EQ(part.firstLoaded, 199999u);
    ASSERT_EQ(part.leads[V1].size(), 1002u);
    for (std::size_t i = 0; i < part.leads[V1].size(); ++i)
        ASSERT_EQ(part.leads[V1][i], whole.leads[V1][part.firstLoaded + i]) << i;
}

// A good file changed by `edit`, and a part of the error it must give.
struct Hostile {
    const char* name;
    std::string (*make)();
    const char* error;
};

std::string Good() { return TwoLeads(0, {scp::Raw({1, 2, 3}), scp::Raw({4, 5, 6})}, 3); }

// Rewrites the record's CRC after an edit, so that only the section's own check can fail.
std::string WithFileCrc(std::string file) {
    const std::uint16_t crc = formats::CrcCcitt(std::string_view(file).substr(2));
    file[0] = static_cast<char>(crc & 0xFF);
    file[1] = static_cast<char>(crc >> 8);
    return file;
}

const Hostile kHostile[] = {
    {"BadRecordCrc",
     [] {
         std::string f = Good();
         f[0] ^= 1;
         return f;
     },
     "bad CRC of the record"},
    {"BadSectionCrc",
     [] {
         std::string f = Good();
         f[f.size() - 1] ^= 1;
         return WithFileCrc(f);
     },
     "section 6: bad CRC"},
    {"Truncated",
     [] {
         std::string f = Good();
         return f.substr(0, f.size() - 5);
     },
     "(truncated?)"},
    {"ShorterThanItsHeader", [] { return std::string("\x01\x02\x03", 3); }, "ends early"},
    {"LongerThanTheRecordSays", [] { return Good() + "xx"; }, "the file holds"},
    {"HugeSampleCount",
     [] {
         return TwoLeads(0, {scp::Raw({1}), scp::Raw({1})}, 0xFFFFFFF0u);
     },
     "more samples than a file of"},
    {"LeadBytesBeyondTheSection",
     [] {
         std::string s6 = scp::Samples(1000, 1000, 0, {scp::Raw({1}), scp::Raw({1})});
         s6[6] = '\x50';  // lead 1 says 80 bytes
         return scp::File({{3, scp::Leads({1, 3}, 1)}, {6, s6}});
     },
     "ends early"},
    {"NoLeadSection",
     [] {
         return scp::File({{6, scp::Samples(1000, 1000, 0, {scp::Raw({1})})}});
     },
     "has no section 3"},
    {"HugeHuffmanTableCount",
     [] {
         std::string s2;
         scp::Put16(s2, 60000);
         scp::Put16(s2, 60000);
         return TwoLeads(0, {"a", "b"}, 1, {{2, s2}});
     },
     "codes of 9 bytes"},
    {"ZeroMultiplier",
     [] {
         return scp::File(
             {{3, scp::Leads({1}, 1)}, {6, scp::Samples(0, 1000, 0, {scp::Raw({1})})}});
     },
     "multiplier of 0 nV"},
    {"RateNotWhole",
     [] {
         return scp::File(
             {{3, scp::Leads({1}, 1)}, {6, scp::Samples(1000, 3000, 0, {scp::Raw({1})})}});
     },
     "not a whole number of samples per second"},
    {"NameGbkCannotHold",
     [] {
         return TwoLeads(0, {scp::Raw({1}), scp::Raw({1})}, 1,
                         {{1, scp::Patient({{0, "\xD8ster"}})}});
     },
     "cannot be written in GBK"},
    {"OverlappingSubtractionZones",
     [] {
         return WithReferenceBeat(10, {{1, 2, 10}, {3, 5, 6}});
     },
     "section 4: the subtraction zones of samples 1 to 10 and 3 to 6 overlap"},
    {"RateAboveTheRange",
     [] {
         return scp::File(
             {{3, scp::Leads({1}, 1)}, {6, scp::Samples(1000, 8, 0, {scp::Raw({1})})}});
     },
     "the sample rate 125000 Hz is not a whole number of samples per second from 2 to 100000"},
};

class HostileScp : public ::testing::TestWithParam<Hostile> {};

TEST_P(HostileScp, IsRefusedWithAClearError) {
    const std::string file = GetParam().make();
    EXPECT_TRUE(
        ThrowsInputErrorWith([&] { formats::ParseScpEcg(file, "h.scp"); }, GetParam().error));
}

INSTANTIATE_TEST_SUITE_P(Scp, HostileScp, ::testing::ValuesIn(kHostile),
                         [](const auto& info) { return info.param.name; });

// Each hostile file is a seed of the fuzz target, and so are small copies of the long ones: a
// Huffman table of 1,000 codes, 1,000 reference beats, leads that start far into the record.
TEST(HostileScpSeeds, AreSeedsOfTheFuzzTarget) {
    for (const Hostile& h : kHostile)
        EXPECT_TRUE(test::IsFuzzSeed("scp", std::string("hostile-") + h.name + ".scp", h.make()));
    std::vector<Zone> zones;
    for (std::uint32_t q = 0; q < 1000; ++q) zones.push_back({4 * q + 1, 4 * q + 2, 4 * q + 4});
    EXPECT_TRUE(
        test::IsFuzzSeed("scp", "reference-beats-1000.scp", WithReferenceBeat(4000, zones)));
    EXPECT_TRUE(test::IsFuzzSeed("scp", "huffman-codes-1000.scp", ManyCodes(1000, 300)));
    EXPECT_TRUE(test::IsFuzzSeed("scp", "leads-far-into-the-record.scp", LeadsFrom(43195001, 300)));
}

}  // namespace
}  // namespace qelecg
