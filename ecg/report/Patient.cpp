/*
 * Reads the patient's texts, measurement values and tables from a JSON file or from single
 * FIELD=VALUE settings into a PatientTexts. Both ways look a name up in TextFields and
 * MeasureFields, then store through SetText or SetMeasure, which check the value and convert it to
 * GBK. Values are stored under the field's name, so a setting applied after the file replaces the
 * file's value. Input that does not fit ends in an InputError that names the place, with the line
 * where it can be found. The two field tables also serve HostReport, which fills its records from
 * them.
 */
#include "report/Patient.h"

#include <time.h>

#include <algorithm>
#include <cctype>
#include <nlohmann/json.hpp>
#include <set>

#include "core/Ascii.h"
#include "core/Errors.h"
#include "core/InputFile.h"
#include "core/Utf8ToGbk.h"

namespace qelecg {
namespace {

using nlohmann::json;

// The line of the first `"key":` in the text, 0 when it cannot be found.
int LineOfKey(std::string_view text, std::string_view key) {
    // Searched with its quotes, so that QT is not found inside "QTc".
    const std::string quoted = "\"" + std::string(key) + "\"";
    for (std::size_t at = text.find(quoted); at != std::string_view::npos;
         at = text.find(quoted, at + 1)) {
        std::size_t after = at + quoted.size();
        while (after < text.size() && std::isspace(static_cast<unsigned char>(text[after])))
            ++after;
        // Only a colon after the closing quote makes it a key; the same word as a value is passed
        // over. The line is one more than the line breaks before it.
        if (after < text.size() && text[after] == ':')
            return 1 + static_cast<int>(std::count(text.begin(), text.begin() + at, '\n'));
    }
    return 0;
}

std::string KindOf(const json& v) {
    switch (v.type()) {
        case json::value_t::object:
            return "an object";
        case json::value_t::array:
            return "an array";
        case json::value_t::boolean:
            return "a boolean";
        default:
            return "a " + std::string(v.type_name());
    }
}

// "did you mean ..." for a key that differs from a known one in case only.
std::string Suggestion(std::string_view key) {
    // Both sides are folded, so "patient_name" leads to PATIENT_NAME; a misspelt name gets no
    // suggestion.
    const std::string folded = AsciiLower(key);
    for (const TextField& f : TextFields())
        if (AsciiLower(f.name) == folded) return " (did you mean " + std::string(f.name) + "?)";
    for (const MeasureField& f : MeasureFields())
        if (AsciiLower(f.name) == folded) return " (did you mean " + std::string(f.name) + "?)";
    if (folded == "measuretables") return " (did you mean MeasureTables?)";
    return {};
}

// Optional sign, digits with an optional point, optional exponent, blanks around: the numbers
// the report reads.
bool IsDecimal(std::string_view s) {
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    // Counts the digits on both sides of the point together: ".5" and "5." pass, "." and an empty
    // text do not.
    std::size_t digits = 0;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, ++digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, ++digits;
    }
    if (digits == 0) return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        std::size_t exponent = 0;
        while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, ++exponent;
        // An "e" must be followed by digits: "1e" and "1e+" fail, "1e-3" passes.
        if (exponent == 0) return false;
    }
    // Anything left over fails the text: "0.85 mV" stops at the inner blank.
    return i == s.size();
}

// The match is exact in case. The pointer stays valid, as it leads into the static table of
// TextFields.
const TextField* FindText(std::string_view name) {
    for (const TextField& f : TextFields())
        if (f.name == name) return &f;
    return nullptr;
}

const MeasureField* FindMeasure(std::string_view name) {
    for (const MeasureField& f : MeasureFields())
        if (f.name == name) return &f;
    return nullptr;
}

std::string CheckedPicture(const std::string& utf8, const std::filesystem::path& folder,
                           const std::string& what) {
    std::filesystem::path p(utf8);
    // `folder` is the patient file's own for a path from the file and the working directory for
    // one from --set.
    if (p.is_relative()) p = folder / p;
    if (CheckInputFile(p) != FileProblem::kNone)
        throw InputError(what + ": cannot open the picture file " + p.string());
    return p.string();
}

