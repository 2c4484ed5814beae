/*
 * Turns a RestingECG XML document into a Recording. ParseMuseXml picks the rhythm waveform, takes
 * its sample rate and lets ReadLead store the leads, then adds measurements, diagnosis lines and
 * patient texts from the same root. The leads share rec.sampleCount, which is 0 until the first
 * accepted lead sets it, and a list of all-zero leads that ends in a single warning. Unusable
 * waveform data throws InputError, while a measurement, date or age that does not have the
 * expected form is left out.
 */
#include "formats/MuseXml.h"
#include "formats/Readers.h"

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "core/Errors.h"
#include "core/Microvolts.h"
#include "core/Utf8ToGbk.h"
#include "formats/LeadSamples.h"
#include "formats/RecordedMeasures.h"
#include "formats/XmlDocument.h"

namespace qelecg::formats {
namespace {

using xml::Node;

// The longest rhythm read: an hour at 1000 Hz.
constexpr long long kMaxLeadSamples = 3600LL * 1000;

// The first match in document order wins; waveforms of another type, or of none, are passed over.
Node RhythmWaveform(Node root, const std::string& path) {
    for (Node w : xml::Children(root, "Waveform"))
        if (xml::TextAt(w, "WaveformType") == "Rhythm") return w;
    throw InputError(path + ": no Waveform of WaveformType Rhythm");
}

int SampleRate(Node waveform, const std::string& where) {
    const auto base = xml::WholeNumber(xml::Text(xml::Child(waveform, "SampleBase")));
    // The rate is base times ten to the exponent: base 25 with exponent 1 is 250 Hz. A missing
    // exponent counts as 0, and one outside 0 to 5 is refused before the power is taken.
    const auto exponent = xml::WholeNumber(xml::TextAt(waveform, "SampleExponent").value_or("0"));
    if (!base || !exponent || *exponent < 0 || *exponent > 5)
        throw InputError(where + ": SampleBase and SampleExponent are not a sample rate");
    const double rate = double(*base) * std::pow(10.0, double(*exponent));
    return CheckedSampleRate(rate, where);
}

// The checks run from the lead's name to its data, and `rec` gets samples only once all have
// passed.
void ReadLead(Node data, const std::string& where, Recording& rec, std::vector<int>& zeroLeads) {
    const std::string id = xml::Text(xml::Child(data, "LeadID"));
    const std::string which = where + ": lead " + id;
    const std::optional<int> lead = LeadIndex(id);
    if (!lead) {
        // Returning here, before the count is looked at, keeps a foreign lead from setting or
        // contradicting the length shared by the report's leads.
        rec.warnings.push_back(which + " is no lead of the report and is left out");
        return;
    }
    if (!rec.leads[*lead].empty()) throw InputError(which + " appears a second time");
    const auto count = xml::WholeNumber(xml::Text(xml::Child(data, "LeadSampleCountTotal")));
    // The upper bound is tested before the count sizes any buffer or is doubled into bytes.
    if (!count || *count < 1 || *count > kMaxLeadSamples)
        throw InputError(which + ": LeadSampleCountTotal is not from 1 to " +
                         std::to_string(kMaxLeadSamples));
    // Zero means no lead has been accepted yet; after a first lead of 5000 samples, one of 4999 is
    // refused.
    if (rec.sampleCount != 0 && std::size_t(*count) != rec.sampleCount)
        throw InputError(which + ": " + std::to_string(*count) +
                         " samples where the leads before " + "have " +
                         std::to_string(rec.sampleCount));
    // A missing LeadSampleSize is accepted and read as 2 bytes.
    if (const auto size = xml::TextAt(data, "LeadSampleSize"); size && size != "2")
        throw InputError(which + ": LeadSampleSize " + *size + "; qelprint reads 2-byte samples");
    const auto perBit = xml::Number(xml::Text(xml::Child(data, "LeadAmplitudeUnitsPerBit")));
    if (!perBit || *perBit <= 0)
        throw InputError(which + ": LeadAmplitudeUnitsPerBit is not a number above 0");
    const std::string units = xml::Text(xml::Child(data, "LeadAmplitudeUnits"));
    const std::optional<double> perUnit = MicrovoltsPerUnit(units);
    if (!perUnit) throw InputError(which + ": LeadAmplitudeUnits \"" + units + "\" is no voltage");
    const std::size_t bytes = std::size_t(*count) * 2;
    const std::string raw = xml::DecodeBase64(xml::Text(xml::Child(data, "WaveFormData")), bytes,
                                              which + " WaveFormData");
    // The decoded size must match exactly, because the loop below indexes two bytes for each
    // sample: a count of 5000 needs 10000 bytes.
    if (raw.size() != bytes)
        throw InputError(which + ": WaveFormData holds " + std::to_string(raw.size() / 2) +
                         " samples, LeadSampleCountTotal says " + std::to_string(*count));
    rec.sampleCount = std::size_t(*count);
    std::vector<std::int32_t> digital(rec.sampleCount);
    // Samples are little-endian two's complement: bytes FE FF make 0xFFFE, which is -2. Going
    // through unsigned char keeps a byte of 0x80 or more from spreading its sign into the other
    // half.
    for (std::size_t n = 0; n < digital.size(); ++n)
        digital[n] = static_cast<std::int16_t>(
            static_cast<std::uint16_t>(static_cast<unsigned char>(raw[2 * n]) |
                                       static_cast<unsigned char>(raw[2 * n + 1]) << 8));
    // The two factors multiply to microvolts per digital step: 5 units per bit in a unit of 1000
    // µV is 5000. The baseline is 0, so digital 0 is 0 µV.
    if (!StoreLead(rec, *lead, digital, *perBit * *perUnit, 0, which)) zeroLeads.push_back(*lead);
}

void ReadMeasurements(Node root, Recording& rec) {
    // Left the XML element, right the key StoreMeasure gets. An element whose text is no whole
    // number is skipped.
    static const std::pair<const char*, const char*> kNames[] = {{"VentricularRate", "HeartRate"},
                                                                 {"PRInterval", "PRInterval"},
                                                                 {"QRSDuration", "QRSDuration"},
                                                                 {"QTInterval", "QT"},
                                                                 {"QTCorrected", "QTc"},
                                                                 {"PAxis", "PAxis"},
                                                                 {"RAxis", "QRSAxis"},
                                                                 {"TAxis", "TAxis"}};
    const Node m = xml::Child(root, "RestingECGMeasurements");
    for (const auto& [element, key] : kNames)
        if (const auto value = xml::WholeNumber(xml::Text(xml::Child(m, element))))
            StoreMeasure(rec, key, static_cast<double>(*value),
                         rec.source + ": RestingECGMeasurements/" + element);
}

// The statements of the confirmed diagnosis, else of the original one: a statement flagged
// ENDSLINE ends a line, the others run on into the next.
void ReadStatements(Node root, Recording& rec) {
    Node diagnosis = xml::Child(root, "Diagnosis");
    // The fallback depends on there being no statements at all; confirmed statements with empty
    // texts still keep the original diagnosis out.
    if (xml::Children(diagnosis, "DiagnosisStatement").empty())
        diagnosis = xml::Child(root, "OriginalDiagnosis");
    std::string line;
    for (Node s : xml::Children(diagnosis, "DiagnosisStatement")) {
        const std::string text = xml::Text(xml::Child(s, "StmtText"));
        // Pieces are joined by one blank: "Sinus" without the flag, then "rhythm" with it, give
        // the line "Sinus rhythm".
        if (!text.empty()) line += (line.empty() ? "" : " ") + text;
        bool ends = false;
        for (Node flag : xml::Children(s, "StmtFlag")) ends = ends || xml::Text(flag) == "ENDSLINE";
        // A moved-from string has no specified content, so `line` is emptied explicitly before the
        // next statement.
        if (ends && !line.empty())
            rec.headerPatient.diagnoses.push_back(std::move(line)), line = {};
    }
    // Keeps the last line when its statement carries no ENDSLINE.
    if (!line.empty()) rec.headerPatient.diagnoses.push_back(line);
}

// "MM-DD-YYYY" as "YYYY-MM-DD"; empty for anything else.
std::string MuseDate(const std::string& d) {
    // The length is tested first so that the fixed positions below exist. "03-07-1960" becomes
    // "1960-03-07".
    if (d.size() != 10 || d[2] != '-' || d[5] != '-') return {};
    for (const std::size_t i : {0, 1, 3, 4, 6, 7, 8, 9})
        if (d[i] < '0' || d[i] > '9') return {};
    return d.substr(6, 4) + "-" + d.substr(0, 2) + "-" + d.substr(3, 2);
}

void ReadDemographics(Node root, const std::string& path, Recording& rec) {
    const Node p = xml::Child(root, "PatientDemographics");
    // An empty value leaves the field absent from the map instead of storing an empty text; others
    // are stored as GBK.
    const auto put = [&](const char* field, std::string value, const char* element) {
        if (!value.empty()) rec.patient[field] = Utf8ToGbk(value, path + ": " + element);
    };
    std::string name = xml::Text(xml::Child(p, "PatientLastName"));
    const std::string first = xml::Text(xml::Child(p, "PatientFirstName"));
    if (!first.empty()) name += (name.empty() ? "" : " ") + first;
    put("PATIENT_NAME", name, "PatientLastName");
    put("TREAD_ID", xml::Text(xml::Child(p, "PatientID")), "PatientID");
    put("BIRTHDAY", MuseDate(xml::Text(xml::Child(p, "DateofBirth"))), "DateofBirth");
    const std::string gender = xml::Text(xml::Child(p, "Gender"));
    // These bytes are GBK already and so bypass `put`, which expects UTF-8. Any other gender text
    // leaves SEX unset.
    if (gender == "MALE") rec.patient["SEX"] = "\xC4\xD0";    // 男
    if (gender == "FEMALE") rec.patient["SEX"] = "\xC5\xAE";  // 女
    const auto age = xml::WholeNumber(xml::Text(xml::Child(p, "PatientAge")));
    // Only an age in years from 0 to 149 is kept; missing units count as years, and an age in
    // other units is dropped rather than converted.
    if (age && *age >= 0 && *age < 150 && xml::TextAt(p, "AgeUnits").value_or("YEARS") == "YEARS")
        rec.patient["AGE"] = std::to_string(*age);
    const Node t = xml::Child(root, "TestDemographics");
    put("HOSPITAL_NAME", xml::Text(xml::Child(t, "SiteName")), "SiteName");
    const std::string date = MuseDate(xml::Text(xml::Child(t, "AcquisitionDate")));
    const std::string time = xml::Text(xml::Child(t, "AcquisitionTime"));
    // A time not shaped like "08:15:30" is dropped and the date stands alone; without a valid date
    // the time is not used either.
    if (!date.empty())
        rec.examTime =
            time.size() == 8 && time[2] == ':' && time[5] == ':' ? date + " " + time : date;
}

}  // namespace

Recording ParseMuseXml(std::string_view bytes, const std::string& path) {
    const xml::Document doc = xml::Document::Parse(bytes, path);
    if (xml::LocalName(doc.root()) != "RestingECG")
        throw InputError(path + ": the XML's root is <" + std::string(xml::LocalName(doc.root())) +
                         ">, not <RestingECG>");
    Recording rec;
    // Set before the parts are read, since ReadMeasurements builds its message prefix from
    // rec.source.
    rec.source = path;
    rec.name = std::filesystem::path(path).stem().string();
    const Node waveform = RhythmWaveform(doc.root(), path);
    const std::string where = path + ": rhythm Waveform";
    rec.sampleRate = SampleRate(waveform, where);
    std::vector<int> zeroLeads;
    for (Node data : xml::Children(waveform, "LeadData")) ReadLead(data, where, rec, zeroLeads);
    // The count is still 0 only when no lead was accepted. Leads of nothing but zeros do set it,
    // so they pass here and are reported by the warning below.
    if (rec.sampleCount == 0) throw InputError(where + ": no LeadData of a lead of the report");
    WarnZeroLeads(rec, path, zeroLeads);
    ReadMeasurements(doc.root(), rec);
    ReadStatements(doc.root(), rec);
    ReadDemographics(doc.root(), path, rec);
    return rec;
}

Recording ReadMuseXmlFile(const std::string& path) {
    return ParseMuseXml(xml::ReadXmlFileBytes(path, "MUSE XML file"), path);
}

bool LooksLikeMuseXml(std::string_view head) { return xml::RootNameOfHead(head) == "RestingECG"; }

}  // namespace qelecg::formats
