// QelPrintTaskOpt as a host uses it: the report of QelPrintTaskEx, sent where each call says,
// with the paths it wrote handed back.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "qelprt/qelprt.h"
#include "support/Files.h"
#include "support/HostRecords.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using qelprt::test::FilesUnder;
using qelprt::test::ReadFile;

// Splits a list whose lines each end in a newline: "a\nb\n" gives "a" and "b", and an empty list
// gives no lines. The last line needs its newline too, because the next search starts one past the
// newline just found.
std::vector<std::string> PathLines(const std::string& list) {
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < list.size();) {
        const std::size_t end = list.find('\n', at);
        lines.push_back(list.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

// The base state is a call that asks for nothing special: options is zeroed but for Size and the
// path buffer, so a test sets just the fields it is about. Reports then go to the settings folder
// under dir, and a test that sends them elsewhere can check that this folder stayed empty.
class PrintOptions : public ::testing::Test {
protected:
    PrintOptions() {
        records.info.PRINT_MODEL = 4;
        // The print time is fixed because reports are compared with each other byte for byte, and
        // because the footer test spells this time out in the text it looks for.
        records.info.PRINT_TIME = records.Utf8("2026-12-22 09:45");
        // Four pages: the PNG test expects four files from them and the footer test four footers.
        records.ReportPages("0125");
        // Size bounds what the library reads from the record and writes back to it. Tests below
        // shorten it with offsetof to stand for a host whose record ends at an earlier field.
        options.Size = sizeof options;
        options.Paths = paths;
        options.PathsSize = sizeof paths;
    }
    // Null is allowed for the options. The message buffer is shared by all calls of a test, so
    // after a second Run it holds the text of that call alone.
    std::int32_t Run(QelPrintOptions* with) {
        return QelPrintTaskOpt(&records.ecg, records.info, with, message, sizeof message);
    }

    // Declared before the two variables because their values are built from its path. Members are
    // destroyed in reverse order, so the folder also outlasts both of them.
    qelprt::test::TempDir dir;
    // Names a subfolder that no test creates, so no settings file is found there and the outcome
    // rests on the records, the options and the environment.
    qelprt::test::ScopedEnv config{"QELPRT_CONFIG_DIR", (dir.path() / "none").c_str()};
    qelprt::test::ScopedEnv output{"QELPRT_OUTPUT",
                                   (dir.path() / "settings/report-{unique}.{ext}").c_str()};
    qelprt::test::HostRecords records;
    QelPrintOptions options{};
    // The starting text tells a buffer the library emptied from one it never touched: "" after a
    // call proves a write, "untouched" proves there was none.
    char paths[4096] = "untouched";
    char message[512] = "untouched";
};

TEST_F(PrintOptions, NothingSetPrintsWhatQelPrintTaskExPrints) {
    ASSERT_EQ(QelPrintTaskEx(&records.ecg, records.info, message, sizeof message), QELPRT_OK)
        << message;
    // The report of QelPrintTaskEx is the reference. Its file is removed once read, so the next
    // listing holds one file and that file must come from the next call.
    const std::vector<fs::path> ex = FilesUnder(dir.path() / "settings");
    ASSERT_EQ(ex.size(), 1u);
    const std::string expected = ReadFile(ex[0]);
    fs::remove(ex[0]);

    ASSERT_EQ(Run(&options), QELPRT_OK) << message;
    EXPECT_STREQ(message, "");
    const std::vector<fs::path> opt = FilesUnder(dir.path() / "settings");
    ASSERT_EQ(opt.size(), 1u);
    EXPECT_EQ(ReadFile(opt[0]), expected);
    EXPECT_EQ(std::string(paths), opt[0].string() + "\n");
    EXPECT_EQ(options.PathCount, 1);
    // The length counts the newline after the path but not the closing null: a path of 40 bytes
    // gives 41, and a call that returns no path gives 0.
    EXPECT_EQ(options.PathsLength, opt[0].string().size() + 1);
    fs::remove(opt[0]);

    ASSERT_EQ(Run(nullptr), QELPRT_OK) << message;
    const std::vector<fs::path> none = FilesUnder(dir.path() / "settings");
    ASSERT_EQ(none.size(), 1u);
    EXPECT_EQ(ReadFile(none[0]), expected);
}

TEST_F(PrintOptions, TheCallsModelModeAndDestinationWinOverTheRecordAndSettings) {
    // Both record values are ones the call must not use: model 99 alone would end it with
    // QELPRT_E_NO_MODEL. The two bits in Given are what make the options' values count instead.
    records.info.PRINT_MODEL = 99;
    records.info.OUTPUT_MODE = 7;
    options.Given = QELPRT_GIVEN_PRINT_MODEL | QELPRT_GIVEN_OUTPUT_MODE;
    options.PrintModel = 4;
    options.OutputMode = 1;  // preview: the destination serves both
    // The trailing slash makes the destination a folder, in which the library chooses the file
    // name. The PNG test below gives a file pattern instead.
    const std::string to = (dir.path() / "mine/").string();
    options.Destination = to.c_str();
    ASSERT_EQ(Run(&options), QELPRT_OK) << message;
    const std::vector<fs::path> files = FilesUnder(dir.path() / "mine");
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].extension(), ".jsonl");
    // The trace names the operation, which shows that mode 1 came from the options and not 7 from
    // the record.
    EXPECT_NE(ReadFile(files[0]).find("\"op\":\"Preview\""), std::string::npos);
    EXPECT_EQ(PathLines(paths), std::vector<std::string>{files[0].string()});
    EXPECT_TRUE(FilesUnder(dir.path() / "settings").empty());
}

