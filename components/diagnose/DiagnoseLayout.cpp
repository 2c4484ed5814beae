#include "diagnose/DiagnoseLayout.h"

#include <algorithm>
#include <array>
#include <optional>
#include <unordered_map>
#include <utility>

namespace qelprt::diag {
namespace {

constexpr std::string_view kGuo = "\xB9\xFA";  // 国: every line is as high as this
// Up to this many sizes between the current size and the minimum are tried one by one; an
// absurd current size is first narrowed by bisection so the search stays short.
constexpr std::int32_t kLinearSizes = 64;
constexpr std::size_t kNone = static_cast<std::size_t>(-1);

bool IsLead(unsigned char b) { return b >= 0x81 && b <= 0xFE; }
bool IsTrail(unsigned char b) { return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFE); }

enum class Kind : std::uint8_t { Blank, Narrow, Wide, Break };
enum class Punct : std::uint8_t { Plain, Opening, Closing };

// Full-width punctuation that may not start a line, or not end one.
constexpr std::array<std::uint16_t, 18> kClosingPairs = {
    0xA3AC, 0xA1A3, 0xA1A2, 0xA3BB, 0xA3BA, 0xA3BF, 0xA3A1, 0xA3A9, 0xA1BF,  // ，。、；：？！）】
    0xA1B7, 0xA1B9, 0xA1BB, 0xA1B1, 0xA1AF, 0xA1B3, 0xA1B5, 0xA3DD, 0xA3FD,  // 》」』”’〕〉］｝
};
constexpr std::array<std::uint16_t, 11> kOpeningPairs = {
    0xA3A8, 0xA1BE, 0xA1B6, 0xA1B8, 0xA1BA, 0xA1B0,  // （【《「『“
    0xA1AE, 0xA1B2, 0xA1B4, 0xA3DB, 0xA3FB,          // ‘〔〈［｛
};
constexpr std::uint16_t kIdeographicSpace = 0xA1A1;

Punct PairPunct(std::uint16_t code) {
    if (std::find(kClosingPairs.begin(), kClosingPairs.end(), code) != kClosingPairs.end()) {
        return Punct::Closing;
    }
    if (std::find(kOpeningPairs.begin(), kOpeningPairs.end(), code) != kOpeningPairs.end()) {
        return Punct::Opening;
    }
    return Punct::Plain;
}

Punct AsciiPunct(char c) {
    switch (c) {
        case ',':
        case '.':
        case ';':
        case ':':
        case '?':
        case '!':
        case ')':
        case ']':
        case '}':
            return Punct::Closing;
        case '(':
        case '[':
        case '{':
            return Punct::Opening;
        default:
            return Punct::Plain;
    }
}

// One character as drawn: its bytes and what the line breaking needs to know of it.
struct Unit {
    std::array<char, 2> bytes{};
    std::uint8_t size = 0;
    Kind kind = Kind::Blank;
    Punct punct = Punct::Plain;
    std::size_t at = 0;  // where it starts in the text given

    std::string_view View() const { return {bytes.data(), size}; }
    std::uint16_t Key() const {
        const auto b0 = static_cast<unsigned char>(bytes[0]);
        const auto b1 = static_cast<unsigned char>(bytes[1]);
        return size == 2 ? static_cast<std::uint16_t>(b0 << 8 | b1) : b0;
    }
};

Unit Single(char c, Kind kind, Punct punct = Punct::Plain) {
    Unit u;
    u.bytes[0] = c;
    u.size = 1;
    u.kind = kind;
    u.punct = punct;
    return u;
}

// The text as characters, with line breaks as Break units; blanks and breaks at the very end
// are dropped, they would only add empty lines.
std::vector<Unit> ToUnits(std::string_view text) {
    std::vector<Unit> units;
    units.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        const char c = text[pos];
        const auto b = static_cast<unsigned char>(c);
        const std::size_t before = units.size();
        if (c == '\r' || c == '\n') {
            units.push_back(Single('\n', Kind::Break));
            units.back().at = pos;
            pos += (c == '\r' && pos + 1 < text.size() && text[pos + 1] == '\n') ? 2 : 1;
            continue;
        }
        const std::size_t length = GbkCharLength(text, pos);
        if (length == 2) {
            Unit u;
            u.bytes = {c, text[pos + 1]};
            u.size = 2;
            u.kind = u.Key() == kIdeographicSpace ? Kind::Blank : Kind::Wide;
            u.punct = PairPunct(u.Key());
            units.push_back(u);
        } else if (b <= 0x20 || b == 0x7F) {
            units.push_back(Single(' ', Kind::Blank));
        } else if (b < 0x80) {
            units.push_back(Single(c, Kind::Narrow, AsciiPunct(c)));
        } else if (IsLead(b)) {
            // Drawn as '?' so that no following byte (the ellipsis) can pair with it.
            units.push_back(Single('?', Kind::Wide));
        } else {
            units.push_back(Single(c, Kind::Wide));  // 0x80, 0xFF: the canvas's business
        }
        if (units.size() > before) units.back().at = pos;
        pos += length;
    }
    while (!units.empty() &&
           (units.back().kind == Kind::Blank || units.back().kind == Kind::Break)) {
        units.pop_back();
    }
    return units;
}

