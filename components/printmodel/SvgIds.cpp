#include "printmodel/SvgIds.h"

#include <array>
#include <map>

namespace qelprt {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

struct Kind {
    std::string_view name;
    std::map<std::string_view, int> numbers;  // old number -> new, in order of appearance
};

}  // namespace

std::string NumberSvgIdsInOrder(std::string_view svg) {
    std::array<Kind, 2> kinds{{{"surface", {}}, {"image", {}}}};
    std::string out;
    out.reserve(svg.size());
    std::size_t copied = 0;
    for (std::size_t at = 0; at < svg.size(); ++at) {
        std::size_t name = std::string_view::npos;
        if (svg[at] == '#')
            name = at + 1;
        else if (svg.compare(at, 4, "id=\"") == 0)
            name = at + 4;
        if (name == std::string_view::npos) continue;
        for (Kind& kind : kinds) {
            if (svg.compare(name, kind.name.size(), kind.name) != 0) continue;
            const std::size_t digits = name + kind.name.size();
            std::size_t end = digits;
            while (end < svg.size() && IsDigit(svg[end])) ++end;
            if (end == digits) break;
            const auto [it, added] = kind.numbers.try_emplace(
                svg.substr(digits, end - digits), static_cast<int>(kind.numbers.size()) + 1);
            out.append(svg, copied, digits - copied);
            out += std::to_string(it->second);
            copied = end;
            at = end - 1;
            break;
        }
    }
    out.append(svg, copied, std::string_view::npos);
    return out;
}

}  // namespace qelprt
