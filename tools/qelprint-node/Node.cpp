/*
 * Moves each ECG in the spool through report making, optional PDF and printing, and filing.
 * Several PrintWorker threads and one Filer thread share the spool: a worker makes a report and
 * later writes its printed mark, and the filer waits for that mark when a PDF folder or printer is
 * set. The mutex guards claimed_, printLater_, generation_ and stopping_, and is released while
 * files are read or programs run. A rise in generation_ tells sleeping threads to look again.
 * Run() starts the threads, blocks in the listener and joins them after Stop().
 */
#include "Node.h"

#include <fstream>
#include <sstream>

#include "PacsSender.h"
#include "ReportMaker.h"
#include "StoreScp.h"

namespace qelnode {
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// qelprint's exit codes that no second try mends: the record or the options are unusable, or
// the library failed on it.
bool Hopeless(int exitCode) { return exitCode >= 1 && exitCode <= 3; }

// Program errors may run over many lines, and the log wants one. Trailing newlines go first, so
// "a\nb\n\n" gives "b"; text without a newline comes back whole, and empty text stays empty.
std::string LastLine(const std::string& text) {
    std::string t = text;
    while (!t.empty() && t.back() == '\n') t.pop_back();
    const auto at = t.rfind('\n');
    return at == std::string::npos ? t : t.substr(at + 1);
}

// Writes a file whole inside its own folder (another file system than the spool's, maybe).
void WriteBeside(const fs::path& target, const std::string& bytes) {
    // The part file sits in the target's own folder because a rename cannot cross file systems.
    // "x.pdf" is first written as ".x.pdf.part", so a reader of the folder never meets a
    // half-written "x.pdf".
    const fs::path part = target.parent_path() / ("." + target.filename().string() + ".part");
    {
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // The flush comes before the check, so that a full disk shows up here and not in the
        // destructor, which would hide it.
        out.flush();
        if (!out) {
            std::error_code ec;
            fs::remove(part, ec);
            throw std::runtime_error("cannot write " + part.string());
        }
    }
    // The order matters: the bytes are synced before they get their final name, and the folder
    // after the rename that changed it.
    SyncPath(part);
    fs::rename(part, target);
    SyncPath(target.parent_path());
}

}  // namespace

// Defined here so that Node.h needs only a forward declaration and not StoreScp.h. The delete in
// ~Node() must stay in this file, where the type is complete.
struct Node::Listener {
    StoreScpNode scp;
};

// spool_ and tls_ are built from settings_, not from the moved-from parameter, so settings_ must
// stay declared before them in the class.
Node::Node(NodeSettings settings, fs::path qelprint, Log log)
    : settings_(std::move(settings)),
      qelprint_(std::move(qelprint)),
      log_(std::move(log)),
      spool_(settings_.spool, settings_.spoolLimitBytes),
      tls_(MakeTlsLayers(settings_)) {
    spool_.ForgetFiled(30);
    if (!settings_.pdfFolder.empty()) fs::create_directories(settings_.pdfFolder);
}

// The threads are joined before the listener is deleted, and Stop() still uses the listener. After
// a finished Run() the threads are already joined, hence the joinable() test.
Node::~Node() {
    Stop();
    for (std::thread& t : threads_)
        if (t.joinable()) t.join();
    delete listener_;
}

// Tries the options in a real run on "demo", with the same argument order as MakeReport, and
// throws the output away. A bad option thus shows before any ECG depends on it.
std::string Node::CheckReportOptions() {
    const fs::path probe = spool_.NewIncoming().replace_extension(".jsonl");
    std::vector<std::string> args{"demo"};
    args.insert(args.end(), settings_.options.begin(), settings_.options.end());
    args.insert(args.end(), {"-o", probe.string()});
    const RunResult r = RunProgram(qelprint_, args);
    std::error_code ec;
    fs::remove(probe, ec);
    if (r.exitCode == 0) return {};
    return qelprint_.string() + " does not take [report] options: " + LastLine(r.errors);
}

// Reads the first line of the file beside the ECG that ends in ".from". A missing or empty file
// gives "?", so log lines can still be written.
std::string Node::Origin(const std::string& uid) const {
    std::ifstream in(fs::path(spool_.Ecg(uid)).replace_extension(".from"));
    std::string ae;
    std::getline(in, ae);
    return ae.empty() ? "?" : ae;
}

// The count changes under the lock, so a thread between testing its condition and falling asleep
// cannot miss it.
void Node::Wake() {
    {
        std::lock_guard lock(mutex_);
        ++generation_;
    }
    wake_.notify_all();
}

