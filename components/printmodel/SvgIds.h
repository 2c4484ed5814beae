// Cairo names an SVG page's group and its images after process-wide surface counters, so the same
// page drawn twice in one process comes out with other ids. The ids are renumbered in the order
// they first appear, which makes a page's bytes depend on its drawing only.
#pragma once

#include <string>
#include <string_view>

namespace qelprt {

// Renumbers the ids "surfaceN" and "imageN" (definitions id="..." and references #...) from 1,
// each kind on its own, consistently within the document.
std::string NumberSvgIdsInOrder(std::string_view svg);

}  // namespace qelprt
