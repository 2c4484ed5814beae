// qelprt-accuracy: qelprint's measurements against cardiologists' wave marks (LUDB), and the
// synthetic ECGs of known intervals that tests/ecg/measure/AccuracyTest.cpp checks.
//   qelprt-accuracy [FOLDER]
// FOLDER holds WFDB records N.hea/N.dat, each with one MIT annotation file a lead (N.i, N.ii,
// ... N.v6) and ludb.csv for the rhythms; by default ../shared/data/ludb beside the project when
// present, else tests/data/ludb. Prints a row a record, the summary of qelprint − reference
// (mean ± SD over the records both sides have a value for) against three references, the same on
// odd and even records and without the records whose reference P onsets scatter, the rate of
// qelprint's R peaks over the marked beats, and the synthetic table. Exit status 1 when a record
// cannot be read.
// The reference of a beat: the QRS marks of the leads grouped by their peaks, each lead's P and T
// waves the ones around its QRS; onsets the second-earliest and offsets the second-latest over
// the leads (or the earliest and latest); the record's value the median over its beats, its
// heart rate 60 s over the median RR interval, between the beats' R peaks (each beat's the median
// of its leads' QRS peak marks).
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/Errors.h"
#include "core/InputFile.h"
#include "core/ReportWindow.h"
#include "ecg/measure/SyntheticAccuracy.h"
#include "formats/MitAnnotations.h"
#include "formats/Readers.h"
#include "measure/MeasureWindow.h"
#include "signal/Filters.h"
#include "signal/Resample.h"

namespace fs = std::filesystem;
using qelecg::formats::MitAnnotation;

