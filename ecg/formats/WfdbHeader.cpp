/*
 * Parses the text of a WFDB header into a Header. ParseHeader walks the lines: the first that is
 * neither blank nor a comment is the record line, which sets how many signal lines must follow.
 * ParseRecordLine and ParseSignalLine peel words off the front of a line with NextWord and pass
 * the compound ones to ParseFrequency, ParseFormat and ParseGain. A LineContext built for each
 * line gives the errors their file and line number; oddities that can be skipped become warnings
 * in the Header.
 */
#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "core/Ascii.h"
#include "core/Errors.h"
#include "core/InputFile.h"
#include "formats/Wfdb.h"
#include "formats/WfdbLines.h"

namespace qelecg::wfdb {
namespace {

// Also the limit for a signal's byte offset. Even 2^32 frames of 1000 samples each, the most
// ParseFormat accepts, come to about 4.3e12 samples, well within std::int64_t.
constexpr std::int64_t kMaxSamplesPerSignal = std::int64_t{1} << 32;

// The carriage return counts as blank, so headers with CRLF line ends parse like those with LF.
// The line feed is absent because ParseHeader has already split the text at it.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

// Splits off the next blank-separated word; false when none is left.
bool NextWord(std::string_view& rest, std::string_view& word) {
    // Both views point into the caller's text, so nothing is copied. On false, `word` keeps its
    // earlier value; on true, `rest` starts right after the word, with the blanks before the next
    // one still in place.
    rest = Trim(rest);
    if (rest.empty()) return false;
    std::size_t end = 0;
    while (end < rest.size() && !IsBlank(rest[end])) ++end;
    word = rest.substr(0, end);
    rest.remove_prefix(end);
    return true;
}

// "f[/counter[(base)]]"
void ParseFrequency(std::string_view text, const LineContext& at, Header& h) {
    // For "360/720(10)" the slash leaves 360 as the frequency, then the parenthesis splits the
    // rest into counter frequency 720 and base 10. A missing or empty counter part leaves the
    // Header's defaults in place.
    std::string_view freq = text, counter;
    if (auto slash = text.find('/'); slash != std::string_view::npos) {
        freq = text.substr(0, slash);
        counter = text.substr(slash + 1);
    }
    h.frequency = at.Real(freq, "sampling frequency");
    if (h.frequency <= 0) at.Fail("sampling frequency " + std::string(freq) + " is not positive");
    if (!counter.empty()) {
        std::string_view base;
        if (auto open = counter.find('('); open != std::string_view::npos) {
            if (counter.back() != ')')
                at.Fail("counter frequency \"" + std::string(counter) +
                        "\" lacks the ')' of its base counter value");
            base = counter.substr(open + 1, counter.size() - open - 2);
            counter = counter.substr(0, open);
        }
        h.counterFrequency = at.Real(counter, "counter frequency");
        if (!base.empty()) h.baseCounter = at.Real(base, "base counter value");
    }
}

// `month` must be 1 to 12, since it indexes the table. By the century rule 1900 has 28 days in
// February and 2000 has 29.
int DaysInMonth(int year, int month) {
    static constexpr std::array<int, 12> days = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : days[month - 1];
}

bool ValidDate(int y, int m, int d) {
    // The order matters: the month is checked before DaysInMonth uses it as an index.
    return y >= 1 && y <= 9999 && m >= 1 && m <= 12 && d >= 1 && d <= DaysInMonth(y, m);
}

// Reads one to four decimal digits, too few to overflow an int. The digit check comes first
// because std::from_chars would accept a minus sign.
std::optional<int> Digits(std::string_view s) {
    if (s.empty() || s.size() > 4) return std::nullopt;
    for (char c : s)
        if (c < '0' || c > '9') return std::nullopt;
    int v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return v;
}

// Keeps empty parts, so the callers' part counts are exact: "10::30" gives three parts, and the
// empty one then fails in Digits. Text without the separator comes back as one part.
std::vector<std::string_view> Split(std::string_view s, char sep) {
    std::vector<std::string_view> parts;
    for (std::size_t start = 0;;) {
        std::size_t p = s.find(sep, start);
        parts.push_back(s.substr(start, p == std::string_view::npos ? s.npos : p - start));
        if (p == std::string_view::npos) return parts;
        start = p + 1;
    }
}

// "HH:MM[:SS[.sss]]" as "HH:MM:SS".
std::optional<std::string> ParseTime(std::string_view s) {
    auto parts = Split(s, ':');
    if (parts.size() < 2 || parts.size() > 3) return std::nullopt;
    std::string_view secText = parts.size() == 3 ? parts[2] : "0";
    if (auto dot = secText.find('.'); dot != std::string_view::npos)
        secText = secText.substr(0, dot);
    auto h = Digits(parts[0]), m = Digits(parts[1]), sec = Digits(secText);
    // A leap second, 60, is accepted here and printed as 59 below, so "23:59:60" becomes
    // "23:59:59". Fractions are cut off, not rounded, and "9:05" becomes "09:05:00".
    if (!h || !m || !sec || *h > 23 || *m > 59 || *sec > 60) return std::nullopt;
    char out[48];
    std::snprintf(out, sizeof out, "%02d:%02d:%02d", *h, *m, std::min(*sec, 59));
    return std::string(out);
}

// "DD/MM/YYYY" (WFDB) or "DD-Mon-YYYY" (seen in records converted by other tools), as
// "YYYY-MM-DD".
std::optional<std::string> ParseDate(std::string_view s) {
    static constexpr std::array<std::string_view, 12> months = {
        "jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"};
    // All three stay empty unless one of the two forms matches, so a word of any other shape ends
    // in nullopt. A month name must equal one of the three-letter forms after lowercasing:
    // "22-Dec-2026" gives "2026-12-22", while "22-December-2026" is refused.
    std::optional<int> d, m, y;
    if (auto parts = Split(s, '/'); parts.size() == 3) {
        d = Digits(parts[0]), m = Digits(parts[1]), y = Digits(parts[2]);
    } else if (parts = Split(s, '-'); parts.size() == 3) {
        d = Digits(parts[0]), y = Digits(parts[2]);
        const std::string name = AsciiLower(parts[1]);
        for (std::size_t i = 0; i < months.size(); ++i)
            if (name == months[i]) m = static_cast<int>(i) + 1;
    }
    if (!d || !m || !y || !ValidDate(*y, *m, *d)) return std::nullopt;
    char out[48];
    std::snprintf(out, sizeof out, "%04d-%02d-%02d", *y, *m, *d);
    return std::string(out);
}

// Only the record name and the number of signals are required; the fields after them are read by
// position, and the Header's defaults stand for those left out. The count goes to `signalCount` so
// that ParseHeader can hold the signal lines against it.
void ParseRecordLine(std::string_view line, const LineContext& at, Header& h,
                     std::size_t& signalCount) {
    std::string_view rest = line, word;
    // The result needs no check: ParseHeader passes a trimmed line that is not empty, so there is
    // a first word.
    NextWord(rest, word);
    if (word.find('/') != std::string_view::npos)
        at.Fail("record \"" + std::string(word) +
                "\" is a multi-segment record; only single-segment records can be read");
    h.recordName = std::string(word);
    if (!NextWord(rest, word)) at.Fail("the record line lacks the number of signals");
    const long count = at.Integer<long>(word, "number of signals");
    if (count <= 0)
        at.Fail("the record has no signals (number of signals " + std::string(word) + ")");
    if (count > 4096) at.Fail("number of signals " + std::string(word) + " is implausibly large");
    signalCount = static_cast<std::size_t>(count);
    if (NextWord(rest, word)) ParseFrequency(word, at, h);
    if (NextWord(rest, word)) {
        auto n = at.Integer<std::int64_t>(word, "number of samples per signal");
        if (n < 0) at.Fail("number of samples per signal " + std::string(word) + " is negative");
        // More than any signal file can hold; the byte counts below must not overflow.
        if (n > kMaxSamplesPerSignal)
            at.Fail("number of samples per signal " + std::string(word) + " is too large");
        // A count of 0 is stored as no value, the same as a count left out.
        if (n > 0) h.samplesPerSignal = n;
    }
    // Base time then date, as WFDB writes them; some converters swap them or spell the month.
    std::vector<std::string_view> extra;
    while (NextWord(rest, word)) extra.push_back(word);
    // Each word is tried as a time, then as a date, so either order works. The first of each kind
    // wins; a second time or date falls through to the warning instead of replacing it.
    for (std::string_view w : extra) {
        if (auto t = ParseTime(w); t && h.baseTime.empty())
            h.baseTime = *t;
        else if (auto d = ParseDate(w); d && h.baseDate.empty())
            h.baseDate = *d;
        else
            h.warnings.push_back(at.Where() + ": ignored \"" + std::string(w) +
                                 "\" on the record line: neither a base time nor a base date");
    }
}

// "format[xsamples per frame][:skew][+byte offset]"
void ParseFormat(std::string_view text, const LineContext& at, SignalInfo& s) {
    // For "212x2:3+512" the leading digits give format 212, then `take` consumes "x2", ":3" and
    // "+512" in turn. The marks must come in this order: in "16+24:3" the ":3" is left over and
    // fails the last check.
    std::size_t end = 0;
    while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) ++end;
    s.format = at.Integer<int>(text.substr(0, end), "format");
    std::string_view rest = text.substr(end);
    // Returns nullopt and consumes nothing when `mark` is not next, so an optional part can be
    // absent. A mark without digits, as in "16x", fails in Integer, which refuses empty text.
    auto take = [&](char mark, const char* field) -> std::optional<std::int64_t> {
        if (rest.empty() || rest.front() != mark) return std::nullopt;
        rest.remove_prefix(1);
        std::size_t n = 0;
        while (n < rest.size() && std::isdigit(static_cast<unsigned char>(rest[n]))) ++n;
        auto v = at.Integer<std::int64_t>(rest.substr(0, n), field);
        rest.remove_prefix(n);
        return v;
    };
    if (auto spf = take('x', "samples per frame")) {
        if (*spf < 1 || *spf > 1000)
            at.Fail("samples per frame " + std::to_string(*spf) + " in format \"" +
                    std::string(text) + "\" is out of range");
        s.samplesPerFrame = static_cast<int>(*spf);
    }
    // Capped so that the cast to int cannot overflow; a larger skew is not an error here.
    if (auto skew = take(':', "skew"))
        s.skew = static_cast<int>(std::min<std::int64_t>(*skew, 1 << 30));
    if (auto offset = take('+', "byte offset")) {
        if (*offset > kMaxSamplesPerSignal)
            at.Fail("byte offset in format \"" + std::string(text) + "\" is too large");
        s.byteOffset = *offset;
    }
    if (!rest.empty())
        at.Fail("format \"" + std::string(text) +
                "\" is not of the form format[xN][:skew][+offset]");
}

// "gain[(baseline)][/units]"
void ParseGain(std::string_view text, const LineContext& at, SignalInfo& s, bool& baselineGiven) {
    // The unit is cut off before the parenthesis is looked for, so the baseline's ')' must then be
    // the last character. "200(1024)/mV" gives unit mV, baseline 1024 and gain 200.
    std::string_view gain = text;
    if (auto slash = gain.find('/'); slash != std::string_view::npos) {
        s.units = std::string(gain.substr(slash + 1));
        if (s.units.empty()) at.Fail("ADC gain \"" + std::string(text) + "\" has an empty unit");
        gain = gain.substr(0, slash);
    }
    if (auto open = gain.find('('); open != std::string_view::npos) {
        if (gain.back() != ')')
            at.Fail("ADC gain \"" + std::string(text) + "\" lacks the ')' of its baseline");
        s.baseline = at.Integer<int>(gain.substr(open + 1, gain.size() - open - 2), "baseline");
        // Tells the caller that the baseline was written out, even as 0, so that the ADC zero must
        // not replace it.
        baselineGiven = true;
        gain = gain.substr(0, open);
    }
    s.gain = at.Real(gain, "ADC gain");
    if (s.gain < 0) at.Fail("ADC gain " + std::string(gain) + " is negative");
    if (s.gain == 0) s.gain = 200;  // WFDB's default for a gain left as 0
}

// Fields are read strictly by position and only the file name and format are required. A
// description can therefore stand only after the block size: any word before that is parsed as the
// next numeric field and fails if it is not one.
SignalInfo ParseSignalLine(std::string_view line, const LineContext& at, int lineNo) {
    SignalInfo s;
    s.line = lineNo;
    std::string_view rest = line, word;
    NextWord(rest, word);
    s.fileName = std::string(word);
    if (!NextWord(rest, word)) at.Fail("the signal line lacks the format");
    ParseFormat(word, at, s);
    bool baselineGiven = false;
    if (NextWord(rest, word)) ParseGain(word, at, s, baselineGiven);
    if (NextWord(rest, word)) s.adcResolution = at.Integer<int>(word, "ADC resolution");
    if (NextWord(rest, word)) s.adcZero = at.Integer<int>(word, "ADC zero");
    // Must follow the ADC zero, which stands in for a baseline that the gain field did not give.
    // With "200/mV 12 1024" the baseline becomes 1024. The initial value starts from the ADC zero
    // in the same way.
    if (!baselineGiven) s.baseline = s.adcZero;
    s.initialValue = s.adcZero;
    if (NextWord(rest, word)) s.initialValue = at.Integer<int>(word, "initial value");
    if (NextWord(rest, word)) s.checksum = at.Integer<int>(word, "checksum");
    if (NextWord(rest, word)) s.blockSize = at.Integer<int>(word, "block size");
    // All that is left of the line, with the blanks between its words kept.
    s.description = std::string(Trim(rest));
    return s;
}

}  // namespace

