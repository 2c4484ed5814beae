/*
 * Rewrites the numbers in an SVG's surface and image ids by order of first appearance. One scan
 * for each kind collects where the digits stand, the finds are sorted by position, and a single
 * pass copies the text between them and puts in the new numbers.
 */
#include "printmodel/SvgIds.h"

#include <algorithm>
#include <array>
#include <map>
#include <vector>

namespace qelprt {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

constexpr std::array<std::string_view, 2> kKinds = {"surface", "image"};

// One id to renumber: its digits at [begin, end).
struct Found {
    std::size_t begin;
    std::size_t end;
    std::size_t kind;
};

// Where a name stands as an id or a reference to one: after id=" or #, with digits after it.
void FindIds(std::string_view svg, std::size_t kind, std::vector<Found>& found) {
    const std::string_view name = kKinds[kind];
    for (std::size_t at = svg.find(name); at != std::string_view::npos;
         at = svg.find(name, at + name.size())) {
        // The bounds tests come first, as a name may stand at the very start of the text.
        const bool named =
            (at >= 1 && svg[at - 1] == '#') || (at >= 4 && svg.substr(at - 4, 4) == "id=\"");
        std::size_t end = at + name.size();
        while (end < svg.size() && IsDigit(svg[end])) ++end;
        if (named && end > at + name.size()) found.push_back({at + name.size(), end, kind});
    }
}

}  // namespace

std::string NumberSvgIdsInOrder(std::string_view svg) {
    std::vector<Found> found;
    for (std::size_t kind = 0; kind < kKinds.size(); ++kind) FindIds(svg, kind, found);
    // The scans ran kind after kind, but the copying below needs positions that only go forward.
    std::sort(found.begin(), found.end(),
              [](const Found& a, const Found& b) { return a.begin < b.begin; });

    std::array<std::map<std::string_view, int>, kKinds.size()> numbers;
    std::string out;
    out.reserve(svg.size());
    std::size_t copied = 0;
    for (const Found& f : found) {
        auto& known = numbers[f.kind];
        // The size is taken before the insertion, so the first id gets 1: surface12, surface15,
        // surface12 become 1, 2, 1. The keys are views into svg.
        const auto [it, added] = known.try_emplace(svg.substr(f.begin, f.end - f.begin),
                                                   static_cast<int>(known.size()) + 1);
        out.append(svg, copied, f.begin - copied);
        out += std::to_string(it->second);
        copied = f.end;
    }
    out.append(svg, copied, std::string_view::npos);
    return out;
}

}  // namespace qelprt