// Returns true when the ECG needs no further try, which includes one put apart as failed; false
// makes PrintWorker wait 60 seconds before the next try.
bool Node::MakeReport(const std::string& uid) {
    const fs::path part = spool_.NewIncoming().replace_extension(".dcm");
    std::vector<std::string> args{spool_.Ecg(uid).string()};
    args.insert(args.end(), settings_.options.begin(), settings_.options.end());
    args.insert(args.end(), {"-o", part.string()});
    const RunResult r = RunProgram(qelprint_, args);
    const std::string origin = Origin(uid);
    // Exit code 0 without an output file does not count as success: it falls through to the retry
    // below.
    if (r.exitCode == 0 && fs::exists(part)) {
        spool_.Install(part, spool_.Report(uid));
        log_(origin + " ECG " + uid + ": report " + SopInstanceUidOf(spool_.Report(uid)) + " made");
        return true;
    }
    std::error_code ec;
    fs::remove(part, ec);
    const std::string why = LastLine(r.errors);
    if (r.exitCode == -1 || Hopeless(r.exitCode)) {
        const fs::path kept = spool_.PutApart(spool_.Ecg(uid), "failed", r.errors);
        fs::remove(fs::path(spool_.Ecg(uid)).replace_extension(".from"), ec);
        log_(origin + " ECG " + uid + ": not printed (" + why + "), kept as " + kept.string());
        return true;
    }
    log_(origin + " ECG " + uid + ": report not written, tried again in a minute (" + why + ")");
    return false;
}

// Writes the PDF, then prints, then sets the mark. When printing fails after the PDF was kept, the
// next try writes the PDF again under the same name.
bool Node::PrintReport(const std::string& uid) {
    const std::string origin = Origin(uid);
    try {
        if (!settings_.pdfFolder.empty())
            WriteBeside(settings_.pdfFolder / (uid + ".pdf"), PdfOfReport(spool_.Report(uid)));
    } catch (const std::exception& e) {
        log_(origin + " ECG " + uid + ": PDF not kept, tried again in a minute: " + e.what());
        return false;
    }
    if (!settings_.printer.empty()) {
        // Printing hands qelprint the ECG, not the finished report, so the ECG must still be in
        // the spool at this point.
        std::vector<std::string> args{spool_.Ecg(uid).string()};
        args.insert(args.end(), settings_.options.begin(), settings_.options.end());
        args.push_back(settings_.printer == "default" ? "--print" : "--print=" + settings_.printer);
        const RunResult r = RunProgram(qelprint_, args);
        if (r.exitCode != 0) {
            log_(origin + " ECG " + uid + ": not printed, tried again in a minute (" +
                 LastLine(r.errors) + ")");
            return false;
        }
        log_(origin + " ECG " + uid + ": printed on " + settings_.printer);
    }
    // Comes last, since FileReports takes the mark as leave to file the report. The mark's
    // existence counts, so its content is empty.
    spool_.WriteWhole(spool_.PrintedMark(uid), "");
    return true;
}

void Node::PrintWorker() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        std::string job;
        bool print = false;
        const auto now = Clock::now();
        lock.unlock();
        std::vector<std::string> ecgs = spool_.EcgsToPrint(), reports;
        const bool printing = !settings_.pdfFolder.empty() || !settings_.printer.empty();
        if (printing)
            for (const std::string& uid : spool_.ReportsToFile())
                if (!fs::exists(spool_.PrintedMark(uid))) reports.push_back(uid);
        lock.lock();
        const unsigned seen = generation_;
        // New ECGs go first, and finished reports are printed only when no ECG can be taken.
        for (int pass = 0; pass < 2 && job.empty(); ++pass)
            for (const std::string& uid : pass == 0 ? ecgs : reports) {
                // One uid serves as key for both kinds of work, so a report is never made and
                // printed at the same time by two workers.
                const auto later = printLater_.find(uid);
                if (claimed_.count(uid) || (later != printLater_.end() && later->second > now))
                    continue;
                job = uid;
                print = pass == 1;
                break;
            }
        if (job.empty()) {
            wake_.wait_for(lock, std::chrono::seconds(5),
                           [&] { return stopping_ || generation_ != seen; });
            continue;
        }
        // The claim is made under the same lock as the search, so no two workers pick one job. It
        // is dropped again below, whether the job succeeded or threw.
        claimed_.insert(job);
        lock.unlock();
        bool done = false;
        try {
            // The lists were read before the claim: another worker may have finished it since.
            const bool still = print
                                   ? fs::exists(spool_.Report(job))
                                   : fs::exists(spool_.Ecg(job)) && !fs::exists(spool_.Report(job));
            // Work that another worker has finished counts as done, which also clears any waiting
            // time left for it.
            done = !still || (print ? PrintReport(job) : MakeReport(job));
        } catch (const std::exception& e) {
            log_("ECG " + job + ": " + e.what() + "; tried again in a minute");
        }
        lock.lock();
        claimed_.erase(job);
        if (done)
            printLater_.erase(job);
        else
            printLater_[job] = Clock::now() + std::chrono::seconds(60);
        // Raised after failures too; it lets the filer see a fresh mark and other workers a fresh
        // report without waiting out their 5 seconds.
        ++generation_;
        wake_.notify_all();
    }
}

