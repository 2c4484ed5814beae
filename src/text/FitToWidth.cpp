#include "text/FitToWidth.h"

#include <utility>

namespace qelprt {

std::string FitToWidth(std::string_view gbk, float room, const TextWidthOf& width) {
    if (width(gbk) <= room) return std::string(gbk);
    std::string best;
    if (width(kGbkEllipsis) > room) return best;
    best = kGbkEllipsis;
    // Widths grow with the characters kept, so the first start that no longer fits ends the
    // search; texts of a row are a few dozen characters.
    for (std::size_t end = GbkCharBytes(gbk, 0); end < gbk.size(); end += GbkCharBytes(gbk, end)) {
        std::string_view kept = gbk.substr(0, end);
        while (!kept.empty() && kept.back() == ' ') kept.remove_suffix(1);
        std::string candidate(kept);
        candidate += kGbkEllipsis;
        if (width(candidate) > room) break;
        best = std::move(candidate);
    }
    return best;
}

}  // namespace qelprt
