#pragma once
// Numbers, in one place: the three rounding rules (never mixed), the one saturating double -> int32
// conversion, record equality and hashing of doubles, and culture-invariant number text.
//
// Rounding rules:
//   RoundHalfAway  - nearest, halves away from zero: trunc(v + copysign(0.49999999999999994, v)).
//                    0.49999999999999994 is the largest double below 0.5, so 0.49999999999999994 -> 0.
//   RoundHalfEven  - nearest, halves to even (nearbyint in the default rounding mode).
//   truncation     - toward zero; it is what ToInt32 does.
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

namespace ormolite {

inline double RoundHalfAway(double v) noexcept { return std::trunc(v + std::copysign(0.49999999999999994, v)); }
inline double RoundHalfEven(double v) noexcept { return std::nearbyint(v); }

// double -> int32 by truncation toward zero; NaN gives 0, values past the range give its ends.
// (A plain cast of an out-of-range double is undefined behaviour.)
inline int32_t ToInt32(double v) noexcept {
    if (std::isnan(v)) return 0;
    if (v <= -2147483648.0) return INT32_MIN;
    if (v >= 2147483648.0) return INT32_MAX;
    return static_cast<int32_t>(v);
}
// The same, for results that must fit 64 bits (sizes computed from outside input).
inline int64_t ToInt64(double v) noexcept {
    if (std::isnan(v)) return 0;
    if (v <= -9223372036854775808.0) return INT64_MIN;
    if (v >= 9223372036854775808.0) return INT64_MAX;
    return static_cast<int64_t>(v);
}
// Nearest int32 with halves away from zero, saturating.
inline int32_t RoundToInt32(double v) noexcept { return ToInt32(RoundHalfAway(v)); }

inline int32_t ClampInt(int32_t v, int32_t lo, int32_t hi) noexcept { return v < lo ? lo : (v > hi ? hi : v); }
inline uint8_t ClampToByte(int32_t v) noexcept { return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); }

// Minimum and maximum with NaN propagating: either operand NaN gives NaN (std::min and std::max would
// keep whichever operand comes first).
inline double MinNaN(double a, double b) noexcept { return (std::isnan(a) || std::isnan(b)) ? NAN : (b < a ? b : a); }
inline double MaxNaN(double a, double b) noexcept { return (std::isnan(a) || std::isnan(b)) ? NAN : (b > a ? b : a); }

// Settings checks and their normalisation: NaN is never within a range, and a non-finite value takes
// the setting's default instead of a bound.
inline bool WithinRange(double v, double lo, double hi) noexcept { return v >= lo && v <= hi; }
inline double ClampOr(double v, double lo, double hi, double fallback) noexcept {
    return std::isfinite(v) ? (v < lo ? lo : (v > hi ? hi : v)) : fallback;
}

// Equality of doubles inside records: equal when they compare equal or are both NaN (so 0 equals -0).
inline bool DoubleEquals(double a, double b) noexcept { return a == b || (std::isnan(a) && std::isnan(b)); }
inline bool FloatEquals(float a, float b) noexcept { return a == b || (std::isnan(a) && std::isnan(b)); }

// Hash combining for records; doubles hash with -0 and NaN canonicalised so that equal values hash alike.
inline uint64_t HashCombine(uint64_t seed, uint64_t value) noexcept {
    value *= 0x9E3779B97F4A7C15ull;
    value ^= value >> 32;
    return (seed ^ value) * 0x100000001B3ull + 0x9E3779B9ull;
}
uint64_t HashDouble(double v) noexcept;

// Culture-invariant number text ("." always).
// Shortest text that reads back as the same double; "NaN", "Infinity", "-Infinity" for the special values.
std::string FormatDouble(double v);
std::string FormatFloat(float v);
// Fixed formats: at least minDecimals and at most maxDecimals digits after the point, rounded half away
// from zero on the decimal value ("0.##" is (0, 2), "0.0" is (1, 1), "0" is (0, 0)). No group separators.
std::string FormatFixed(double v, int minDecimals, int maxDecimals);
// Percent with no decimals ("P0"): the value times 100 rounded half away from zero, then " %".
std::string FormatPercent0(double fraction);
// A whole number with "," between groups of three digits ("N0"): 100000000 is "100,000,000".
std::string FormatGrouped(int64_t v);
// Parses culture-invariant number text (the whole text must be a number); false when it is not one.
bool TryParseDouble(std::string_view text, double& value) noexcept;
bool TryParseInt64(std::string_view text, int64_t& value) noexcept;

}  // namespace ormolite
