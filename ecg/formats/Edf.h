// EDF and EDF+ files: the fixed header, the signals whose labels name leads ("ECG I", "I",
// "Lead I"...), their physical and digital ranges, and data records of any duration. EDF+
// annotation signals are left out.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/InputFile.h"
#include "core/Recording.h"

namespace qelecg::formats {

// Reads the samples of `span` only, from the data records that hold them. A header or data the
// reader cannot use is an InputError naming `path` and the field. Of an EDF+D file only the
// part before its first gap between data records is read, with a warning.
Recording ReadEdf(const RandomAccessBytes& in, const std::string& path, const TimeSpan& span);
Recording ParseEdf(std::string_view bytes, const std::string& path, const TimeSpan& span = {});

// Whether the first bytes of a file look like an EDF header ("0" and blanks, then digits where
// the header's length stands).
bool LooksLikeEdf(std::string_view head);

// The lead index of an EDF signal label, none when it names no lead of the report.
std::optional<int> LeadOfEdfLabel(std::string_view label);

}  // namespace qelecg::formats
