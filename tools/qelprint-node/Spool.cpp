/*
 * Keeps received ECGs and their reports as files whose folder tells their state, so a restarted
 * node can go on from the disk alone. New content gets a unique name in incoming/, and Install
 * syncs it and renames it into its folder. An ECG in ecg/ waits until a report of its UID exists;
 * Finish then leaves a mark in filed/ and clears the rest. The mutex guards only the counter
 * behind the unique names.
 */
#include "Spool.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <system_error>

namespace qelnode {
namespace fs = std::filesystem;

namespace {

constexpr const char* kFolders[] = {"incoming", "ecg",    "report", "printed",
                                    "rejected", "failed", "filed"};

// Takes the cause from errno, which must still hold the failed call's value.
[[noreturn]] void Fail(const std::string& what) {
    throw std::system_error(errno, std::generic_category(), what);
}

void WriteAll(int fd, std::string_view bytes, const fs::path& path) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) Fail(path.string());
        // A write may take only part of the bytes; the loop goes on with the rest.
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

}  // namespace

bool IsSafeUid(std::string_view uid) {
    if (uid.empty() || uid.size() > 64 || uid.front() == '.' || uid.back() == '.') return false;
    for (std::size_t i = 0; i < uid.size(); ++i) {
        // Reading uid[i + 1] stays in range, since a dot in the last place was refused above.
        // "1..2" fails here at i = 1.
        if (uid[i] == '.' && uid[i + 1] == '.') return false;
        if (uid[i] != '.' && (uid[i] < '0' || uid[i] > '9')) return false;
    }
    return true;
}

void SyncPath(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) Fail("cannot open " + path.string());
    const int result = ::fsync(fd);
    const int error = errno;
    ::close(fd);
    // close may change errno, and Fail has to report the one from fsync.
    errno = error;
    if (result != 0) Fail("cannot sync " + path.string());
}

Spool::Spool(fs::path root, std::uint64_t limitBytes) : root_(std::move(root)), limit_(limitBytes) {
    for (const char* folder : kFolders) fs::create_directories(root_ / folder);
    // Empties incoming/ whole, so the spool must be built before anything is received.
    for (const fs::directory_entry& e : fs::directory_iterator(root_ / "incoming"))
        fs::remove_all(e.path());
}

std::uint64_t Spool::Bytes() const {
    std::uint64_t bytes = 0;
    for (const char* folder : kFolders) {
        std::error_code ec;
        for (fs::directory_iterator it(root_ / folder, ec), end; !ec && it != end;
             it.increment(ec)) {
            std::error_code sizeError;
            const auto size = it->file_size(sizeError);
            // A file moved or removed since it was listed counts as nothing.
            if (!sizeError) bytes += size;
        }
    }
    return bytes;
}

fs::path Spool::NewIncoming() {
    std::lock_guard lock(mutex_);
    // The counter keeps two names apart when they are asked for within one clock tick.
    const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
    return root_ / "incoming" /
           (std::to_string(::getpid()) + "-" + std::to_string(now) + "-" +
            std::to_string(++counter_) + ".part");
}

void Spool::Install(const fs::path& from, const fs::path& target) {
    // The content reaches the disk before the name does, so a crash cannot leave the final name on
    // half a file. Syncing the folder then makes the rename itself last.
    SyncPath(from);
    fs::rename(from, target);
    SyncPath(target.parent_path());
}

bool Spool::Known(const std::string& uid) const {
    // rejected/ and failed/ do not count, so an ECG that ended there can be sent again.
    return fs::exists(Ecg(uid)) || fs::exists(Report(uid)) || fs::exists(root_ / "filed" / uid);
}

void Spool::AcceptEcg(const fs::path& incoming, const std::string& uid) {
    Install(incoming, Ecg(uid));
}

fs::path Spool::PutApart(const fs::path& file, const std::string& where,
                         const std::string& reason) {
    // Only borrows a unique name; no file is made in incoming/ by this call. The UID is not used,
    // as a refused object may carry one unfit for a file name.
    const fs::path name = NewIncoming().stem();
    const fs::path target = root_ / where / (name.string() + ".dcm");
    WriteWhole(root_ / where / (name.string() + ".txt"), reason + "\n");
    Install(file, target);
    return target;
}

void Spool::WriteWhole(const fs::path& target, std::string_view bytes) {
    const fs::path part = NewIncoming();
    const int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0640);
    if (fd < 0) Fail("cannot create " + part.string());
    try {
        WriteAll(fd, bytes, part);
    } catch (...) {
        ::close(fd);
        fs::remove(part);
        throw;
    }
    ::close(fd);
    Install(part, target);
}

fs::path Spool::Ecg(const std::string& uid) const { return root_ / "ecg" / (uid + ".dcm"); }
fs::path Spool::Report(const std::string& uid) const { return root_ / "report" / (uid + ".dcm"); }
fs::path Spool::PrintedMark(const std::string& uid) const { return root_ / "printed" / uid; }

std::vector<std::string> Spool::UidsIn(const char* folder) const {
    std::vector<std::pair<fs::file_time_type, std::string>> found;
    std::error_code ec;
    for (fs::directory_iterator it(root_ / folder, ec), end; !ec && it != end; it.increment(ec)) {
        // Passes over the .from files that lie beside the ECGs.
        if (it->path().extension() != ".dcm") continue;
        const std::string uid = it->path().stem().string();
        if (!IsSafeUid(uid)) continue;
        std::error_code timeError;
        found.emplace_back(it->last_write_time(timeError), uid);
    }
    std::sort(found.begin(), found.end());
    std::vector<std::string> uids;
    for (auto& [time, uid] : found) uids.push_back(std::move(uid));
    return uids;
}

std::vector<std::string> Spool::EcgsToPrint() const {
    std::vector<std::string> uids;
    for (std::string& uid : UidsIn("ecg"))
        if (!fs::exists(Report(uid))) uids.push_back(std::move(uid));
    return uids;
}

std::vector<std::string> Spool::ReportsToFile() const { return UidsIn("report"); }

void Spool::Finish(const std::string& uid) {
    // The mark comes first and the report goes last. A node stopped in between still finds the
    // report and can finish; with the report gone before the ECG, EcgsToPrint would list that ECG
    // again.
    WriteWhole(root_ / "filed" / uid, "");
    std::error_code ec;
    fs::remove(Ecg(uid), ec);
    fs::remove(fs::path(Ecg(uid)).replace_extension(".from"), ec);
    fs::remove(PrintedMark(uid), ec);
    fs::remove(Report(uid), ec);
    SyncPath(root_ / "report");
}

}  // namespace qelnode

namespace qelnode {

void Spool::ForgetFiled(int days) {
    const auto before = fs::file_time_type::clock::now() - std::chrono::hours(24 * days);
    std::error_code ec;
    for (fs::directory_iterator it(root_ / "filed", ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code timeError;
        // On an error last_write_time gives the smallest time, which would pass for old, hence the
        // second test.
        if (it->last_write_time(timeError) < before && !timeError)
            fs::remove(it->path(), timeError);
    }
}

}  // namespace qelnode
