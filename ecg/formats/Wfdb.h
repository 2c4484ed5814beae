// Reading PhysioNet WFDB records: the header (.hea) and signal files in formats 16 and 212.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qelecg::wfdb {

struct SignalInfo {
    int line = 0;  // in the header, from 1
    std::string fileName;
    int format = 0;
    int samplesPerFrame = 1;
    int skew = 0;
    std::int64_t byteOffset = 0;
    double gain = 200;  // digital units per physical unit
    int baseline = 0;
    std::string units = "mV";
    int adcResolution = 0;
    int adcZero = 0;
    int initialValue = 0;
    std::optional<int> checksum;
    int blockSize = 0;
    std::string description;
};

struct Header {
    std::string path;  // as given, for messages
    std::filesystem::path folder;
    std::string recordName;
    double frequency = 250;  // frames per second
    double counterFrequency = 0;
    double baseCounter = 0;
    std::optional<std::int64_t> samplesPerSignal;  // frames; none when left out or 0
    std::string baseTime;                          // "HH:MM:SS", empty when not given
    std::string baseDate;                          // "YYYY-MM-DD", empty when not given
    std::vector<SignalInfo> signals;
    std::vector<std::string> comments;  // without the '#'
    std::vector<std::string> warnings;
};

// Parses header text; `path` names the file in messages and its folder holds the signal files.
// Throws InputError naming the line and field of anything it cannot use.
Header ParseHeader(std::string_view text, const std::string& path);
Header ReadHeader(const std::string& path);

// Frames of a record, from `first`; `count` past the end reads to the end.
struct FrameRange {
    std::int64_t first = 0;
    std::int64_t count = std::numeric_limits<std::int64_t>::max();
};

struct Signals {
    std::int64_t frames = 0;      // in the record
    std::int64_t firstFrame = 0;  // the first frame read
    std::int64_t framesRead = 0;
    // Per signal of the header, its digital samples of the frames read (frames read x samples
    // per frame); empty for a signal that was not asked for or has no file ("~").
    std::vector<std::vector<std::int32_t>> samples;
    std::vector<std::string> warnings;
};

// Reads the frames of `range` of the wanted signals (all when `wanted` is empty), only the bytes
// that hold them, and checks the checksums. A signal file shorter than the header says is an
// InputError naming it with the samples expected and found; so is one that holds more than its
// size says.
Signals ReadSignals(const Header& header, const std::function<bool(int)>& wanted = {},
                    FrameRange range = {});

// The value a sample of the format has when the signal was not recorded there.
std::int32_t InvalidSample(int format);

}  // namespace qelecg::wfdb