namespace {

// A recorder's narrowest common band: the measurements should not depend on it.
constexpr double kInputLowPassHz = 40;

// The annotation files' names, in the order of the standard leads.
constexpr std::array<const char*, qelecg::kStandardLeads> kLeadFiles = {
    "i", "ii", "iii", "avr", "avl", "avf", "v1", "v2", "v3", "v4", "v5", "v6"};

// Marks of one lead further apart than this belong to different beats.
constexpr double kSameBeatMs = 150;

// One wave a cardiologist marked in one lead: '(' onset, peak, ')' offset. A wave at the edge
// of the record may lack its onset or offset.
struct Wave {
    char kind = 0;  // 'p', 'N', 't'
    std::int64_t peak = 0;
    std::optional<std::int64_t> on, off;
};

std::vector<Wave> Waves(const std::vector<MitAnnotation>& marks) {
    std::vector<Wave> waves;
    std::optional<std::int64_t> onset;  // an onset not yet followed by its peak
    bool open = false;                  // the last wave's peak came last, its offset may follow
    for (const MitAnnotation& a : marks) {
        if (a.symbol == '(') {
            onset = a.sample;
            open = false;
        } else if (a.symbol == ')') {
            if (open) waves.back().off = a.sample;
            onset.reset();
            open = false;
        } else if (a.symbol == 'p' || a.symbol == 'N' || a.symbol == 't') {
            waves.push_back({a.symbol, a.sample, onset, std::nullopt});
            onset.reset();
            open = true;
        }
    }
    return waves;
}

// A beat over the twelve leads: per lead the marks of its P wave, QRS and T wave, where marked.
struct LeadBeat {
    std::optional<std::int64_t> pOn, pOff, qrsOn, qrsOff, tOff;
};

struct Beat {
    std::int64_t time = 0;  // the median of the leads' QRS peaks
    std::array<LeadBeat, qelecg::kStandardLeads> leads;
};

// The QRS complexes of all leads grouped into beats by their peaks; each lead's P wave is the
// last one it marks before its QRS (after the beat before), its T wave the first after it (before
// the next beat).
std::vector<Beat> Beats(const std::array<std::vector<Wave>, qelecg::kStandardLeads>& leads,
                        int rate) {
    const auto sameBeat = static_cast<std::int64_t>(kSameBeatMs * rate / 1000);
    struct Peak {
        std::int64_t at;
        int lead;
        const Wave* wave;
    };
    std::vector<Peak> peaks;
    for (int k = 0; k < qelecg::kStandardLeads; ++k)
        for (const Wave& w : leads[k])
            if (w.kind == 'N') peaks.push_back({w.peak, k, &w});
    std::sort(peaks.begin(), peaks.end(), [](const Peak& a, const Peak& b) { return a.at < b.at; });

    std::vector<std::vector<Peak>> groups;
    for (const Peak& p : peaks) {
        if (groups.empty() || p.at - groups.back().front().at > sameBeat) groups.emplace_back();
        groups.back().push_back(p);
    }
    std::vector<Beat> beats;
    for (const auto& group : groups) {
        Beat beat;
        std::vector<std::int64_t> times;
        std::array<bool, qelecg::kStandardLeads> seen{};
        for (const Peak& p : group) {
            times.push_back(p.at);
            if (seen[p.lead]) continue;  // a lead's second mark in a beat is not its QRS
            seen[p.lead] = true;
            beat.leads[p.lead].qrsOn = p.wave->on;
            beat.leads[p.lead].qrsOff = p.wave->off;
        }
        std::nth_element(times.begin(), times.begin() + times.size() / 2, times.end());
        beat.time = times[times.size() / 2];
        beats.push_back(beat);
    }
    for (std::size_t b = 0; b < beats.size(); ++b) {
        const std::int64_t before = b > 0 ? beats[b - 1].time : INT64_MIN;
        const std::int64_t after = b + 1 < beats.size() ? beats[b + 1].time : INT64_MAX;
        for (int k = 0; k < qelecg::kStandardLeads; ++k) {
            LeadBeat& lead = beats[b].leads[k];
            for (const Wave& w : leads[k]) {
                if (w.kind == 'p' && w.peak > before && w.peak < beats[b].time) {
                    lead.pOn = w.on;
                    lead.pOff = w.off;
                }
                if (w.kind == 't' && w.peak > beats[b].time && w.peak < after && !lead.tOff) {
                    lead.tOff = w.off;
                    if (!w.off) break;
                }
            }
        }
    }
    return beats;
}

// The median; of an even count the mean of the two middle values, as qelprint takes the median
// RR interval.
std::optional<double> Median(std::vector<double> v) {
    if (v.empty()) return std::nullopt;
    const auto mid = v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2);
    std::nth_element(v.begin(), mid, v.end());
    if (v.size() % 2 == 1) return *mid;
    return (*mid + *std::max_element(v.begin(), mid)) / 2;
}

// How far the cardiologists' P onsets move from beat to beat: per lead the SD over its beats of
// the onset's distance before the beat's QRS peak (leads with three such marks or more), the
// median over the leads (six or more). In a regular rhythm the PR hardly changes, so marks that
// move far do not follow one wave.
std::optional<double> POnsetScatterMs(const std::vector<Beat>& beats, int rate) {
    std::vector<double> perLead;
    for (int k = 0; k < qelecg::kStandardLeads; ++k) {
        std::vector<double> before;
        for (const Beat& b : beats)
            if (const auto& on = b.leads[k].pOn)
                before.push_back(static_cast<double>(b.time - *on) * 1000.0 / rate);
        if (before.size() < 3) continue;
        double mean = 0, squares = 0;
        for (const double x : before) mean += x;
        mean /= static_cast<double>(before.size());
        for (const double x : before) squares += (x - mean) * (x - mean);
        perLead.push_back(std::sqrt(squares / static_cast<double>(before.size())));
    }
    if (perLead.size() < 6) return std::nullopt;
    return Median(perLead);
}

