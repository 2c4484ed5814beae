/*
 * Reads an EDF or EDF+ recording into a Recording of lead samples. ReadEdf takes the fixed header,
 * then the signal headers, then the data records, and each stage relies on the sizes the one
 * before has checked. Records walks the data records and hands each to a visitor as a RecordBytes,
 * which serves bytes from a shared chunk or reads just the part asked for. ForEachPart puts a
 * range of lead samples on top of that walk, so a time span touches the records it overlaps and no
 * others. Malformed input ends in an InputError naming the path, while tolerable oddities become
 * warnings in the Recording.
 */
#include "formats/Edf.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>

#include "core/Ascii.h"
#include "core/Errors.h"
#include "core/InputFile.h"
#include "core/ReportWindow.h"
#include "formats/ByteCursor.h"
#include "formats/LeadSamples.h"
#include "formats/Readers.h"
#include "formats/TextCharset.h"

namespace qelecg::formats {
namespace {

constexpr std::size_t kFixedHeader = 256;
constexpr std::size_t kSignalHeader = 256;

// One column of the signal header: its width in bytes and the name that error messages use for it.
struct Field {
    std::size_t width;
    const char* name;
};

// The per-signal fields in the order the header holds them, each for every signal in turn.
enum FieldIndex {
    kLabel,
    kTransducer,
    kDimension,
    kPhysicalMin,
    kPhysicalMax,
    kDigitalMin,
    kDigitalMax,
    kPrefilter,
    kSamples,
    kReserved
};
// Indexed by FieldIndex, so the two lists must keep the same order and length. The widths add up
// to 256, which is kSignalHeader; a changed width would shift every later field.
constexpr Field kSignalFields[] = {
    {16, "label"},           {80, "transducer"},      {8, "physical dimension"},
    {8, "physical minimum"}, {8, "physical maximum"}, {8, "digital minimum"},
    {8, "digital maximum"},  {80, "prefiltering"},    {8, "samples per record"},
    {32, "reserved"}};

// Strips spaces at both ends and no other character, so a tab or a zero byte stays and makes a
// number field fail. The result is a view into the argument's bytes.
std::string_view Blanks(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

// Parses a whole blank-padded field: "500     " gives 500, while "500 x" is refused because
// parsing must stop exactly at the end of the trimmed text. An empty field is refused as well.
template <typename Number>
Number ParseNumber(std::string_view field, const std::string& where, const char* name) {
    const std::string_view text = Blanks(field);
    Number value{};
    // std::from_chars does not accept a leading plus, so it is stepped over here. A lone "+" is
    // kept and then fails as not a number.
    const char* begin = text.data() + (text.size() > 1 && text.front() == '+' ? 1 : 0);
    const auto [end, ec] = std::from_chars(begin, text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size())
        throw InputError(where + ": the " + name + " \"" + std::string(text) +
                         "\" is not a number");
    // std::from_chars reads "inf" and "nan" as valid doubles; they are stopped here so that later
    // range checks and divisions see finite values.
    if constexpr (std::is_floating_point_v<Number>)
        if (!std::isfinite(value))
            throw InputError(where + ": the " + name + " \"" + std::string(text) +
                             "\" is not finite");
    return value;
}

// What is kept of one signal's header. ReadEdf fills it one field at a time, and the physical and
// digital ranges are checked only for signals that turn out to be leads.
struct Signal {
    std::string label;
    std::string dimension;
    double physicalMin = 0, physicalMax = 0;
    long digitalMin = 0, digitalMax = 0;
    long samplesPerRecord = 0;
    std::uint64_t offset = 0;  // of its samples within a data record, in samples
};

// Signals count from 1 in messages, though the index is from 0.
std::string SignalWhere(const std::string& path, std::size_t i, const Signal& s) {
    return path + ": signal " + std::to_string(i + 1) + " \"" + s.label + "\"";
}

// `length` bytes from `offset`, or as many as the file holds there (a cursor over them says
// what it lacks).
std::string BytesAt(const RandomAccessBytes& in, std::uint64_t offset, std::uint64_t length,
                    const std::string& path) {
    const std::uint64_t size = static_cast<std::uint64_t>(in.size());
    std::string bytes;
    // The offset test comes first because size - offset would wrap around for an offset past the
    // end; such a call returns an empty string.
    if (offset < size &&
        !in.ReadAt(static_cast<std::int64_t>(offset),
                   static_cast<std::size_t>(std::min(length, size - offset)), bytes))
        throw InputError(path + ": cannot read the file at offset " + std::to_string(offset));
    return bytes;
}

// Whole records are read up to this many bytes at a time; a larger record, by the part wanted.
constexpr std::uint64_t kChunkBytes = std::uint64_t{1} << 20;

// Declared ahead because the two classes need each other: RecordBytes reads through Records, and
// Records::ForEach builds RecordBytes. For the same reason RecordBytes::At is defined after both.
class Records;

// The bytes of one data record, read as a whole with its neighbours or a part at a time.
class RecordBytes {
public:
    // The held view points into the chunk of ForEach, so a RecordBytes must not outlive the visit
    // it is passed to.
    RecordBytes(const Records& data, std::uint64_t record, std::string_view held)
        : data_(data), record_(record), held_(held) {}
    // `length` bytes from `offset` within the record.
    std::string_view At(std::uint64_t offset, std::size_t length);
    std::uint64_t record() const { return record_; }

private:
    const Records& data_;
    std::uint64_t record_;
    std::string_view held_;  // the whole record, or empty
    // Receives the part last read when nothing is held. The next call of At overwrites it, so a
    // view from At must be used up before At is called again.
    std::string buffer_;
};

// Locates and reads equally long data records that lie one after another from byte start.
// recordBytes must not be zero, since ForEach divides by it; ReadEdf ensures that by demanding at
// least one sample per signal.
class Records {
public:
    Records(const RandomAccessBytes& in, std::int64_t start, std::uint64_t recordBytes,
            std::uint64_t count, const std::string& path)
        : in_(in), start_(start), recordBytes_(recordBytes), count_(count), path_(path) {}

    std::uint64_t count() const { return count_; }

    // visit(RecordBytes&) for the records from `first` up to `end`, in order.
    template <typename Visit>
    void ForEach(std::uint64_t first, std::uint64_t end, Visit visit) const {
        end = std::min(end, count_);
        // Zero marks records larger than a chunk, which are not read ahead. With records of 2060
        // bytes, 1048576 / 2060 gives 509 records per read.
        const std::uint64_t perChunk =
            recordBytes_ > kChunkBytes ? 0 : std::max<std::uint64_t>(1, kChunkBytes / recordBytes_);
        std::string chunk;
        // The loop header does not advance r; both branches in the body do.
        for (std::uint64_t r = first; r < end;) {
            if (perChunk == 0) {
                // An empty held view makes At go to the file for each part, so a huge record is
                // never loaded whole just to get a few leads.
                RecordBytes record(*this, r++, {});
                visit(record);
                continue;
            }
            // The last chunk may be shorter, which keeps the read within the requested records.
            const std::uint64_t n = std::min(perChunk, end - r);
            Read(r, 0, static_cast<std::size_t>(n * recordBytes_), chunk);
            for (std::uint64_t i = 0; i < n; ++i, ++r) {
                RecordBytes record(
                    *this, r,
                    std::string_view(chunk).substr(static_cast<std::size_t>(i * recordBytes_),
                                                   static_cast<std::size_t>(recordBytes_)));
                visit(record);
            }
        }
    }

    // Offsets are relative to the record's first byte. The caller keeps offset + length within the
    // record, as no check is made here.
    void Read(std::uint64_t record, std::uint64_t offset, std::size_t length,
              std::string& bytes) const {
        if (!in_.ReadAt(start_ + static_cast<std::int64_t>(record * recordBytes_ + offset), length,
                        bytes))
            throw InputError(path_ + ": cannot read data record " + std::to_string(record + 1));
    }

private:
    // Held by reference, so the byte source must outlive this object.
    const RandomAccessBytes& in_;
    std::int64_t start_;
    std::uint64_t recordBytes_, count_;
    std::string path_;
};

std::string_view RecordBytes::At(std::uint64_t offset, std::size_t length) {
    if (!held_.empty()) return held_.substr(static_cast<std::size_t>(offset), length);
    data_.Read(record_, offset, length, buffer_);
    return buffer_;
}

// The lead samples from `first`, `count` of them, `perRecord` in each record: visit(record,
// first sample within it, samples) for each record they lie in.
template <typename Visit>
void ForEachPart(const Records& data, std::size_t first, std::size_t count, std::uint64_t perRecord,
                 Visit visit) {
    // Needed before the arithmetic below: with a count of zero, end - 1 would name the sample
    // before the range, or wrap around when first is zero too.
    if (count == 0) return;
    const std::uint64_t end = first + static_cast<std::uint64_t>(count);
    // The end is exclusive, hence the - 1 and + 1. With first 700, count 600 and 500 samples per
    // record, end is 1300 and records 1 and 2 are visited: record 1 gives samples 200 to 499,
    // record 2 gives 0 to 299, together 600.
    data.ForEach(first / perRecord, (end - 1) / perRecord + 1, [&](RecordBytes& record) {
        const std::uint64_t base = record.record() * perRecord;
        const std::uint64_t from = std::max<std::uint64_t>(first, base) - base;
        const std::uint64_t to = std::min(end, base + perRecord) - base;
        visit(record, from, static_cast<std::size_t>(to - from));
    });
}

// The onset an EDF+ data record's first annotation gives it: "+12.5" and 0x14.
std::optional<double> RecordOnset(std::string_view tal) {
    const std::size_t end = tal.find('\x14');
    // At least a sign and one more character must precede the 0x14. The length is tested before
    // tal[0] is looked at, so an empty text is not indexed.
    if (end == std::string_view::npos || end < 2 || (tal[0] != '+' && tal[0] != '-'))
        return std::nullopt;
    double onset = 0;
    // Parsing starts after the sign, which is applied at the end, and must stop right at the 0x14;
    // anything else in between means there is no usable onset.
    const auto [stop, ec] = std::from_chars(tal.data() + 1, tal.data() + end, onset);
    if (ec != std::errc() || stop != tal.data() + end || !std::isfinite(onset)) return std::nullopt;
    return tal[0] == '-' ? -onset : onset;
}

std::string SecondsText(double s) {
    char text[32];
    std::snprintf(text, sizeof text, "%g s", s);
    return text;
}

// Of an EDF+D file, the lead samples before the first data record that does not follow on from
// the one before it; a warning says where the gap is.
std::size_t ContinuousSamples(const Records& data, const std::vector<Signal>& signals,
                              double duration, std::uint64_t perRecord, Recording& rec) {
    const auto annotations = std::find_if(signals.begin(), signals.end(), [](const Signal& s) {
        return s.label == "EDF Annotations";
    });
    if (annotations == signals.end())
        throw InputError(rec.source +
                         ": an EDF+D file (discontinuous) without an \"EDF Annotations\" "
                         "signal: when its data records begin is not known");
    // The onset stands at the very start of the annotation bytes, so at most 64 of them are
    // fetched, or fewer if the signal is smaller. Samples are two bytes each.
    const std::size_t talBytes =
        static_cast<std::size_t>(std::min<long>(annotations->samplesPerRecord * 2, 64));
    std::optional<double> firstOnset;
    std::optional<std::uint64_t> gap;
    double gapOnset = 0;
    data.ForEach(0, data.count(), [&](RecordBytes& record) {
        // ForEach cannot be stopped early, so once a gap is found the remaining visits do nothing
        // and the first gap stands.
        if (gap) return;
        const std::optional<double> onset =
            RecordOnset(record.At(annotations->offset * 2, talBytes));
        if (!onset)
            throw InputError(rec.source + ": EDF+D: data record " +
                             std::to_string(record.record() + 1) +
                             " does not begin with its onset (\"+SECONDS\" and 0x14)");
        // Times are measured from the first record's onset, which need not be zero. Record 0
        // therefore matches itself, and a gap is found at record 1 at the earliest.
        if (!firstOnset) firstOnset = *onset;
        const double expected = *firstOnset + static_cast<double>(record.record()) * duration;
        // Half a sample interval of deviation is allowed for rounding in the onset text: with
        // records of 1 s and 500 samples, 0.001 s. The expected time is computed from the record
        // number, so small errors do not add up.
        if (std::fabs(*onset - expected) > 0.5 * duration / static_cast<double>(perRecord)) {
            gap = record.record();
            gapOnset = *onset;
        }
    });
    // No gap sets no limit: the caller takes the smaller of this and its own sample count.
    if (!gap) return SIZE_MAX;
    const double expected = *firstOnset + static_cast<double>(*gap) * duration;
    rec.warnings.push_back(rec.source + ": EDF+D: data record " + std::to_string(*gap + 1) +
                           " begins at " + SecondsText(gapOnset - *firstOnset) + ", not at the " +
                           SecondsText(expected - *firstOnset) +
                           " that would continue the record; only the continuous part before it (" +
                           SecondsText(static_cast<double>(*gap) * duration) + ") is read");
    // The gap's index equals the number of records before it. With 500 samples per record of 1 s
    // and onsets 0, 1, 2 and 10, the gap is record 3 and 1500 samples remain.
    return static_cast<std::size_t>(*gap * perRecord);
}

// "02-MAY-1951" as "1951-05-02"; empty for "X" or anything else.
std::string EdfPlusDate(std::string_view d) {
    static constexpr const char* kMonths[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                              "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
    if (d.size() != 11 || d[2] != '-' || d[6] != '-') return {};
    // The month name is compared without regard to case, and m counts from 0, so a zero is put in
    // front up to m = 8, September.
    for (int m = 0; m < 12; ++m)
        if (AsciiLower(d.substr(3, 3)) == AsciiLower(kMonths[m])) {
            return std::string(d.substr(7, 4)) + "-" + (m < 9 ? "0" : "") + std::to_string(m + 1) +
                   "-" + std::string(d.substr(0, 2));
        }
    return {};
}

// EDF+ patient field: "code sex birthdate name", each "X" when not known.
void ReadEdfPlusPatient(std::string_view field, const std::string& where, Recording& rec) {
    std::vector<std::string_view> parts;
    // Splits at runs of blanks: trimming the remainder each time keeps doubled blanks from
    // producing empty parts.
    for (std::string_view rest = Blanks(field); !rest.empty();) {
        const std::size_t blank = rest.find(' ');
        parts.push_back(rest.substr(0, blank));
        rest = blank == std::string_view::npos ? std::string_view() : Blanks(rest.substr(blank));
    }
    // A part that is missing counts the same as "X", so a short field leaves the later entries of
    // rec.patient unset.
    const auto known = [&](std::size_t i) { return i < parts.size() && parts[i] != "X"; };
    const auto text = [&](std::string_view v, const char* what) {
        std::string s(v);
        // Blanks separate the parts, so an underscore stands for a blank inside one; it is
        // replaced only after the split.
        for (char& c : s)
            if (c == '_') c = ' ';
        return CharsetToGbk(s, "ISO-8859-1", where + ": the patient's " + what);
    };
    if (known(0)) rec.patient["TREAD_ID"] = text(parts[0], "code");
    if (known(1) && (parts[1] == "M" || parts[1] == "F"))
        rec.patient["SEX"] = parts[1] == "M" ? "\xC4\xD0" : "\xC5\xAE";  // 男, 女
    if (known(2))
        if (std::string date = EdfPlusDate(parts[2]); !date.empty()) rec.patient["BIRTHDAY"] = date;
    if (known(3)) rec.patient["PATIENT_NAME"] = text(parts[3], "name");
}

// "dd.mm.yy" and "hh.mm.ss"; years 85 to 99 are 1985 to 1999, as EDF says.
std::string StartTime(std::string_view date, std::string_view time) {
    int d = 0, mo = 0, y = 0, h = 0, mi = 0, s = 0;
    const std::string both = std::string(date) + " " + std::string(time);
    char tail = 0;
    // The trailing %c catches surplus text: a clean match fills six values, while anything after
    // the seconds makes it seven and is refused.
    if (std::sscanf(both.c_str(), "%2d.%2d.%2d %2d.%2d.%2d%c", &d, &mo, &y, &h, &mi, &s, &tail) !=
        6)
        return {};
    if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 59 || y < 0) return {};
    char text[64];
    // The two-digit year turns at 85: 85 becomes 1985 and 84 becomes 2084.
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", y >= 85 ? 1900 + y : 2000 + y,
                  mo, d, h, mi, s);
    return text;
}

}  // namespace

std::optional<int> LeadOfEdfLabel(std::string_view label) {
    std::string_view name = Blanks(label);
    // At most one prefix is removed, in any letter case, and only if something follows it: "ECG
    // II" is looked up as "II". A label without a prefix is looked up as it is.
    for (std::string_view prefix : {"ecg ", "ekg ", "lead ", "ecg-", "ekg-", "ecg_", "ekg_"})
        if (name.size() > prefix.size() && AsciiLower(name.substr(0, prefix.size())) == prefix) {
            name.remove_prefix(prefix.size());
            break;
        }
    return LeadIndex(name);
}

// A cheap test on the first bytes that does not throw. The header length sits at byte 184, after
// the version (8), two identifications (80 each), date (8) and time (8), and must consist of
// digits alone.
bool LooksLikeEdf(std::string_view head) {
    if (head.size() < kFixedHeader || head.substr(0, 8) != "0       ") return false;
    const std::string_view length = Blanks(head.substr(184, 8));
    return !length.empty() && length.find_first_not_of("0123456789") == std::string_view::npos;
}

// Checks everything about the headers and lead signals before it reads samples, so bad files fail
// early. The order matters: signal sizes give the record size, that gives the record count, and
// the count limits the span to load.
Recording ReadEdf(const RandomAccessBytes& in, const std::string& path, const TimeSpan& span) {
    const std::string fixedBytes = BytesAt(in, 0, kFixedHeader, path);
    ByteCursor fixed(fixedBytes, path + ": header");
    const std::string_view version = fixed.Take(8), patient = fixed.Take(80);
    fixed.Skip(80);  // the recording's identification
    const std::string_view startDate = fixed.Take(8), startTime = fixed.Take(8);
    const auto headerBytes = ParseNumber<long>(fixed.Take(8), path, "header length");
    const std::string_view reserved = fixed.Take(44);
    const auto records = ParseNumber<long>(fixed.Take(8), path, "number of data records");
    const auto duration = ParseNumber<double>(fixed.Take(8), path, "record duration");
    const auto signalCount = ParseNumber<long>(fixed.Take(4), path, "number of signals");
    if (Blanks(version) != "0")
        fixed.Fail("version \"" + std::string(version) + "\" is not EDF's 0");
    if (signalCount < 1) fixed.Fail("no signals");
    const std::size_t ns = static_cast<std::size_t>(signalCount);
    // The sign is tested before the cast to an unsigned type. Equality is required because the
    // code below computes where data begins from the signal count: 2 signals give 768 bytes.
    if (headerBytes < 0 ||
        static_cast<std::size_t>(headerBytes) != kFixedHeader + ns * kSignalHeader)
        fixed.Fail("the header length " + std::to_string(headerBytes) + " is not 256 + 256 x " +
                   std::to_string(ns) + " signals");
    // The duration divides the samples per record to give the sample rate, so zero cannot be let
    // through.
    if (!(duration > 0)) fixed.Fail("a data record must last more than 0 s");
    if (records < -1)
        fixed.Fail("the number of data records " + std::to_string(records) +
                   " is neither a count nor -1 (not known)");

    const std::string signalBytes = BytesAt(in, kFixedHeader, ns * kSignalHeader, path);
    ByteCursor signalHeader(signalBytes, path + ": signal header");
    std::vector<Signal> signals(ns);
    std::uint64_t recordSamples = 0;
    // The header is stored by field, not by signal: all labels come first, then all transducers,
    // and so on. The field loop must therefore be the outer one.
    for (std::size_t f = 0; f < std::size(kSignalFields); ++f)
        for (std::size_t i = 0; i < ns; ++i) {
            const std::string_view v = signalHeader.Take(kSignalFields[f].width);
            const std::string where = path + ": signal " + std::to_string(i + 1);
            const char* name = kSignalFields[f].name;
            Signal& s = signals[i];
            switch (f) {
                case kLabel:
                    s.label = Blanks(v);
                    break;
                case kDimension:
                    s.dimension = Blanks(v);
                    break;
                case kPhysicalMin:
                    s.physicalMin = ParseNumber<double>(v, where, name);
                    break;
                case kPhysicalMax:
                    s.physicalMax = ParseNumber<double>(v, where, name);
                    break;
                case kDigitalMin:
                    s.digitalMin = ParseNumber<long>(v, where, name);
                    break;
                case kDigitalMax:
                    s.digitalMax = ParseNumber<long>(v, where, name);
                    break;
                case kSamples:
                    s.samplesPerRecord = ParseNumber<long>(v, where, name);
                    // The lower bound keeps the record size above zero for the division below; the
                    // upper one keeps the sums of samples and bytes small enough for 64 bits.
                    if (s.samplesPerRecord < 1 || s.samplesPerRecord > 1 << 24)
                        throw InputError(where + ": " + std::to_string(s.samplesPerRecord) +
                                         " samples per record (1 to 16777216)");
                    // The running sum works because signals are visited in file order for this
                    // field. Signals of 500, 500 and 30 samples get offsets 0, 500 and 1000, and a
                    // record has 1030 samples.
                    s.offset = recordSamples;
                    recordSamples += static_cast<std::uint64_t>(s.samplesPerRecord);
                    break;
                default:
                    break;  // transducer, prefiltering, reserved: not printed
            }
        }

    const std::uint64_t recordBytes = recordSamples * 2;
    // Both header blocks have been taken in full by now, so the file is at least that long and the
    // subtraction does not wrap.
    const std::uint64_t dataBytes =
        static_cast<std::uint64_t>(in.size()) - kFixedHeader - ns * kSignalHeader;
    const std::uint64_t held = dataBytes / recordBytes;
    std::uint64_t count = held;
    Recording rec;
    rec.format = "EDF";
    rec.source = path;
    rec.name = std::filesystem::path(path).stem().string();
    // A count of -1 leaves the number of whole records the file holds. A stated count wins if the
    // file has more, and the surplus is reported in the warning below.
    if (records >= 0) {
        if (static_cast<std::uint64_t>(records) > held)
            throw InputError(path + ": the header says " + std::to_string(records) +
                             " data records; the file holds " + std::to_string(held) +
                             " (truncated?)");
        count = static_cast<std::uint64_t>(records);
    }
    if (dataBytes != count * recordBytes)
        rec.warnings.push_back(path + ": " + std::to_string(dataBytes - count * recordBytes) +
                               " bytes after the last data record are left out");
    const Records data{in, static_cast<std::int64_t>(kFixedHeader + ns * kSignalHeader),
                       recordBytes, count, path};

    // The lead signals, checked before any sample is read.
    std::optional<double> rate;
    std::vector<std::pair<std::size_t, int>> leadSignals;  // signal, lead
    for (std::size_t i = 0; i < ns; ++i) {
        const Signal& s = signals[i];
        const std::string where = SignalWhere(path, i, s);
        const std::optional<int> lead = LeadOfEdfLabel(s.label);
        if (!lead) continue;  // annotations and other signals
        // Two signals for one lead would compete for the same place in the recording, so the file
        // is refused instead of choosing one.
        for (const auto& [other, known] : leadSignals)
            if (known == *lead)
                throw InputError(where + ": lead " + std::string(kLeadNames[*lead]) +
                                 " appears a second time");
        if (!MicrovoltsPerUnit(s.dimension))
            throw InputError(where + ": the physical dimension \"" + s.dimension +
                             "\" is not a voltage (uV, mV or V)");
        // Both differences are used as divisors later. A physical maximum below the minimum is
        // allowed and gives a negative scale, which inverts the signal.
        if (s.digitalMax <= s.digitalMin || s.physicalMax == s.physicalMin)
            throw InputError(
                where +
                ": the digital range must rise and the physical range be wider than a point");
        const double signalRate = s.samplesPerRecord / duration;
        if (rate && std::fabs(*rate - signalRate) > 1e-6)
            throw InputError(where + ": " + std::to_string(signalRate) +
                             " samples per second, other leads " + std::to_string(*rate) +
                             "; leads of different sample rates cannot be printed together");
        rate = signalRate;
        leadSignals.emplace_back(i, *lead);
    }
    if (!rate)
        throw InputError(
            path +
            ": no signal is a lead of the report (labels such as \"ECG I\", \"I\", \"Lead V1\")");
    rec.sampleRate = CheckedSampleRate(*rate, path);
    // The first lead's samples per record stand for all leads, which rests on the equal rates
    // checked above.
    const std::uint64_t perRecord =
        static_cast<std::uint64_t>(signals[leadSignals.front().first].samplesPerRecord);
    if (count * perRecord > SIZE_MAX) throw InputError(path + ": too many samples to address");
    rec.sampleCount = static_cast<std::size_t>(count * perRecord);
    // Only a discontinuous file has its onsets checked; for others the records are taken to follow
    // one another.
    if (Blanks(reserved).substr(0, 5) == "EDF+D")
        rec.sampleCount =
            std::min(rec.sampleCount, ContinuousSamples(data, signals, duration, perRecord, rec));
    // Reached when there are no data records, whether the header states 0 or the file ends after
    // its headers.
    if (rec.sampleCount == 0) throw InputError(path + ": the record holds no samples");

    const SampleRange range = SamplesOf(span, *rate, rec.sampleCount);
    rec.firstLoaded = range.first;
    // One list per entry of leadSignals, in the same order; index k links the two from here on.
    std::vector<std::vector<std::int32_t>> digital(leadSignals.size());
    for (auto& d : digital) d.reserve(range.count);
    ForEachPart(data, range.first, range.count, perRecord,
                [&](RecordBytes& record, std::uint64_t from, std::size_t n) {
                    for (std::size_t k = 0; k < leadSignals.size(); ++k) {
                        const Signal& s = signals[leadSignals[k].first];
                        // The offset is in samples, so it is doubled for bytes: a lead at offset
                        // 500 read from sample 200 starts at byte 1400 of the record. Each lead is
                        // decoded completely before the next At, which may overwrite the bytes.
                        ByteCursor c(record.At((s.offset + from) * 2, n * 2),
                                     SignalWhere(path, leadSignals[k].first, s));
                        for (std::size_t j = 0; j < n; ++j) digital[k].push_back(c.I16());
                    }
                });
    // A lead of nothing but zeros was not recorded; of a part of the record, that is known only
    // when another lead is not.
    std::vector<int> zeroLeads;
    // Physical units per digital step: -2.048 to 2.047 mV over -2048 to 2047 is 4.095 / 4095 =
    // 0.001 mV.
    const auto perDigit = [&](const Signal& s) {
        return (s.physicalMax - s.physicalMin) / static_cast<double>(s.digitalMax - s.digitalMin);
    };
    // The digital value that stands for physical zero. In that example it is -2048 + 2.048 / 0.001
    // = 0; with a physical range of 0 to 4.095 it would be -2048.
    const auto baseline = [&](const Signal& s) {
        return static_cast<double>(s.digitalMin) - s.physicalMin / perDigit(s);
    };
    for (std::size_t k = 0; k < leadSignals.size(); ++k) {
        const Signal& s = signals[leadSignals[k].first];
        if (!StoreLead(rec, leadSignals[k].second, digital[k],
                       perDigit(s) * *MicrovoltsPerUnit(s.dimension), baseline(s), path))
            zeroLeads.push_back(leadSignals[k].second);
    }
    // Nothing was stored, so every loaded lead is zero. Over the whole recording that is an error;
    // over a part it may be a flat stretch, so the zeros are stored after all and no lead is
    // reported as missing.
    if (rec.LoadedSamples() == 0 && range.count > 0) {
        if (range.count == rec.sampleCount)
            throw InputError(path + ": every lead holds only zeros");
        zeroLeads.clear();
        for (std::size_t k = 0; k < leadSignals.size(); ++k) {
            const Signal& s = signals[leadSignals[k].first];
            StoreLeadSamples(rec, leadSignals[k].second, digital[k],
                             perDigit(s) * *MicrovoltsPerUnit(s.dimension), baseline(s), path);
        }
    }
    WarnZeroLeads(rec, path, zeroLeads);
    // Matches both the continuous and the discontinuous kind of EDF+. In plain EDF the patient
    // field has no fixed structure, so it is not split up.
    if (Blanks(reserved).substr(0, 4) == "EDF+")
        ReadEdfPlusPatient(patient, path + ": header", rec);
    // Stays empty if the date or time cannot be read; that alone does not reject the file.
    rec.examTime = StartTime(startDate, startTime);
    return rec;
}

// The same reading for bytes already in memory. The temporary MemoryBytes lives until ReadEdf
// returns, which is as long as the Records inside it refers to it.
Recording ParseEdf(std::string_view bytes, const std::string& path, const TimeSpan& span) {
    return ReadEdf(MemoryBytes(bytes), path, span);
}

}  // namespace qelecg::formats
