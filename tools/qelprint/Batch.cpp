#include "Batch.h"

#include <errno.h>
#include <poll.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <ostream>
#include <sstream>

#include "Failure.h"
#include "Interrupt.h"
#include "Output.h"
#include "WorkerProcess.h"
#include "core/Ascii.h"
#include "core/Descriptor.h"
#include "formats/Readers.h"

namespace qelprint {
using namespace qelecg;
namespace fs = std::filesystem;
namespace {

// A WFDB header by its name (".hea"), a file of any other format by its content.
bool IsRecording(const fs::path& p) {
    if (AsciiLower(p.extension().string()) == ".hea") return true;
    const formats::RecordingReader* reader = formats::ReaderOf(p);
    // A file whose content is recognised as WFDB but whose name does not end in .hea is refused,
    // so this format counts by its header alone.
    return reader != nullptr && reader->format != "WFDB";
}

// The path of an entry below the folder it was found in, as the folder was written: no link is
// followed, so a linked record is named by its link and its report stays inside OUTDIR.
fs::path BelowInput(const fs::path& entry, const fs::path& folder) {
    const fs::path below = entry.lexically_relative(folder);
    // The comparison is of the path texts alone, so an entry that does not start with the folder
    // as written gives an empty path or one that climbs with "..".
    if (below.empty() || *below.begin() == "..")
        throw InputError(entry.string() + ": not below the folder " + folder.string());
    return below;
}

// The parent's record of one report; died stays empty unless the worker process itself ended.
struct Outcome {
    bool ok = false;
    std::string detail;  // why it failed
    std::string died;    // how the worker ended that died printing it
};

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) lines.push_back(line);
    return lines;
}

// The bar on stderr. Without a terminal no bar or escape code is written, just the lines about
// records.
class Progress {
public:
    Progress(std::size_t total, bool terminal) : total_(total), terminal_(terminal) { Draw(); }

    // Reports a finished record; `lines` go above the bar.
    void Done(bool ok, const std::vector<std::string>& lines) {
        ++done_;
        if (!ok) ++failed_;
        // Wipes the bar, which ends without a newline, so the lines take its place and a new bar
        // is drawn below them.
        if (terminal_) std::fputs("\r\033[K", stderr);
        for (const std::string& line : lines) std::fprintf(stderr, "%s\n", line.c_str());
        Draw();
    }
    void Finish() {
        if (terminal_) std::fputs("\r\033[K", stderr);
        std::fflush(stderr);
    }

private:
    void Draw() {
        if (!terminal_) return;
        constexpr std::size_t width = 30;
        // Rounds down, so the bar is full only at the end: 5 of 20 gives 150 / 20 = 7 marks. The
        // test for zero avoids a division by it.
        const std::size_t filled = total_ == 0 ? width : done_ * width / total_;
        std::string bar(filled, '#');
        bar.resize(width, '.');
        std::fprintf(stderr, "[%s] %zu/%zu", bar.c_str(), done_, total_);
        if (failed_ > 0) std::fprintf(stderr, ", %zu failed", failed_);
        std::fflush(stderr);
    }

    std::size_t total_, done_ = 0, failed_ = 0;
    bool terminal_;
};

// Why a link found in a folder is passed by; empty for a link to a file, which is taken.
std::string WhySkipped(const fs::path& link) {
    std::error_code ec;
    const fs::file_status target = fs::status(link, ec);
    if (ec.value() == ELOOP) return "link loop";
    if (ec || !fs::exists(target)) return "dangling link";
    if (fs::is_directory(target)) return "linked folder";
    return "";
}

}  // namespace

