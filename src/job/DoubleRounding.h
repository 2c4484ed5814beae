// Double rounding for the length of a report on 32-bit x86.
//
// There the system's libraries (Cairo, pixman, Pango) compute in the x87 unit's 80-bit
// registers and round each result twice, to 64 and then to 53 bits; Cairo's conversions to its
// fixed-point coordinates then land 1/256 off those of x86-64, where SSE rounds once. With the
// x87 unit set to round to 53 bits they compute as on x86-64. The host's setting is its own and
// comes back when the report ends, also by an exception. Elsewhere this does nothing.
#pragma once

#if defined(__i386__)
#include <fpu_control.h>
#endif

namespace qelprt {

class DoubleRounding {
public:
#if defined(__i386__)
    DoubleRounding() {
        _FPU_GETCW(saved_);
        fpu_control_t doubleRounding = (saved_ & ~_FPU_EXTENDED) | _FPU_DOUBLE;
        _FPU_SETCW(doubleRounding);
    }
    ~DoubleRounding() { _FPU_SETCW(saved_); }
#else
    DoubleRounding() = default;
#endif
    DoubleRounding(const DoubleRounding&) = delete;
    DoubleRounding& operator=(const DoubleRounding&) = delete;

private:
#if defined(__i386__)
    fpu_control_t saved_ = 0;
#endif
};

}  // namespace qelprt
