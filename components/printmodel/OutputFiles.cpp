/*
 * Writes output files that appear under their final names only once complete. A pattern is split
 * into a folder and a name template, missing folders are made, and bytes go to temporary files in
 * that same folder. Commit syncs and closes them, then names them under one shared unique id,
 * moving to the next sequence number when a name is taken. A set of pages gets its names together
 * or not at all. Writing must come before Commit, which works once; destroying an uncommitted
 * object removes its temporary files.
 */
#include "printmodel/OutputFiles.h"

#include <fcntl.h>
#include <pwd.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <system_error>

#include "qelprt/error.hpp"

namespace qelprt {
namespace {

constexpr std::string_view kUnique = "{unique}";
constexpr std::string_view kExt = "{ext}";
constexpr std::string_view kPage = "{page}";
// Tried in turn when a name is taken; far more than any folder will ever need.
constexpr int kMaxSequence = 100000;

std::string ErrnoText(int error) { return std::generic_category().message(error); }

[[noreturn]] void Fail(const std::string& dir, int error) {
    throw QelError(QELPRT_E_OUTPUT, "cannot write the report to " + dir + ": " + ErrnoText(error));
}

void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
    // The search resumes behind the inserted text, so a replacement that itself contains the token
    // is not expanded again and the loop ends.
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

std::string HomeFolder() {
    if (const char* home = getenv("HOME"); home != nullptr && *home != '\0') return home;
    // sysconf gives -1 when it knows no limit; 16384 bytes are used then. pw_dir points into
    // buffer and is copied on return.
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::string buffer(size > 0 ? static_cast<std::size_t>(size) : 16384, '\0');
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 &&
        found != nullptr && found->pw_dir != nullptr && *found->pw_dir != '\0') {
        return found->pw_dir;
    }
    throw QelError(QELPRT_E_OUTPUT,
                   "cannot write the report to ~: the home folder is not known (HOME is not set)");
}

// The process's file creation mask, which reading through umask() would briefly change for
// every thread; Linux reports it in /proc.
mode_t CreationMask() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("Umask:", 0) != 0) continue;
        unsigned value = 0;
        // "Umask:", a tab and "0022" leave the digits "0022", read as octal 022, which turns 0666
        // into mode 0644 in PlaceAll.
        std::string_view digits(line);
        digits.remove_prefix(6);
        while (!digits.empty() && (digits.front() == ' ' || digits.front() == '\t')) {
            digits.remove_prefix(1);
        }
        auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value, 8);
        if (ec == std::errc()) return static_cast<mode_t>(value & 0777);
    }
    return 022;
}

// The pattern split into its folder and a file name template that holds {unique} (and {page}
// for page sets); {ext} and "~/" already resolved.
struct NamePattern {
    std::string dir;
    std::string name;

    // Fills the template for one file: "ecg-{unique}-{page}.png" with page 7 ends in "-007.png".
    // name itself stays a template, so PlaceAll can try further ids.
    std::string Path(std::string_view unique, int page) const {
        std::string file = name;
        ReplaceAll(file, kUnique, unique);
        char digits[16];
        std::snprintf(digits, sizeof digits, "%03d", page);
        ReplaceAll(file, kPage, digits);
        return dir + "/" + file;
    }
};

// Inserts "-" + token before the extension of name, or at its end.
void InsertBeforeExtension(std::string& name, std::string_view token) {
    // A dot at position 0 marks a hidden file, not an extension: ".ecg" becomes ".ecg-{unique}",
    // while "ecg.pdf" becomes "ecg-{unique}.pdf".
    std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) dot = name.size();
    name.insert(dot, "-" + std::string(token));
}

