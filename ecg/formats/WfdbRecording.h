// From a WFDB record to the report's leads.
#pragma once

#include <limits>
#include <string>

#include "core/Recording.h"
#include "formats/Wfdb.h"

namespace qelecg {

// Maps the header's signals onto lead indices by their descriptions, reads the span of them and
// converts it to µV. Signals that are no lead of the report are left out; a record lacking one
// of the twelve standard leads is refused naming it.
Recording RecordingFromWfdb(const wfdb::Header& header, TimeSpan span = {});

// Reads the header (".hea" may be left out of the path) and the span of its signal files.
Recording ReadWfdbRecording(const std::string& path, TimeSpan span = {});

}  // namespace qelecg
