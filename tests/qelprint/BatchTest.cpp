// The batch runner on the real recordings with a render that stands in for the report, run in
// the batch's worker processes: where the reports go, what an interrupted batch leaves and
// what a worker that dies costs.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "Batch.h"
#include "SignalCleanup.h"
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
            if (item.name == "A0004") {
                // As a copy to another file system does, cut off half-way.
                test::WriteBytes(item.output.parent_path() /
                                     ("." + item.output.filename().string() + ".qelprint-Ab12Cd"),
                                 "half a copy");
                c.die();
            }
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
        std::set<std::string> inOutDir;
        for (const auto& e : fs::directory_iterator(b.outDir)) inOutDir.insert(e.path().filename());
        EXPECT_EQ(inOutDir, (std::set<std::string>{"A0001.jsonl", "E07509.jsonl", "JS00001.jsonl"}))
            << "the dead worker's partial copy is removed";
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

// Links inside OUTDIR and among the inputs: a linked folder of OUTDIR is never written through
// (its record fails, naming the link), a record kept in a real folder lands there, a linked
// record file is taken by its link's name, and the links passed by are summed up in one line.
TEST(Batch, NoReportLandsOutsideOutdirAndSkippedLinksAreSaid) {
    qelprt::test::TempDir dir;
    std::vector<test::xmlfiles::MuseLead> muse;
    for (const char* id : {"I", "II"}) muse.push_back({id, {1, 2, 3, 4}, "4.88", "MICROVOLTS", ""});
    for (const char* folder : {"in/ward", "in/bed", "elsewhere"})
        fs::create_directories(dir.path() / folder);
    for (const char* name : {"in/ward/a.xml", "in/bed/c.xml", "in/b.xml", "elsewhere/d.xml"})
        dir.Write(name, test::xmlfiles::Muse(muse));
    const fs::path in = dir.path() / "in", out = dir.path() / "out";
    fs::create_directories(out / "bed");
    fs::create_directory(dir.path() / "victim");
    dir.Write("victim/a.jsonl", "another patient's report");
    fs::create_directory_symlink("../victim", out / "ward");
    fs::create_directory_symlink("../elsewhere", in / "linked");
    fs::create_symlink("b.xml", in / "same.xml");
    fs::create_symlink("loop", in / "loop");
    for (int i = 0; i < 7; ++i) fs::create_symlink("nowhere", in / ("gone" + std::to_string(i)));

    std::vector<SkippedLink> skipped;
    const std::vector<BatchItem> items =
        FindRecords({in}, out, *OutputTypeNamed("jsonl"), &skipped);
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[3].name, "ward/a");
    EXPECT_EQ(skipped.size(), 9u);
    const std::string note = SkippedLinksNote(skipped);
    EXPECT_EQ(note.substr(0, note.find(": 7 dangling links: ")),
              "qelprint batch: note: skipped 9 links (links to folders are not followed)");
    EXPECT_NE(note.find(" and 2 more; 1 link loop: " + (in / "loop").string() +
                        "; 1 linked folder: " + (in / "linked").string()),
              std::string::npos)
        << note;

    BatchOptions b;
    b.inputs = {in};
    b.outDir = out;
    b.type = *OutputTypeNamed("jsonl");
    b.render = [&](const BatchItem& item, std::ostream&) {
        PrivateFolder scratch(TemporaryRoot(), "qelprint-");
        std::ofstream(scratch.path() / "page") << item.name;
        PlaceOutput({scratch.path() / "page"}, item.output, b.type);
    };
    std::ostringstream summary;
    testing::internal::CaptureStderr();
    EXPECT_EQ(RunBatch(b, summary), kExitReportFailed);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(summary.str(),
              "qelprint batch: 3 of 4 reports written to " + out.string() + "; failed: ward/a\n");
    EXPECT_NE(err.find(note + "\n"), std::string::npos) << err;
    EXPECT_NE(
        err.find("ward/a: qelprint: error: " + (out / "ward").string() +
                 " is a link: reports are written only into real folders inside " + out.string()),
        std::string::npos)
        << err;
    EXPECT_EQ(test::ReadFile(dir.path() / "victim" / "a.jsonl"), "another patient's report");
    EXPECT_EQ(fs::directory_iterator(dir.path() / "victim")->path().filename(), "a.jsonl");
    EXPECT_EQ(test::ReadFile(out / "bed" / "c.jsonl"), "bed/c");
    EXPECT_EQ(test::ReadFile(out / "same.jsonl"), "same");

    // Again: every report there is replaced, and the summary says so.
    std::ostringstream again;
    testing::internal::CaptureStderr();
    RunBatch(b, again);
    testing::internal::GetCapturedStderr();
    EXPECT_NE(again.str().find("3 of 4 reports written to " + out.string() +
                               " (3 replacing earlier reports of their names)"),
              std::string::npos)
        << again.str();
}

