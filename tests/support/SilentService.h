// A print service that takes connections and never answers, as one stopped or hung does: the
// kernel completes each connection on the listening socket, and nobody reads from it.
#pragma once

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <string>

namespace qelprt::test {

class SilentService {
public:
    explicit SilentService(const std::filesystem::path& socket)
        : path_(socket.string()), fd_(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (fd_ < 0 || path_.size() >= sizeof address.sun_path)
            throw std::runtime_error("cannot make the socket " + path_);
        path_.copy(address.sun_path, path_.size());
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(fd_, 64) != 0)
            throw std::runtime_error("cannot listen on " + path_);
    }
    ~SilentService() {
        ::close(fd_);
        ::unlink(path_.c_str());
    }
    SilentService(const SilentService&) = delete;
    SilentService& operator=(const SilentService&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
    int fd_;
};

}  // namespace qelprt::test