// A text value: JSON strings as they are, numbers in their JSON form, null as empty.
std::string TextOf(const json& v, const std::string& what) {
    // A number keeps the form JSON gives it: 75 becomes "75" and 1.0 becomes "1.0". Booleans,
    // arrays and objects are refused.
    std::string s;
    if (v.is_string())
        s = v.get<std::string>();
    else if (v.is_number())
        s = v.dump();
    else if (!v.is_null())
        throw InputError(what + ": expected a text, found " + KindOf(v));
    if (s.find('\0') != std::string::npos)
        throw InputError(what + ": the text holds a NUL character");
    return s;
}

void SetText(PatientTexts& texts, const TextField& field, const std::string& utf8,
             const std::filesystem::path& folder, const std::string& what) {
    // A picture's path names a file, so its bytes are kept; conversion to GBK would change a name
    // with Chinese characters. An empty path means no picture and skips the file check.
    if (field.name == "PICTURE_FILE")
        texts.fields[std::string(field.name)] =
            utf8.empty() ? std::string() : CheckedPicture(utf8, folder, what);
    else
        texts.fields[std::string(field.name)] = Utf8ToGbk(utf8, what);
}

void SetMeasure(PatientTexts& texts, const MeasureField& field, const std::string& utf8,
                const std::string& what, const char* by) {
    // Only SV1 and RV5 are marked decimal, and for them an empty text fails too. The other
    // measurements accept whatever text is given.
    if (field.decimal && !IsDecimal(utf8))
        throw InputError(what + ": \"" + utf8 + "\" is not a decimal number of mV (such as 0.85)");
    texts.measures[std::string(field.name)] = Utf8ToGbk(utf8, what);
    // Keeps who gave the value and its UTF-8 form beside the GBK text.
    texts.measureSources[std::string(field.name)] = {by, utf8};
}

std::vector<std::string> TextList(const json& v, const std::string& what) {
    if (!v.is_array()) throw InputError(what + ": expected an array of texts, found " + KindOf(v));
    std::vector<std::string> out;
    for (std::size_t i = 0; i < v.size(); ++i) {
        // The index goes into the place named by errors, which grows with the nesting: "p.json:3:
        // MeasureTables[0].Columns[1]".
        const std::string at = what + "[" + std::to_string(i) + "]";
        out.push_back(Utf8ToGbk(TextOf(v[i], at), at));
    }
    return out;
}

std::vector<MeasureTableText> Tables(const json& v, const std::string& what) {
    if (!v.is_array()) throw InputError(what + ": expected an array of tables, found " + KindOf(v));
    std::vector<MeasureTableText> tables;
    for (std::size_t i = 0; i < v.size(); ++i) {
        const std::string at = what + "[" + std::to_string(i) + "]";
        const json& t = v[i];
        if (!t.is_object()) throw InputError(at + ": expected a table object, found " + KindOf(t));
        // A key left out leaves its part of the table empty; only an unknown key is an error.
        MeasureTableText table;
        for (const auto& [key, value] : t.items()) {
            const std::string here = at + "." + key;
            if (key == "Title") {
                table.title = Utf8ToGbk(TextOf(value, here), here);
            } else if (key == "Columns") {
                table.columns = TextList(value, here);
            } else if (key == "Rows") {
                if (!value.is_array())
                    throw InputError(here + ": expected an array of rows, found " + KindOf(value));
                for (std::size_t r = 0; r < value.size(); ++r)
                    table.rows.push_back(TextList(value[r], here + "[" + std::to_string(r) + "]"));
            } else {
                throw InputError(here + ": unknown key \"" + key +
                                 "\" in a measurement table (Title, Columns and Rows are known)");
            }
        }
        tables.push_back(std::move(table));
    }
    return tables;
}

}  // namespace