// The rate of qelprint's R peaks (ms from the start) over the span of the marked beats, 40 ms
// either side, taken as the reference takes its own: 60 s over the median interval. It tells
// a beat missed or added from a rate that differs because the strip holds beats before and
// after those the cardiologists marked.
std::optional<double> SpanRate(const std::vector<Beat>& beats, const std::vector<double>& rPeaks,
                               int rate) {
    if (beats.empty()) return std::nullopt;
    const double ms = 1000.0 / rate;
    const double from = static_cast<double>(beats.front().time) * ms - 40,
                 to = static_cast<double>(beats.back().time) * ms + 40;
    std::vector<double> rr;
    const double* last = nullptr;
    for (const double& p : rPeaks) {
        if (p < from || p > to) continue;
        if (last) rr.push_back(p - *last);
        last = &p;
    }
    const auto median = Median(rr);
    if (!median || *median <= 0) return std::nullopt;
    return 60000.0 / *median;
}

// The values a record's row and summary compare, ms (heart rate in bpm).
struct Intervals {
    std::optional<double> heartRate, pWidth, pr, qrs, qt;
};

// The wave marks of the average beat, ms from its R peak, and the R peaks, ms from the start.
struct Marks {
    std::optional<double> pOn, pOff, qrsOn, qrsOff, tOff;
    std::vector<double> rPeaks;
};

// A global interval's ends over the leads: the (rank + 1)-th earliest onset and (rank + 1)-th
// latest offset, so that with rank 1 one lead's stray mark does not set an end alone.
class Reference {
public:
    explicit Reference(int rank) : rank_(rank) {}

    std::optional<std::int64_t> Onset(std::vector<std::int64_t> marks) const {
        if (static_cast<int>(marks.size()) <= rank_) return std::nullopt;
        std::sort(marks.begin(), marks.end());
        return marks[static_cast<std::size_t>(rank_)];
    }
    std::optional<std::int64_t> Offset(std::vector<std::int64_t> marks) const {
        if (static_cast<int>(marks.size()) <= rank_) return std::nullopt;
        std::sort(marks.begin(), marks.end(), std::greater<>());
        return marks[static_cast<std::size_t>(rank_)];
    }

    // Per beat the intervals from the ends over its leads, the record's the medians over its
    // beats; a beat counts for an interval when both its ends are marked in enough leads.
    Intervals Of(const std::vector<Beat>& beats, int rate) const {
        const double ms = 1000.0 / rate;
        std::vector<double> pWidth, pr, qrs, qt, rr;
        for (std::size_t b = 0; b < beats.size(); ++b) {
            std::vector<std::int64_t> pOn, pOff, qrsOn, qrsOff, tOff;
            for (const LeadBeat& l : beats[b].leads) {
                if (l.pOn) pOn.push_back(*l.pOn);
                if (l.pOff) pOff.push_back(*l.pOff);
                if (l.qrsOn) qrsOn.push_back(*l.qrsOn);
                if (l.qrsOff) qrsOff.push_back(*l.qrsOff);
                if (l.tOff) tOff.push_back(*l.tOff);
            }
            const auto p0 = Onset(pOn), p1 = Offset(pOff), q0 = Onset(qrsOn), q1 = Offset(qrsOff),
                       t1 = Offset(tOff);
            const auto add = [ms](std::vector<double>& to, std::optional<std::int64_t> from,
                                  std::optional<std::int64_t> until) {
                if (from && until) to.push_back(static_cast<double>(*until - *from) * ms);
            };
            add(pWidth, p0, p1);
            add(pr, p0, q0);
            add(qrs, q0, q1);
            add(qt, q0, t1);
            if (b > 0) rr.push_back(static_cast<double>(beats[b].time - beats[b - 1].time) * ms);
        }
        Intervals r;
        if (const auto median = Median(rr)) r.heartRate = 60000.0 / *median;
        r.pWidth = Median(pWidth);
        r.pr = Median(pr);
        r.qrs = Median(qrs);
        r.qt = Median(qt);
        return r;
    }

