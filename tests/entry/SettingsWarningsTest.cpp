// QelPrintSettingsWarnings as a host uses it: what the library makes of the print settings, one
// warning a line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "qelprt/qelprt.h"
#include "support/TempDir.h"

namespace {

using qelprt::test::ScopedEnv;

// Goes on after the inserted text, so a replacement that contains from is not replaced again. from
// must not be empty, as an empty text is found at each position.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    std::size_t at = 0;
    while ((at = text.find(from, at)) != std::string::npos) {
        text.replace(at, from.size(), to);
        at += to.size();
    }
    return text;
}

class SettingsWarnings : public ::testing::Test {
protected:
    // The warnings and their number, through a buffer that holds them all.
    std::int32_t Read(std::string& text) {
        char buffer[8192];
        // Filled with a visible character so that the text ends only where the library puts its
        // closing null, not at a zero that happened to be there.
        std::memset(buffer, '#', sizeof buffer);
        const std::int32_t count = QelPrintSettingsWarnings(buffer, sizeof buffer);
        text = buffer;
        return count;
    }
    std::string Ini() const { return (dir.path() / "qelsorvel.ini").string(); }

    // Comes before config, which takes the folder's path; each test thus reads only the settings
    // file it writes itself.
    qelprt::test::TempDir dir;
    ScopedEnv config{"QELPRT_CONFIG_DIR", dir.path().c_str()};
    // Both variables are unset because they win over the file, and a value from the surrounding
    // environment would change the warnings.
    ScopedEnv resolution{"QELPRT_RESOLUTION", nullptr};
    ScopedEnv timeout{"QELPRT_PRINTSERVICETIMEOUT", nullptr};
};