#ifdef QELPRT_HAVE_CAIRO
TEST_F(PrintOptions, PageFilesComeBackInPageOrderAtTheResolutionAsked) {
    options.Given = QELPRT_GIVEN_PRINT_MODEL;
    options.PrintModel = 2;  // PNG pages
    options.Resolution = 72;
    const std::string to = (dir.path() / "png/ecg.{ext}").string();
    options.Destination = to.c_str();
    ASSERT_EQ(Run(&options), QELPRT_OK) << message;
    const std::vector<std::string> lines = PathLines(paths);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(options.PathCount, 4);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_TRUE(fs::exists(lines[i])) << lines[i];
        // Page numbers in the names start at 1 and have three digits, so index 0 must be
        // "-001.png" and index 3 "-004.png". This is what ties the order of the returned lines to
        // the order of the pages.
        EXPECT_NE(lines[i].find("-00" + std::to_string(i + 1) + ".png"), std::string::npos);
        // 72 dpi: A4 is 595 x 842 pixels; pages 2 and 3 are landscape (the PNG header's width
        // is at byte 16).
        const std::string png = ReadFile(lines[i]);
        // Must stop the test here on a short file, since the lines below index bytes 16 to 19
        // directly.
        ASSERT_GT(png.size(), 24u);
        // The cast keeps bytes of 0x80 and above from turning negative where char is signed, which
        // would spoil the shifts. The width is stored high byte first: 0, 0, 3, 74 gives 3 * 256 +
        // 74 = 842.
        const auto byte = [&](int k) { return static_cast<unsigned char>(png[k]); };
        const unsigned width = byte(16) << 24 | byte(17) << 16 | byte(18) << 8 | byte(19);
        EXPECT_EQ(width, i == 1 || i == 2 ? 842u : 595u) << i;
    }
    // The folder is counted as well as the list, so a file that was written but not returned would
    // show.
    EXPECT_EQ(FilesUnder(dir.path() / "png").size(), 4u);
}
#endif