// Ties each name to its member in TestInfo, so that parsing, suggestions and HostReport share one
// list. A field missing here is refused as unknown and never filled. Built on the first call and
// constant after it, so pointers to its entries stay valid.
const std::vector<TextField>& TextFields() {
    static const std::vector<TextField> fields = {
        {"PATIENT_NAME", &TestInfo::PATIENT_NAME},
        {"SEX", &TestInfo::SEX},
        {"BIRTHDAY", &TestInfo::BIRTHDAY},
        {"AGE", &TestInfo::AGE},
        {"EXAM_TIME", &TestInfo::EXAM_TIME},
        {"HOSPITAL_NAME", &TestInfo::HOSPITAL_NAME},
        {"DEPARTMENT", &TestInfo::DEPARTMENT},
        {"BED_NO", &TestInfo::BED_NO},
        {"INHOSPITAL_ID", &TestInfo::INHOSPITAL_ID},
        {"TREAD_ID", &TestInfo::TREAD_ID},
        {"HIS_PATIENT_ID", &TestInfo::HIS_PATIENT_ID},
        {"HIS_EXAM_ID", &TestInfo::HIS_EXAM_ID},
        {"BESPEAK_ID", &TestInfo::BESPEAK_ID},
        {"CLINIC_IMPRESSION", &TestInfo::CLINIC_IMPRESSION},
        {"DIAGNOSIS", &TestInfo::DIAGNOSIS},
        {"CONFIRMER", &TestInfo::CONFIRMER},
        {"CONFIRM_TIME", &TestInfo::CONFIRM_TIME},
        {"SAVER", &TestInfo::SAVER},
        {"PRINT_TIME", &TestInfo::PRINT_TIME},
        {"PICTURE_FILE", &TestInfo::PICTURE_FILE},
    };
    return fields;
}

// The last value marks amplitudes in mV, which must be decimal numbers. A name added here needs an
// entry in MeasuredTexts as well, where HostReport looks it up.
const std::vector<MeasureField>& MeasureFields() {
    static const std::vector<MeasureField> fields = {
        {"HeartRate", &TEcgRecord::HeartRate, false},
        {"PRInterval", &TEcgRecord::PRInterval, false},
        {"QRSDuration", &TEcgRecord::QRSDuration, false},
        {"QT", &TEcgRecord::QT, false},
        {"QTc", &TEcgRecord::QTc, false},
        {"PAxis", &TEcgRecord::PAxis, false},
        {"QRSAxis", &TEcgRecord::QRSAxis, false},
        {"TAxis", &TEcgRecord::TAxis, false},
        {"SV1", &TEcgRecord::SV1, true},
        {"RV5", &TEcgRecord::RV5, true},
    };
    return fields;
}

PatientTexts ParsePatientJson(std::string_view text, const std::string& path,
                              const std::filesystem::path& folder) {
    // Keys given twice would silently lose one value.
    std::vector<std::set<std::string>> keys;
    // Holds the first repeated key; later ones are not recorded.
    std::string duplicate;
    // Each open object has its own set on the stack, so the same key in two tables is no repeat.
    // The parsed object could not show one, as it holds a key once. Returning true keeps every
    // value.
    auto callback = [&](int, json::parse_event_t event, json& parsed) {
        if (event == json::parse_event_t::object_start) keys.emplace_back();
        if (event == json::parse_event_t::object_end && !keys.empty()) keys.pop_back();
        if (event == json::parse_event_t::key && !keys.empty() && duplicate.empty() &&
            !keys.back().insert(parsed.get<std::string>()).second)
            duplicate = parsed.get<std::string>();
        return true;
    };
    json doc;
    try {
        doc = json::parse(text.begin(), text.end(), callback);
    } catch (const json::parse_error& e) {
        // `byte` counts from 1, so one less is the index of the offending character. It is held
        // within the text, since an error at the end of the input can point past it.
        const std::size_t at = std::min<std::size_t>(e.byte > 0 ? e.byte - 1 : 0, text.size());
        const auto line = 1 + std::count(text.begin(), text.begin() + at, '\n');
        const auto lineStart = text.rfind('\n', at == 0 ? 0 : at - 1);
        const auto column =
            at - (lineStart == std::string_view::npos || at == 0 ? 0 : lineStart + 1) + 1;
        std::string reason = e.what();
        // Drops the library's error number and its own position, as the place is already given in
        // front.
        if (auto p = reason.find("syntax error"); p != std::string::npos) reason = reason.substr(p);
        throw InputError(path + ":" + std::to_string(line) + ":" + std::to_string(column) +
                         ": not valid JSON: " + reason);
    } catch (const json::exception& e) {
        // A number beyond what JSON values here can hold, and the like.
        throw InputError(path + ": not valid JSON: " + e.what());
    }
    // Checked after parsing, so a syntax error anywhere in the file is reported first. The line is
    // that of the key's first occurrence.
    if (!duplicate.empty())
        throw InputError(path + ":" + std::to_string(LineOfKey(text, duplicate)) + ": the key \"" +
                         duplicate + "\" is given twice");
    if (!doc.is_object())
        throw InputError(path + ": expected a JSON object of patient fields, found " + KindOf(doc));

    PatientTexts texts;
    // The parsed object is sorted by key, so of several bad fields the first by name is reported,
    // not the first in the file.
    for (const auto& [key, value] : doc.items()) {
        const int line = LineOfKey(text, key);
        const std::string where = path + (line > 0 ? ":" + std::to_string(line) : "");
        const std::string what = where + ": " + key;
        if (const TextField* f = FindText(key)) {
            SetText(texts, *f, TextOf(value, what), folder, what);
        } else if (const MeasureField* m = FindMeasure(key)) {
            // A null measurement counts as not given, and the measured value is printed. An empty
            // string is stored and blanks it, and a text field given as null is stored as empty.
            if (!value.is_null())
                SetMeasure(texts, *m, TextOf(value, what), what, "the patient file");
        } else if (key == "MeasureTables") {
            texts.tables = Tables(value, what);
        } else {
            throw InputError(where + ": unknown key \"" + key + "\"" + Suggestion(key));
        }
    }
    return texts;
}

