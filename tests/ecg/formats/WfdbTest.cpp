// The WFDB reader: headers, format-16 signal files, the real recordings, broken records.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "core/Errors.h"
#include "core/Microvolts.h"
#include "ecg/Helpers.h"
#include "formats/Readers.h"
#include "formats/Wfdb.h"
#include "formats/WfdbRecording.h"
#include "support/TempDir.h"

namespace qelecg {
namespace {

namespace fs = std::filesystem;
using test::EcgDir;
using test::RawInt16;
using test::ReadFile;
using test::Replace;
using test::ThrowsInputErrorWith;
using test::WriteBytes;

// What SOURCES.md and the headers say about each recording.
struct SharedRecord {
    // Joined to ".hea" to find the header, and also used as the name of the test instance, so it
    // may hold only letters, digits and underscores, and no two rows may share one.
    const char* name;
    const char* file;    // the signal file of the twelve leads
    int signalsInFile;   // signals interleaved in it
    std::size_t offset;  // bytes before the first sample
    int rate;
    std::size_t samples;
    double gain;  // units per mV
};

// Each row has to agree with the size of its signal file: offset + samples x signals x 2 bytes.
// For A0004 that is 24 + 5974 x 12 x 2 = 143400.
constexpr SharedRecord kShared[] = {
    {"s0010_re", "s0010_re.dat", 12, 0, 1000, 38400, 2000},
    {"HR06002", "HR06002.mat", 12, 24, 500, 5000, 1000},
    {"E07509", "E07509.mat", 12, 24, 500, 5000, 1000},
    {"E07514", "E07514.mat", 12, 24, 500, 5000, 1000},
    {"JS00001", "JS00001.mat", 12, 24, 500, 5000, 1000},
    {"JS20003", "JS20003.mat", 12, 24, 500, 5000, 1000},
    {"A0001", "A0001.mat", 12, 24, 500, 7500, 1000},
    {"A0004", "A0004.mat", 12, 24, 500, 5974, 1000},
};

class SharedRecords : public ::testing::TestWithParam<SharedRecord> {};

// Reads the record through the reader, then works out the expected values on its own from the raw
// bytes of the signal file, so an error in offset, interleaving or gain shows up as a differing
// sample.
TEST_P(SharedRecords, LeadsHoldTheRawSamplesScaledToMicrovoltsInHeaderOrder) {
    const SharedRecord& r = GetParam();
    const Recording rec = ReadWfdbRecording((EcgDir() / (std::string(r.name) + ".hea")).string());
    EXPECT_EQ(rec.name, r.name);
    EXPECT_EQ(rec.sampleRate, r.rate);
    ASSERT_EQ(rec.sampleCount, r.samples);
    // The message is evaluated only when the expectation fails, and then the list has a first
    // element for front() to return.
    EXPECT_TRUE(rec.warnings.empty()) << rec.warnings.front();

    const std::string bytes = ReadFile(EcgDir() / r.file);
    // An assertion and not an expectation, because the raw reads below compute byte positions from
    // these numbers and would run past the end of a shorter file.
    ASSERT_EQ(bytes.size(), r.offset + r.samples * r.signalsInFile * 2)
        << "the file SOURCES.md describes";
    for (int lead = 0; lead < kStandardLeads; ++lead) {
        ASSERT_EQ(rec.leads[lead].size(), r.samples) << kLeadNames[lead];
        // The first two samples show a wrong start or stride at once; the last one shows a drift
        // that builds up over the file or a lost final frame.
        for (std::size_t i :
             {std::size_t{0}, std::size_t{1}, r.samples / 3, r.samples / 2, r.samples - 1}) {
            // Frame i holds one sample of every signal of the file, in header order.
            const int raw = RawInt16(bytes, r.offset + (i * r.signalsInFile + lead) * 2);
            // Gain is in units per mV, hence the factor 1000. At gain 2000 a raw -489 is -244.5
            // µV, and lround takes halves away from zero, giving -245.
            EXPECT_EQ(rec.leads[lead][i], std::lround(raw * 1000.0 / r.gain))
                << r.name << " lead " << kLeadNames[lead] << " sample " << i;
        }
    }
    for (int lead = kStandardLeads; lead < kLeadCount; ++lead)
        EXPECT_TRUE(rec.leads[lead].empty()) << kLeadNames[lead] << " is not in these records";
}

// Names the instances after the records, so a failure reads as the record's name and not as an
// index into the table.
INSTANTIATE_TEST_SUITE_P(Wfdb, SharedRecords, ::testing::ValuesIn(kShared),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WfdbRecord, MatFilesAreReadFromByte24AndNotFromTheirHeader) {
    // Bytes 0-23 are the MATLAB header; read from 0, sample 0 of lead I would be its first word.
    const std::string bytes = ReadFile(EcgDir() / "A0001.mat");
    const Recording rec = ReadWfdbRecording((EcgDir() / "A0001.hea").string());
    // The gain is 1000 units per mV here, so one unit is 1 µV and the raw value can be compared
    // without scaling.
    EXPECT_EQ(rec.leads[I][0], RawInt16(bytes, 24));
    EXPECT_EQ(rec.leads[I][0], 28) << "the first value the header gives for lead I";
    // Keeps the test meaningful: if the file's first word also happened to be 28, a reader that
    // started at byte 0 would pass the checks above.
    EXPECT_NE(RawInt16(bytes, 0), 28);
}

// The signals are numbered through the whole header, but each file has frames of its own: 12
// samples wide in the .dat file, 3 wide in the .xyz file. A reader that took 15 for the frame
// width would go wrong from frame 1 on.
TEST(WfdbRecord, TwoSignalFilesAreReadFrameByFrameEach) {
    const wfdb::Header h = wfdb::ReadHeader((EcgDir() / "s0010_re.hea").string());
    // The loops below index signals and samples up to 14, so the count has to hold before they
    // run.
    ASSERT_EQ(h.signals.size(), 15u);
    const wfdb::Signals s = wfdb::ReadSignals(h);
    EXPECT_TRUE(s.warnings.empty());
    const std::string dat = ReadFile(EcgDir() / "s0010_re.dat");
    const std::string xyz = ReadFile(EcgDir() / "s0010_re.xyz");
    for (std::size_t frame : {std::size_t{0}, std::size_t{12345}, std::size_t{38399}}) {
        // Sample k of a frame lies at (frame x 12 + k) x 2 bytes: for frame 12345 and k = 3 that
        // is byte 296286.
        for (int k = 0; k < 12; ++k)
            EXPECT_EQ(s.samples[k][frame], RawInt16(dat, (frame * 12 + k) * 2)) << k;
        // The position within the frame starts again at 0 for the second file, while the index
        // into the signals goes on from 12. Frame 12345 starts at byte 74070 here.
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(s.samples[12 + k][frame], RawInt16(xyz, (frame * 3 + k) * 2))
                << h.signals[12 + k].description;
    }
    EXPECT_EQ(h.signals[12].fileName, "s0010_re.xyz");
    EXPECT_EQ(h.signals[14].description, "vz");
}

TEST(WfdbRecord, LowerCaseLeadNamesMapOntoTheStandardLeads) {
    const wfdb::Header h = wfdb::ReadHeader((EcgDir() / "s0010_re.hea").string());
    const Recording rec = RecordingFromWfdb(h);
    const wfdb::Signals s = wfdb::ReadSignals(h);
    for (int k = 0; k < kStandardLeads; ++k) {
        // The signals of this record stand in the standard order, so the index found for a name
        // has to equal its position in the header.
        EXPECT_EQ(*LeadIndex(h.signals[k].description), k) << h.signals[k].description;
        // Gain 2000 with no units: 2000 units per mV, half a µV each.
        EXPECT_EQ(rec.leads[k][777], std::lround(s.samples[k][777] / 2.0));
    }
}

TEST(WfdbHeader, CrLfHeadersParseAsTheirLfForm) {
    for (const char* name : {"JS00001.hea", "s0010_re.hea"}) {
        const std::string crlf = ReadFile(EcgDir() / name);
        // Without CR LF in the file the two texts would be identical and the comparison below
        // would prove nothing.
        ASSERT_NE(crlf.find("\r\n"), std::string::npos)
            << name << " should end its lines with CR LF";
        std::string lf;
        for (char c : crlf)
            if (c != '\r') lf += c;
        // Both forms are parsed under the same name, so a difference in the results can come only
        // from the line ends. Line numbers have to agree too, since errors and warnings quote
        // them.
        const wfdb::Header a = wfdb::ParseHeader(crlf, name), b = wfdb::ParseHeader(lf, name);
        ASSERT_EQ(a.signals.size(), b.signals.size());
        for (std::size_t i = 0; i < a.signals.size(); ++i) {
            EXPECT_EQ(a.signals[i].description, b.signals[i].description);
            EXPECT_EQ(a.signals[i].description.find('\r'), std::string::npos);
            EXPECT_EQ(a.signals[i].checksum, b.signals[i].checksum);
            EXPECT_EQ(a.signals[i].line, b.signals[i].line);
        }
        EXPECT_EQ(a.comments, b.comments);
        EXPECT_EQ(a.samplesPerSignal, b.samplesPerSignal);
    }
    const wfdb::Header js = wfdb::ReadHeader((EcgDir() / "JS00001.hea").string());
    EXPECT_EQ(js.signals[11].description, "V6");
    EXPECT_EQ(js.comments.front(), "Age: 85");
}

TEST(WfdbHeader, RecordLineFields) {
    // The second number, 360/1000.5(-12), packs three fields: sampling frequency, counter
    // frequency after the slash, and base counter value in parentheses. The date is written day
    // first and comes back as year-month-day.
    const wfdb::Header h = wfdb::ParseHeader(
        "rec 1 360/1000.5(-12) 650000 10:20:30 01/02/2003\nrec.dat 16 200 11 1024 0 0 0 MLII\n",
        "rec.hea");
    EXPECT_EQ(h.recordName, "rec");
    EXPECT_DOUBLE_EQ(h.frequency, 360);
    EXPECT_DOUBLE_EQ(h.counterFrequency, 1000.5);
    EXPECT_DOUBLE_EQ(h.baseCounter, -12);
    EXPECT_EQ(h.samplesPerSignal, 650000);
    EXPECT_EQ(h.baseTime, "10:20:30");
    EXPECT_EQ(h.baseDate, "2003-02-01");

    // Date before time, with a month name: as the CPSC records write it.
    const wfdb::Header a = wfdb::ReadHeader((EcgDir() / "A0001.hea").string());
    EXPECT_EQ(a.baseDate, "2020-02-05");
    EXPECT_EQ(a.baseTime, "11:39:16");
    EXPECT_TRUE(a.warnings.empty());
    // The header keeps the date and time as parsed, but the conversion to a Recording does not
    // pass them on as the time of the examination.
    EXPECT_EQ(RecordingFromWfdb(a).examTime, "") << "a challenge header's date is its conversion";

    const wfdb::Header bare = wfdb::ParseHeader("r 1\nr.dat 16\n", "r.hea");
    EXPECT_DOUBLE_EQ(bare.frequency, 250) << "the WFDB default";
    // An absent length stays an empty optional, distinct from a length of 0;
    // WithoutALengthTheFileDecides depends on that difference.
    EXPECT_FALSE(bare.samplesPerSignal);
    EXPECT_DOUBLE_EQ(bare.signals[0].gain, 200);
    EXPECT_EQ(bare.signals[0].units, "mV");

    // A trailing field that is neither a time nor a date costs a warning that quotes it with file
    // and line; the record itself is still accepted.
    const wfdb::Header odd = wfdb::ParseHeader("r 1 500 10 noon\nr.dat 16\n", "r.hea");
    ASSERT_EQ(odd.warnings.size(), 1u);
    EXPECT_NE(odd.warnings[0].find("\"noon\""), std::string::npos);
    EXPECT_NE(odd.warnings[0].find("r.hea:1"), std::string::npos);
}

// One signal line and the fields it should give. Parts left out of the line are expected with
// their defaults, such as 1 sample per frame, offset 0, gain 200 and mV.
struct SignalCase {
    const char* line;
    int format, samplesPerFrame;
    std::int64_t offset;
    double gain;
    int baseline;
    const char* units;
    const char* description;
};

class SignalLines : public ::testing::TestWithParam<SignalCase> {};

// Puts the line under a fixed record line that announces one signal, so the signal line is the
// second of the header and its recorded line number must be 2.
TEST_P(SignalLines, FieldsAreRead) {
    const SignalCase& c = GetParam();
    const wfdb::Header h = wfdb::ParseHeader(std::string("r 1 500 100\n") + c.line + "\n", "r.hea");
    const wfdb::SignalInfo& s = h.signals.at(0);
    EXPECT_EQ(s.format, c.format);
    EXPECT_EQ(s.samplesPerFrame, c.samplesPerFrame);
    EXPECT_EQ(s.byteOffset, c.offset);
    EXPECT_DOUBLE_EQ(s.gain, c.gain);
    EXPECT_EQ(s.baseline, c.baseline);
    EXPECT_EQ(s.units, c.units);
    EXPECT_EQ(s.description, c.description);
    EXPECT_EQ(s.line, 2);
}

// The rows also fix where the baseline comes from. A value in parentheses wins: 200(-5) with ADC
// zero 3 gives -5. Without parentheses the ADC zero is taken: 16 0 16 7 gives 7. A description may
// hold blanks inside, as in "chest V2", but loses those at its end, and tabs separate fields as
// blanks do. The bytes C2 B5 are the UTF-8 form of the micro sign, kept as written in the units.
INSTANTIATE_TEST_SUITE_P(
    Wfdb, SignalLines,
    ::testing::Values(
        SignalCase{"a.mat 16+24 1000/mV 16 0 -4 20290 0 I", 16, 1, 24, 1000, 0, "mV", "I"},
        SignalCase{"a.mat 16x1+24 1000.0(0)/mV 16 0 -4 20290 0 aVR", 16, 1, 24, 1000, 0, "mV",
                   "aVR"},
        SignalCase{"a.mat 16x1+24 1000.0(0)/mv 16 0 1 2 0 V1", 16, 1, 24, 1000, 0, "mv", "V1"},
        SignalCase{"a.dat 16 2000 16 0 -489 -8337 0 v6", 16, 1, 0, 2000, 0, "mV", "v6"},
        SignalCase{"a.dat 16 0 16 7", 16, 1, 0, 200, 7, "mV", ""},  // gain 0: the default
        SignalCase{"a.dat 212 200(-5)/uV 12 3 0 0 0 chest V2", 212, 1, 0, 200, -5, "uV",
                   "chest V2"},
        SignalCase{"a.dat 16x2:0+512 400 16 0 0 0 0 II", 16, 2, 512, 400, 0, "mV", "II"},
        SignalCase{"a.dat\t16\t1000/\xC2\xB5V  16 0 0 0 0   V3R ", 16, 1, 0, 1000, 0, "\xC2\xB5V",
                   "V3R"}));

// A header text that must be refused. The message need only occur somewhere in the error, so a row
// can leave out the file name and line where they are not the point.
struct BadHeader {
    const char* text;
    const char* message;  // a part of the error
};

class BadHeaders : public ::testing::TestWithParam<BadHeader> {};

TEST_P(BadHeaders, AreRefusedNamingLineAndField) {
    EXPECT_TRUE(ThrowsInputErrorWith([this] { wfdb::ParseHeader(GetParam().text, "bad.hea"); },
                                     GetParam().message))
        << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(
    Wfdb, BadHeaders,
    ::testing::Values(BadHeader{"", "bad.hea: the header has no record line"},
                      BadHeader{"# only a comment\n\n", "no record line"},
                      BadHeader{"r twelve 500\n",
                                "bad.hea:1: number of signals \"twelve\" is not a whole number"},
                      BadHeader{"r 0\n", "bad.hea:1: the record has no signals"},
                      BadHeader{"r/3 2 500\n", "multi-segment"},
                      BadHeader{"r 1 fast\n", "bad.hea:1: sampling frequency \"fast\""},
                      BadHeader{"r 1 -500\n", "is not positive"},
                      BadHeader{"r 1 500 -3\n", "number of samples per signal -3 is negative"},
                      BadHeader{"r 2 500 10\nr.dat 16 200 16 0 0 0 0 I\n",
                                "announces 2 signals but the header has 1 signal line"},
                      BadHeader{"r 1\n\n# c\nr.dat 16q\n", "bad.hea:4: format \"16q\""},
                      BadHeader{"r 1\nr.dat\n", "bad.hea:2: the signal line lacks the format"},
                      BadHeader{"r 1\nr.dat 16x0\n", "samples per frame 0"},
                      BadHeader{"r 1\nr.dat 16 big/mV\n",
                                "bad.hea:2: ADC gain \"big\" is not a number"},
                      BadHeader{"r 1\nr.dat 16 200(4/mV\n", "lacks the ')' of its baseline"},
                      BadHeader{"r 1\nr.dat 16 200(x)/mV\n", "baseline \"x\""},
                      BadHeader{"r 1\nr.dat 16 200 16 0 0 sum\n", "bad.hea:2: checksum \"sum\""},
                      BadHeader{"r 1\nr.dat 16 200 16 zero\n", "ADC zero \"zero\""},
                      BadHeader{"r 1\nr.dat 16 -200\n", "ADC gain -200 is negative"}));

TEST(WfdbHeader, ABinaryFileIsNotTakenForAHeader) {
    // The length is passed explicitly because a string built from the pointer alone would end at
    // the embedded NUL, and the parser would not get to see it.
    EXPECT_TRUE(ThrowsInputErrorWith(
        [] { wfdb::ParseHeader(std::string("r 1\nr.dat 16\0 200\n", 19), "nul.hea"); },
        "nul.hea:2: the header holds a NUL byte"));
    EXPECT_THROW(wfdb::ReadHeader((EcgDir() / "A0001.mat").string()), InputError);
}

TEST(WfdbLeads, NamesMatchWithoutRegardToCase) {
    // Indices 0 to 11 are the standard leads and 12 to 17 the extra ones, V3R to V5R and V7 to V9.
    // Blanks around a name are ignored.
    const std::pair<const char*, int> known[] = {{"I", 0},   {"i", 0},    {"II", 1},   {"iii", 2},
                                                 {"AVR", 3}, {"avl", 4},  {"aVf", 5},  {"v1", 6},
                                                 {"V6", 11}, {"v3r", 12}, {"V4R", 13}, {"v5r", 14},
                                                 {"V7", 15}, {"v8", 16},  {" V9 ", 17}};
    for (const auto& [name, index] : known) EXPECT_EQ(LeadIndex(name), index) << name;
    // Names have to match in full: "V10" is not cut down to V1, "aV" is not completed, and the
    // blank inside "I I" is not removed to make II.
    for (const char* other : {"MLII", "vx", "V10", "", "I I", "aV"})
        EXPECT_FALSE(LeadIndex(other)) << other;
}

// The factor is what one unit of the header's gain means in µV; dividing it by the gain gives µV
// per raw unit, 1000 / 200 = 5 for a gain of 200 per mV. Units that are no voltage give an empty
// optional, which the reader turns into a refusal.
TEST(WfdbLeads, UnitsScaleToMicrovolts) {
    EXPECT_EQ(MicrovoltsPerUnit("mV"), 1000.0);
    EXPECT_EQ(MicrovoltsPerUnit("mv"), 1000.0);
    EXPECT_EQ(MicrovoltsPerUnit("uV"), 1.0);
    EXPECT_EQ(MicrovoltsPerUnit("\xC2\xB5V"), 1.0);
    EXPECT_EQ(MicrovoltsPerUnit("V"), 1e6);
    EXPECT_FALSE(MicrovoltsPerUnit("mmHg"));
    EXPECT_FALSE(MicrovoltsPerUnit("bpm"));
}

// A record of twelve leads in one format-16 file, written here: frame f of lead k holds
// values[f] + k, and the header carries the right checksums.
class WrittenRecord : public ::testing::Test {
protected:
    // Takes the checksums from values_, so WriteSamples has to run first; before it, every sum
    // would be 0 and would not describe the signal file. Lead k stands on line k + 2 of the
    // header, after the record line.
    std::string Header(const std::string& gain) const {
        std::string h = "w 12 500 4\n";
        for (int k = 0; k < 12; ++k) {
            int sum = 0;
            for (int v : values_) sum += static_cast<std::int16_t>(v + k);
            h += "w.dat 16 " + gain + " 16 0 0 " + std::to_string(static_cast<std::int16_t>(sum)) +
                 " 0 " + std::string(kLeadNames[k]) + "\n";
        }
        return h;
    }
    // Writes exactly four frames, so the list must have at least four values. It also keeps the
    // values for the checksums that Header computes afterwards.
    void WriteSamples(const std::vector<int>& values) {
        values_ = values;
        std::string bytes;
        for (int frame = 0; frame < 4; ++frame)
            for (int k = 0; k < 12; ++k) {
                // The unsigned step gives the two's complement bits, which can be masked and
                // shifted without regard to the sign: -2 becomes FFFE and is written as FE FF, low
                // byte first.
                const auto v =
                    static_cast<std::uint16_t>(static_cast<std::int16_t>(values[frame] + k));
                bytes += static_cast<char>(v & 0xFF);
                bytes += static_cast<char>(v >> 8);
            }
        WriteBytes(dir.path() / "w.dat", bytes);
    }
    // Replaces w.hea on each call, so one test can try several headers on the same w.dat. The
    // signal file has to be there already unless its absence is the point.
    Recording Read(const std::string& header) const {
        WriteBytes(dir.path() / "w.hea", header);
        return ReadWfdbRecording((dir.path() / "w").string());  // ".hea" left out
    }
    qelprt::test::TempDir dir;
    // The values last written by WriteSamples, which Header needs for its checksums.
    std::vector<int> values_;
};

// A value becomes (raw - baseline) x µV per unit, then is limited to the int16 range. With
// 200(100), raw -100 gives -200 x 5 = -1000, and raw 32000 gives 159500, clipped to 32767. With
// 0.5/uV a unit is 2 µV, so 32000 gives 64000 and is clipped too.
TEST_F(WrittenRecord, GainBaselineAndUnitsGiveMicrovoltsClippedToInt16) {
    WriteSamples({100, -100, 32000, -32768});
    const struct {
        const char* gain;
        int frame0, frame1, frame2;
    } cases[] = {
        {"1000/mV", 100, -100, 32000},
        {"200(100)", (100 - 100) * 5, (-100 - 100) * 5, 32767},  // 5 µV per unit, clipped
        {"1/uV", 100, -100, 32000},
        {"0.5/uV", 200, -200, 32767},
    };
    for (const auto& c : cases) {
        const Recording rec = Read(Header(c.gain));
        EXPECT_EQ(rec.leads[I][0], c.frame0) << c.gain;
        EXPECT_EQ(rec.leads[I][1], c.frame1) << c.gain;
        EXPECT_EQ(rec.leads[I][2], c.frame2) << c.gain;
        EXPECT_EQ(rec.leads[I][3], 0)
            << c.gain << ": -32768 marks a missing sample, read as the baseline";
    }
    EXPECT_TRUE(Read(Header("1/uV")).warnings.empty());
    const Recording clipped = Read(Header("200(100)"));
    ASSERT_EQ(clipped.warnings.size(), 12u) << "one per lead";
    EXPECT_NE(
        clipped.warnings[0].find("w.hea:2: lead I: 1 samples beyond +-32.767 mV were clipped"),
        std::string::npos)
        << clipped.warnings[0];
}

TEST_F(WrittenRecord, LeadsThatAreNoVoltageOrTwiceOrMissingAreRefused) {
    WriteSamples({1, 2, 3, 4});
    EXPECT_TRUE(ThrowsInputErrorWith([&] { Read(Header("1000/mmHg")); },
                                     "w.hea:2: lead I: units \"mmHg\" are not a voltage"));
    EXPECT_TRUE(ThrowsInputErrorWith([&] { Read(Replace(Header("1000"), " V2\n", " V1\n")); },
                                     "w.hea:9: lead V1 appears a second time (first on line 8)"));
}

TEST_F(WrittenRecord, ExtraLeadsAreKeptAndOtherSignalsLeftOut) {
    WriteSamples({10, 20, 30, 40});
    std::string h = Header("1000");
    // The announced number has to grow with the two lines added below, or the header would be
    // refused for its count before any lead is looked at.
    h = Replace(h, "w 12 500 4", "w 14 500 4");
    h += "x.dat 16 1000 16 0 0 0 0 V4R\nx.dat 16 1000 16 0 0 0 0 Resp\n";
    WriteBytes(dir.path() / "x.dat",
               std::string("\x05\x00\x06\x00\x07\x00\x08\x00\x09\x00\x0a\x00\x0b\x00\x0c\x00", 16));
    const Recording rec = Read(h);
    ASSERT_EQ(rec.leads[13].size(), 4u);
    EXPECT_EQ(rec.leads[13][0], 5);  // V4R: the first of each frame of x.dat, 1 µV per unit
    EXPECT_EQ(rec.leads[13][3], 11);
    // V3R is not in the header, so its lead stays empty; the signal called Resp has no lead to go
    // to and must not end up in a neighbouring one.
    EXPECT_TRUE(rec.leads[12].empty());
}

TEST_F(WrittenRecord, SamplesPerFrameRaiseTheRateAndMixedRatesAreRefused) {
    // Two frames at 250 per second with two samples of each signal per frame make 4 samples per
    // lead at 500 Hz.
    std::string h = "w 12 250 2\n";
    for (int k = 0; k < 12; ++k)
        h += "w.dat 16x2 1000 16 0 0 0 0 " + std::string(kLeadNames[k]) + "\n";
    WriteSamples({0, 1, 2, 3});  // 48 samples: 2 frames of 12 signals x 2
    Recording rec = Read(h);
    EXPECT_EQ(rec.sampleRate, 500);
    ASSERT_EQ(rec.sampleCount, 4u);
    // Frame 0 holds I, I, II, II, ...: the written values 0,1,2,... then 1,2,3,...
    EXPECT_EQ(rec.leads[I][0], 0);
    EXPECT_EQ(rec.leads[I][1], 1);
    EXPECT_EQ(rec.leads[II][0], 2);

    // V6 alone falls back to one sample per frame, 250 Hz beside the 500 Hz of the others, and a
    // Recording has a single rate for all its leads.
    h = Replace(h, "w.dat 16x2 1000 16 0 0 0 0 V6", "w.dat 16x1 1000 16 0 0 0 0 V6");
    EXPECT_THROW(Read(h), InputError);
    // Four frames of 12 samples match the 48 in the file, so the length is right and the frequency
    // is the only thing left to refuse.
    h = "w 12 333.3 4\n";
    for (int k = 0; k < 12; ++k)
        h += "w.dat 16 1000 16 0 0 0 0 " + std::string(kLeadNames[k]) + "\n";
    EXPECT_THROW(Read(h), InputError) << "a rate that is no whole number";
}

TEST_F(WrittenRecord, WithoutALengthTheFileDecides) {
    WriteSamples({1, 2, 3, 4});
    // Without the 4 the reader has to divide the file's size by the frame: 96 bytes at 24 bytes a
    // frame are 4 samples per lead.
    std::string h = Replace(Header("1000"), "w 12 500 4", "w 12 500");
    const Recording rec = Read(h);
    EXPECT_EQ(rec.sampleCount, 4u);
    // An empty file then means a record of no samples, which is an error and not an empty
    // Recording.
    WriteBytes(dir.path() / "w.dat", "");
    EXPECT_THROW(Read(h), InputError);
}

class EditedSharedRecord : public ::testing::Test {
protected:
    // Copies the record into the temporary directory and returns the path of the copied header, so
    // the tests can edit or cut its files and leave the shared ones as they are.
    fs::path Copy(const std::string& name) {
        test::CopyRecord(name, dir.path());
        return dir.path() / (name + ".hea");
    }
    qelprt::test::TempDir dir;
};

TEST_F(EditedSharedRecord, AMissingLeadIsPrintedAbsentWithAWarningNamingIt) {
    const fs::path hea = Copy("HR06002");
    const std::string original = ReadFile(hea);
    // V4 goes missing in two ways: its signal stays under a name that is no lead, or its line is
    // removed and the count lowered to 11. In the second case the frames of the unchanged signal
    // file no longer line up with the header, so the test looks only at which leads are present
    // and searches the warnings instead of counting them.
    for (const std::string& header :
         {Replace(original, "0 V4\n", "0 X4\n"),  // renamed
          Replace(Replace(original, "HR06002 12 ", "HR06002 11 "),
                  "HR06002.mat 16x1+24 1000.0(0)/mv 16 0 705 6558 0 V4\n", "")}) {
        // An edit that matched nothing would leave the complete record, which has its V4.
        ASSERT_NE(header, original);
        WriteBytes(hea, header);
        const Recording rec = formats::ReadRecording(hea.string());
        EXPECT_TRUE(rec.leads[V4].empty());
        EXPECT_FALSE(rec.leads[V3].empty());
        EXPECT_NE(
            std::find(rec.warnings.begin(), rec.warnings.end(),
                      hea.string() + ": the recording lacks lead V4, printed as absent (no trace)"),
            rec.warnings.end());
    }
}

TEST_F(EditedSharedRecord, ARecordOfNoStandardLeadIsRefused) {
    const fs::path hea = Copy("HR06002");
    std::string header = ReadFile(hea);
    for (std::string_view lead : kLeadNames)
        if (lead.size() <= 3) header = Replace(header, " 0 " + std::string(lead) + "\n", " 0 X\n");
    WriteBytes(hea, header);
    EXPECT_TRUE(ThrowsInputErrorWith([&] { ReadWfdbRecording(hea.string()); },
                                     hea.string() + ": the record lacks leads I, II"));
}

TEST_F(EditedSharedRecord, ATruncatedSignalFileIsNamedWithExpectedAndFoundSamples) {
    const fs::path hea = Copy("A0001");
    const fs::path mat = dir.path() / "A0001.mat";
    // A frame is 24 bytes, so 24 + 24000 + 7 = 24031 bytes hold 1000 whole frames; the 7 bytes
    // left over do not count as one. The full file would have 24 + 7500 x 24 = 180024.
    fs::resize_file(mat, 24 + 1000 * 12 * 2 + 7);  // 1000 whole frames and a part
    const auto read = [&] { ReadWfdbRecording(hea.string()); };
    for (const std::string& part :
         {mat.string() + ": the signal file is truncated",
          std::string("expects 7500 samples of each of its 12 signals (180024 bytes)"),
          std::string("the file holds 1000 (24031 bytes)")})
        EXPECT_TRUE(ThrowsInputErrorWith(read, part));
    fs::resize_file(mat, 10);
    EXPECT_THROW(read(), InputError) << "shorter than the byte offset";
    fs::remove(mat);
    // A signal file that cannot be opened is reported at the header line that names it, here the
    // first signal line.
    EXPECT_TRUE(ThrowsInputErrorWith(read, "A0001.hea:2: cannot open signal file"));
}

// A FIFO named by a header would block a reader waiting for a writer; it is refused at once.
TEST_F(EditedSharedRecord, AFifoInPlaceOfAHeaderOrSignalFileIsRefusedWithoutWaiting) {
    const fs::path hea = Copy("A0001");
    const fs::path mat = dir.path() / "A0001.mat";
    fs::remove(mat);
    // Nobody opens the FIFO for writing, so a plain blocking open for reading would hang the test
    // and not fail it.
    ASSERT_EQ(mkfifo(mat.c_str(), 0600), 0);
    const fs::path fifoHeader = dir.path() / "fifo.hea";
    ASSERT_EQ(mkfifo(fifoHeader.c_str(), 0600), 0);
    // Each pair is the header to read and the path the error must show: the regular header leads
    // to the FIFO in place of its signal file, the other header is itself a FIFO.
    for (const auto& [path, shown] : {std::pair{hea, mat}, std::pair{fifoHeader, fifoHeader}})
        EXPECT_TRUE(ThrowsInputErrorWith([&] { ReadWfdbRecording(path.string()); },
                                         shown.string() + ": is not a regular file"))
            << path;
}

TEST_F(EditedSharedRecord, ABadChecksumWarnsAndTheSamplesAreStillRead) {
    const fs::path hea = Copy("E07509");
    const Recording good = ReadWfdbRecording(hea.string());
    WriteBytes(hea, Replace(ReadFile(hea), " -4 20290 0 I\n", " -4 20291 0 I\n"));
    const Recording bad = ReadWfdbRecording(hea.string());
    ASSERT_EQ(bad.warnings.size(), 1u);
    EXPECT_NE(bad.warnings[0].find(
                  "E07509.hea:2: signal 1 (I): checksum mismatch: the header says 20291, "
                  "the samples in E07509.mat sum to 20290"),
              std::string::npos)
        << bad.warnings[0];
    EXPECT_EQ(bad.leads[I], good.leads[I]);
}

// The header's sum is compared modulo 65536, and 65536 - 1716 = 63820, so the unsigned form must
// not raise a mismatch.
TEST_F(EditedSharedRecord, ChecksumsMayBeWrittenUnsigned) {
    const fs::path hea = Copy("A0001");
    // -1716 and 63820 are the same 16 bits.
    WriteBytes(hea, Replace(ReadFile(hea), " 28 -1716 0 I\n", " 28 63820 0 I\n"));
    EXPECT_TRUE(ReadWfdbRecording(hea.string()).warnings.empty());
}

TEST_F(EditedSharedRecord, SignalsOfOneFileMustAgreeOnFormatAndOffset) {
    const fs::path hea = Copy("JS00001");
    const std::string original = ReadFile(hea);
    // Changes only the line of lead III, so its offset, and next its format, disagrees with the
    // other signals stored in JS00001.mat. The signals are interleaved in shared frames and cannot
    // start or be coded differently.
    WriteBytes(hea, Replace(original, "16+24 1000/mV 16 0 517", "16+26 1000/mV 16 0 517"));
    EXPECT_THROW(ReadWfdbRecording(hea.string()), InputError);
    WriteBytes(hea, Replace(original, "16+24 1000/mV 16 0 517", "212+24 1000/mV 16 0 517"));
    EXPECT_THROW(ReadWfdbRecording(hea.string()), InputError);
    // Format 80 disagrees with the neighbouring lines as well, but the error has to name the
    // unsupported format, the more useful of the two complaints.
    WriteBytes(hea, Replace(original, "16+24 1000/mV 16 0 517", "80+24 1000/mV 16 0 517"));
    EXPECT_TRUE(ThrowsInputErrorWith([&] { ReadWfdbRecording(hea.string()); },
                                     "JS00001.hea:4: signal 3 (III): format 80 is not supported"));
}

}  // namespace
}  // namespace qelecg
