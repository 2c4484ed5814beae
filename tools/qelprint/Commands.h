// The command line of qelprint: rendering a record, the demo, batches.
#pragma once

#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "Output.h"
#include "core/Recording.h"
#include "report/HostReport.h"
#include "report/Patient.h"
#include "report/PreparedReport.h"

namespace qelprint {

struct Destination {
    enum Kind { kFile, kPrinter, kPreview } kind = kFile;
    std::filesystem::path file;  // kFile
    std::string printer;         // kPrinter; empty for the default printer
    OutputType type;             // kFile and kPreview
    bool dicom = false;          // kFile: the PDF report filed as a DICOM Encapsulated PDF
    // dicom: the printed patient over a DICOM recording's, in a new study
    bool printedPatientWins = false;
};

// Measures the recording, builds the host records, calls the library and puts the report where
// `to` says; reports where it went on `out`, warnings and notes on `notes`. Throws
// qelecg::Error.
void RenderReport(const qelecg::Recording& rec, const qelecg::PatientTexts& patient,
                  qelecg::ReportOptions options, const Destination& to, std::ostream& out,
                  std::ostream& notes);

// The whole program; returns its exit code.
int Main(int argc, char** argv);

}  // namespace qelprint
