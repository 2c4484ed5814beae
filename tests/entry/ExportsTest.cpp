// The library as a host sees it: the shared library, its exports, their errors and its version.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <string_view>

#include "qelprt/error.hpp"
#include "qelprt/hostrt.h"
#include "qelprt/qelprt.h"
#include "support/HostRecords.h"
#include "support/Programs.h"
#include "support/TempDir.h"

namespace {

// Reads the names from the output of nm, one "address type name" line per symbol. If the command
// cannot be started the set is empty, which fails the comparison with the expected exports instead
// of passing unnoticed.
std::set<std::string> DefinedDynamicSymbols(const std::string& library) {
    std::string command = "nm -D --defined-only '" + library + "'";
    // The deleter closes the pipe on every return path, and is not called when popen gave null.
    std::unique_ptr<FILE, decltype(&pclose)> pipe(popen(command.c_str(), "r"), &pclose);
    std::set<std::string> names;
    if (!pipe) return names;
    char line[1024];
    while (fgets(line, sizeof line, pipe.get()) != nullptr) {
        std::istringstream fields(line);
        std::string address, type, name;
        // A line with fewer than three fields names no defined symbol and is skipped.
        if (fields >> address >> type >> name) names.insert(name);
    }
    return names;
}

// The sets must be equal, so an extra symbol that leaks out fails the test just as a missing entry
// point does.
TEST(Exports, TheReportLibraryExportsItsEntryPointsAndVersionAndNothingElse) {
    EXPECT_EQ(DefinedDynamicSymbols(QEL_REPORT_LIBRARY),
              (std::set<std::string>{"QelPrintTask", "QelPrintTaskEx", "QelPrintTaskOpt",
                                     "QelPrintVersion", "QelPrintSettingsWarnings"}));
}

TEST(Exports, TheLibrarysVersionIsTheHeadersAndTheProjects) {
    EXPECT_STREQ(QelPrintVersion(), QELPRT_VERSION_STRING);
    EXPECT_STREQ(QelPrintVersion(), QEL_PROJECT_VERSION);
    EXPECT_EQ(std::to_string(QELPRT_VERSION_MAJOR) + "." + std::to_string(QELPRT_VERSION_MINOR) +
                  "." + std::to_string(QELPRT_VERSION_PATCH),
              QELPRT_VERSION_STRING);
}

// The closing bracket is part of the search, so a soname ending in .so.1 is not mistaken for one
// ending in .so.10.
TEST(Exports, TheSonameCarriesTheMajorVersion) {
    const std::string soname = "libqelprt.so." + std::to_string(QELPRT_VERSION_MAJOR);
    const std::string dynamic = qelprt::test::ToolOutput({"readelf", "-d", QEL_REPORT_LIBRARY});
    EXPECT_NE(dynamic.find("Library soname: [" + soname + "]"), std::string::npos) << dynamic;
}

// The environment override is declared before the records, so it is in place before they are built
// and outlasts them. Both exist by the time the constructor body sets the page list.
class EntryPoints : public ::testing::Test {
protected:
    EntryPoints() { records.ecg.PageList = records.Bytes("0"); }
    qelprt::test::ScopedEnv noSettings_{"QELPRT_CONFIG_DIR", "/nonexistent-qelprt-config"};
    qelprt::test::HostRecords records;
};

TEST_F(EntryPoints, AnUnknownPrintModelIsAnErrorWithCodeAndMessage) {
    records.info.PRINT_MODEL = 99;
    char message[200] = "untouched";
    EXPECT_EQ(QelPrintTaskEx(&records.ecg, records.info, message, sizeof message),
              QELPRT_E_NO_MODEL);
    EXPECT_NE(std::string(message).find("PRINT_MODEL 99"), std::string::npos) << message;
}

// QelPrintTaskEx returns the code, while QelPrintTask throws. The handler matches only if the type
// thrown in the library is recognised here as the same QelError.
TEST_F(EntryPoints, TheExceptionCrossesTheLibraryBoundaryAsQelError) {
    records.info.PRINT_MODEL = -3;
    try {
        QelPrintTask(&records.ecg, records.info);
        FAIL() << "no error";
    } catch (const qelprt::QelError& e) {
        EXPECT_EQ(e.code(), QELPRT_E_NO_MODEL);
    }
}

TEST_F(EntryPoints, MessagesAreCutToTheBufferAndAlwaysTerminated) {
    char small[8];
    // Filled without a zero byte, so the length of 7 below can only come from a terminator written
    // by the call, in the last of the 8 bytes.
    std::memset(small, 'x', sizeof small);
    EXPECT_EQ(QelPrintTaskEx(nullptr, records.info, small, sizeof small), QELPRT_E_ARGUMENT);
    EXPECT_EQ(std::strlen(small), 7u);
    EXPECT_EQ(QelPrintTaskEx(nullptr, records.info, nullptr, 0), QELPRT_E_ARGUMENT);
}

// Each byte sequence a UTF-8 decoder accepts: no stray continuation byte, no cut character.
bool IsUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // The high bits of the first byte give the length: 0xE5 >> 4 is 14, so three bytes. A
        // continuation byte such as 0x83 matches no case and yields 0, which is rejected.
        const std::size_t length = lead < 0x80       ? 1
                                   : lead >> 5 == 6  ? 2
                                   : lead >> 4 == 14 ? 3
                                   : lead >> 3 == 30 ? 4
                                                     : 0;
        if (length == 0 || i + length > text.size()) return false;
        for (std::size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        i += length;
    }
    return true;
}

