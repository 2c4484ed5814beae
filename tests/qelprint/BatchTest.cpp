// The batch runner on the real recordings with a render that stands in for the report, run in
// the batch's worker processes: where the reports go, what an interrupted batch leaves and
// what a worker that dies costs.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

#include "Batch.h"
#include "core/Errors.h"
#include "ecg/Helpers.h"
#include "ecg/formats/XmlBuilders.h"
#include "support/TempDir.h"

namespace qelprint {
using namespace qelecg;
namespace {

namespace fs = std::filesystem;

// The lines of a file the workers append to, one per record they began.
std::size_t LinesOf(const fs::path& file) {
    std::ifstream in(file);
    std::size_t n = 0;
    for (std::string line; std::getline(in, line);) ++n;
    return n;
}

BatchOptions RecordsToJsonl(const fs::path& outDir, std::initializer_list<const char*> names) {
    BatchOptions b;
    for (const char* name : names)
        b.inputs.push_back(test::EcgDir() / (std::string(name) + ".hea"));
    b.outDir = outDir;
    b.type = *OutputTypeNamed("jsonl");
    return b;
}

TEST(Batch, CtrlCFinishesTheRecordBegunRemovesItsFilesAndSaysWhatWasDone) {
    qelprt::test::TempDir dir;
    fs::create_directories(dir.path() / "tmp");
    const ScopedEnvironment tmp("TMPDIR", (dir.path() / "tmp").string());
    struct sigaction before {};
    sigaction(SIGINT, nullptr, &before);

    BatchOptions b = RecordsToJsonl(dir.path() / "out", {"A0001", "A0004", "E07509"});
    b.jobs = 1;
    const fs::path begun = dir.path() / "begun";
    b.render = [&](const BatchItem& item, std::ostream&) {
        std::ofstream(begun, std::ios::app) << item.name << "\n";
        PrivateFolder scratch(TemporaryRoot(), "qelprint-");
        // The user presses Ctrl-C while the first report is being made; the terminal signals
        // the batch and its worker.
        ::kill(::getppid(), SIGINT);
        std::raise(SIGINT);
        std::ofstream(scratch.path() / "page") << "half";
        PlaceOutput({scratch.path() / "page"}, item.output, b.type);
    };
    std::ostringstream out;
    EXPECT_EQ(RunBatch(b, out), kExitInterrupted);
    EXPECT_EQ(LinesOf(begun), 1u);
    EXPECT_EQ(out.str(), "qelprint batch: interrupted; 1 of 3 reports written to " +
                             b.outDir.string() + "; not begun: 2\n");
    EXPECT_TRUE(fs::exists(b.outDir / "A0001.jsonl"));
    EXPECT_TRUE(fs::is_empty(dir.path() / "tmp"));

    struct sigaction after {};
    sigaction(SIGINT, nullptr, &after);
    EXPECT_EQ(after.sa_handler, before.sa_handler) << "the handler is given back";
}

// A record that ends its worker, as a crash in the library would: it alone fails, named with
// how the worker ended, the worker's temporary files go, and a new worker prints the rest.
TEST(Batch, AWorkerThatDiesFailsOnlyItsRecordAndIsReplaced) {
    struct Case {
        const char* what;
        unsigned jobs;
        void (*die)();
        const char* ended;
    };
    for (const Case& c : {
             Case{"abort", 1, [] { std::abort(); }, "killed by SIGABRT"},
             Case{"SIGKILL", 3, [] { std::raise(SIGKILL); }, "killed by SIGKILL"},
             Case{"exit", 2, [] { ::_exit(7); }, "exited with code 7"},
         }) {
        SCOPED_TRACE(c.what);
        qelprt::test::TempDir dir;
        fs::create_directories(dir.path() / "tmp");
        fs::create_directories(dir.path() / "tmp");
        const ScopedEnvironment tmp("TMPDIR", (dir.path() / "tmp").string());
        BatchOptions b =
            RecordsToJsonl(dir.path() / "out", {"A0001", "A0004", "E07509", "JS00001"});
        b.jobs = c.jobs;
        b.filter = "0.05-150 Hz";
        const fs::path begun = dir.path() / "begun";
        b.render = [&](const BatchItem& item, std::ostream& notes) {
            std::ofstream(begun, std::ios::app) << item.name << "\n";
            PrivateFolder scratch(TemporaryRoot(), "qelprint-");
            std::ofstream(scratch.path() / "page") << item.name;
            if (item.name == "A0004") c.die();
            notes << "qelprint: note: printed by " << ::getpid() << "\n";
            PlaceOutput({scratch.path() / "page"}, item.output, b.type);
        };
        std::ostringstream out;
        testing::internal::CaptureStderr();
        const int code = RunBatch(b, out);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(code, kExitReportFailed);
        EXPECT_EQ(out.str(), "qelprint batch: 3 of 4 reports written to " + b.outDir.string() +
                                 "; failed: A0004 (" + c.ended + "); filter 0.05-150 Hz\n");
        EXPECT_NE(err.find(std::string("A0004: failed (its worker was ") + c.ended + ")"),
                  std::string::npos)
            << err;
        EXPECT_NE(err.find("E07509: qelprint: note: printed by "), std::string::npos) << err;
        for (const char* name : {"A0001", "E07509", "JS00001"})
            EXPECT_EQ(test::ReadFile(b.outDir / (std::string(name) + ".jsonl")), name);
        EXPECT_FALSE(fs::exists(b.outDir / "A0004.jsonl"));
        EXPECT_EQ(LinesOf(begun), 4u) << "each record begun once";
        EXPECT_TRUE(fs::is_empty(dir.path() / "tmp")) << "the dead worker's files are removed";
    }
}

// Workers last: at -j 2 four records are printed by two processes, whatever their order.
TEST(Batch, EachWorkerPrintsRecordAfterRecord) {
    qelprt::test::TempDir dir;
    BatchOptions b = RecordsToJsonl(dir.path() / "out", {"A0001", "A0004", "E07509", "JS00001"});
    b.jobs = 2;
    const fs::path pids = dir.path() / "pids";
    b.render = [&](const BatchItem& item, std::ostream&) {
        std::ofstream(pids, std::ios::app) << ::getpid() << "\n";
        test::WriteBytes(item.output, item.name);
    };
    fs::create_directories(b.outDir);
    std::ostringstream out;
    EXPECT_EQ(RunBatch(b, out), kExitOk);
    std::ifstream in(pids);
    std::set<std::string> distinct;
    std::size_t lines = 0;
    for (std::string pid; std::getline(in, pid); ++lines) {
        distinct.insert(pid);
        EXPECT_NE(pid, std::to_string(::getpid())) << "not printed in the batch's own process";
    }
    EXPECT_EQ(lines, 4u);
    EXPECT_LE(distinct.size(), 2u);
}

// A folder of recordings of any format, found by content: files no reader takes are passed by,
// and one recording kept in two formats gets a report per file, named with its extension.
TEST(Batch, TakesEveryFormatByContentAndKeepsTwoFilesOfOneNameApart) {
    qelprt::test::TempDir dir;
    std::vector<test::xmlfiles::MuseLead> muse;
    for (const char* id : {"I", "II"}) muse.push_back({id, {1, 2, 3, 4}, "4.88", "MICROVOLTS", ""});
    fs::create_directories(dir.path() / "in");
    dir.Write("in/a.xml", test::xmlfiles::Muse(muse));
    dir.Write("in/a.aecg", test::xmlfiles::Aecg({{"MDC_ECG_LEAD_I", "1 2 3"}}));
    dir.Write("in/b.xml", test::xmlfiles::Muse(muse));
    dir.Write("in/notes.txt", "not a recording\n");
    dir.Write("in/other.xml", "<?xml version=\"1.0\"?><html/>");
    const std::vector<BatchItem> items =
        FindRecords({dir.path() / "in"}, dir.path() / "out", *OutputTypeNamed("pdf"));
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].output, dir.path() / "out" / "a.aecg.pdf");
    EXPECT_EQ(items[1].output, dir.path() / "out" / "a.xml.pdf");
    EXPECT_EQ(items[2].output, dir.path() / "out" / "b.pdf");
    EXPECT_EQ(items[1].name, "a.xml");
    EXPECT_EQ(items[2].name, "b");
}

}  // namespace
}  // namespace qelprint
