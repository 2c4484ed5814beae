/*
 * Builds a Recording from an annotated ECG document in one pass over the components of the chosen
 * sequence set. ParseAecg finds the set, sends TIME_ sequences to SampleRate and the others to
 * ReadLead, and reads the subject last. ReadLead and ReadSubject fill the same Recording, so the
 * sampleCount set by the first accepted lead binds the leads after it. Times and voltages both go
 * through Quantity, which answers a missing number or an unknown unit with an empty optional that
 * its caller turns into an InputError.
 */
#include "formats/Aecg.h"
#include "formats/Readers.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "core/Errors.h"
#include "core/Microvolts.h"
#include "core/Utf8ToGbk.h"
#include "formats/LeadSamples.h"
#include "formats/XmlDocument.h"

namespace qelecg::formats {
namespace {

using xml::Node;

// A missing code attribute becomes an empty string, which matches neither RHYTHM nor a lead
// prefix, so callers need no separate test for it.
std::string CodeOf(Node element) {
    return xml::Attribute(xml::Child(element, "code"), "code").value_or("");
}

// The first RHYTHM series decides: if it has no sequenceSet the search ends in an error, and later
// series are not tried.
Node RhythmSequenceSet(Node root, const std::string& path) {
    for (Node c : xml::Children(root, "component")) {
        const Node series = xml::Child(c, "series");
        if (CodeOf(series) != "RHYTHM") continue;
        if (const Node set = xml::Find(series, "component/sequenceSet")) return set;
        throw InputError(path + ": the RHYTHM series has no sequenceSet");
    }
    throw InputError(path + ": no series of code RHYTHM");
}

// A physical quantity's value in µV (`voltage`) or seconds.
std::optional<double> Quantity(Node element, bool voltage) {
    const auto value = xml::Number(xml::Attribute(element, "value").value_or(""));
    if (!value) return std::nullopt;
    // A time without a unit counts as seconds; a voltage without one is left to MicrovoltsPerUnit
    // as an empty unit.
    const std::string unit = xml::Attribute(element, "unit").value_or(voltage ? "" : "s");
    if (voltage) {
        const std::optional<double> perUnit = MicrovoltsPerUnit(unit);
        if (!perUnit) return std::nullopt;
        return *value * *perUnit;
    }
    if (unit == "s") return *value;
    // An increment of 2 ms comes back as 0.002, which SampleRate turns into 500 Hz.
    if (unit == "ms") return *value / 1000;
    return std::nullopt;
}

// The rate is the reciprocal of the increment and must lie within one part in ten thousand of a
// whole number. 0.001953 s gives 512.03, off by 0.033 where 0.051 is allowed, and becomes 512;
// 0.0015 s gives 666.67, off by 0.33 where 0.067 is allowed, and is refused.
int SampleRate(Node timeSequence, const std::string& where) {
    const auto increment = Quantity(xml::Find(timeSequence, "value/increment"), false);
    if (!increment || *increment <= 0)
        throw InputError(where + ": the time sequence's increment is not a time above 0 (s, ms)");
    const double rate = 1 / *increment;
    // Increments are written to a few digits: 0.001953 s is 512 Hz.
    if (std::fabs(rate - std::round(rate)) > 1e-4 * rate)
        throw InputError(where + ": an increment of " + std::to_string(*increment) +
                         " s is not a whole sample rate");
    return CheckedSampleRate(std::round(rate), where);
}

// from_chars must consume each token up to the next blank. "12.5" stops at the point and "+5" is
// not accepted at all, so both throw, as does a number beyond 32 bits. Blank text gives an empty
// vector, which ReadLead refuses.
std::vector<std::int32_t> Digits(std::string_view text, const std::string& which) {
    std::vector<std::int32_t> digits;
    const char* p = text.data();
    const char* end = p + text.size();
    while (true) {
        while (p != end && (*p == ' ' || *p == '\n' || *p == '\t' || *p == '\r')) ++p;
        if (p == end) break;
        std::int32_t value = 0;
        const auto [next, ec] = std::from_chars(p, end, value);
        if (ec != std::errc() ||
            (next != end && *next != ' ' && *next != '\n' && *next != '\t' && *next != '\r'))
            throw InputError(which + ": digits hold \"" +
                             std::string(p, std::min<std::size_t>(end - p, 12)) +
                             "\", not a whole number");
        digits.push_back(value);
        p = next;
    }
    return digits;
}

// A code that is no lead of the report costs a warning; a known lead with an unusable scale,
// origin or digits ends the whole reading with an InputError.
void ReadLead(Node sequence, const std::string& code, const std::string& where, Recording& rec,
              std::vector<int>& zeroLeads) {
    const std::string which = where + ": " + code;
    const std::optional<int> lead = LeadOfMdcCode(code);
    if (!lead) {
        rec.warnings.push_back(which + " is no lead of the report and is left out");
        return;
    }
    if (!rec.leads[*lead].empty()) throw InputError(which + " appears a second time");
    const Node value = xml::Child(sequence, "value");
    const auto scale = Quantity(xml::Child(value, "scale"), true);
    if (!scale) throw InputError(which + ": the scale is not a voltage (uV, mV, V)");
    if (*scale == 0) throw InputError(which + ": the scale is 0");
    // A missing origin counts as 0 µV, while one that is present but has no usable number or unit
    // is an error.
    const auto origin = Node(xml::Child(value, "origin"))
                            ? Quantity(xml::Child(value, "origin"), true)
                            : std::optional<double>(0.0);
    if (!origin) throw InputError(which + ": the origin is not a voltage (uV, mV, V)");
    const std::vector<std::int32_t> digits = Digits(xml::Text(xml::Child(value, "digits")), which);
    if (digits.empty()) throw InputError(which + ": no digits");
    // A sampleCount of 0 means that no lead has been accepted yet, so the first one sets the
    // length for the rest.
    if (rec.sampleCount != 0 && digits.size() != rec.sampleCount)
        throw InputError(which + ": " + std::to_string(digits.size()) +
                         " samples where the leads before have " + std::to_string(rec.sampleCount));
    rec.sampleCount = digits.size();
    // The fifth argument is the digit that stands for 0 µV. With a scale of 5 µV and an origin of
    // 10 µV it is -2, because -2 * 5 + 10 = 0. This division is why a scale of 0 is refused above.
    if (!StoreLead(rec, *lead, digits, *scale, -*origin / *scale, which))
        zeroLeads.push_back(*lead);
}

// "YYYYMMDDHHMMSS..." as "YYYY-MM-DD HH:MM:SS", a date alone as "YYYY-MM-DD"; else empty.
std::string Hl7Time(const std::string& t, bool withTime) {
    // True when the first n characters exist and are digits; what follows them, such as a fraction
    // or a zone offset, plays no part.
    const auto digits = [&](std::size_t n) {
        return t.size() >= n && t.substr(0, n).find_first_not_of("0123456789") == std::string::npos;
    };
    if (!digits(8)) return {};
    std::string date = t.substr(0, 4) + "-" + t.substr(4, 2) + "-" + t.substr(6, 2);
    if (!withTime) return date;
    // Ten digits, a date with an hour but no minutes, give the date alone; twelve give a time
    // whose seconds are 00.
    if (!digits(12)) return date;
    return date + " " + t.substr(8, 2) + ":" + t.substr(10, 2) + ":" +
           (digits(14) ? t.substr(12, 2) : "00");
}

void ReadSubject(Node root, const std::string& path, Recording& rec) {
    const Node subject =
        xml::Find(root,
                  "componentOf/timepointEvent/componentOf/subjectAssignment/subject/"
                  "trialSubject");
    // An empty value leaves its field unset, so the map tells a missing text by the missing key.
    const auto put = [&](const char* field, const std::string& value, const char* element) {
        if (!value.empty()) rec.patient[field] = Utf8ToGbk(value, path + ": " + element);
    };
    put("TREAD_ID", xml::Attribute(xml::Child(subject, "id"), "extension").value_or(""),
        "trialSubject id");
    const Node person = xml::Child(subject, "subjectDemographicPerson");
    put("PATIENT_NAME", xml::Text(xml::Child(person, "name")), "subjectDemographicPerson name");
    const std::string sex =
        xml::Attribute(xml::Child(person, "administrativeGenderCode"), "code").value_or("");
    // The sex is stored as GBK bytes directly, without Utf8ToGbk; a code other than M or F leaves
    // the field unset.
    if (sex == "M") rec.patient["SEX"] = "\xC4\xD0";  // 男
    if (sex == "F") rec.patient["SEX"] = "\xC5\xAE";  // 女
    put("BIRTHDAY",
        Hl7Time(xml::Attribute(xml::Child(person, "birthTime"), "value").value_or(""), false),
        "birthTime");
    rec.examTime = Hl7Time(
        xml::Attribute(xml::Find(root, "effectiveTime/center"), "value").value_or(""), true);
}

}  // namespace

std::optional<int> LeadOfMdcCode(std::string_view code) {
    constexpr std::string_view kPrefix = "MDC_ECG_LEAD_";
    if (!code.starts_with(kPrefix)) return std::nullopt;
    return LeadIndex(code.substr(kPrefix.size()));
}

Recording ParseAecg(std::string_view bytes, const std::string& path) {
    const xml::Document doc = xml::Document::Parse(bytes, path);
    if (xml::LocalName(doc.root()) != "AnnotatedECG")
        throw InputError(path + ": the XML's root is <" + std::string(xml::LocalName(doc.root())) +
                         ">, not <AnnotatedECG>");
    Recording rec;
    rec.source = path;
    rec.name = std::filesystem::path(path).stem().string();
    const Node set = RhythmSequenceSet(doc.root(), path);
    const std::string where = path + ": RHYTHM sequenceSet";
    std::vector<int> zeroLeads;
    for (Node c : xml::Children(set, "component")) {
        const Node sequence = xml::Child(c, "sequence");
        const std::string code = CodeOf(sequence);
        if (code.starts_with("TIME_")) {
            // Once a rate is set, later time sequences are passed over without being checked.
            if (rec.sampleRate == 0) rec.sampleRate = SampleRate(sequence, where);
        } else {
            ReadLead(sequence, code, where, rec, zeroLeads);
        }
    }
    // Both checks wait for the end of the loop because the time sequence may stand after the
    // leads; 0 still means that nothing has set the field.
    if (rec.sampleRate == 0) throw InputError(where + ": no time sequence (TIME_ABSOLUTE)");
    if (rec.sampleCount == 0) throw InputError(where + ": no sequence of a lead of the report");
    WarnZeroLeads(rec, path, zeroLeads);
    ReadSubject(doc.root(), path, rec);
    return rec;
}

Recording ReadAecgFile(const std::string& path) {
    return ParseAecg(xml::ReadXmlFileBytes(path, "aECG file"), path);
}

bool LooksLikeAecg(std::string_view head) { return xml::RootNameOfHead(head) == "AnnotatedECG"; }

}  // namespace qelecg::formats