// A recording may state the age without any date: that age is printed, but never over the age
// the dates give.
TEST_F(PrintOptions, AnAgeInYearsIsPrintedOnlyWhereTheDatesGiveNone) {
    struct Case {
        const char* birthday;
        const char* examTime;
        std::uint32_t given;
        std::int32_t years;
        const char* printed;  // the age text, or null for none
    };
    // The Given bit decides, not the number: 0 with the bit is an age under one year, while 74
    // without it prints nothing. A birthday alone gives no age, so 61 stands; with the examination
    // date the dates give 70, and that wins over 61.
    const Case cases[] = {
        {"", "", QELPRT_GIVEN_AGE_YEARS, 74, "74 岁"},
        {"", "", QELPRT_GIVEN_AGE_YEARS, 0, "< 1 岁"},
        {"", "", 0, 74, nullptr},
        {"1950-06-01", "", QELPRT_GIVEN_AGE_YEARS, 61, "61 岁"},
        {"1950-06-01", "2020-07-01 10:00", QELPRT_GIVEN_AGE_YEARS, 61, "70 岁"},
    };
    const std::string to = (dir.path() / "age/").string();
    options.Destination = to.c_str();
    for (const Case& c : cases) {
        records.info.BIRTHDAY = records.Utf8(c.birthday);
        records.info.EXAM_TIME = records.Utf8(c.examTime);
        options.Given = c.given;
        options.AgeYears = c.years;
        ASSERT_EQ(Run(&options), QELPRT_OK) << message;
        const std::vector<std::string> lines = PathLines(paths);
        ASSERT_EQ(lines.size(), 1u);
        const std::string trace = ReadFile(lines[0]);
        fs::remove(lines[0]);
        // Looks for the unit and not for a number, so that the case expecting no age fails on
        // whatever age might be printed.
        const bool anyAge = trace.find("岁") != std::string::npos;
        if (c.printed == nullptr) {
            EXPECT_FALSE(anyAge) << c.years;
        } else {
            EXPECT_NE(trace.find(c.printed), std::string::npos) << c.printed;
        }
    }
}

TEST_F(PrintOptions, AShortPathBufferHoldsTheWholePathsThatFit) {
    const std::string to = (dir.path() / "short/").string();
    options.Destination = to.c_str();
    options.PathsSize = 10;  // less than any path here
    ASSERT_EQ(Run(&options), QELPRT_OK) << message;
    // A path that does not fit is left out whole rather than cut, so a host never opens a
    // truncated name. PathCount and PathsLength still tell of the full list, from which a host can
    // work out the room it needs.
    EXPECT_STREQ(paths, "");
    EXPECT_EQ(options.PathCount, 1);
    const std::vector<fs::path> files = FilesUnder(dir.path() / "short");
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(options.PathsLength, files[0].string().size() + 1);
    // A record whose Size stops before the results gets none written.
    options.Size = offsetof(QelPrintOptions, Paths);
    options.PathCount = -5;
    ASSERT_EQ(Run(&options), QELPRT_OK) << message;
    EXPECT_EQ(options.PathCount, -5);
}

TEST_F(PrintOptions, AnOlderSmallerRecordLeavesTheLaterFieldsUnset) {
    // Everything from Resolution on counts as unset. The value 5 would be refused if it were read,
    // as it is below the lowest of 72, so success shows that it was not.
    options.Size = offsetof(QelPrintOptions, Resolution);
    const std::string to = (dir.path() / "ignored/").string();
    options.Destination = to.c_str();  // beyond Size: not read
    options.Resolution = 5;            // beyond Size: not checked
    ASSERT_EQ(Run(&options), QELPRT_OK) << message;
    EXPECT_FALSE(fs::exists(dir.path() / "ignored"));
    EXPECT_EQ(FilesUnder(dir.path() / "settings").size(), 1u);
}

// Counts the places where part starts. The search resumes one character on, so overlapping matches
// count too: "aa" is found twice in "aaa".
std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

