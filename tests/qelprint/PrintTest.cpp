// qelprint --print end to end: a real recording through the printer model to the private print
// server of the CTest fixture qelprt_cupsd, whose cups-pdf queue turns the job into a PDF.
// Skipped with the reason where the server cannot run.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/Files.h"
#include "support/PrivateCups.h"
#include "support/Programs.h"
#include "support/TempDir.h"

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

}  // namespace
}  // namespace qelprt::test
