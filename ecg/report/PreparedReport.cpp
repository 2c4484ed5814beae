/*
 * Turns report flags, patient texts and a recording into a PreparedReport, and prints one through
 * the library. OptionsOf settles all it can without a recording; PrepareReport then resamples,
 * picks the window, measures, and only afterwards filters, so the measurements come from
 * unfiltered leads while the gain and overrun checks see the filtered traces that are printed. Its
 * own copy of the options changes on the way, as a missing default rhythm lead and an automatic
 * gain are resolved, and is stored at the end. Bad flags end in UsageError; milder findings gather
 * in notes.
 */
#include "report/PreparedReport.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string_view>
#include <utility>

#include "core/Ascii.h"
#include "core/Errors.h"
#include "measure/MeasureWindow.h"
#include "qelprt/qelprt.h"
#include "report/ReplacedMeasures.h"
#include "signal/AutoGain.h"
#include "signal/Filters.h"
#include "signal/LeadSize.h"
#include "signal/Resample.h"

namespace qelecg {

// "none" is tested before the lead names and gives the kNoRhythmLead marker, which must be ruled
// out before the result is used as an index into rec.leads.
int RhythmLeadIndex(const std::string& name) {
    if (AsciiLower(name) == "none") return kNoRhythmLead;
    if (auto lead = LeadIndex(name)) return *lead;
    throw UsageError("--rhythm " + name +
                     ": not a lead (I II III aVR aVL aVF V1-V6 V3R V4R V5R V7 V8 V9) nor none");
}

// A single --format wins over --formats; with neither, pages 0 to 5 are all printed.
std::string FormatList(const std::optional<std::string>& formats,
                       const std::optional<int>& format) {
    if (format) return std::to_string(*format);
    if (!formats) return "012345";
    // An empty list that was given is an error, unlike a list not given, which means every page.
    if (formats->empty()) throw UsageError("--formats: no format digits given");
    std::string pages;  // each page once, in the order first given
    for (char c : *formats) {
        if (c < '0' || c > '5')
            throw UsageError("--formats " + *formats + ": formats are digits 0 to 5");
        // "3313" becomes "31": a repeated digit does not print its page twice.
        if (pages.find(c) == std::string::npos) pages += c;
    }
    return pages;
}

ReportOptions OptionsOf(const ReportFlags& f) {
    ReportOptions o;
    o.formats = FormatList(f.formats, f.format);
    // The whole text is compared, so stoi sees only these four numbers and cannot throw; "10.0" is
    // refused. kAutoGain stays as a marker until PrepareReport has the filtered traces to choose
    // from.
    if (f.gain == "auto")
        o.gain = kAutoGain;
    else if (f.gain == "5" || f.gain == "10" || f.gain == "15" || f.gain == "20")
        o.gain = std::stoi(f.gain);
    else
        throw UsageError("--gain " + f.gain + ": the gain is 5, 10, 15, 20 or auto");
    o.rhythmLead = RhythmLeadIndex(f.rhythm.value_or("II"));
    // Keeps a lead II the user asked for apart from the default II: PrepareReport throws when the
    // first is missing but picks another lead for the second.
    o.rhythmGiven = f.rhythm.has_value();
    // Only the 6x2 page can go without a rhythm strip; the 3x4 page's one strip is lead II then.
    // One record serves all pages, so the two cannot be printed together that way.
    if (o.rhythmLead == kNoRhythmLead && o.formats.find('3') != std::string::npos) {
        if (o.formats.find('1') != std::string::npos)
            throw UsageError(
                "--rhythm none: the 3x4 page with one rhythm strip (3) needs a lead; "
                "print it apart from the 6x2 page (1) or name a lead");
        o.rhythmLead = II;
    }
    o.startSeconds = f.start.value_or(0.0);
    // Written as a negation so that NaN, which fails every comparison, is refused too.
    if (!(o.startSeconds >= 0))
        throw UsageError("--start " + SecondsText(o.startSeconds) + ": it must be 0 or more");
    const auto preset = FilterPreset(f.filter);
    if (!preset)
        throw UsageError("--filter " + f.filter + ": the filter is diagnostic, muscle or none");
    o.filter = *preset;
    // Checked on the preset, before the overrides below, since a corner or notch frequency has no
    // meaning when the preset turns filtering off.
    if ((f.lowPass || f.notch) && !o.filter.enabled)
        throw UsageError("--lowpass and --notch are filters: not with --filter none");
    if (f.lowPass && *f.lowPass != 150 && *f.lowPass != 100 && *f.lowPass != 40)
        throw UsageError("--lowpass " + std::to_string(*f.lowPass) + ": it is 150, 100 or 40");
    if (f.notch && *f.notch != 50 && *f.notch != 60)
        throw UsageError("--notch " + std::to_string(*f.notch) + ": it is 50 or 60");
    // A flag that is not given leaves the preset's own value in place.
    if (f.lowPass) o.filter.lowPassHz = *f.lowPass;
    if (f.notch) o.filter.notchHz = *f.notch;
    return o;
}

// measureSources stays empty here. That marks these measures as the file's own: ReplacedMeasures
// passes them over and PrepareReport lists them as printed from the file.
PatientTexts RecordingsPatient(const Recording& rec) {
    PatientTexts texts;
    texts.fields = rec.patient;
    texts.measures = rec.measures;
    return texts;
}

// A key's presence decides, not its text, so an empty given value still blanks the one in base.
// Keys only base has are kept, while tables are replaced as a whole, not merged.
void Overlay(PatientTexts& base, PatientTexts given) {
    for (auto& [k, v] : given.fields) base.fields[k] = std::move(v);
    for (auto& [k, v] : given.measures) base.measures[k] = std::move(v);
    for (auto& [k, v] : given.measureSources) base.measureSources[k] = std::move(v);
    if (given.tables) base.tables = std::move(given.tables);
}

// The settings go on after the patient file, in the order of f.sets.
PatientTexts PatientOf(const ReportFlags& f, PatientTexts base) {
    if (!f.patient.empty()) Overlay(base, ReadPatientFile(f.patient));
    for (const std::string& s : f.sets) ApplySetting(base, s);
    return base;
}

TimeSpan PrintedSpan(const ReportOptions& options) {
    constexpr double kSettle = 1.0;
    const double start = std::max(0.0, options.startSeconds - kSettle);
    // The second value is a length, not an end. A start of 5 s reads from 4 s for kReportSeconds +
    // 2; a start of 0.4 s has no full second before it, so it reads from 0 for kReportSeconds +
    // 1.4.
    return {start, options.startSeconds - start + kReportSeconds + kSettle};
}

std::string SecondsText(double s) {
    char text[32];
    // Large values turn to exponents: 1234 gives "1.23e+03".
    std::snprintf(text, sizeof text, "%.3g", s);
    return text;
}

// The library returns how many warnings there are, which can be more than fit the buffer. The call
// is repeated with a buffer four times larger, from 4096 bytes up to 1 MiB, until as many complete
// lines are read as were counted.
std::vector<std::string> SettingsWarnings() {
    constexpr std::size_t kMostBytes = std::size_t{1} << 20;
    std::vector<char> text(4096);
    for (;;) {
        const std::int32_t count = QelPrintSettingsWarnings(text.data(), text.size());
        if (count <= 0) return {};
        std::vector<std::string> lines;
        std::string_view rest(text.data());
        // Only text ended by a line break is taken, so a warning cut off at the buffer's end
        // leaves the list short of count and leads to another try.
        for (std::size_t end; (end = rest.find('\n')) != std::string_view::npos;
             rest.remove_prefix(end + 1))
            lines.emplace_back(rest.substr(0, end));
        // At the size limit the lines read so far are returned, which keeps the loop finite.
        if (lines.size() >= static_cast<std::size_t>(count) || text.size() >= kMostBytes)
            return lines;
        text.resize(text.size() * 4);  // cut: room for all of them
    }
}

std::string LibraryCodeName(int code) {
    switch (code) {
        case 1:
            return "argument";
        case 2:
            return "no print model";
        case 3:
            return "data";
        case 4:
            return "picture";
        case 5:
            return "output";
        case 6:
            return "printer";
        case 7:
            return "font";
        case 8:
            return "memory";
        default:
            return "internal";
    }
}

PreparedReport PrepareReport(const Recording& recorded, const PatientTexts& patient,
                             ReportOptions options) {
    PreparedReport p;
    auto warn = [&p](std::string text) { p.notes.push_back({true, std::move(text)}); };
    auto note = [&p](std::string text) { p.notes.push_back({false, std::move(text)}); };
    // The report's marks and P-wave width count 2 ms a sample: the record is filled at 500 Hz.
    p.rec = Resampled(recorded, kWorkstationRate);
    // Everything below works on the resampled copy; `recorded` is still needed for its original
    // sample rate and its own measures.
    const Recording& rec = p.rec;
    for (const std::string& w : rec.warnings) warn(w);
    // The library takes what it can of its settings and says nothing; the user should know.
    for (const std::string& w : SettingsWarnings()) warn("settings: " + w);
    p.window = ChooseWindow(rec, options.startSeconds);
    const ReportWindow& window = p.window;
    if (const auto mv = TypicalLeadMv(rec, window); mv && *mv > kMostTypicalLeadMv)
        warn(rec.source + ": the median lead is " + SecondsText(*mv) +
             " mV peak to peak, more than the " + SecondsText(kMostTypicalLeadMv) +
             " mV a surface ECG reaches: the file's amplitude scale is likely wrong and the "
             "traces and amplitudes are printed too large");
    // The count is in resampled samples: 3000 of them at 500 Hz are reported as ending 6 s after
    // the start.
    if (window.recorded < PrintedSamples(rec.sampleRate))
        note(rec.source + " ends " +
             SecondsText(static_cast<double>(window.recorded) / rec.sampleRate) +
             " s after the start; the rest of the 10 s is printed as the baseline");
    if (options.rhythmLead != kNoRhythmLead && rec.leads[options.rhythmLead].empty()) {
        const std::string absent(kLeadNames[options.rhythmLead]);
        if (options.rhythmGiven)
            throw InputError("--rhythm: " + rec.source + " has no lead " + absent);
        // Takes the first standard lead that has samples. The bound keeps the index within the
        // standard leads even when all of them are empty.
        int first = 0;
        while (first < kStandardLeads - 1 && rec.leads[first].empty()) ++first;
        options.rhythmLead = first;
        note(rec.source + " has no lead " + absent + "; the rhythm strip is lead " +
             std::string(kLeadNames[first]));
    }
    // Below the lowest rate no measurement is made: resampling adds no detail.
    const bool measurable = recorded.sampleRate >= kMinMeasuredRate;
    p.m = measurable ? MeasureWindow(rec, window, recorded.sampleRate) : Measurements{};
    const Measurements& m = p.m;
    if (m.pacingSpikes > 0)
        warn(rec.source + " is paced: " + std::to_string(m.pacingSpikes) +
             " pacemaker spikes, left out of the heart rate, the average beats and the "
             "intervals");
    // The given values win, but the page's P width, marks and table stay measured.
    for (const ReplacedMeasure& r : ReplacedMeasures(patient, rec.measures, m))
        warn(rec.source + ": " + Describe(r));
    // A cart's own measurements are printed instead of qelprint's: the user should know which.
    std::string own;
    // A key with an entry in measureSources came from the user and is dealt with by the warnings
    // above, so only the remaining ones are listed.
    for (const auto& [key, value] : recorded.measures)
        if (!patient.measureSources.count(key)) own += (own.empty() ? "" : ", ") + key;
    if (!own.empty()) note(rec.source + ": printed as the file holds them: " + own);
    // Must follow MeasureWindow and precede the gain choice, which depends on the height of the
    // traces as printed.
    p.printed = Filtered(rec, options.filter);
    if (options.gain == kAutoGain) {
        options.gain =
            AutoGain(p.printed, window, options.formats, options.rhythmLead != kNoRhythmLead);
        // 15 is a code, not a scale: 10 mm/mV for the limb leads and 5 for the others, hence
        // "10/5".
        note("--gain auto: " + (options.gain == 15 ? "10/5" : std::to_string(options.gain)) +
             " mm/mV for " + rec.name);
    }
    // The library cuts such a trace at the wave area's edge; the user should know it is cut.
    if (const std::string overrun = RowOverrunWarning(
            p.printed, window, options.formats, options.rhythmLead != kNoRhythmLead, options.gain);
        !overrun.empty())
        warn(rec.source + ": " + overrun);
    // The low rate is named first because it also leaves heartRate unset; the second note is for
    // recordings that were measured without finding beats.
    if (!measurable)
        note(rec.source + " is sampled at " + std::to_string(recorded.sampleRate) +
             " Hz, below the " + std::to_string(kMinMeasuredRate) +
             " Hz that measurements need; the measurements are left empty");
    else if (!m.heartRate)
        note("no heart beats found in " + rec.source + "; the measurements are left empty");
    // Stored last, so the caller gets the rhythm lead and gain actually settled on, not those
    // asked for.
    p.options = options;
    return p;
}

// Print reports failure by its code and fills message and written; the files are returned only for
// code 0, as both error paths throw. Separate exception types let a caller tell a failed delivery
// from a report that could not be made.
std::vector<std::string> PrintReport(HostReport& report, const Recording& rec,
                                     const PrintDestination& to) {
    std::string message;
    std::vector<std::string> written;
    const int code = report.Print(to, message, written);
    // The output and printer codes: the report was made, the printer, the preview command or
    // the file system did not take it.
    if (code == 5 || code == 6)
        throw OutputError("the report of " + rec.name + " was made but not delivered (code " +
                          std::to_string(code) + ", " + LibraryCodeName(code) + "): " + message);
    if (code != 0)
        throw ReportError(code, "the library could not make the report of " + rec.name + " (code " +
                                    std::to_string(code) + ", " + LibraryCodeName(code) +
                                    "): " + message);
    return written;
}

}  // namespace qelecg
