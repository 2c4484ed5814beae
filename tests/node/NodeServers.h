// The real parts a node test runs: Orthanc as the PACS, the node itself, and DCMTK's storescu as
// the carts, all on 127.0.0.1 with free ports and temporary folders.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace qelnode::test {

namespace fs = std::filesystem;

// A port nothing listens on now, below the kernel's ephemeral range (32768 and up): a port the
// kernel hands out may be taken by an outgoing connection before the server that is to listen
// on it starts, as the PACS does only well into a test.
inline int FreePort() {
    static std::minstd_rand pick(static_cast<unsigned>(::getpid()) ^
                                 static_cast<unsigned>(std::random_device{}()));
    for (;;) {
        const int port = 20000 + static_cast<int>(pick() % 12000);
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(static_cast<std::uint16_t>(port));
        const bool free = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        ::close(fd);
        if (free) return port;
    }
}

// A program running in the background, its output in a file; killed when dropped.
class Child {
public:
    Child() = default;
    Child(const std::vector<std::string>& argv, const fs::path& log) { Start(argv, log); }
    ~Child() { Kill(SIGKILL); }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    void Start(const std::vector<std::string>& argv, const fs::path& log) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(),
                                         O_WRONLY | O_CREAT | O_APPEND, 0644);
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
        std::vector<std::string> words = argv;
        std::vector<char*> args;
        for (std::string& w : words) args.push_back(w.data());
        args.push_back(nullptr);
        ::posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
    }
    // Sends the signal and waits for the end; the exit status, or -1.
    int Kill(int signal) {
        if (pid_ <= 0) return -1;
        ::kill(pid_, signal);
        return Wait();
    }
    int Wait() {
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    bool Running() const { return pid_ > 0; }

private:
    pid_t pid_ = -1;
};

// The body of an HTTP GET on 127.0.0.1, empty when nothing answers.
inline std::string HttpGet(int port, const std::string& path) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string response;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
        const std::string request =
            "GET " + path + " HTTP/1.0\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
        if (::write(fd, request.data(), request.size()) == static_cast<ssize_t>(request.size())) {
            char buffer[65536];
            for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
                response.append(buffer, static_cast<std::size_t>(n));
        }
    }
    ::close(fd);
    const auto body = response.find("\r\n\r\n");
    return body == std::string::npos ? std::string() : response.substr(body + 4);
}

// Waits up to `seconds` for `ready`.
template <class F>
bool WaitFor(F ready, double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!ready()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

// Orthanc with its own database folder, DICOM and HTTP ports; started and stopped at will.
class Pacs {
public:
    Pacs(const fs::path& dir) : dir_(dir), dicomPort_(FreePort()), httpPort_(FreePort()) {
        fs::create_directories(dir_ / "db");
        nlohmann::json config = {{"Name", "qelnode-test"},
                                 {"StorageDirectory", (dir_ / "db").string()},
                                 {"IndexDirectory", (dir_ / "db").string()},
                                 {"DicomAet", "PACS"},
                                 {"DicomPort", dicomPort_},
                                 {"HttpPort", httpPort_},
                                 {"RemoteAccessAllowed", false},
                                 {"AuthenticationEnabled", false},
                                 {"Plugins", nlohmann::json::array()}};
        std::ofstream(dir_ / "orthanc.json") << config.dump(2);
    }
    bool Start() {
        orthanc_.Start({"Orthanc", (dir_ / "orthanc.json").string()}, dir_ / "orthanc.log");
        return WaitFor([&] { return !HttpGet(httpPort_, "/system").empty(); }, 30);
    }
    void Stop() { orthanc_.Kill(SIGTERM); }
    // What Orthanc wrote, for a failed start.
    std::string Log() const {
        std::ifstream in(dir_ / "orthanc.log");
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    nlohmann::json Get(const std::string& path) const {
        const std::string body = HttpGet(httpPort_, path);
        return body.empty() ? nlohmann::json() : nlohmann::json::parse(body, nullptr, false);
    }
    std::size_t Instances() const { return Get("/instances").size(); }
    int dicomPort() const { return dicomPort_; }
    int httpPort() const { return httpPort_; }

private:
    fs::path dir_;
    int dicomPort_, httpPort_;
    Child orthanc_;
};

}  // namespace qelnode::test
