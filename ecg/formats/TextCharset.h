// Texts of a recording's file in its own character set, into the GBK the report prints.
#pragma once

#include <string>
#include <string_view>

namespace qelecg::formats {

// The GBK bytes of `text` written in `charset` (an iconv name: "ISO-8859-1", "UTF-8",
// "GB18030", "GBK"). Bytes that are not text of that set, and characters GBK cannot hold,
// throw InputError "<what>: ...", as for the patient file.
std::string CharsetToGbk(std::string_view text, const char* charset, const std::string& what);

// The UTF-8 of `text` written in `charset` (an iconv name); bytes that are not text of that set
// throw InputError "<what>: ...".
std::string CharsetToUtf8(std::string_view text, const char* charset, const std::string& what);

// The text with blanks and NULs removed at both ends.
std::string_view TrimText(std::string_view text);

}  // namespace qelecg::formats
