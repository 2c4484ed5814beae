/*
 * Breaks GBK text into lines greedily and without copying: the views returned point into the
 * caller's bytes, which must outlive them. The outer function cuts the text at line breaks and
 * hands each paragraph to the inner one, which measures ever longer prefixes until one is too
 * wide. Both append to one vector and check it against the same maxLines, so the limit holds for
 * the whole text, not for each paragraph.
 */
#include "printmodel/DocumentModelText.h"

#include "canvas/Gbk.h"

namespace qelprt {
namespace {

// CR and LF never occur as the trail byte of a GBK character, so bytes can be compared.
bool IsLineBreak(char c) { return c == '\n' || c == '\r'; }

std::string_view TrimEnd(std::string_view text) {
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return text;
}

// One paragraph (no line breaks in it), appended line by line.
void WrapParagraph(std::string_view text, std::int32_t width, const TextMeasure& measure,
                   std::size_t maxLines, std::vector<std::string_view>& lines) {
    if (text.empty()) {
        lines.push_back(text);
        return;
    }
    constexpr std::size_t kNone = std::string_view::npos;
    std::size_t pos = 0;
    while (pos < text.size() && lines.size() < maxLines) {
        const std::size_t start = pos;
        std::size_t fitEnd = start;       // the longest prefix that fits
        // With one unit a character and width 4, "ab cd" sets breakEnd 2 and breakResume 3 at the
        // space; "ab cd" is then too wide, so "ab" is the line and the next starts at "cd".
        std::size_t breakEnd = kNone;     // the line if it breaks at the last opportunity
        std::size_t breakResume = kNone;  // and where the next line then starts
        std::size_t cur = start;
        bool overflow = false;
        while (cur < text.size()) {
            const std::size_t length = GbkCharLength(text, cur);
            const std::size_t next = cur + length;
            if (text[cur] == ' ') {
                // Spaces are not measured, so one at the end of a line cannot push it over the
                // width.
                if (cur > start) breakEnd = cur, breakResume = next;
                cur = next;
                continue;
            }
            // Set before measuring, so that a double-byte character that does not fit moves whole
            // to the next line.
            if (length == 2 && cur > start) breakEnd = cur, breakResume = cur;
            if (measure(text.substr(start, next - start)) > width) {
                overflow = true;
                break;
            }
            fitEnd = next;
            if (length == 2) breakEnd = next, breakResume = next;
            cur = next;
        }
        if (!overflow) {
            lines.push_back(TrimEnd(text.substr(start)));
            return;
        }
        std::size_t resume;
        if (breakEnd != kNone && breakEnd > start) {
            lines.push_back(TrimEnd(text.substr(start, breakEnd - start)));
            resume = breakResume;
        } else if (fitEnd > start) {
            lines.push_back(text.substr(start, fitEnd - start));
            resume = fitEnd;
        } else {
            // Not even the first character fits; it is taken all the same, or pos would never
            // advance.
            resume = start + GbkCharLength(text, start);
            lines.push_back(text.substr(start, resume - start));
        }
        while (resume < text.size() && text[resume] == ' ') ++resume;
        pos = resume;
    }
}

}  // namespace

std::vector<std::string_view> WrapGbkLines(std::string_view gbk, std::int32_t width,
                                           const TextMeasure& measure, std::size_t maxLines) {
    std::vector<std::string_view> lines;
    std::size_t pos = 0;
    while (pos < gbk.size() && lines.size() < maxLines) {
        std::size_t end = pos;
        while (end < gbk.size() && !IsLineBreak(gbk[end])) ++end;
        WrapParagraph(gbk.substr(pos, end - pos), width, measure, maxLines, lines);
        if (end < gbk.size())
            end += gbk[end] == '\r' && end + 1 < gbk.size() && gbk[end + 1] == '\n' ? 2 : 1;
        pos = end;
    }
    return lines;
}

}  // namespace qelprt
