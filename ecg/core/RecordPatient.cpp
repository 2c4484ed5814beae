/*
 * Reads "key: value" comment lines into patient fields and turns diagnosis entries into Chinese
 * statements. PatientFromComments splits each line at its first colon and picks the field by the
 * lower-cased key; lines without a colon or with another key are passed over. A Dx value is split
 * at commas, and each entry goes through DiagnosisStatement, which searches kStatements by code or
 * abbreviation. RecordedDiagnosisText later joins the resulting list into one text.
 */
#include "core/RecordPatient.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "core/Ascii.h"

namespace qelecg {
namespace {

struct Statement {
    // Empty for a label without a code. DiagnosisStatement turns away empty entries first, so an
    // empty code matches nothing.
    std::string_view code;           // SNOMED CT
    // Must be lower case, because the entry is lower-cased before the comparison and this text is
    // not.
    std::string_view abbreviations;  // blank-separated, lower case
    std::string_view text;
};

// The Challenge 2020/2021 mapping tables' codes and abbreviations for the usual rhythm,
// conduction and repolarisation diagnoses, with the CPSC 2018 labels.
constexpr std::array<Statement, 39> kStatements = {{
    {"426783006", "sr nsr", "窦性心律"},
    {"", "normal", "正常心电图"},  // the CPSC 2018 label, which has no code
    {"426177001", "sb sbrad", "窦性心动过缓"},
    {"427084000", "stach", "窦性心动过速"},
    {"427393009", "sa sarrh", "窦性心律不齐"},
    {"426627000", "brady", "心动过缓"},
    {"164889003", "af afib", "心房颤动"},
    {"164890007", "afl", "心房扑动"},
    {"713422000", "atach", "房性心动过速"},
    {"426761007", "svt", "室上性心动过速"},
    {"284470004", "pac", "房性早搏"},
    {"63593006", "svpb", "室上性早搏"},
    {"427172004", "pvc", "室性早搏"},
    {"17338001", "vpb", "室性早搏"},
    {"164884008", "ve", "室性早搏"},
    {"10370003", "pr", "起搏心律"},
    {"270492004", "iavb i-avb", "一度房室传导阻滞"},
    {"195042002", "iiavb", "二度房室传导阻滞"},
    {"27885002", "iiiavb cavb", "三度房室传导阻滞"},
    {"59118001", "rbbb", "右束支传导阻滞"},
    {"713427006", "crbbb", "完全性右束支传导阻滞"},
    {"713426002", "irbbb", "不完全性右束支传导阻滞"},
    {"164909002", "lbbb", "左束支传导阻滞"},
    {"733534002", "clbbb", "完全性左束支传导阻滞"},
    {"445118002", "lanfb", "左前分支阻滞"},
    {"698252002", "nsivcb", "非特异性室内传导阻滞"},
    {"39732003", "lad", "电轴左偏"},
    {"47665007", "rad", "电轴右偏"},
    {"164947007", "lpr", "PR间期延长"},
    {"111975006", "lqt", "QT间期延长"},
    {"251146004", "lqrsv", "QRS低电压"},
    {"55827005", "lvhv", "左心室高电压"},
    {"164873001", "lvh", "左心室肥厚"},
    {"164934002", "tab", "T波异常"},
    {"59931005", "tinv", "T波倒置"},
    {"429622005", "std", "ST段压低"},
    {"164931005", "ste", "ST段抬高"},
    {"426434006", "aisch", "前壁心肌缺血"},
    {"164865005", "mi", "心肌梗死"},
}};

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    // The '\r' is what a header with CRLF line ends leaves at the end of a comment; without this
    // "63\r" would be no number.
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// Compares whole words, not parts: "avb" is not found in "iavb i-avb", but "i-avb" is.
bool HasWord(std::string_view words, std::string_view word) {
    while (!words.empty()) {
        const std::size_t blank = words.find(' ');
        // With no blank left, find gives npos and substr takes the whole rest, so the last word is
        // compared too.
        if (words.substr(0, blank) == word) return true;
        if (blank == std::string_view::npos) break;
        words.remove_prefix(blank + 1);
    }
    return false;
}

// The whole text must be the number: "63.5", "63 y", "NaN", an empty text and a value beyond int
// give nothing. A leading minus is accepted, so callers check the range.
std::optional<int> WholeNumber(std::string_view s) {
    int v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return v;
}

// "dd/mm/yyyy" as "YYYY-MM-DD", or empty.
std::string DayMonthYear(std::string_view s) {
    // The fixed length makes the substr calls below safe to cut at fixed places: "01/10/1990"
    // gives day 01, month 10, year 1990 and so "1990-10-01".
    if (s.size() != 10 || s[2] != '/' || s[5] != '/') return {};
    const auto d = WholeNumber(s.substr(0, 2)), m = WholeNumber(s.substr(3, 2)),
               y = WholeNumber(s.substr(6, 4));
    if (!d || !m || !y || *d < 1 || *d > 31 || *m < 1 || *m > 12) return {};
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", *y, *m, *d);
    return text;
}

// An entry without a statement as written, but ASCII only: the report's texts are GBK.
std::string Printable(std::string_view entry) {
    std::string text(entry);
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7e) c = '?';
    return text;
}

}  // namespace

