// One reader per input format, all yielding the Recording; the format is chosen by the file's
// content, the file name only helping WFDB (whose header is text and may be named without ".hea").
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/Recording.h"

namespace qelecg::formats {

struct RecordingReader {
    std::string_view format;  // "WFDB", "DICOM", "SCP-ECG", "EDF", "MUSE XML", "HL7 aECG"
    // Whether the file is of this format: `path` as given, `head` its first kHeadBytes bytes.
    bool (*recognises)(const std::filesystem::path& path, std::string_view head);
    // Reads the span of the recording where the format allows, else the whole of it.
    Recording (*read)(const std::string& path, const TimeSpan& span);
};

// aECG files may open with a kilobyte of comments before their root element.
inline constexpr std::size_t kHeadBytes = 4096;

// In the order they are tried.
const std::vector<RecordingReader>& Readers();

// The reader of the file, or nullptr when no reader takes it.
const RecordingReader* ReaderOf(const std::filesystem::path& path);

// Reads the recording of any format (of WFDB, SCP-ECG, EDF and DICOM only the span), with the
// leads it lacks derived or warned about. A file of no known format, or at a rate CheckedSampleRate
// refuses, is an InputError naming the formats or the rate.
Recording ReadRecording(const std::string& path, const TimeSpan& span = {});

// The whole of a recording's file, or an InputError saying why it cannot be read.
std::string ReadRecordingFile(const std::string& path, const std::string& kind);

// The sample rates every reader takes: the resampler reaches 500 Hz from 2 Hz (at most 256 times
// up); above 100 kHz the printed span alone would take hundreds of MB.
inline constexpr int kMinSampleRate = 2;
inline constexpr int kMaxSampleRate = 100000;

// The rate as a whole number; an InputError naming `where` when it is not whole or outside
// kMinSampleRate to kMaxSampleRate. Readers call it before they allocate the samples.
int CheckedSampleRate(double rate, const std::string& where);

// The readers of each format, for the table.
Recording ReadWfdb(const std::string& path, const TimeSpan& span);
bool IsWfdbHeader(const std::filesystem::path& path, std::string_view head);
Recording ReadScpEcgFile(const std::string& path, const TimeSpan& span);
Recording ReadEdfFile(const std::string& path, const TimeSpan& span);
// Of the waveform only the span. A file DCMTK cannot parse, of another SOP class, or whose
// waveform qelprint cannot use is an InputError naming the path.
Recording ReadDicomFile(const std::string& path, const TimeSpan& span = {});

}  // namespace qelecg::formats
