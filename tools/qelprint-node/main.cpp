// qelprint-node: the DICOM node that prints the ECGs carts send and files the reports in the
// PACS. Logs a line an event on standard error (the journal, under systemd).
#include <dcmtk/config/osconfig.h>
#include <dcmtk/oflog/oflog.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <thread>

#include "Node.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kUsage =
    "usage: qelprint-node [--config FILE] [--check]\n"
    "  --config FILE  the settings (default /etc/qelprint/node.conf)\n"
    "  --check        read the settings, try the report options, and exit\n";

// A path from the settings is taken as it is, without a look at the disk. Otherwise a qelprint in
// the node's own folder wins over the installed one: /opt/ecg/qelprint-node picks
// /opt/ecg/qelprint when that exists.
fs::path QelprintProgram(const qelnode::NodeSettings& s) {
    if (!s.qelprint.empty()) return s.qelprint;
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (!ec && fs::exists(self.parent_path() / "qelprint")) return self.parent_path() / "qelprint";
    return "/usr/bin/qelprint";
}

}  // namespace

// Exit codes: 0 after a stop, --help or a good --check; 2 for wrong arguments; 3 for settings or
// report options that cannot be used; 4 when the port cannot be opened; 1 for any other exception
// caught here.
int main(int argc, char** argv) {
    fs::path config = "/etc/qelprint/node.conf";
    bool check = false;
    for (int i = 1; i < argc; ++i) {
        // As the last word, --config has no value and falls through to the unknown argument error.
        if (std::strcmp(argv[i], "--config") == 0 && i + 1 < argc) {
            config = argv[++i];
        } else if (std::strcmp(argv[i], "--check") == 0) {
            check = true;
        } else if (std::strcmp(argv[i], "--help") == 0) {
            std::cout << kUsage;
            return 0;
        } else {
            std::cerr << "qelprint-node: error: unknown argument \"" << argv[i] << "\"\n" << kUsage;
            return 2;
        }
    }
    // Signals are taken by one thread; the others never see them.
    sigset_t signals;
    sigemptyset(&signals);
    // SIGHUP stops the node like the other two; it does not reload the settings.
    for (int s : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&signals, s);
    // Threads inherit the mask, so it has to be set before any is started. A signal that comes
    // during start-up stays pending until sigwait takes it.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    // Writing to a connection the peer has closed then gives an error instead of ending the
    // process.
    signal(SIGPIPE, SIG_IGN);
    // DCMTK's own lines only for what went wrong: the node logs each object itself.
    OFLog::configure(OFLogger::WARN_LOG_LEVEL);

    std::mutex logMutex;
    // The journal stamps each line itself; elsewhere the line carries its time.
    const bool journal = std::getenv("JOURNAL_STREAM") != nullptr;
    auto log = [&logMutex, journal](const std::string& line) {
        // Held over both the stamp and the text, so lines from different threads do not mix.
        std::lock_guard lock(logMutex);
        if (!journal) {
            const auto now = std::chrono::system_clock::now();
            const std::time_t t = std::chrono::system_clock::to_time_t(now);
            // The remainder is the part below a second: 1700000000123 ms gives 123.
            const auto ms =
                std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch())
                    .count() %
                1000;
            std::tm local{};
            localtime_r(&t, &local);
            char stamp[32];
            std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S", &local);
            std::fprintf(stderr, "%s.%03d ", stamp, static_cast<int>(ms));
        }
        std::cerr << line << std::endl;
    };
    try {
        qelnode::NodeSettings settings = qelnode::ReadNodeSettings(config);
        const fs::path qelprint = QelprintProgram(settings);
        qelnode::Node node(settings, qelprint, log);
        // Tried before listening, so unusable options show at start-up and not with the first ECG.
        if (const std::string problem = node.CheckReportOptions(); !problem.empty()) {
            std::cerr << "qelprint-node: error: " << problem << "\n";
            return 3;
        }
        if (check) {
            std::cout << "qelprint-node: " << config.string() << " is usable\n";
            return 0;
        }
        // Detached because sigwait may not return: if Run fails to open the port, a join would
        // hold up the exit.
        std::thread([&node, &signals, &log] {
            int received = 0;
            sigwait(&signals, &received);
            log(std::string("stopping on ") + strsignal(received) +
                ": the objects being received are finished, the spool is kept");
            node.Stop();
        }).detach();
        if (const std::string error = node.Run(); !error.empty()) {
            std::cerr << "qelprint-node: error: cannot listen: " << error << "\n";
            return 4;
        }
        return 0;
    } catch (const qelnode::SettingsError& e) {
        std::cerr << "qelprint-node: error: " << e.what() << "\n";
        return 3;
    } catch (const std::exception& e) {
        std::cerr << "qelprint-node: error: " << e.what() << "\n";
        return 1;
    }
}
