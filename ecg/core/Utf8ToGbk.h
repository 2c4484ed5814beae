// Strict UTF-8 to GBK conversion for the host's texts.
#pragma once

#include <string>
#include <string_view>

namespace qelecg {

// The GBK bytes of a UTF-8 text. A byte sequence that is not UTF-8, or a character GBK cannot
// hold, throws InputError "<what>: ..." naming the character and where it is in the text.
std::string Utf8ToGbk(std::string_view utf8, const std::string& what);

}  // namespace qelecg
