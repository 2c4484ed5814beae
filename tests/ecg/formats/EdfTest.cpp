/*
 * Builds small EDF files in memory, parses them and checks the resulting recording or the error
 * thrown. Signals are described with the EdfSignal builder, sometimes through the Lead and
 * Annotations helpers, and Edf turns them into the bytes given to formats::ParseEdf. The refusal
 * cases overwrite header fields or pass unusable signals, and their table also drives the check of
 * the fuzz seeds. Span and discontinuous cases depend on sample arithmetic at 500 Hz. One test
 * instead compares a real file on disk with its CSV and is skipped where either is missing.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/Errors.h"
#include "ecg/EdfBuilder.h"
#include "ecg/Helpers.h"
#include "formats/Edf.h"
#include "formats/Readers.h"

namespace qelecg {
namespace {

namespace fs = std::filesystem;
using test::ThrowsInputErrorWith;
using test::edf::Edf;
using test::edf::EdfSignal;

// A signal label with the lead index it should give; nullopt means that the label names no lead.
struct Label {
    const char* label;
    std::optional<int> lead;
};

class EdfLabels : public ::testing::TestWithParam<Label> {};

TEST_P(EdfLabels, NameTheirLead) {
    EXPECT_EQ(formats::LeadOfEdfLabel(GetParam().label), GetParam().lead);
}

// The prefixes ECG, EKG and Lead are optional, in either case, and may be followed by a space or a
// hyphen. A prefix alone, as in "ECG", names no lead.
INSTANTIATE_TEST_SUITE_P(
    Edf, EdfLabels,
    ::testing::Values(Label{"ECG I", I}, Label{"I", I}, Label{"Lead I", I}, Label{"EKG aVR", aVR},
                      Label{"ECG V1", V1}, Label{"lead v6", V6}, Label{"ECG-II", II},
                      Label{"ECG V4R", 13}, Label{"EDF Annotations", std::nullopt},
                      Label{"Resp", std::nullopt}, Label{"ECG", std::nullopt}));

TEST(EdfFile, RangesScaleToMicrovoltsOverRecordsOfAnyDuration) {
    // 0.5 s records of 250 samples: 500 Hz. I: -5..5 mV over -2048..2047; V1 in uV with an
    // offset digital range; the annotation signal is left out.
    EdfSignal i("ECG I"), v1("ECG V1", "uV", "-1000", "1000", "0", "2000"),
        notes("EDF Annotations");
    i.samplesPerRecord = v1.samplesPerRecord = 250;
    notes.samplesPerRecord = 30;
    notes.dimension = "";
    for (int n = 0; n < 500; ++n) {
        i.samples.push_back(n - 250);
        // Digits 0 to 1996 stay inside the 0..2000 range, and one digit is 1 uV, so sample n
        // stands for n * 4 - 1000 uV.
        v1.samples.push_back(n * 4);
    }
    // The annotation signal lies between the two leads, so V1 reads correctly only if its 30
    // samples are stepped over in both records.
    const Recording rec = formats::ParseEdf(
        Edf({i, notes, v1}, 2, "0.5", "MCH-7 F 02-MAY-1951 Li_Lei", "EDF+C"), "t.edf");
    EXPECT_EQ(rec.sampleRate, 500);
    EXPECT_EQ(rec.sampleCount, 500u);
    // 10 mV over 4095 steps, times 1000 for microvolts: about 2.442 uV a digit.
    const double perDigit = 10.0 / 4095 * 1000;
    // 249 and 250 are the last sample of the first record and the first of the second, where a
    // mistake in joining records would show.
    for (int n : {0, 1, 249, 250, 499}) {
        // The range is not symmetric, so digit 0 is not 0 uV: at n = 250, 2048 * 2.442 - 5000 is
        // about 1.22, which rounds to 1.
        EXPECT_EQ(rec.leads[I][n], std::lround((n - 250 + 2048) * perDigit - 5000)) << n;
        EXPECT_EQ(rec.leads[V1][n], std::lround(n * 4 - 1000.0)) << n;
    }
    EXPECT_EQ(rec.examTime, "2026-12-24 09:30:05");
    EXPECT_EQ(rec.patient.at("TREAD_ID"), "MCH-7");
    // The patient field is split at its spaces into code, sex, birth date and name. The F comes
    // back as a two-byte value, the date in year-month-day order and the underscore of the name as
    // a space.
    EXPECT_EQ(rec.patient.at("SEX"), "\xC5\xAE");
    EXPECT_EQ(rec.patient.at("BIRTHDAY"), "1951-05-02");
    EXPECT_EQ(rec.patient.at("PATIENT_NAME"), "Li Lei");
}

TEST(EdfFile, ContecSamplesAreItsCsvInItsOwnScaling) {
    const fs::path dir(QEL_SHARED_FORMATS_DIR);
    const fs::path edf = dir / "contec-0000050.edf", csv = dir / "contec-0000050.csv";
    if (!fs::is_regular_file(edf) || !fs::is_regular_file(csv))
        GTEST_SKIP()
            << "the real files of ../shared/data/formats are not beside the project (looked in "
            << dir << ")";
    const Recording rec = formats::ReadRecording(edf.string());
    EXPECT_EQ(rec.format, "EDF");
    EXPECT_EQ(rec.sampleRate, 800);
    ASSERT_EQ(rec.sampleCount, 37855u);
    // Its header: -1000..1000 mV over -32768..32767 for every lead.
    const double perDigit = 2000.0 / 65535 * 1000;
    std::ifstream in(csv);
    std::size_t row = 0, differing = 0;
    // The columns of the CSV in the order they are read; the indexes are those of the recording's
    // leads.
    const int order[] = {I, II, III, aVR, aVL, aVF};
    for (std::string line; std::getline(in, line); ++row) {
        std::stringstream cells(line);
        std::string cell;
        for (int lead : order) {
            std::getline(cells, cell, ',');
            // Digit -32768 is -1000000 uV and digit 0 is about 15.26 uV, so 15 is expected. The
            // range is far wider than 16 bits of microvolts: digit 1100 would be about 33585 uV
            // and is held at 32767.
            const double uv = (std::stoi(cell) + 32768) * perDigit - 1000000;
            if (rec.leads[lead][row] != std::lround(std::clamp(uv, -32768.0, 32767.0))) ++differing;
        }
    }
    EXPECT_EQ(row, 37855u);
    EXPECT_EQ(differing, 0u);
    for (int k = V1; k <= V6; ++k)
        EXPECT_TRUE(rec.leads[k].empty()) << "the chest leads hold only zeros";
}

// One file to be refused. The name also becomes the test's name and part of a seed's file name, so
// it must be unique and made of letters, digits or underscores. make builds the bytes anew at each
// call and must give the same ones each time.
struct BadEdf {
    const char* name;
    std::string (*make)();
    const char* error;
};

// Leaves the samples unset; the builder still writes full records, which the cases that count
// records or cut bytes rely on.
EdfSignal Lead(const char* label, int perRecord = 10) {
    EdfSignal s(label);
    s.samplesPerRecord = perRecord;
    return s;
}

// An EDF+ annotation signal of 16 samples a record whose records begin at the onsets given
// ("+3600"), each as its first annotation.
EdfSignal Annotations(const std::vector<std::string>& onsets) {
    EdfSignal s("EDF Annotations", "");
    s.samplesPerRecord = 16;
    for (const std::string& onset : onsets) {
        // An annotation list holding only its onset: the two 0x14 bytes close the onset and an
        // empty text. Zeros then fill the 32 bytes that 16 two-byte samples take.
        std::string tal = onset + "\x14\x14";
        tal.resize(32, '\0');
        // Packs byte pairs low byte first, the sample order of EDF: '+' (0x2B) and '0' (0x30)
        // become 0x302B. The unsigned casts keep a high byte from spreading its sign.
        for (std::size_t i = 0; i < tal.size(); i += 2)
            s.samples.push_back(static_cast<unsigned char>(tal[i]) |
                                static_cast<unsigned char>(tal[i + 1]) << 8);
    }
    return s;
}

// Cases that patch the header write at fixed offsets and keep the field's width, padding with
// spaces; a shorter or longer text would shift all that follows and trip a different check.
const BadEdf kBad[] = {
    {"Truncated",
     [] {
         // A record is 10 samples of 2 bytes, so dropping one byte from 60 leaves 59: two whole
         // records.
         std::string f = Edf({Lead("I")}, 3, "1");
         return f.substr(0, f.size() - 1);
     },
     "the header says 3 data records; the file holds 2 (truncated?)"},
    {"HeaderCut", [] { return Edf({Lead("I")}, 1, "1").substr(0, 300); }, "ends early"},
    {"WrongHeaderLength",
     [] {
         // One signal needs 256 + 256 = 512 header bytes; 768 would suit two.
         std::string f = Edf({Lead("I")}, 1, "1");
         f.replace(184, 8, "768     ");
         return f;
     },
     "is not 256 + 256 x 1 signals"},
    {"HugeSignalCount",
     [] {
         std::string f = Edf({Lead("I")}, 1, "1");
         // The header length is changed along with the count, 256 + 256 x 9999 = 2560000, so the
         // length check passes and the file is refused for ending too soon.
         f.replace(252, 4, "9999");
         f.replace(184, 8, "2560000 ");
         return f;
     },
     "ends early"},
    {"HugeSamplesPerRecord", [] { return Edf({Lead("I", 99999999)}, 0, "1"); },
     "samples per record"},
    {"NotANumber",
     [] {
         std::string f = Edf({Lead("I")}, 1, "1");
         f.replace(244, 8, "one     ");
         return f;
     },
     "the record duration \"one\" is not a number"},
    {"ZeroDuration", [] { return Edf({Lead("I")}, 1, "0"); }, "must last more than 0 s"},
    {"MixedRates",
     [] {
         // Over a record of 1 s these are 10 Hz and 20 Hz.
         return Edf({Lead("I", 10), Lead("II", 20)}, 1, "1");
     },
     "different sample rates"},
    {"NotAVoltage",
     [] {
         EdfSignal s = Lead("I");
         s.dimension = "degC";
         return Edf({s}, 1, "1");
     },
     "is not a voltage"},
    {"FlatDigitalRange",
     [] {
         EdfSignal s = Lead("I");
         // Equals the digital minimum, leaving a range of zero width that could not be scaled.
         s.digitalMax = "-2048";
         return Edf({s}, 1, "1");
     },
     "the digital range must rise"},
    {"NoLeads", [] { return Edf({Lead("Resp")}, 1, "1"); }, "no signal is a lead of the report"},
    {"NameGbkCannotHold", [] { return Edf({Lead("I")}, 1, "1", "X M X \xD8ster", "EDF+C"); },
     "cannot be written in GBK"},
    {"NegativeRecordCount",
     [] {
         std::string f = Edf({Lead("I")}, 3, "1");
         f.replace(236, 8, "-2      ");
         return f;
     },
     "the number of data records -2 is neither a count nor -1"},
    {"DiscontinuousWithoutAnnotations", [] { return Edf({Lead("I")}, 2, "1", "X X X X", "EDF+D"); },
     "EDF+D file (discontinuous) without an \"EDF Annotations\" signal"},
    {"DiscontinuousRecordWithoutOnset",
     [] {
         // The second onset lacks the sign that an EDF+ onset must start with, so it does not
         // count as one.
         return Edf({Lead("I"), Annotations({"+0", "3600"})}, 2, "1", "X X X X", "EDF+D");
     },
     "EDF+D: data record 2 does not begin with its onset"},
};

class BadEdfFiles : public ::testing::TestWithParam<BadEdf> {};

TEST_P(BadEdfFiles, AreRefusedWithAClearError) {
    const std::string file = GetParam().make();
    EXPECT_TRUE(ThrowsInputErrorWith([&] { formats::ParseEdf(file, "b.edf"); }, GetParam().error));
}

INSTANTIATE_TEST_SUITE_P(Edf, BadEdfFiles, ::testing::ValuesIn(kBad),
                         [](const auto& info) { return info.param.name; });

// Each hostile file, and a discontinuous one, is a seed of the fuzz target.
TEST(EdfFile, HostileFilesAreSeedsOfTheFuzzTarget) {
    // Name and bytes both go into the check, so adding, renaming or altering an entry of kBad
    // calls for a matching seed.
    for (const BadEdf& bad : kBad)
        EXPECT_TRUE(
            test::IsFuzzSeed("edf", std::string("hostile-") + bad.name + ".edf", bad.make()));
    EXPECT_TRUE(test::IsFuzzSeed(
        "edf", "discontinuous-an-hour-apart.edf",
        Edf({Lead("ECG I", 50), Annotations({"+0", "+3600"})}, 2, "0.1", "X X X X", "EDF+D")));
}

TEST(EdfFile, UnknownRecordCountTakesTheWholeRecordsTheFileHolds) {
    std::string f = Edf({Lead("I")}, 3, "1");
    // With -1 the count comes from the file size: 61 data bytes hold three records of 20, and the
    // extra "x" is left over and warned about.
    f.replace(236, 8, "-1      ");
    const Recording rec = formats::ParseEdf(f + "x", "u.edf");
    EXPECT_EQ(rec.sampleCount, 30u);
    ASSERT_EQ(rec.warnings.size(), 1u);
    EXPECT_EQ(rec.warnings[0], "u.edf: 1 bytes after the last data record are left out");
}

TEST(EdfFile, ANegativeRecordCountOtherThanMinusOneIsNotTakenAsUnknown) {
    // -1 stays in the list as the accepted value, showing that the others are refused for their
    // count and not for the way it was patched in.
    for (const char* count : {"-1", "-2", "-999999"}) {
        std::string f = Edf({Lead("I")}, 3, "1");
        f.replace(236, 8, test::edf::Field(count, 8));
        if (std::string(count) == "-1")
            EXPECT_EQ(formats::ParseEdf(f, "n.edf").sampleCount, 30u);
        else
            EXPECT_TRUE(ThrowsInputErrorWith([&] { formats::ParseEdf(f, "n.edf"); },
                                             "is neither a count nor -1"))
                << count;
    }
}

// Of a span, only its samples are read, with one to spare either side, from records read
// together (small records) or each by the part wanted (a record larger than a read).
struct Span {
    const char* name;
    int samplesPerRecord;
    const char* duration;
    double start, seconds;
    // The span widened by one sample at both ends and cut to the file. WithinARecord runs from
    // 62.5 to 187.5 samples, so it loads 61 up to but not including 189, which is 128.
    // FromTheStart has nothing before sample 0, hence 501, and PastTheEnd gives the file's 750
    // samples as first, with none loaded.
    std::size_t first, count;  // expected, at 500 Hz
};

class EdfSpans : public ::testing::TestWithParam<Span> {};

TEST_P(EdfSpans, LoadOnlyTheirSamples) {
    const Span& c = GetParam();
    EdfSignal i = Lead("ECG I", c.samplesPerRecord), v2 = Lead("ECG V2", c.samplesPerRecord);
    // Three records of samples. The first lead stays within the default digital range, and V2
    // repeats every three samples without ever being zero, so a shift by one sample shows in both.
    for (int n = 0; n < 3 * c.samplesPerRecord; ++n) {
        i.samples.push_back(n % 4000 - 2000);
        v2.samples.push_back(n % 3 + 1);
    }
    // The onsets rise by 1 whatever the record duration, yet all three records count, as
    // PastTheEnd's 750 shows.
    const std::string file = Edf({i, Annotations({"+0", "+1", "+2"}), v2}, 3, c.duration);
    const Recording whole = formats::ParseEdf(file, "s.edf");
    const Recording part = formats::ParseEdf(file, "s.edf", {c.start, c.seconds});
    // sampleCount stays that of the whole file; firstLoaded tells which of its samples is at index
    // 0 of the loaded leads.
    EXPECT_EQ(part.sampleCount, whole.sampleCount);
    EXPECT_EQ(part.sampleRate, 500);
    EXPECT_EQ(part.firstLoaded, c.first);
    for (int lead : {I, V2}) {
        // Must stop the test on a wrong size, since the comparison below reads as many samples
        // from the whole recording, starting at first.
        ASSERT_EQ(part.leads[lead].size(), c.count) << kLeadNames[lead];
        EXPECT_TRUE(std::equal(part.leads[lead].begin(), part.leads[lead].end(),
                               whole.leads[lead].begin() + static_cast<long>(c.first)))
            << kLeadNames[lead];
    }
}

INSTANTIATE_TEST_SUITE_P(
    Edf, EdfSpans,
    ::testing::Values(Span{"WithinARecord", 250, "0.5", 0.125, 0.25, 61, 128},
                      Span{"AcrossRecords", 250, "0.5", 0.4, 0.5, 199, 252},
                      Span{"FromTheStart", 250, "0.5", 0, 1, 0, 501},
                      Span{"ToTheEnd", 250, "0.5", 1.2, 100, 599, 151},
                      Span{"PastTheEnd", 250, "0.5", 10, 1, 750, 0},
                      Span{"LargeRecordsWithinOne", 600000, "1200", 1000, 2, 499999, 1002},
                      Span{"LargeRecordsAcrossTwo", 600000, "1200", 1199, 2, 599499, 1002}),
    [](const auto& info) { return info.param.name; });

// EDF+D: data records that do not follow on from each other. Only the continuous part before
// the first gap is read, and a warning says where the gap is; records that do follow on are
// read as one.
TEST(EdfFile, ADiscontinuousFileIsReadUpToItsFirstGap) {
    const auto file = [](const std::vector<std::string>& onsets) {
        // One record of 1 s and 500 samples for each onset, so records follow on when the onsets
        // rise by exactly 1.
        return Edf({Lead("ECG I", 500), Annotations(onsets)}, static_cast<int>(onsets.size()), "1",
                   "X X X X", "EDF+D");
    };
    const Recording gap = formats::ParseEdf(file({"+0", "+3600"}), "d.edf");
    EXPECT_EQ(gap.sampleCount, 500u);
    EXPECT_EQ(gap.leads[I].size(), 500u);
    ASSERT_EQ(gap.warnings.size(), 1u);
    EXPECT_EQ(gap.warnings[0],
              "d.edf: EDF+D: data record 2 begins at 3600 s, not at the 1 s that would continue "
              "the record; only the continuous part before it (1 s) is read");
    // The first onset need not be 0. 11 continues 10, but 12.5 is not the 12 expected next, so two
    // records of 500 samples remain.
    const Recording later = formats::ParseEdf(file({"+10", "+11", "+12.5"}), "d.edf");
    EXPECT_EQ(later.sampleCount, 1000u);
    const Recording continuous = formats::ParseEdf(file({"+5", "+6", "+7"}), "d.edf");
    EXPECT_EQ(continuous.sampleCount, 1500u);
    EXPECT_TRUE(continuous.warnings.empty());
    // A gap after the span still ends the recording there.
    const Recording before = formats::ParseEdf(file({"+0", "+1", "+9"}), "d.edf", {0, 0.5});
    // Records 1 and 2 count although the span ends in the first. Of the leads, 0.5 s is 250
    // samples plus one to spare after it, with none to be had before sample 0.
    EXPECT_EQ(before.sampleCount, 1000u);
    EXPECT_EQ(before.leads[I].size(), 251u);
}

}  // namespace
}  // namespace qelecg
