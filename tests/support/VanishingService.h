// A print service that dies in the middle of a job, in front of a private cupsd.
#pragma once

#include <cups/cups.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "support/PrivateCups.h"

namespace qelprt::test {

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
    // The socket first: a client that sees its connection break finds nothing listening.
    void Vanish() {
        if (listen_ >= 0) {
            ::close(listen_);
            ::unlink(path_.c_str());
        }
        listen_ = -1;
        for (int fd : open_) ::close(fd);
        open_.clear();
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
                    vanished_.store(true);
                    Vanish();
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
inline int LastJobId(const PrivateServer& server) {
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

// Cancels the server's jobs numbered after `last`: those begun through a service that died
// would hold the queue.
inline void CancelJobsAfter(const PrivateServer& server, int last) {
    if (http_t* http = httpConnect2(server.socket.c_str(), ippPort(), nullptr, AF_UNSPEC,
                                    HTTP_ENCRYPTION_NEVER, 1, 5000, nullptr)) {
        for (int id = last + 1; id <= LastJobId(server); ++id)
            cupsCancelJob2(http, server.queue.c_str(), id, 0);
        httpClose(http);
    }
}

}  // namespace qelprt::test
