/*
 * Checks how IniFile finds sections and keys, trims and unquotes values, converts text to GBK and
 * reads integers. Most tests write a small file into a temporary directory, open it and compare
 * lookups. A lookup that finds nothing must return the caller's fallback, and a missing file acts
 * like an empty one. A path that exists but cannot be read as a settings file must throw a
 * QelError with an exact message.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/ConfigLibrary.h"
#include "qelprt/error.hpp"
#include "support/TempDir.h"

namespace {

using qelprt::IniFile;
using qelprt::QelError;
using qelprt::test::TempDir;
using namespace std::string_literals;

// Differs from every value in the test files, so a missing key can be told from one with an empty
// value.
constexpr const char* kFallback = "<fallback>";

struct Lookup {
    std::string section;
    std::string key;
    std::string expected;
};

// One file content with the lookups to make in it, so a case can check both what is found and what
// must stay hidden.
struct StringCase {
    const char* what;
    std::string content;
    std::vector<Lookup> lookups;
};

// Makes a line too long for the ordinary line buffer, so it takes the separate path for long
// lines.
const std::string kLong(300, 'x');
// Two sections share these 60 characters and differ in one added at the end. A reader that cut
// names short would merge them, and the lookup of the first 49 characters would then find
// something.
const std::string kLongSection(60, 'S');

// In the GBK name case the second byte of a character is 0x41 or 0x61, the codes of 'A' and 'a',
// so folding case byte by byte would make two different keys equal. In the long value case the
// line holds 300 x and then y=5; if it were split, the rest would look like a key ending in y. The
// malformed case needs the s suffix, which keeps its embedded NUL in the string.
std::vector<StringCase> StringCases() {
    return {
        {"missing section and key",
         "[A]\nk=v\n",
         {{"B", "k", kFallback}, {"A", "x", kFallback}, {"A", "k", "v"}}},
        {"names compare without case",
         "[PrintCfg]\nWaveLineWidth=2\n",
         {{"printcfg", "waveLINEwidth", "2"}, {"PRINTCFG", "WAVELINEWIDTH", "2"}}},
        {"GBK names are not folded inside a character",
         "[A]\n\x81\x41=1\n\x81\x61=2\n",
         {{"a", "\x81\x41", "1"}, {"a", "\x81\x61", "2"}}},
        {"first occurrence of a key wins", "[A]\nk=1\nK=2\nk=3\n", {{"A", "k", "1"}}},
        {"first section of a name wins",
         "[A]\nk=1\n[B]\nj=1\n[a]\nk=2\nm=3\n",
         {{"A", "k", "1"}, {"A", "m", kFallback}, {"B", "j", "1"}}},
        {"an empty first section hides a later one", "[A]\n[A]\nk=1\n", {{"A", "k", kFallback}}},
        {"keys before any section belong to section \"\"",
         "top=1\n[A]\nk=2\n[]\nlate=3\n",
         {{"", "top", "1"}, {"", "late", kFallback}, {"A", "top", kFallback}}},
        {"blanks around names and values",
         "  [ Sec ]  \n \t key \t=\t  v  v \t\r\n",
         {{"Sec", "key", "v  v"}}},
        {"quotes",
         "[Q]\nd=\"  spaced  \"\ns='single'\nm=\"mixed'\ne=\"\"\nlone=\"\ninner=\"a\"b\"\n"
         "half=\"a\" b\n",
         {{"Q", "d", "  spaced  "},
          {"Q", "s", "single"},
          {"Q", "m", "\"mixed'"},
          {"Q", "e", ""},
          {"Q", "lone", "\""},
          {"Q", "inner", "a\"b"},
          {"Q", "half", "\"a\" b"}}},
        {"an empty value is not missing", "[A]\nk=\nj =  \n", {{"A", "k", ""}, {"A", "j", ""}}},
        {"GBK value kept byte for byte",
         "[Hosp]\nName=\xC3\xC5\xD5\xEF\xBA\xC5\n",
         {{"hosp", "name", "\xC3\xC5\xD5\xEF\xBA\xC5"}}},
        {"UTF-8 BOM before a section", "\xEF\xBB\xBF[A]\nk=1\n", {{"A", "k", "1"}}},
        {"UTF-8 BOM before a key", "\xEF\xBB\xBFk=1\n", {{"", "k", "1"}}},
        {"indented lines are ordinary lines",
         "[A]\na=1\n  b=2\n  [B]\n\tc=3\n",
         {{"A", "a", "1"}, {"A", "b", "2"}, {"B", "c", "3"}}},
        {"only '=' separates",
         "[A]\nport:name=LPT1\nd:2\nurl=http://x\n",
         {{"A", "port:name", "LPT1"},
          {"A", "port", kFallback},
          {"A", "d", kFallback},
          {"A", "url", "http://x"}}},
        {"comments",
         "; k=1\n# j=2\n[A]\n;x=1\nv = 1 ; note\nw=1;2\n",
         {{"", "k", kFallback},
          {"", "# j", kFallback},
          {"A", "x", kFallback},
          {"A", "v", "1"},
          {"A", "w", "1;2"}}},
        {"malformed lines are skipped",
         "[A]\ngarbage\nk=1\n[broken\nj=2\nnul=a\0b\nafter=3"s,
         {{"A", "k", "1"}, {"A", "j", "2"}, {"A", "nul", kFallback}, {"A", "after", "3"}}},
        {"CRLF lines", "[A]\r\nk=v\r\nj=w\r\n", {{"A", "k", "v"}, {"A", "j", "w"}}},
        {"a long value does not spill into keys",
         "[A]\nk=" + kLong + "y=5\nafter=1\n",
         {{"A", "k", kLong + "y=5"},
          {"A", kLong.substr(0, 100) + "y", kFallback},
          {"A", "after", "1"}}},
        {"a long quoted value with a comment",
         "[A]\nk = \"" + kLong + "\" ; c\n",
         {{"A", "k", kLong}}},
        {"long section names stay distinct",
         "[" + kLongSection + "]\nk=1\n[" + kLongSection + "T]\nk=2\n",
         {{kLongSection, "k", "1"},
          {kLongSection + "T", "k", "2"},
          {kLongSection.substr(0, 49), "k", kFallback}}},
    };
}

TEST(ConfigIni, ReadsStringsLikeWindowsProfileFiles) {
    const TempDir dir;
    for (const StringCase& c : StringCases()) {
        SCOPED_TRACE(c.what);
        // Each case overwrites the same file, so the IniFile is built anew after every write.
        const IniFile ini(dir.Write("case.ini", c.content).string());
        for (const Lookup& l : c.lookups) {
            SCOPED_TRACE("[" + l.section + "] " + l.key);
            EXPECT_EQ(ini.ReadString(l.section, l.key, kFallback), l.expected);
        }
    }
}

// One settings file written in GBK by the host and in UTF-8 by IT staff on Linux: the same labels
// come back in GBK, the report's encoding.
struct EncodingCase {
    const char* what;
    std::string content;
};

// Written as byte escapes because this source is UTF-8, and plain characters would put UTF-8 into
// the file.
const std::string kGbkSettings =
    "[PRINTCFG]\r\nIDNAME=\xB2\xA1\xC0\xFA\xBA\xC5\r\nID=TREAD_ID\r\n[\xCA\xBE\xB7\xB6]\r\n"
    "\xD2\xBD\xD4\xBA=\xCA\xBE\xB7\xB6\xD2\xBD\xD4\xBA\r\n";
const std::string kUtf8Settings = "[PRINTCFG]\nIDNAME=病历号\nID=TREAD_ID\n[示范]\n医院=示范医院\n";

class SettingsEncodings : public ::testing::TestWithParam<EncodingCase> {};

// Lookups are made with GBK names whatever the file's encoding, so names must be converted as well
// as values. The three characters of IDNAME take 9 bytes in UTF-8 and come back as 6 in GBK.
TEST_P(SettingsEncodings, ReadAsTheSameGbkLabels) {
    const TempDir dir;
    const IniFile ini(dir.Write("qelsorvel.ini", GetParam().content).string());
    EXPECT_EQ(ini.ReadString("PRINTCFG", "IDNAME", kFallback), "\xB2\xA1\xC0\xFA\xBA\xC5");
    EXPECT_EQ(ini.ReadString("printcfg", "id", kFallback), "TREAD_ID");
    EXPECT_EQ(ini.ReadString("\xCA\xBE\xB7\xB6", "\xD2\xBD\xD4\xBA", kFallback),
              "\xCA\xBE\xB7\xB6\xD2\xBD\xD4\xBA")
        << "section and key names too";
}

// The last argument names each instance after its case. GoogleTest accepts only letters, digits
// and underscores there, hence UTF8 without a hyphen.
INSTANTIATE_TEST_SUITE_P(
    ConfigIni, SettingsEncodings,
    ::testing::Values(EncodingCase{"GBK", kGbkSettings}, EncodingCase{"UTF8", kUtf8Settings},
                      EncodingCase{"UTF8WithBom", "\xEF\xBB\xBF" + kUtf8Settings},
                      EncodingCase{"UTF8WithBomAndCrLf",
                                   "\xEF\xBB\xBF[PRINTCFG]\r\nIDNAME=病历号\r\nID=TREAD_ID\r\n"
                                   "[示范]\r\n医院=示范医院\r\n"}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(ConfigIni, Utf8ThatGbkCannotHoldBecomesAQuestionMark) {
    const TempDir dir;
    const IniFile ini(dir.Write("u.ini", "[A]\nk=心\U0001F600电\nascii=plain\n").string());
    // The emoji takes four bytes in UTF-8 but must become a single question mark, with the
    // characters on both sides intact.
    EXPECT_EQ(ini.ReadString("A", "k", kFallback), "\xD0\xC4?\xB5\xE7");
    EXPECT_EQ(ini.ReadString("A", "ascii", kFallback), "plain");
}

// A line too long for inih's buffer is split by our own code; both must agree.
TEST(ConfigIni, LongAndShortLinesReadAlike) {
    const TempDir dir;
    // The key alone makes the line long, so even the shortest values take the long path.
    const std::string longKey(250, 'k');
    // These are the values on which two parsers could easily differ: outer blanks, quotes, comment
    // marks, tabs, nothing at all, and further separators.
    const std::vector<std::string> values = {
        "  plain  ", "\"quoted\"", "a ; comment", "a;b",    "'x' ", "\xC3\xC5\xD5\xEF",
        "=",         "",           " ;c",         "a\tb\t", "\"",   "x=y:z"};
    for (const std::string& value : values) {
        SCOPED_TRACE(value);
        // The same value is written on a short line, on a long one, and on a long one whose key
        // contains a colon, which must not end the key.
        const IniFile ini(dir.Write("pair.ini", "[A]\nk=" + value + "\n" + longKey + "=" + value +
                                                    "\nk:" + longKey + "=" + value + "\n")
                              .string());
        const std::string shortForm = ini.ReadString("A", "k", kFallback);
        // Without this the comparisons below would also pass if all three keys were missing.
        EXPECT_NE(shortForm, kFallback);
        EXPECT_EQ(ini.ReadString("A", longKey, kFallback), shortForm);
        EXPECT_EQ(ini.ReadString("A", "k:" + longKey, kFallback), shortForm);
    }
}

TEST(ConfigIni, ReadsIntegersStrictly) {
    struct Case {
        const char* value;
        std::int32_t expected;
    };
    // None of the valid cases expects -7, so this result can only mean that the value was refused.
    constexpr std::int32_t kDefault = -7;
    // The whole value must be a decimal number within 32 bits. 2147483647 is accepted, while
    // 2147483648 gives the default instead of being clamped or wrapped. Blanks and quotes are
    // removed before the number is read, so " 7 " gives 7 and "'9'" gives 9.
    const Case cases[] = {
        {"42", 42},
        {"+5", 5},
        {"-12", -12},
        {" 7 ", 7},
        {"007", 7},
        {"-0", 0},
        {"'9'", 9},
        {"2147483647", 2147483647},
        {"-2147483648", INT32_MIN},
        {"2147483648", kDefault},
        {"-2147483649", kDefault},
        {"99999999999999999999", kDefault},
        {"", kDefault},
        {"12abc", kDefault},
        {"0x10", kDefault},
        {"1e3", kDefault},
        {"+", kDefault},
        {"-", kDefault},
        {"+-5", kDefault},
        {"1 2", kDefault},
        {"1.0", kDefault},
        {"\xC3\xC5", kDefault},
    };
    const TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("value \"") + c.value + "\"");
        const IniFile ini(dir.Write("int.ini", std::string("[N]\nv=") + c.value + "\n").string());
        // The section and key differ in case from the file, since integer lookups fold names as
        // string lookups do.
        EXPECT_EQ(ini.ReadInteger("n", "V", kDefault), c.expected);
        EXPECT_EQ(ini.ReadInteger("n", "missing", kDefault), kDefault);
        EXPECT_EQ(ini.ReadInteger("other", "v", kDefault), kDefault);
    }
}

TEST(ConfigIni, MissingFileReadsAsEmpty) {
    const TempDir dir;
    // This file holds k=v, but it is used as if it were a directory. Getting the fallback for k
    // shows that its content was not read in place of the path below it.
    const std::string plain = dir.Write("plain.txt", "k=v\n").string();
    for (const std::string& path :
         {(dir.path() / "absent.ini").string(), (dir.path() / "no/such/dir.ini").string(),
          plain + "/under-a-file.ini", std::string()}) {
        SCOPED_TRACE(path);
        const IniFile ini(path);
        EXPECT_EQ(ini.ReadString("", "k", kFallback), kFallback);
        EXPECT_EQ(ini.ReadInteger("A", "n", 3), 3);
    }
}

// Expects the constructor itself to throw, and compares the complete message, so both the path and
// the reason must be in it.
void ExpectUnreadable(const std::string& path, const std::string& reason) {
    try {
        const IniFile ini(path);
        // Reached only when the constructor returned normally.
        ADD_FAILURE() << "no error for " << path;
    } catch (const QelError& e) {
        EXPECT_EQ(e.code(), QELPRT_E_DATA);
        EXPECT_EQ(std::string(e.what()), "cannot read settings file " + path + ": " + reason);
    }
}

TEST(ConfigIni, UnreadablePathThrows) {
    const TempDir dir;
    ExpectUnreadable(dir.path().string(), "Is a directory");
    ExpectUnreadable("/proc/self/mem", "Input/output error");  // read fails with EIO
    // Reading this device would give an empty file and no error, so it has to be refused for its
    // type.
    ExpectUnreadable("/dev/null", "not a regular file");
}

TEST(ConfigIni, PermissionDeniedThrows) {
    // Root can open a file of mode 0, so the expected error would not occur.
    if (geteuid() == 0) GTEST_SKIP() << "root reads files whatever their mode";
    const TempDir dir;
    const std::string path = dir.Write("locked.ini", "[A]\nk=1\n").string();
    ASSERT_EQ(chmod(path.c_str(), 0), 0);
    ExpectUnreadable(path, "Permission denied");
}

TEST(ConfigIni, RefusesHugeFiles) {
    const TempDir dir;
    const std::string path = dir.Write("huge.ini", "[A]\nk=1\n").string();
    // The file grows to 17 MiB without its blocks being written, which is just over the limit of
    // 16. It still begins with valid lines, so its size is the reason for refusing it.
    ASSERT_EQ(truncate(path.c_str(), 17 * 1024 * 1024), 0);  // a sparse file of NULs
    ExpectUnreadable(path, "larger than 16 MiB");
}

}  // namespace
