/*
 * Turns the bytes of a restingecgdata document into a Recording, filled in three passes over one
 * parsed tree: waveforms, measurements, then patient and statements. The waveform text goes from
 * base64 through XLI decoding and limb-lead restoring, loses a trailing calibration, and is stored
 * lead by lead. Waveform settings that cannot be used end the parse with an InputError, while
 * absent measurements and patient fields are simply left unset.
 */
#include "formats/PhilipsXml.h"
#include "formats/Readers.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <optional>
#include <sstream>

#include "core/Errors.h"
#include "core/Utf8ToGbk.h"
#include "formats/LeadSamples.h"
#include "formats/RecordedMeasures.h"
#include "formats/Xli.h"
#include "formats/XmlDocument.h"

namespace qelecg::formats {
namespace {

// The standard order, for 1.03 files, whose waveforms name no leads.
constexpr std::string_view kStandardLabels = "I II III aVR aVL aVF V1 V2 V3 V4 V5 V6";

// The whole text must be the number: "12.5" passes, but "12 ms" or a leading space gives nullopt
// because from_chars has to stop exactly at the end. It also accepts "inf" and "nan", which the
// finite test then turns away.
std::optional<double> Number(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    double v = 0;
    const char* end = text->data() + text->size();
    const auto [p, ec] = std::from_chars(text->data(), end, v);
    if (ec != std::errc() || p != end || !std::isfinite(v)) return std::nullopt;
    return v;
}

// The text as a whole number from 1 to `max`, else nullopt.
std::optional<long> WholeNumber(const std::optional<std::string>& text, long max) {
    const std::optional<double> v = Number(text);
    // The range is tested before the cast, so the double fits a long by then. "500.0" counts as
    // whole, "499.5" does not.
    if (!v || *v < 1 || *v > max || std::floor(*v) != *v) return std::nullopt;
    return static_cast<long>(*v);
}

std::vector<std::string> Words(std::string_view text) {
    std::istringstream in{std::string(text)};
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

// The files end in their calibration: in every lead, samples of 0, then a 1 mV pulse, then 0
// again up to the end (one unit either way). Returns where that begins, the samples kept; the
// count when the end is not so.
std::size_t CalibrationStart(const std::vector<std::vector<std::int16_t>>& leads, std::size_t count,
                             double microvoltsPerUnit) {
    // The height of the 1 mV pulse in the file's own units, since the leads are not yet scaled
    // here.
    const long pulse = std::lround(kUnitsPerMv / microvoltsPerUnit);
    // True when sample t of every lead lies within one unit of `value`; it indexes each lead
    // directly, so they must all hold at least `count` samples.
    const auto all = [&](std::size_t t, long value) {
        return std::all_of(leads.begin(), leads.end(),
                           [&](const auto& lead) { return std::labs(lead[t] - value) <= 1; });
    };
    // With no leads the test above would hold for any sample, and a pulse of one unit could not be
    // told from 0 within the tolerance.
    if (leads.empty() || pulse <= 1) return count;
    std::size_t t = count;
    // Walks `t` back over the samples near `value` and returns how many there were. `t` is shared
    // between calls, so each run starts where the one after it in time began.
    const auto run = [&](long value) {
        const std::size_t end = t;
        while (t > 0 && all(t - 1, value)) --t;
        return end - t;
    };
    // A few samples of each at least, so that a flat stretch of ECG is not taken for one.
    const std::size_t least = 5;
    // Evaluated left to right, which is backwards in time: closing zeros, pulse, opening zeros.
    // With 5500 samples ending in 200 zeros, 100 of pulse and 200 zeros, `t` stops at 5000.
    // Samples of ECG near 0 in all leads just before the calibration are cut with it.
    if (run(0) < least || run(pulse) < least || run(0) < least) return count;
    return t;
}

// Rate, resolution and duration come first, because the sample count they give is what the decoder
// and the size limits work from.
void ReadWaveforms(xml::Node root, const std::string& path, Recording& rec) {
    const xml::Node wave = xml::Find(root, "waveforms/parsedwaveforms");
    if (!wave) throw InputError(path + ": no waveforms/parsedwaveforms");
    const xml::Node signal = xml::Find(root, "dataacquisition/signalcharacteristics");
    // An attribute of parsedwaveforms wins over the element under signalcharacteristics, so either
    // place may hold the setting.
    const auto attrOr = [&](const char* attribute, const char* element) {
        if (auto a = xml::Attribute(wave, attribute)) return a;
        return xml::TextAt(signal, element);
    };
    const std::optional<long> given =
        WholeNumber(attrOr("samplespersecond", "samplingrate"), 1L << 30);
    if (!given) throw InputError(path + ": no sample rate of whole samples a second (samplespersecond)");
    // The result is an int put into an optional, so it is never empty and may be dereferenced
    // below; a rate out of range has thrown by then.
    const std::optional<long> rate = CheckedSampleRate(double(*given), path + ": samplespersecond");
    const std::optional<double> resolution = Number(attrOr("resolution", "signalresolution"));
    if (!resolution || *resolution <= 0 || *resolution > 1000)
        throw InputError(path + ": no signal resolution of up to 1000 µV a unit");
    const std::optional<long> ms =
        WholeNumber(xml::Attribute(wave, "durationperchannel"), 24L * 3600 * 1000);
    if (!ms) throw InputError(path + ": parsedwaveforms has no durationperchannel (ms)");
    // 11000 ms at 500 Hz make 5500 samples; a fraction of a sample at the end is dropped.
    const std::size_t count = static_cast<std::size_t>(*ms) * *rate / 1000;
    if (count == 0 || count > xli::kMaxSamplesPerLead)
        throw InputError(path + ": " + std::to_string(count) + " samples a lead (" +
                         std::to_string(*ms) + " ms at " + std::to_string(*rate) +
                         " Hz) is not a size this reader takes");
    // Either attribute may name the method. With neither the name is empty and is refused like any
    // other that is not XLI.
    const std::string method = xml::Attribute(wave, "compression")
                                   .value_or(xml::Attribute(wave, "compressmethod").value_or(""));
    if (method != "XLI")
        throw InputError(path + ": waveforms compressed as \"" + method +
                         "\"; this reader takes XLI");
    const std::string bytes =
        xml::DecodeBase64(xml::Text(wave), xli::kMaxChunks * 4 * count, path + ": parsedwaveforms");
    std::vector<std::vector<std::int16_t>> chunks;
    try {
        chunks = xli::Decode(bytes, count);
    } catch (const InputError& e) {
        // The decoder is not given the path, so it is put in front of its message here.
        throw InputError(path + ": " + e.what());
    }
    const std::vector<std::string> labels =
        Words(xml::Attribute(wave, "leadlabels").value_or(std::string(kStandardLabels)));
    // Labels and chunks are paired by position. More labels than chunks would index past the end
    // below; fewer is fine, and the surplus chunks are dropped.
    if (labels.size() > chunks.size())
        throw InputError(path + ": " + std::to_string(labels.size()) + " leads named, " +
                         std::to_string(chunks.size()) + " stored");
    chunks.resize(labels.size());  // the spare channels after the named leads
    // The limb leads are stored as residuals in the standard order only.
    const std::vector<std::string> standard = Words(kStandardLabels);
    // The size test must come first, as std::equal reads six labels without checking. Restoring
    // has to precede the calibration search, which compares the leads' real values with 0 and the
    // pulse, not residuals.
    if (labels.size() >= 6 && std::equal(standard.begin(), standard.begin() + 6, labels.begin()))
        xli::RestoreLimbLeads(chunks);

    // The report shows 10 s: whole seconds of ECG are kept, the rest with the calibration cut.
    std::size_t kept = CalibrationStart(chunks, count, *resolution);
    if (kept < count) {
        const auto second = static_cast<std::size_t>(*rate);
        // At 500 Hz, 5200 kept samples become 5000. Less than a second is kept as it is, for
        // rounding down would leave nothing. The warning counts both the calibration and this
        // remainder.
        if (kept > second) kept -= kept % second;
        rec.warnings.push_back(path + ": the 1 mV calibration at its end is left out (" +
                               std::to_string(count - kept) + " samples)");
    }
    rec.sampleRate = static_cast<int>(*rate);
    rec.sampleCount = kept;
    std::vector<int> zeroLeads;
    for (std::size_t k = 0; k < labels.size(); ++k) {
        const std::optional<int> lead = LeadIndex(labels[k]);
        const std::string where = path + ": lead " + labels[k];
        if (!lead) {
            rec.warnings.push_back(where + " is no lead of the report and is left out");
            continue;
        }
        // A lead already filled means that two labels name the same one; storing again would
        // silently replace the first.
        if (!rec.leads[*lead].empty()) throw InputError(where + " appears a second time");
        // Copies the part before the calibration and widens it to the 32-bit samples StoreLead
        // takes.
        const std::vector<std::int32_t> digital(chunks[k].begin(), chunks[k].begin() + kept);
        if (!StoreLead(rec, *lead, digital, *resolution, 0.0, where)) zeroLeads.push_back(*lead);
    }
    WarnZeroLeads(rec, path, zeroLeads);
}

// 1.03 files keep the measurements under measurements/, 1.04 under internalmeasurements/.
void ReadMeasurements(xml::Node root, Recording& rec) {
    xml::Node m = xml::Find(root, "measurements/globalmeasurements");
    if (!m) m = xml::Find(root, "internalmeasurements/crossleadmeasurements");
    if (!m) return;
    // The keys must be among those of kRanges in RecordedMeasures.cpp, since StoreMeasure throws a
    // logic_error for an unknown one. Text that is no number is skipped without a warning; a
    // number out of range gets one.
    static const std::pair<const char*, const char*> kNames[] = {
        {"meanventrate", "HeartRate"}, {"meanprint", "PRInterval"}, {"meanqrsdur", "QRSDuration"},
        {"meanqtint", "QT"},           {"meanqtc", "QTc"},          {"pfrontaxis", "PAxis"},
        {"qrsfrontaxis", "QRSAxis"},   {"tfrontaxis", "TAxis"}};
    for (const auto& [element, key] : kNames)
        if (const std::optional<double> v = Number(xml::TextAt(m, element)))
            StoreMeasure(rec, key, *v, rec.source + ": " + element);
}

void ReadPatient(xml::Node root, const std::string& path, Recording& rec) {
    // An empty text, or one of dashes alone such as "--", counts as not filled in and leaves the
    // field unset.
    const auto put = [&](const char* field, std::string utf8) {
        if (utf8.empty() || utf8.find_first_not_of("-") == std::string::npos) return;
        rec.patient[field] = Utf8ToGbk(utf8, path + ": " + field);
    };
    const xml::Node p = xml::Find(root, "patient/generalpatientdata");
    put("TREAD_ID", xml::TextAt(p, "patientid").value_or(""));
    std::string name = xml::TextAt(p, "name/firstname").value_or("");
    const std::string last = xml::TextAt(p, "name/lastname").value_or("");
    // The space goes in only when there is a first name, so a last name alone does not start with
    // one.
    if (!last.empty()) name += (name.empty() ? "" : " ") + last;
    put("PATIENT_NAME", name);
    const std::string sex = xml::TextAt(p, "sex").value_or("");
    // These are already GBK bytes and so bypass `put`, which expects UTF-8. Any other text leaves
    // SEX unset.
    if (sex == "Male") rec.patient["SEX"] = "\xC4\xD0";    // 男
    if (sex == "Female") rec.patient["SEX"] = "\xC5\xAE";  // 女
    // Whole years from 1 to 150; an age of 0 leaves AGE unset.
    if (auto years = WholeNumber(xml::TextAt(p, "age/years"), 150))
        rec.patient["AGE"] = std::to_string(*years);
    if (auto birth = xml::TextAt(p, "age/dateofbirth"); birth && birth->size() == 10)
        rec.patient["BIRTHDAY"] = *birth;
    put("HOSPITAL_NAME",
        xml::TextAt(root, "dataacquisition/acquirer/institutionname").value_or(""));
    const xml::Node acq = xml::Child(root, "dataacquisition");
    const std::string date = xml::Attribute(acq, "date").value_or("");
    const std::string time = xml::Attribute(acq, "time").value_or("");
    // The lengths fit yyyy-mm-dd and hh:mm:ss. Both are needed, otherwise examTime stays as it
    // was.
    if (date.size() == 10 && time.size() == 8) rec.examTime = date + " " + time;

    // The statements, each with its reason, under the severity the cart gives.
    std::string text;
    if (const xml::Node interp = xml::Find(root, "interpretations/interpretation")) {
        if (std::string sev = xml::TextAt(interp, "severity").value_or(""); !sev.empty())
            text += sev;
        for (xml::Node s : xml::Children(interp, "statement")) {
            std::string line = xml::TextAt(s, "leftstatement").value_or("");
            // "Sinus rhythm" with the reason "normal P axis" becomes "Sinus rhythm (normal P
            // axis)"; a reason without a statement stands alone, without brackets.
            if (std::string r = xml::TextAt(s, "rightstatement").value_or(""); !r.empty())
                line += line.empty() ? r : " (" + r + ")";
            // The line break goes between entries, so without a severity the text does not open
            // with an empty line.
            if (!line.empty()) text += (text.empty() ? "" : "\n") + line;
        }
    }
    put("DIAGNOSIS", text);
}

}  // namespace

bool LooksLikePhilipsXml(std::string_view head) {
    std::string narrow;
    if (head.size() >= 2 && head[0] == '\xff' && head[1] == '\xfe') {
        // Keeps the low byte of each little-endian UTF-16 unit after the BOM, which is enough to
        // find an ASCII tag. `narrow` is declared outside this block because `head` goes on to
        // view it.
        for (std::size_t i = 2; i < head.size(); i += 2) narrow.push_back(head[i]);
        head = narrow;
    }
    return head.find("<restingecgdata") != std::string_view::npos;
}

Recording ParsePhilipsXml(std::string_view bytes, const std::string& path) {
    const xml::Document doc = xml::Document::Parse(bytes, path);
    const xml::Node root = doc.root();
    if (!root || xml::LocalName(root) != "restingecgdata")
        throw InputError(path + ": not a Philips resting ECG (no restingecgdata)");
    Recording rec;
    rec.format = "Philips XML";
    rec.source = path;
    rec.name = std::filesystem::path(path).stem().string();
    // `source` must be set before the measurements are read, as their warnings quote it.
    ReadWaveforms(root, path, rec);
    ReadMeasurements(root, rec);
    ReadPatient(root, path, rec);
    return rec;
}

}  // namespace qelecg::formats
