// Eight threads of one host printing at once, each ten reports through every model but the
// printer: every document must be the one the same report gives when printed alone. Threads
// four apart print the same record object, as a host may when it shares its texts. Built with
// -DQELPRT_SANITIZE=thread, this is the race test (see CMakeLists.txt).
#include <gtest/gtest.h>

#include <latch>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "host/TPrintModel.h"
#include "qelprt/error.hpp"
#include "reliability/ReportRun.h"

namespace qelprt::test {
namespace {

constexpr int kThreads = 8;
constexpr int kRecords = 4;
constexpr int kReportsPerThread = 10;

std::string ExtensionOf(int model) {
    switch (model) {
        case kModelPdf:
            return "pdf";
        case kModelPng:
            return "png";
        case kModelSvg:
            return "svg";
        default:
            return "jsonl";
    }
}

// The models to print with: the trace and those document models this build can make here.
std::vector<int> AvailableModels() {
    std::vector<int> models = {kModelTrace};
    for (int model : {kModelPdf, kModelPng, kModelSvg}) {
        try {
            if (std::unique_ptr<TPrintModel>(GetPrintModelEx(0, model))) {
                models.push_back(model);
                continue;
            }
            std::printf("PRINT_MODEL %d: none in this build, left out\n", model);
        } catch (const QelError& error) {
            std::printf("PRINT_MODEL %d: cannot be made here (%s), left out\n", model,
                        error.what());
        }
    }
    return models;
}

// A document without what differs from one writing to the next even in one thread: the dates
// of a PDF.
std::string Comparable(const std::string& bytes, const std::string& extension) {
    static const std::regex kDate(R"(\(D:[0-9]{14}[^)]*\))");
    if (extension == "pdf") return std::regex_replace(bytes, kDate, "(D:date)");
    return bytes;
}

// One report's files: "<unique>-<page>.<ext>" by unique name, pages in order.
using Document = std::vector<std::string>;
std::map<std::string, std::map<std::string, Document>> DocumentsIn(const fs::path& dir) {
    std::map<std::string, std::map<std::string, Document>> byExtension;
    static const std::regex kName(R"(r-(.+)-([0-9]{3})\.([a-z]+))");
    for (const fs::path& file : FilesUnder(dir)) {
        std::smatch m;
        const std::string name = file.filename().string();
        if (!std::regex_match(name, m, kName)) {
            ADD_FAILURE() << "a file that is no report's: " << file;
            continue;
        }
        const std::string extension = m[3];
        byExtension[extension][m[1]].push_back(Comparable(ReadFile(file), extension));
    }
    return byExtension;
}

struct Variant {
    std::unique_ptr<FullRecord> record;
    std::map<int, Document> alone;  // by model
};

TEST(ConcurrentReports, EveryDocumentIsTheReportPrintedAlone) {
    TempDir dir;
    ScopedEnv config("QELPRT_CONFIG_DIR", (dir.path() / "no-settings").c_str());
    ScopedEnv resolution("QELPRT_RESOLUTION", "72");
    const std::vector<int> models = AvailableModels();

    // Records that differ in what every page shows, each printed alone on every model.
    std::vector<Variant> variants(kRecords);
    for (int v = 0; v < kRecords; ++v) {
        variants[v].record = std::make_unique<FullRecord>();
        FullRecord& r = *variants[v].record;
        r.records.info.PATIENT_NAME = r.records.Utf8(("病人 " + std::to_string(v)).c_str());
        r.records.info.DIAGNOSIS = r.records.Utf8(("诊断 " + std::string(v + 1, 'x')).c_str());
        r.records.ecg.RhythmLead = v;
        r.records.ecg.Gain = v % 2 == 0 ? 10 : 15;
        const fs::path alone = dir.path() / ("alone-" + std::to_string(v));
        for (int model : models) {
            const Printed printed = PrintReport(r, model, alone / "r-{unique}-{page}.{ext}");
            ASSERT_EQ(printed.code, QELPRT_OK) << printed.message;
        }
        for (auto& [extension, documents] : DocumentsIn(alone)) {
            ASSERT_EQ(documents.size(), 1u) << extension;
            for (int model : models)
                if (ExtensionOf(model) == extension)
                    variants[v].alone[model] = documents.begin()->second;
        }
        ASSERT_EQ(variants[v].alone.size(), models.size());
    }
    for (int v = 1; v < kRecords; ++v)
        ASSERT_NE(variants[v].alone[kModelTrace], variants[0].alone[kModelTrace]);

    // All threads start together; thread t prints record t % kRecords, model after model.
    const fs::path together = dir.path() / "together";
    ScopedEnv output("QELPRT_OUTPUT", (together / "r-{unique}-{page}.{ext}").c_str());
    std::latch start(kThreads);
    std::vector<std::vector<std::string>> failures(kThreads);
    std::map<std::pair<int, int>, int> expected;  // (record, model) -> reports
    for (int t = 0; t < kThreads; ++t)
        for (int i = 0; i < kReportsPerThread; ++i)
            ++expected[{t % kRecords, models[(t + i) % models.size()]}];
    {
        std::vector<std::jthread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                FullRecord& r = *variants[t % kRecords].record;
                start.arrive_and_wait();
                for (int i = 0; i < kReportsPerThread; ++i) {
                    TestInfo info = r.records.info;
                    info.PRINT_MODEL = models[(t + i) % models.size()];
                    char message[256];
                    if (QelPrintTaskEx(&r.records.ecg, info, message, sizeof message) != QELPRT_OK)
                        failures[t].push_back(message);
                }
            });
        }
    }
    for (int t = 0; t < kThreads; ++t) EXPECT_TRUE(failures[t].empty()) << failures[t].front();

    // Each document is one record's document alone, and each report left exactly one.
    std::map<std::pair<int, int>, int> found;
    for (auto& [extension, documents] : DocumentsIn(together)) {
        for (const auto& [unique, document] : documents) {
            int match = -1;
            int model = 0;
            for (int m : models) {
                if (ExtensionOf(m) != extension) continue;
                model = m;
                for (int v = 0; v < kRecords && match < 0; ++v)
                    if (variants[v].alone[m] == document) match = v;
            }
            EXPECT_GE(match, 0) << "report " << unique << "." << extension
                                << " is no report printed alone";
            if (match >= 0) ++found[{match, model}];
        }
    }
    EXPECT_EQ(found, expected);
}

}  // namespace
}  // namespace qelprt::test
