/*
 * Turns physical values into the report's int16 µV in two steps: a factor found from the unit's
 * name, then rounding and clipping.
 */
#include "core/Microvolts.h"

#include <cmath>
#include <limits>
#include <string>

#include "core/Ascii.h"

namespace qelecg {

// The name must match whole, without blanks around it. 0.5 mV times 1000 gives 500 µV.
std::optional<double> MicrovoltsPerUnit(std::string_view units) {
    const std::string u = AsciiLower(units);
    if (u == "mv" || u == "millivolt" || u == "millivolts") return 1000.0;
    // "uV", and µ as MICRO SIGN or GREEK SMALL LETTER MU in UTF-8.
    if (u == "uv" || u == "\xC2\xB5v" || u == "\xCE\xBCv" || u == "microvolt" || u == "microvolts")
        return 1.0;
    if (u == "v" || u == "volt" || u == "volts") return 1e6;
    if (u == "nv") return 1e-3;
    return std::nullopt;
}

std::int16_t ClippedMicrovolts(double microvolts, std::size_t& clipped) {
    const double r = std::round(microvolts);
    // A NaN fails both range checks below and has no int16 value to be cast to; it becomes
    // baseline and is not counted.
    if (std::isnan(r)) return 0;
    // Tested after rounding: 32767.4 becomes 32767 uncounted, while 32767.5 rounds to 32768 and is
    // clipped.
    if (r > std::numeric_limits<std::int16_t>::max()) {
        ++clipped;
        return std::numeric_limits<std::int16_t>::max();
    }
    if (r < std::numeric_limits<std::int16_t>::min()) {
        ++clipped;
        return std::numeric_limits<std::int16_t>::min();
    }
    return static_cast<std::int16_t>(r);
}

}  // namespace qelecg
