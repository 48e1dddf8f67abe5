#include "platform/core/DecimalRounding.h"

#include "platform/core/Exception.h"

#include <charconv>
#include <cmath>

namespace brenvik {

namespace {

// Beyond this the whole part of x × 10 no longer fits in 64 bits once read back.
constexpr long double kLargestRounded = 9.2e18L;
// Beyond this a double no longer holds every whole number, so the digit looked at is noise.
constexpr long double kLargestExact = 9007199254740992.0L;

} // namespace

std::int64_t RoundHalfUp(long double x) {
    // The decimal round trip takes off floating-point noise before the first decimal is looked at.
    char text[64];
    const auto written = std::to_chars(text, text + sizeof text, x * 10, std::chars_format::general, 15);
    double t = 0;
    std::from_chars(text, written.ptr, t);
    if (!std::isfinite(t) || std::fabs(t) >= static_cast<double>(kLargestRounded))
        throw Exception(QStringLiteral("Value out of range for rounding: %1").arg(static_cast<double>(x)));
    const auto whole = static_cast<std::int64_t>(t);
    const std::int64_t digit = (whole < 0 ? -whole : whole) % 10;
    if (digit < 5)
        return whole / 10;
    return whole / 10 + (x >= 0 ? 1 : -1);
}

long double RoundToDecimals(int digits, long double x) {
    if (digits < 0)
        return x;
    long double y = x;
    for (int i = 0; i < digits; ++i)
        y *= 10;
    // Also too large below zero, and not a number at all: no rounding then.
    if (!(std::fabs(y * 10) < kLargestExact))
        return x;
    long double r = static_cast<long double>(RoundHalfUp(y));
    for (int i = 0; i < digits; ++i)
        r /= 10;
    return r;
}

} // namespace brenvik
