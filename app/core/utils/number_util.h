// Whole numbers from floating-point values that come from outside (a channel's reply, a file): the
// conversion of a double that does not fit the integer is undefined, so the range is checked first.
#pragma once

#include <QtGlobal>

#include <cmath>
#include <optional>

namespace numberutil {

// The integer part of d when it fits qint64; nothing for NaN, the infinities and values beyond.
inline std::optional<qint64> truncatedInteger(double d)
{
    const double t = std::trunc(d);
    // 2^63 is exactly representable; everything in [-2^63, 2^63) converts without overflow.
    constexpr double bound = 9223372036854775808.0;
    if (!(t >= -bound && t < bound))
        return std::nullopt;
    return qint64(t);
}

} // namespace numberutil