TEST_F(SettingsWarnings, EachValueThatCannotBeUsedIsOneLineNamingItsKeyValueSourceAndWhatIsUsed) {
    struct Case {
        const char* name;
        const char* file;                // the settings file; nullptr: none
        const char* resolutionVariable;  // QELPRT_RESOLUTION; nullptr: unset
        std::int32_t count;
        std::string text;  // {ini}: the file's path
    };
    // Text that is no number falls back to the default of 300 dpi, while a number out of range
    // moves to the nearer limit: 2400 becomes 600 and 50 becomes 72. In the case with both
    // sources, 300 in the file is usable but the variable's 50 is what counts.
    const Case cases[] = {
        {"no file", nullptr, nullptr, 0, ""},
        {"usable values", "[PRINTMODEL]\nResolution=600\nPrintServiceTimeout=10\n", nullptr, 0, ""},
        {"a resolution that is no number", "[PRINTMODEL]\nResolution=abc\n", nullptr, 1,
         "Resolution \"abc\" ({ini}) is not a whole number: 300 dpi is used\n"},
        {"both beyond their limits", "[PRINTMODEL]\nResolution=2400\nPrintServiceTimeout=0\n",
         nullptr, 2,
         "Resolution \"2400\" ({ini}) is above the highest, 600 dpi, beyond which a page takes "
         "more than 160 MB: 600 dpi is used\n"
         "PrintServiceTimeout \"0\" ({ini}) is below the lowest, 1 s: 1 s is used\n"},
        {"the variable over a usable file", "[PRINTMODEL]\nResolution=300\n", "50", 1,
         "Resolution \"50\" (QELPRT_RESOLUTION) is below the lowest, 72 dpi: 72 dpi is used\n"},
        {"a GBK file", "[PRINTMODEL]\nResolution=\xC8\xFD\xB0\xD9\n", nullptr, 1,
         "Resolution \"三百\" ({ini}) is not a whole number: 300 dpi is used\n"},
        {"a UTF-8 file", "[PRINTMODEL]\nResolution=三百\n", nullptr, 1,
         "Resolution \"三百\" ({ini}) is not a whole number: 300 dpi is used\n"},
        {"a line break in the variable", nullptr, "3\n00", 1,
         "Resolution \"3 00\" (QELPRT_RESOLUTION) is not a whole number: 300 dpi is used\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Takes away the file of the case before, which the cases without a file would otherwise
        // read.
        std::filesystem::remove(Ini());
        if (c.file != nullptr) dir.Write("qelsorvel.ini", c.file);
        ScopedEnv variable("QELPRT_RESOLUTION", c.resolutionVariable);
        std::string text;
        EXPECT_EQ(Read(text), c.count);
        EXPECT_EQ(text, Replaced(c.text, "{ini}", Ini()));
        // Ties the count to the lines of the text. The case with a line break in its value depends
        // on this: "3\n00" is shown as "3 00", so it stays one line.
        EXPECT_EQ(static_cast<std::int32_t>(std::count(text.begin(), text.end(), '\n')), c.count);
    }
}

TEST_F(SettingsWarnings, EveryBufferSizeGetsTheLongestWholeCharacterPrefixAndTheCount) {
    // Both values are three-byte characters in UTF-8, so many of the buffer sizes tried below end
    // inside a character.
    dir.Write("qelsorvel.ini", "[PRINTMODEL]\nResolution=三百\nPrintServiceTimeout=十\n");
    std::string full;
    ASSERT_EQ(Read(full), 2);
    ASSERT_NE(full.find("十"), std::string::npos) << full;
    // Runs up to one byte more than the text, the first size that holds it all with its closing
    // null.
    for (std::size_t size = 0; size <= full.size() + 1; ++size) {
        std::string buffer(size + 1, '#');  // one guard byte past the buffer
        ASSERT_EQ(QelPrintSettingsWarnings(buffer.data(), size), 2) << size;
        EXPECT_EQ(buffer.back(), '#') << size;
        if (size == 0) {
            EXPECT_EQ(buffer, "#");
            continue;
        }
        const std::string got = buffer.c_str();
        EXPECT_EQ(full.compare(0, got.size(), got), 0) << size;
        // Short of the room only by the bytes of the one character that did not fit.
        const std::size_t room = std::min(size - 1, full.size());
        EXPECT_LE(room - got.size(), 3u) << size;
        // In UTF-8 a byte of the form 10xxxxxx continues a character. If the first byte left out
        // is one of these, the cut went through the middle of a character.
        EXPECT_TRUE(got.size() == full.size() ||
                    (static_cast<unsigned char>(full[got.size()]) & 0xC0) != 0x80)
            << size << ": cut inside a character";
        if (got.size() < full.size()) {
            // The second newline is the last byte of the full text, so a shortened text can hold
            // one at most.
            EXPECT_LT(std::count(got.begin(), got.end(), '\n'), 2) << size;
        }
    }
}

TEST_F(SettingsWarnings, ANullTextTakesNothingAndStillGetsTheCount) {
    dir.Write("qelsorvel.ini", "[PRINTMODEL]\nResolution=abc\n");
    EXPECT_EQ(QelPrintSettingsWarnings(nullptr, 0), 1);
    // A size given with a null text must not lead to a write; only the count comes back.
    EXPECT_EQ(QelPrintSettingsWarnings(nullptr, 64), 1);
    char untouched[] = "untouched";
    EXPECT_EQ(QelPrintSettingsWarnings(untouched, 0), 1);
    EXPECT_STREQ(untouched, "untouched");
}

TEST_F(SettingsWarnings, ManyThreadsAtOnceGetTheSameWarnings) {
    dir.Write("qelsorvel.ini", "[PRINTMODEL]\nResolution=abc\nPrintServiceTimeout=3600\n");
    std::string expected;
    ASSERT_EQ(Read(expected), 2);
    constexpr int kThreads = 8, kCalls = 50;
    // One counter for each thread, read only after the join. The comparison happens inside the
    // thread, where the text buffer lives.
    std::vector<int> same(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kCalls; ++i) {
                char text[1024];
                if (QelPrintSettingsWarnings(text, sizeof text) == 2 && expected == text) ++same[t];
            }
        });
    for (std::thread& thread : threads) thread.join();
    // Each thread must have matched in all 50 calls, both the count of 2 and the exact text.
    EXPECT_EQ(same, std::vector<int>(kThreads, kCalls));
}

}  // namespace
