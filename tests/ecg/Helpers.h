// What the qelprint tests share: the real recordings, their raw bytes, temporary copies,
// input errors.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/Errors.h"
#include "support/Files.h"

namespace qelecg::test {

using qelprt::test::ReadFile;

inline std::filesystem::path EcgDir() { return std::filesystem::path(QEL_ECG_DIR); }

// Whether fuzz/TARGET/corpus/NAME, a seed a test makes, holds `bytes`; with QEL_WRITE_FUZZ_SEEDS=1
// in the environment it is written so first.
inline ::testing::AssertionResult IsFuzzSeed(const std::string& target, const std::string& name,
                                             const std::string& bytes) {
    const std::filesystem::path seed =
        std::filesystem::path(QEL_TESTS_DIR) / ".." / "fuzz" / target / "corpus" / name;
    if (const char* write = std::getenv("QEL_WRITE_FUZZ_SEEDS"); write && std::string(write) == "1")
        std::ofstream(seed, std::ios::binary | std::ios::trunc) << bytes;
    if (!std::filesystem::is_regular_file(seed))
        return ::testing::AssertionFailure()
               << seed << " is missing (QEL_WRITE_FUZZ_SEEDS=1 writes it)";
    if (ReadFile(seed) != bytes)
        return ::testing::AssertionFailure()
               << seed << " is not what the test makes (QEL_WRITE_FUZZ_SEEDS=1 writes it)";
    return ::testing::AssertionSuccess();
}

inline void WriteBytes(const std::filesystem::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary) << bytes;
}

// The little-endian 16-bit value at a byte offset, read independently of the reader.
inline int RawInt16(const std::string& bytes, std::size_t offset) {
    const auto lo = static_cast<unsigned char>(bytes.at(offset));
    const auto hi = static_cast<unsigned char>(bytes.at(offset + 1));
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(lo | hi << 8));
}

// Copies the files of a recording into a folder the test may change.
inline void CopyRecord(const std::string& name, const std::filesystem::path& to) {
    for (const auto& e : std::filesystem::directory_iterator(EcgDir()))
        if (e.path().stem() == name) {
            std::filesystem::copy_file(e.path(), to / e.path().filename());
            std::filesystem::permissions(to / e.path().filename(),
                                         std::filesystem::perms::owner_write,
                                         std::filesystem::perm_options::add);
        }
}

// Success when `run` throws an InputError whose message holds `part`.
template <typename Run>
::testing::AssertionResult ThrowsInputErrorWith(Run&& run, const std::string& part) {
    try {
        run();
    } catch (const InputError& e) {
        if (std::string(e.what()).find(part) != std::string::npos)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "the error \"" << e.what() << "\" lacks \"" << part << "\"";
    }
    return ::testing::AssertionFailure() << "no InputError; expected one with \"" << part << "\"";
}

inline std::string Replace(std::string text, const std::string& from, const std::string& to) {
    const auto at = text.find(from);
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

}  // namespace qelecg::test