Header ParseHeader(std::string_view text, const std::string& path) {
    Header h;
    h.path = path;
    h.folder = std::filesystem::path(path).parent_path();
    std::size_t signalCount = 0;
    bool haveRecordLine = false;
    int lineNo = 0;
    std::size_t start = 0;
    // With no newline left, `start` is set one past the size, which ends the loop after the last
    // line. Text that ends in a newline gives one more, empty line, which is skipped.
    while (start <= text.size()) {
        std::size_t nl = text.find('\n', start);
        std::string_view raw =
            text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
        start = nl == std::string_view::npos ? text.size() + 1 : nl + 1;
        // Counted before blank lines and comments are skipped, so the numbers in messages match
        // the file as an editor shows it.
        ++lineNo;
        if (raw.find('\0') != std::string_view::npos)
            LineContext(path, lineNo).Fail("the header holds a NUL byte; is this a header file?");
        std::string_view line = Trim(raw);
        if (line.empty()) continue;
        if (line.front() == '#') {
            h.comments.emplace_back(Trim(line.substr(1)));
            continue;
        }
        LineContext at(path, lineNo);
        if (!haveRecordLine) {
            ParseRecordLine(line, at, h, signalCount);
            haveRecordLine = true;
        } else if (h.signals.size() < signalCount) {
            h.signals.push_back(ParseSignalLine(line, at, lineNo));
        } else {
            h.warnings.push_back(at.Where() + ": ignored a line after the " +
                                 Plural(static_cast<std::int64_t>(signalCount), "signal line"));
        }
    }
    if (!haveRecordLine) throw InputError(path + ": the header has no record line");
    // Too few signal lines is an error, whereas lines beyond the announced number were only warned
    // about above.
    if (h.signals.size() < signalCount)
        throw InputError(path + ": the record line announces " +
                         Plural(static_cast<std::int64_t>(signalCount), "signal") +
                         " but the header has " +
                         Plural(static_cast<std::int64_t>(h.signals.size()), "signal line"));
    return h;
}

Header ReadHeader(const std::string& path) {
    std::string text;
    if (const FileProblem problem = ReadInputFile(path, text); problem != FileProblem::kNone)
        throw InputError(path + ": " + Describe(problem, "header file"));
    return ParseHeader(text, path);
}

}  // namespace qelecg::wfdb
