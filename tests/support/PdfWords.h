// The words of a PDF with their boxes, as poppler's pdftotext -bbox gives them back: one
// <page width= height=> a page, one <word xMin= yMin= xMax= yMax=>text</word> a word, in points
// from the page's top-left corner.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace qelprt::test {

struct PdfWord {
    double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
    std::string text;  // UTF-8, XML entities as pdftotext writes them
};

struct PdfPageWords {
    double width = 0, height = 0;
    std::vector<PdfWord> words;
};

inline std::vector<PdfPageWords> PdfWordsByPage(const std::string& html) {
    std::vector<PdfPageWords> pages;
    for (std::size_t at = html.find('<'); at != std::string::npos; at = html.find('<', at + 1)) {
        if (html.compare(at, 6, "<page ") == 0) {
            PdfPageWords page;
            if (std::sscanf(html.c_str() + at, "<page width=\"%lf\" height=\"%lf\"", &page.width,
                            &page.height) == 2)
                pages.push_back(page);
            continue;
        }
        if (html.compare(at, 6, "<word ") != 0 || pages.empty()) continue;
        PdfWord word;
        int textAt = 0;
        if (std::sscanf(html.c_str() + at,
                        "<word xMin=\"%lf\" yMin=\"%lf\" xMax=\"%lf\" yMax=\"%lf\">%n", &word.xMin,
                        &word.yMin, &word.xMax, &word.yMax, &textAt) != 4 ||
            textAt == 0)
            continue;
        const std::size_t start = at + static_cast<std::size_t>(textAt);
        word.text = html.substr(start, html.find("</word>", start) - start);
        pages.back().words.push_back(std::move(word));
    }
    return pages;
}

}  // namespace qelprt::test