PatientTexts ReadPatientFile(const std::string& path) {
    std::string text;
    if (const FileProblem problem = ReadInputFile(path, text); problem != FileProblem::kNone)
        throw InputError(path + ": " + Describe(problem, "patient file"));
    // A bare file name has an empty parent path, which leaves relative pictures to the working
    // directory.
    return ParsePatientJson(text, path, std::filesystem::path(path).parent_path());
}

namespace {

// A --set text, which a shell gives as typed: \n in it is a line break, \\ a backslash; any
// other backslash stays.
std::string Unescaped(std::string_view value) {
    std::string text;
    for (std::size_t i = 0; i < value.size(); ++i) {
        // Both characters of a pair are consumed together, so two backslashes and an n give a
        // backslash and an n, not a line break. A backslash at the very end has no partner and
        // stays.
        if (value[i] == '\\' && i + 1 < value.size() &&
            (value[i + 1] == 'n' || value[i + 1] == '\\')) {
            text += value[i + 1] == 'n' ? '\n' : '\\';
            ++i;
        } else {
            text += value[i];
        }
    }
    return text;
}

}  // namespace

void ApplySetting(PatientTexts& texts, std::string_view assignment) {
    // The first "=" splits, so the value may hold more of them: "DIAGNOSIS=a=b" sets "a=b".
    const std::size_t eq = assignment.find('=');
    const std::string name(assignment.substr(0, eq));
    const std::string what = "--set " + name;
    // Must come before the value is cut out: without a "=" `eq` is npos, and eq + 1 would wrap to
    // 0 and take the whole text as the value.
    if (eq == std::string_view::npos || name.empty())
        throw InputError("--set \"" + std::string(assignment) + "\": expected FIELD=VALUE");
    // May be empty: "QT=" blanks the printed QT, while "SV1=" is refused as no decimal number.
    const std::string value(assignment.substr(eq + 1));
    // A picture's path is taken as written.
    if (const TextField* f = FindText(name))
        SetText(texts, *f, f->name == "PICTURE_FILE" ? value : Unescaped(value),
                std::filesystem::current_path(), what);
    else if (const MeasureField* m = FindMeasure(name))
        SetMeasure(texts, *m, value, what, "--set");
    else
        throw InputError(what + ": unknown field" + Suggestion(name) +
                         "; see qelprint --help for the fields");
}

// Local time to the minute, sixteen characters for a four-digit year. Digits and punctuation only,
// so it is the same in UTF-8 and GBK and needs no conversion.
std::string NowText() {
    const time_t now = time(nullptr);
    struct tm local {};
    localtime_r(&now, &local);
    char text[32];
    strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local);
    return text;
}

}  // namespace qelecg
