// The encoding of a settings file. The host writes them in GBK; IT staff on Linux write them in
// UTF-8. Both are read as GBK, which is what the report prints.
#pragma once

#include <string>

namespace qelprt {

// The text in GBK: a file that begins with a UTF-8 byte order mark, or is valid UTF-8 and holds
// characters beyond ASCII, is converted from UTF-8 (the mark dropped; a character GBK cannot
// hold becomes '?', as Windows writes it); any other file is GBK, or ASCII, and kept as it is.
// Chinese text in GBK is practically never valid UTF-8: its lead bytes 0x81-0xFE are followed
// by bytes that UTF-8 does not allow there.
std::string SettingsTextInGbk(std::string text);

}  // namespace qelprt
