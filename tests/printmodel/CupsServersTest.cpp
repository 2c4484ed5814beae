// Reports of one process, each printed at a print server of its own: the fixture qelprt_cupsd
// starts two private servers whose queues have different names.
#include <cups/cups.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "DocumentTestSupport.h"
#include "printmodel/CupsPrintModel.h"
#include "support/PrivateCups.h"
#include "support/TempDir.h"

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

}  // namespace
}  // namespace qelprt::test