TEST_F(PrintOptions, TheFilterNoteFollowsTheSpeedAndGainNoteOfEveryWavePage) {
    const std::string to = (dir.path() / "filter/").string();
    options.Destination = to.c_str();
    // The literal is split after \x43 because a hex escape takes every hex digit that follows, and
    // the 150 would otherwise become part of it.
    options.FilterNote =
        "0.05\xA8\x43"
        "150 Hz  ~50 Hz";  // GBK "0.05–150 Hz  ~50 Hz"
    ASSERT_EQ(Run(&options), QELPRT_OK) << message;
    std::vector<std::string> lines = PathLines(paths);
    ASSERT_EQ(lines.size(), 1u);
    std::string trace = ReadFile(lines[0]);
    // Pages 0, 1 and 2 have waves; the average beats of page 5 have no such note.
    EXPECT_EQ(Count(trace, " mm/mV  0.05–150 Hz  ~50 Hz\",\"x\""), 3u) << trace;

    // A record of 0.2.0 ends at AgeYears: no note.
    options.Size = offsetof(QelPrintOptions, FilterNote);
    ASSERT_EQ(Run(&options), QELPRT_OK) << message;
    lines = PathLines(paths);
    ASSERT_EQ(lines.size(), 1u);
    trace = ReadFile(lines[0]);
    EXPECT_EQ(Count(trace, "0.05–150 Hz"), 0u);
    // The quote directly after mm/mV shows that the speed and gain note now ends there, with
    // nothing appended, on the same three pages.
    EXPECT_EQ(Count(trace, " mm/mV\",\"x\""), 3u);
}

// One page and an identifier too long for its row, so a plain Run gives exactly one warning.
// Destination points into the member to, which therefore must not change while options is in use.
class FitWarnings : public PrintOptions {
protected:
    FitWarnings() {
        records.ReportPages("4");
        records.info.TREAD_ID = records.Bytes("MZ202612200081234");  // 17 characters
        options.Warnings = warnings;
        options.WarningsSize = sizeof warnings;
        to = (dir.path() / "fit/").string();
        options.Destination = to.c_str();
    }
    std::string to;
    char warnings[4096] = "untouched";
};

TEST_F(FitWarnings, NameThePageTheFieldAndWhatWasLeftOut) {
    ASSERT_EQ(Run(&options), QELPRT_OK) << message;
    const std::vector<std::string> lines = PathLines(warnings);
    ASSERT_EQ(lines.size(), 1u) << warnings;
    EXPECT_EQ(options.WarningCount, 1);
    EXPECT_EQ(options.WarningsLength, lines[0].size() + 1);
    const std::string& w = lines[0];
    // rfind with position 0 can match only at the start of the text, which makes this a test of
    // the prefix.
    EXPECT_EQ(w.rfind("page 1 (12x1 landscape): TREAD_ID cut to fit: \"", 0), 0u) << w;
    // What the row shows and what the warning says is lost make up the identifier.
    const std::string trace = ReadFile(PathLines(paths).at(0));
    const std::size_t row = trace.find("\"TextOutMm\",\"page\":1,\"text\":\"门诊号：MZ");
    ASSERT_NE(row, std::string::npos);
    // Cuts the shown part out of the trace, from "MZ" up to the ellipsis that marks the cut. The
    // part lost is what stands between the first two quotes of the warning. Joined, they must give
    // the identifier back with no character missing or repeated.
    const std::size_t start = trace.find("MZ", row);
    const std::string shown = trace.substr(start, trace.find("…", row) - start);
    const std::size_t quote = w.find('"') + 1;
    const std::string lost = w.substr(quote, w.find('"', quote) - quote);
    EXPECT_EQ(shown + lost, "MZ202612200081234");
    // Bytes and characters are the same number here because the identifier is plain ASCII.
    EXPECT_NE(w.find("(" + std::to_string(lost.size()) + " characters)"), std::string::npos) << w;
}

