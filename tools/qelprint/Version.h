// What qelprint --version prints.
#pragma once

#include <string>

namespace qelprint {

// qelprint's version, the version of the qelprt headers it was built with and that of the
// library it runs with, with the library's path: three lines.
std::string VersionText();

}  // namespace qelprint
