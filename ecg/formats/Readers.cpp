/*
 * Finds the reader for a file from its first bytes and loads the recording through it.
 * ReadRecording asks the entries of one table in order, calls the first that recognises the file,
 * then checks the sample rate and completes the leads whatever the format. The checks for
 * whole-file reading and for sample rates also live here, for the individual readers to call.
 */
#include "formats/Readers.h"

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>

#include "core/Descriptor.h"
#include "core/Errors.h"
#include "core/InputFile.h"
#include "formats/Aecg.h"
#include "formats/Edf.h"
#include "formats/MuseXml.h"
#include "formats/PhilipsXml.h"
#include "formats/ScpEcg.h"
#include "signal/DerivedLeads.h"

namespace qelecg::formats {
namespace {

// These wrappers drop the path, so that recognisers working on content alone fit the table's
// function pointer type.
bool IsScpEcg(const std::filesystem::path&, std::string_view head) { return LooksLikeScpEcg(head); }
bool IsEdf(const std::filesystem::path&, std::string_view head) { return LooksLikeEdf(head); }
bool IsMuseXml(const std::filesystem::path&, std::string_view head) {
    return LooksLikeMuseXml(head);
}
bool IsAecg(const std::filesystem::path&, std::string_view head) { return LooksLikeAecg(head); }
bool IsPhilipsXml(const std::filesystem::path&, std::string_view head) {
    return LooksLikePhilipsXml(head);
}
bool IsDicom(const std::filesystem::path&, std::string_view head) {
    // A DICOM file has a 128-byte preamble before "DICM", so 132 bytes are needed; on a shorter
    // head substr could throw.
    return head.size() >= 132 && head.substr(128, 4) == "DICM";
}

// The first bytes of a regular file; empty for anything else, which no reader takes.
std::string Head(const std::filesystem::path& path) {
    if (CheckInputFile(path) != FileProblem::kNone) return {};
    // O_NONBLOCK keeps the open from waiting should the path have become a FIFO since the check,
    // and O_NOCTTY keeps a terminal from becoming the controlling one.
    const Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    std::string head(kHeadBytes, '\0');
    ssize_t n = file.get() < 0 ? -1 : ::read(file.get(), head.data(), head.size());
    // A failed open or read leaves the head empty, and a short file gives a short head.
    head.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return head;
}

}  // namespace

const std::vector<RecordingReader>& Readers() {
    // Built once on first use and never changed, so the pointers ReaderOf returns stay valid until
    // the program ends. Entries whose lambda ignores the span load the whole recording.
    static const std::vector<RecordingReader> readers = {
        {"DICOM", IsDicom, ReadDicomFile},
        {"SCP-ECG", IsScpEcg, ReadScpEcgFile},
        {"EDF", IsEdf, ReadEdfFile},
        {"MUSE XML", IsMuseXml,
         [](const std::string& p, const TimeSpan&) { return ReadMuseXmlFile(p); }},
        {"HL7 aECG", IsAecg, [](const std::string& p, const TimeSpan&) { return ReadAecgFile(p); }},
        {"Philips XML", IsPhilipsXml,
         [](const std::string& p, const TimeSpan&) {
             return ParsePhilipsXml(ReadRecordingFile(p, "Philips XML file"), p);
         }},
        {"WFDB", IsWfdbHeader, ReadWfdb},
    };
    return readers;
}

const RecordingReader* ReaderOf(const std::filesystem::path& path) {
    const std::string head = Head(path);
    // The first match wins, so the table's order matters. An empty head is still offered, because
    // the WFDB recogniser can go by the path.
    for (const RecordingReader& r : Readers())
        if (r.recognises(path, head)) return &r;
    return nullptr;
}

// Files read whole (SCP-ECG, Philips XML, the PDF filed as DICOM); EDF is read by the
// records of the span and has no such limit.
constexpr std::int64_t kMaxRecordingFileBytes = std::int64_t{1} << 30;

std::string ReadRecordingFile(const std::string& path, const std::string& kind) {
    std::string bytes;
    if (const FileProblem problem = ReadInputFile(path, bytes, kMaxRecordingFileBytes);
        problem != FileProblem::kNone)
        throw InputError(path + ": " + Describe(problem, kind, kMaxRecordingFileBytes));
    return bytes;
}

int CheckedSampleRate(double rate, const std::string& where) {
    // The first test is negated so that NaN fails it too; infinity minus infinity is NaN and fails
    // likewise. 499.9999999 passes and is rounded to 500, while 333.33 is refused.
    if (!(std::fabs(rate - std::round(rate)) <= 1e-6) || rate < kMinSampleRate - 1e-6 ||
        rate > kMaxSampleRate + 1e-6) {
        char shown[64];
        std::snprintf(shown, sizeof shown, "%.10g", rate);
        throw InputError(where + ": the sample rate " + shown +
                         " Hz is not a whole number of samples per second from " +
                         std::to_string(kMinSampleRate) + " to " + std::to_string(kMaxSampleRate));
    }
    return static_cast<int>(std::lround(rate));
}

Recording ReadScpEcgFile(const std::string& path, const TimeSpan& span) {
    return ParseScpEcg(ReadRecordingFile(path, "SCP-ECG file"), path, span);
}

Recording ReadEdfFile(const std::string& path, const TimeSpan& span) {
    const InputFile file(path);
    if (file.problem() != FileProblem::kNone)
        throw InputError(path + ": " + Describe(file.problem(), "EDF file"));
    return ReadEdf(file, path, span);
}

Recording ReadRecording(const std::string& path, const TimeSpan& span) {
    const RecordingReader* reader = ReaderOf(path);
    if (!reader) {
        // The file's own problem is reported only when there is no header beside it either. If
        // `path` is missing but `path`.hea is readable, the message about formats is given
        // instead.
        if (const FileProblem problem = CheckInputFile(path);
            problem != FileProblem::kNone && CheckInputFile(path + ".hea") != FileProblem::kNone)
            throw InputError(path + ": " + Describe(problem, "recording"));
        throw InputError(path +
                         ": not a recording qelprint reads (a WFDB header, DICOM ECG waveform, "
                         "SCP-ECG, EDF, MUSE XML, Philips XML or HL7 aECG file)");
    }
    Recording rec = reader->read(path, span);
    rec.format = reader->format;
    // Checked for each format here, even where the reader has already done so, before leads are
    // derived at that rate.
    CheckedSampleRate(rec.sampleRate, path);
    // A span past the recording's end loads no sample of any lead: no lead is missing, and the
    // printed window's own check says where the recording ends.
    if (rec.LoadedSamples() > 0 || rec.sampleCount == 0) signal::CompleteLeads(rec);
    return rec;
}

}  // namespace qelecg::formats
