/*
 * Checks the DICOM reader against three kinds of input: a real cart file, datasets written with
 * DCMTK, and bytes put together by hand for what DCMTK would not write. What the cart file should
 * give is taken from dcmdump or from DCMTK's own access to the raw words, apart from the reader.
 * MadeEcg supplies a small valid ECG that a test's edit then spoils or extends, and ReadBytes puts
 * the bytes in a temporary file and reads them. Part10, Element and the nesting helpers build
 * files whose structure has to be refused before DCMTK parses it. The dcmdump and dump2dcm
 * programs must be installed for the tests that use them.
 */
#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dctk.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>

#include "core/Errors.h"
#include "ecg/Helpers.h"
#include "formats/Dicom.h"
#include "formats/Readers.h"
#include "formats/WfdbRecording.h"
#include "support/Programs.h"
#include "support/TempDir.h"

namespace qelecg {
namespace {

namespace fs = std::filesystem;
using test::ThrowsInputErrorWith;

const std::string kCart = std::string(QEL_FORMATS_DIR) + "/mortara-anonymous.dcm";

// The value dcmdump shows for an attribute, as the file holds it.
std::string Dumped(const std::string& file, const std::string& keyword) {
    // Takes the text between the first bracket and the next closing one. Output without brackets,
    // as for an attribute that is absent, gives an empty string, which callers have to check
    // before they compare.
    const std::string out = qelprt::test::ToolOutput({"dcmdump", "+P", keyword, file});
    const std::size_t open = out.find('['), close = out.find(']', open);
    return open == std::string::npos || close == std::string::npos
               ? std::string()
               : out.substr(open + 1, close - open - 1);
}

TEST(DicomCart, TwelveLeadsOfTheOriginalGroupAt1000HzFor10Seconds) {
    const Recording rec = formats::ReadRecording(kCart);
    EXPECT_EQ(rec.format, "DICOM");
    EXPECT_EQ(rec.sampleRate, 1000);
    EXPECT_EQ(rec.sampleCount, 10000u);
    EXPECT_DOUBLE_EQ(rec.Seconds(), 10.0);
    for (int k = 0; k < kStandardLeads; ++k)
        EXPECT_EQ(rec.leads[k].size(), 10000u) << kLeadNames[k];
    // Leads the file does not have stay empty instead of being filled with zeros.
    for (int k = kStandardLeads; k < kLeadCount; ++k) EXPECT_TRUE(rec.leads[k].empty());
    // The message is evaluated only when the check fails, so front() is not called on an empty
    // list.
    EXPECT_TRUE(rec.warnings.empty()) << rec.warnings.front();
}

TEST(DicomCart, SamplesAreTheRawValuesTimesTheSensitivityOf1Point25Microvolts) {
    // The rhythm group's raw words, read with DCMTK apart from the reader; its channels are
    // I, II, III, aVR, aVL, aVF, V1 .. V6 in this order.
    DcmFileFormat file;
    ASSERT_TRUE(file.loadFile(kCart.c_str()).good());
    // Points into the dataset, as words does below, so file has to outlive both.
    DcmItem* group = nullptr;
    ASSERT_TRUE(file.getDataset()->findAndGetSequenceItem(DCM_WaveformSequence, group, 0).good());
    const Uint16* words = nullptr;
    unsigned long count = 0;
    ASSERT_TRUE(group->findAndGetUint16Array(DCM_WaveformData, words, &count).good());
    // The channels are interleaved: sample n of channel k is at n * 12 + k. The size is asserted
    // first because the loop below indexes up to the last word.
    ASSERT_EQ(count, 12u * 10000u);
    const Recording rec = formats::ReadRecording(kCart);
    // Differences are counted and checked once, so that a wrong scale gives one failure and not
    // 120,000. The cast to Sint16 comes before the multiplication: the word 0xFFFF is -1 and gives
    // -1.25, rounded to -1, where an unsigned reading would give 81,919.
    std::size_t differing = 0;
    for (int k = 0; k < kStandardLeads; ++k)
        for (std::size_t n = 0; n < 10000; ++n)
            if (rec.leads[k][n] != std::lround(static_cast<Sint16>(words[n * 12 + k]) * 1.25))
                ++differing;
    EXPECT_EQ(differing, 0u);
}

TEST(DicomCart, PatientAndStudyFieldsAreThoseDcmdumpShows) {
    const Recording rec = formats::ReadRecording(kCart);
    // Fields that are passed on unchanged, with the attribute each comes from; those that are
    // converted follow one by one.
    const std::pair<const char*, const char*> asIs[] = {{"PATIENT_NAME", "PatientName"},
                                                        {"TREAD_ID", "PatientID"},
                                                        {"HOSPITAL_NAME", "InstitutionName"},
                                                        {"INHOSPITAL_ID", "AdmissionID"},
                                                        {"BED_NO", "CurrentPatientLocation"}};
    for (const auto& [field, keyword] : asIs) {
        const std::string dumped = Dumped(kCart, keyword);
        // Without this, an attribute missing from the dump would be compared as an empty string
        // and the failure would blame the reader.
        ASSERT_FALSE(dumped.empty()) << keyword;
        EXPECT_EQ(rec.patient.at(field), dumped) << keyword;
    }
    const std::string birth = Dumped(kCart, "PatientBirthDate");  // 19710123
    EXPECT_EQ(rec.patient.at("BIRTHDAY"),
              birth.substr(0, 4) + "-" + birth.substr(4, 2) + "-" + birth.substr(6, 2));
    EXPECT_EQ(Dumped(kCart, "PatientSex"), "F");
    EXPECT_EQ(rec.patient.at("SEX"), "\xC5\xAE");  // 女
    // The age is digits and a unit letter; stoi drops the leading zeros and stops at the letter,
    // so 042Y would give 42.
    EXPECT_EQ(rec.patient.at("AGE"), std::to_string(std::stoi(Dumped(kCart, "PatientAge"))));
    // Cut by position into date and time: 20130125105919 gives 2013-01-25 10:59:19.
    const std::string at = Dumped(kCart, "AcquisitionDateTime");  // 20130125105919
    EXPECT_EQ(rec.examTime, at.substr(0, 4) + "-" + at.substr(4, 2) + "-" + at.substr(6, 2) + " " +
                                at.substr(8, 2) + ":" + at.substr(10, 2) + ":" + at.substr(12, 2));
    for (const char* keyword :
         {"StudyInstanceUID", "PatientID", "SpecificCharacterSet", "AccessionNumber"})
        EXPECT_EQ(rec.dicomStudy.at(keyword), Dumped(kCart, keyword)) << keyword;
}

TEST(DicomCart, MeasurementsOfItsAnnotationsAreUsed) {
    const Recording rec = formats::ReadRecording(kCart);
    // The whole map is compared, so a measurement too many fails as well as one that is missing or
    // wrong.
    const std::map<std::string, std::string> expected = {
        {"HeartRate", "61"},  // 60000 / its RR interval of 982 ms
        {"PRInterval", "161"}, {"QRSDuration", "75"}, {"QT", "368"},  {"QTc", "370"},
        {"PAxis", "74"},       {"QRSAxis", "52"},     {"TAxis", "57"}};
    EXPECT_EQ(rec.measures, expected);
}

// A dcmdump text of an ECG waveform of the record's twelve leads in µV, for dump2dcm.
std::string WaveformDump(const Recording& rec, const char* units, double perMicrovolt) {
    std::string d =
        "(0008,0005) CS [ISO_IR 192]\n(0008,0016) UI =TwelveLeadECGWaveformStorage\n"
        "(0008,0018) UI [1.2.826.0.1.3680043.2.1143.1]\n(0010,0010) PN "
        "[Wang^Fang=\xE7\x8E\x8B^\xE8\x8A\xB3]\n"
        "(5400,0100) SQ (Sequence with explicit length #=1)\n  (fffe,e000) na (Item with explicit "
        "length #=1)\n"
        "    (003a,0005) US 12\n    (003a,0010) UL " +
        std::to_string(rec.sampleCount) + "\n    (003a,001a) DS [" +
        std::to_string(rec.sampleRate) +
        "]\n    (003a,0200) SQ (Sequence with explicit length #=12)\n";
    // The sensitivity is the inverse of the units per microvolt. With 2 units per µV it is 0.5 µV,
    // written as 0.0005 when the units are mV.
    char sensitivity[32];
    // The sensitivity is in the channel's units: µV or mV per digital unit.
    std::snprintf(sensitivity, sizeof sensitivity, "%g",
                  1 / perMicrovolt / (std::string(units) == "mV" ? 1000 : 1));
    for (int k = 0; k < kStandardLeads; ++k)
        d += "      (fffe,e000) na (Item)\n        (003a,0208) SQ (Sequence)\n          "
             "(fffe,e000) na (Item)\n"
             "            (0008,0100) SH [x]\n            (0008,0104) LO [Lead " +
             std::string(kLeadNames[k]) +
             "]\n          (fffe,e00d) na (ItemDelimitationItem)\n        (fffe,e0dd) na "
             "(SequenceDelimitationItem)\n"
             "        (003a,0210) DS [" +
             sensitivity +
             "]\n        (003a,0211) SQ (Sequence)\n"
             "          (fffe,e000) na (Item)\n            (0008,0100) SH [" +
             units +
             "]\n          (fffe,e00d) na (ItemDelimitationItem)\n        (fffe,e0dd) na "
             "(SequenceDelimitationItem)\n"
             "      (fffe,e00d) na (ItemDelimitationItem)\n";
    d += "    (fffe,e0dd) na (SequenceDelimitationItem)\n    (5400,1004) US 16\n    (5400,1006) CS "
         "[SS]\n"
         "    (5400,1010) OW ";
    // Room for four hex digits and the terminating zero; the mask below keeps the number to four
    // digits.
    char word[8];
    // Samples in the outer loop and leads in the inner one give the interleaved order of
    // WaveformData.
    for (std::size_t n = 0; n < rec.sampleCount; ++n)
        for (int k = 0; k < kStandardLeads; ++k) {
            // Rounded to a digital unit and written as a 16-bit two's complement word: -3 µV at 2
            // units per µV is -6, written fffa.
            const long v = std::lround(rec.leads[k][n] * perMicrovolt);
            std::snprintf(word, sizeof word, "%04x", static_cast<unsigned>(v & 0xFFFF));
            // A backslash separates the values of one element in the dump, so none goes before the
            // first.
            d += (n == 0 && k == 0 ? "" : "\\") + std::string(word);
        }
    d += "\n  (fffe,e00d) na (ItemDelimitationItem)\n(fffe,e0dd) na (SequenceDelimitationItem)\n";
    return d;
}

// One way of writing the same recording: the encoding of the dataset, the units of the
// sensitivity, and how many digital units make a microvolt.
struct Written {
    const char* syntax;  // dump2dcm's option
    const char* units;
    double perMicrovolt;
};

// Fixture for the round trip from a WFDB record through dump2dcm and back.
class WrittenByDcmtk : public ::testing::TestWithParam<Written> {};

TEST_P(WrittenByDcmtk, AWfdbRecordingComesBackSampleForSample) {
    const Recording wfdb = ReadWfdbRecording((test::EcgDir() / "A0001").string());
    qelprt::test::TempDir dir;
    const fs::path dump = dir.path() / "ecg.dump", dcm = dir.path() / "ecg.dcm";
    // The factors used are whole numbers, so no rounding is lost on the way: 100 µV is stored as
    // 200 units when there are 2 per µV, and 200 * 0.0005 mV is 100 µV again. That is what allows
    // the exact comparison of the samples below.
    test::WriteBytes(dump, WaveformDump(wfdb, GetParam().units, GetParam().perMicrovolt));
    // The raised line length is needed because the samples are all on one line of the dump, about
    // five characters to a value.
    ASSERT_EQ(qelprt::test::RunProgram(
                  {"dump2dcm", "+l", "100000000", GetParam().syntax, dump.string(), dcm.string()})
                  .status,
              0)
        << "dump2dcm (dcmtk) failed or is missing";
    const Recording rec = formats::ReadRecording(dcm.string());
    EXPECT_EQ(rec.sampleRate, wfdb.sampleRate);
    ASSERT_EQ(rec.sampleCount, wfdb.sampleCount);
    for (int k = 0; k < kStandardLeads; ++k)
        EXPECT_EQ(rec.leads[k], wfdb.leads[k]) << kLeadNames[k];
    EXPECT_EQ(rec.patient.at("PATIENT_NAME"),
              "\xCD\xF5 \xB7\xBC");  // 王 芳, the ideographic name in GBK
}

// The plus sign is taken off the option since test names may hold only letters, digits and
// underscores. The four options cover explicit and implicit VR, the deflated form and big endian.
INSTANTIATE_TEST_SUITE_P(Dicom, WrittenByDcmtk,
                         ::testing::Values(Written{"+te", "uV", 1.0}, Written{"+ti", "mV", 2.0},
                                           Written{"+td", "uV", 1.0}, Written{"+tb", "uV", 1.0}),
                         [](const auto& info) { return std::string(info.param.syntax).substr(1); });

// The bytes as a DICOM file, read.
Recording ReadBytes(const std::string& bytes, const std::string& name) {
    // The folder lives as long as this call, so the returned Recording must not need the file any
    // more.
    qelprt::test::TempDir dir;
    const fs::path path = dir.path() / name;
    test::WriteBytes(path, bytes);
    // Errors of other types pass through unchanged and fail the calling test.
    try {
        return formats::ReadDicomFile(path.string());
    } catch (const InputError& e) {
        // The message without the temporary folder, as for a file in the working folder.
        std::string message = e.what();
        // Takes off the folder and the separator after it, which relies on the message starting
        // with the file's path. Expected texts can then begin with the bare name, such as b.dcm.
        message.replace(0, dir.path().string().size() + 1, "");
        throw InputError(message);
    }
}

// A small 12-lead ECG dataset made with DCMTK, changed by `edit`, as file bytes.
std::string MadeEcg(const std::function<void(DcmDataset&, DcmItem&)>& edit,
                    E_TransferSyntax syntax = EXS_LittleEndianExplicit) {
    DcmFileFormat file;
    DcmDataset& ds = *file.getDataset();
    ds.putAndInsertString(DCM_SOPClassUID, UID_TwelveLeadECGWaveformStorage);
    ds.putAndInsertString(DCM_SOPInstanceUID, "1.2.3.4");
    ds.putAndInsertString(DCM_SpecificCharacterSet, "ISO_IR 100");
    ds.putAndInsertString(DCM_PatientName, "Smith^Ann");
    DcmItem* group = nullptr;
    // Item number -2 tells DCMTK to append a new item, here and for the channels below; group then
    // belongs to the dataset.
    ds.findOrCreateSequenceItem(DCM_WaveformSequence, group, -2);
    group->putAndInsertUint16(DCM_NumberOfWaveformChannels, 2);
    group->putAndInsertUint32(DCM_NumberOfWaveformSamples, 3);
    group->putAndInsertString(DCM_SamplingFrequency, "500");
    group->putAndInsertUint16(DCM_WaveformBitsAllocated, 16);
    group->putAndInsertString(DCM_WaveformSampleInterpretation, "SS");
    for (const char* lead : {"Lead I", "Lead II"}) {
        DcmItem* channel = nullptr;
        group->findOrCreateSequenceItem(DCM_ChannelDefinitionSequence, channel, -2);
        DcmItem* source = nullptr;
        channel->findOrCreateSequenceItem(DCM_ChannelSourceSequence, source, -2);
        source->putAndInsertString(DCM_CodeMeaning, lead);
        channel->putAndInsertString(DCM_ChannelSensitivity, "2");
        DcmItem* units = nullptr;
        channel->findOrCreateSequenceItem(DCM_ChannelSensitivityUnitsSequence, units, -2);
        units->putAndInsertString(DCM_CodeValue, "uV");
    }
    const Uint16 words[] = {1, 2, 3, 4, 5, 6};
    group->putAndInsertUint16Array(DCM_WaveformData, words, 6);
    // Runs once everything is in place and before the file is saved, so an edit can replace or
    // delete any of it.
    edit(ds, *group);
    qelprt::test::TempDir dir;
    const fs::path path = dir.path() / "made.dcm";
    // An EXPECT, because the ASSERT macros return without a value and cannot be used in a function
    // that returns one.
    EXPECT_TRUE(file.saveFile(path.c_str(), syntax).good());
    return test::ReadFile(path);
}

TEST(DicomMade, TwoLimbLeadsGiveTheOtherFourDerived) {
    qelprt::test::TempDir dir;
    const fs::path path = dir.path() / "two.dcm";
    test::WriteBytes(path, MadeEcg([](DcmDataset&, DcmItem&) {}));
    // Lead III is II minus I, sample by sample: 4 - 2, 8 - 6 and 12 - 10 all give 2.
    const Recording rec = formats::ReadRecording(path.string());
    EXPECT_EQ(rec.leads[I], (std::vector<std::int16_t>{2, 6, 10}));
    EXPECT_EQ(rec.leads[II], (std::vector<std::int16_t>{4, 8, 12}));
    EXPECT_EQ(rec.leads[III], (std::vector<std::int16_t>{2, 2, 2}));
    EXPECT_EQ(rec.patient.at("PATIENT_NAME"), "Smith Ann");
}

// A patient name in one character set, with the GBK bytes it should come out as.
struct Charset {
    const char* name;
    const char* set;
    const char* value;
    const char* gbk;  // nullptr: refused
};

// Fixture for patient names that are either converted to GBK or refused.
class DicomCharsets : public ::testing::TestWithParam<Charset> {};

TEST_P(DicomCharsets, BecomeGbkOrAreRefusedNamingTheAttribute) {
    const Charset& c = GetParam();
    // The edit replaces both the character set and the name of the made file; c is captured by
    // reference, which is enough as the edit runs within the call.
    const std::string bytes = MadeEcg([&](DcmDataset& ds, DcmItem&) {
        ds.putAndInsertString(DCM_SpecificCharacterSet, c.set);
        ds.putAndInsertOFStringArray(DCM_PatientName, c.value);
    });
    if (c.gbk) {
        EXPECT_EQ(ReadBytes(bytes, "c.dcm").patient.at("PATIENT_NAME"), c.gbk);
    } else {
        // The refusal has to name the attribute, so that a user can tell which value is at fault.
        EXPECT_TRUE(ThrowsInputErrorWith([&] { ReadBytes(bytes, "c.dcm"); }, "c.dcm: PatientName"));
    }
}

// The same two-character name is given in UTF-8 and in GB18030 and has to give the same bytes,
// with the caret turned into a space. The last two cases fail for different reasons: one character
// is valid but has no place in GBK, the other input is broken UTF-8.
INSTANTIATE_TEST_SUITE_P(
    Dicom, DicomCharsets,
    ::testing::Values(Charset{"Latin1", "ISO_IR 100", "Ren\xE9", "Ren\xA8\xA6"},
                      Charset{"Utf8", "ISO_IR 192", "\xE5\xBC\xA0^\xE4\xB8\x89",
                              "\xD5\xC5 \xC8\xFD"},
                      Charset{"Gb18030", "GB18030", "\xD5\xC5^\xC8\xFD", "\xD5\xC5 \xC8\xFD"},
                      Charset{"Gbk", "GBK", "\xD5\xC5\xC8\xFD", "\xD5\xC5\xC8\xFD"},
                      Charset{"HangulGbkCannotHold", "ISO_IR 192", "\xED\x95\x9C", nullptr},
                      Charset{"BadUtf8", "ISO_IR 192", "\xC3(", nullptr}),
    [](const auto& info) { return info.param.name; });

// One change that makes the made ECG unusable, and text the error has to contain.
struct BadDicom {
    const char* name;
    std::function<void(DcmDataset&, DcmItem&)> edit;
    const char* error;
};

// Fixture for files that DCMTK can write but the reader has to turn down.
class BadDicoms : public ::testing::TestWithParam<BadDicom> {};

TEST_P(BadDicoms, AreRefusedWithAClearError) {
    const std::string bytes = MadeEcg(GetParam().edit);
    EXPECT_TRUE(ThrowsInputErrorWith([&] { ReadBytes(bytes, "b.dcm"); }, GetParam().error));
}

// The counts in the messages follow from the made file's six words: three channels of three
// samples would need nine, so raising the channel count alone is enough for a refusal.
INSTANTIATE_TEST_SUITE_P(
    Dicom, BadDicoms,
    ::testing::Values(
        BadDicom{"HugeSampleCount",
                 [](DcmDataset&, DcmItem& g) {
                     // 2 x 4,000,000,000 does not fit in 32 bits; the expected message shows the
                     // full product, so the check has to multiply in a wider type.
                     g.putAndInsertUint32(DCM_NumberOfWaveformSamples, 4000000000u);
                 },
                 "WaveformData holds 6 values, 2 channels x 4000000000 samples need 8000000000"},
        BadDicom{
            "MoreChannelsThanDefined",
            [](DcmDataset&, DcmItem& g) { g.putAndInsertUint16(DCM_NumberOfWaveformChannels, 3); },
            "WaveformData holds 6 values"},
        BadDicom{
            "EightBitSamples",
            [](DcmDataset&, DcmItem& g) { g.putAndInsertUint16(DCM_WaveformBitsAllocated, 8); },
            "WaveformBitsAllocated 8"},
        BadDicom{"NotAnEcg",
                 [](DcmDataset& ds, DcmItem&) {
                     ds.putAndInsertString(DCM_SOPClassUID, UID_CTImageStorage);
                 },
                 "is no ECG waveform"},
        BadDicom{
            "RateNotWhole",
            [](DcmDataset&, DcmItem& g) { g.putAndInsertString(DCM_SamplingFrequency, "499.5"); },
            "b.dcm: WaveformSequence: SamplingFrequency: the sample rate 499.5 Hz is not a whole "
            "number of samples per second from 2 to 100000"},
        BadDicom{"RateOf1Hz",
                 [](DcmDataset&, DcmItem& g) { g.putAndInsertString(DCM_SamplingFrequency, "1"); },
                 "b.dcm: WaveformSequence: SamplingFrequency: the sample rate 1 Hz is not a whole "
                 "number of samples per second from 2 to 100000"},
        BadDicom{"CodeExtensions",
                 [](DcmDataset& ds, DcmItem&) {
                     // The leading backslash leaves the first value empty and makes the code
                     // extension the second one, so the reader has to look past the first value.
                     ds.putAndInsertString(DCM_SpecificCharacterSet, "\\ISO 2022 IR 87");
                 },
                 "is not read by qelprint"},
        BadDicom{"NoWaveform",
                 [](DcmDataset& ds, DcmItem&) { ds.findAndDeleteElement(DCM_WaveformSequence); },
                 "holds no waveform"},
        BadDicom{"NoChannelIsALead",
                 [](DcmDataset&, DcmItem& g) {
                     // Renames the two channels the file already has, in place, so the samples and
                     // the channel count still agree and only the names are at fault.
                     for (const auto& [c, name] : {std::pair{0, "Resp"}, std::pair{1, "Pleth"}}) {
                         DcmItem* channel = nullptr;
                         g.findAndGetSequenceItem(DCM_ChannelDefinitionSequence, channel, c);
                         DcmItem* source = nullptr;
                         channel->findAndGetSequenceItem(DCM_ChannelSourceSequence, source, 0);
                         source->putAndInsertString(DCM_CodeMeaning, name);
                     }
                 },
                 "b.dcm: WaveformSequence: none of its 2 channels is one of the twelve standard "
                 "leads I, II, III, aVR, aVL, aVF, V1 to V6 the report needs (channels 1 "
                 "(\"Resp\") and 2 (\"Pleth\"))"},
        BadDicom{"OnlyZeros",
                 [](DcmDataset&, DcmItem& g) {
                     // Six values as before, so the length check passes and the refusal comes from
                     // the contents.
                     const Uint16 zeros[6] = {};
                     g.putAndInsertUint16Array(DCM_WaveformData, zeros, 6);
                 },
                 "every lead holds only zeros where it is printed"}),
    [](const auto& info) { return info.param.name; });

TEST(DicomFile, ATruncatedFileIsRefused) {
    // The cuts fall in different parts: 100 bytes end inside the 128-byte preamble, 140 just after
    // the DICM mark, half the file inside its data, and the last cut loses only three bytes.
    const std::string bytes = test::ReadFile(kCart);
    for (std::size_t keep :
         {std::size_t{100}, std::size_t{140}, bytes.size() / 2, bytes.size() - 3})
        EXPECT_THROW(ReadBytes(bytes.substr(0, keep), "t.dcm"), InputError) << keep;
}

// DCMTK or the length check refuses it; neither allocates the 2 GB it claims.
TEST(DicomFile, AnElementClaimingMoreBytesThanTheFileHoldsIsRefused) {
    std::string bytes = test::ReadFile(kCart);
    // WaveformData, explicit VR: tag (5400,1010), "OW", two reserved bytes, a 32-bit length.
    const std::size_t at = bytes.find(std::string("\x00\x54\x10\x10OW\0\0", 8));
    // An assertion, since the replacement below counts from this position and would otherwise
    // overwrite bytes at the start of the file.
    ASSERT_NE(at, std::string::npos);
    // Overwrites the length with 0x7FFFFFF0, low byte first, which is 2,147,483,632 bytes. The
    // file's own size stays as it was.
    bytes.replace(at + 8, 4, "\xF0\xFF\xFF\x7F");
    EXPECT_TRUE(ThrowsInputErrorWith([&] { ReadBytes(bytes, "h.dcm"); }, "h.dcm: "));
}

// Of a span, the reader loads its samples and one either side, as they are in the whole record.
TEST(DicomCart, ASpanLoadsItsSamplesAndOneEitherSide) {
    const Recording whole = formats::ReadDicomFile(kCart);
    // From 2 s for 3 s at 1000 Hz are samples 2000 to 4999; with a neighbour on either side, 1999
    // to 5000, which makes 3002.
    const Recording part = formats::ReadDicomFile(kCart, {2.0, 3.0});
    EXPECT_EQ(part.sampleCount, 10000u);
    EXPECT_EQ(part.firstLoaded, 1999u);
    ASSERT_EQ(part.LoadedSamples(), 3002u);
    for (int k = 0; k < kStandardLeads; ++k)
        EXPECT_TRUE(
            std::equal(part.leads[k].begin(), part.leads[k].end(), whole.leads[k].begin() + 1999))
            << kLeadNames[k];
    // A span that starts after the end is no error: the record's length is still given and nothing
    // is loaded.
    const Recording past = formats::ReadDicomFile(kCart, {20.0, 10.0});
    EXPECT_EQ(past.sampleCount, 10000u);
    EXPECT_EQ(past.LoadedSamples(), 0u);
}

// Bytes of Explicit VR Little Endian.
std::string Le(std::uint32_t v, int bytes) {
    // Low byte first, cut to the given number of bytes: 0xA730 in two bytes is 0x30 0xA7.
    std::string s;
    for (int i = 0; i < bytes; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
    return s;
}

// One element in explicit VR. The VRs listed as wide have two reserved bytes and a 32-bit length,
// the others a 16-bit length. The value goes in as given, so padding it to an even length is up to
// the caller.
std::string Element(Uint16 group, Uint16 element, const std::string& vr, const std::string& value) {
    const bool wide = vr == "OB" || vr == "OW" || vr == "SQ" || vr == "UN" || vr == "UT";
    return Le(group, 2) + Le(element, 2) + vr +
           (wide ? std::string(2, '\0') + Le(static_cast<std::uint32_t>(value.size()), 4)
                 : Le(static_cast<std::uint32_t>(value.size()), 2)) +
           value;
}

// A file of the preamble, the meta information naming the transfer syntax, and the dataset's
// bytes as given.
std::string Part10(std::string syntax, const std::string& dataset) {
    // DICOM values have an even length, and a UID is filled up with a zero byte.
    if (syntax.size() % 2) syntax += '\0';
    // Built before the rest because the group length element in front of it states how many bytes
    // it takes.
    const std::string meta =
        Element(0x0002, 0x0001, "OB", std::string("\0\1", 2)) +
        Element(0x0002, 0x0002, "UI", std::string(UID_TwelveLeadECGWaveformStorage) + '\0') +
        Element(0x0002, 0x0003, "UI", "1.2.3.4\0") + Element(0x0002, 0x0010, "UI", syntax);
    return std::string(128, '\0') + "DICM" +
           Element(0x0002, 0x0000, "UL", Le(static_cast<std::uint32_t>(meta.size()), 4)) + meta +
           dataset;
}

// `levels` ContentSequences, each in an item of the one before, of undefined lengths.
std::string Nested(int levels, bool explicitVr) {
    // The length that stands for undefined: the end is marked by a delimiter and not known in
    // advance.
    const std::string undefined = Le(0xFFFFFFFF, 4);
    // Opens a sequence and one item in it. Explicit VR adds SQ and two reserved bytes, so a level
    // opens with 20 bytes there and with 16 in implicit VR.
    const std::string open = Le(0x0040, 2) + Le(0xA730, 2) +
                             (explicitVr ? "SQ" + std::string(2, '\0') : "") + undefined +
                             Le(0xFFFE, 2) + Le(0xE000, 2) + undefined;
    // Ends the item first and then its sequence; both delimiters carry a length of 0.
    const std::string close =
        Le(0xFFFE, 2) + Le(0xE00D, 2) + Le(0, 4) + Le(0xFFFE, 2) + Le(0xE0DD, 2) + Le(0, 4);
    std::string d;
    // All levels are opened before any is closed, which is what nests them. 10,000 levels in
    // explicit VR take 10,000 * (20 + 16) = 360,000 bytes, so a small file can go very deep.
    for (int i = 0; i < levels; ++i) d += open;
    for (int i = 0; i < levels; ++i) d += close;
    return d;
}

// The same of defined lengths, as DCMTK writes them; `tag` the sequences' tag, `vr` "SQ" or,
// for Implicit VR, empty.
std::string NestedDefined(int levels, Uint16 group, Uint16 element, const std::string& vr) {
    // Built from the innermost level outwards, as a level's length can be written only once its
    // contents are known. In explicit VR each level adds 20 bytes: 12 for the sequence's header
    // and 8 for the item's. The innermost item is empty.
    std::string inner;
    for (int i = 0; i < levels; ++i) {
        const std::string item =
            Le(0xFFFE, 2) + Le(0xE000, 2) + Le(static_cast<std::uint32_t>(inner.size()), 4) + inner;
        inner = Le(group, 2) + Le(element, 2) + (vr.empty() ? "" : vr + std::string(2, '\0')) +
                Le(static_cast<std::uint32_t>(item.size()), 4) + item;
    }
    return inner;
}

// A file given byte by byte. The bytes come from a function, so they are made when the test runs
// and not when the cases are registered.
struct RawDicom {
    const char* name;
    std::function<std::string()> bytes;
    const char* error;
};

// Fixture for files built by hand that have to be stopped before DCMTK gets them.
class RawDicoms : public ::testing::TestWithParam<RawDicom> {};

// Refused before DCMTK parses them: DCMTK recurses once a sequence level and would overflow
// the stack; it takes any transfer syntax's UID; it would inflate all of a deflated dataset.
TEST_P(RawDicoms, AreRefusedBeforeTheyAreParsed) {
    const std::string bytes = GetParam().bytes();
    EXPECT_TRUE(ThrowsInputErrorWith([&] { ReadBytes(bytes, "r.dcm"); }, GetParam().error));
}

// Shared by the nesting cases: whatever way the levels are written, the refusal is the same.
constexpr const char* kTooDeep = "r.dcm: sequences nest more than 32 deep";

INSTANTIATE_TEST_SUITE_P(
    Dicom, RawDicoms,
    ::testing::Values(
        RawDicom{"TenThousandNestedSequences",
                 [] { return Part10(UID_LittleEndianExplicitTransferSyntax, Nested(10000, true)); },
                 kTooDeep},
        RawDicom{
            "NestedInImplicitVr",
            [] { return Part10(UID_LittleEndianImplicitTransferSyntax, Nested(10000, false)); },
            kTooDeep},
        RawDicom{"NestedOfDefinedLengths",
                 [] {
                     // A hundred levels are well past the limit of 32. With defined lengths there
                     // are no delimiters to count, so the depth has to be followed through the
                     // lengths.
                     return Part10(UID_LittleEndianExplicitTransferSyntax,
                                   NestedDefined(100, 0x0040, 0xA730, "SQ"));
                 },
                 kTooDeep},
        RawDicom{"NestedInAPrivateElementOfImplicitVr",
                 [] {
                     // Implicit VR does not state the type, and a private tag is in no standard
                     // dictionary, so only the value's contents show that it is a sequence.
                     return Part10(UID_LittleEndianImplicitTransferSyntax,
                                   NestedDefined(100, 0x0009, 0x1010, ""));
                 },
                 kTooDeep},
        RawDicom{"NestedAfterAValueThatOnlyBeginsAsASequence",
                 [] {
                     // An item header of 8 bytes stating a length of 8, then eight letters that
                     // are no elements: 16 bytes in all, as the element's length says. The scan
                     // has to go on past this value to reach the deep sequences behind it.
                     const std::string value =
                         Le(0xFFFE, 2) + Le(0xE000, 2) + Le(8, 4) + "ABCDEFGH";
                     return Part10(
                         UID_LittleEndianImplicitTransferSyntax,
                         Le(0x0009, 2) + Le(0x1010, 2) + Le(16, 4) + value + Nested(100, false));
                 },
                 kTooDeep},
        RawDicom{"NestedAsUnknownOfUndefinedLength",
                 [] {
                     // UN of undefined length holds a sequence in Implicit VR.
                     const std::string un = Le(0x0009, 2) + Le(0x1010, 2) + "UN" +
                                            std::string(2, '\0') + Le(0xFFFFFFFF, 4) +
                                            Le(0xFFFE, 2) + Le(0xE000, 2) + Le(0xFFFFFFFF, 4);
                     // The file is in explicit VR but the levels inside the unknown element are in
                     // implicit VR, so the scan has to change its reading there. The outer item is
                     // left open, as the depth limit is reached before its end matters.
                     return Part10(UID_LittleEndianExplicitTransferSyntax, un + Nested(100, false));
                 },
                 kTooDeep},
        RawDicom{"JpegTransferSyntax",
                 [] {
                     // The dataset is a single short element; the transfer syntax named in the
                     // meta information is what the file is refused for.
                     return Part10(UID_JPEGProcess1TransferSyntax,
                                   Element(0x0008, 0x0016, "UI", "1.2\0"));
                 },
                 "r.dcm: the transfer syntax 1.2.840.10008.1.2.4.50 is not read by qelprint"},
        RawDicom{"NoPreamble", [] { return Nested(100, true); }, "r.dcm: no DICOM file"},
        RawDicom{"NoTransferSyntax",
                 [] { return std::string(128, '\0') + "DICM" + Nested(100, true); },
                 "r.dcm: the file meta information names no TransferSyntaxUID"},
        RawDicom{"DeflatedGarbage",
                 [] { return Part10("1.2.840.10008.1.2.1.99", std::string(64, '\xFF')); },
                 "r.dcm: the deflated dataset cannot be inflated"},
        RawDicom{"DeflatedCutShort",
                 [] {
                     // Starts from a valid deflated file and cuts its last 40 bytes, so the meta
                     // information stays whole and the compressed data stops before its end.
                     const std::string made =
                         MadeEcg([](DcmDataset&, DcmItem&) {}, EXS_DeflatedLittleEndianExplicit);
                     return made.substr(0, made.size() - 40);
                 },
                 "r.dcm: the deflated dataset ends early"}),
    [](const auto& info) { return info.param.name; });

// A deflated file is read as DCMTK wrote it: its lengths are those of the inflated dataset.
TEST(DicomFile, ADeflatedFileIsReadAsItsExplicitTwin) {
    // An edit that changes nothing, so the two files differ in their transfer syntax alone.
    const std::function<void(DcmDataset&, DcmItem&)> keep = [](DcmDataset&, DcmItem&) {};
    const std::string deflated = MadeEcg(keep, EXS_DeflatedLittleEndianExplicit);
    // Makes sure the file names the deflated syntax; otherwise two plain files would be compared
    // and the test would prove nothing.
    ASSERT_NE(deflated.find("1.2.840.10008.1.2.1.99"), std::string::npos);
    const Recording d = ReadBytes(deflated, "d.dcm"), e = ReadBytes(MadeEcg(keep), "e.dcm");
    EXPECT_EQ(d.leads, e.leads);
    EXPECT_EQ(d.patient, e.patient);
}

// 64 MiB of zeros deflate to some 64 kB: refused once the inflated part passes 64 times the
// file, in a temporary file that is gone with the error.
TEST(DicomFile, ADeflateBombIsRefusedWhileItIsInflated) {
    const std::string bomb = MadeEcg(
        [](DcmDataset& ds, DcmItem&) {
            // 64 << 20 is 67,108,864 bytes. Zeros compress so well that the file stays small.
            const std::vector<Uint8> zeros(std::size_t{64} << 20);
            ds.putAndInsertUint8Array(DCM_EncapsulatedDocument, zeros.data(), zeros.size());
        },
        EXS_DeflatedLittleEndianExplicit);
    // A condition of the test: below 1 MiB, 64 times the file is less than the 64 MiB of zeros, so
    // the limit is sure to be passed.
    ASSERT_LT(bomb.size(), std::size_t{1} << 20);
    qelprt::test::TempDir tmp;
    const char* before = std::getenv("TMPDIR");
    // Copied before setenv, which may make the pointer from getenv invalid.
    const std::string saved = before ? before : "";
    // Sends temporary files to a folder of the test's own, where one left behind can be seen.
    setenv("TMPDIR", tmp.path().c_str(), 1);
    // An EXPECT and not an ASSERT, so that the variable is restored below even when the check
    // fails.
    EXPECT_TRUE(ThrowsInputErrorWith([&] { ReadBytes(bomb, "z.dcm"); },
                                     "z.dcm: the deflated dataset inflates to more than " +
                                         std::to_string(64 * (bomb.size())) + " bytes"));
    // A variable that was not set is removed again and not left empty, since the two are not the
    // same to programs that read it.
    if (before)
        setenv("TMPDIR", saved.c_str(), 1);
    else
        unsetenv("TMPDIR");
    EXPECT_TRUE(fs::is_empty(tmp.path()));
}

// Sequences nested as deep as the scan allows are read.
TEST(DicomFile, SequencesNestedThirtyDeepAreRead) {
    const std::string bytes = MadeEcg([](DcmDataset& ds, DcmItem&) {
        // Moves one level down with each pass, so every new sequence lies inside the item made
        // just before. Thirty levels stay below the limit of 32.
        DcmItem* item = &ds;
        for (int level = 0; level < 30; ++level) {
            DcmItem* inner = nullptr;
            ASSERT_TRUE(item->findOrCreateSequenceItem(DCM_ContentSequence, inner, -2).good());
            item = inner;
        }
    });
    // The leads lie outside the nested sequences and have to come out with the made file's usual
    // values.
    EXPECT_EQ(ReadBytes(bytes, "n.dcm").leads[II], (std::vector<std::int16_t>{4, 8, 12}));
}

// A private value of Implicit VR that begins as a sequence but does not read as one is skipped,
// as DCMTK skips it.
TEST(DicomFile, AValueThatOnlyBeginsAsASequenceIsRead) {
    const std::string bytes = MadeEcg(
        [](DcmDataset& ds, DcmItem&) {
            // An item header stating 8 bytes, then eight letters. The header's length is given
            // explicitly as it holds zero bytes.
            const std::string value =
                std::string("\xFE\xFF\x00\xE0\x08\x00\x00\x00", 8) + "ABCDEFGH";
            // Put in as OB, but implicit VR does not write the type, so the reader sees a private
            // element whose bytes look like the start of a sequence.
            ds.putAndInsertUint8Array(DcmTag(0x0009, 0x1010, EVR_OB),
                                      reinterpret_cast<const Uint8*>(value.data()), value.size());
        },
        EXS_LittleEndianImplicit);
    // Confirms that the private value reached the file, without which the test would pass on
    // nothing.
    ASSERT_NE(bytes.find("ABCDEFGH"), std::string::npos);
    EXPECT_EQ(ReadBytes(bytes, "p.dcm").leads[II], (std::vector<std::int16_t>{4, 8, 12}));
}

// 65,535 channels (as many as the count holds), all but two of them no lead: one warning that
// counts them; none a lead: one refusal.
TEST(DicomFile, ManyChannelsThatAreNoLeadsAreSummarised) {
    const auto channels = [](bool leads) {
        return [leads](DcmDataset&, DcmItem& g) {
            constexpr Uint16 kChannels = 65535;
            g.putAndInsertUint16(DCM_NumberOfWaveformChannels, kChannels);
            // One sample a channel keeps the file small and the length right: 65,535 words for
            // 65,535 channels.
            g.putAndInsertUint32(DCM_NumberOfWaveformSamples, 1);
            // The made file already has channels 0 and 1, so these are fetched and renamed, and
            // the ones from 2 on are appended. Names count from 1, so channel 2 is Resp 3.
            for (int c = leads ? 2 : 0; c < kChannels; ++c) {
                DcmItem* channel = nullptr;
                if (c >= 2)
                    g.findOrCreateSequenceItem(DCM_ChannelDefinitionSequence, channel, -2);
                else
                    g.findAndGetSequenceItem(DCM_ChannelDefinitionSequence, channel, c);
                DcmItem* source = nullptr;
                // Item 0 is taken where it exists and made where it does not, which serves both
                // the renamed and the new channels.
                channel->findOrCreateSequenceItem(DCM_ChannelSourceSequence, source, 0);
                source->putAndInsertString(DCM_CodeMeaning,
                                           ("Resp " + std::to_string(c + 1)).c_str());
            }
            const std::vector<Uint16> words(kChannels, 7);
            g.putAndInsertUint16Array(DCM_WaveformData, words.data(), kChannels);
        };
    };
    const Recording rec = ReadBytes(MadeEcg(channels(true)), "m.dcm");
    ASSERT_EQ(rec.warnings.size(), 1u);
    // 65,535 less the two leads is 65,533; three of them are named, which leaves 65,530.
    const std::string summary =
        "/m.dcm: WaveformSequence: 65533 channels are no leads of the report and are left out: "
        "3 (\"Resp 3\"), 4 (\"Resp 4\"), 5 (\"Resp 5\") and 65530 more";
    // Compares the end of the warning, because its start holds the temporary folder, which
    // ReadBytes takes out of errors but not out of warnings. The min keeps the position from going
    // below zero when a warning is shorter than expected.
    EXPECT_EQ(rec.warnings[0].substr(rec.warnings[0].size() -
                                     std::min(rec.warnings[0].size(), summary.size())),
              summary);
    EXPECT_EQ(rec.leads[I], (std::vector<std::int16_t>{14}));
    // Here no channel is a lead, so all 65,535 count and 65,532 remain after the three that are
    // named.
    EXPECT_TRUE(ThrowsInputErrorWith(
        [&] { ReadBytes(MadeEcg(channels(false)), "n.dcm"); },
        "n.dcm: WaveformSequence: none of its 65535 channels is one of the twelve standard "
        "leads I, II, III, aVR, aVL, aVF, V1 to V6 the report needs (channels 1 (\"Resp 1\"), 2 "
        "(\"Resp 2\"), 3 (\"Resp 3\") and 65532 more)"));
}

// An annotation with a number, by its concept name.
void Annotate(DcmDataset& ds, const char* conceptName, const char* value) {
    // Each call appends an annotation of its own. The concept's name lies one sequence deeper,
    // while the number is in the annotation itself.
    DcmItem* item = nullptr;
    ds.findOrCreateSequenceItem(DCM_WaveformAnnotationSequence, item, -2);
    DcmItem* name = nullptr;
    item->findOrCreateSequenceItem(DCM_ConceptNameCodeSequence, name, -2);
    name->putAndInsertString(DCM_CodeMeaning, conceptName);
    item->putAndInsertString(DCM_NumericValue, value);
}

// An annotation put into the file, the measurement it should end up as, and the warning expected
// if its value is not usable.
struct Annotation {
    const char* name;
    const char* conceptName;
    const char* value;
    const char* key;
    const char* kept;     // nullptr: left out, with the warning
    const char* warning;  // nullptr: none
};

// Fixture for measurements read from annotations and checked against a plausible range.
class DicomAnnotations : public ::testing::TestWithParam<Annotation> {};

TEST_P(DicomAnnotations, AreKeptWhereAHeartCanShowThem) {
    const Annotation& a = GetParam();
    const Recording rec = ReadBytes(
        MadeEcg([&](DcmDataset& ds, DcmItem&) { Annotate(ds, a.conceptName, a.value); }), "a.dcm");
    // A value out of range has to be missing from the map altogether, not stored as zero or cut to
    // the limit.
    if (a.kept)
        EXPECT_EQ(rec.measures.at(a.key), a.kept);
    else
        EXPECT_EQ(rec.measures.count(a.key), 0u);
    // Joined into one text so that the search does not depend on how many warnings there are or in
    // what order.
    std::string warnings;
    for (const std::string& w : rec.warnings) warnings += w + "\n";
    // Where no warning is expected, only the ones about the range are ruled out; other warnings do
    // not fail the case.
    if (a.warning)
        EXPECT_NE(warnings.find(a.warning), std::string::npos) << warnings;
    else
        EXPECT_EQ(warnings.find("a heart shows"), std::string::npos) << warnings;
}

// Heart rates come from the RR interval as 60000 / ms: 1000 gives 60, 0.5 gives 120,000, and 0
// gives infinity, which the range check has to catch as well. An axis of -90 degrees is kept, so a
// minus sign alone is no reason to drop a value.
INSTANTIATE_TEST_SUITE_P(
    Dicom, DicomAnnotations,
    ::testing::Values(
        Annotation{"RrOf1000Ms", "RR Interval", "1000", "HeartRate", "60", nullptr},
        Annotation{"RrOf1eMinus300Ms", "RR Interval", "1e-300", "HeartRate", nullptr,
                   "a.dcm: 60000 / the annotation \"RR interval\" of 1e-300 ms: HeartRate 6e+304 "
                   "bpm is outside the 20 to 300 bpm a heart shows and is not printed; qelprint "
                   "measures it"},
        Annotation{"RrOfHalfAMs", "RR Interval", "0.5", "HeartRate", nullptr,
                   "HeartRate 120000 bpm is outside"},
        Annotation{"RrOfZero", "RR Interval", "0", "HeartRate", nullptr, "HeartRate inf bpm"},
        Annotation{"NegativeHeartRate", "Heart Rate", "-99999", "HeartRate", nullptr,
                   "a.dcm: the annotation \"Heart Rate\": HeartRate -99999 bpm is outside"},
        Annotation{"QtOf5Seconds", "QT Interval", "5000", "QT", nullptr, "QT 5000 ms is outside"},
        Annotation{"QrsOf98Ms", "QRS Duration", "98", "QRSDuration", "98", nullptr},
        Annotation{"AxisOf400Degrees", "QRS Axis", "400", "QRSAxis", nullptr,
                   "QRSAxis 400 degrees is outside the -180 to 360 degrees"},
        Annotation{"AxisOfMinus90", "QRS Axis", "-90", "QRSAxis", "-90", nullptr}),
    [](const auto& info) { return info.param.name; });

TEST(DicomPersonName, PrefersTheIdeographicGroupAndJoinsItsParts) {
    // Equals signs separate the groups of a name and carets its parts. The second group wins over
    // the first and the third is not used.
    EXPECT_EQ(formats::PersonName("Wang^Fang=\xE7\x8E\x8B^\xE8\x8A\xB3=wang^fang"),
              "\xE7\x8E\x8B \xE8\x8A\xB3");
    // The empty part between the carets leaves no double space.
    EXPECT_EQ(formats::PersonName("Doe^John^^Dr"), "Doe John Dr");
    // Separators with nothing behind them do not count as an ideographic name, so the first group
    // is used.
    EXPECT_EQ(formats::PersonName("Doe^John=="), "Doe John");
}

}  // namespace
}  // namespace qelecg
