/*
 * Turns a WFDB record into a Recording with its samples in microvolts. ReadWfdbRecording settles
 * which header file is meant and has it parsed; RecordingFromWfdb matches signals to leads by
 * their descriptions, checks units and sample rates, and only then reads the frames around the
 * wanted span and scales them. The array signalOf, from lead to index in the header's signals,
 * ties these steps together. IsWfdbHeader and ReadWfdb at the end are the entry points for
 * recognising and reading the format.
 */
#include "formats/WfdbRecording.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <limits>

#include "core/Ascii.h"
#include "core/Errors.h"
#include "core/InputFile.h"
#include "formats/LeadSamples.h"
#include "formats/Readers.h"

namespace qelecg {
namespace {

std::string At(const wfdb::Header& h, const wfdb::SignalInfo& s) {
    return h.path + ":" + std::to_string(s.line) + ": ";
}

// The frames that hold the span, and one either side.
wfdb::FrameRange FramesOf(const TimeSpan& span, double frequency) {
    // Beyond any record, within std::int64_t; a NaN gives 0.
    const auto frame = [](double v) {
        return v > 0 ? static_cast<std::int64_t>(std::min(v, 9e18)) : std::int64_t{0};
    };
    wfdb::FrameRange range;
    // At 500 frames a second, a span from 10 s lasting 10 s gives first 4999 and count 10001 -
    // 4999 = 5002: frames 5000 to 9999 and one either side. A span from 0 has no frame before it,
    // so first stays 0.
    range.first = frame(std::floor(span.start * frequency) - 1);
    range.count = frame(std::ceil((span.start + span.seconds) * frequency) + 1) - range.first;
    return range;
}

}  // namespace

Recording RecordingFromWfdb(const wfdb::Header& h, TimeSpan span) {
    Recording rec;
    rec.name = h.recordName;
    rec.source = h.path;
    rec.warnings = h.warnings;

    // For each lead, the index of its signal in h.signals, or -1 when the record has none.
    std::array<int, kLeadCount> signalOf;
    signalOf.fill(-1);
    for (std::size_t i = 0; i < h.signals.size(); ++i) {
        const wfdb::SignalInfo& s = h.signals[i];
        auto lead = LeadIndex(s.description);
        // Signals whose description is not a known lead are passed over without a warning.
        if (!lead) continue;
        if (signalOf[*lead] >= 0)
            throw InputError(At(h, s) + "lead " + std::string(kLeadNames[*lead]) +
                             " appears a second time (first on line " +
                             std::to_string(h.signals[signalOf[*lead]].line) + ")");
        // A standard lead without a file stops the reading; any other lead is dropped with a
        // warning. Its signalOf entry stays -1, so a later signal of the same lead can still fill
        // it.
        if (s.fileName == "~") {
            if (*lead < kStandardLeads)
                throw InputError(At(h, s) + "lead " + std::string(kLeadNames[*lead]) +
                                 " has no signal file (\"~\")");
            rec.warnings.push_back(At(h, s) + "lead " + std::string(kLeadNames[*lead]) +
                                   " has no signal file (\"~\") and is left out");
            continue;
        }
        signalOf[*lead] = static_cast<int>(i);
    }

    std::string missing;
    for (int k = 0; k < kStandardLeads; ++k)
        if (signalOf[k] < 0) missing += (missing.empty() ? "" : ", ") + std::string(kLeadNames[k]);
    // Leads the record lacks are derived or printed absent; a record of none of them is refused.
    if (std::count(signalOf.begin(), signalOf.begin() + kStandardLeads, -1) == kStandardLeads) {
        std::string named;
        for (const wfdb::SignalInfo& s : h.signals)
            named += (named.empty() ? "" : ", ") +
                     (s.description.empty() ? std::string("(no name)") : s.description);
        throw InputError(h.path + ": the record lacks lead" +
                         (missing.find(',') != std::string::npos ? "s " : " ") + missing +
                         "; the report needs the twelve standard leads I, II, III, aVR, aVL, "
                         "aVF, V1 to V6 (the header's signals are: " +
                         named + ")");
    }

    // 0 until the first lead is seen, which then sets the number the others must match. Signals
    // that are not used as leads may differ, since they are skipped.
    int samplesPerFrame = 0;
    std::array<double, kLeadCount> factor{};
    for (int k = 0; k < kLeadCount; ++k) {
        if (signalOf[k] < 0) continue;
        const wfdb::SignalInfo& s = h.signals[signalOf[k]];
        auto perUnit = MicrovoltsPerUnit(s.units);
        if (!perUnit)
            throw InputError(At(h, s) + "lead " + std::string(kLeadNames[k]) + ": units \"" +
                             s.units + "\" are not a voltage (mV, uV or V)");
        factor[k] = *perUnit;
        if (samplesPerFrame == 0) samplesPerFrame = s.samplesPerFrame;
        if (s.samplesPerFrame != samplesPerFrame)
            throw InputError(At(h, s) + "lead " + std::string(kLeadNames[k]) + " has " +
                             std::to_string(s.samplesPerFrame) +
                             " samples per frame, other leads " + std::to_string(samplesPerFrame) +
                             "; leads of different sample rates cannot be printed together");
    }
    // The header's frequency counts frames, so 500 frames a second with 2 samples each make 1000
    // samples a second.
    const double rate = h.frequency * samplesPerFrame;
    rec.sampleRate = formats::CheckedSampleRate(rate, h.path);

    // Only signals chosen as leads are asked for. An index is never negative, so the -1 entries
    // match nothing.
    wfdb::Signals signals = wfdb::ReadSignals(
        h, [&](int i) { return std::find(signalOf.begin(), signalOf.end(), i) != signalOf.end(); },
        FramesOf(span, h.frequency));
    rec.warnings.insert(rec.warnings.end(), signals.warnings.begin(), signals.warnings.end());
    // The length of the whole record, not of the part read. The leads hold only the frames read,
    // so lead[j] is sample firstLoaded + j of the recording.
    rec.sampleCount = static_cast<std::size_t>(signals.frames) * samplesPerFrame;
    rec.firstLoaded = static_cast<std::size_t>(signals.firstFrame) * samplesPerFrame;
    if (rec.sampleCount == 0) throw InputError(h.path + ": the record holds no samples");

    for (int k = 0; k < kLeadCount; ++k) {
        if (signalOf[k] < 0) continue;
        const wfdb::SignalInfo& s = h.signals[signalOf[k]];
        const std::vector<std::int32_t>& digital = signals.samples[signalOf[k]];
        const std::int32_t invalid = wfdb::InvalidSample(s.format);
        // Microvolts per digital unit. With 200 units per mV this is 1000 / 200 = 5, so a sample
        // of 1224 on a baseline of 1024 becomes 200 x 5 = 1000 uV.
        const double scale = factor[k] / s.gain;
        std::vector<std::int16_t>& lead = rec.leads[k];
        lead.resize(digital.size());
        std::size_t clipped = 0;
        // The marker for a sample that was not recorded is compared before scaling, on the raw
        // digital value, and becomes 0 uV. ClippedMicrovolts gets the lead's `clipped` counter, so
        // there is one warning a lead rather than one a sample.
        for (std::size_t j = 0; j < digital.size(); ++j)
            lead[j] = digital[j] == invalid
                          ? 0
                          : ClippedMicrovolts(
                                (static_cast<double>(digital[j]) - s.baseline) * scale, clipped);
        if (clipped > 0)
            rec.warnings.push_back(At(h, s) + "lead " + std::string(kLeadNames[k]) + ": " +
                                   std::to_string(clipped) +
                                   " samples beyond +-32.767 mV were clipped");
    }
    rec.headerPatient = PatientFromComments(h.comments);
    // The challenge headers' base date is when the record was converted; PTB names the day.
    if (!rec.headerPatient.ecgDate.empty())
        rec.examTime = rec.headerPatient.ecgDate;
    else if (!rec.headerPatient.baseDateIsConversion && !h.baseDate.empty() && !h.baseTime.empty())
        rec.examTime = h.baseDate + " " + h.baseTime;
    return rec;
}

Recording ReadWfdbRecording(const std::string& path, TimeSpan span) {
    std::string header = path;
    std::error_code ec;
    // The path as given wins if it is a regular file; ".hea" is added only when that makes one. If
    // neither exists the path stays as it was, so the error names what the caller asked for. The
    // error_code overloads keep a failed lookup from throwing.
    if (std::filesystem::path(path).extension() != ".hea" &&
        !std::filesystem::is_regular_file(path, ec) &&
        std::filesystem::is_regular_file(path + ".hea", ec))
        header = path + ".hea";
    return RecordingFromWfdb(wfdb::ReadHeader(header), span);
}

}  // namespace qelecg

