// The printer model end to end, against a private cupsd with a cups-pdf queue that the CTest
// fixture qelprt_cupsd starts and stops (tests/printmodel/cups/start-cupsd.sh). Without the
// fixture (or where the server cannot run) the tests that need it are skipped with the reason.
#include <cups/cups.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "DocumentTestSupport.h"
#include "printmodel/CupsPrintModel.h"
#include "qelprt/error.hpp"
#include "support/TempDir.h"

namespace qelprt::test {
namespace {

constexpr auto kJobTimeout = std::chrono::seconds(20);

std::string FirstLine(const fs::path& file) {
    std::string line;
    std::ifstream in(file);
    std::getline(in, line);
    return line;
}

struct PrivateServer {
    std::string socket;
    std::string queue;
    fs::path out;
};

// The server the fixture started, or why there is none.
std::optional<PrivateServer> FindServer(std::string& whyNot) {
    const fs::path state = QEL_CUPSD_STATE;
    if (fs::exists(state / "skip")) {
        whyNot = "the private print server cannot run here: " + FirstLine(state / "skip");
        return std::nullopt;
    }
    if (!fs::exists(state / "server")) {
        whyNot =
            "the private print server is not running: run these tests through ctest, "
            "whose fixture qelprt_cupsd starts it";
        return std::nullopt;
    }
    return PrivateServer{FirstLine(state / "server"), FirstLine(state / "queue"),
                         FirstLine(state / "out")};
}

// libcups keeps the server it read from CUPS_SERVER per thread; forget it when it changes.
class ServerSetting {
public:
    explicit ServerSetting(const std::string& server) : env_("CUPS_SERVER", server.c_str()) {
        cupsSetServer(nullptr);
    }
    ~ServerSetting() { cupsSetServer(nullptr); }

private:
    ScopedEnv env_;
};

PrintSettings SettingsIn(const TempDir& dir, const std::string& printer) {
    PrintSettings settings;
    settings.Printer = printer;
    settings.Output = (dir.path() / "out/report-{unique}.{ext}").string();
    settings.PreviewOutput = (dir.path() / "preview/preview-{unique}.{ext}").string();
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

struct JobEnd {
    ipp_jstate_t state = IPP_JSTATE_PENDING;
    fs::path file;  // what cups-pdf wrote for the job
};

// Waits (boundedly) until the job has ended and, when it completed, until cups-pdf's file for
// it is there: cups-pdf names it "...job_<id>.pdf" and fills it through Ghostscript.
JobEnd WaitForJob(const PrivateServer& server, int id) {
    JobEnd end;
    const std::string suffix = "job_" + std::to_string(id) + ".pdf";
    const auto deadline = std::chrono::steady_clock::now() + kJobTimeout;
    while (std::chrono::steady_clock::now() < deadline) {
        if (http_t* http = httpConnect2(server.socket.c_str(), ippPort(), nullptr, AF_UNSPEC,
                                        HTTP_ENCRYPTION_NEVER, 1, 5000, nullptr)) {
            cups_job_t* jobs = nullptr;
            const int count =
                cupsGetJobs2(http, &jobs, server.queue.c_str(), 0, CUPS_WHICHJOBS_ALL);
            for (int i = 0; i < count; ++i)
                if (jobs[i].id == id) end.state = jobs[i].state;
            cupsFreeJobs(count, jobs);
            httpClose(http);
        }
        if (end.state >= IPP_JSTATE_STOPPED && end.state != IPP_JSTATE_COMPLETED) return end;
        if (end.state == IPP_JSTATE_COMPLETED) {
            for (const fs::path& file : FilesIn(server.out)) {
                const std::string name = file.filename().string();
                if (name.size() >= suffix.size() &&
                    name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0 &&
                    fs::file_size(file) > 0) {
                    end.file = file;
                    return end;
                }
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return end;
}

class CupsPrinting : public testing::Test {
protected:
    void SetUp() override {
        std::string whyNot;
        server_ = FindServer(whyNot);
        if (!server_) GTEST_SKIP() << whyNot;
        serverSetting_.emplace(server_->socket);
    }

    // Prints two pages and checks that the queue's PDF of them appears.
    void PrintAndExpectOutput(const std::string& printer) {
        CupsPrintModel model(SettingsIn(dir_, printer));
        ComposeTwoPages(model);
        model.Print();
        const CupsJob& job = model.LastJob();
        EXPECT_GT(job.id, 0);
        EXPECT_EQ(job.destination, server_->queue);
        EXPECT_TRUE(model.OutputPaths().empty());
        EXPECT_TRUE(FilesIn(dir_.path()).empty());  // printing writes no file of ours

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
    CupsPrintModel model(SettingsIn(dir_, "qelprt-no-such-queue"));
    ComposeTwoPages(model);
    try {
        model.Print();
        ADD_FAILURE() << "no error";
    } catch (const QelError& e) {
        EXPECT_EQ(e.code(), QELPRT_E_PRINTER);
        EXPECT_EQ(std::string(e.what()), "no printer: the print service at " + server_->socket +
                                             " has no printer qelprt-no-such-queue");
    }
    EXPECT_EQ(model.LastJob().id, 0);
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
        CupsPrintModel model(SettingsIn(dir, "qelprt-pdf"));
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
    // Only the socket of the test: no document was written anywhere.
    EXPECT_EQ(FilesIn(dir.path()), std::vector<fs::path>{deaf});
}

}  // namespace
}  // namespace qelprt::test
