#include "PageSet.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "Output.h"
#include "SignalCleanup.h"
#include "core/Descriptor.h"
#include "core/Errors.h"

namespace qelprint {
using namespace qelecg;
namespace fs = std::filesystem;
namespace {

constexpr const char* kDecided = ".decided";
constexpr const char* kAside = ".aside";

struct Journal {
    fs::path folder, staged, aside;
    explicit Journal(const fs::path& target)
        : folder(target.parent_path().empty() ? fs::path(".") : target.parent_path()),
          staged(folder / ("." + target.filename().string() + ".qelprint-new")),
          aside(folder / ("." + target.filename().string() + ".qelprint-old")) {}
};

[[noreturn]] void Fail(const std::string& what, int error) {
    throw OutputError(what + ": " + std::strerror(error));
}

void SyncPath(const fs::path& path) {
    Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() >= 0) ::fsync(fd.get());
}

// A marker file, on disk before the step after it.
void Mark(const fs::path& folder, const char* name) {
    Descriptor fd(::open((folder / name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    if (fd.get() < 0 || ::fsync(fd.get()) != 0)
        Fail("cannot write " + (folder / name).string(), errno);
    SyncPath(folder);
}

void Rename(const fs::path& from, const fs::path& to) {
    if (::rename(from.c_str(), to.c_str()) != 0)
        Fail("cannot move " + from.string() + " to " + to.string(), errno);
}

// The files of the earlier set in place: regular files (and links) named as the target's pages.
// A folder of such a name is none of them, and is left alone.
std::vector<fs::path> PagesInPlace(const fs::path& target, const Journal& j) {
    const PageNames names = PageNamesOf(target);
    std::vector<fs::path> pages;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(j.folder, ec))
        if (names.Matches(e.path().filename().string()) && !e.is_directory(ec))
            pages.push_back(e.path());
    if (ec) throw OutputError("cannot read the folder " + j.folder.string() + ": " + ec.message());
    return pages;
}

// Steps 3 and 4, each safe to repeat after a kill.
void Swap(const fs::path& target, const Journal& j) {
    std::error_code ec;
    if (!fs::exists(j.aside / kAside, ec)) {
        fs::create_directory(j.aside, ec);
        if (ec) throw OutputError("cannot make " + j.aside.string() + ": " + ec.message());
        for (const fs::path& page : PagesInPlace(target, j))
            Rename(page, j.aside / page.filename());
        Mark(j.aside, kAside);
    }
    for (const auto& e : fs::directory_iterator(j.staged, ec)) {
        const fs::path name = e.path().filename();
        if (name != kDecided) Rename(e.path(), j.folder / name);
    }
    SyncPath(j.folder);
    fs::remove_all(j.aside, ec);
    fs::remove_all(j.staged, ec);
}

// An exclusive lock on the folder, for one placement at a time in it, in this process or any.
class FolderLock {
public:
    explicit FolderLock(const fs::path& folder)
        : fd_(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        if (fd_.get() < 0) Fail("cannot open the folder " + folder.string(), errno);
        while (::flock(fd_.get(), LOCK_EX) != 0)
            if (errno != EINTR) Fail("cannot lock the folder " + folder.string(), errno);
    }

private:
    Descriptor fd_;  // closing it releases the lock
};

}  // namespace

void FinishInterruptedPageSet(const fs::path& target) {
    const Journal j(target);
    std::error_code ec;
    if (!fs::exists(j.staged, ec)) return;
    if (!fs::exists(j.staged / kDecided, ec)) {
        fs::remove_all(j.staged, ec);  // cut off while staging: the earlier set stands
        return;
    }
    const SignalsDeferred deferred;
    Swap(target, j);
}

std::vector<fs::path> PlacePageSet(const std::vector<fs::path>& produced, const fs::path& target) {
    const Journal j(target);
    const FolderLock lock(j.folder);
    FinishInterruptedPageSet(target);

    std::vector<fs::path> placed;
    std::error_code ec;
    for (std::size_t i = 0; i < produced.size(); ++i) {
        placed.push_back(PageFile(target, i + 1));
        if (fs::is_directory(placed.back(), ec))
            throw OutputError(placed.back().string() + " is a folder");
    }
    // Step 1.
    if (!fs::create_directory(j.staged, ec) || ec)
        throw OutputError("cannot make " + j.staged.string() + ": " +
                          (ec ? ec.message() : std::string("it is there")));
    RemovedOnSignal stagedOnSignal(j.staged, RemovedOnSignal::kFolder);
    try {
        for (std::size_t i = 0; i < produced.size(); ++i)
            MoveFile(produced[i], j.staged / placed[i].filename());
    } catch (...) {
        fs::remove_all(j.staged, ec);
        throw;
    }
    // Steps 2 to 4.
    const SignalsDeferred deferred;
    try {
        Mark(j.staged, kDecided);
    } catch (...) {
        fs::remove_all(j.staged, ec);
        throw;
    }
    stagedOnSignal.Release();  // decided: the journal must outlive a kill now
    try {
        Swap(target, j);
    } catch (const OutputError& e) {
        throw OutputError(std::string(e.what()) + "; the next qelprint writing to " +
                          target.string() + " finishes the page set");
    }
    return placed;
}

}  // namespace qelprint
