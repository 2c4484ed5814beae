/*
 * Finds the measurements where a user's value displaces another and words a warning for each.
 * ReplacedMeasures compares bare texts and adds units only when it fills a record, so Describe
 * merely joins strings and reads an empty one as no value.
 */
#include "report/ReplacedMeasures.h"

#include <string_view>

#include "report/HostReport.h"

namespace qelecg {
namespace {

// Anything not named here counts as milliseconds, so a new field in another unit needs its own
// branch.
std::string_view Unit(std::string_view field) {
    if (field == "HeartRate") return "bpm";
    if (field.find("Axis") != std::string_view::npos) return "°";
    if (field == "SV1" || field == "RV5") return "mV";
    return "ms";
}

std::string Trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return std::string(s);
}

// Gives "41 bpm" but "45°", and keeps an empty value empty so that no lone unit is printed.
std::string WithUnit(const std::string& value, std::string_view field) {
    if (value.empty()) return {};
    return value + (Unit(field) == "°" ? "" : " ") + std::string(Unit(field));
}

}  // namespace

std::vector<ReplacedMeasure> ReplacedMeasures(const PatientTexts& patient,
                                              const std::map<std::string, std::string>& recorded,
                                              const Measurements& m) {
    const std::map<std::string, std::string> measured = MeasuredTexts(m);
    std::vector<ReplacedMeasure> replaced;
    for (const MeasureField& f : MeasureFields()) {
        const std::string key(f.name);
        const auto given = patient.measureSources.find(key);
        if (given == patient.measureSources.end()) continue;
        ReplacedMeasure r{key, given->second, {}, false, {}};
        // at() throws for a missing key, so MeasuredTexts must hold an entry, if only an empty
        // one, for every field a user can give.
        const std::string ours = measured.at(key);
        std::string before = ours;
        if (const auto cart = recorded.find(key); cart != recorded.end()) {
            before = cart->second;
            r.recorded = true;
            r.measured = WithUnit(ours, key);
        }
        // The comparison is by text, not number: " 41 " equals "41", but "41.0" counts as a
        // replacement.
        if (Trimmed(given->second.utf8) == Trimmed(before)) continue;
        r.replaced = WithUnit(before, key);
        replaced.push_back(std::move(r));
    }
    return replaced;
}

// With a cart's value the result reads "--set QT=400 replaces the recording's 380 ms (qelprint
// measured 391 ms)".
std::string Describe(const ReplacedMeasure& r) {
    std::string text = r.given.by == "--set" ? "--set " + r.field + "=" + r.given.utf8
                                             : r.given.by + "'s " + r.field + " " +
                                                   (r.given.utf8.empty() ? "\"\"" : r.given.utf8);
    if (r.replaced.empty()) return text + " is printed where nothing was measured";
    text += " replaces the " + std::string(r.recorded ? "recording's " : "measured ") + r.replaced;
    if (r.recorded)
        text += r.measured.empty() ? " (qelprint measured none)"
                                   : " (qelprint measured " + r.measured + ")";
    return text;
}

}  // namespace qelecg