std::string SkippedLinksNote(const std::vector<SkippedLink>& skipped) {
    constexpr std::size_t kNamed = 5;
    if (skipped.empty()) return "";
    std::map<std::string, std::vector<fs::path>> byWhy;
    for (const SkippedLink& s : skipped) byWhy[s.why].push_back(s.path);
    std::string note = "qelprint batch: note: skipped " + std::to_string(skipped.size()) +
                       (skipped.size() == 1 ? " link" : " links") +
                       " (links to folders are not followed):";
    for (const auto& [why, paths] : byWhy) {
        note += (note.back() == ':' ? " " : "; ") + std::to_string(paths.size()) + " " + why +
                (paths.size() == 1 ? "" : "s");
        for (std::size_t i = 0; i < paths.size() && i < kNamed; ++i)
            note += (i == 0 ? ": " : ", ") + paths[i].string();
        if (paths.size() > kNamed)
            note += " and " + std::to_string(paths.size() - kNamed) + " more";
    }
    return note;
}

std::vector<BatchItem> FindRecords(const std::vector<fs::path>& inputs, const fs::path& outDir,
                                   const OutputType& type, std::vector<SkippedLink>* skipped) {
    std::vector<BatchItem> items;
    std::vector<fs::path> relatives;  // of each item, below its input
    for (const fs::path& input : inputs) {
        std::error_code ec;
        std::vector<std::pair<fs::path, fs::path>> found;  // header, path below the input
        if (fs::is_directory(input, ec)) {
            for (auto it = fs::recursive_directory_iterator(
                     input, fs::directory_options::skip_permission_denied, ec);
                 !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
                std::error_code linkError;
                if (it->is_symlink(linkError))
                    if (std::string why = WhySkipped(it->path()); !why.empty()) {
                        if (skipped != nullptr) skipped->push_back({it->path(), std::move(why)});
                        continue;
                    }
                if (IsRecording(it->path()) && it->is_regular_file(ec))
                    found.emplace_back(it->path(), BelowInput(it->path(), input));
            }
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
            relatives.push_back(relative);
        }
    }
    if (items.empty()) {
        std::string shown;
        for (const fs::path& p : inputs) shown += (shown.empty() ? "" : ", ") + p.string();
        throw InputError("no recordings (WFDB headers or files of a format qelprint reads) in " +
                         shown);
    }
    // One recording kept in two formats (a.scp, a.edf): their reports keep the input's extension
    // (a.scp.pdf, a.edf.pdf) rather than one overwriting the other.
    std::map<fs::path, int> uses;
    for (const BatchItem& item : items) ++uses[item.output];
    for (std::size_t i = 0; i < items.size(); ++i)
        if (uses[items[i].output] > 1 && relatives[i].has_extension()) {
            items[i].name = relatives[i].string();
            items[i].output = outDir / (relatives[i].string() + "." + std::string(type.ext));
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

namespace {

// Makes OUTDIR when it is missing and its parent is there, and says so.
void MakeOutDir(const fs::path& outDir) {
    if (::mkdir(outDir.c_str(), 0777) == 0) {
        std::fprintf(stderr, "qelprint batch: note: made the folder %s\n", outDir.c_str());
        return;
    }
    const int error = errno;
    std::error_code ec;
    if (error == EEXIST && fs::is_directory(outDir, ec)) return;
    if (error == EEXIST) throw OutputError(outDir.string() + " is not a folder");
    const fs::path parent = outDir.parent_path();
    if (error == ENOENT)
        throw OutputError("cannot make the folder " + outDir.string() + ": " + parent.string() +
                          " does not exist; batch makes OUTDIR only, not its parents (mkdir -p " +
                          parent.string() + " first)");
    throw OutputError("cannot make the folder " + outDir.string() + ": " + ::strerror(error));
}

// A report's folder below OUTDIR, made and opened without following a link, and the report's
// path through it: nothing written there can land outside OUTDIR, whatever links are made.
class ReportFolder {
public:
    ReportFolder(const fs::path& outDir, const fs::path& output)
        : below_(output.lexically_relative(outDir)),
          folder_(OpenFolderInside(outDir, below_.parent_path())),
          shown_(outDir / below_.parent_path()) {}
    fs::path Report() const {
        const fs::path through = InFolder(folder_.get(), below_.filename());
        std::error_code ec;
        if (fs::is_directory(through.parent_path(), ec)) return through;
        // Without /proc: the folder's path, while it still names the folder opened.
        struct stat opened {
        }, named{};
        if (::fstat(folder_.get(), &opened) == 0 && ::lstat(shown_.c_str(), &named) == 0 &&
            S_ISDIR(named.st_mode) && opened.st_dev == named.st_dev &&
            opened.st_ino == named.st_ino)
            return shown_ / below_.filename();
        throw OutputError(shown_.string() + " is no longer the folder the report was to go to");
    }
    // A message with the folder's own path in place of the descriptor's.
    std::string Shown(std::string text) const {
        const std::string through = InFolder(folder_.get(), "").string();
        const std::string shown = (shown_ / "").string();
        for (std::size_t at = 0; (at = text.find(through, at)) != std::string::npos;
             at += shown.size())
            text.replace(at, through.size(), shown);
        return text;
    }

private:
    fs::path below_;
    Descriptor folder_;
    fs::path shown_;
};

// What a worker that died while placing the report left beside it.
void RemoveLeftBehindBy(const fs::path& outDir, const BatchItem& item, const OutputType& type) {
    try {
        const ReportFolder folder(outDir, item.output);
        RemoveLeftBehind(folder.Report(), type);
    } catch (const Error&) {
        // Nothing can be placed there either.
    }
}

// The batch's workers, each with a scratch folder for its temporary files, so that what a
// worker that died left there is removed with it.
class Workers {
public:
    Workers(const WorkerProcess::Job& job, std::size_t count)
        : job_(job), scratch_(TemporaryRoot(), "qelprint-batch-"), workers_(count) {}

    std::size_t size() const { return workers_.size(); }
    WorkerProcess& operator[](std::size_t w) {
        // Workers are started on first use, which is also how a buried one gets its successor.
        if (!workers_[w]) Start(w);
        return *workers_[w];
    }
    bool Running(std::size_t w) const { return workers_[w] != nullptr; }
    // A worker that died is waited for and its files removed; the next call of [] starts
    // another in its place. Returns how it ended.
    std::string Bury(std::size_t w) {
        const std::string how = workers_[w]->Died();
        workers_[w].reset();
        std::error_code ignored;
        fs::remove_all(Scratch(w), ignored);
        return how;
    }

private:
    fs::path Scratch(std::size_t w) const { return scratch_.path() / std::to_string(w); }
    void Start(std::size_t w) {
        // The descriptors this process holds for the other workers, handed to the new one. A
        // negative jobs() is no descriptor and is left out.
        std::vector<int> siblings;
        for (const auto& other : workers_)
            if (other) {
                siblings.push_back(other->outcomes());
                if (other->jobs() >= 0) siblings.push_back(other->jobs());
            }
        fs::create_directories(Scratch(w));
        workers_[w] = std::make_unique<WorkerProcess>(job_, Scratch(w).string(), siblings);
    }

    // Held by reference, so the job must outlive this object; RunBatch declares it before the
    // block that holds the workers.
    const WorkerProcess::Job& job_;
    PrivateFolder scratch_;  // declared before the workers: removed after they have ended
    std::vector<std::unique_ptr<WorkerProcess>> workers_;
};

}  // namespace

int RunBatch(const BatchOptions& options, std::ostream& out) {
    std::vector<SkippedLink> skipped;
    const std::vector<BatchItem> items =
        FindRecords(options.inputs, options.outDir, options.type, &skipped);
    if (const std::string note = SkippedLinksNote(skipped); !note.empty())
        std::fprintf(stderr, "%s\n", note.c_str());
    MakeOutDir(options.outDir);
    std::vector<char> existed(items.size(), 0);  // a report of that name was there before
    for (std::size_t i = 0; i < items.size(); ++i) {
        std::error_code ec;
        existed[i] =
            fs::exists(options.type.pages ? PageFile(items[i].output, 1) : items[i].output, ec);
    }
    std::vector<Outcome> outcomes(items.size());
    std::vector<char> started(items.size(), 0);
    const InterruptRequest interrupt;
    Progress progress(items.size(), ::isatty(STDERR_FILENO) == 1);

    // Runs in a worker process: the record's report, and how it went.
    const WorkerProcess::Job job = [&](std::size_t i) {
        JobOutcome o;
        std::ostringstream notes;
        std::optional<ReportFolder> folder;
        try {
            folder.emplace(options.outDir, items[i].output);
            BatchItem item = items[i];
            item.output = folder->Report();
            options.render(item, notes);
            o.ok = true;
        } catch (...) {
            o.detail =
                "exit code " + std::to_string(ReportFailure(std::current_exception(), notes));
        }
        o.notes = folder ? folder->Shown(notes.str()) : notes.str();
        return o;
    };
    const auto report = [&](std::size_t i, Outcome o, const std::string& notes) {
        std::vector<std::string> lines;
        if (!o.ok) lines.push_back(items[i].name + ": failed (" + o.detail + ")");
        for (const std::string& line : Lines(notes)) lines.push_back(items[i].name + ": " + line);
        outcomes[i] = std::move(o);
        progress.Done(outcomes[i].ok, lines);
    };
    {
        Workers workers(
            job, std::max<std::size_t>(1, std::min<std::size_t>(options.jobs, items.size())));
        std::vector<std::size_t> doing(workers.size());
        std::vector<char> busy(workers.size(), 0);
        std::size_t next = 0;
        // A record begun is finished, so an interrupted batch leaves whole reports only.
        const auto giveNext = [&](std::size_t w) {
            if (InterruptRequest::Requested() || next == items.size()) {
                if (workers.Running(w)) workers[w].Close();
                return;
            }
            started[next] = true;
            doing[w] = next++;
            busy[w] = true;
            workers[w].Give(doing[w]);
        };
        for (std::size_t w = 0; w < workers.size(); ++w) giveNext(w);
        for (;;) {
            std::vector<pollfd> watched;
            std::vector<std::size_t> whose;
            for (std::size_t w = 0; w < workers.size(); ++w)
                if (busy[w]) {
                    watched.push_back({workers[w].outcomes(), POLLIN, 0});
                    whose.push_back(w);
                }
            if (watched.empty()) break;
            if (::poll(watched.data(), watched.size(), -1) < 0) {
                if (errno == EINTR) continue;
                throw OutputError(std::string("cannot wait for the workers: ") + ::strerror(errno));
            }
            for (std::size_t k = 0; k < watched.size(); ++k) {
                if (watched[k].revents == 0) continue;
                const std::size_t w = whose[k];
                busy[w] = false;
                if (std::optional<JobOutcome> o = workers[w].Read())
                    report(doing[w], {o->ok, o->detail, ""}, o->notes);
                else {
                    const std::string how = workers.Bury(w);
                    RemoveLeftBehindBy(options.outDir, items[doing[w]], options.type);
                    report(doing[w], {false, "its worker was " + how, how}, "");
                }
                giveNext(w);
            }
        }
    }
    progress.Finish();

    std::vector<std::string> failed;
    std::size_t written = 0, left = 0, replaced = 0;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (!started[i])
            ++left;
        else if (outcomes[i].ok)
            ++written, replaced += existed[i];
        else
            failed.push_back(items[i].name +
                             (outcomes[i].died.empty() ? "" : " (" + outcomes[i].died + ")"));
    }
    out << "qelprint batch: " << (left > 0 ? "interrupted; " : "") << written << " of "
        << items.size() << " reports written to " << options.outDir.string();
    if (replaced > 0) out << " (" << replaced << " replacing earlier reports of their names)";
    if (!failed.empty()) {
        out << "; failed:";
        for (const std::string& name : failed) out << " " << name;
    }
    if (left > 0) out << "; not begun: " << left;
    if (!options.filter.empty()) out << "; filter " << options.filter;
    if (!options.givenMeasures.empty()) {
        out << "; given in place of the measured values:";
        for (const std::string& name : options.givenMeasures) out << " " << name;
    }
    out << "\n";
    if (left > 0) return kExitInterrupted;
    return failed.empty() ? kExitOk : kExitReportFailed;
}

}  // namespace qelprint