    // Per beat the global marks, ms from the R peak qelprint found nearest (within 40 ms), the
    // record's the medians over its beats.
    Marks MarksOf(const std::vector<Beat>& beats, const std::vector<double>& rPeaks,
                  int rate) const {
        const double ms = 1000.0 / rate;
        std::array<std::vector<double>, 5> per;
        for (const Beat& beat : beats) {
            const double time = static_cast<double>(beat.time) * ms;
            const double* nearest = nullptr;
            for (const double& p : rPeaks)
                if (!nearest || std::fabs(p - time) < std::fabs(*nearest - time)) nearest = &p;
            if (!nearest || std::fabs(*nearest - time) > 40) continue;
            std::array<std::vector<std::int64_t>, 5> marks;
            for (const LeadBeat& l : beat.leads) {
                if (l.pOn) marks[0].push_back(*l.pOn);
                if (l.pOff) marks[1].push_back(*l.pOff);
                if (l.qrsOn) marks[2].push_back(*l.qrsOn);
                if (l.qrsOff) marks[3].push_back(*l.qrsOff);
                if (l.tOff) marks[4].push_back(*l.tOff);
            }
            for (std::size_t k = 0; k < marks.size(); ++k) {
                const bool onset = k == 0 || k == 2;
                if (const auto mark = onset ? Onset(marks[k]) : Offset(marks[k]))
                    per[k].push_back(static_cast<double>(*mark) * ms - *nearest);
            }
        }
        Marks m;
        m.pOn = Median(per[0]), m.pOff = Median(per[1]), m.qrsOn = Median(per[2]);
        m.qrsOff = Median(per[3]), m.tOff = Median(per[4]);
        return m;
    }

    // The ends over the leads after each lead's marks are taken as their medians over the beats
    // (ms from the beat's R peak): a lead's beat-to-beat marking scatter then no longer moves the
    // second-earliest and second-latest mark outward. The heart rate as in Of.
    Intervals OfLeadMedians(const std::vector<Beat>& beats, int rate) const {
        const double ms = 1000.0 / rate;
        std::array<std::array<std::vector<double>, 5>, qelecg::kStandardLeads> per;
        for (const Beat& beat : beats)
            for (int k = 0; k < qelecg::kStandardLeads; ++k) {
                const LeadBeat& l = beat.leads[static_cast<std::size_t>(k)];
                const std::array<std::optional<std::int64_t>, 5> marks{l.pOn, l.pOff, l.qrsOn,
                                                                       l.qrsOff, l.tOff};
                for (std::size_t m = 0; m < marks.size(); ++m)
                    if (marks[m])
                        per[static_cast<std::size_t>(k)][m].push_back(
                            static_cast<double>(*marks[m] - beat.time) * ms);
            }
        std::array<std::vector<std::int64_t>, 5> leads;  // µs, so that Onset and Offset sort them
        for (const auto& lead : per)
            for (std::size_t m = 0; m < lead.size(); ++m)
                if (const auto median = Median(lead[m]))
                    leads[m].push_back(static_cast<std::int64_t>(std::lround(*median * 1000)));
        const auto p0 = Onset(leads[0]), p1 = Offset(leads[1]), q0 = Onset(leads[2]),
                   q1 = Offset(leads[3]), t1 = Offset(leads[4]);
        const auto span = [](std::optional<std::int64_t> from,
                             std::optional<std::int64_t> until) -> std::optional<double> {
            if (!from || !until) return std::nullopt;
            return static_cast<double>(*until - *from) / 1000;
        };
        Intervals r = Of(beats, rate);
        r.pWidth = span(p0, p1);
        r.pr = span(p0, q0);
        r.qrs = span(q0, q1);
        r.qt = span(q0, t1);
        return r;
    }

private:
    int rank_;
};