// The view returned points into the constant table, not into `entry`, so it stays valid after the
// entry is gone.
std::optional<std::string_view> DiagnosisStatement(std::string_view entry) {
    const std::string wanted = AsciiLower(Trim(entry));
    if (wanted.empty()) return std::nullopt;
    for (const Statement& s : kStatements)
        if (wanted == s.code || HasWord(s.abbreviations, wanted)) return s.text;
    return std::nullopt;
}

// A later valid age or sex replaces an earlier one, and an unusable one leaves it standing. A
// later ECG date replaces the earlier one even when it cannot be read, which empties the field.
// Several Dx lines add to one list.
RecordPatient PatientFromComments(const std::vector<std::string>& comments) {
    RecordPatient p;
    for (const std::string& comment : comments) {
        const std::size_t colon = comment.find(':');
        if (colon == std::string::npos) continue;
        const std::string key = AsciiLower(Trim(std::string_view(comment).substr(0, colon)));
        const std::string_view value = Trim(std::string_view(comment).substr(colon + 1));
        if (key == "age") {
            if (auto years = WholeNumber(value); years && *years >= 0 && *years < 150)
                p.age = years;
        } else if (key == "sex") {
            const std::string sex = AsciiLower(value);
            if (sex == "male" || sex == "m") p.sex = "男";
            if (sex == "female" || sex == "f") p.sex = "女";
        } else if (key == "dx") {
            // Set by the presence of the line, even when it holds no diagnosis.
            p.baseDateIsConversion = true;
            for (std::string_view rest = value; !rest.empty();) {
                const std::size_t comma = rest.find(',');
                const std::string_view entry = Trim(rest.substr(0, comma));
                // Skips the empty entries that doubled or trailing commas leave.
                if (!entry.empty()) {
                    const auto statement = DiagnosisStatement(entry);
                    // The duplicate check below compares this final text, not the code:
                    // "427172004,17338001" gives 室性早搏 twice and keeps the first. An unknown entry
                    // given twice is kept once as well.
                    const std::string text = statement ? std::string(*statement) : Printable(entry);
                    // Codes of one meaning (premature ventricular beats) print once.
                    if (std::find(p.diagnoses.begin(), p.diagnoses.end(), text) ==
                        p.diagnoses.end())
                        p.diagnoses.push_back(text);
                }
                if (comma == std::string_view::npos) break;
                rest.remove_prefix(comma + 1);
            }
        } else if (key == "ecg date") {
            p.ecgDate = DayMonthYear(value);
        }
    }
    return p;
}

std::string RecordedDiagnosisText(const std::vector<std::string>& diagnoses) {
    if (diagnoses.empty()) return {};
    std::string text = "（记录文件所附诊断）";
    // The line break goes before each statement, so the text does not end with one.
    for (const std::string& d : diagnoses) text += "\n" + d;
    return text;
}

}  // namespace qelecg
