// Paths registered for removal on an ending signal, in a child process that the signal ends: a
// copy being written beside the output, a folder with files, and one released before.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "SignalCleanup.h"
#include "ecg/Helpers.h"
#include "support/TempDir.h"

namespace qelprint {
using namespace qelecg;
namespace {

namespace fs = std::filesystem;

class EndingSignal : public ::testing::TestWithParam<int> {};

TEST_P(EndingSignal, RemovesWhatIsRegisteredAndEndsTheProgramByIt) {
    qelprt::test::TempDir dir;
    const fs::path copy = dir.path() / ".report.pdf.qelprint-abc123";
    const fs::path folder = dir.path() / "qelprint-def456";
    const fs::path released = dir.path() / "report.pdf";
    fs::create_directory(folder);
    for (const char* name : {"page-001.png", "page-002.png", ".staged"})
        test::WriteBytes(folder / name, "patient data");
    // A batch's scratch: a folder a worker, with the worker's private folder in it.
    fs::create_directories(folder / "0" / "qelprint-ghi789");
    test::WriteBytes(folder / "0" / "qelprint-ghi789" / "page-001.png", "patient data");
    fs::create_directory_symlink(dir.path(), folder / "0" / "up");
    test::WriteBytes(copy, "patient data");
    test::WriteBytes(released, "the finished report");
    const fs::path workerPid = dir.path() / "worker";

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        RemoveRegisteredPathsOnSignal();
        // A worker, which ends when asked to and not before.
        const pid_t worker = fork();
        if (worker == 0) {
            PrepareWorkerSignals(getppid());
            for (;;) pause();
        }
        test::WriteBytes(workerPid, std::to_string(worker));
        EndedOnSignal ended(worker);
        RemovedOnSignal a(copy, RemovedOnSignal::kFile);
        RemovedOnSignal b(folder, RemovedOnSignal::kFolder);
        RemovedOnSignal c(released, RemovedOnSignal::kFile);
        c.Release();
        raise(GetParam());
        _exit(0);  // not reached: the signal ends the child
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), GetParam());
    EXPECT_FALSE(fs::exists(copy));
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_TRUE(fs::exists(released)) << "released before the signal";
    EXPECT_TRUE(fs::exists(dir.path())) << "a link in the folder is not followed";
    const pid_t worker = static_cast<pid_t>(std::stol(test::ReadFile(workerPid)));
    EXPECT_NE(kill(worker, 0), 0) << "ended and waited for before the program ended";
}

// A signal while a page set is being swapped waits for the swap, then ends the program.
TEST_P(EndingSignal, WaitsWhileDeferred) {
    qelprt::test::TempDir dir;
    const fs::path finished = dir.path() / "swapped";
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        RemoveRegisteredPathsOnSignal();
        {
            const SignalsDeferred deferred;
            raise(GetParam());
            test::WriteBytes(finished, "the step was finished");
        }
        _exit(0);  // not reached
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), GetParam());
    EXPECT_TRUE(fs::exists(finished));
}

INSTANTIATE_TEST_SUITE_P(SignalCleanup, EndingSignal, ::testing::Values(SIGTERM, SIGHUP, SIGINT),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

}  // namespace
}  // namespace qelprint