// Whether a process has ended (a zombie, reaped by nobody in a container, counts as ended).
bool Ended(pid_t pid) {
    if (::kill(pid, 0) != 0) return true;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const auto close = line.rfind(')');
    return close == std::string::npos || line.substr(close + 2, 1) == "Z";
}

// Whatever ends the batch ends its workers: a second Ctrl-C or SIGTERM and a SIGHUP end them
// (waited for) and remove every folder, then the batch ends by that signal; after a SIGKILL,
// which the batch cannot catch, the kernel ends the workers and they remove their own files.
TEST(Batch, WhateverEndsTheBatchEndsItsWorkersAndRemovesTheirFiles) {
    const struct {
        int signal;
        int times;
        bool foldersGo;
    } cases[] = {{SIGINT, 2, true}, {SIGTERM, 2, true}, {SIGHUP, 1, true}, {SIGKILL, 1, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(sigabbrev_np(c.signal));
        qelprt::test::TempDir dir;
        const fs::path tmp = dir.path() / "tmp", worker = dir.path() / "worker",
                       wentOn = dir.path() / "went-on";
        fs::create_directories(tmp);
        const pid_t batch = ::fork();
        ASSERT_GE(batch, 0);
        if (batch == 0) {
            for (int s : {SIGINT, SIGTERM, SIGHUP}) ::signal(s, SIG_DFL);
            const ScopedEnvironment tmpdir("TMPDIR", tmp.string());
            RemoveRegisteredPathsOnSignal();
            BatchOptions b = RecordsToJsonl(dir.path() / "out", {"A0001", "A0004"});
            b.render = [&](const BatchItem& item, std::ostream&) {
                PrivateFolder scratch(TemporaryRoot(), "qelprint-");
                std::ofstream(scratch.path() / "page") << "patient data";
                std::ofstream(dir.path() / "worker.new") << ::getpid();
                fs::rename(dir.path() / "worker.new", worker);
                for (int k = 0; k < c.times; ++k) {
                    ::kill(::getppid(), c.signal);
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                }
                // A long report: a worker left running would write it.
                std::this_thread::sleep_for(std::chrono::seconds(3));
                test::WriteBytes(wentOn, item.name);
            };
            std::ostringstream out;
            RunBatch(b, out);
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(batch, &status, 0), batch);
        ASSERT_TRUE(WIFSIGNALED(status)) << "exit " << WEXITSTATUS(status);
        EXPECT_EQ(WTERMSIG(status), c.signal);
        ASSERT_TRUE(fs::exists(worker));
        const pid_t workerPid = static_cast<pid_t>(std::stol(test::ReadFile(worker)));
        if (c.signal == SIGKILL)
            for (int k = 0; k < 200 && !Ended(workerPid); ++k)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_TRUE(Ended(workerPid)) << "the worker goes with the batch";
        EXPECT_FALSE(fs::exists(wentOn));
        for (const auto& e : fs::recursive_directory_iterator(tmp))
            EXPECT_FALSE(e.is_regular_file()) << e.path() << ": patient data left";
        if (c.foldersGo) {
            EXPECT_TRUE(fs::is_empty(tmp));
        }
    }
}

}  // namespace
}  // namespace qelprint