// The units with their lines run on: each run of line breaks becomes kJoiner, or a blank after
// punctuation that already ends a statement; breaks before the first character go.
std::vector<Unit> RunOn(const std::vector<Unit>& units) {
    std::vector<Unit> out;
    out.reserve(units.size() + units.size() / 4);
    for (std::size_t i = 0; i < units.size(); ++i) {
        if (units[i].kind != Kind::Break) {
            out.push_back(units[i]);
            continue;
        }
        while (i + 1 < units.size() && units[i + 1].kind == Kind::Break) ++i;
        while (!out.empty() && out.back().kind == Kind::Blank) out.pop_back();
        if (out.empty()) continue;
        Unit joiner = out.back().punct == Punct::Closing ? Single(' ', Kind::Blank) : Unit{};
        if (joiner.size == 0) {
            joiner.bytes = {kJoiner[0], kJoiner[1]};
            joiner.size = 2;
            joiner.kind = Kind::Wide;
            joiner.punct = Punct::Closing;
        }
        joiner.at = units[i].at;
        out.push_back(joiner);
    }
    return out;
}

// The last i in [first, last) for which fits(i) holds, fits being true up to some i and false
// from there; none when fits(first) fails. The answer was always tested.
template <class Fits>
std::optional<std::size_t> LastFitting(std::size_t first, std::size_t last, Fits fits) {
    std::size_t lo = first;  // [first, lo) fit
    std::size_t hi = last;   // [hi, last) do not
    while (lo < hi) {
        const std::size_t mid = lo + (hi - lo) / 2;
        if (fits(mid)) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    if (lo == first) return std::nullopt;
    return lo - 1;
}

struct Span {
    std::size_t begin = 0;
    std::size_t end = 0;
};

struct Attempt {
    std::vector<Span> lines;
    std::int64_t lineHeight = 1;
    std::int64_t capacity = 0;
    bool complete = false;
};

// Wraps the units at one font size. Characters are measured once each, a line once as a
// whole: the canvas's width of the line is what decides.
class Wrapper {
public:
    Wrapper(const std::vector<Unit>& units, const TextMeasure& measure, std::int32_t points,
            std::int64_t width)
        : units_(units), measure_(measure), points_(points), width_(width) {}

    Attempt Run(std::int64_t height) {
        Attempt a;
        a.lineHeight = std::max<std::int64_t>(1, measure_.Height(points_, kGuo));
        a.capacity = height / a.lineHeight;
        const auto full = [&] { return static_cast<std::int64_t>(a.lines.size()) >= a.capacity; };
        const std::size_t n = units_.size();
        for (std::size_t i = 0;;) {
            std::size_t q = i;
            while (q < n && units_[q].kind != Kind::Break) ++q;
            if (i == q) {
                if (full()) return a;
                a.lines.push_back({i, i});
            }
            for (std::size_t s = i; s < q;) {
                if (full()) return a;
                const std::optional<Line> line = NextLine(s, q);
                if (!line) return a;  // a character wider than the box
                a.lines.push_back({s, line->end});
                s = line->next;
                while (s < q && units_[s].kind == Kind::Blank) ++s;
            }
            if (q == n) break;
            i = q + 1;
        }
        a.complete = true;
        return a;
    }

    std::string Text(std::size_t begin, std::size_t end) const {
        std::string text;
        text.reserve(2 * (end - begin) + kEllipsis.size());
        for (std::size_t k = begin; k < end; ++k) text.append(units_[k].View());
        return text;
    }

    bool Fits(std::string_view gbk) const { return measure_.Width(points_, gbk) <= width_; }

    std::size_t TrimEnd(std::size_t begin, std::size_t end) const {
        while (end > begin && units_[end - 1].kind == Kind::Blank) --end;
        return end;
    }

private:
    struct Line {
        std::size_t end;   // the drawn characters are [start, end)
        std::size_t next;  // where the following line starts
    };

    std::int64_t UnitWidth(const Unit& u) {
        const auto [it, added] = widths_.try_emplace(u.Key(), 0);
        if (added) it->second = std::max(0, measure_.Width(points_, u.View()));
        return it->second;
    }

    bool SpanFits(std::size_t begin, std::size_t end) const { return Fits(Text(begin, end)); }

    // Whether a line may end before units_[k], the last non-blank since the line's start being
    // units_[lastSolid] (kNone for none).
    bool BreakBefore(std::size_t k, std::size_t lastSolid) const {
        const Unit& before = units_[k - 1];
        const Unit& after = units_[k];
        if (after.kind == Kind::Blank || after.punct == Punct::Closing) return false;
        if (lastSolid == kNone || units_[lastSolid].punct == Punct::Opening) return false;
        // Latin runs stay together; after a blank or next to Chinese a line may end.
        return !(before.kind == Kind::Narrow && after.kind == Kind::Narrow);
    }

    // The line starting at s in the paragraph [s, q); none when its first character alone is
    // wider than the box.
    std::optional<Line> NextLine(std::size_t s, std::size_t q) {
        breaks_.clear();
        std::int64_t run = 0;
        std::size_t lastSolid = kNone;
        std::size_t k = s;
        for (; k < q; ++k) {
            if (k > s && BreakBefore(k, lastSolid)) breaks_.push_back(k);
            const Unit& u = units_[k];
            const std::int64_t w = UnitWidth(u);
            if (u.kind != Kind::Blank && run + w > width_) break;
            run += w;
            if (u.kind != Kind::Blank) lastSolid = k;
        }
        const bool forced = k < q && breaks_.empty();
        std::size_t next = q;
        if (forced) {
            // One word wider than the line: cut it between characters, keeping punctuation
            // where it belongs if that costs no more than half the line.
            next = std::max(k, s + 1);
            for (std::size_t p = next; p > s + (next - s) / 2 && next < q; --p) {
                if (units_[p].punct != Punct::Closing && units_[p - 1].punct != Punct::Opening) {
                    next = p;
                    break;
                }
            }
        } else if (k < q) {
            next = breaks_.back();
        }
        const std::size_t end = TrimEnd(s, next);
        if (SpanFits(s, end)) return Line{end, next};

        // The canvas finds the line wider than its characters add up to (kerning, rounding):
        // take the last break, else the last character boundary, that fits by its measure.
        const auto count = static_cast<std::size_t>(
            std::lower_bound(breaks_.begin(), breaks_.end(), next) - breaks_.begin());
        if (!forced) {
            const auto i = LastFitting(
                0, count, [&](std::size_t i) { return SpanFits(s, TrimEnd(s, breaks_[i])); });
            if (i) return Line{TrimEnd(s, breaks_[*i]), breaks_[*i]};
        }
        const auto c =
            LastFitting(s + 1, next, [&](std::size_t c) { return SpanFits(s, TrimEnd(s, c)); });
        if (c) return Line{TrimEnd(s, *c), *c};
        return std::nullopt;
    }

    const std::vector<Unit>& units_;
    const TextMeasure& measure_;
    const std::int32_t points_;
    const std::int64_t width_;
    std::unordered_map<std::uint16_t, std::int32_t> widths_;
    std::vector<std::size_t> breaks_;
};

// The lines' texts; when text was left out, the last line ends with the ellipsis, losing
// characters until both fit. `shown` becomes the number of units the lines show.
std::vector<std::string> Render(const Attempt& a, const Wrapper& w, std::size_t& shown) {
    std::vector<std::string> lines;
    lines.reserve(a.lines.size());
    for (const Span& span : a.lines) lines.push_back(w.Text(span.begin, span.end));
    shown = a.lines.empty() ? 0 : a.lines.back().end;
    if (a.complete) return lines;
    if (lines.empty()) {
        if (a.capacity > 0 && w.Fits(kEllipsis)) lines.emplace_back(kEllipsis);
        return lines;
    }
    const Span last = a.lines.back();
    const auto shortened = [&](std::size_t end) {
        return w.Text(last.begin, w.TrimEnd(last.begin, end)).append(kEllipsis);
    };
    const auto end = LastFitting(last.begin, last.end + 1,
                                 [&](std::size_t end) { return w.Fits(shortened(end)); });
    if (end) {
        lines.back() = shortened(*end);
        shown = w.TrimEnd(last.begin, *end);
    }
    return lines;
}

}  // namespace

