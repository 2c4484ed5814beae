// A report's page files (PNG, SVG) placed as one set: the set replaces the earlier set of that
// name whole, its higher-numbered pages included, or nothing changes. Files cannot be renamed
// together, so the set goes through a journal beside the target, under a lock on its folder:
//   1. the new pages are staged in .NAME.qelprint-new/ (any failure: it goes, nothing changed);
//   2. .NAME.qelprint-new/.decided is written: from here on the set is placed;
//   3. the earlier set's pages are moved into .NAME.qelprint-old/, then .aside is written there;
//   4. the new pages are renamed into place, and both folders removed.
// Steps 2 to 4 are renames only and an ending signal waits for them. A kill -9 or a power cut
// there leaves the journal; the next placement to that name finishes the set first.
#pragma once

#include <filesystem>
#include <vector>

namespace qelprint {

// Places the produced pages, in order, as the target's page set (PageFile names) and returns
// their paths. Throws OutputError, the earlier set then unchanged.
std::vector<std::filesystem::path> PlacePageSet(const std::vector<std::filesystem::path>& produced,
                                                const std::filesystem::path& target);

// Finishes a placement to the target that a kill cut off after step 2, or drops one cut off
// before it; nothing when there is none. Call under the folder's lock (PlacePageSet does).
void FinishInterruptedPageSet(const std::filesystem::path& target);

}  // namespace qelprint
