// MUSE "RestingECG" XML: the rhythm waveform (base64 16-bit little-endian samples per lead), the
// patient and test demographics, the system's measurements and its diagnosis statements.
#pragma once

#include <string>
#include <string_view>

#include "core/Recording.h"

namespace qelecg::formats {

// A document or waveform the reader cannot use is an InputError naming `path` and the element.
Recording ParseMuseXml(std::string_view bytes, const std::string& path);
Recording ReadMuseXmlFile(const std::string& path);

// Whether the first bytes of a file open an XML document whose root is RestingECG.
bool LooksLikeMuseXml(std::string_view head);

}  // namespace qelecg::formats
