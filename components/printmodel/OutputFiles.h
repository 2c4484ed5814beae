// Document files of the print models: new names that never replace an existing file, written
// completely or not at all.
//
// A pattern (the Output or PreviewOutput setting) names the file; a leading "~/" stands for the
// home folder, and the file name may hold these placeholders:
//   {unique}  date and time, process id and a sequence number: 20261222-041500-1234-1
//   {ext}     the format's extension: pdf, png, svg, jsonl
//   {page}    the page number in three digits (001) for formats of one file per page
// A name without {unique} gets "-{unique}" before its extension (or at its end); a set of page
// files without {page} gets "-{page}" there as well. An empty file name stands for
// "{unique}.{ext}". {unique} and {page} may not appear in a folder name. A pattern that names
// an existing folder, with or without a final "/", is that folder. Missing folders are
// created (mode 0755). Errors are QelError QELPRT_E_OUTPUT naming the folder and the cause.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qelprt {

// One file. The bytes go to a temporary file in the target folder; Commit makes them the new
// file. Until then nothing is visible under a final name, and an object destroyed without
// Commit leaves nothing behind.
class OutputFile {
public:
    OutputFile(std::string_view pattern, std::string_view ext);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    void Write(std::string_view bytes);
    // Syncs the file to disk and gives it its unique name; returns that path. Once only.
    std::string Commit();

private:
    struct State;
    std::unique_ptr<State> state_;
};

// Files of one document, one per page, sharing one unique id and committed together: either
// all of them get their names or none does.
class OutputPages {
public:
    OutputPages(std::string_view pattern, std::string_view ext);
    ~OutputPages();
    OutputPages(const OutputPages&) = delete;
    OutputPages& operator=(const OutputPages&) = delete;

    // Starts the file of the next page (the first is page 1); Write then goes to it.
    void AddPage();
    void Write(std::string_view bytes);
    std::size_t PageCount() const;
    // The paths of the pages in page order. Once only.
    std::vector<std::string> Commit();

private:
    struct State;
    std::unique_ptr<State> state_;
};

// The whole content at once.
std::string WriteOutputFile(std::string_view pattern, std::string_view ext, std::string_view bytes);
std::vector<std::string> WriteOutputPages(std::string_view pattern, std::string_view ext,
                                          const std::vector<std::string>& pages);

// Takes back files written above, after the report that wrote them failed; never throws.
void RemoveOutputFiles(const std::vector<std::string>& paths) noexcept;

}  // namespace qelprt
