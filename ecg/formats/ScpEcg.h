// SCP-ECG (EN 1064) files: the pointer section, patient data (1), Huffman tables (2), leads (3),
// QRS locations and reference beats (4, 5) and rhythm data (6), with their CRCs.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "core/Recording.h"

namespace qelecg::formats {

// Keeps the samples of `span` only: each lead is decoded from its start, in time bounded by its
// bytes. A file whose bytes are not those of an SCP-ECG record, or that fails a CRC, is an
// InputError naming `path`, the section and what is wrong.
Recording ParseScpEcg(std::string_view bytes, const std::string& path, const TimeSpan& span = {});

// Whether the first bytes of a file look like an SCP-ECG record (its section 0 header).
bool LooksLikeScpEcg(std::string_view head);

namespace scp {
// The report's lead index of a lead code of section 3 (also DICOM's SCP-ECG lead codes).
std::optional<int> LeadOfCode(int code);

// Section 1's tags onto the report's fields (GBK) and the acquisition time.
void ReadPatientSection(std::string_view section, const std::string& where, Recording& rec);
}  // namespace scp

}  // namespace qelecg::formats
