// Philips resting-ECG XML files (SierraECG 1.03, PhilipsECG 1.04 and 1.04.01), in UTF-8 or
// UTF-16 with a BOM: the XLI-compressed leads of `parsedwaveforms`, the cart's measurements and
// statements, and the patient.
#pragma once

#include <string>
#include <string_view>

#include "core/Recording.h"

namespace qelecg::formats {

// Whether the file's first bytes open a `restingecgdata` document, in either encoding.
bool LooksLikePhilipsXml(std::string_view head);

// The recording of the file's bytes; a file the reader cannot use is an InputError naming `path`.
Recording ParsePhilipsXml(std::string_view bytes, const std::string& path);

}  // namespace qelecg::formats