NamePattern ResolvePattern(std::string_view pattern, std::string_view ext, bool pages) {
    if (pattern.empty()) {
        throw QelError(QELPRT_E_OUTPUT, "cannot write the report: no output file name is set");
    }
    std::string text(pattern);
    if (text.rfind("~/", 0) == 0) text = HomeFolder() + text.substr(1);
    ReplaceAll(text, kExt, ext);
    // A pattern that names an existing folder means a file inside it: the added slash leaves the
    // file name empty, so the default name is chosen below.
    if (!text.empty() && text.back() != '/' && text.find(kUnique) == std::string::npos &&
        text.find(kPage) == std::string::npos) {
        struct stat info {};
        if (stat(text.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) text += '/';
    }

    NamePattern result;
    const std::size_t slash = text.rfind('/');
    if (slash == std::string::npos) {
        result.dir = ".";
        result.name = text;
    } else {
        result.dir = slash == 0 ? "/" : text.substr(0, slash);
        result.name = text.substr(slash + 1);
    }
    // MakeFolders runs before there is a unique id or page number, so a token in the folder could
    // not be filled in.
    if (result.dir.find(kUnique) != std::string::npos ||
        result.dir.find(kPage) != std::string::npos) {
        throw QelError(QELPRT_E_OUTPUT, "cannot write the report to " + result.dir +
                                            ": {unique} and {page} belong in the file name");
    }
    if (result.name.empty()) result.name = std::string(kUnique) + "." + std::string(ext);
    // The order shapes the name: for pages, "ecg.png" first becomes "ecg-{unique}.png" and then
    // "ecg-{unique}-{page}.png".
    if (result.name.find(kUnique) == std::string::npos) InsertBeforeExtension(result.name, kUnique);
    if (pages && result.name.find(kPage) == std::string::npos) {
        InsertBeforeExtension(result.name, kPage);
    }
    return result;
}

// Goes down one level at a time: "/a/b" gives "", which is skipped, then "/a" and "/a/b". Trying
// mkdir before looking means a folder another process makes meanwhile is accepted.
void MakeFolders(const std::string& dir) {
    std::string prefix;
    std::size_t at = 0;
    while (at <= dir.size()) {
        std::size_t next = dir.find('/', at);
        if (next == std::string::npos) next = dir.size();
        prefix = dir.substr(0, next);
        at = next + 1;
        if (prefix.empty() || prefix == "." || prefix == "..") continue;
        if (mkdir(prefix.c_str(), 0755) == 0) continue;
        // An existing folder may report EEXIST, EACCES or EROFS depending on the file system.
        const int error = errno;
        struct stat info {};
        if (stat(prefix.c_str(), &info) == 0) {
            if (S_ISDIR(info.st_mode)) continue;
            Fail(dir, ENOTDIR);
        }
        Fail(dir, error);
    }
}

// Local date and time, process id and sequence. Two commits of one process in the same second both
// start at 1; with the same pattern the second finds that name taken and uses 2.
std::string UniqueId(int sequence) {
    const time_t now = time(nullptr);
    tm local{};
    localtime_r(&now, &local);
    char text[64];
    std::snprintf(text, sizeof text, "%04d%02d%02d-%02d%02d%02d-%ld-%d", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                  static_cast<long>(getpid()), sequence);
    return text;
}

void SyncFolder(const std::string& dir) {
    const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);  // durability of the new name only; the file itself is already synced
    close(fd);
}

// A temporary file in the target folder, removed unless it has been given its final name.
class StagedFile {
public:
    // Staging in the target folder keeps both names on one file system, as link and rename need.
    // mkostemp writes the chosen characters over the Xs in path_.
    explicit StagedFile(const std::string& dir) : dir_(dir), path_(dir + "/.qelprt-XXXXXX") {
        fd_ = mkostemp(path_.data(), O_CLOEXEC);
        if (fd_ < 0) Fail(dir_, errno);
    }
    ~StagedFile() {
        if (fd_ >= 0) close(fd_);
        if (present_) unlink(path_.c_str());
    }
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;

    // write may take fewer bytes than asked; the loop goes on with the rest and repeats a call
    // that a signal interrupted.
    void Write(std::string_view bytes) {
        while (!bytes.empty()) {
            const ssize_t written = write(fd_, bytes.data(), bytes.size());
            if (written < 0) {
                if (errno == EINTR) continue;
                Fail(dir_, errno);
            }
            bytes.remove_prefix(static_cast<std::size_t>(written));
        }
    }

    // Complete on disk, with the mode a newly created file would have, and closed.
    void Finish(mode_t mode) {
        // mkostemp gives access to the owner only, hence fchmod. Syncing before a final name
        // exists keeps a crash from leaving that name on unwritten contents.
        if (fchmod(fd_, mode) != 0 || fsync(fd_) != 0) Fail(dir_, errno);
        const int fd = fd_;
        // Cleared before close, so that the destructor does not close the same number again when
        // close reports an error.
        fd_ = -1;
        if (close(fd) != 0) Fail(dir_, errno);
    }

    // 0 when placed, EEXIST when the name is taken, else the error.
    int Place(const std::string& final) {
        // link never replaces an existing file, so checking and taking the name are one step. The
        // temporary name stays until Release.
        if (link(path_.c_str(), final.c_str()) == 0) {
            linked_ = true;
            return 0;
        }
        const int error = errno;
        if (error == EEXIST) return EEXIST;
        // Some file systems have no hard links; renaming without replacing is as safe.
        if (error == EPERM || error == EOPNOTSUPP || error == EMLINK) {
            if (renameat2(AT_FDCWD, path_.c_str(), AT_FDCWD, final.c_str(), RENAME_NOREPLACE) ==
                0) {
                present_ = false;
                linked_ = false;
                return 0;
            }
            return errno;
        }
        return error;
    }

    // Takes the final name away again, after a later page of the set could not be placed.
    void Unplace(const std::string& final) {
        // A linked file still has its temporary name, so dropping the final one is enough. A
        // renamed file is moved back so that it can be placed again.
        if (linked_) {
            unlink(final.c_str());
        } else if (rename(final.c_str(), path_.c_str()) == 0) {
            present_ = true;
        } else {
            unlink(final.c_str());
        }
        linked_ = false;
    }

