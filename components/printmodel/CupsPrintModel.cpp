#include "printmodel/CupsPrintModel.h"

#include <cups/cups.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <utility>

#include "qelprt/error.hpp"

namespace qelprt {
namespace {

constexpr int kProbeTimeoutMs = 2000;
constexpr std::size_t kChunkBytes = 64 * 1024;

struct HttpCloser {
    void operator()(http_t* http) const noexcept { httpClose(http); }
};
using HttpHandle = std::unique_ptr<http_t, HttpCloser>;

struct DestFreer {
    void operator()(cups_dest_t* dest) const noexcept { cupsFreeDests(1, dest); }
};
using DestHandle = std::unique_ptr<cups_dest_t, DestFreer>;

std::string LastCupsError() {
    const char* text = cupsLastErrorString();
    return text != nullptr && *text != '\0' ? text : "no reason given";
}

// A domain socket is named by its path, anything else by host and port.
std::string ServerName(const std::string& host, int port) {
    return !host.empty() && host.front() == '/' ? host : host + ":" + std::to_string(port);
}

class Socket {
public:
    explicit Socket(int fd) : fd_(fd) {}
    ~Socket() {
        if (fd_ >= 0) close(fd_);
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

struct AddrInfoFreer {
    void operator()(addrinfo* list) const noexcept { freeaddrinfo(list); }
};

// 0 when a connection can be made, else the error.
int ConnectOnce(int family, const sockaddr* address, socklen_t length) {
    const Socket fd(socket(family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (fd.get() < 0) return errno;
    if (connect(fd.get(), address, length) == 0) return 0;
    if (errno != EINPROGRESS) return errno;
    pollfd wait{fd.get(), POLLOUT, 0};
    const int ready = poll(&wait, 1, kProbeTimeoutMs);
    if (ready <= 0) return ready == 0 ? ETIMEDOUT : errno;
    int error = 0;
    socklen_t size = sizeof error;
    if (getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &error, &size) != 0) return errno;
    return error;
}

// Why the service cannot be reached. libcups reports every failed connection as "Host is
// down", which names neither a missing socket nor a refused port; a connection of our own
// tells the real cause.
std::string UnreachableBecause(const std::string& host, int port, const std::string& cupsSays) {
    int error = 0;
    if (!host.empty() && host.front() == '/') {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (host.size() >= sizeof address.sun_path) return "the socket's name is too long";
        host.copy(address.sun_path, host.size());
        error = ConnectOnce(AF_UNIX, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    } else {
        addrinfo hints{};
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        const int status = getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
        if (status != 0) return gai_strerror(status);
        const std::unique_ptr<addrinfo, AddrInfoFreer> list(found);
        for (const addrinfo* at = list.get(); at != nullptr; at = at->ai_next) {
            error = ConnectOnce(at->ai_family, at->ai_addr, at->ai_addrlen);
            if (error == 0) break;
        }
    }
    return error != 0 ? std::strerror(error) : cupsSays;
}

[[noreturn]] void NotRunning(const std::string& server, const std::string& reason) {
    throw QelError(QELPRT_E_PRINTER, "the print service is not running (cannot connect to " +
                                         server + ": " + reason + ")");
}

// The service a job goes to: as libcups is given it, and as messages name it.
struct Service {
    std::string host;
    int port = 0;
    std::string name;
};

HttpHandle Connect(Service& service, int timeoutMs) {
    // cupsServer's text lives in libcups's per-thread state; keep a copy.
    const char* host = cupsServer();
    service.host = host != nullptr ? host : "";
    service.port = ippPort();
    service.name = ServerName(service.host, service.port);
    HttpHandle http(httpConnect2(service.host.c_str(), service.port, nullptr, AF_UNSPEC,
                                 cupsEncryption(), 1, timeoutMs, nullptr));
    if (!http)
        NotRunning(service.name, UnreachableBecause(service.host, service.port, LastCupsError()));
    return http;
}

DestHandle FindDestination(http_t* http, const std::string& server, const std::string& printer) {
    std::string name = printer;
    std::string instance;
    if (const std::size_t slash = printer.find('/'); slash != std::string::npos) {
        name = printer.substr(0, slash);
        instance = printer.substr(slash + 1);
    }
    DestHandle dest(cupsGetNamedDest(http, name.empty() ? nullptr : name.c_str(),
                                     instance.empty() ? nullptr : instance.c_str()));
    if (dest) return dest;
    const ipp_status_t status = cupsLastError();
    if (status == IPP_STATUS_ERROR_SERVICE_UNAVAILABLE) NotRunning(server, LastCupsError());
    // Anything but "not found" is not an answer about the printer.
    if (status != IPP_STATUS_ERROR_NOT_FOUND && status > IPP_STATUS_OK_CONFLICTING)
        throw QelError(QELPRT_E_PRINTER,
                       "the print service at " + server + " cannot look up the printer " +
                           (name.empty() ? "(default)" : printer) + ": " + LastCupsError());
    if (name.empty())
        throw QelError(QELPRT_E_PRINTER, "no printer: the print service at " + server +
                                             " has no default printer and the Printer setting "
                                             "names none");
    throw QelError(QELPRT_E_PRINTER,
                   "no printer: the print service at " + server + " has no printer " + printer);
}

// Watches the requests on a connection: each waits at most the timeout for the service, and a
// request that timed out is told from one the service refused. libcups reports a request that
// got no answer as the service's refusal ("No default destination", "not found"), which points
// at the wrong problem.
class AnswerWatch {
public:
    AnswerWatch(http_t* http, int timeoutSeconds) : seconds_(timeoutSeconds) {
        httpSetTimeout(http, timeoutSeconds, &AnswerWatch::OnTimeout, this);
    }
    bool TimedOut() const { return timedOut_; }
    // Throws "the print service ... does not answer" when a request timed out.
    void ThrowIfNoAnswer(const std::string& server) const {
        if (timedOut_)
            throw QelError(QELPRT_E_PRINTER,
                           "the print service at " + server + " does not answer (no reply within " +
                               std::to_string(seconds_) + " s; the PrintServiceTimeout setting)");
    }

private:
    static int OnTimeout(http_t*, void* self) {
        static_cast<AnswerWatch*>(self)->timedOut_ = true;
        return 0;  // give up the request
    }
    int seconds_;
    bool timedOut_ = false;
};

// Cancels the job unless it was submitted completely, or the service stopped answering.
class PendingJob {
public:
    PendingJob(http_t* http, const char* destination, int id, const AnswerWatch& answer)
        : http_(http), destination_(destination), id_(id), answer_(answer) {}
    ~PendingJob() {
        if (id_ > 0 && !answer_.TimedOut()) cupsCancelJob2(http_, destination_, id_, 0);
    }
    PendingJob(const PendingJob&) = delete;
    PendingJob& operator=(const PendingJob&) = delete;
    void Submitted() { id_ = 0; }

private:
    http_t* http_;
    const char* destination_;
    int id_;
    const AnswerWatch& answer_;
};

// A job that failed once it was begun: the service gone (the connection broken, or nothing
// listening any more) is told from a printer that refused the job.
[[noreturn]] void JobFailed(http_t* http, const Service& service, const char* destination) {
    const std::string reason = LastCupsError();
    const int broken = httpError(http);
    const std::string gone = UnreachableBecause(service.host, service.port, "");
    if (!gone.empty() || broken != 0 || cupsLastError() == IPP_STATUS_ERROR_SERVICE_UNAVAILABLE)
        throw QelError(QELPRT_E_PRINTER, "the print service at " + service.name +
                                             " went away during the job for " + destination + " (" +
                                             (!gone.empty() ? "it takes no connection now: " + gone
                                              : broken != 0 ? std::string(std::strerror(broken))
                                                            : reason) +
                                             "); nothing was printed");
    throw QelError(QELPRT_E_PRINTER,
                   std::string("the printer ") + destination + " refused the job: " + reason);
}

// libcups keeps its server per thread, and once looked up never looks again: the server of one
// job is set for the calling thread and forgotten after it.
class ThreadServer {
public:
    explicit ThreadServer(const std::string& server) {
        cupsSetServer(server.empty() ? nullptr : server.c_str());
    }
    ~ThreadServer() { cupsSetServer(nullptr); }
    ThreadServer(const ThreadServer&) = delete;
    ThreadServer& operator=(const ThreadServer&) = delete;
};

// Asks the service a question that needs no printer, on the watched connection: a service that
// does not answer is found here. libcups looks a named printer up again on a connection of its
// own, without this connection's timeout, when its first look-up gets no answer.
void ExpectAnAnswer(http_t* http, const std::string& server, const AnswerWatch& answer) {
    ipp_t* request = ippNewRequest(IPP_OP_CUPS_GET_DEFAULT);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr,
                 "printer-name");
    ippDelete(cupsDoRequest(http, request, "/"));  // takes the request; "none" is an answer too
    answer.ThrowIfNoAnswer(server);
}

// The job on a connected service.
CupsJob SubmitOn(http_t* http, const Service& service, const AnswerWatch& answer,
                 std::string_view pdf, const std::string& printer, const std::string& title) {
    ExpectAnAnswer(http, service.name, answer);
    DestHandle dest = FindDestination(http, service.name, printer);
    const char* destination = dest->name;

    const int id =
        cupsCreateJob(http, destination, title.c_str(), dest->num_options, dest->options);
    if (id <= 0) JobFailed(http, service, destination);
    PendingJob pending(http, destination, id, answer);

    if (cupsStartDocument(http, destination, id, title.c_str(), CUPS_FORMAT_PDF, 1) !=
        HTTP_STATUS_CONTINUE)
        JobFailed(http, service, destination);
    bool written = true;
    for (std::size_t at = 0; at < pdf.size() && written; at += kChunkBytes) {
        const std::string_view chunk = pdf.substr(at, kChunkBytes);
        written = cupsWriteRequestData(http, chunk.data(), chunk.size()) == HTTP_STATUS_CONTINUE;
    }
    // Read the service's answer in any case: it tells why a write failed.
    const ipp_status_t status = cupsFinishDocument(http, destination);
    // A connection that broke on the last write can leave an earlier request's "ok" as the
    // status: the broken connection is the answer then.
    if (!written || status > IPP_STATUS_OK_CONFLICTING || httpError(http) != 0)
        JobFailed(http, service, destination);
    pending.Submitted();
    return {destination, id};
}

}  // namespace

CupsJob SubmitPdfToCups(std::string_view pdf, const std::string& printer, const std::string& title,
                        const std::string& printServer, int timeoutSeconds) {
    const ThreadServer thisJob(printServer);
    Service service;
    HttpHandle http = Connect(service, timeoutSeconds * 1000);
    AnswerWatch answer(http.get(), timeoutSeconds);
    try {
        return SubmitOn(http.get(), service, answer, pdf, printer, title);
    } catch (const QelError&) {
        answer.ThrowIfNoAnswer(service.name);
        throw;
    }
}

CupsPrintModel::CupsPrintModel(PrintSettings settings, std::shared_ptr<const FontLibrary> fonts)
    : CairoDocumentModel(DocumentFormat::Pdf, std::move(settings), std::move(fonts)) {}

void CupsPrintModel::Print() {
    const std::vector<std::string>& files = FinishedFiles("Print");
    job_ = SubmitPdfToCups(files.front(), Settings().Printer, std::string(kCupsJobTitle),
                           Settings().Server, Settings().PrintServiceTimeout);
}

}  // namespace qelprt