// qelprint's header values, as it prints them; `inputLowPassHz` above 0 low-passes the recording
// first, as a recorder with that band would have stored it. `marks`, where given, gets the marks.
Intervals Measured(const qelecg::Recording& recorded, double inputLowPassHz = 0,
                   Marks* marks = nullptr) {
    qelecg::Recording rec = qelecg::Resampled(recorded, qelecg::kWorkstationRate);
    if (inputLowPassHz > 0)
        rec = qelecg::Filtered(rec, qelecg::FilterSettings{true, 0, inputLowPassHz, 0});
    const qelecg::ReportWindow window = qelecg::ChooseWindow(rec, 0);
    const qelecg::Measurements m = qelecg::MeasureWindow(rec, window, recorded.sampleRate);
    const auto value = [](std::optional<int> v) -> std::optional<double> {
        if (!v) return std::nullopt;
        return *v;
    };
    if (marks) {
        const double ms = 1000.0 / rec.sampleRate;
        const auto at = [&](bool found, int mark) -> std::optional<double> {
            if (!found) return std::nullopt;
            return (mark - m.rIndex) * ms;
        };
        marks->pOn = at(m.hasP, m.pOn), marks->pOff = at(m.hasP, m.pOff);
        marks->qrsOn = at(m.hasQrs, m.qrsOn), marks->qrsOff = at(m.hasQrs, m.qrsOff);
        marks->tOff = at(m.hasT, m.tOff);
        for (std::size_t r : m.rPeaks)
            marks->rPeaks.push_back(static_cast<double>(window.first + r) * ms);
    }
    Intervals r;
    r.heartRate = value(m.heartRate);
    if (m.hasP) {
        r.pWidth = (m.pOff - m.pOn) * 2;  // 2 ms a sample, as the report prints it
        r.pr = (m.qrsOn - m.pOn) * 2;
    }
    r.qrs = value(m.qrsMs);
    r.qt = value(m.qtMs);
    return r;
}

// The fields of ludb.csv's rows by record number; quoted fields may hold commas and line ends.
std::map<std::string, std::vector<std::string>> ReadCsv(const fs::path& path) {
    std::map<std::string, std::vector<std::string>> rows;
    std::string text;
    if (qelecg::ReadInputFile(path, text) != qelecg::FileProblem::kNone) return rows;
    std::vector<std::string> row(1);
    bool quoted = false;
    const auto endRow = [&] {
        if (!row.front().empty()) rows[row.front()] = row;
        row.assign(1, "");
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"')
                row.back() += text[++i];
            else if (c == '"')
                quoted = false;
            else
                row.back() += c;
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            row.emplace_back();
        } else if (c == '\n') {
            endRow();
        } else if (c != '\r') {
            row.back() += c;
        }
    }
    endRow();
    return rows;
}

// A field's lines joined by "; ", without the blanks around them.
std::string Cleaned(const std::string& field) {
    std::string out, line;
    const auto flush = [&] {
        const auto b = line.find_first_not_of(" \t");
        if (b != std::string::npos) {
            if (!out.empty()) out += "; ";
            out += line.substr(b, line.find_last_not_of(" \t") + 1 - b);
        }
        line.clear();
    };
    for (const char c : field) {
        if (c == '\n')
            flush();
        else
            line += c;
    }
    flush();
    return out;
}

struct RecordResult {
    std::string name, rhythm;
    Intervals measured;
    Intervals band40;                     // measured on the recording low-passed at 40 Hz
    Marks measuredMarks, referenceMarks;  // the reference's: the medians over the beats
    // Second-earliest/-latest, earliest/latest, second-earliest/-latest of the leads' medians.
    std::array<Intervals, 3> reference;
    std::optional<double> pOnsetScatter;  // POnsetScatterMs of the reference's marks
    std::optional<double> spanRate;       // SpanRate of qelprint's R peaks
};

std::string Cell(std::optional<double> v) {
    if (!v) return "–";
    char text[32];
    std::snprintf(text, sizeof text, "%.0f", *v);
    return text;
}

std::string RateCell(std::optional<double> v) {
    if (!v) return "–";
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", *v);
    return text;
}

