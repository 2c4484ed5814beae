// qelprint --print end to end: a real recording through the printer model to the private print
// server of the CTest fixture qelprt_cupsd, whose cups-pdf queue turns the job into a PDF.
// Skipped with the reason where the server cannot run.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/Files.h"
#include "support/PrivateCups.h"
#include "support/Programs.h"
#include "support/TempDir.h"
#include "support/VanishingService.h"

namespace qelprt::test {
namespace {

TEST(QelprintPrinting, ARecordGoesToTheQueueAsOneJobOfItsSixPages) {
    std::string whyNot;
    const auto server = FindServer(QEL_CUPSD_STATE, whyNot);
    if (!server) GTEST_SKIP() << whyNot;
    TempDir dir;
    const ScopedEnv cups("CUPS_SERVER", server->socket.c_str());
    const ScopedEnv settings("QELPRT_CONFIG_DIR", (dir.path() / "no-settings").c_str());
    const ScopedEnv temporary("TMPDIR", dir.path().c_str());
    const std::vector<fs::path> before = FilesUnder(server->out);

    const std::string record = (fs::path(QEL_ECG_DIR) / "HR06002.hea").string();
    const ProgramResult r = RunProgram({QELPRINT_PROGRAM, record, "--print=" + server->queue});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out, "qelprint: sent the report of HR06002 to the printer " + server->queue +
                         " (filter 0.05-150 Hz)\n");
    EXPECT_TRUE(FilesUnder(dir.path()).empty()) << "printing leaves no file of its own";

    const fs::path document = AwaitNewDocument(server->out, before);
    ASSERT_FALSE(document.empty())
        << "the queue wrote no document within " << kJobTimeout.count() << " s";
    const std::string info = ToolOutput({"pdfinfo", document.string()});
    EXPECT_NE(info.find("Pages:           6\n"), std::string::npos) << info;
}

// The print service dying while the report is sent: qelprint says the service went away, not
// that the printer refused the job, and ends with exit status 4.
TEST(QelprintPrinting, AServiceThatDiesDuringTheJobIsSaidToHaveGoneAway) {
    std::string whyNot;
    const auto server = FindServer(QEL_CUPSD_STATE, whyNot);
    if (!server) GTEST_SKIP() << whyNot;
    TempDir dir;
    const int before = LastJobId(*server);
    std::optional<VanishingService> dying;
    dying.emplace(dir.path() / "dying.sock", server->socket);
    const ScopedEnv cups("CUPS_SERVER", dying->path().c_str());
    const ScopedEnv settings("QELPRT_CONFIG_DIR", (dir.path() / "no-settings").c_str());
    const ScopedEnv temporary("TMPDIR", dir.path().c_str());

    const std::string record = (fs::path(QEL_ECG_DIR) / "HR06002.hea").string();
    // Its standard error, where the message goes, with its standard output.
    const ProgramResult r = RunProgram({"sh", "-c", "exec \"$0\" \"$@\" 2>&1", QELPRINT_PROGRAM,
                                        record, "--print=" + server->queue});
    EXPECT_EQ(r.status, 4) << r.out;
    EXPECT_NE(r.out.find("the print service at " + dying->path() +
                         " went away during the job for " + server->queue),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find("refused"), std::string::npos) << r.out;
    EXPECT_TRUE(dying->vanished());
    dying.reset();
    CancelJobsAfter(*server, before);
    EXPECT_TRUE(AwaitIdle(*server));
}

}  // namespace
}  // namespace qelprt::test
