#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dctk.h>
#include <dcmtk/oflog/oflog.h>

#include <cmath>
#include <filesystem>

#include "core/Ascii.h"
#include "core/Errors.h"
#include "core/InputFile.h"
#include "formats/Dicom.h"
#include "formats/LeadSamples.h"
#include "formats/Readers.h"
#include "formats/ScpEcg.h"
#include "formats/TextCharset.h"

namespace qelecg::formats {
namespace {

// DCMTK reports what it finds through its return codes; its own log would only repeat it.
// Values longer than this stay in the file until they are used, so that no length field makes
// DCMTK allocate more than the file holds: every element's length is checked against the file
// before any value is used.
constexpr Uint32 kLoadedAtOnce = 4096;

void CheckLengths(DcmDataset& ds, std::uintmax_t fileSize, const std::string& path) {
    DcmStack stack;
    while (ds.nextObject(stack, OFTrue).good()) {
        DcmObject* object = stack.top();
        if (!object->isLeaf()) continue;  // sequences and items: their elements are checked
        if (object->getLength() > fileSize)
            throw InputError(path + ": the element " + object->getTag().toString().c_str() +
                             " says it holds " + std::to_string(object->getLength()) +
                             " bytes; the file holds " + std::to_string(fileSize));
    }
}

void QuietDcmtk() {
    static const bool once = [] {
        OFLog::configure(OFLogger::FATAL_LOG_LEVEL);
        return true;
    }();
    (void)once;
}

std::string Text(DcmItem& item, const DcmTagKey& tag) {
    OFString value;
    if (item.findAndGetOFStringArray(tag, value).bad()) return {};
    return std::string(value.c_str(), value.length());
}

std::optional<double> Number(DcmItem& item, const DcmTagKey& tag) {
    Float64 v = 0;
    if (item.findAndGetFloat64(tag, v).bad() || !std::isfinite(v)) return std::nullopt;
    return v;
}

// Of a code sequence's first item, its code meaning and code value.
std::pair<std::string, std::string> Code(DcmItem& item, const DcmTagKey& sequence) {
    DcmItem* code = nullptr;
    if (item.findAndGetSequenceItem(sequence, code, 0).bad() || code == nullptr) return {};
    return {Text(*code, DCM_CodeMeaning), Text(*code, DCM_CodeValue)};
}

// "Lead I (Einthoven)", "Lead aVR", "5.6.3-9-61" (SCP-ECG's lead code), "MDC_ECG_LEAD_V1".
std::optional<int> LeadOfSource(const std::pair<std::string, std::string>& source) {
    const auto& [meaning, value] = source;
    constexpr std::string_view kScpCode = "5.6.3-9-";
    if (value.rfind(kScpCode, 0) == 0) {
        const std::string number = value.substr(kScpCode.size());
        if (!number.empty() && number.size() < 4 &&
            number.find_first_not_of("0123456789") == std::string::npos)
            if (auto lead = scp::LeadOfCode(std::stoi(number))) return lead;
    }
    std::string_view name = meaning;
    if (const std::size_t paren = name.find(" ("); paren != std::string_view::npos)
        name = name.substr(0, paren);
    for (std::string_view prefix : {"lead ", "mdc_ecg_lead_"})
        if (AsciiLower(name.substr(0, prefix.size())) == prefix) name.remove_prefix(prefix.size());
    if (auto lead = LeadIndex(name)) return lead;
    constexpr std::string_view kMdc = "MDC_ECG_LEAD_";
    if (value.rfind(kMdc, 0) == 0) return LeadIndex(std::string_view(value).substr(kMdc.size()));
    return std::nullopt;
}

std::optional<double> MicrovoltsOfUnits(const std::pair<std::string, std::string>& units) {
    if (auto v = MicrovoltsPerUnit(units.second)) return v;  // UCUM code: uV, mV
    return MicrovoltsPerUnit(units.first);                   // "microvolt"
}

std::string DicomDate(std::string_view d) {
    if (d.size() < 8 || d.substr(0, 8).find_first_not_of("0123456789") != std::string_view::npos)
        return {};
    return std::string(d.substr(0, 4)) + "-" + std::string(d.substr(4, 2)) + "-" +
           std::string(d.substr(6, 2));
}

std::string DicomTime(std::string_view t) {
    if (t.size() < 4 || t.substr(0, 4).find_first_not_of("0123456789") != std::string_view::npos)
        return {};
    const std::string seconds = t.size() >= 6 && std::isdigit(static_cast<unsigned char>(t[4])) &&
                                        std::isdigit(static_cast<unsigned char>(t[5]))
                                    ? std::string(t.substr(4, 2))
                                    : "00";
    return std::string(t.substr(0, 2)) + ":" + std::string(t.substr(2, 2)) + ":" + seconds;
}

void ReadPatient(DcmDataset& ds, const std::string& path, Recording& rec) {
    const std::string charsetValue = Text(ds, DCM_SpecificCharacterSet);
    const std::optional<const char*> charset = IconvCharset(charsetValue);
    if (!charset)
        throw InputError(path + ": SpecificCharacterSet \"" + charsetValue +
                         "\" is not read by qelprint (ISO_IR 100, ISO_IR 192, GB18030, GBK, ...)");
    const auto put = [&](const char* field, const DcmTagKey& tag, const char* keyword,
                         bool person) {
        std::string value = Text(ds, tag);
        if (person) value = PersonName(value);
        value = std::string(TrimText(value));
        if (!value.empty())
            rec.patient[field] = CharsetToGbk(value, *charset, path + ": " + keyword);
    };
    put("PATIENT_NAME", DCM_PatientName, "PatientName", true);
    put("TREAD_ID", DCM_PatientID, "PatientID", false);
    put("HOSPITAL_NAME", DCM_InstitutionName, "InstitutionName", false);
    put("INHOSPITAL_ID", DCM_AdmissionID, "AdmissionID", false);
    put("BED_NO", DCM_CurrentPatientLocation, "CurrentPatientLocation", false);
    if (std::string birth = DicomDate(Text(ds, DCM_PatientBirthDate)); !birth.empty())
        rec.patient["BIRTHDAY"] = birth;
    const std::string sex = std::string(TrimText(Text(ds, DCM_PatientSex)));
    if (sex == "M") rec.patient["SEX"] = "\xC4\xD0";   // 男
    if (sex == "F") rec.patient["SEX"] = "\xC5\xAE";   // 女
    const std::string age = Text(ds, DCM_PatientAge);  // "042Y"
    if (age.size() == 4 && age[3] == 'Y' &&
        age.substr(0, 3).find_first_not_of("0123456789") == std::string::npos)
        rec.patient["AGE"] = std::to_string(std::stoi(age.substr(0, 3)));

    const std::string acquired = Text(ds, DCM_AcquisitionDateTime);
    if (std::string d = DicomDate(acquired),
        t = DicomTime(acquired.size() > 8 ? acquired.substr(8) : "");
        !d.empty() && !t.empty())
        rec.examTime = d + " " + t;
    else if (std::string sd = DicomDate(Text(ds, DCM_StudyDate)),
             st = DicomTime(Text(ds, DCM_StudyTime));
             !sd.empty() && !st.empty())
        rec.examTime = sd + " " + st;

    for (const char* keyword : kStudyKeywords) {
        DcmTagKey tag;
        const DcmDictEntry* entry = dcmDataDict.rdlock().findEntry(keyword);
        if (entry) tag = entry->getKey();
        dcmDataDict.rdunlock();
        if (!entry) continue;
        if (std::string v = Text(ds, tag); !v.empty()) rec.dicomStudy[keyword] = v;
    }
}

// Heart rate, intervals and axes of the annotation sequence, by their concept names.
void ReadMeasurements(DcmDataset& ds, Recording& rec) {
    static const std::pair<std::string_view, const char*> kNames[] = {
        {"heart rate", "HeartRate"},
        {"ventricular heart rate", "HeartRate"},
        {"pr interval", "PRInterval"},
        {"qrs duration", "QRSDuration"},
        {"qt interval", "QT"},
        {"qtc interval", "QTc"},
        {"p axis", "PAxis"},
        {"qrs axis", "QRSAxis"},
        {"t axis", "TAxis"}};
    std::optional<double> rr;
    DcmItem* item = nullptr;
    for (unsigned long i = 0;
         ds.findAndGetSequenceItem(DCM_WaveformAnnotationSequence, item, i).good() && item; ++i) {
        const std::optional<double> value = Number(*item, DCM_NumericValue);
        if (!value || std::fabs(*value) > 100000) continue;
        const std::string name = AsciiLower(Code(*item, DCM_ConceptNameCodeSequence).first);
        if (name == "rr interval" && *value > 0) rr = *value;
        for (const auto& [meaning, key] : kNames)
            if (name == meaning) rec.measures[key] = std::to_string(std::lround(*value));
    }
    if (!rec.measures.count("HeartRate") && rr)
        rec.measures["HeartRate"] = std::to_string(std::lround(60000 / *rr));
}

// The multiplex group to print: the first original one with leads, else the first with leads.
DcmItem* RhythmGroup(DcmDataset& ds, const std::string& path) {
    DcmItem* chosen = nullptr;
    DcmItem* group = nullptr;
    for (unsigned long i = 0;
         ds.findAndGetSequenceItem(DCM_WaveformSequence, group, i).good() && group; ++i) {
        if (!chosen) chosen = group;
        if (Text(*group, DCM_WaveformOriginality) == "ORIGINAL") return group;
    }
    if (!chosen) throw InputError(path + ": the file holds no waveform (WaveformSequence)");
    return chosen;
}

void ReadWaveform(DcmItem& group, const std::string& path, Recording& rec) {
    const std::string where = path + ": WaveformSequence";
    Uint16 channels = 0, bits = 0;
    Uint32 samples = 0;
    if (group.findAndGetUint16(DCM_NumberOfWaveformChannels, channels).bad() || channels == 0)
        throw InputError(where + ": no NumberOfWaveformChannels");
    if (group.findAndGetUint32(DCM_NumberOfWaveformSamples, samples).bad() || samples == 0)
        throw InputError(where + ": no NumberOfWaveformSamples");
    group.findAndGetUint16(DCM_WaveformBitsAllocated, bits);
    const std::string interpretation =
        std::string(TrimText(Text(group, DCM_WaveformSampleInterpretation)));
    if (bits != 16 || (interpretation != "SS" && interpretation != "US"))
        throw InputError(where + ": WaveformBitsAllocated " + std::to_string(bits) + " with " +
                         interpretation + " samples; qelprint reads 16-bit SS and US");
    const std::optional<double> rate = Number(group, DCM_SamplingFrequency);
    if (!rate || std::fabs(*rate - std::round(*rate)) > 1e-6 || *rate < 1 || *rate > 100000)
        throw InputError(
            where +
            ": SamplingFrequency is not a whole number of samples per second from 1 to 100000");
    const Uint16* data = nullptr;
    unsigned long words = 0;
    if (group.findAndGetUint16Array(DCM_WaveformData, data, &words).bad() || data == nullptr)
        throw InputError(where + ": no WaveformData");
    if (words / channels < samples)
        throw InputError(where + ": WaveformData holds " + std::to_string(words) + " values, " +
                         std::to_string(channels) + " channels x " + std::to_string(samples) +
                         " samples need " + std::to_string(std::uint64_t{channels} * samples));
    rec.sampleRate = static_cast<int>(std::lround(*rate));
    rec.sampleCount = samples;

    DcmItem* channel = nullptr;
    std::vector<int> zeroLeads;
    for (Uint16 c = 0; c < channels; ++c) {
        const std::string which = where + ": channel " + std::to_string(c + 1);
        if (group.findAndGetSequenceItem(DCM_ChannelDefinitionSequence, channel, c).bad() ||
            !channel)
            throw InputError(which + ": no ChannelDefinitionSequence item");
        const auto source = Code(*channel, DCM_ChannelSourceSequence);
        const std::optional<int> lead = LeadOfSource(source);
        if (!lead) {
            rec.warnings.push_back(which + " (\"" + source.first +
                                   "\") is no lead of the report and is left out");
            continue;
        }
        if (!rec.leads[*lead].empty())
            throw InputError(which + ": lead " + std::string(kLeadNames[*lead]) +
                             " appears a second time");
        const std::optional<double> perUnit =
            MicrovoltsOfUnits(Code(*channel, DCM_ChannelSensitivityUnitsSequence));
        if (!perUnit) throw InputError(which + ": ChannelSensitivityUnits are not a voltage");
        const double sensitivity = Number(*channel, DCM_ChannelSensitivity).value_or(1.0);
        const double correction =
            Number(*channel, DCM_ChannelSensitivityCorrectionFactor).value_or(1.0);
        const double baseline = Number(*channel, DCM_ChannelBaseline).value_or(0.0);
        const double scale = sensitivity * correction;
        if (scale == 0) throw InputError(which + ": ChannelSensitivity is 0");
        std::vector<std::int32_t> digital(samples);
        for (Uint32 n = 0; n < samples; ++n) {
            const Uint16 word = data[std::size_t{n} * channels + c];
            digital[n] = interpretation == "SS" ? static_cast<Sint16>(word) : word;
        }
        // The baseline is in the sensitivity's units: the value a sample of 0 stands for.
        if (!StoreLead(rec, *lead, digital, scale * *perUnit, -baseline / scale, path))
            zeroLeads.push_back(*lead);
    }
    WarnZeroLeads(rec, path, zeroLeads);
}

}  // namespace

std::optional<const char*> IconvCharset(std::string_view value) {
    const std::string_view v = TrimText(value);
    static const std::pair<std::string_view, const char*> kSets[] = {{"", "ASCII"},
                                                                     {"ISO_IR 6", "ASCII"},
                                                                     {"ISO_IR 100", "ISO-8859-1"},
                                                                     {"ISO_IR 101", "ISO-8859-2"},
                                                                     {"ISO_IR 109", "ISO-8859-3"},
                                                                     {"ISO_IR 110", "ISO-8859-4"},
                                                                     {"ISO_IR 144", "ISO-8859-5"},
                                                                     {"ISO_IR 127", "ISO-8859-6"},
                                                                     {"ISO_IR 126", "ISO-8859-7"},
                                                                     {"ISO_IR 138", "ISO-8859-8"},
                                                                     {"ISO_IR 148", "ISO-8859-9"},
                                                                     {"ISO_IR 203", "ISO-8859-15"},
                                                                     {"ISO_IR 166", "TIS-620"},
                                                                     {"ISO_IR 192", "UTF-8"},
                                                                     {"GB18030", "GB18030"},
                                                                     {"GBK", "GBK"}};
    for (const auto& [name, iconvName] : kSets)
        if (v == name) return iconvName;
    return std::nullopt;
}

std::string PersonName(std::string_view value) {
    std::string_view group = value.substr(0, value.find('='));
    if (const std::size_t eq = value.find('='); eq != std::string_view::npos) {
        const std::string_view ideographic = value.substr(eq + 1, value.find('=', eq + 1) - eq - 1);
        if (!TrimText(ideographic).empty()) group = ideographic;
    }
    std::string name;
    for (std::string_view rest = group; !rest.empty();) {
        const std::size_t caret = rest.find('^');
        const std::string_view part = TrimText(rest.substr(0, caret));
        if (!part.empty()) name += (name.empty() ? "" : " ") + std::string(part);
        rest = caret == std::string_view::npos ? std::string_view() : rest.substr(caret + 1);
    }
    return name;
}

Recording ReadDicomFile(const std::string& path) {
    QuietDcmtk();
    if (const FileProblem problem = CheckInputFile(path); problem != FileProblem::kNone)
        throw InputError(path + ": " + Describe(problem, "DICOM file"));
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec) throw InputError(path + ": cannot read the DICOM file: " + ec.message());
    DcmFileFormat file;
    const OFCondition read = file.loadFile(path.c_str(), EXS_Unknown, EGL_noChange, kLoadedAtOnce);
    if (read.bad()) throw InputError(path + ": DICOM cannot be read: " + read.text());
    CheckLengths(*file.getDataset(), size, path);
    DcmDataset& ds = *file.getDataset();
    const std::string sopClass = std::string(TrimText(Text(ds, DCM_SOPClassUID)));
    if (sopClass != UID_TwelveLeadECGWaveformStorage && sopClass != UID_GeneralECGWaveformStorage)
        throw InputError(path + ": the SOP class " + sopClass +
                         " is no ECG waveform (12-Lead or General ECG Waveform Storage)");
    Recording rec;
    rec.format = "DICOM";
    rec.source = path;
    rec.name = std::filesystem::path(path).stem().string();
    ReadWaveform(*RhythmGroup(ds, path), path, rec);
    ReadPatient(ds, path, rec);
    ReadMeasurements(ds, rec);
    return rec;
}

}  // namespace qelecg::formats