std::size_t GbkCharLength(std::string_view text, std::size_t pos) {
    if (pos >= text.size()) return 0;
    if (pos + 1 < text.size() && IsLead(static_cast<unsigned char>(text[pos])) &&
        IsTrail(static_cast<unsigned char>(text[pos + 1]))) {
        return 2;
    }
    return 1;
}

namespace {

// The units laid out as LayoutDiagnosis describes, their lines as they are.
DiagnosisLayout Lay(const std::vector<Unit>& units, const TextMeasure& measure, std::int64_t width,
                    std::int64_t height, std::size_t textSize, std::int32_t points) {
    const auto attempt = [&](std::int32_t size) {
        return Wrapper(units, measure, size, width).Run(height);
    };

    std::int32_t chosen = points;
    Attempt best = attempt(points);
    const std::int32_t minimum = std::min(kMinimumPoints, points);
    if (!best.complete && points > minimum) {
        std::int32_t top = points - 1;  // the largest size not yet ruled out
        std::int32_t floor = minimum;   // no size below this needs trying
        std::optional<Attempt> floorFit;
        while (top - floor > kLinearSizes) {
            const std::int32_t mid = floor + (top - floor) / 2 + 1;
            Attempt a = attempt(mid);
            if (a.complete) {
                floor = mid;
                floorFit = std::move(a);
            } else {
                top = mid - 1;
            }
        }
        for (std::int32_t size = top; size >= floor; --size) {
            chosen = size;
            if (size == floor && floorFit) {
                best = std::move(*floorFit);
                break;
            }
            best = attempt(size);
            if (best.complete) break;
        }
    }

    DiagnosisLayout layout;
    const Wrapper wrapper(units, measure, chosen, width);
    std::size_t shown = 0;
    layout.lines = Render(best, wrapper, shown);
    layout.points = chosen;
    layout.lineHeight = best.lineHeight;
    layout.cut = !best.complete;
    layout.keptBytes = best.complete || shown >= units.size() ? textSize : units[shown].at;
    return layout;
}

}  // namespace

DiagnosisLayout LayoutDiagnosis(const TextMeasure& measure, std::int64_t width, std::int64_t height,
                                std::string_view gbk, std::int32_t points) {
    DiagnosisLayout layout;
    layout.points = points;
    const std::vector<Unit> units = ToUnits(gbk);
    if (units.empty()) {
        layout.keptBytes = gbk.size();
        return layout;
    }
    if (width <= 0 || height <= 0) {
        layout.cut = true;
        return layout;
    }
    layout = Lay(units, measure, width, height, gbk.size(), points);
    const bool lines = std::any_of(units.begin(), units.end(),
                                   [](const Unit& u) { return u.kind == Kind::Break; });
    if (!layout.cut || !lines) return layout;
    DiagnosisLayout runOn = Lay(RunOn(units), measure, width, height, gbk.size(), points);
    if (runOn.keptBytes <= layout.keptBytes) return layout;
    runOn.joined = true;
    return runOn;
}

}  // namespace qelprt::diag
