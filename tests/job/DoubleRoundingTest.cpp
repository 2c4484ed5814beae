// On 32-bit x86 a report runs with the x87 unit rounding to double precision, as SSE does on
// x86-64, and gives the host back its own setting afterwards.
#include <gtest/gtest.h>

#include <stdexcept>

#include "job/DoubleRounding.h"

#if defined(__i386__)
namespace qelprt {
namespace {

fpu_control_t ControlWord() {
    fpu_control_t word;
    _FPU_GETCW(word);
    return word;
}

// Whether 1 + 2^-60 in long double (the x87 unit's own type) keeps its small part.
bool KeepsTheSixtyFourthBit() {
    volatile long double one = 1.0L, tiny = 0x1p-60L;
    volatile long double sum = one + tiny;
    return sum != one;
}

// The host's own setting: extended precision, Linux's default.
class HostSetting : public ::testing::Test {
protected:
    void SetUp() override {
        fpu_control_t extended = (saved_ & ~_FPU_EXTENDED) | _FPU_EXTENDED;
        _FPU_SETCW(extended);
    }
    void TearDown() override { _FPU_SETCW(saved_); }
    const fpu_control_t saved_ = ControlWord();
};

TEST_F(HostSetting, RoundsToDoubleWhileItLastsAndComesBackAfter) {
    const fpu_control_t host = ControlWord();
    ASSERT_TRUE(KeepsTheSixtyFourthBit());
    {
        const DoubleRounding rounding;
        EXPECT_EQ(ControlWord() & _FPU_EXTENDED, _FPU_DOUBLE);
        EXPECT_FALSE(KeepsTheSixtyFourthBit());
    }
    EXPECT_EQ(ControlWord(), host);
    EXPECT_TRUE(KeepsTheSixtyFourthBit());
}

TEST_F(HostSetting, ComesBackWhenAnExceptionEndsTheReport) {
    const fpu_control_t host = ControlWord();
    EXPECT_THROW(
        {
            const DoubleRounding rounding;
            throw std::runtime_error("the report ends here");
        },
        std::runtime_error);
    EXPECT_EQ(ControlWord(), host);
}

}  // namespace
}  // namespace qelprt
#endif
