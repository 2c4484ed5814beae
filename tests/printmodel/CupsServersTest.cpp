// Reports of one process, each printed at a print server of its own: the fixture qelprt_cupsd
// starts two private servers whose queues have different names.
#include <cups/cups.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "DocumentTestSupport.h"
#include "printmodel/CupsPrintModel.h"
#include "qelprt/error.hpp"
#include "qelprt/qelprt.h"
#include "support/HostRecords.h"
#include "support/PrivateCups.h"
#include "support/TempDir.h"
#include "support/VanishingService.h"

namespace qelprt::test {
namespace {

class TwoServers : public testing::Test {
protected:
    void SetUp() override {
        std::string whyNot;
        first_ = FindServer(QEL_CUPSD_STATE, whyNot);
        if (first_) second_ = FindServer(QEL_CUPSD2_STATE, whyNot);
        if (!first_ || !second_) GTEST_SKIP() << whyNot;
        ASSERT_NE(first_->queue, second_->queue);
    }

    // One report on the printer model at the default destination; the job it submitted.
    CupsJob PrintReport(const std::string& server) {
        PrintSettings settings = SettingsIn(dir_);
        settings.Server = server;
        CupsPrintModel model(settings);
        model.BeginDoc();
        model.TextOutMm(kReportTitle, 10, 10);
        model.EndDoc();
        model.Print();
        return model.LastJob();
    }

    // The job went to that server, and the server completed it.
    static void ExpectJobAt(const PrivateServer& server, const CupsJob& job) {
        EXPECT_EQ(job.destination, server.queue);
        const JobEnd end = WaitForJob(server, job.id);
        EXPECT_EQ(end.state, IPP_JSTATE_COMPLETED) << server.socket << " job " << job.id;
    }

    TempDir dir_;
    std::optional<PrivateServer> first_, second_;
};

TEST_F(TwoServers, EachReportGoesToTheServerItsSettingNames) {
    ScopedEnv noEnvironment("CUPS_SERVER", nullptr);
    const CupsJob a = PrintReport(first_->socket);
    const CupsJob b = PrintReport(second_->socket);
    const CupsJob c = PrintReport(first_->socket);
    ExpectJobAt(*first_, a);
    ExpectJobAt(*second_, b);
    ExpectJobAt(*first_, c);
}

// Without a Server setting, the server CUPS_SERVER names when the report prints: libcups by
// itself would keep the first one it looked up in this thread.
TEST_F(TwoServers, WithoutTheSettingEachReportLooksUpCupsServerAfresh) {
    CupsJob a, b;
    {
        ScopedEnv env("CUPS_SERVER", first_->socket.c_str());
        a = PrintReport("");
    }
    {
        ScopedEnv env("CUPS_SERVER", second_->socket.c_str());
        b = PrintReport("");
    }
    ExpectJobAt(*first_, a);
    ExpectJobAt(*second_, b);
}

// Whole reports through QelPrintTaskOpt, the server given per call.
TEST_F(TwoServers, EachCallOfTheEntryPointNamesItsServer) {
    ScopedEnv noEnvironment("CUPS_SERVER", nullptr);
    ScopedEnv noSettings("QELPRT_CONFIG_DIR", (dir_.path() / "none").c_str());
    HostRecords records;
    records.ReportPages("4");
    records.info.PRINT_MODEL = 0;
    records.info.OUTPUT_MODE = 0;
    const int firstBefore = JobsAt(*first_), secondBefore = JobsAt(*second_);
    for (const PrivateServer* server : {&*second_, &*first_, &*second_}) {
        QelPrintOptions options{};
        options.Size = sizeof options;
        options.PrintServer = server->socket.c_str();
        options.Printer = server->queue.c_str();
        char message[512];
        ASSERT_EQ(QelPrintTaskOpt(&records.ecg, records.info, &options, message, sizeof message),
                  QELPRT_OK)
            << message;
        EXPECT_EQ(options.PathCount, 0);  // printed, no file written
    }
    EXPECT_EQ(JobsAt(*first_), firstBefore + 1);
    EXPECT_EQ(JobsAt(*second_), secondBefore + 2);
    // The jobs end before the queue goes to the next test, which looks for its own document.
    EXPECT_TRUE(AwaitIdle(*first_));
    EXPECT_TRUE(AwaitIdle(*second_));
}

// The service dying while the document is sent is said as such, not as the printer refusing
// the job; the job it had begun is not left to hold the queue.
TEST_F(TwoServers, AServiceThatDiesDuringTheJobIsSaidToHaveGoneAway) {
    ScopedEnv noEnvironment("CUPS_SERVER", nullptr);
    const int before = LastJobId(*first_);
    std::optional<VanishingService> dying;
    dying.emplace(dir_.path() / "dying.sock", first_->socket);
    PrintSettings settings = SettingsIn(dir_);
    settings.Server = dying->path();
    settings.Printer = first_->queue;
    CupsPrintModel model(settings);
    model.BeginDoc();
    model.TextOutMm(kReportTitle, 10, 10);
    model.EndDoc();
    try {
        model.Print();
        ADD_FAILURE() << "printed through a service that died";
    } catch (const QelError& e) {
        EXPECT_EQ(e.code(), QELPRT_E_PRINTER);
        const std::string message = e.what();
        EXPECT_EQ(message.rfind("the print service at " + dying->path() +
                                    " went away during the job for " + first_->queue +
                                    " (it takes no connection now: ",
                                0),
                  0u)
            << message;
        EXPECT_NE(message.find("); nothing was printed"), std::string::npos) << message;
        EXPECT_EQ(message.find("refused"), std::string::npos) << message;
    }
    EXPECT_TRUE(dying->vanished()) << "the service died during the document";
    EXPECT_EQ(model.LastJob().id, 0);
    dying.reset();
    CancelJobsAfter(*first_, before);
    EXPECT_TRUE(AwaitIdle(*first_));
}

}  // namespace
}  // namespace qelprt::test
