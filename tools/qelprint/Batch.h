// qelprint batch: a report for every record under some folders, several at a time.
#pragma once

#include <filesystem>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "Output.h"

namespace qelprint {

struct BatchItem {
    std::filesystem::path header;
    std::filesystem::path output;
    std::string name;  // the path below its folder, without its extension (see FindRecords)
};

// A link the search passed by, and why: "linked folder" (not followed), "dangling link" or
// "link loop".
struct SkippedLink {
    std::filesystem::path path;
    std::string why;
};

// Every recording under the inputs (folders, searched recursively, or files): WFDB headers by
// ".hea", files of the other formats by their content, sorted, each with its output below
// `outDir` at the same relative path; two of one name but for the extension keep it (a.scp.pdf).
// Links to files are taken, named by the link; other links are passed by, into `skipped`.
// Throws InputError for an input that does not exist, for no records at all and for two records
// that would still share an output.
std::vector<BatchItem> FindRecords(const std::vector<std::filesystem::path>& inputs,
                                   const std::filesystem::path& outDir, const OutputType& type,
                                   std::vector<SkippedLink>* skipped = nullptr);

// One line that sums the skipped links up by why, naming the first few of each; empty for none.
std::string SkippedLinksNote(const std::vector<SkippedLink>& skipped);

struct BatchOptions {
    std::vector<std::filesystem::path> inputs;
    std::filesystem::path outDir;
    unsigned jobs = 1;
    OutputType type;
    std::string filter;  // how the traces are filtered, for the summary; empty: not said
    // The measurements the patient file and --set give every record in place of the measured
    // ones, for the summary.
    std::vector<std::string> givenMeasures;
    // Prints one record to item.output, with its warnings and notes on `notes`; called in the
    // worker processes, record after record. Throws what a single qelprint command would end
    // with.
    std::function<void(const BatchItem& item, std::ostream& notes)> render;
};

// Renders every record with options.render, `jobs` at a time, on as many worker processes
// forked from this one, each given record after record. OUTDIR is made when its parent is
// there (and said so); each report's folder below it is made and opened without following a
// link, and render is given the report's path through that folder, so nothing is written
// outside OUTDIR. What a worker that died left beside its report is removed. A worker that dies (a
// signal, an exit) fails only the record it had, which the summary names with how the worker ended,
// and another takes its place. A progress bar goes to stderr when that is a terminal; failures and
// notes are reported with the record's name as they happen, the summary goes to `out`. Returns 0
// when every report was written, else kExitReportFailed. Ctrl-C or SIGTERM stops it from
// beginning more records: those begun are finished, the summary says how many were not begun,
// and it returns kExitInterrupted; a second one, SIGHUP, or whatever ends this process ends
// the workers too (see SignalCleanup.h). Call it while this process has no other threads.
int RunBatch(const BatchOptions& options, std::ostream& out);

}  // namespace qelprint
