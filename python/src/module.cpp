// qelprt._qelprt: the readers, the measurements and the report library for Python. The Python
// part (qelprt/__init__.py) gives the arguments their defaults and places the files.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>
#include <pybind11/stl/filesystem.h>
#include <stdlib.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/Errors.h"
#include "core/Microvolts.h"
#include "core/Recording.h"
#include "core/ReportWindow.h"
#include "formats/DicomIdentity.h"
#include "formats/EncapsulatedPdf.h"
#include "formats/Readers.h"
#include "formats/Synthetic.h"
#include "measure/MeasureWindow.h"
#include "report/PreparedReport.h"
#include "report/RecordedFields.h"
#include "signal/DerivedLeads.h"
#include "signal/Resample.h"

namespace py = pybind11;
using namespace qelecg;

namespace {

// The most samples a second a recording may have: far above any electrocardiograph's.
constexpr double kMostRate = 100000;

// Bytes that are no valid GBK become the replacement character U+FFFD instead of raising, so one
// damaged text in a recording can't make the whole patient record unreadable. It creates Python
// objects, so the caller must hold the GIL.
py::str FromGbk(const std::string& gbk) { return py::bytes(gbk).attr("decode")("gbk", "replace"); }

// Only the values are GBK. The keys go through py::str, which reads them as UTF-8, so they must
// stay plain field names.
py::dict TextsOf(const std::map<std::string, std::string>& gbk) {
    py::dict d;
    for (const auto& [k, v] : gbk) d[py::str(k)] = FromGbk(v);
    return d;
}

// The leads recorded, in the report's order.
std::vector<int> PresentLeads(const Recording& rec) {
    // An empty sample vector is what marks a lead as not recorded. SamplesArray and the "leads"
    // property both go through this function, which is why row k of the array belongs to name k of
    // the list.
    std::vector<int> present;
    for (int i = 0; i < kLeadCount; ++i)
        if (!rec.leads[i].empty()) present.push_back(i);
    return present;
}

// Each access builds a new array and copies the samples, so Python may write into it without
// changing the recording. The copy loop checks no bounds: every lead that isn't empty must hold
// LoadedSamples() values.
py::array_t<std::int16_t> SamplesArray(const Recording& rec) {
    const std::vector<int> present = PresentLeads(rec);
    const std::size_t n = rec.LoadedSamples();
    py::array_t<std::int16_t> a({present.size(), n});
    auto out = a.mutable_unchecked<2>();
    for (std::size_t row = 0; row < present.size(); ++row)
        for (std::size_t i = 0; i < n; ++i) out(row, i) = rec.leads[present[row]][i];
    return a;
}

// Samples of any numeric dtype as µV, leads in rows or columns.
template <typename T>
void FillLeads(Recording& rec, const py::array& samples, const std::vector<int>& leads, bool rows,
               double scale) {
    // The accessor reads the buffer as T without converting it, so T has to be the type
    // MakeRecording picked from the dtype's kind and item size. It follows the array's strides, so
    // slices and transposed arrays need no prior copy.
    const auto a = samples.unchecked<T, 2>();
    const std::size_t n = static_cast<std::size_t>(rows ? a.shape(1) : a.shape(0));
    std::size_t clipped = 0;
    for (std::size_t l = 0; l < leads.size(); ++l) {
        std::vector<std::int16_t>& lead = rec.leads[leads[l]];
        lead.resize(n);
        for (std::size_t i = 0; i < n; ++i) {
            // The scale is applied in double before narrowing: 40 mV becomes 40000 µV, which is
            // beyond the 32767 an int16 can hold and is therefore clipped and counted.
            const double v = static_cast<double>(rows ? a(l, i) : a(i, l)) * scale;
            // Tested before the value is narrowed, because NaN and infinity have no integer
            // equivalent. Integer input passes this test at every sample; it matters for the float
            // types.
            if (!std::isfinite(v))
                throw InputError("samples: lead " + std::string(kLeadNames[leads[l]]) +
                                 " has a value that is not a number (NaN or infinite) at sample " +
                                 std::to_string(i));
            lead[i] = ClippedMicrovolts(v, clipped);
        }
    }
    // The count runs over all leads, so a recording gets one warning with the total rather than
    // one for each lead.
    if (clipped > 0)
        rec.warnings.push_back(std::to_string(clipped) +
                               " samples beyond +-32.767 mV were clipped to it");
}

// Builds a recording from a NumPy array. Arguments and lead names are checked before samples are
// copied, since FillLeads relies on a 2-D array and on one distinct lead index for each row or
// column. Failures throw, so no half-filled recording reaches the caller.
Recording MakeRecording(const py::array& samples, double rate,
                        const std::vector<std::string>& names, const std::string& leadsAs,
                        const std::string& units, const std::string& name,
                        const std::optional<std::string>& patientJson, std::optional<int> age) {
    // Written as !(rate > 0) so that NaN is refused too: every comparison with NaN is false. The
    // upper limit stops infinity, and the floor test refuses 500.5, so the later cast to int is
    // exact.
    if (!(rate > 0) || rate > kMostRate || rate != std::floor(rate))
        throw InputError("rate: " + SecondsText(rate) +
                         " is no sample rate; it must be a whole number of samples a second, 1 "
                         "to 100000");
    if (leadsAs != "rows" && leadsAs != "columns")
        throw UsageError("leads_as: \"" + leadsAs + "\" must be \"rows\" or \"columns\"");
    // Samples are kept in µV, so the scale stays 1 for both spellings of that unit and only mV
    // needs a factor.
    double scale = 1;
    if (units == "mV")
        scale = kUnitsPerMv;
    else if (units != "uV" && units != "µV")
        throw UsageError("units: \"" + units + "\" must be \"uV\" or \"mV\"");
    if (samples.ndim() != 2)
        throw InputError("samples: a 2-D array of leads and samples is needed, not " +
                         std::to_string(samples.ndim()) + "-D");
    const bool rows = leadsAs == "rows";
    // With "rows", a 12 x 5000 array is 12 leads of 5000 samples. The same array with "columns"
    // would be 5000 leads, which 12 names don't match, and the message below then suggests the
    // other orientation.
    const auto leadAxis = static_cast<std::size_t>(samples.shape(rows ? 0 : 1));
    const auto sampleAxis = static_cast<std::size_t>(samples.shape(rows ? 1 : 0));
    if (names.size() != leadAxis)
        throw InputError("samples: " + std::to_string(leadAxis) + " leads in the " +
                         (rows ? "rows" : "columns") + " but " + std::to_string(names.size()) +
                         " lead names; leads_as=\"" + (rows ? "columns" : "rows") +
                         "\" if the leads are in the " + (rows ? "columns" : "rows"));
    if (leadAxis == 0 || sampleAxis == 0) throw InputError("samples: the array is empty");
    std::vector<int> leads;
    for (const std::string& n : names) {
        const auto index = LeadIndex(n);
        if (!index)
            throw InputError("leads: \"" + n +
                             "\" is not a lead (I II III aVR aVL aVF V1-V6 V3R V4R V5R V7 V8 V9)");
        // Compares indexes, not spellings, because the index selects the vector to fill: a second
        // entry for the same lead would overwrite the first one's samples.
        for (int seen : leads)
            if (seen == *index) throw InputError("leads: " + n + " is given twice");
        leads.push_back(*index);
    }
    Recording rec;
    rec.name = name;
    rec.source = name;
    rec.format = "numpy";
    rec.sampleRate = static_cast<int>(rate);
    rec.sampleCount = sampleAxis;
    // Kind 'i' is signed integer and 'f' is floating point. Unsigned, boolean and complex arrays,
    // and sizes such as int8 or float16, match no branch and end in the error.
    const char kind = samples.dtype().kind();
    const auto size = samples.dtype().itemsize();
    if (kind == 'i' && size == 2)
        FillLeads<std::int16_t>(rec, samples, leads, rows, scale);
    else if (kind == 'i' && size == 4)
        FillLeads<std::int32_t>(rec, samples, leads, rows, scale);
    else if (kind == 'i' && size == 8)
        FillLeads<std::int64_t>(rec, samples, leads, rows, scale);
    else if (kind == 'f' && size == 4)
        FillLeads<float>(rec, samples, leads, rows, scale);
    else if (kind == 'f' && size == 8)
        FillLeads<double>(rec, samples, leads, rows, scale);
    else
        throw InputError("samples: the dtype " + py::str(samples.dtype()).cast<std::string>() +
                         " is no signal; give int16, int32, int64, float32 or float64");
    if (patientJson) {
        const PatientTexts given = ParsePatientJson(*patientJson, "patient", {});
        rec.patient = given.fields;
        rec.measures = given.measures;
    }
    // Both ends are accepted, so 0 and 150 are ages. A missing age skips the test and is stored as
    // missing, not as 0.
    if (age && (*age < 0 || *age > 150))
        throw InputError("age: " + std::to_string(*age) + " is no age in years");
    rec.headerPatient.age = age;
    // Comes after FillLeads because it works on the whole recording and needs the given leads to
    // hold their samples already.
    signal::CompleteLeads(rec);
    return rec;
}

// A missing value becomes None, so a measured 0 (an axis of 0 degrees, for example) stays distinct
// from "not measured". Both branches are wrapped as py::object because the conditional operator
// needs one common type.
py::object Optional(const std::optional<int>& v) {
    return v ? py::object(py::int_(*v)) : py::object(py::none());
}

// Each note becomes a (warning, text) pair; the flag tells a warning from a plain remark.
py::list NotesOf(const std::vector<ReportNote>& notes) {
    py::list l;
    for (const ReportNote& n : notes) l.append(py::make_tuple(n.warning, n.text));
    return l;
}

// The recording's samples a reader loads for the span (its frames and one either side), so that
// a report of a recording in memory filters what qelprint's of its file filters.
Recording Cut(const Recording& rec, const TimeSpan& span) {
    const double rate = rec.sampleRate;
    // At 500 samples a second, a span from 2 s lasting 10 s gives first = 999 and end = 6001, with
    // end exclusive. For a start of 0 the extra frame would give -1, which max lifts to 0, as a
    // negative number can't be converted to size_t.
    const double first = std::max(0.0, std::floor(span.start * rate) - 1);
    const double end = std::ceil((span.start + span.seconds) * rate) + 1;
    const std::size_t loaded = rec.LoadedSamples();
    // Both limits count from the start of the recording, not from the start of the vectors, and
    // are clamped to what is loaded. Subtract firstLoaded before using them as vector positions.
    const std::size_t from = std::max(rec.firstLoaded, static_cast<std::size_t>(first));
    const std::size_t to = std::min(rec.firstLoaded + loaded, static_cast<std::size_t>(end));
    // The span covers everything loaded, so the recording is returned as it is.
    if (from <= rec.firstLoaded && to >= rec.firstLoaded + loaded) return rec;
    Recording part = rec;
    for (auto& lead : part.leads) {
        if (lead.empty()) continue;
        // The span lies wholly outside the loaded samples. With samples 0 to 4999 loaded at 500
        // Hz, a start of 20 s gives from = 9999 and to = 5000; the leads are then emptied instead
        // of forming a reversed range.
        if (from >= to) {
            lead.clear();
            continue;
        }
        lead.assign(lead.begin() + static_cast<std::ptrdiff_t>(from - rec.firstLoaded),
                    lead.begin() + static_cast<std::ptrdiff_t>(to - rec.firstLoaded));
    }
    // Moves with the cut so that sample numbers still count from the start of the recording.
    // Nothing is left to number when the range was empty, hence 0.
    part.firstLoaded = from < to ? from : 0;
    return part;
}

// Works in two stages: the signal work runs without the GIL and leaves its results in m and notes,
// then the dictionary is built with the GIL held again. No Python object may be touched inside the
// first block.
py::dict MeasureRecording(const Recording& recorded, double start) {
    Measurements m;
    std::vector<ReportNote> notes;
    {
        py::gil_scoped_release unlocked;
        ReportOptions options;
        options.startSeconds = start;
        // Cut before resampling, so only the span to be measured is converted. The span comes from
        // default options with just the start set.
        const Recording rec = Resampled(Cut(recorded, PrintedSpan(options)), kWorkstationRate);
        const ReportWindow window = ChooseWindow(rec, start);
        // Tests the rate of the original recording, because rec has already been resampled to
        // kWorkstationRate. Below the limit m keeps its initial values, and the result still has
        // its usual top-level keys, with a note giving the reason.
        if (recorded.sampleRate >= kMinMeasuredRate)
            m = MeasureWindow(rec, window, recorded.sampleRate);
        else
            notes.push_back({false, rec.source + " is sampled at " +
                                        std::to_string(recorded.sampleRate) + " Hz, below the " +
                                        std::to_string(kMinMeasuredRate) +
                                        " Hz that measurements need"});
    }
    py::dict d;
    d["rate"] = kWorkstationRate;
    // Given no base object, pybind11 copies the data into the new array, so it may outlive m.
    d["r_peaks"] = py::array_t<std::size_t>(m.rPeaks.size(), m.rPeaks.data());
    d["pacing_spikes"] = m.pacingSpikes;
    d["rr_ms"] = m.rrMs ? py::object(py::float_(*m.rrMs)) : py::object(py::none());
    d["heart_rate"] = Optional(m.heartRate);
    d["pr_ms"] = Optional(m.prMs);
    d["qrs_ms"] = Optional(m.qrsMs);
    d["qt_ms"] = Optional(m.qtMs);
    d["qtc_ms"] = Optional(m.qtcMs);
    d["p_axis"] = Optional(m.pAxis);
    d["qrs_axis"] = Optional(m.qrsAxis);
    d["t_axis"] = Optional(m.tAxis);
    d["sv1_mv"] = m.sv1Mv;
    d["rv5_mv"] = m.rv5Mv;
    d["beats_averaged"] = m.beatsAveraged;
    py::dict beats, amplitudes;
    for (int l = 0; l < kStandardLeads; ++l) {
        const std::string lead(kLeadNames[l]);
        // A lead without an average beat is left out of the dictionary, so callers must test for
        // the key. Amplitudes depend on beatsAveraged instead: once a beat was averaged, every
        // standard lead gets an entry.
        const auto& beat = m.averageBeats[l];
        if (!beat.empty())
            beats[py::str(lead)] = py::array_t<std::int16_t>(beat.size(), beat.data());
        const LeadAmplitudes& a = m.amplitudes[l];
        py::dict amp;
        amp["r_mv"] = a.r;
        amp["s_mv"] = a.s;
        amp["st_mv"] = a.st ? py::object(py::float_(*a.st)) : py::object(py::none());
        if (m.beatsAveraged > 0) amplitudes[py::str(lead)] = amp;
    }
    d["average_beats"] = beats;
    d["amplitudes"] = amplitudes;
    py::dict marks;
    marks["r"] = m.rIndex;
    // A wave that wasn't found leaves its keys out, so that an unset index can't pass for a
    // position. The comma joins both assignments into one statement, which puts them both under
    // the if.
    if (m.hasP) marks["p_on"] = m.pOn, marks["p_off"] = m.pOff;
    if (m.hasQrs) marks["qrs_on"] = m.qrsOn, marks["qrs_off"] = m.qrsOff;
    if (m.hasT) marks["t_off"] = m.tOff;
    d["marks"] = marks;
    d["texts"] = MeasuredTexts(m);
    d["notes"] = NotesOf(notes);
    return d;
}

// A new private folder (mode 0700) in `parent`, removed with what is left in it when it goes.
class PrivateFolder {
public:
    explicit PrivateFolder(const std::string& parent) {
        // mkdtemp needs the six X at the very end and writes the chosen name over them, so the
        // text must be a writable string of our own.
        std::string name = (std::filesystem::path(parent) / ".qelprt-XXXXXX").string();
        if (::mkdtemp(name.data()) == nullptr)
            throw OutputError("cannot make a folder in " + parent + ": " + std::strerror(errno));
        // Reached only when the folder exists. If the constructor throws, the destructor doesn't
        // run, so nothing is removed by mistake.
        path_ = name;
    }
    ~PrivateFolder() {
        // Takes the error_code form so that a failed removal is ignored instead of thrown: an
        // exception leaving a destructor while another is in flight would end the process.
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    // A copy would name the same folder, and the first of the two to go would delete it under the
    // other.
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// qelprint's names of a page set: "{page}" in the target's name replaced by the page's number in
// three digits, else "-001" put before its ending.
std::string PageName(const std::filesystem::path& target, std::size_t page) {
    // Three digits are a minimum: 7 gives "007", 1234 gives "1234". The buffer holds the 20 digits
    // of the largest 64-bit number and the NUL.
    char number[24];
    std::snprintf(number, sizeof number, "%03zu", page);
    std::string name = target.filename().string();
    // Looks only in the file name, not in the folders, and replaces the first "{page}", which is 6
    // characters long. For page 2, "ecg-{page}.png" and "ecg.png" both give "ecg-002.png".
    if (const auto at = name.find("{page}"); at != std::string::npos)
        name.replace(at, 6, number);
    else
        name = target.stem().string() + "-" + number + target.extension().string();
    return (target.parent_path() / name).string();
}

// Carries the results out of the block that runs without the GIL, so it holds plain C++ values
// only. Either paths or documents is filled, depending on whether a target was given.
struct Printed {
    std::vector<std::string> paths;  // placed, or
    std::vector<std::string> documents;
    std::vector<ReportNote> notes;
    std::vector<std::string> unfitted;  // the library's own warnings
};

// Prepares and prints the report into a private folder in `folder`, the GIL released, then
// moves the files to `target` (a page set named by PageName) or, without one, hands back what
// they hold. `dicom`: the PDF filed as DICOM.
py::tuple Report(const Recording& recorded, const ReportFlags& flags,
                 const std::optional<std::string>& patientJson, int printModel, bool pages,
                 const std::string& folder, const std::optional<std::string>& target, bool dicom,
                 bool printedPatientWins) {
    Printed out;
    {
        // Released for the whole of preparing, printing and moving. If anything throws, this
        // object's destructor takes the GIL back before the exception translator creates Python
        // objects.
        py::gil_scoped_release unlocked;
        ReportOptions options = OptionsOf(flags);
        // The patient is built up in steps, each working on the result of the one before: the
        // recording's own texts, the JSON laid over them, the flags, then the recorded values.
        // Changing the order can change which source a printed field comes from.
        PatientTexts patient = RecordingsPatient(recorded);
        if (patientJson) Overlay(patient, ParsePatientJson(*patientJson, "patient", {}));
        patient = WithRecordedPatient(PatientOf(flags, std::move(patient)), recorded);
        // Checked before anything is drawn, so a refused report creates no folder and no file.
        // Only the first differing field is named.
        if (dicom && !printedPatientWins) {
            const std::vector<std::string> changed =
                formats::ChangedIdentity(recorded, patient.fields);
            if (!changed.empty())
                throw UsageError(target.value_or("dicom") + ": the patient gives another " +
                                 changed.front() + " than " + recorded.source +
                                 " holds, and one DICOM object names one patient; pass "
                                 "printed_patient_wins=True to file it in a new study");
        }
        PreparedReport prepared =
            PrepareReport(Cut(recorded, PrintedSpan(options)), patient, options);
        // Set before HostReport is built, which takes these options. Output mode 0 makes the
        // library write the document without starting a preview command.
        prepared.options.printModel = printModel;
        prepared.options.outputMode = 0;
        HostReport report(prepared.printed, prepared.window, prepared.m, patient, prepared.options);
        // Lives to the end of this block, so the files must be moved or read before then. Whatever
        // is left, after an exception too, goes with the folder.
        const PrivateFolder made(folder);
        const std::string pattern =
            (made.path() / (pages ? "page-{page}-{unique}.{ext}" : "report-{unique}.{ext}"))
                .string();
        std::vector<std::string> written = PrintReport(report, prepared.rec, {pattern, {}});
        std::sort(written.begin(), written.end());  // page files sort in page order
        out.notes = std::move(prepared.notes);
        out.unfitted = report.warnings;
        if (dicom) {
            // One PDF goes into one DICOM object, so a page set or an empty result can't be filed.
            if (written.size() != 1)
                throw OutputError("the library wrote no single PDF to file as DICOM");
            const std::string dcm = (made.path() / "report.dcm").string();
            formats::WriteEncapsulatedPdf(formats::ReadRecordingFile(written[0], "report"),
                                          prepared.rec, patient.fields, dcm);
            // From here on only the DICOM file is delivered. The PDF it was made from stays behind
            // in the private folder and is deleted with it.
            written = {dcm};
        }
        for (std::size_t i = 0; i < written.size(); ++i) {
            if (!target) {
                // Read into memory now, because the file disappears with the private folder.
                out.documents.push_back(formats::ReadRecordingFile(written[i], "report"));
                continue;
            }
            const std::string to = pages ? PageName(*target, i + 1) : *target;
            // rename works only within one file system, so the folder passed in must be on the
            // target's. It replaces an existing file in a single step, so a reader never sees a
            // half-written report.
            if (::rename(written[i].c_str(), to.c_str()) != 0)
                throw OutputError("cannot put the report at " + to + ": " + std::strerror(errno));
            out.paths.push_back(to);
        }
    }
    // Made here because the GIL is held again. They are bytes, not str, since documents such as
    // PDFs are binary.
    py::list documents;
    for (const std::string& d : out.documents) documents.append(py::bytes(d));
    return py::make_tuple(target ? py::cast(out.paths) : py::object(documents), NotesOf(out.notes),
                          out.unfitted);
}

}  // namespace

PYBIND11_MODULE(_qelprt, m) {
    m.doc() = "The readers, measurements and reports of qelprt";

    // Error(message, exit_code, library_code) is made in Python; the kinds are looked up there.
    // Kept for the interpreter's life: never destroyed after it has ended.
    static py::handle errors = py::module_::import("qelprt._errors").release();
    // Turns the C++ errors into the Python classes. Specific kinds are caught before Error, so
    // each keeps its own class. Other exceptions leave the function uncaught, and pybind11 passes
    // them to its other translators.
    py::register_exception_translator([](std::exception_ptr p) {
        // Sets the Python error and returns; it doesn't throw. The class is looked up by name at
        // each use, and the library code is None except for ReportError.
        auto raise = [](const char* kind, const std::string& message, int exitCode,
                        py::object libraryCode) {
            py::object type = errors.attr(kind);
            py::object e = type(py::str(message), exitCode, libraryCode);
            PyErr_SetObject(type.ptr(), e.ptr());
        };
        try {
            if (p) std::rethrow_exception(p);
        } catch (const ReportError& e) {
            raise("ReportError", e.what(), e.code(), py::int_(e.libraryCode()));
        } catch (const InputError& e) {
            raise("InputError", e.what(), e.code(), py::none());
        } catch (const UsageError& e) {
            raise("UsageError", e.what(), e.code(), py::none());
        } catch (const OutputError& e) {
            raise("OutputError", e.what(), e.code(), py::none());
        } catch (const Error& e) {
            raise("Error", e.what(), e.code(), py::none());
        }
    });

    // Has no constructor: instances come from read, recording, demo or _without_warnings. Fields
    // are read-only from Python, which matters because measure and report read a recording while
    // the GIL is released.
    py::class_<Recording>(m, "Recording")
        .def_readonly("name", &Recording::name)
        .def_readonly("source", &Recording::source)
        .def_readonly("format", &Recording::format)
        .def_readonly("rate", &Recording::sampleRate)
        .def_readonly("sample_count", &Recording::sampleCount)
        .def_readonly("first_loaded", &Recording::firstLoaded)
        .def_readonly("exam_time", &Recording::examTime)
        .def_property_readonly("samples", &SamplesArray)
        .def_property_readonly("leads",
                               [](const Recording& r) {
                                   std::vector<std::string> names;
                                   for (int i : PresentLeads(r)) names.emplace_back(kLeadNames[i]);
                                   return names;
                               })
        .def_property_readonly(
            "patient",
            [](const Recording& r) {
                // Starts from the same recorded values as Report, but without its JSON and flags,
                // so it shows what the recording itself says about the patient.
                return TextsOf(WithRecordedPatient(RecordingsPatient(r), r).fields);
            })
        .def_property_readonly("measures", [](const Recording& r) { return TextsOf(r.measures); })
        .def_property_readonly("age", [](const Recording& r) { return r.headerPatient.age; })
        .def_property_readonly("statements",
                               [](const Recording& r) { return r.headerPatient.diagnoses; })
        .def_readonly("_warnings", &Recording::warnings)
        .def("_without_warnings", [](const Recording& r) {
            // Clears a copy, so the recording the caller holds keeps its warnings.
            Recording copy = r;
            copy.warnings.clear();
            return copy;
        });

    py::class_<ReportFlags>(m, "ReportFlags")
        .def(py::init<>())
        .def_readwrite("formats", &ReportFlags::formats)
        .def_readwrite("format", &ReportFlags::format)
        .def_readwrite("gain", &ReportFlags::gain)
        .def_readwrite("rhythm", &ReportFlags::rhythm)
        .def_readwrite("start", &ReportFlags::start)
        .def_readwrite("filter", &ReportFlags::filter)
        .def_readwrite("lowpass", &ReportFlags::lowPass)
        .def_readwrite("notch", &ReportFlags::notch)
        .def_readwrite("patient", &ReportFlags::patient)
        .def_readwrite("sets", &ReportFlags::sets);

    m.def(
        "read",
        [](const std::string& path, std::optional<double> start, std::optional<double> seconds) {
            // The arguments are C++ values by now, and the result is converted after the lambda
            // returns and the GIL is back, so other Python threads can run while the file is read.
            py::gil_scoped_release unlocked;
            TimeSpan span;
            // An argument left as None keeps the default that TimeSpan sets for it.
            if (start) span.start = *start;
            if (seconds) span.seconds = *seconds;
            return formats::ReadRecording(path, span);
        },
        py::arg("path"), py::arg("start") = py::none(), py::arg("seconds") = py::none());
    m.def("recording", &MakeRecording, py::arg("samples"), py::arg("rate"), py::arg("leads"),
          py::arg("leads_as"), py::arg("units"), py::arg("name"), py::arg("patient"),
          py::arg("age"));
    m.def("demo", [] { return MakeSyntheticRecording(); });
    m.def("measure", &MeasureRecording, py::arg("recording"), py::arg("start"));
    m.def("report", &Report, py::arg("recording"), py::arg("flags"), py::arg("patient"),
          py::arg("print_model"), py::arg("pages"), py::arg("folder"), py::arg("target"),
          py::arg("dicom"), py::arg("printed_patient_wins"));
    // Derives the span from the flags exactly as Report does, so a caller can learn which seconds
    // a report needs and load only those.
    m.def("printed_span", [](const ReportFlags& f) {
        const TimeSpan s = PrintedSpan(OptionsOf(f));
        return py::make_tuple(s.start, s.seconds);
    });
}
