// Where the running code lives: the printed footer names the versions of both files.
#pragma once

#include <string>

namespace qelprt {

// The full path of the file that holds the report library's code.
std::string OwnModulePath();
// The full path of the program that loaded the library.
std::string HostExecutablePath();

}  // namespace qelprt
