// The signal files of a WFDB record: only the bytes of the frames asked for are read.
#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>

#include "core/Errors.h"
#include "core/InputFile.h"
#include "formats/Wfdb.h"
#include "formats/WfdbLines.h"

namespace qelecg::wfdb {
namespace {

// Messages count signals from 1 while `index` counts from 0: index 0 with description "II" gives
// "signal 1 (II)".
std::string SignalName(const SignalInfo& s, std::size_t index) {
    std::string name = "signal " + std::to_string(index + 1);
    if (!s.description.empty()) name += " (" + s.description + ")";
    return name;
}

// Bytes that hold `samples` samples of the format.
std::int64_t BytesFor(int format, std::int64_t samples) {
    // Format 212 rounds up, since an unpaired last sample still takes two bytes: 2 samples give 3
    // bytes, 3 samples give (9 + 1) / 2 = 5. Whatever is not 212 counts as two bytes a sample, so
    // OpenSignalFile has to refuse other formats before this is used.
    return format == 212 ? (samples * 3 + 1) / 2 : samples * 2;
}

// Whole samples the bytes hold.
std::int64_t SamplesIn(int format, std::int64_t bytes) {
    // Rounds down, so a sample cut off at the end of the file is not counted: in format 212, 4
    // bytes give 2 samples and 5 bytes give 3.
    return format == 212 ? bytes * 2 / 3 : bytes / 2;
}

std::int32_t Sample16(const unsigned char* p) {
    // The low byte comes first. The cast to int16_t restores the sign, so the bytes FF FF give -1
    // and not 65535.
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(p[0] | (p[1] << 8)));
}

std::int32_t SignExtend12(std::uint32_t v) {
    // Bit 11 is the sign of a 12-bit value: 0x7FF stays 2047, 0x800 becomes 2048 - 4096 = -2048.
    return (v & 0x800) ? static_cast<std::int32_t>(v) - 0x1000 : static_cast<std::int32_t>(v);
}

// Sample k of a format-212 stream: pairs of 12-bit samples in three bytes.
std::int32_t Sample212(const unsigned char* bytes, std::int64_t k) {
    const std::size_t base = static_cast<std::size_t>(k / 2 * 3);
    // The middle byte is shared: its low half tops the even sample, its high half the odd one. The
    // bytes 34 F1 12 give 0x134 = 308 for k = 0 and 0xF12 = 3858 - 4096 = -238 for k = 1.
    if (k % 2 == 0) return SignExtend12(bytes[base] | ((bytes[base + 1] & 0x0F) << 8));
    return SignExtend12(bytes[base + 2] | ((bytes[base + 1] & 0xF0) << 4));
}

// Signals interleaved in one file, as indices into the header's signals. They stay in header
// order, from which ReadFrames works out where each one sits within a frame.
struct FileGroup {
    std::string fileName;
    std::vector<std::size_t> signals;
};

std::vector<FileGroup> GroupByFile(const Header& h) {
    std::vector<FileGroup> groups;
    std::map<std::string, std::size_t> seen;
    for (std::size_t i = 0; i < h.signals.size(); ++i) {
        const SignalInfo& s = h.signals[i];
        // A signal named "~" has no file to share, so each gets a group of its own, which
        // ReadSignals then leaves unopened.
        if (!groups.empty() && groups.back().fileName == s.fileName && s.fileName != "~") {
            groups.back().signals.push_back(i);
            continue;
        }
        if (s.fileName != "~" && seen.count(s.fileName))
            LineContext(h.path, s.line)
                .Fail("signal file \"" + s.fileName +
                      "\" appears again after other files; the signals of one file must be "
                      "on consecutive lines");
        seen[s.fileName] = groups.size();
        groups.push_back({s.fileName, {i}});
    }
    return groups;
}

// One signal file of the header, open, with what its size holds.
struct SignalFile {
    const FileGroup* group = nullptr;
    std::string shown;  // its path, for messages
    int format = 16;
    std::int64_t byteOffset = 0;
    std::int64_t frameSamples = 0;  // the samples of all its signals in one frame
    std::int64_t framesAvailable = 0;
    std::unique_ptr<InputFile> file;
};

std::unique_ptr<SignalFile> OpenSignalFile(const Header& h, const FileGroup& g) {
    const SignalInfo& first = h.signals[g.signals.front()];
    auto f = std::make_unique<SignalFile>();
    // Only a pointer is kept, so the vector of groups must outlive the opened files and must not
    // grow once they are open.
    f->group = &g;
    f->format = first.format;
    f->byteOffset = first.byteOffset;
    // Signals nobody asked for are checked too, because the position of the wanted samples depends
    // on the format, offset and sample count of all their neighbours.
    for (std::size_t i : g.signals) {
        const SignalInfo& s = h.signals[i];
        LineContext at(h.path, s.line);
        if (s.format != 16 && s.format != 212)
            at.Fail(SignalName(s, i) + ": format " + std::to_string(s.format) +
                    " is not supported (formats 16 and 212 are)");
        if (s.format != first.format)
            at.Fail(SignalName(s, i) + ": format " + std::to_string(s.format) +
                    " differs from format " + std::to_string(first.format) +
                    " of the other signals in " + g.fileName);
        if (s.byteOffset != first.byteOffset)
            at.Fail(SignalName(s, i) + ": byte offset " + std::to_string(s.byteOffset) +
                    " differs from " + std::to_string(first.byteOffset) +
                    " of the first signal in " + g.fileName);
        if (s.skew != 0)
            at.Fail(SignalName(s, i) + ": skew " + std::to_string(s.skew) + " is not supported");
        // With 1, 1 and 2 samples per frame for three signals, one frame of the file is 4 samples
        // long.
        f->frameSamples += s.samplesPerFrame;
    }
    const std::filesystem::path filePath = h.folder / g.fileName;
    f->shown = filePath.string();
    f->file = std::make_unique<InputFile>(filePath);
    const FileProblem problem = f->file->problem();
    if (problem == FileProblem::kCannotOpen)
        LineContext(h.path, first.line).Fail("cannot open signal file " + f->shown);
    if (problem != FileProblem::kNone)
        throw InputError(f->shown + ": " + Describe(problem, "signal file"));
    const std::int64_t size = f->file->size();
    // Must come before the subtraction below, which would otherwise hand SamplesIn a negative byte
    // count.
    if (size < first.byteOffset)
        throw InputError(f->shown + ": the file has " + Plural(size, "byte") +
                         ", fewer than the byte offset " + std::to_string(first.byteOffset) +
                         " of " + h.path + ":" + std::to_string(first.line));
    // A frame that is only partly in the file is dropped: 10 samples at 4 a frame make 2 frames.
    f->framesAvailable = SamplesIn(f->format, size - first.byteOffset) / f->frameSamples;
    return f;
}

[[noreturn]] void FailTruncated(const Header& h, const SignalFile& f, std::int64_t frames) {
    throw InputError(f.shown + ": the signal file is truncated: " + h.path + " expects " +
                     Plural(frames, "sample") + " of each of its " +
                     Plural(static_cast<std::int64_t>(f.group->signals.size()), "signal") + " (" +
                     Plural(f.byteOffset + BytesFor(f.format, frames * f.frameSamples), "byte") +
                     "), the file holds " + std::to_string(f.framesAvailable) + " (" +
                     Plural(f.file->size(), "byte") + ")");
}

// Appends the samples of frames [first, first + count) of the file to the wanted signals'
// samples, reading only the bytes that hold them into `bytes` (kept for the next call: reading a
// file part by part then allocates once).
void ReadFrames(const Header& h, const SignalFile& f,
                const std::function<bool(std::size_t)>& wanted, std::int64_t first,
                std::int64_t count, std::vector<std::vector<std::int32_t>>& samples,
                std::string& bytes) {
    if (count <= 0) return;
    // Format 212 packs two samples in three bytes: start at the pair's first.
    const std::int64_t firstSample = first * f.frameSamples;
    // In format 212 an odd sample does not start on a byte boundary. With 3 samples a frame, frame
    // 1 starts at sample 3, so reading starts at sample 2, which is byte 3 after the offset.
    const std::int64_t base = f.format == 212 ? firstSample / 2 * 2 : firstSample;
    const std::int64_t from = f.byteOffset + BytesFor(f.format, base);
    const std::int64_t to = f.byteOffset + BytesFor(f.format, (first + count) * f.frameSamples);
    if (!f.file->ReadAt(from, static_cast<std::size_t>(to - from), bytes))
        throw InputError(f.shown + ": cannot read the signal file (did it change while read?)");
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    std::int64_t column = 0;  // of the signal's first sample within a frame
    // The column has to advance past unwanted signals as well, or the signals after them would be
    // read from the wrong place.
    for (std::size_t i : f.group->signals) {
        const std::int64_t spf = h.signals[i].samplesPerFrame;
        if (wanted(i)) {
            std::vector<std::int32_t>& out = samples[i];
            out.reserve(out.size() + static_cast<std::size_t>(count * spf));
            for (std::int64_t frame = first; frame < first + count; ++frame)
                for (std::int64_t j = 0; j < spf; ++j) {
                    // Counted from `base`, the first sample in `bytes`, not from the start of the
                    // file: sample 3 with base 2 is k = 1, the second of its pair.
                    const std::int64_t k = frame * f.frameSamples + column + j - base;
                    out.push_back(f.format == 16 ? Sample16(p + k * 2) : Sample212(p, k));
                }
        }
        column += spf;
    }
}

// The checksums of the header: the sum of all a signal's samples, modulo 65536. From the samples
// read when they are the whole record, else from the file a part at a time.
void CheckSums(const Header& h, const SignalFile& f, const std::function<bool(std::size_t)>& wanted,
               Signals& out) {
    // Also passed to ReadFrames as its filter, so a pass over the file unpacks only signals that
    // are both wanted and have a checksum.
    const auto checked = [&](std::size_t i) { return wanted(i) && h.signals[i].checksum; };
    std::vector<std::uint32_t> sums(h.signals.size(), 0);
    const auto add = [&](const std::vector<std::vector<std::int32_t>>& samples) {
        for (std::size_t i : f.group->signals)
            if (checked(i))
                for (std::int32_t v : samples[i]) sums[i] += static_cast<std::uint32_t>(v);
    };
    bool any = false;
    for (std::size_t i : f.group->signals) any = any || checked(i);
    if (!any) return;
    // The checksum covers the whole record, so samples of a shorter range cannot be compared with
    // it; the other branch then reads the file again from frame 0.
    if (out.firstFrame == 0 && out.framesRead == out.frames) {
        add(out.samples);
    } else {
        constexpr std::int64_t kChunkFrames = 1 << 16;  // even: format 212 pairs stay whole
        std::vector<std::vector<std::int32_t>> chunk(h.signals.size());
        std::string bytes;
        for (std::int64_t first = 0; first < out.frames; first += kChunkFrames) {
            // ReadFrames appends, so without clearing, the samples of earlier parts would be
            // summed again.
            for (auto& samples : chunk) samples.clear();
            ReadFrames(h, f, checked, first, std::min(kChunkFrames, out.frames - first), chunk,
                       bytes);
            add(chunk);
        }
    }
    for (std::size_t i : f.group->signals) {
        if (!checked(i)) continue;
        const SignalInfo& s = h.signals[i];
        const auto computed = static_cast<std::uint16_t>(sums[i] & 0xFFFF);
        // Masking both sides makes signed and unsigned notations equal: a stated -1 and a computed
        // 65535 match. A mismatch only adds a warning and the samples are still returned.
        const auto stated = static_cast<std::uint16_t>(*s.checksum & 0xFFFF);
        if (computed != stated)
            out.warnings.push_back(
                h.path + ":" + std::to_string(s.line) + ": " + SignalName(s, i) +
                ": checksum mismatch: the header says " + std::to_string(*s.checksum) +
                ", the samples in " + f.group->fileName + " sum to " +
                std::to_string(static_cast<std::int16_t>(computed)) + " (" +
                std::to_string(computed) + " unsigned); the samples are used as read");
    }
}

}  // namespace