// Dates that give no age say so before the texts that did not fit; an age the host gives
// instead leaves nothing to say.
TEST_F(FitWarnings, SayWhyTheDatesGiveNoAgeFirst) {
    records.info.EXAM_TIME = records.Bytes("2026-12-22 09:30");
    records.info.BIRTHDAY = records.Bytes("1961-02-30");
    ASSERT_EQ(Run(&options), QELPRT_OK) << message;
    std::vector<std::string> lines = PathLines(warnings);
    ASSERT_EQ(lines.size(), 2u) << warnings;
    EXPECT_EQ(options.WarningCount, 2);
    EXPECT_EQ(lines[0], "BIRTHDAY \"1961-02-30\" is no day of the calendar: no age printed");
    EXPECT_EQ(lines[1].rfind("page 1 (12x1 landscape): TREAD_ID cut to fit", 0), 0u) << lines[1];
    EXPECT_EQ(Count(ReadFile(PathLines(paths).at(0)), "岁"), 0u);

    // An age given by the host settles the matter although the birthday is still unusable, so the
    // date warning goes and the one about the identifier remains.
    options.Given = QELPRT_GIVEN_AGE_YEARS;
    options.AgeYears = 65;
    ASSERT_EQ(Run(&options), QELPRT_OK) << message;
    lines = PathLines(warnings);
    ASSERT_EQ(lines.size(), 1u) << warnings;
    EXPECT_EQ(lines[0].rfind("page 1", 0), 0u) << lines[0];
    EXPECT_GT(Count(ReadFile(PathLines(paths).at(0)), "65 岁"), 0u);

    // The form hospital systems send gives the age, and nothing to say of it.
    options.Given = 0;
    // From 28 February 1961 to 22 December 2026 is 65 full years, the same number the host gave
    // above, but now worked out from the dates since Given is 0.
    records.info.BIRTHDAY = records.Bytes("19610228");
    ASSERT_EQ(Run(&options), QELPRT_OK) << message;
    EXPECT_EQ(PathLines(warnings).size(), 1u) << warnings;
    EXPECT_GT(Count(ReadFile(PathLines(paths).at(0)), "65 岁"), 0u);
}

TEST_F(FitWarnings, NoneWhenEverythingFitsAndNoneWrittenBeyondSize) {
    // Short enough for the row. With nothing to warn of, the buffer is still written, as an empty
    // string, and both results are set to 0.
    records.info.TREAD_ID = records.Bytes("MZ7");
    ASSERT_EQ(Run(&options), QELPRT_OK) << message;
    EXPECT_STREQ(warnings, "");
    EXPECT_EQ(options.WarningCount, 0);
    EXPECT_EQ(options.WarningsLength, 0u);

    records.info.TREAD_ID = records.Bytes("MZ202612200081234");
    options.Size = offsetof(QelPrintOptions, Warnings);
    options.WarningCount = -5;
    // The first call emptied the buffer, so the marker has to be put back before the second call
    // can be shown to leave it alone.
    std::strcpy(warnings, "untouched");
    ASSERT_EQ(Run(&options), QELPRT_OK) << message;
    EXPECT_EQ(options.WarningCount, -5);
    EXPECT_STREQ(warnings, "untouched");
}

TEST_F(FitWarnings, AShortBufferHoldsTheWholeWarningsThatFit) {
    options.WarningsSize = 20;  // less than the warning
    ASSERT_EQ(Run(&options), QELPRT_OK) << message;
    EXPECT_STREQ(warnings, "");
    EXPECT_EQ(options.WarningCount, 1);
    // The length is that of the full text and not of what was stored, so it exceeds the 20 bytes
    // offered.
    EXPECT_GT(options.WarningsLength, 20u);
}

// One way to spoil a usable record. The name becomes part of the test's name, so it holds letters
// only; change is a plain function pointer, so the lambdas in the table cannot capture anything.
struct BadOptions {
    const char* name;
    void (*change)(QelPrintOptions&);
    const char* messageHas;
};

