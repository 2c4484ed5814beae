/*
 * Runs RunPrintTask against services that record instead of print, and compares the recorded calls
 * with the expected course. Each test fills a HostRecords, hands its ECG and print info to the
 * task along with RecordingServices(log), and reads the CallLog once the task has returned or
 * thrown: calls for the order of steps, footers for the footer text. QELPRT_CONFIG_DIR has to
 * point to the nonexistent folder before the task runs, so each test holds a ScopedEnv, in its
 * body or its fixture. The comparisons are exact and in order, so one extra or swapped call in the
 * driver fails them.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "job/TQelPrtDllClass.h"
#include "qelprt/error.hpp"
#include "support/HostRecords.h"
#include "support/JobServices.h"
#include "support/TempDir.h"
#include "text/GbkLiterals.h"

namespace qelprt {
namespace {

using test::CallLog;
using Calls = std::vector<std::string>;

// The footer as two calls.
const Calls F = {"SetFontSize 6", "PrintFooter"};

// Flattens the parts in the order given, so the shared footer F can be spliced in wherever a page
// draws it.
Calls Join(std::initializer_list<Calls> parts) {
    Calls all;
    for (const Calls& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Rows with a list keep format at 0, which is itself a valid index. A row such as "2" would
// therefore show page 0 if the index won over the list.
struct DriverCase {
    const char* list;  // "" : the format index decides
    int format;
    Calls expected;  // between "create 0 <model>" and Print/"released"
};

// The guard is a fixture member, so it is set before the test body starts and undone after it
// ends.
class ReportDriver : public ::testing::TestWithParam<DriverCase> {
protected:
    test::ScopedEnv noSettings_{"QELPRT_CONFIG_DIR", "/nonexistent-qelprt-config"};
};

TEST_P(ReportDriver, CallsTheModelInTheOrderOfItsCourse) {
    const DriverCase& c = GetParam();
    test::HostRecords records;
    records.ecg.PageList = records.Bytes(c.list);
    records.ecg.PrintFormat = c.format;
    records.info.PRINT_MODEL = 4;
    CallLog log;
    RunPrintTask(&records.ecg, records.info, test::RecordingServices(log));

    // The rows leave out the calls common to every course. "released" in last place also shows
    // that the model is gone by the end of the RunPrintTask statement, after Print.
    Calls expected = Join({{"create 0 4"}, c.expected, {"Print", "released"}});
    EXPECT_EQ(log.calls, expected);
}

// Pages 0 and 5 are upright and 1 to 4 landscape. The place of NewPage differs: pages 1, 4 and 5
// start the new page before their footer, while pages 2 and 3 set the footer first and call
// NewPage just before drawing. F must stay defined above this constant in the same source file,
// because both are built at program start in the order they are written.
const Calls kSixPages = Join({{"SetLandscape false", "BeginDoc"},
                              F,
                              {"page 0"},
                              {"SetLandscape true", "NewPage"},
                              F,
                              {"page 1"},
                              {"SetLandscape true"},
                              F,
                              {"NewPage", "page 2"},
                              {"SetLandscape true"},
                              F,
                              {"NewPage", "page 3"},
                              {"SetLandscape true", "NewPage"},
                              F,
                              {"page 4"},
                              {"SetLandscape false", "NewPage"},
                              F,
                              {"page 5", "EndDoc"}});

// A list is a set of pages: they come out in ascending order and once each, and other characters
// are skipped, so "50" draws 0 then 5, and "5a4b3c2d1e0" equals "012345". A list without page 0
// starts with an extra SetLandscape true. Page 5 alone has two courses: "5" turns upright before
// BeginDoc, but "55" begins the document in landscape and then needs NewPage, though page 5 is
// still drawn once.
INSTANTIATE_TEST_SUITE_P(
    FormatLists, ReportDriver,
    ::testing::Values(
        DriverCase{"0", 0, Join({{"SetLandscape false", "BeginDoc"}, F, {"page 0", "EndDoc"}})},
        DriverCase{"50", 0,
                   Join({{"SetLandscape false", "BeginDoc"},
                         F,
                         {"page 0"},
                         {"SetLandscape false", "NewPage"},
                         F,
                         {"page 5", "EndDoc"}})},
        DriverCase{"21", 0,
                   Join({{"SetLandscape true", "BeginDoc", "SetLandscape true"},
                         F,
                         {"page 1"},
                         {"SetLandscape true"},
                         F,
                         {"NewPage", "page 2", "EndDoc"}})},
        DriverCase{"2", 0,
                   Join({{"SetLandscape true", "BeginDoc", "SetLandscape true"},
                         F,
                         {"page 2", "EndDoc"}})},
        DriverCase{"3", 0,
                   Join({{"SetLandscape true", "BeginDoc", "SetLandscape true"},
                         F,
                         {"page 3", "EndDoc"}})},
        DriverCase{"4", 0,
                   Join({{"SetLandscape true", "BeginDoc", "SetLandscape true"},
                         F,
                         {"page 4", "EndDoc"}})},
        DriverCase{"45", 0,
                   Join({{"SetLandscape true", "BeginDoc", "SetLandscape true"},
                         F,
                         {"page 4"},
                         {"SetLandscape false", "NewPage"},
                         F,
                         {"page 5", "EndDoc"}})},
        DriverCase{"34", 0,
                   Join({{"SetLandscape true", "BeginDoc", "SetLandscape true"},
                         F,
                         {"page 3"},
                         {"SetLandscape true", "NewPage"},
                         F,
                         {"page 4", "EndDoc"}})},
        DriverCase{"13", 0,
                   Join({{"SetLandscape true", "BeginDoc", "SetLandscape true"},
                         F,
                         {"page 1"},
                         {"SetLandscape true"},
                         F,
                         {"NewPage", "page 3", "EndDoc"}})},
        DriverCase{"5", 0,
                   Join({{"SetLandscape true", "SetLandscape false", "BeginDoc"},
                         F,
                         {"page 5", "EndDoc"}})},
        DriverCase{"55", 0,
                   Join({{"SetLandscape true", "BeginDoc", "SetLandscape false", "NewPage"},
                         F,
                         {"page 5", "EndDoc"}})},
        DriverCase{"11", 0,
                   Join({{"SetLandscape true", "BeginDoc", "SetLandscape true"},
                         F,
                         {"page 1", "EndDoc"}})},
        DriverCase{"012345", 0, kSixPages}, DriverCase{"5a4b3c2d1e0", 0, kSixPages}));

// The course for an empty list: a single page, with an opening value set before BeginDoc and a
// closing value before EndDoc. The list rows expect neither call, so the two courses must stay
// apart in the driver.
Calls IndexCourse(const char* orientation, Calls page) {
    return Join({{orientation, "SetOpeningValue 4", "BeginDoc"},
                 F,
                 page,
                 {"SetClosingValue 0.5", "EndDoc"}});
}

// The index picks the page and its orientation: upright for 0 and 5, landscape for 1, 3 and 4. The
// prefix keeps these rows apart from the FormatLists ones, which run through the same test body.
INSTANTIATE_TEST_SUITE_P(
    FormatIndex, ReportDriver,
    ::testing::Values(DriverCase{"", 0, IndexCourse("SetLandscape false", {"page 0"})},
                      DriverCase{"", 1, IndexCourse("SetLandscape true", {"page 1"})},
                      DriverCase{"", 3, IndexCourse("SetLandscape true", {"page 3"})},
                      DriverCase{"", 4, IndexCourse("SetLandscape true", {"page 4"})},
                      DriverCase{"", 5, IndexCourse("SetLandscape false", {"page 5"})}));

// A record no page can be drawn from ends the report before a model is made.
TEST(ReportDriver, RefusesWhatNoPageCanBeDrawnFromBeforeMakingAModel) {
    // A null change leaves the record as HostRecords made it. The message is only the beginning of
    // the expected text, so a row may stop early.
    struct Case {
        const char* list;
        std::int32_t format;
        void (*change)(TEcgRecord&);
        const char* message;
    };
    // "x9" comes with format 0, a valid index: a list that is filled but names no page is an error
    // and does not fall back to the index.
    const Case cases[] = {
        {"x9", 0, nullptr, "PageList \"x9\" names no page: it takes the digits 0 to 5"},
        {"", 7, nullptr, "PrintFormat 7 is no page format (0 to 5), and PageList is empty"},
        {"", -1, nullptr, "PrintFormat -1 is no page format"},
        {"05", 0, [](TEcgRecord& e) { e.SampleRate = 0; },
         "SampleRate 0 is no number of samples a second (above 0)"},
        {"5", 0, [](TEcgRecord& e) { e.UnitsPerMv = -1; },
         "UnitsPerMv -1 is no number of sample units a millivolt (above 0)"},
        {"15", 0, [](TEcgRecord& e) { e.Gain = 0; }, "Gain 0 is no gain: mm/mV above 0"},
        {"", 4, [](TEcgRecord& e) { e.Gain = -15; }, "Gain -15 is no gain"},
    };
    // A plain TEST does not derive from the fixture of the same name, so it needs its own guard.
    test::ScopedEnv noSettings("QELPRT_CONFIG_DIR", "/nonexistent-qelprt-config");
    for (const Case& c : cases) {
        test::HostRecords records;
        records.ecg.PageList = records.Bytes(c.list);
        records.ecg.PrintFormat = c.format;
        if (c.change != nullptr) c.change(records.ecg);
        records.info.PRINT_MODEL = 4;
        CallLog log;
        try {
            RunPrintTask(&records.ecg, records.info, test::RecordingServices(log));
            // ADD_FAILURE does not leave the loop, so the remaining cases still run.
            ADD_FAILURE() << "no error for " << c.message;
        } catch (const QelError& e) {
            EXPECT_EQ(e.code(), QELPRT_E_DATA);
            // rfind from position 0 can match only at the start, which makes this a prefix test.
            EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << e.what();
        }
        // Not even "create" may be logged: the checks come before the model.
        EXPECT_TRUE(log.calls.empty()) << c.message;
    }
}

class OutputModes : public ::testing::TestWithParam<std::pair<int, Calls>> {};

TEST_P(OutputModes, FinishTheDocumentAsAsked) {
    test::ScopedEnv noSettings("QELPRT_CONFIG_DIR", "/nonexistent-qelprt-config");
    test::HostRecords records;
    records.ecg.PageList = records.Bytes("0");
    records.info.OUTPUT_MODE = GetParam().first;
    CallLog log;
    RunPrintTask(&records.ecg, records.info, test::RecordingServices(log));
    // Only the last calls are compared, as many as the row names, so the log must hold at least
    // that many. Because "EndDoc" and "released" are neighbours in the rows for 2 and -5, a Print
    // or Preview between them would fail.
    Calls tail(log.calls.end() - static_cast<long>(GetParam().second.size()), log.calls.end());
    EXPECT_EQ(tail, GetParam().second);
}

INSTANTIATE_TEST_SUITE_P(Modes, OutputModes,
                         ::testing::Values(std::pair{0, Calls{"EndDoc", "Print", "released"}},
                                           std::pair{1, Calls{"EndDoc", "Preview", "released"}},
                                           std::pair{2, Calls{"EndDoc", "released"}},
                                           std::pair{-5, Calls{"EndDoc", "released"}}));

// The list "01" draws two pages, so the same footer is expected twice.
TEST(PageFooter, JoinsPrintTimeAndBothVersionsByteForByte) {
    test::ScopedEnv noSettings("QELPRT_CONFIG_DIR", "/nonexistent-qelprt-config");
    test::HostRecords records;
    records.ecg.PageList = records.Bytes("01");
    records.info.PRINT_TIME = records.Utf8("2026-12-22 09:30");
    CallLog log;
    RunPrintTask(&records.ecg, records.info, test::RecordingServices(log));

    // The test program carries the build-info section, and holds the library's code itself.
    const std::string version = QEL_EXPECTED_BUILD_INFO;
    // With an empty version, a footer lacking both versions would pass.
    ASSERT_FALSE(version.empty());
    // The labels are written as GBK bytes, so a footer converted to UTF-8 on the way would not
    // match.
    const std::string expected =
        "\xB4\xF2\xD3\xA1\xCA\xB1\xBC\xE4:2026-12-22 09:30      "
        "ECG-Sorvel Ver:" +
        version + " \xB4\xF2\xD3\xA1\xB0\xE6\xB1\xBE\xA3\xBA" + version;
    EXPECT_EQ(log.footers, (std::vector<std::string>{expected, expected}));
}

TEST(PageFooter, EmptyPrintTimeLeavesTheLabelAlone) {
    test::ScopedEnv noSettings("QELPRT_CONFIG_DIR", "/nonexistent-qelprt-config");
    test::HostRecords records;
    records.ecg.PageList = records.Bytes("4");
    CallLog log;
    RunPrintTask(&records.ecg, records.info, test::RecordingServices(log));
    // Stops here if there is no footer, since the next check reads the first one.
    ASSERT_EQ(log.footers.size(), 1u);
    EXPECT_EQ(log.footers[0].rfind(std::string(gbk::kFooterPrintTime) + "      ECG-Sorvel Ver:", 0),
              0u);
}

}  // namespace
}  // namespace qelprt
