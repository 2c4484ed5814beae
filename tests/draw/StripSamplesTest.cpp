// Which samples of a lead buffer a strip reads: its window, cut where the buffer's Length ends.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "draw/StripSamples.h"

namespace qelprt {
namespace {

// 1000 samples are 2000 bytes, the unit of the lengths below. The contents do not matter, as only
// addresses and counts are compared.
std::array<std::int16_t, 1000> gBuffer{};

struct WindowCase {
    const char* name;
    std::int32_t lengthBytes;  // of an entry over gBuffer
    double begin;
    std::int32_t rate;
    float duration;
    std::ptrdiff_t first;  // -1: nothing to draw
    std::int32_t count;
};

// The first sample is begin * rate, the count duration * rate, cut to what is left.
// CutAtTheBuffersEnd starts at 1.5 * 500 = 750 and wants 1250, but 250 remain. 1999 bytes hold 999
// samples, so a start at 998 leaves one. 0.625 * 500 is 312.5, rounded to the even 312. A length
// of 0 means no limit is known: the count of 5000 stays uncut although it exceeds gBuffer, which
// works here because no sample is read through the run.
const WindowCase kWindows[] = {
    {"WholeWindowInside", 2000, 0.5, 500, 1.0f, 250, 500},
    {"LengthZeroIsTheHostsPromise", 0, 0.5, 500, 10.0f, 250, 5000},
    {"CutAtTheBuffersEnd", 2000, 1.5, 500, 2.5f, 750, 250},
    {"OddLengthHoldsWholeSamplesOnly", 1999, 1.996, 500, 1.0f, 998, 1},
    {"StartingOnTheLastSample", 2000, 1.998, 500, 1.0f, 999, 1},
    {"StartingAtTheEnd", 2000, 2.0, 500, 1.0f, -1, 0},
    {"StartingFarPastTheEnd", 2000, 1e9, 500, 1.0f, -1, 0},
    {"HalfSampleStartGoesToEven", 2000, 0.625, 500, 0.1f, 312, 50},
    {"NegativeLengthHoldsNothing", -2, 0.0, 500, 1.0f, -1, 0},
    {"RateZeroTakesNoSample", 2000, 0.0, 0, 1.0f, -1, 0},
    {"NegativeRateTakesNoSample", 2000, 1.0, -500, 1.0f, -1, 0},
    {"DurationZero", 2000, 0.0, 500, 0.0f, -1, 0},
    {"HugeRateIsCutToo", 2000, 0.0, 2147483647, 10.0f, 0, 1000},
};

class StripWindow : public testing::TestWithParam<WindowCase> {};

TEST_P(StripWindow, ReadsOnlyWhatTheBufferHolds) {
    const WindowCase& c = GetParam();
    const TLeadBuffer entry{gBuffer.data(), c.lengthBytes};
    const SampleRun run = StripSamples(&entry, c.begin, c.rate, c.duration);
    if (c.first < 0) {
        EXPECT_EQ(run.samples, nullptr);
        EXPECT_EQ(run.count, 0);
    } else {
        EXPECT_EQ(run.samples, gBuffer.data() + c.first);
        EXPECT_EQ(run.count, c.count);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, StripWindow, testing::ValuesIn(kWindows),
                         [](const auto& info) { return std::string(info.param.name); });

// A positive Length must not lead to a run when the sample pointer is null.
TEST(StripSamples, AMissingEntryOrBufferDrawsNothing) {
    const TLeadBuffer noSamples{nullptr, 2000};
    for (const TLeadBuffer* entry : {static_cast<const TLeadBuffer*>(nullptr), &noSamples}) {
        const SampleRun run = StripSamples(entry, 0.0, 500, 1.0f);
        EXPECT_EQ(run.samples, nullptr);
        EXPECT_EQ(run.count, 0);
    }
}

}  // namespace
}  // namespace qelprt