// Numeric rows sit just outside their limits: 71 and 601 around 72 to 600, -1 and 151 around 0 to
// 150, 7 under the least Size of 8. Fields that count only when given have their Given bit set as
// well, or the bad value would be passed over.
const BadOptions kBadOptions[] = {
    {"SizeZero", [](QelPrintOptions& o) { o.Size = 0; }, "Size 0 is below 8"},
    {"SizeSeven", [](QelPrintOptions& o) { o.Size = 7; }, "Size 7 is below 8"},
    {"ResolutionTooLow", [](QelPrintOptions& o) { o.Resolution = 71; }, "Resolution 71 is not"},
    {"ResolutionTooHigh", [](QelPrintOptions& o) { o.Resolution = 601; },
     "Resolution 601 is not 72 to 600"},
    {"NegativeLeadCount",
     [](QelPrintOptions& o) {
         o.Given = QELPRT_GIVEN_LEAD_COUNT;
         o.LeadCount = -1;
     },
     "LeadCount -1 is below 0"},
    {"EmptyDestination", [](QelPrintOptions& o) { o.Destination = ""; }, "Destination is empty"},
    {"NegativeAge",
     [](QelPrintOptions& o) {
         o.Given = QELPRT_GIVEN_AGE_YEARS;
         o.AgeYears = -1;
     },
     "AgeYears -1 is not 0 to 150"},
    {"AgeTooHigh",
     [](QelPrintOptions& o) {
         o.Given = QELPRT_GIVEN_AGE_YEARS;
         o.AgeYears = 151;
     },
     "AgeYears 151 is not 0 to 150"},
    {"DestinationThatNothingWouldReach",
     [](QelPrintOptions& o) {
         o.Given = QELPRT_GIVEN_OUTPUT_MODE;
         o.OutputMode = 2;
         o.Destination = "/tmp/qelprt-never-written/";
     },
     "a Destination is set, but OUTPUT_MODE 2 neither prints nor previews"},
    {"HostVersionTooLong",
     [](QelPrintOptions& o) {
         // Static because the record keeps only the pointer, and the string must still exist when
         // the call is made after this lambda has returned. Its 256 bytes are one more than
         // allowed.
         static const std::string kLong(256, '9');
         o.HostVersion = kLong.c_str();
     },
     "HostVersion is longer than 255 bytes"},
    {"HostVersionOfTwoLines", [](QelPrintOptions& o) { o.HostVersion = "2.1\n2027"; },
     "HostVersion holds a control character"},
};

class UnusableOptions : public PrintOptions, public ::testing::WithParamInterface<BadOptions> {};

