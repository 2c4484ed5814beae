// Cutting a row to its column: whole GBK characters, blanks at the cut dropped, "…" at the end.
#include <gtest/gtest.h>

#include <string>

#include "canvas/Gbk.h"
#include "host/HostText.h"
#include "support/HostRecords.h"
#include "text/FitToWidth.h"

namespace qelprt {
namespace {

// One unit a byte: an ASCII character is 1 wide, a double-byte character and "…" are 2.
float ByteWidth(std::string_view gbk) { return static_cast<float>(gbk.size()); }

struct FitCase {
    const char* utf8;
    float room;
    const char* fitted;  // UTF-8
};

class FitToWidthCases : public ::testing::TestWithParam<FitCase> {};

TEST_P(FitToWidthCases, KeepsTheLongestStartThatFitsWithItsEllipsis) {
    const FitCase& c = GetParam();
    test::HostRecords records;
    const std::string fitted = FitToWidth(Text(records.Utf8(c.utf8)), c.room, ByteWidth);
    EXPECT_EQ(GbkToUtf8(fitted), c.fitted) << c.utf8 << " in " << c.room;
    EXPECT_LE(ByteWidth(fitted), c.room);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, FitToWidthCases,
    ::testing::Values(FitCase{"ZY20261222001", 13, "ZY20261222001"},  // fits exactly: unchanged
                      FitCase{"ZY20261222001", 12, "ZY20261222…"},
                      FitCase{"姓  名: 欧阳明华", 16, "姓  名: 欧阳明华"},
                      FitCase{"姓  名: 欧阳明华", 15, "姓  名: 欧阳…"},
                      FitCase{"姓  名: 欧阳明华", 13, "姓  名: 欧…"},  // never half a character
                      FitCase{"姓  名: 欧阳明华", 10, "姓  名:…"},     // blanks at the cut go
                      FitCase{"姓  名: 欧阳明华", 8, "姓  名…"},
                      FitCase{"姓  名: 欧阳明华", 5, "姓…"}, FitCase{"姓  名: 欧阳明华", 3, "…"},
                      FitCase{"姓  名: 欧阳明华", 1, ""}, FitCase{"", 0, ""}));

}  // namespace
}  // namespace qelprt
