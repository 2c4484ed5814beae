/*
 * Turns a recording, its measurements and the patient's texts into the host records the print
 * library reads, and calls it. The constructor does the filling: it copies the window's samples
 * and the average beats into its own buffers, lets the patient's texts win over the measured ones,
 * and makes texts and lists through `host_`, which releases them. The records hold bare pointers
 * into these members, so the buffers must not be resized while the records are in use. Print
 * passes the records as they stand and splits the lists that come back into `warnings` and
 * `written`.
 */
#include "report/HostReport.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>
#include <stdexcept>
#include <string_view>

#include "core/Errors.h"
#include "core/Utf8ToGbk.h"
#include "qelprt/hostrt.h"
#include "qelprt/qelprt.h"

namespace qelecg {
namespace {

// Room for the names of a report's files: a page file each, a few hundred bytes a name.
constexpr std::size_t kPathListBytes = 64 * 1024;

std::string OptionalInt(const std::optional<int>& v) {
    return v ? std::to_string(*v) : std::string();
}

}  // namespace

std::string DecimalMv(double mv) {
    char text[32];
    // Values that round to nothing are set to 0.0 first, or -0.004 would print as "-0.00".
    std::snprintf(text, sizeof text, "%.2f", std::fabs(mv) < 0.005 ? 0.0 : mv);
    return text;
}

std::map<std::string, std::string> MeasuredTexts(const Measurements& m) {
    // SV1 and RV5 are plain numbers that cannot say "not measured", so the beat count decides: "0"
    // without an averaged beat, "0.00" for a measured zero.
    const bool beats = m.beatsAveraged > 0;
    return {
        {"HeartRate", OptionalInt(m.heartRate)},
        {"PRInterval", OptionalInt(m.prMs)},
        {"QRSDuration", OptionalInt(m.qrsMs)},
        {"QT", OptionalInt(m.qtMs)},
        {"QTc", OptionalInt(m.qtcMs)},
        {"PAxis", OptionalInt(m.pAxis)},
        {"QRSAxis", OptionalInt(m.qrsAxis)},
        {"TAxis", OptionalInt(m.tAxis)},
        {"SV1", beats ? DecimalMv(m.sv1Mv) : "0"},
        {"RV5", beats ? DecimalMv(m.rv5Mv) : "0"},
    };
}

// Each row has four cells, in the order of the four headings; a missing ST leaves its cell empty.
MeasureTableText AmplitudeTable(const Measurements& m, const Recording& rec) {
    MeasureTableText table;
    const std::string what = "the amplitude table";
    table.title = Utf8ToGbk("测量值", what);
    for (const char* heading : {"导联", "R(mV)", "S(mV)", "ST(mV)"})
        table.columns.push_back(Utf8ToGbk(heading, what));
    for (int k = 0; k < kStandardLeads; ++k) {
        const LeadAmplitudes& a = m.amplitudes[k];
        // A lead not recorded was measured as a flat line: its zeros are no values.
        if (rec.leads[k].empty())
            table.rows.push_back({std::string(kLeadNames[k]), "", "", ""});
        else
            table.rows.push_back({std::string(kLeadNames[k]), DecimalMv(a.r), DecimalMv(a.s),
                                  a.st ? DecimalMv(*a.st) : std::string()});
    }
    return table;
}

HostReport::HostReport(const Recording& rec, const ReportWindow& window, const Measurements& m,
                       const PatientTexts& patient, const ReportOptions& options) {
    for (int k = 0; k < kLeadCount; ++k) {
        // A lead not recorded keeps its zeroed entry, so the others stay at their own index.
        if (rec.leads[k].empty()) continue;
        std::vector<std::int16_t>& s = samples_[k];
        s.assign(window.length, 0);  // the baseline past the record's end
        // `window.first` counts from the start of the record, the loaded samples from
        // `firstLoaded`: a window at 5000 with loading from 4000 starts at offset 1000. `recorded`
        // must not exceed `length`, the size of the buffer.
        std::copy_n(
            rec.leads[k].begin() + static_cast<std::ptrdiff_t>(window.first - rec.firstLoaded),
            window.recorded, s.begin());
        // The size is in bytes: 5000 samples give 10000.
        leads_[k] = {s.data(), static_cast<std::int32_t>(s.size() * sizeof(std::int16_t))};
    }

    ecg.PageList = Text(options.formats);
    ecg.SampleRate = rec.sampleRate;
    ecg.StartTime = 0.0f;  // the buffers begin at the window
    // The first page format as a number: "312" gives 3, no formats give 0.
    ecg.PrintFormat = options.formats.empty() ? 0 : options.formats.front() - '0';
    ecg.RhythmLead = options.rhythmLead;
    ecg.Gain = options.gain;
    ecg.UnitsPerMv = kUnitsPerMv;
    ecg.Leads = leads_.data();

    const bool beats = m.beatsAveraged > 0;
    std::map<std::string, std::string> computed = MeasuredTexts(m);
    // Empty where the lead was not recorded: the header then leaves SV1+RV5 empty too.
    if (rec.leads[V1].empty()) computed["SV1"].clear();
    if (rec.leads[V5].empty()) computed["RV5"].clear();
    for (const MeasureField& f : MeasureFields()) {
        // A given text wins even when it is empty, which blanks the value. Each name in
        // MeasureFields needs an entry in MeasuredTexts, or `at` throws.
        auto given = patient.measures.find(std::string(f.name));
        ecg.*f.member = Text(given != patient.measures.end() ? given->second
                                                             : computed.at(std::string(f.name)));
    }
    // The wave marks come from the measurements even where the patient's texts replace the
    // intervals.
    ecg.POn = m.pOn;
    ecg.POff = m.pOff;
    ecg.QRSOn = m.qrsOn;
    ecg.QRSOff = m.qrsOff;
    ecg.TOff = m.tOff;

    if (beats) {
        host_.beatArray =
            static_cast<TLeadBuffer*>(QelArrayNew(kStandardLeads, sizeof(TLeadBuffer)));
        if (host_.beatArray == nullptr) throw std::bad_alloc();
        for (int k = 0; k < kStandardLeads; ++k) {
            // No beat for a lead not recorded: the library draws its box and name alone.
            if (rec.leads[k].empty()) continue;
            // Copied, so that the record does not depend on `m` after the constructor returns.
            beats_[k] = m.averageBeats[k];
            host_.beatArray[k] = {beats_[k].data(), static_cast<std::int32_t>(
                                                        beats_[k].size() * sizeof(std::int16_t))};
        }
        ecg.AvgBeats = host_.beatArray;
    }

    ecg.MeasureTables = host_.NewObjectList();
    // Given tables replace the amplitude table; an empty array counts as given and leaves the
    // report without one.
    if (patient.tables) {
        for (const MeasureTableText& t : *patient.tables) AddTable(t);
    } else if (beats) {
        AddTable(AmplitudeTable(m, rec));
    }

    // Fields that were not given keep the null they got from `info{}`.
    for (const TextField& f : TextFields()) {
        auto given = patient.fields.find(std::string(f.name));
        if (given != patient.fields.end()) info.*f.member = Text(given->second);
    }
    ageYears_ = patient.ageYears;
    filterNote_ = Utf8ToGbk(PageNote(options.filter), "the filter note");
    // The test is for the key, not for a text: a PRINT_TIME or EXAM_TIME given as empty stays
    // empty, and only one left out is filled in here.
    if (!patient.fields.count("PRINT_TIME")) info.PRINT_TIME = Text(NowText());
    if (!patient.fields.count("EXAM_TIME")) info.EXAM_TIME = Text(rec.examTime);
    info.PRINT_MODEL = options.printModel;
    info.OUTPUT_MODE = options.outputMode;
}

HostReport::HostObjects::~HostObjects() {
    // The lists go before the texts that were added to them as cells.
    for (TStrings* list : stringLists) QelStringsFree(list);
    for (TObjectList* list : objectLists) QelObjectListFree(list);
    QelArrayRelease(beatArray);
    for (QelString s : texts) QelStrRelease(s);
}

TStrings* HostReport::HostObjects::NewStrings() {
    // The slot comes before the list: if push_back throws, no list exists yet that could leak.
    // NewObjectList keeps the same order.
    stringLists.push_back(nullptr);
    stringLists.back() = QelStringsNew();
    if (stringLists.back() == nullptr) throw std::bad_alloc();
    return stringLists.back();
}

TObjectList* HostReport::HostObjects::NewObjectList() {
    objectLists.push_back(nullptr);
    objectLists.back() = QelObjectListNew();
    if (objectLists.back() == nullptr) throw std::bad_alloc();
    return objectLists.back();
}

QelString HostReport::Text(const std::string& gbk) {
    // An empty text becomes a null pointer, which needs no owner.
    if (gbk.empty()) return nullptr;
    // The length is handed over as a 32-bit signed number, so a longer text would be cut or turn
    // negative in the cast.
    if (gbk.size() > 0x7FFFFFFF) throw std::bad_alloc();
    // The slot first, so that a text once made always has an owner.
    host_.texts.push_back(nullptr);
    host_.texts.back() = QelStrNew(gbk.data(), static_cast<std::int32_t>(gbk.size()));
    if (host_.texts.back() == nullptr) throw std::bad_alloc();
    return host_.texts.back();
}

// `ecg.MeasureTables` must exist before the first call. The columns become one string list and the
// rows an object list holding a string list for each row; the lists belong to `host_`, the table
// itself to `tables_`.
void HostReport::AddTable(const MeasureTableText& t) {
    auto strings = [this](const std::vector<std::string>& cells) {
        TStrings* list = host_.NewStrings();
        for (const std::string& cell : cells)
            if (QelStringsAdd(list, Text(cell)) != 0) throw std::bad_alloc();
        return list;
    };
    auto table = std::make_unique<TMeasureTable>();
    table->Title = Text(t.title);
    table->Columns = strings(t.columns);
    table->Rows = host_.NewObjectList();
    for (const auto& row : t.rows)
        if (QelObjectListAdd(table->Rows, strings(row)) != 0) throw std::bad_alloc();
    if (QelObjectListAdd(ecg.MeasureTables, table.get()) != 0) throw std::bad_alloc();
    tables_.push_back(std::move(table));
}

int HostReport::Print(const PrintDestination& to, std::string& message,
                      std::vector<std::string>& written) {
    char text[1024] = {};
    std::vector<char> paths(kPathListBytes);
    QelPrintOptions options{};
    options.Size = sizeof options;
    // `Given` has one bit for each optional number that is set, so an age of 0 can be told from no
    // age.
    options.Given = QELPRT_GIVEN_LEAD_COUNT;
    options.LeadCount = static_cast<std::int32_t>(leads_.size());
    if (ageYears_) {
        options.Given |= QELPRT_GIVEN_AGE_YEARS;
        options.AgeYears = *ageYears_;
    }
    // Left null when empty, as is the printer when none is named.
    if (!to.pattern.empty()) options.Destination = to.pattern.c_str();
    if (to.printer) options.Printer = to.printer->c_str();
    options.Paths = paths.data();
    options.PathsSize = paths.size();
    options.FilterNote = filterNote_.c_str();
    // Zero-filled like `paths`, so a list the library leaves untouched reads as empty. Both
    // buffers live only for this call; their lines are copied out below.
    std::vector<char> notes(kPathListBytes);
    options.Warnings = notes.data();
    options.WarningsSize = notes.size();
    const int code = QelPrintTaskOpt(&ecg, info, &options, text, sizeof text);
    message = text;
    warnings.clear();
    for (std::string_view list(notes.data()); !list.empty();) {
        const std::size_t end = list.find('\n');
        warnings.emplace_back(list.substr(0, end));
        list.remove_prefix(end + 1);
    }
    // The count can exceed the lines that fitted: 5 counted and 3 listed adds "2 more texts did
    // not fit".
    if (static_cast<std::size_t>(options.WarningCount) > warnings.size())
        warnings.push_back(std::to_string(options.WarningCount - warnings.size()) +
                           " more texts did not fit");
    // A list that filled its buffer may lack names, so none are returned. `message` and `warnings`
    // are set by now, while `written` keeps its former content.
    if (options.PathsLength >= paths.size())
        throw OutputError("the library wrote " + std::to_string(options.PathCount) +
                          " files, too many to name");
    written.clear();
    for (std::string_view list(paths.data()); !list.empty();) {
        const std::size_t end = list.find('\n');
        written.emplace_back(list.substr(0, end));
        list.remove_prefix(end + 1);
    }
    return code;
}

}  // namespace qelecg