// WFDB behind the reader interface: a header is text whose record line starts with the record's
// name and its number of signals; "RECORD" also stands for "RECORD.hea".
namespace qelecg::formats {
namespace {

// The first line that is neither blank nor a comment decides. "100 2 360" passes because a digit
// follows the name; a line of one word, or one whose second word starts with something else, does
// not. A NUL byte rules the text out at once, as it does in ParseHeader.
bool HasRecordLine(std::string_view head) {
    if (head.find('\0') != std::string_view::npos) return false;
    while (!head.empty()) {
        const std::size_t end = head.find('\n');
        std::string_view line = head.substr(0, end);
        head = end == std::string_view::npos ? std::string_view() : head.substr(end + 1);
        while (!line.empty() && std::isspace(static_cast<unsigned char>(line.front())))
            line.remove_prefix(1);
        if (line.empty() || line.front() == '#') continue;
        const std::size_t blank = line.find_first_of(" \t");
        if (blank == std::string_view::npos) return false;
        std::string_view rest = line.substr(blank);
        while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t'))
            rest.remove_prefix(1);
        return !rest.empty() && std::isdigit(static_cast<unsigned char>(rest.front()));
    }
    return false;
}

}  // namespace

bool IsWfdbHeader(const std::filesystem::path& path, std::string_view head) {
    if (path.extension() == ".hea") return true;  // its own errors say more than "no format"
    // With no bytes to judge by, the name may be that of a record, so the header file beside it is
    // looked for.
    if (head.empty()) return CheckInputFile(path.string() + ".hea") == FileProblem::kNone;
    return HasRecordLine(head);
}

Recording ReadWfdb(const std::string& path, const TimeSpan& span) {
    return ReadWfdbRecording(path, span);
}

}  // namespace qelecg::formats
