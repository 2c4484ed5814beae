// The private print server of the CTest fixture qelprt_cupsd (tests/printmodel/cups): a cupsd
// with a cups-pdf queue, started before the tests that require the fixture and stopped after.
#pragma once

#include <cups/cups.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/Files.h"
#include "support/Programs.h"
#include "support/TempDir.h"

namespace qelprt::test {

namespace fs = std::filesystem;

inline constexpr auto kJobTimeout = std::chrono::seconds(20);

inline std::string FirstLine(const fs::path& file) {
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
inline std::optional<PrivateServer> FindServer(const fs::path& state, std::string& whyNot) {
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

// The jobs of the server's queue, of those `which` selects; -1 when the server does not answer.
inline int JobsAt(const PrivateServer& server, int which = CUPS_WHICHJOBS_ALL) {
    http_t* http = httpConnect2(server.socket.c_str(), ippPort(), nullptr, AF_UNSPEC,
                                HTTP_ENCRYPTION_NEVER, 1, 5000, nullptr);
    if (http == nullptr) return -1;
    cups_job_t* jobs = nullptr;
    const int count = cupsGetJobs2(http, &jobs, server.queue.c_str(), 0, which);
    cupsFreeJobs(count, jobs);
    httpClose(http);
    return count;
}

// Waits (boundedly) until the queue has no job left to finish, so that a test that printed
// leaves no document still to come for the next one; whether it came to that.
inline bool AwaitIdle(const PrivateServer& server) {
    const auto deadline = std::chrono::steady_clock::now() + kJobTimeout;
    while (std::chrono::steady_clock::now() < deadline) {
        if (JobsAt(server, CUPS_WHICHJOBS_ACTIVE) == 0) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

struct JobEnd {
    ipp_jstate_t state = IPP_JSTATE_PENDING;
    fs::path file;  // what cups-pdf wrote for the job
};

// Waits (boundedly) until the job has ended and, when it completed, until cups-pdf's file for
// it is there: cups-pdf names it "...job_<id>.pdf" and fills it through Ghostscript.
inline JobEnd WaitForJob(const PrivateServer& server, int id) {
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
            for (const fs::path& file : FilesUnder(server.out)) {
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

// Whether a PDF that Ghostscript may still be writing is whole: it ends in "%%EOF" and pdfinfo
// reads it. pdfinfo alone also accepts a file cut short, by rebuilding its cross-references.
inline bool IsWholePdf(const fs::path& file) {
    std::ifstream in(file, std::ios::binary | std::ios::ate);
    const std::streamoff size = in.tellg();
    if (size < 16) return false;
    std::string tail(16, '\0');
    in.seekg(size - 16);
    in.read(tail.data(), 16);
    if (tail.find("%%EOF") == std::string::npos) return false;
    return RunProgram({"pdfinfo", file.string()}).status == 0;
}

// The first file in folder that is not in before and that is a whole PDF, waited for
// boundedly (Ghostscript writes it while the job runs); empty when none came.
inline fs::path AwaitNewDocument(const fs::path& folder, const std::vector<fs::path>& before) {
    const auto deadline = std::chrono::steady_clock::now() + kJobTimeout;
    while (std::chrono::steady_clock::now() < deadline) {
        for (const fs::path& file : FilesUnder(folder)) {
            if (std::find(before.begin(), before.end(), file) != before.end()) continue;
            if (IsWholePdf(file)) return file;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return {};
}

}  // namespace qelprt::test