// b − a over the records where both have a value.
template <typename GetA, typename GetB>
std::vector<double> Differences(const std::vector<RecordResult>& results, GetA a, GetB b) {
    std::vector<double> d;
    for (const RecordResult& r : results) {
        const std::optional<double> x = a(r), y = b(r);
        if (x && y) d.push_back(*y - *x);
    }
    return d;
}

struct Spread {
    double mean = 0, sd = 0;
};

Spread SpreadOf(const std::vector<double>& d) {
    Spread s;
    for (const double x : d) s.mean += x;
    s.mean /= static_cast<double>(d.size());
    double squares = 0;
    for (const double x : d) squares += (x - s.mean) * (x - s.mean);
    s.sd = d.size() > 1 ? std::sqrt(squares / static_cast<double>(d.size() - 1)) : 0;
    return s;
}

// "mean ± SD (n)".
std::string MeanSd(const std::vector<double>& d) {
    if (d.empty()) return "– (0)";
    const Spread s = SpreadOf(d);
    char text[64];
    std::snprintf(text, sizeof text, "%+.1f ± %.1f (%zu)", s.mean, s.sd, d.size());
    return text;
}

// qelprint − reference of an interval.
std::string Difference(const std::vector<RecordResult>& results, std::size_t reference,
                       std::optional<double> Intervals::*field) {
    return MeanSd(Differences(
        results, [&](const RecordResult& r) { return r.reference[reference].*field; },
        [&](const RecordResult& r) { return r.measured.*field; }));
}

// qelprint − reference of a mark.
std::string MarkDifference(const std::vector<RecordResult>& results,
                           std::optional<double> Marks::*field) {
    return MeanSd(Differences(
        results, [&](const RecordResult& r) { return r.referenceMarks.*field; },
        [&](const RecordResult& r) { return r.measuredMarks.*field; }));
}

// "K of N": the records whose printed heart rate (or with `span` the rate of qelprint's R peaks
// over the marked beats) is within 1 bpm of the reference.
std::string RateAgreement(const std::vector<RecordResult>& results, std::size_t reference,
                          bool span = false) {
    int within = 0, both = 0;
    for (const RecordResult& r : results) {
        const auto& measured = span ? r.spanRate : r.measured.heartRate;
        const auto& truth = r.reference[reference].heartRate;
        if (!measured || !truth) continue;
        ++both;
        if (std::abs(*measured - *truth) <= 1.0) ++within;
    }
    return std::to_string(within) + " of " + std::to_string(both);
}

void PrintSummary(const std::vector<RecordResult>& results, std::size_t reference,
                  const char* title) {
    std::printf("\n%s: qelprint − reference, ms, mean ± SD (records)\n\n", title);
    std::printf("| P width | PR | QRS | QT | heart rate within 1 bpm |\n|---|---|---|---|---|\n");
    std::printf("| %s | %s | %s | %s | %s |\n",
                Difference(results, reference, &Intervals::pWidth).c_str(),
                Difference(results, reference, &Intervals::pr).c_str(),
                Difference(results, reference, &Intervals::qrs).c_str(),
                Difference(results, reference, &Intervals::qt).c_str(),
                RateAgreement(results, reference).c_str());
}

// How far an interval moves when the recording is low-passed at 40 Hz before it is measured:
// "mean ± SD, largest, K of N by 10 ms or more".
std::string BandShift(const std::vector<RecordResult>& results,
                      std::optional<double> Intervals::*field) {
    const std::vector<double> d = Differences(
        results, [&](const RecordResult& r) { return r.measured.*field; },
        [&](const RecordResult& r) { return r.band40.*field; });
    if (d.empty()) return "–";
    double largest = 0;
    std::size_t far = 0;
    for (const double x : d) {
        largest = std::max(largest, std::fabs(x));
        if (std::fabs(x) >= 10) ++far;
    }
    const Spread s = SpreadOf(d);
    char text[96];
    std::snprintf(text, sizeof text, "%+.1f ± %.1f, at most %.0f, %zu of %zu by 10 ms or more",
                  s.mean, s.sd, largest, far, d.size());
    return text;
}

