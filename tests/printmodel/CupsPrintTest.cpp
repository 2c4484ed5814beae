// The printer model end to end, against a private cupsd with a cups-pdf queue that the CTest
// fixture qelprt_cupsd starts and stops (tests/printmodel/cups/start-cupsd.sh). Without the
// fixture (or where the server cannot run) the tests that need it are skipped with the reason.
#include <cups/cups.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <tuple>

#include "DocumentTestSupport.h"
#include "printmodel/CupsPrintModel.h"
#include "qelprt/error.hpp"
#include "support/PrivateCups.h"
#include "support/SilentService.h"
#include "support/TempDir.h"

namespace qelprt::test {
namespace {

PrintSettings PrinterSettingsIn(const TempDir& dir, const std::string& printer) {
    PrintSettings settings = SettingsIn(dir);
    settings.Printer = printer;
    return settings;
}

void ComposeTwoPages(TPrintModel& m) {
    m.BeginDoc();
    m.SetFontSize(14);
    m.SetAlignment(2);
    m.TextOutMm(kReportTitle, 0, m.GetY());
    m.SetAlignment(0);
    m.PrintFooter(std::string(kPrintTime) + " 2026-12-22");
    m.SetLandscape(true);
    m.NewPage();
    m.DrawGrid(20, 25, 270, 157);
    m.EndDoc();
}

// Prints, expecting the printer error with exactly this message and no job.
void ExpectPrinterError(CupsPrintModel& model, const std::string& message) {
    try {
        model.Print();
        ADD_FAILURE() << "no error";
    } catch (const QelError& e) {
        EXPECT_EQ(e.code(), QELPRT_E_PRINTER);
        EXPECT_EQ(std::string(e.what()), message);
    }
    EXPECT_EQ(model.LastJob().id, 0);
}

class CupsPrinting : public testing::Test {
protected:
    void SetUp() override {
        std::string whyNot;
        server_ = FindServer(QEL_CUPSD_STATE, whyNot);
        if (!server_) GTEST_SKIP() << whyNot;
        serverSetting_.emplace(server_->socket);
    }

    // Prints two pages and checks that the queue's PDF of them appears.
    void PrintAndExpectOutput(const std::string& printer) {
        CupsPrintModel model(PrinterSettingsIn(dir_, printer));
        ComposeTwoPages(model);
        model.Print();
        const CupsJob& job = model.LastJob();
        EXPECT_GT(job.id, 0);
        EXPECT_EQ(job.destination, server_->queue);
        EXPECT_TRUE(model.OutputPaths().empty());
        EXPECT_TRUE(FilesUnder(dir_.path()).empty());  // printing writes no file of ours

        const JobEnd end = WaitForJob(*server_, job.id);
        ASSERT_EQ(end.state, IPP_JSTATE_COMPLETED)
            << "job " << job.id << " did not complete within 20 s (logs: " << QEL_CUPSD_STATE
            << "/log after the fixture's cleanup)";
        ASSERT_FALSE(end.file.empty()) << "cups-pdf wrote nothing for job " << job.id;
        // Ghostscript re-makes the document; its pages prove the print path.
        const std::string info = ToolOutput({"pdfinfo", end.file.string()});
        EXPECT_NE(info.find("Pages:           2\n"), std::string::npos) << info;
    }