// The lowest value each format can hold, in 12 and in 16 bits.
std::int32_t InvalidSample(int format) { return format == 212 ? -2048 : -32768; }

// Opens the files that hold wanted signals, settles the record's length, clamps the range to it,
// then reads and checks file by file. The result has one entry for each signal of the header, so
// indices match; unwanted signals and those of "~" stay empty. A null `wanted` takes all signals.
Signals ReadSignals(const Header& h, const std::function<bool(int)>& wanted, FrameRange range) {
    Signals out;
    out.samples.resize(h.signals.size());
    const auto isWanted = [&](std::size_t i) { return !wanted || wanted(static_cast<int>(i)); };
    std::vector<FileGroup> groups = GroupByFile(h);
    std::vector<std::unique_ptr<SignalFile>> files;
    for (const FileGroup& g : groups) {
        bool any = false;
        for (std::size_t i : g.signals) any = any || isWanted(i);
        // A file without wanted signals is not opened, so its absence or an unsupported format in
        // it does not stop the read.
        if (any && g.fileName != "~") files.push_back(OpenSignalFile(h, g));
    }

    if (h.samplesPerSignal) {
        out.frames = *h.samplesPerSignal;
        // Compared with the full length even when the range asked for is short, so a truncated
        // file is refused whichever frames are wanted.
        for (const auto& f : files)
            if (f->framesAvailable < out.frames) FailTruncated(h, *f, out.frames);
    } else {
        // No length in the header: the shortest file decides.
        bool first = true;
        for (const auto& f : files) {
            if (first || f->framesAvailable < out.frames) out.frames = f->framesAvailable;
            first = false;
        }
        if (!files.empty() && out.frames == 0)
            throw InputError(h.path + ": the signal files hold no samples");
    }
    // A start past the end becomes the end and yields no frames. With 1000 frames, first 900 and
    // count 500, the next line leaves 100.
    out.firstFrame = std::clamp<std::int64_t>(range.first, 0, out.frames);
    out.framesRead = std::min(std::max<std::int64_t>(range.count, 0), out.frames - out.firstFrame);

    for (const auto& f : files) {
        std::string bytes;
        ReadFrames(h, *f, isWanted, out.firstFrame, out.framesRead, out.samples, bytes);
        // Without a stated length, the end of the record is only inferred from the file sizes, so
        // no checksum is compared.
        if (h.samplesPerSignal) CheckSums(h, *f, isWanted, out);
    }
    return out;
}

}  // namespace qelecg::wfdb
