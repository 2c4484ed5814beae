// The MIT annotation reader: words made by hand for every kind the format has, files that end
// early or hold words no annotation file holds, and the cardiologists' marks of LUDB records.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "ecg/Helpers.h"
#include "formats/MitAnnotations.h"
#include "support/TempDir.h"

namespace qelecg {
namespace {

using formats::MitAnnotation;
using formats::ParseMitAnnotations;
using formats::ReadMitAnnotations;
using test::ThrowsInputErrorWith;

// One word: the code in its 6 high bits, the value in its 10 low ones, low byte first.
std::string Word(int code, int value) {
    const auto w = static_cast<std::uint16_t>(code << 10 | value);
    return {static_cast<char>(w & 0xff), static_cast<char>(w >> 8)};
}

// A long interval: the SKIP word, then the high and the low 16 bits, each low byte first.
std::string Skip(std::uint32_t samples) {
    const auto high = static_cast<std::uint16_t>(samples >> 16);
    const auto low = static_cast<std::uint16_t>(samples & 0xffff);
    return Word(59, 0) + static_cast<char>(high & 0xff) + static_cast<char>(high >> 8) +
           static_cast<char>(low & 0xff) + static_cast<char>(low >> 8);
}

const std::string kEnd = Word(0, 0);

std::filesystem::path LudbDir() { return std::filesystem::path(QEL_FORMATS_DIR) / "../ludb"; }

TEST(MitAnnotations, ReadsEveryKindOfWord) {
    const std::string bytes = Word(39, 10) +               // '(' at 10
                              Word(1, 5) + Word(61, 2) +   // 'N' at 15, subtype 2
                              Word(62, 3) + Word(60, 7) +  // channel 3, number 7 from here
                              Word(63, 3) + std::string("ab\0\0", 4) +  // 3 bytes and a pad
                              Skip(70000) + Word(40, 4) +               // ')' at 15 + 70000 + 4
                              Word(22, 1) + Word(63, 4) + "note" +      // a note with even text
                              kEnd;
    const std::vector<MitAnnotation> a = ParseMitAnnotations(bytes, "made.atr");
    ASSERT_EQ(a.size(), 4u);
    EXPECT_EQ(a[0].sample, 10);
    EXPECT_EQ(a[0].symbol, '(');
    EXPECT_EQ(a[0].channel, 0);
    EXPECT_EQ(a[1].sample, 15);
    EXPECT_EQ(a[1].code, 1);
    EXPECT_EQ(a[1].symbol, 'N');
    EXPECT_EQ(a[1].subtype, 2);
    EXPECT_EQ(a[1].channel, 3);
    EXPECT_EQ(a[1].number, 7);
    EXPECT_EQ(a[1].aux, "ab");
    EXPECT_EQ(a[2].sample, 15 + 70000 + 4);
    EXPECT_EQ(a[2].symbol, ')');
    EXPECT_EQ(a[2].subtype, 0);  // the subtype is the one annotation's
    EXPECT_EQ(a[2].channel, 3);  // channel and number hold on
    EXPECT_EQ(a[2].number, 7);
    EXPECT_TRUE(a[2].aux.empty());
    EXPECT_EQ(a[3].symbol, '"');
    EXPECT_EQ(a[3].aux, "note");
}

TEST(MitAnnotations, SymbolsOfTheWaveMarks) {
    EXPECT_EQ(formats::MitSymbol(24), 'p');
    EXPECT_EQ(formats::MitSymbol(27), 't');
    EXPECT_EQ(formats::MitSymbol(39), '(');
    EXPECT_EQ(formats::MitSymbol(40), ')');
    EXPECT_EQ(formats::MitSymbol(12), '/');
    EXPECT_EQ(formats::MitSymbol(45), '?');
}

TEST(MitAnnotations, AnEmptyListIsTheEndMarkAlone) {
    EXPECT_TRUE(ParseMitAnnotations(kEnd, "empty.atr").empty());
}

TEST(MitAnnotations, RefusesFilesThatEndEarly) {
    const std::string marks = Word(39, 10) + Word(1, 5);
    EXPECT_TRUE(ThrowsInputErrorWith([&] { ParseMitAnnotations("", "nothing.atr"); },
                                     "nothing.atr: ends without its end mark"));
    EXPECT_TRUE(ThrowsInputErrorWith([&] { ParseMitAnnotations(marks, "cut.atr"); },
                                     "cut.atr: ends without its end mark at offset 4"));
    EXPECT_TRUE(ThrowsInputErrorWith([&] { ParseMitAnnotations(marks + "\x00", "odd.atr"); },
                                     "odd.atr: ends without its end mark"));
    EXPECT_TRUE(ThrowsInputErrorWith(
        [&] { ParseMitAnnotations(marks + Skip(5000).substr(0, 4), "skip.atr"); },
        "skip.atr: ends inside a long interval at offset 4"));
    EXPECT_TRUE(
        ThrowsInputErrorWith([&] { ParseMitAnnotations(marks + Word(63, 5) + "abc", "aux.atr"); },
                             "aux.atr: ends inside an auxiliary text of 5 bytes"));
    // The pad of an odd text is part of it.
    EXPECT_TRUE(
        ThrowsInputErrorWith([&] { ParseMitAnnotations(marks + Word(63, 3) + "abc", "pad.atr"); },
                             "pad.atr: ends inside an auxiliary text of 3 bytes"));
}

TEST(MitAnnotations, RefusesWordsNoAnnotationFileHolds) {
    EXPECT_TRUE(ThrowsInputErrorWith([] { ParseMitAnnotations(Word(55, 3) + kEnd, "code.atr"); },
                                     "code.atr: an unknown annotation code 55 at offset 0"));
    EXPECT_TRUE(ThrowsInputErrorWith([] { ParseMitAnnotations(Word(0, 3) + kEnd, "zero.atr"); },
                                     "zero.atr: a time step without an annotation code"));
    EXPECT_TRUE(ThrowsInputErrorWith(
        [] { ParseMitAnnotations(Word(61, 1) + Word(1, 3) + kEnd, "field.atr"); },
        "field.atr: a field before any annotation"));
    EXPECT_TRUE(ThrowsInputErrorWith(
        [] { ParseMitAnnotations(Word(59, 2) + std::string(4, '\0') + kEnd, "long.atr"); },
        "long.atr: a long interval with a short one beside it"));
    // -1 as the interval: before the record's first sample.
    EXPECT_TRUE(ThrowsInputErrorWith(
        [] { ParseMitAnnotations(Word(1, 0) + Skip(0xffffffffu) + Word(1, 0) + kEnd, "back.atr"); },
        "back.atr: an interval back before the start of the record"));
}

TEST(MitAnnotations, ReadsAFileAndNamesTheOneItCannotRead) {
    qelprt::test::TempDir dir;
    const std::filesystem::path file = dir.path() / "made.atr";
    test::WriteBytes(file, Word(24, 100) + Word(27, 200) + kEnd);
    const std::vector<MitAnnotation> a = ReadMitAnnotations(file.string());
    ASSERT_EQ(a.size(), 2u);
    EXPECT_EQ(a[1].sample, 300);
    EXPECT_EQ(a[1].symbol, 't');
    const std::string missing = (dir.path() / "none.atr").string();
    EXPECT_TRUE(ThrowsInputErrorWith([&] { ReadMitAnnotations(missing); },
                                     missing + ": cannot open the WFDB annotation file"));
    EXPECT_TRUE(ThrowsInputErrorWith([&] { ReadMitAnnotations(dir.path().string()); },
                                     "is a folder, not a WFDB annotation file"));
    test::WriteBytes(file, Word(24, 100));
    EXPECT_TRUE(ThrowsInputErrorWith([&] { ReadMitAnnotations(file.string()); },
                                     file.string() + ": ends without its end mark"));
}

// Every wave the cardiologists marked is an onset, its peak and its offset, in that order, in
// all twelve leads.
TEST(MitAnnotations, TheMarksOfLudbRecordsAreWholeWaves) {
    for (const char* record : {"142", "108"})
        for (const char* lead :
             {"i", "ii", "iii", "avr", "avl", "avf", "v1", "v2", "v3", "v4", "v5", "v6"}) {
            const std::string path = (LudbDir() / (std::string(record) + "." + lead)).string();
            SCOPED_TRACE(path);
            const std::vector<MitAnnotation> a = ReadMitAnnotations(path);
            ASSERT_FALSE(a.empty());
            ASSERT_EQ(a.size() % 3, 0u);
            int qrs = 0;
            for (std::size_t i = 0; i < a.size(); i += 3) {
                EXPECT_EQ(a[i].symbol, '(');
                EXPECT_TRUE(a[i + 1].symbol == 'p' || a[i + 1].symbol == 'N' ||
                            a[i + 1].symbol == 't');
                EXPECT_EQ(a[i + 2].symbol, ')');
                EXPECT_LT(a[i].sample, a[i + 1].sample);
                EXPECT_LT(a[i + 1].sample, a[i + 2].sample);
                EXPECT_LT(a[i + 2].sample, 5000);
                if (i > 0) {
                    EXPECT_LE(a[i - 1].sample, a[i].sample);
                }
                qrs += a[i + 1].symbol == 'N';
            }
            EXPECT_GE(qrs, 8);  // 10 s at 74 and 53 bpm
        }
}

}  // namespace
}  // namespace qelecg
