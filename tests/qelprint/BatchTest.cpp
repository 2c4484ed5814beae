// The batch runner on the real recordings with a render that stands in for the report: where
// the reports go and what an interrupted batch leaves.
#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <sstream>

#include "Batch.h"
#include "Errors.h"
#include "qelprint/Helpers.h"
#include "support/TempDir.h"

namespace qelprint {
namespace {

namespace fs = std::filesystem;

TEST(Batch, CtrlCFinishesTheRecordBegunRemovesItsFilesAndSaysWhatWasDone) {
    qelprt::test::TempDir dir;
    struct sigaction before {};
    sigaction(SIGINT, nullptr, &before);

    BatchOptions b;
    for (const char* name : {"A0001", "A0004", "E07509"})
        b.inputs.push_back(test::EcgDir() / (std::string(name) + ".hea"));
    b.outDir = dir.path() / "out";
    b.type = *OutputTypeNamed("jsonl");
    b.jobs = 1;
    int rendered = 0;
    b.render = [&](const BatchItem& item, std::ostream&) {
        ++rendered;
        PrivateFolder scratch(dir.path() / "tmp", "qelprint-");
        std::raise(SIGINT);  // the user presses Ctrl-C while the first report is being made
        std::ofstream(scratch.path() / "page") << "half";
        PlaceOutput({scratch.path() / "page"}, item.output, b.type);
    };
    std::ostringstream out;
    EXPECT_EQ(RunBatch(b, out), kExitInterrupted);
    EXPECT_EQ(rendered, 1);
    EXPECT_EQ(out.str(), "qelprint batch: interrupted; 1 of 3 reports written to " +
                             b.outDir.string() + "; not begun: 2\n");
    EXPECT_TRUE(fs::exists(b.outDir / "A0001.jsonl"));
    EXPECT_TRUE(fs::is_empty(dir.path() / "tmp"));

    struct sigaction after {};
    sigaction(SIGINT, nullptr, &after);
    EXPECT_EQ(after.sa_handler, before.sa_handler) << "the handler is given back";
}

}  // namespace
}  // namespace qelprint
