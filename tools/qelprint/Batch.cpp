#include "Batch.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <map>
#include <mutex>
#include <ostream>
#include <sstream>
#include <thread>

#include "Ascii.h"
#include "Descriptor.h"
#include "Errors.h"
#include "formats/Readers.h"

extern char** environ;

namespace qelprint {
namespace fs = std::filesystem;
namespace {

// A WFDB header by its name (".hea"), a file of any other format by its content.
bool IsRecording(const fs::path& p) {
    if (AsciiLower(p.extension().string()) == ".hea") return true;
    const formats::RecordingReader* reader = formats::ReaderOf(p);
    return reader != nullptr && reader->format != "WFDB";
}

class SpawnActions {
public:
    SpawnActions() { posix_spawn_file_actions_init(&actions_); }
    ~SpawnActions() { posix_spawn_file_actions_destroy(&actions_); }
    SpawnActions(const SpawnActions&) = delete;
    SpawnActions& operator=(const SpawnActions&) = delete;
    posix_spawn_file_actions_t* get() { return &actions_; }

private:
    posix_spawn_file_actions_t actions_;
};

struct Outcome {
    bool ok = false;
    std::string detail;  // why it failed
    std::string stderrText;
};

// Runs the program with stdin and stdout on /dev/null, collecting its stderr.
Outcome RunOne(const fs::path& program, const std::vector<std::string>& args) {
    Outcome outcome;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        outcome.detail = std::string("cannot make a pipe: ") + ::strerror(errno);
        return outcome;
    }
    Descriptor readEnd(fds[0]), writeEnd(fds[1]);
    SpawnActions actions;
    posix_spawn_file_actions_addopen(actions.get(), 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(actions.get(), 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(actions.get(), writeEnd.get(), 2);
    std::vector<char*> argv;
    std::string programText = program.string();
    argv.push_back(programText.data());
    std::vector<std::string> copies = args;
    for (std::string& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned =
        ::posix_spawn(&pid, programText.c_str(), actions.get(), nullptr, argv.data(), environ);
    writeEnd.Close();
    if (spawned != 0) {
        outcome.detail = "cannot start " + programText + ": " + ::strerror(spawned);
        return outcome;
    }
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(readEnd.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        outcome.stderrText.append(buffer, static_cast<std::size_t>(n));
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) {
        outcome.ok = WEXITSTATUS(status) == 0;
        if (!outcome.ok) outcome.detail = "exit code " + std::to_string(WEXITSTATUS(status));
    } else if (WIFSIGNALED(status)) {
        outcome.detail = "killed by signal " + std::to_string(WTERMSIG(status)) + " (" +
                         ::strsignal(WTERMSIG(status)) + ")";
    }
    return outcome;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) lines.push_back(line);
    return lines;
}

class Progress {
public:
    Progress(std::size_t total, bool terminal) : total_(total), terminal_(terminal) { Draw(); }

    // Reports a finished record; `lines` go above the bar.
    void Done(bool ok, const std::vector<std::string>& lines) {
        std::lock_guard<std::mutex> lock(mutex_);
        ++done_;
        if (!ok) ++failed_;
        if (terminal_) std::fputs("\r\033[K", stderr);
        for (const std::string& line : lines) std::fprintf(stderr, "%s\n", line.c_str());
        Draw();
    }
    void Finish() {
        std::lock_guard<std::mutex> lock(mutex_);
        if (terminal_) std::fputs("\r\033[K", stderr);
        std::fflush(stderr);
    }

private:
    void Draw() {
        if (!terminal_) return;
        constexpr std::size_t width = 30;
        const std::size_t filled = total_ == 0 ? width : done_ * width / total_;
        std::string bar(filled, '#');
        bar.resize(width, '.');
        std::fprintf(stderr, "[%s] %zu/%zu", bar.c_str(), done_, total_);
        if (failed_ > 0) std::fprintf(stderr, ", %zu failed", failed_);
        std::fflush(stderr);
    }

    std::mutex mutex_;
    std::size_t total_, done_ = 0, failed_ = 0;
    bool terminal_;
};

}  // namespace

std::vector<BatchItem> FindRecords(const std::vector<fs::path>& inputs, const fs::path& outDir,
                                   const OutputType& type) {
    std::vector<BatchItem> items;
    for (const fs::path& input : inputs) {
        std::error_code ec;
        std::vector<std::pair<fs::path, fs::path>> found;  // header, path below the input
        if (fs::is_directory(input, ec)) {
            for (auto it = fs::recursive_directory_iterator(
                     input, fs::directory_options::skip_permission_denied, ec);
                 !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
                if (IsRecording(it->path()) && it->is_regular_file(ec))
                    found.emplace_back(it->path(), fs::relative(it->path(), input, ec));
            if (ec) throw InputError(input.string() + ": cannot read the folder: " + ec.message());
        } else if (fs::is_regular_file(input, ec) && IsRecording(input)) {
            found.emplace_back(input, input.filename());
        } else {
            throw InputError(input.string() + ": no such folder or header file");
        }
        std::sort(found.begin(), found.end());
        for (auto& [header, relative] : found) {
            BatchItem item;
            item.header = header;
            item.name = fs::path(relative).replace_extension().string();
            item.output = outDir / fs::path(relative).replace_extension(type.ext);
            items.push_back(std::move(item));
        }
    }
    if (items.empty()) {
        std::string shown;
        for (const fs::path& p : inputs) shown += (shown.empty() ? "" : ", ") + p.string();
        throw InputError("no records (.hea files) in " + shown);
    }
    std::map<fs::path, const BatchItem*> outputs;
    for (const BatchItem& item : items) {
        auto [at, fresh] = outputs.emplace(item.output, &item);
        if (!fresh)
            throw InputError("the records " + at->second->header.string() + " and " +
                             item.header.string() + " would both be written to " +
                             item.output.string());
    }
    return items;
}

int RunBatch(const BatchOptions& options, std::ostream& out) {
    const std::vector<BatchItem> items = FindRecords(options.inputs, options.outDir, options.type);
    std::vector<Outcome> outcomes(items.size());
    Progress progress(items.size(), ::isatty(STDERR_FILENO) == 1);
    std::atomic<std::size_t> next{0};
    auto worker = [&] {
        for (std::size_t i; (i = next.fetch_add(1)) < items.size();) {
            const BatchItem& item = items[i];
            Outcome& o = outcomes[i];
            std::error_code ec;
            fs::create_directories(item.output.parent_path(), ec);
            std::vector<std::string> args = {item.header.string(), "-o", item.output.string()};
            args.insert(args.end(), options.recordArgs.begin(), options.recordArgs.end());
            o = RunOne(options.program, args);
            std::vector<std::string> lines;
            if (!o.ok) lines.push_back(item.name + ": failed (" + o.detail + ")");
            for (const std::string& line : Lines(o.stderrText))
                lines.push_back(item.name + ": " + line);
            progress.Done(o.ok, lines);
        }
    };
    {
        std::vector<std::thread> threads;
        // Joins the workers started so far, also when starting another one fails.
        struct Join {
            std::vector<std::thread>& threads;
            ~Join() {
                for (std::thread& t : threads)
                    if (t.joinable()) t.join();
            }
        } join{threads};
        const unsigned jobs =
            std::max(1u, std::min<unsigned>(options.jobs, static_cast<unsigned>(items.size())));
        for (unsigned j = 0; j < jobs; ++j) threads.emplace_back(worker);
    }
    progress.Finish();

    std::vector<std::string> failed;
    for (std::size_t i = 0; i < items.size(); ++i)
        if (!outcomes[i].ok) failed.push_back(items[i].name);
    out << "qelprint batch: " << items.size() - failed.size() << " of " << items.size()
        << " reports written to " << options.outDir.string();
    if (!failed.empty()) {
        out << "; failed:";
        for (const std::string& name : failed) out << " " << name;
    }
    out << "\n";
    return failed.empty() ? kExitOk : kExitReportFailed;
}

fs::path SelfPath() {
    std::error_code ec;
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (ec) throw Error(kExitReportFailed, "cannot find the qelprint program: " + ec.message());
    return self;
}

}  // namespace qelprint
