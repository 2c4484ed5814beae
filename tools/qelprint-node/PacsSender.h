// Files a report in the PACS: one C-STORE of an Encapsulated PDF over an association of its
// own, so a PACS that went away costs one failed attempt, not a stuck connection.
#pragma once

#include <filesystem>
#include <string>

#include "NodeSettings.h"

class DcmTransportLayer;

namespace qelnode {

struct Filed {
    bool ok = false;
    bool retry = false;  // the PACS could not be reached or was busy: try again later
    std::string what;    // why not
};

Filed FileInPacs(const NodeSettings& settings, const std::filesystem::path& report,
                 DcmTransportLayer* tls);

}  // namespace qelnode
