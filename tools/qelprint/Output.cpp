/*
 * Names output types and brings finished report files to the place the user asked for. PlaceOutput
 * is the main path: it checks what was produced and the target's folder, gives paged types to
 * PlacePageSet and moves a single file through MoveFile. That renames where it can; across file
 * systems it copies to a hidden file beside the target and renames the copy, so the target's name
 * never shows a half-written report. PageNamesOf is the one place that splits a page file's name,
 * for writing as well as for finding earlier pages. CreateBeside and RemoveLeftBehind must agree
 * on the hidden names.
 */
#include "Output.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <random>

#include "PageSet.h"
#include "core/Ascii.h"
#include "core/Descriptor.h"
#include "core/Errors.h"

namespace qelprint {
using namespace qelecg;
namespace fs = std::filesystem;
namespace {

// The extensions must stay in lower case, because OutputTypeNamed lowers the wanted name before it
// compares.
constexpr std::array<OutputType, 4> kTypes = {{
    {1, "pdf", false},
    {2, "png", true},
    {3, "svg", true},
    {4, "jsonl", false},
}};

std::string Reason(int error) { return std::strerror(error); }

// Flushes the folder's entries, so that a rename into it lasts through a crash. Failures are
// ignored: the file already has its name by then.
void SyncFolder(const fs::path& folder) {
    Descriptor dir(
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() >= 0) ::fsync(dir.get());
}

// A new file beside `to`, hidden, with a name of its own in `temp`; its descriptor, or -1. Created
// with mode 0666 for the kernel to take the umask (and a default ACL) off, as for any file the user
// makes: the copy gets the mode a file written on the temporary folder's file system would have.
int CreateBeside(const fs::path& to, std::string& temp) {
    static constexpr char kLetters[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    thread_local std::mt19937_64 random{std::random_device{}()};
    // The bounds are inclusive and sizeof counts the closing null: 62 letters make 63 bytes, so
    // the last index is 63 - 2 = 61.
    std::uniform_int_distribution<std::size_t> letter(0, sizeof kLetters - 2);
    const std::string stem =
        (to.parent_path() / ("." + to.filename().string() + ".qelprint-")).string();
    for (int attempt = 0; attempt < 100; ++attempt) {
        temp = stem;
        for (int i = 0; i < 6; ++i) temp += kLetters[letter(random)];
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        // O_EXCL makes a taken name fail with EEXIST, and only that is worth another draw. Any
        // other error goes back at once, with errno left for the caller's message.
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

// Renames, never replacing `to` when `existing` says so: renameat2's RENAME_NOREPLACE, or where
// the file system lacks it, a hard link (which fails on any name there) and an unlink.
int RenameOnto(const char* from, const char* to, Existing existing) {
    if (existing == Existing::kReplace) return ::rename(from, to);
    if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return 0;
    // These two mean that the flag or the call is not supported here. Any other error, EEXIST
    // among them, is the real answer and stays in errno.
    if (errno != EINVAL && errno != ENOSYS) return -1;
    if (::link(from, to) != 0) return -1;
    ::unlink(from);
    return 0;
}

std::string Unplaced(const fs::path& to, int error) {
    return error == EEXIST ? to.string() + " was made meanwhile; it is not replaced"
                           : "cannot write " + to.string() + ": " + Reason(error);
}

// The dev and inode of a path, links followed; nothing when it is not there.
std::optional<std::pair<dev_t, ino_t>> FileId(const fs::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return std::pair{st.st_dev, st.st_ino};
}

// Takes over when a rename cannot cross file systems. The order matters: the copy is made beside
// the target so that the last rename stays within one file system, it is synced before it gets the
// final name, and the source is removed last, so a failure on the way leaves the source whole.
void CopyThenRename(const fs::path& from, const fs::path& to, Existing existing) {
    const fs::path folder = to.parent_path();
    std::string temp;
    Descriptor out(CreateBeside(to, temp));
    if (out.get() < 0) throw OutputError("cannot write " + to.string() + ": " + Reason(errno));
    // Removes the temporary file on each throw below. done is set only after the rename, when the
    // temporary name is no longer this copy's.
    struct Unlink {
        std::string path;
        bool done = false;
        ~Unlink() {
            if (!done) ::unlink(path.c_str());
        }
    } cleanup{temp};
    RemovedOnSignal onSignal(temp, RemovedOnSignal::kFile);
    Descriptor in(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
    if (in.get() < 0) throw OutputError("cannot read " + from.string() + ": " + Reason(errno));
    std::array<char, 1 << 16> buffer;
    for (;;) {
        const ssize_t n = ::read(in.get(), buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw OutputError("cannot read " + from.string() + ": " + Reason(errno));
        if (n == 0) break;
        // write may take fewer bytes than it was offered; the rest is offered again from done on.
        for (ssize_t done = 0; done < n;) {
            const ssize_t w =
                ::write(out.get(), buffer.data() + done, static_cast<std::size_t>(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w < 0) throw OutputError("cannot write " + to.string() + ": " + Reason(errno));
            done += w;
        }
    }
    // close is checked as well, since some file systems report a failed write only there.
    if (::fsync(out.get()) != 0 || ::close(out.Release()) != 0)
        throw OutputError("cannot write " + to.string() + ": " + Reason(errno));
    if (RenameOnto(temp.c_str(), to.c_str(), existing) != 0) throw OutputError(Unplaced(to, errno));
    cleanup.done = true;
    onSignal.Release();
    SyncFolder(folder);
    ::unlink(from.c_str());
}

}  // namespace

std::optional<OutputType> OutputTypeNamed(std::string_view name) {
    const std::string wanted = AsciiLower(name);
    for (const OutputType& t : kTypes)
        if (t.ext == wanted) return t;
    return std::nullopt;
}

std::optional<OutputType> OutputTypeOfFile(const fs::path& file) {
    const std::string ext = file.extension().string();
    // Neither "" nor "." has anything after the dot. ".pdf" goes on as "pdf".
    if (ext.size() < 2) return std::nullopt;
    return OutputTypeNamed(std::string_view(ext).substr(1));
}

PrivateFolder::PrivateFolder(const fs::path& parent, std::string_view prefix) {
    std::error_code ec;
    fs::create_directories(parent, ec);
    std::string pattern = (parent / (std::string(prefix) + "XXXXXX")).string();
    // mkdtemp replaces the six X in place and makes the folder for this user alone. If the parent
    // could not be created above, this call fails too, and its errno gives the reason.
    if (::mkdtemp(pattern.data()) == nullptr)
        throw OutputError("cannot make a folder in " + parent.string() + ": " + Reason(errno));
    path_ = pattern;
    onSignal_.emplace(path_, RemovedOnSignal::kFolder);
}

PrivateFolder::~PrivateFolder() {
    if (keep_) return;
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

// had_ tells a variable that was unset from one that was empty, so that the destructor restores
// either. The environment belongs to the whole process: no other thread may use it while it is
// changed, and nested objects for one name must end in reverse order.
ScopedEnvironment::ScopedEnvironment(const char* name, const std::string& value) : name_(name) {
    if (const char* old = ::getenv(name)) old_ = old, had_ = true;
    ::setenv(name, value.c_str(), 1);
}

ScopedEnvironment::~ScopedEnvironment() {
    if (had_)
        ::setenv(name_.c_str(), old_.c_str(), 1);
    else
        ::unsetenv(name_.c_str());
}

std::string PatternIn(const fs::path& folder, const OutputType& type, std::string_view stem) {
    // The record's name may hold anything a file name can; braces would be placeholders.
    std::string safe;
    // Works byte by byte: the stem "a b{1}" becomes "a_b_1_", and a paged type then gets
    // "a_b_1_-page-{page}-{unique}.{ext}". An empty stem gives no prefix, and an unpaged type then
    // starts with "report-".
    for (char c : stem)
        safe += (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                        c == '-' || c == '_' || c == '.'
                    ? c
                    : '_';
    const std::string prefix = safe.empty() ? "" : safe + "-";
    return (folder /
            (prefix + (type.pages ? "page-{page}-{unique}.{ext}"
                                  : (safe.empty() ? "report-{unique}.{ext}" : "{unique}.{ext}"))))
        .string();
}

// Leaves out hidden names, and with them the temporary files of CreateBeside. A folder that cannot
// be opened gives an empty list rather than an error. The sort is needed because a directory is
// listed in no set order.
std::vector<fs::path> FilesIn(const fs::path& folder) {
    std::vector<fs::path> files;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        if (!name.empty() && name[0] != '.' && entry.is_regular_file(ec))
            files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

// The text before and after the page number. "ecg-{page}.png" and plain "ecg.png" both give "ecg-"
// and ".png"; the 6 is the length of "{page}", and only its first occurrence counts.
PageNames PageNamesOf(const fs::path& target) {
    const std::string name = target.filename().string();
    if (auto at = name.find("{page}"); at != std::string::npos)
        return {name.substr(0, at), name.substr(at + 6)};
    return {target.stem().string() + "-", target.extension().string()};
}

// Asks for at least three digits, as PageFile writes them: for "ecg-" and ".png", "ecg-001.png"
// matches and "ecg-01.png" does not. The length is tested first so that prefix and suffix cannot
// overlap and the subtraction below cannot wrap.
bool PageNames::Matches(std::string_view name) const {
    if (name.size() < prefix.size() + 3 + suffix.size() || !name.starts_with(prefix) ||
        !name.ends_with(suffix))
        return false;
    const std::string_view number =
        name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    return std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; });
}

fs::path PageFile(const fs::path& target, std::size_t page) {
    char number[16];
    // Pads to three digits and lets longer numbers grow: 7 becomes 007, 1000 stays 1000.
    std::snprintf(number, sizeof number, "%03zu", page);
    const PageNames names = PageNamesOf(target);
    return target.parent_path() / (names.prefix + number + names.suffix);
}

void MoveFile(const fs::path& from, const fs::path& to, Existing existing) {
    if (RenameOnto(from.c_str(), to.c_str(), existing) == 0) {
        SyncFolder(to.parent_path());
        return;
    }
    if (errno == EEXIST) throw OutputError(Unplaced(to, errno));
    // EXDEV means the two paths lie on different file systems; it is the one error that a copy can
    // get round.
    if (errno != EXDEV)
        throw OutputError("cannot move the report to " + to.string() + ": " + Reason(errno));
    CopyThenRename(from, to, existing);
}

void RequireFolderOf(const fs::path& target) {
    const fs::path folder = target.parent_path();
    if (folder.empty()) return;
    std::error_code ec;
    // status follows links, so a link to a folder is accepted.
    const fs::file_status st = fs::status(folder, ec);
    if (fs::is_directory(st)) return;
    if (fs::exists(st))
        throw OutputError("cannot write " + target.string() + ": " + folder.string() +
                          " is not a folder");
    throw OutputError("cannot write " + target.string() + ": the folder " + folder.string() +
                      " does not exist; qelprint makes no folders for -o (mkdir -p " +
                      folder.string() + " first)");
}

std::vector<fs::path> EarlierFiles(const fs::path& target, const OutputType& type) {
    std::error_code ec;
    if (!type.pages)
        return fs::is_regular_file(target, ec) ? std::vector<fs::path>{target}
                                               : std::vector<fs::path>{};
    const PageNames names = PageNamesOf(target);
    // "." serves only to list the folder. The results are built from the target's own parent, so
    // "ecg.png" yields "ecg-001.png" and not "./ecg-001.png".
    const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    std::vector<fs::path> pages;
    for (const fs::path& file : FilesIn(folder))
        if (names.Matches(file.filename().string()))
            pages.push_back(target.parent_path() / file.filename());
    return pages;
}

// Compares device and inode instead of names, so the recording is recognised through links and
// other spellings of its path. For a paged type each earlier page is compared.
void RefuseToReplaceInput(const fs::path& target, const OutputType& type, const fs::path& input) {
    const auto inputId = FileId(input);
    if (!inputId) return;
    for (const fs::path& file : EarlierFiles(target, type))
        if (FileId(file) == inputId)
            throw OutputError("cannot write " + target.string() + ": " +
                              (file == target ? "it" : file.string()) + " is the recording " +
                              input.string() + " itself; name another output file");
}

void RefuseExisting(const fs::path& target, std::string_view why) {
    struct stat st {};
    // lstat does not follow links, so a link that points nowhere counts as existing too.
    if (::lstat(target.c_str(), &st) == 0)
        throw OutputError(target.string() + " exists and is not replaced: " + std::string(why));
}

// Goes down one part at a time, opening each from the descriptor of the folder before it, so a
// link put in place of a folder already passed is not followed. root itself may be a link; the
// parts below may not, and ".." is refused. The caller must close the descriptor it gets.
int OpenFolderInside(const fs::path& root, const fs::path& below) {
    std::optional<Descriptor> at;
    at.emplace(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (at->get() < 0)
        throw OutputError("cannot open the folder " + root.string() + ": " + Reason(errno));
    fs::path walked = root;
    for (const fs::path& part : below) {
        if (part.empty() || part == ".") continue;
        walked /= part;
        if (part == ".." || part.is_absolute())
            throw OutputError(walked.string() + " is not inside " + root.string());
        // EEXIST is no failure here: the openat that follows finds out whether the name is a real
        // folder.
        if (::mkdirat(at->get(), part.c_str(), 0777) != 0 && errno != EEXIST)
            throw OutputError("cannot make the folder " + walked.string() + ": " + Reason(errno));
        const int next =
            ::openat(at->get(), part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0) {
            // Saved because fstatat may overwrite errno. The lookup is needed since the failed
            // open alone does not tell a link from a plain file.
            const int error = errno;
            struct stat st {};
            if (::fstatat(at->get(), part.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                S_ISLNK(st.st_mode))
                throw OutputError(walked.string() +
                                  " is a link: reports are written only into real folders "
                                  "inside " +
                                  root.string());
            throw OutputError("cannot open the folder " + walked.string() + ": " + Reason(error));
        }
        // Closes the parent folder, which is no longer needed now that next has been opened from
        // it.
        at.emplace(next);
    }
    return at->Release();
}

// Leads to the open folder itself, even if it has been renamed since. The path holds only while
// the descriptor stays open.
fs::path InFolder(int folder, const fs::path& name) {
    return fs::path("/proc/self/fd") / std::to_string(folder) / name;
}

void RemoveLeftBehind(const fs::path& target, const OutputType& type) {
    if (type.pages) {
        FinishInterruptedPageSet(target);
        return;
    }
    const std::string prefix = "." + target.filename().string() + ".qelprint-";
    const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    std::error_code ec;
    // Names are collected first and removed afterwards, so the folder does not change while it is
    // being listed.
    std::vector<fs::path> left;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        // The prefix and six more characters, as CreateBeside makes them: for "ecg.pdf",
        // ".ecg.pdf.qelprint-" and six letters or digits.
        if (name.size() == prefix.size() + 6 && name.starts_with(prefix)) left.push_back(name);
    }
    for (const fs::path& name : left) fs::remove(folder / name, ec);
}

std::vector<fs::path> PlaceOutput(const std::vector<fs::path>& produced, const fs::path& target,
                                  const OutputType& type) {
    if (produced.empty()) throw OutputError("the library wrote no file for " + target.string());
    if (!type.pages && produced.size() != 1)
        throw OutputError("the library wrote " + std::to_string(produced.size()) +
                          " files where one was expected, for " + target.string());
    RequireFolderOf(target);
    if (type.pages) return PlacePageSet(produced, target);
    std::error_code ec;
    // A file cannot be renamed onto a folder; asking first gives a plainer message than the failed
    // move would.
    if (fs::is_directory(target, ec)) throw OutputError(target.string() + " is a folder");
    MoveFile(produced.front(), target);
    return {target};
}

fs::path TemporaryRoot() {
    std::error_code ec;
    fs::path root = fs::temp_directory_path(ec);
    if (ec) throw OutputError("no folder for temporary files ($TMPDIR): " + ec.message());
    return root;
}

fs::path PreviewCacheFolder() {
    // A relative value is passed over, as it would make the cache depend on the current folder. An
    // empty HOME counts as unset.
    if (const char* cache = ::getenv("XDG_CACHE_HOME"); cache != nullptr && cache[0] == '/')
        return fs::path(cache) / "qelprint";
    if (const char* home = ::getenv("HOME"); home != nullptr && home[0] != '\0')
        return fs::path(home) / ".cache" / "qelprint";
    return fs::temp_directory_path() / "qelprint";
}

}  // namespace qelprint