TEST_P(UnusableOptions, EndTheCallBeforeAnythingIsWritten) {
    GetParam().change(options);
    options.PathCount = -5;
    EXPECT_EQ(Run(&options), QELPRT_E_ARGUMENT);
    EXPECT_NE(std::string(message).find(GetParam().messageHas), std::string::npos) << message;
    EXPECT_TRUE(FilesUnder(dir.path()).empty());
    // The rows with Size 0 and 7 do not cover the results, so PathCount is checked only where the
    // whole record is declared. There the -5 must have become 0 even though the call was refused.
    if (options.Size >= sizeof options) {
        EXPECT_EQ(options.PathCount, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, UnusableOptions, ::testing::ValuesIn(kBadOptions),
                         [](const auto& info) { return std::string(info.param.name); });

// The preview command cannot be started: the call fails, and the file it was to show is gone.
TEST_F(PrintOptions, AFailedPreviewLeavesNoFile) {
    qelprt::test::ScopedEnv viewer("QELPRT_PREVIEWCOMMAND", "qelprt-no-such-viewer --fit");
    const std::string to = (dir.path() / "preview/").string();
    options.Destination = to.c_str();
    options.Given = QELPRT_GIVEN_PRINT_MODEL | QELPRT_GIVEN_OUTPUT_MODE;
    options.OutputMode = 1;
    // Model 4 is available in each build; the other three are added only where Cairo is built in.
    std::vector<std::int32_t> models{4};
#ifdef QELPRT_HAVE_CAIRO
    models.insert(models.end(), {1, 2, 3});
    options.Resolution = 72;
#endif
    for (const std::int32_t model : models) {
        options.PrintModel = model;
        options.PathCount = -5;
        EXPECT_EQ(Run(&options), QELPRT_E_OUTPUT) << model;
        EXPECT_NE(
            std::string(message).find("cannot start the preview command qelprt-no-such-viewer"),
            std::string::npos)
            << message;
        EXPECT_EQ(options.PathCount, 0) << model;
        EXPECT_STREQ(paths, "");
        // Searches the whole temporary folder, not just the destination, so a file left under
        // another name or in the settings folder would be found too.
        EXPECT_TRUE(FilesUnder(dir.path()).empty()) << model;
    }
}

TEST_F(PrintOptions, AHostVersionFillsTheFootersVer) {
    struct Case {
        const char* version;
        std::uint32_t size;
        std::string footerHas;
    };
    const std::string built = QEL_EXPECTED_BUILD_INFO;
    // A version from the host takes the place after "Ver:" and moves the build info behind the
    // second label. An empty string counts as given and leaves that place blank, while null does
    // not. The first row is GBK in the option and UTF-8 in the trace.
    const Case cases[] = {
        {"2.1.0 \xCE\xE5\xBA\xC5", sizeof options, "Ver:2.1.0 五号 打印版本：" + built},
        {"", sizeof options, "Ver: 打印版本：" + built},
        // Unset, or beyond the Size of a 0.3.0 record: the host program's build info section.
        {nullptr, sizeof options, "Ver:" + built + " 打印版本："},
        {"2.1.0", offsetof(QelPrintOptions, HostVersion), "Ver:" + built + " 打印版本："},
    };
    const std::string to = (dir.path() / "version/").string();
    options.Destination = to.c_str();
    for (const Case& c : cases) {
        options.HostVersion = c.version;
        options.Size = c.size;
        ASSERT_EQ(Run(&options), QELPRT_OK) << message;
        const std::vector<fs::path> files = FilesUnder(dir.path() / "version");
        ASSERT_EQ(files.size(), 1u);
        const std::string trace = ReadFile(files[0]);
        fs::remove(files[0]);
        // The expected text runs on from the fixed print time through both labels, and it must
        // appear once for each of the four pages.
        EXPECT_EQ(Count(trace, "\"endsFooter\":\"打印时间:2026-12-22 09:45      ECG-Sorvel " +
                                   c.footerHas),
                  4u)
            << c.footerHas;
    }
}

TEST_F(PrintOptions, AFailedReportReturnsNoPaths) {
    options.Given = QELPRT_GIVEN_PRINT_MODEL;
    options.PrintModel = 99;
    // Set to a value the library would not return, so that the 0 below proves the field was
    // written on failure too.
    options.PathCount = -5;
    EXPECT_EQ(Run(&options), QELPRT_E_NO_MODEL);
    EXPECT_EQ(options.PathCount, 0);
    EXPECT_EQ(options.PathsLength, 0u);
    EXPECT_STREQ(paths, "");
}

// Eight threads, each printing reports into a folder of its own: every report lands where its
// call sent it, and the paths returned are exactly the files there.
TEST_F(PrintOptions, EightThreadsEachWithItsOwnFolder) {
    constexpr int kThreads = 8, kReports = 6;
    std::vector<std::vector<std::string>> returned(kThreads);
    // Each thread writes only to its own element of the two vectors, so no lock is needed. Neither
    // vector changes size while the threads run.
    std::vector<int> failures(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop goes on changing it while the thread runs.
        threads.emplace_back([&, t] {
            // Appending an empty part leaves a separator at the end, which marks the destination
            // as a folder.
            const std::string folder = (dir.path() / ("thread" + std::to_string(t)) / "").string();
            for (int r = 0; r < kReports; ++r) {
                QelPrintOptions mine{};
                mine.Size = sizeof mine;
                mine.Destination = folder.c_str();
                char list[1024], text[256];
                mine.Paths = list;
                mine.PathsSize = sizeof list;
                if (QelPrintTaskOpt(&records.ecg, records.info, &mine, text, sizeof text) !=
                        QELPRT_OK ||
                    mine.PathCount != 1) {
                    // Failures are only counted in the thread and judged after the join, so one
                    // bad report does not stop the thread's others.
                    ++failures[t];
                    continue;
                }
                for (const std::string& p : PathLines(list)) returned[t].push_back(p);
            }
        });
    }
    for (std::thread& t : threads) t.join();
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(failures[t], 0) << t;
        std::vector<std::string> found;
        for (const fs::path& p : FilesUnder(dir.path() / ("thread" + std::to_string(t))))
            found.push_back(p.string());
        std::vector<std::string> mine = returned[t];
        // Both lists are sorted because only their contents matter, not the order in which files
        // were listed. Had two reports shared a file name, the returned list would be longer than
        // the one found.
        std::sort(mine.begin(), mine.end());
        std::sort(found.begin(), found.end());
        EXPECT_EQ(mine.size(), static_cast<std::size_t>(kReports)) << t;
        EXPECT_EQ(mine, found) << t;
    }
    EXPECT_TRUE(FilesUnder(dir.path() / "settings").empty());
}

}  // namespace
