// Whole reports through the shared library onto the trace model, read back from the trace file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "qelprt/qelprt.h"
#include "support/Files.h"
#include "support/HostRecords.h"
#include "support/TempDir.h"

namespace {

using nlohmann::json;
namespace fs = std::filesystem;

using qelprt::test::FilesUnder;

// The file is read as one JSON value per line. A line that doesn't parse throws and fails the
// test; a file that can't be opened gives an empty vector.
std::vector<json> ReadTrace(const fs::path& file) {
    std::vector<json> lines;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) lines.push_back(json::parse(line));
    return lines;
}

// Members are built in declaration order, so dir exists before the variables that point into it,
// and records is ready when the constructor body fills it. They are destroyed in reverse, so the
// environment is put back before the folder object goes.
class TraceReport : public ::testing::Test {
protected:
    TraceReport() {
        records.info.PRINT_MODEL = 4;
        records.info.PRINT_TIME = records.Utf8("2026-12-22 09:45");
        records.ReportPages("012345");
    }
    qelprt::test::TempDir dir;
    qelprt::test::ScopedEnv config{"QELPRT_CONFIG_DIR", dir.path().c_str()};
    // The library fills in {unique} and {ext}: the tests below find a .jsonl file, and a separate
    // one for each report.
    qelprt::test::ScopedEnv output{"QELPRT_OUTPUT",
                                   (dir.path() / "print/report-{unique}.{ext}").c_str()};
    qelprt::test::ScopedEnv preview{"QELPRT_PREVIEWOUTPUT",
                                    (dir.path() / "preview/preview-{unique}.{ext}").c_str()};
    qelprt::test::HostRecords records;
};

TEST_F(TraceReport, SixFormatsGiveSixPagesInOrderEachWithItsFooter) {
    char message[256];
    ASSERT_EQ(QelPrintTaskEx(&records.ecg, records.info, message, sizeof message), QELPRT_OK)
        << message;
    auto files = FilesUnder(dir.path() / "print");
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].extension(), ".jsonl");
    auto lines = ReadTrace(files[0]);

    // BeginDoc opens the first page and NewPage each later one, so these two operations together
    // give one orientation per page.
    std::vector<bool> orientations;
    std::vector<std::string> footers;
    for (const json& line : lines) {
        if (line["op"] == "BeginDoc" || line["op"] == "NewPage")
            orientations.push_back(line["landscape"]);
        if (line["op"] == "NewPage" || line["op"] == "EndDoc") {
            // NewPage and EndDoc both close the page before them. At the first NewPage footers is
            // still empty, so the closing page is 0 + 1 = 1; at EndDoc five are stored, giving 6.
            EXPECT_EQ(line["endsPage"], static_cast<int>(footers.size()) + 1);
            footers.push_back(line["endsFooter"]);
        }
    }
    EXPECT_EQ(orientations, (std::vector<bool>{false, true, true, true, true, false}));
    const std::string footer =
        "打印时间:2026-12-22 09:45      ECG-Sorvel Ver:" + std::string(QEL_EXPECTED_BUILD_INFO) +
        " 打印版本：" + QEL_EXPECTED_BUILD_INFO;
    EXPECT_EQ(footers, std::vector<std::string>(6, footer));
    EXPECT_EQ(lines.back()["op"], "Print");
    EXPECT_EQ(lines.back()["page"], 6);
}

TEST_F(TraceReport, PreviewGoesToThePreviewFolderAndNeitherWritesNothing) {
    records.info.OUTPUT_MODE = 1;
    QelPrintTask(&records.ecg, records.info);
    auto previews = FilesUnder(dir.path() / "preview");
    ASSERT_EQ(previews.size(), 1u);
    EXPECT_EQ(ReadTrace(previews[0]).back()["op"], "Preview");
    EXPECT_TRUE(FilesUnder(dir.path() / "print").empty());

    // Mode 2 adds neither kind of file, so the single preview counted below is still the one from
    // mode 1.
    records.info.OUTPUT_MODE = 2;
    QelPrintTask(&records.ecg, records.info);
    EXPECT_TRUE(FilesUnder(dir.path() / "print").empty());
    EXPECT_EQ(FilesUnder(dir.path() / "preview").size(), 1u);
}

TEST_F(TraceReport, TwoReportsNeverShareAFile) {
    QelPrintTask(&records.ecg, records.info);
    QelPrintTask(&records.ecg, records.info);
    EXPECT_EQ(FilesUnder(dir.path() / "print").size(), 2u);
}

}  // namespace
