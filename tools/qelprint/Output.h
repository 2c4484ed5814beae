// Where a report goes: the print model for a file name, a private folder for the library to
// write into, and moving what it wrote to the name the user asked for.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "SignalCleanup.h"

namespace qelprint {

struct OutputType {
    int printModel = 0;
    std::string_view ext;  // without the dot
    bool pages = false;    // one file per page
};

// By name ("pdf", "png", "svg", "jsonl"), or by a file's ending (case does not matter).
std::optional<OutputType> OutputTypeNamed(std::string_view name);
std::optional<OutputType> OutputTypeOfFile(const std::filesystem::path& file);

// A new, empty folder (mode 0700), removed with what is left in it when the object goes, or a
// signal ends the program, unless Keep was called. Throws OutputError when it cannot be made.
class PrivateFolder {
public:
    PrivateFolder(const std::filesystem::path& parent, std::string_view prefix);
    ~PrivateFolder();
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }
    void Keep() {
        keep_ = true;
        onSignal_.reset();
    }

private:
    std::filesystem::path path_;
    bool keep_ = false;
    std::optional<RemovedOnSignal> onSignal_;  // also when a signal ends the program
};

// Sets an environment variable for the object's life, then restores it.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const std::string& value);
    ~ScopedEnvironment();
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    std::string name_, old_;
    bool had_ = false;
};

// The library's file name pattern for the type's files in `folder`, named after `stem` (a
// record's name; characters other than letters, digits, "-", "_" and "." become "_") when it
// is given. Page files sort in page order by name.
std::string PatternIn(const std::filesystem::path& folder, const OutputType& type,
                      std::string_view stem = {});

// The visible regular files of a folder, sorted by name.
std::vector<std::filesystem::path> FilesIn(const std::filesystem::path& folder);

// The name of page `page` (from 1) for the target FILE: "{page}" in its name replaced by the
// three-digit number, else "-001" put before the extension.
std::filesystem::path PageFile(const std::filesystem::path& target, std::size_t page);

// The file names of the target's pages: prefix, then the number of three or more digits, then
// suffix.
struct PageNames {
    std::string prefix, suffix;
    bool Matches(std::string_view name) const;
};
PageNames PageNamesOf(const std::filesystem::path& target);

// Moves the produced files to the target (one file, or a page set: see PageSet.h), replacing
// what is there. The target's folder must exist (RequireFolderOf). Returns the final paths.
// Throws OutputError.
std::vector<std::filesystem::path> PlaceOutput(const std::vector<std::filesystem::path>& produced,
                                               const std::filesystem::path& target,
                                               const OutputType& type);

// Throws OutputError, with a hint, when the target's folder is not there: no folder is made.
void RequireFolderOf(const std::filesystem::path& target);

// Throws OutputError when writing the target (for a page set, any earlier page of it) would
// replace `input`: the same file once links are resolved (device and inode), whatever its name.
void RefuseToReplaceInput(const std::filesystem::path& target, const OutputType& type,
                          const std::filesystem::path& input);

// The files placing to the target replaces: the file there, or the pages of an earlier set.
std::vector<std::filesystem::path> EarlierFiles(const std::filesystem::path& target,
                                                const OutputType& type);

// Throws OutputError when anything, a dangling link too, has the target's name: for outputs
// that never replace a file.
void RefuseExisting(const std::filesystem::path& target, std::string_view why);

enum class Existing { kReplace, kKeep };

// Renames, or across file systems copies to a temporary file beside the target, syncs it and
// renames that. With Existing::kKeep a file of the target's name, made meanwhile too, is never
// replaced. Throws OutputError naming both paths.
void MoveFile(const std::filesystem::path& from, const std::filesystem::path& to,
              Existing existing = Existing::kReplace);

// The folder `below` (a relative path without "..") inside `root`, each missing folder made,
// each step opened without following a link, so that what is written through the descriptor
// stays inside `root` whatever links are made there. Returns the descriptor (the caller closes
// it). Throws OutputError naming a link or a file in the way.
int OpenFolderInside(const std::filesystem::path& root, const std::filesystem::path& below);

// The path that names what `folder` (a descriptor of a folder) holds as `name`, for path calls
// that must reach that folder and no other.
std::filesystem::path InFolder(int folder, const std::filesystem::path& name);

// What a process that died while placing to the target left beside it: its hidden copies
// (.NAME.qelprint-XXXXXX) are removed, a page set's journal dropped or, once decided, finished.
void RemoveLeftBehind(const std::filesystem::path& target, const OutputType& type);

// The folder for temporary files ($TMPDIR, else /tmp). Throws OutputError.
std::filesystem::path TemporaryRoot();

// The folder previews are kept in: $XDG_CACHE_HOME/qelprint, else ~/.cache/qelprint.
std::filesystem::path PreviewCacheFolder();

}  // namespace qelprint