    TempDir dir_;
    std::optional<PrivateServer> server_;
    std::optional<ServerSetting> serverSetting_;
};

TEST_F(CupsPrinting, PrintsTheDocumentToTheNamedQueue) { PrintAndExpectOutput(server_->queue); }

TEST_F(CupsPrinting, EmptyPrinterSettingPrintsToTheDefaultDestination) {
    ScopedEnv lpdest("LPDEST", nullptr);
    ScopedEnv printer("PRINTER", nullptr);
    PrintAndExpectOutput("");
}

TEST_F(CupsPrinting, UnknownPrinterIsNoPrinter) {
    CupsPrintModel model(PrinterSettingsIn(dir_, "qelprt-no-such-queue"));
    ComposeTwoPages(model);
    ExpectPrinterError(model, "no printer: the print service at " + server_->socket +
                                  " has no printer qelprt-no-such-queue");
}

// No server: a socket path where none exists, a socket nobody accepts on, a closed port.
TEST(CupsService, NotRunningIsAClearPrinterError) {
    TempDir dir;
    const std::string missing = (dir.path() / "missing.sock").string();
    const std::string deaf = (dir.path() / "deaf.sock").string();
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    deaf.copy(address.sun_path, sizeof address.sun_path - 1);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);  // no listen
    struct Case {
        std::string server;
        std::string reason;
    };
    const Case cases[] = {{missing, "No such file or directory"},
                          {deaf, "Connection refused"},
                          {"127.0.0.1:1", "Connection refused"}};
    for (const Case& c : cases) {
        ServerSetting setting(c.server);
        CupsPrintModel model(PrinterSettingsIn(dir, "qelprt-pdf"));
        ComposeTwoPages(model);
        try {
            model.Print();
            ADD_FAILURE() << "no error for " << c.server;
        } catch (const QelError& e) {
            EXPECT_EQ(e.code(), QELPRT_E_PRINTER);
            EXPECT_EQ(std::string(e.what()),
                      "the print service is not running (cannot connect to " + c.server + ": " +
                          c.reason + ")");
        }
    }
    close(fd);
    // No document was written anywhere (the test's socket is no regular file).
    EXPECT_TRUE(FilesUnder(dir.path()).empty());
}

// A service that takes the connection and never answers: a socket nobody reads, and the private
// cupsd stopped with SIGSTOP. Every request waits the timeout at most, and the error says the
// service does not answer, whether the printer is named or the default.
enum class Frozen { kSilentSocket, kStoppedCupsd };

class FrozenService : public testing::TestWithParam<std::tuple<Frozen, const char*>> {};

// Stops a process for the object's life.
class Stopped {
public:
    explicit Stopped(pid_t pid) : pid_(pid) { kill(pid_, SIGSTOP); }
    ~Stopped() { kill(pid_, SIGCONT); }
    Stopped(const Stopped&) = delete;
    Stopped& operator=(const Stopped&) = delete;

private:
    pid_t pid_;
};

TEST_P(FrozenService, IsReportedAsNotAnsweringWithinTheTimeout) {
    const auto [kind, printer] = GetParam();
    TempDir dir;
    std::optional<SilentService> silent;
    std::optional<Stopped> stopped;
    std::string server;
    if (kind == Frozen::kSilentSocket) {
        silent.emplace(dir.path() / "silent.sock");
        server = silent->path();
    } else {
        std::string whyNot;
        const std::optional<PrivateServer> running = FindServer(QEL_CUPSD_STATE, whyNot);
        if (!running) GTEST_SKIP() << whyNot;
        const fs::path run = FirstLine(fs::path(QEL_CUPSD_STATE) / "run");
        const pid_t pid = static_cast<pid_t>(std::stol(FirstLine(run / "pid")));
        ASSERT_GT(pid, 1);
        server = running->socket;
        stopped.emplace(pid);
    }
    ServerSetting setting(server);
    PrintSettings settings = PrinterSettingsIn(dir, printer);
    settings.PrintServiceTimeout = 1;
    CupsPrintModel model(settings);
    ComposeTwoPages(model);
    ExpectPrinterError(model, "the print service at " + server +
                                  " does not answer (no reply within 1 s; the "
                                  "PrintServiceTimeout setting)");
}

INSTANTIATE_TEST_SUITE_P(
    CupsService, FrozenService,
    testing::Combine(testing::Values(Frozen::kSilentSocket, Frozen::kStoppedCupsd),
                     testing::Values("", "qelprt-pdf")),
    [](const auto& info) {
        return std::string(std::get<0>(info.param) == Frozen::kSilentSocket ? "SilentSocket"
                                                                            : "StoppedCupsd") +
               (*std::get<1>(info.param) == '\0' ? "DefaultPrinter" : "NamedPrinter");
    });

}  // namespace
}  // namespace qelprt::test