// The records whose cardiologists' P onsets move from beat to beat more than three times as far
// as the median record's, and the P wave's summary without them.
void PrintDoubtfulPOnsets(const std::vector<RecordResult>& results) {
    std::vector<double> scatter;
    for (const RecordResult& r : results)
        if (r.pOnsetScatter) scatter.push_back(*r.pOnsetScatter);
    const auto typical = Median(scatter);
    if (!typical) return;
    std::printf(
        "\nThe reference's P onsets, beat to beat (per lead the SD of their distance before the "
        "QRS peak, the median over the leads): %.1f ms in the median record; beyond three times "
        "that:",
        *typical);
    std::vector<RecordResult> kept;
    for (const RecordResult& r : results) {
        if (r.pOnsetScatter && *r.pOnsetScatter > 3 * *typical)
            std::printf(" %s (%.1f ms)", r.name.c_str(), *r.pOnsetScatter);
        else
            kept.push_back(r);
    }
    std::printf("\n");
    PrintSummary(kept, 0, "Without those records");
}

fs::path DefaultFolder() {
    const fs::path shared = QEL_SHARED_LUDB_DIR;
    std::error_code error;
    if (fs::is_directory(shared, error)) return shared;
    return QEL_LUDB_DIR;
}

// The records of the folder, by number where their names are numbers.
std::vector<std::string> RecordNames(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
        if (e.path().extension() == ".hea") names.push_back(e.path().stem().string());
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return a.size() != b.size() ? a.size() < b.size() : a < b;
    });
    return names;
}

