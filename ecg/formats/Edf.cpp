#include "formats/Edf.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <optional>

#include "core/Ascii.h"
#include "core/Errors.h"
#include "formats/ByteCursor.h"
#include "formats/LeadSamples.h"
#include "formats/TextCharset.h"

namespace qelecg::formats {
namespace {

constexpr std::size_t kFixedHeader = 256;
constexpr std::size_t kSignalHeader = 256;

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
constexpr Field kSignalFields[] = {
    {16, "label"},           {80, "transducer"},      {8, "physical dimension"},
    {8, "physical minimum"}, {8, "physical maximum"}, {8, "digital minimum"},
    {8, "digital maximum"},  {80, "prefiltering"},    {8, "samples per record"},
    {32, "reserved"}};

std::string_view Blanks(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

template <typename Number>
Number ParseNumber(std::string_view field, const std::string& where, const char* name) {
    const std::string_view text = Blanks(field);
    Number value{};
    const char* begin = text.data() + (text.size() > 1 && text.front() == '+' ? 1 : 0);
    const auto [end, ec] = std::from_chars(begin, text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size())
        throw InputError(where + ": the " + name + " \"" + std::string(text) +
                         "\" is not a number");
    if constexpr (std::is_floating_point_v<Number>)
        if (!std::isfinite(value))
            throw InputError(where + ": the " + name + " \"" + std::string(text) +
                             "\" is not finite");
    return value;
}

struct Signal {
    std::string label;
    std::string dimension;
    double physicalMin = 0, physicalMax = 0;
    long digitalMin = 0, digitalMax = 0;
    long samplesPerRecord = 0;
    std::size_t offset = 0;  // of its samples within a data record, in samples
};

// "02-MAY-1951" as "1951-05-02"; empty for "X" or anything else.
std::string EdfPlusDate(std::string_view d) {
    static constexpr const char* kMonths[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                              "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
    if (d.size() != 11 || d[2] != '-' || d[6] != '-') return {};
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
    for (std::string_view rest = Blanks(field); !rest.empty();) {
        const std::size_t blank = rest.find(' ');
        parts.push_back(rest.substr(0, blank));
        rest = blank == std::string_view::npos ? std::string_view() : Blanks(rest.substr(blank));
    }
    const auto known = [&](std::size_t i) { return i < parts.size() && parts[i] != "X"; };
    const auto text = [&](std::string_view v, const char* what) {
        std::string s(v);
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
    if (std::sscanf(both.c_str(), "%2d.%2d.%2d %2d.%2d.%2d%c", &d, &mo, &y, &h, &mi, &s, &tail) !=
        6)
        return {};
    if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 59 || y < 0) return {};
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", y >= 85 ? 1900 + y : 2000 + y,
                  mo, d, h, mi, s);
    return text;
}

}  // namespace

std::optional<int> LeadOfEdfLabel(std::string_view label) {
    std::string_view name = Blanks(label);
    for (std::string_view prefix : {"ecg ", "ekg ", "lead ", "ecg-", "ekg-", "ecg_", "ekg_"})
        if (name.size() > prefix.size() && AsciiLower(name.substr(0, prefix.size())) == prefix) {
            name.remove_prefix(prefix.size());
            break;
        }
    return LeadIndex(name);
}

bool LooksLikeEdf(std::string_view head) {
    if (head.size() < kFixedHeader || head.substr(0, 8) != "0       ") return false;
    const std::string_view length = Blanks(head.substr(184, 8));
    return !length.empty() && length.find_first_not_of("0123456789") == std::string_view::npos;
}

Recording ParseEdf(std::string_view bytes, const std::string& path) {
    ByteCursor file(bytes, path);
    ByteCursor fixed(file.Take(kFixedHeader), path + ": header");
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
    if (headerBytes < 0 ||
        static_cast<std::size_t>(headerBytes) != kFixedHeader + ns * kSignalHeader)
        fixed.Fail("the header length " + std::to_string(headerBytes) + " is not 256 + 256 x " +
                   std::to_string(ns) + " signals");
    if (!(duration > 0)) fixed.Fail("a data record must last more than 0 s");

    ByteCursor signalHeader(file.Take(ns * kSignalHeader), path + ": signal header");
    std::vector<Signal> signals(ns);
    std::size_t recordSamples = 0;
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
                    if (s.samplesPerRecord < 1 || s.samplesPerRecord > 1 << 24)
                        throw InputError(where + ": " + std::to_string(s.samplesPerRecord) +
                                         " samples per record (1 to 16777216)");
                    s.offset = recordSamples;
                    recordSamples += static_cast<std::size_t>(s.samplesPerRecord);
                    break;
                default:
                    break;  // transducer, prefiltering, reserved: not printed
            }
        }

