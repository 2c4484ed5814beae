// HL7 annotated ECG (aECG) XML: the RHYTHM series' first sequence set (its time sequence's
// increment for the rate, each lead's scale, origin and digits), the subject's demographics and
// the time of the ECG.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/Recording.h"

namespace qelecg::formats {

// A document or series the reader cannot use is an InputError naming `path` and the element.
Recording ParseAecg(std::string_view bytes, const std::string& path);
Recording ReadAecgFile(const std::string& path);

// Whether the first bytes of a file open an XML document whose root is AnnotatedECG.
bool LooksLikeAecg(std::string_view head);

// The lead index of an MDC lead code ("MDC_ECG_LEAD_AVR"), none for a lead not in the report.
std::optional<int> LeadOfMdcCode(std::string_view code);

}  // namespace qelecg::formats