class CutMessages : public EntryPoints {
protected:
    // A report that ends with a message holding Chinese text: the picture's name.
    CutMessages() {
        records.ecg.SV1 = records.Bytes("0.85");
        records.ecg.RV5 = records.Bytes("1.62");
        records.info.PRINT_MODEL = 4;
        records.info.OUTPUT_MODE = 2;
        records.info.PICTURE_FILE = records.Utf8("/nonexistent-qelprt/心电图报告图片.bmp");
    }
    // Repeats the same failing report, so the message differs between calls only by where it is
    // cut.
    std::int32_t Run(char* message, std::size_t size) {
        return QelPrintTaskEx(&records.ecg, records.info, message, size);
    }
};

TEST_F(CutMessages, EveryBufferSizeGetsTheLongestWholeCharacterPrefix) {
    char full[1024];
    ASSERT_EQ(Run(full, sizeof full), QELPRT_E_PICTURE);
    const std::string message = full;
    ASSERT_NE(message.find("心电图报告图片"), std::string::npos) << message;
    // The last size, message.size() + 1, is the first with room for the whole text and its
    // terminator.
    for (std::size_t size = 0; size <= message.size() + 1; ++size) {
        std::string buffer(size + 1, '#');  // one guard byte past the buffer
        ASSERT_EQ(Run(buffer.data(), size), QELPRT_E_PICTURE);
        EXPECT_EQ(buffer.back(), '#') << size;
        // With size 0 not even a terminator may be written, so the guard byte stands alone and
        // there is no string to read.
        if (size == 0) {
            EXPECT_EQ(buffer, "#");
            continue;
        }
        const std::string got = buffer.c_str();
        EXPECT_TRUE(IsUtf8(got)) << size << ": " << got;
        EXPECT_EQ(message.compare(0, got.size(), got), 0) << size;
        // Shorter than the room only by the bytes of the one character that did not fit.
        const std::size_t room = std::min(size - 1, message.size());
        // A UTF-8 character has at most four bytes, so one that does not fit leaves at most three
        // bytes unused. With three-byte Chinese characters the gap is at most two.
        EXPECT_LE(room - got.size(), 3u) << size;
        // If room is left over, the next byte of the full message must start a multi-byte
        // character. An ASCII character there would have fitted, so the cut would have come too
        // early.
        EXPECT_TRUE(got.size() == room ||
                    (static_cast<unsigned char>(message[got.size()]) & 0xC0) == 0xC0)
            << size;
    }
}

// A null pointer with a size of 64 must not be written through, and the error code is still
// returned.
TEST_F(CutMessages, ANullBufferTakesNoMessageWhateverItsSize) {
    EXPECT_EQ(Run(nullptr, 0), QELPRT_E_PICTURE);
    EXPECT_EQ(Run(nullptr, 64), QELPRT_E_PICTURE);
}

}  // namespace
