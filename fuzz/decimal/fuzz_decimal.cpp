// The measurement numbers: whatever ParseDecimal accepts, FormatGeneral writes as a text that
// ParseDecimal reads back as the same value to 15 significant digits.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "FuzzSupport.h"
#include "text/Decimal.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using qelprt::fuzz::Check;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::optional<long double> value = qelprt::ParseDecimal(input);
    if (!value) return 0;
    Check(std::isfinite(*value), "a parsed number is finite");

    const std::string text = qelprt::FormatGeneral(*value);
    const std::optional<long double> back = qelprt::ParseDecimal(text);
    if (!back) std::fprintf(stderr, "FormatGeneral gave \"%s\"\n", text.c_str());
    Check(back.has_value(), "the formatted number parses");
    // 15 significant digits: rounding moves the value by at most half a unit of the 15th digit,
    // reading the text back by half a unit of the long double's last bit.
    const long double tolerance = std::fabs(*value) * (5e-15L + 1e-18L);
    if (std::fabs(*back - *value) > tolerance) {
        std::fprintf(stderr, "%.21Lg formatted as \"%s\" reads back as %.21Lg\n", *value,
                     text.c_str(), *back);
    }
    Check(std::fabs(*back - *value) <= tolerance, "the text is the value to 15 digits");
    Check(qelprt::FormatGeneral(*back) == text, "formatting what was read back changes nothing");
    return 0;
}