bool Node::Stopping() {
    std::lock_guard lock(mutex_);
    return stopping_;
}

// Stops at the first report worth another try, as the rest would meet the same PACS. A final
// refusal puts the report apart and goes on to the next.
bool Node::FileReports() {
    const bool printing = !settings_.pdfFolder.empty() || !settings_.printer.empty();
    for (const std::string& uid : spool_.ReportsToFile()) {
        if (printing && !fs::exists(spool_.PrintedMark(uid))) continue;
        const std::string origin = Origin(uid);
        if (settings_.pacsHost.empty()) {
            log_(origin + " ECG " + uid + ": done");
            spool_.Finish(uid);
            continue;
        }
        const std::string reportUid = SopInstanceUidOf(spool_.Report(uid));
        const Filed f = FileInPacs(settings_, spool_.Report(uid), tls_.toPacs.get());
        if (f.ok) {
            log_(origin + " ECG " + uid + ": report " + reportUid + " filed in " +
                 settings_.pacsAeTitle);
            spool_.Finish(uid);
            // One success ends the growth of the pause. Only the filer thread touches retryPause_,
            // so it needs no lock.
            retryPause_ = settings_.retryFirstSeconds;
        } else if (f.retry) {
            log_(origin + " ECG " + uid + ": report " + reportUid + " not filed, again in " +
                 std::to_string(retryPause_) + " s: " + f.what);
            return true;
        } else {
            const fs::path kept = spool_.PutApart(spool_.Report(uid), "failed", f.what);
            log_(origin + " ECG " + uid + ": report " + reportUid + " refused by " +
                 settings_.pacsAeTitle + " (" + f.what + "), kept as " + kept.string());
            spool_.Finish(uid);
        }
        if (Stopping()) break;
    }
    return false;
}

void Node::Filer() {
    retryPause_ = settings_.retryFirstSeconds;
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        // Read before the filing pass: a report finished during the pass changes the count, and
        // the wait below then ends at once.
        const unsigned seen = generation_;
        lock.unlock();
        bool pacsAway = false;
        try {
            pacsAway = FileReports();
        } catch (const std::exception& e) {
            log_(std::string("filing stopped: ") + e.what() + "; again in " +
                 std::to_string(retryPause_) + " s");
            pacsAway = true;
        }
        lock.lock();
        if (pacsAway) {
            // Only stopping cuts this pause short; new arrivals do not. With 5 and 600 seconds
            // set, the pauses run 5, 10, 20, 40, 80, 160, 320, 600 and stay there.
            wake_.wait_for(lock, std::chrono::seconds(retryPause_), [&] { return stopping_; });
            retryPause_ = std::min(retryPause_ * 2, settings_.retryMostSeconds);
        } else {
            wake_.wait_for(lock, std::chrono::seconds(5),
                           [&] { return stopping_ || generation_ != seen; });
        }
    }
}

// The workers start before Listen() blocks, so ECGs left in the spool are handled without a new
// arrival. stopping_ is never set back, so a Node serves for one Run().
std::string Node::Run() {
    listener_ = new Listener{
        StoreScpNode(settings_, spool_, {log_, [this] { Wake(); }}, tls_.toCarts.get())};
    for (int i = 0; i < settings_.printWorkers; ++i)
        threads_.emplace_back([this] { PrintWorker(); });
    threads_.emplace_back([this] { Filer(); });
    log_("listening as " + settings_.aeTitle + " on port " + std::to_string(settings_.port) +
         (tls_.toCarts ? " (TLS)" : "") + ", spool " + settings_.spool.string());
    const std::string error = listener_->scp.Listen();
    Stop();
    for (std::thread& t : threads_)
        if (t.joinable()) t.join();
    return error;
}

// Called by Run() and again by the destructor, so it must bear repeating. listener_ is null until
// Run() creates it.
void Node::Stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (listener_) listener_->scp.Stop();
}

}  // namespace qelnode