    const std::size_t recordBytes = recordSamples * 2;
    const std::size_t held = file.Left() / recordBytes;
    std::size_t count = held;
    Recording rec;
    rec.format = "EDF";
    rec.source = path;
    rec.name = std::filesystem::path(path).stem().string();
    if (records >= 0) {
        if (static_cast<std::size_t>(records) > held)
            throw InputError(path + ": the header says " + std::to_string(records) +
                             " data records; the file holds " + std::to_string(held) +
                             " (truncated?)");
        count = static_cast<std::size_t>(records);
    }
    if (file.Left() != count * recordBytes)
        rec.warnings.push_back(path + ": " + std::to_string(file.Left() - count * recordBytes) +
                               " bytes after the last data record are left out");
    const std::string_view data = file.Take(count * recordBytes);

    std::optional<double> rate;
    std::vector<int> zeroLeads;
    for (std::size_t i = 0; i < ns; ++i) {
        const Signal& s = signals[i];
        const std::string where =
            path + ": signal " + std::to_string(i + 1) + " \"" + s.label + "\"";
        const std::optional<int> lead = LeadOfEdfLabel(s.label);
        if (!lead) continue;  // annotations and other signals
        if (!rec.leads[*lead].empty())
            throw InputError(where + ": lead " + std::string(kLeadNames[*lead]) +
                             " appears a second time");
        const std::optional<double> perUnit = MicrovoltsPerUnit(s.dimension);
        if (!perUnit)
            throw InputError(where + ": the physical dimension \"" + s.dimension +
                             "\" is not a voltage (uV, mV or V)");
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
        std::vector<std::int32_t> digital;
        digital.reserve(count * static_cast<std::size_t>(s.samplesPerRecord));
        for (std::size_t r = 0; r < count; ++r) {
            ByteCursor samples(data.substr(r * recordBytes + s.offset * 2,
                                           static_cast<std::size_t>(s.samplesPerRecord) * 2),
                               where);
            for (long j = 0; j < s.samplesPerRecord; ++j) digital.push_back(samples.I16());
        }
        const double perDigit =
            (s.physicalMax - s.physicalMin) / static_cast<double>(s.digitalMax - s.digitalMin);
        const double baseline = static_cast<double>(s.digitalMin) - s.physicalMin / perDigit;
        if (!StoreLead(rec, *lead, digital, perDigit * *perUnit, baseline, path))
            zeroLeads.push_back(*lead);
    }
    WarnZeroLeads(rec, path, zeroLeads);
    if (!rate)
        throw InputError(
            path +
            ": no signal is a lead of the report (labels such as \"ECG I\", \"I\", \"Lead V1\")");
    if (std::fabs(*rate - std::round(*rate)) > 1e-6 || *rate < 1 || *rate > 100000)
        throw InputError(path + ": the sample rate " + std::to_string(*rate) +
                         " Hz is not a whole number of samples per second from 1 to 100000");
    rec.sampleRate = static_cast<int>(std::lround(*rate));
    rec.sampleCount = 0;
    for (const auto& lead : rec.leads) rec.sampleCount = std::max(rec.sampleCount, lead.size());
    if (rec.sampleCount == 0) throw InputError(path + ": the record holds no samples");
    if (Blanks(reserved).substr(0, 4) == "EDF+")
        ReadEdfPlusPatient(patient, path + ": header", rec);
    rec.examTime = StartTime(startDate, startTime);
    return rec;
}

}  // namespace qelecg::formats
