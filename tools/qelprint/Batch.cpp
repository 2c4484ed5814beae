#include "Batch.h"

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
#include "Errors.h"
#include "formats/Readers.h"
#include "Interrupt.h"

namespace qelprint {
namespace fs = std::filesystem;
namespace {

// A WFDB header by its name (".hea"), a file of any other format by its content.
bool IsRecording(const fs::path& p) {
    if (AsciiLower(p.extension().string()) == ".hea") return true;
    const formats::RecordingReader* reader = formats::ReaderOf(p);
    return reader != nullptr && reader->format != "WFDB";
}

// The path of an entry below the folder it was found in, as the folder was written: no link is
// followed, so a linked record is named by its link and its report stays inside OUTDIR.
fs::path BelowInput(const fs::path& entry, const fs::path& folder) {
    const fs::path below = entry.lexically_relative(folder);
    if (below.empty() || *below.begin() == "..")
        throw InputError(entry.string() + ": not below the folder " + folder.string());
    return below;
}

struct Outcome {
    bool ok = false;
    std::string detail;  // why it failed
};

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
                    found.emplace_back(it->path(), BelowInput(it->path(), input));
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
    std::vector<char> started(items.size(), 0);  // each set by its worker, read after the joins
    const InterruptRequest interrupt;
    Progress progress(items.size(), ::isatty(STDERR_FILENO) == 1);
    std::atomic<std::size_t> next{0};
    auto worker = [&] {
        // A record begun is finished, so an interrupted batch leaves whole reports only.
        for (std::size_t i;
             !InterruptRequest::Requested() && (i = next.fetch_add(1)) < items.size();) {
            started[i] = true;
            const BatchItem& item = items[i];
            Outcome& o = outcomes[i];
            std::ostringstream notes;
            try {
                options.render(item, notes);
                o.ok = true;
            } catch (...) {
                o.detail =
                    "exit code " + std::to_string(ReportFailure(std::current_exception(), notes));
            }
            std::vector<std::string> lines;
            if (!o.ok) lines.push_back(item.name + ": failed (" + o.detail + ")");
            for (const std::string& line : Lines(notes.str()))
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
    std::size_t written = 0, left = 0;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (!started[i])
            ++left;
        else if (outcomes[i].ok)
            ++written;
        else
            failed.push_back(items[i].name);
    }
    out << "qelprint batch: " << (left > 0 ? "interrupted; " : "") << written << " of "
        << items.size() << " reports written to " << options.outDir.string();
    if (!failed.empty()) {
        out << "; failed:";
        for (const std::string& name : failed) out << " " << name;
    }
    if (left > 0) out << "; not begun: " << left;
    if (!options.filter.empty()) out << "; filter " << options.filter;
    out << "\n";
    if (left > 0) return kExitInterrupted;
    return failed.empty() ? kExitOk : kExitReportFailed;
}

}  // namespace qelprint