RecordResult Evaluate(const fs::path& folder, const std::string& name) {
    RecordResult r;
    r.name = name;
    const qelecg::Recording recorded = qelecg::formats::ReadRecording(
        (folder / (name + ".hea")).string(), {0, qelecg::kReportSeconds + 1});
    r.measured = Measured(recorded, 0, &r.measuredMarks);
    r.band40 = Measured(recorded, kInputLowPassHz);
    std::array<std::vector<Wave>, qelecg::kStandardLeads> waves;
    for (int k = 0; k < qelecg::kStandardLeads; ++k)
        waves[k] = Waves(
            qelecg::formats::ReadMitAnnotations((folder / (name + "." + kLeadFiles[k])).string()));
    const std::vector<Beat> beats = Beats(waves, recorded.sampleRate);
    r.reference[0] = Reference(1).Of(beats, recorded.sampleRate);
    r.reference[1] = Reference(0).Of(beats, recorded.sampleRate);
    r.reference[2] = Reference(1).OfLeadMedians(beats, recorded.sampleRate);
    r.referenceMarks = Reference(1).MarksOf(beats, r.measuredMarks.rPeaks, recorded.sampleRate);
    r.pOnsetScatter = POnsetScatterMs(beats, recorded.sampleRate);
    r.spanRate = SpanRate(beats, r.measuredMarks.rPeaks, recorded.sampleRate);
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 2 || (argc == 2 && argv[1][0] == '-')) {
        std::fprintf(stderr, "usage: qelprt-accuracy [FOLDER]\n");
        return 2;
    }
    const fs::path folder = argc == 2 ? fs::path(argv[1]) : DefaultFolder();
    std::error_code error;
    if (!fs::is_directory(folder, error)) {
        std::fprintf(stderr, "qelprt-accuracy: %s is not a folder\n", folder.c_str());
        return 2;
    }
    const auto csv = ReadCsv(folder / "ludb.csv");
    std::vector<RecordResult> results;
    bool failed = false;
    for (const std::string& name : RecordNames(folder)) {
        try {
            results.push_back(Evaluate(folder, name));
        } catch (const std::exception& e) {
            std::fprintf(stderr, "qelprt-accuracy: %s\n", e.what());
            failed = true;
            continue;
        }
        const auto row = csv.find(name);
        if (row != csv.end() && row->second.size() > 3)
            results.back().rhythm = Cleaned(row->second[3]);
    }

    std::printf("# qelprint against cardiologists' marks: %zu records of %s\n\n", results.size(),
                folder.c_str());
    std::printf(
        "Per record, qelprint / reference (second-earliest onset, second-latest offset):"
        " heart rate bpm, intervals ms\n\n");
    std::printf(
        "| record | rhythm | heart rate | P width | PR | QRS | QT |\n"
        "|---|---|---|---|---|---|---|\n");
    for (const RecordResult& r : results) {
        const Intervals& m = r.measured;
        const Intervals& t = r.reference[0];
        std::printf("| %s | %s | %s / %s | %s / %s | %s / %s | %s / %s | %s / %s |\n",
                    r.name.c_str(), r.rhythm.c_str(), Cell(m.heartRate).c_str(),
                    RateCell(t.heartRate).c_str(), Cell(m.pWidth).c_str(), Cell(t.pWidth).c_str(),
                    Cell(m.pr).c_str(), Cell(t.pr).c_str(), Cell(m.qrs).c_str(),
                    Cell(t.qrs).c_str(), Cell(m.qt).c_str(), Cell(t.qt).c_str());
    }
    PrintSummary(results, 0, "Against the second-earliest onset and second-latest offset");
    PrintSummary(results, 1, "Against the earliest onset and latest offset");
    PrintSummary(results, 2,
                 "Against the second-earliest onset and second-latest offset of the leads' own "
                 "marks, each lead's first taken as its median over the beats");
    std::printf(
        "\nqelprint's R peaks over the beats the cardiologists marked, their rate taken as the "
        "reference's: %s within 1 bpm\n",
        RateAgreement(results, 0, true).c_str());
    // A cross-check against rules fitted to the set: odd and even record numbers apart.
    for (const int parity : {1, 0}) {
        std::vector<RecordResult> half;
        for (const RecordResult& r : results)
            if (!r.name.empty() && (r.name.back() - '0') % 2 == parity) half.push_back(r);
        PrintSummary(half, 0, parity ? "Odd record numbers" : "Even record numbers");
    }
    PrintDoubtfulPOnsets(results);
    std::printf(
        "\nThe marks of the average beat against the reference's, ms from the R peak "
        "(qelprint − reference, mean ± SD (records); + is late)\n\n"
        "| P onset | P offset | QRS onset | QRS offset | T offset |\n|---|---|---|---|---|\n");
    std::printf("| %s | %s | %s | %s | %s |\n", MarkDifference(results, &Marks::pOn).c_str(),
                MarkDifference(results, &Marks::pOff).c_str(),
                MarkDifference(results, &Marks::qrsOn).c_str(),
                MarkDifference(results, &Marks::qrsOff).c_str(),
                MarkDifference(results, &Marks::tOff).c_str());
    std::printf(
        "\nThe same records low-passed at %.0f Hz before they are measured: how far the printed "
        "values move, ms\n\n| P width | PR | QRS | QT |\n|---|---|---|---|\n| %s | %s | %s | %s "
        "|\n",
        kInputLowPassHz, BandShift(results, &Intervals::pWidth).c_str(),
        BandShift(results, &Intervals::pr).c_str(), BandShift(results, &Intervals::qrs).c_str(),
        BandShift(results, &Intervals::qt).c_str());

    std::printf("\n# Synthetic ECGs of known intervals (tests/ecg/measure/AccuracyTest.cpp)\n\n%s",
                qelecg::accuracy::SyntheticTableHead().c_str());
    for (const qelecg::accuracy::SyntheticCase& c : qelecg::accuracy::SyntheticCases())
        std::printf(
            "%s", qelecg::accuracy::SyntheticRow(c, qelecg::accuracy::MeasureSynthetic(c)).c_str());
    return failed ? 1 : 0;
}
