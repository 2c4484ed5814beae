// Reports of one process, each printed at a print server of its own: the fixture qelprt_cupsd
// starts two private servers whose queues have different names.
#include <cups/cups.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "DocumentTestSupport.h"
#include "printmodel/CupsPrintModel.h"
#include "qelprt/error.hpp"
#include "qelprt/qelprt.h"
#include "support/HostRecords.h"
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

// A print service that dies in the middle of a job: it passes everything between libcups and a
// private cupsd until the document's first bytes come, then closes every connection and its
// socket at once, as a service that crashed does.
class VanishingService {
public:
    VanishingService(const fs::path& socket, const std::string& upstream)
        : path_(socket.string()), upstream_(upstream) {
        listen_ = Bound(path_);
        if (listen_ < 0 || ::pipe(stop_) != 0)
            throw std::runtime_error("cannot listen on " + path_);
        thread_ = std::thread([this] { Run(); });
    }
    ~VanishingService() {
        ::close(stop_[1]);
        thread_.join();
        ::close(stop_[0]);
        Vanish();
    }
    VanishingService(const VanishingService&) = delete;
    VanishingService& operator=(const VanishingService&) = delete;
    const std::string& path() const { return path_; }
    bool vanished() const { return vanished_.load(); }

private:
    static sockaddr_un Address(const std::string& path) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        path.copy(address.sun_path, sizeof address.sun_path - 1);
        return address;
    }
    static int Bound(const std::string& path) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_un address = Address(path);
        if (fd < 0 ||
            ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(fd, 16) != 0)
            return -1;
        return fd;
    }
    int Upstream() const {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_un address = Address(upstream_);
        if (fd >= 0 &&
            ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            ::close(fd);
            return -1;
        }
        return fd;
    }
    void Vanish() {
        for (int fd : open_) ::close(fd);
        open_.clear();
        if (listen_ >= 0) {
            ::close(listen_);
            ::unlink(path_.c_str());
        }
        listen_ = -1;
    }
    // Connections in pairs: open_[2k] the client's, open_[2k + 1] cupsd's.
    void Run() {
        std::vector<char> buffer(1 << 16);
        for (;;) {
            std::vector<pollfd> watched{{stop_[0], POLLIN, 0}};
            if (listen_ >= 0) watched.push_back({listen_, POLLIN, 0});
            for (int fd : open_) watched.push_back({fd, POLLIN, 0});
            if (::poll(watched.data(), watched.size(), -1) < 0) return;
            if (watched[0].revents != 0) return;
            if (listen_ >= 0 && watched[1].revents != 0) {
                const int client = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
                const int server = Upstream();
                if (client >= 0 && server >= 0) {
                    open_.push_back(client);
                    open_.push_back(server);
                } else {
                    if (client >= 0) ::close(client);
                    if (server >= 0) ::close(server);
                }
            }
            const std::size_t first = listen_ >= 0 ? 2 : 1;
            for (std::size_t k = first; k < watched.size(); ++k) {
                if (watched[k].revents == 0) continue;
                const std::size_t at = k - first;
                const int from = open_[at], to = open_[at ^ 1];
                const ssize_t n = ::read(from, buffer.data(), buffer.size());
                if (n <= 0) {
                    ::close(from), ::close(to);
                    open_.erase(open_.begin() + static_cast<long>(at & ~std::size_t{1}),
                                open_.begin() + static_cast<long>((at & ~std::size_t{1}) + 2));
                    break;  // the list changed: poll again
                }
                if (at % 2 == 0 &&
                    std::string_view(buffer.data(), static_cast<std::size_t>(n)).find("%PDF") !=
                        std::string_view::npos) {
                    Vanish();
                    vanished_.store(true);
                    break;
                }
                if (::send(to, buffer.data(), static_cast<std::size_t>(n), MSG_NOSIGNAL) != n) {
                    Vanish();
                    break;
                }
            }
        }
    }

    std::string path_, upstream_;
    int listen_ = -1;
    int stop_[2] = {-1, -1};
    std::vector<int> open_;
    std::atomic<bool> vanished_{false};
    std::thread thread_;
};

// The highest job number the server has given.
int LastJobId(const PrivateServer& server) {
    http_t* http = httpConnect2(server.socket.c_str(), ippPort(), nullptr, AF_UNSPEC,
                                HTTP_ENCRYPTION_NEVER, 1, 5000, nullptr);
    if (http == nullptr) return 0;
    cups_job_t* jobs = nullptr;
    const int count = cupsGetJobs2(http, &jobs, server.queue.c_str(), 0, CUPS_WHICHJOBS_ALL);
    int last = 0;
    for (int i = 0; i < count; ++i) last = std::max(last, jobs[i].id);
    cupsFreeJobs(count, jobs);
    httpClose(http);
    return last;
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
    // The job begun through the service that died: cancelled, so the queue is free again.
    if (http_t* http = httpConnect2(first_->socket.c_str(), ippPort(), nullptr, AF_UNSPEC,
                                    HTTP_ENCRYPTION_NEVER, 1, 5000, nullptr)) {
        for (int id = before + 1; id <= LastJobId(*first_); ++id)
            cupsCancelJob2(http, first_->queue.c_str(), id, 0);
        httpClose(http);
    }
    EXPECT_TRUE(AwaitIdle(*first_));
}

}  // namespace
}  // namespace qelprt::test
