// The files a test's code left in a folder, and their bytes.
#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

namespace qelprt::test {

// Every regular file under dir, in its subfolders too, hidden ones included, sorted; none when
// dir does not exist.
inline std::vector<std::filesystem::path> FilesUnder(const std::filesystem::path& dir) {
    std::vector<std::filesystem::path> files;
    std::error_code ignored;
    for (std::filesystem::recursive_directory_iterator it(dir, ignored), end; it != end;
         it.increment(ignored))
        if (it->is_regular_file(ignored)) files.push_back(it->path());
    std::sort(files.begin(), files.end());
    return files;
}

// The bytes of a file; none when it cannot be read.
inline std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

}  // namespace qelprt::test