    // The final name holds the file; the temporary name goes.
    void Release() {
        if (present_) unlink(path_.c_str());
        present_ = false;
    }

private:
    std::string dir_;
    std::string path_;
    int fd_ = -1;
    bool present_ = true;
    bool linked_ = false;
};

// Names all files of one unique id, each at its page number; all or none.
std::vector<std::string> PlaceAll(const NamePattern& pattern,
                                  std::vector<std::unique_ptr<StagedFile>>& files) {
    const mode_t mode = 0666 & ~CreationMask();
    // Every file is finished before the first is named, so a failing sync or close leaves no final
    // name behind.
    for (auto& file : files) file->Finish(mode);
    for (int sequence = 1; sequence <= kMaxSequence; ++sequence) {
        const std::string unique = UniqueId(sequence);
        std::vector<std::string> paths;
        int error = 0;
        for (std::size_t i = 0; i < files.size() && error == 0; ++i) {
            std::string final = pattern.Path(unique, static_cast<int>(i) + 1);
            error = files[i]->Place(final);
            if (error == 0) paths.push_back(std::move(final));
        }
        if (error != 0) {
            // paths holds only the pages placed so far, paths[i] belonging to files[i]. If page 3
            // is taken, pages 2 and 1 give up their names and the whole set tries the next
            // sequence.
            for (std::size_t i = paths.size(); i-- > 0;) files[i]->Unplace(paths[i]);
            if (error == EEXIST) continue;
            Fail(pattern.dir, error);
        }
        for (auto& file : files) file->Release();
        SyncFolder(pattern.dir);
        return paths;
    }
    Fail(pattern.dir, EEXIST);
}

}  // namespace

struct OutputFile::State {
    NamePattern pattern;
    std::vector<std::unique_ptr<StagedFile>> files;
    bool committed = false;
};

OutputFile::OutputFile(std::string_view pattern, std::string_view ext)
    : state_(std::make_unique<State>()) {
    state_->pattern = ResolvePattern(pattern, ext, false);
    // Folder and temporary file are made at once, so a place that cannot be written to is reported
    // before the first Write.
    MakeFolders(state_->pattern.dir);
    state_->files.push_back(std::make_unique<StagedFile>(state_->pattern.dir));
}

// Defined here because unique_ptr needs the complete State to delete it; the staged files then
// remove their leftovers.
OutputFile::~OutputFile() = default;

void OutputFile::Write(std::string_view bytes) {
    if (state_->committed) throw QelError(QELPRT_E_INTERNAL, "the output file is already complete");
    state_->files.front()->Write(bytes);
}

std::string OutputFile::Commit() {
    if (state_->committed) throw QelError(QELPRT_E_INTERNAL, "the output file is already complete");
    // Set before placing, so a Commit that throws cannot be repeated on files whose descriptors
    // Finish has already closed.
    state_->committed = true;
    return PlaceAll(state_->pattern, state_->files).front();
}

struct OutputPages::State {
    NamePattern pattern;
    std::vector<std::unique_ptr<StagedFile>> files;
    bool committed = false;
};

OutputPages::OutputPages(std::string_view pattern, std::string_view ext)
    : state_(std::make_unique<State>()) {
    state_->pattern = ResolvePattern(pattern, ext, true);
    // No file is staged yet: AddPage opens one for each page, and Write goes to the latest.
    MakeFolders(state_->pattern.dir);
}

OutputPages::~OutputPages() = default;

void OutputPages::AddPage() {
    if (state_->committed)
        throw QelError(QELPRT_E_INTERNAL, "the output pages are already complete");
    state_->files.push_back(std::make_unique<StagedFile>(state_->pattern.dir));
}

void OutputPages::Write(std::string_view bytes) {
    if (state_->committed)
        throw QelError(QELPRT_E_INTERNAL, "the output pages are already complete");
    if (state_->files.empty()) throw QelError(QELPRT_E_INTERNAL, "no output page has been started");
    state_->files.back()->Write(bytes);
}

std::size_t OutputPages::PageCount() const { return state_->files.size(); }

std::vector<std::string> OutputPages::Commit() {
    if (state_->committed)
        throw QelError(QELPRT_E_INTERNAL, "the output pages are already complete");
    state_->committed = true;
    // Without pages there is nothing to name, though the constructor has already made the folder.
    if (state_->files.empty()) return {};
    return PlaceAll(state_->pattern, state_->files);
}

std::string WriteOutputFile(std::string_view pattern, std::string_view ext,
                            std::string_view bytes) {
    OutputFile file(pattern, ext);
    file.Write(bytes);
    return file.Commit();
}

std::vector<std::string> WriteOutputPages(std::string_view pattern, std::string_view ext,
                                          const std::vector<std::string>& pages) {
    OutputPages files(pattern, ext);
    for (const std::string& page : pages) {
        files.AddPage();
        files.Write(page);
    }
    return files.Commit();
}

void RemoveOutputFiles(const std::vector<std::string>& paths) noexcept {
    // Failures are ignored, so a path already gone does not keep the rest from being removed.
    for (const std::string& path : paths) unlink(path.c_str());
}

}  // namespace qelprt
