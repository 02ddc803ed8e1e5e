/*
 * Turns doubles into hashes and text, and parses numbers that must fill the whole text. HashDouble
 * gives every NaN one value and gives -0 the value of +0, matching equality that treats these as
 * equal. The formatters spell NaN and the infinities as words, and fixed output is rounded by hand
 * on the exact decimal expansion.
 */
#include "core/base/Numeric.h"

#include <charconv>
#include <cstring>
#include <limits>
#include <system_error>

namespace ormolite {

uint64_t HashDouble(double v) noexcept {
    if (std::isnan(v)) return 0x7FF8000000000000ull;
    if (v == 0) v = 0;  // folds -0 into +0
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return bits;
}

// std::to_chars without a format gives the shortest text that reads back to the same double, e.g.
// 0.1 as "0.1".
std::string FormatDouble(double v) {
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v > 0 ? "Infinity" : "-Infinity";
    char buffer[32];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, v);
    return std::string(buffer, result.ptr);
}

std::string FormatFloat(float v) {
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v > 0 ? "Infinity" : "-Infinity";
    char buffer[32];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, v);
    return std::string(buffer, result.ptr);
}

// Because the expansion is exact, 2.675 to two decimals reads as 2.67499..., so the guard digit is
// 4 and the text is "2.67". With a carry, 9.96 to one decimal has a second decimal of at least 5:
// "99" becomes "00", a 1 is put in front, whole is "10", the trailing 0 is dropped down to
// minDecimals 0, and the text is "10".
std::string FormatFixed(double v, int minDecimals, int maxDecimals) {
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v > 0 ? "Infinity" : "-Infinity";
    if (maxDecimals < minDecimals) maxDecimals = minDecimals;
    // Round half away from zero on the decimal expansion: take the exact expansion with a few guard
    // digits past the wanted precision, then round by hand on the digit string.
    char buffer[400];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(v), std::chars_format::fixed, maxDecimals + 20);
    std::string digits(buffer, result.ptr);
    auto point = digits.find('.');
    std::string whole = digits.substr(0, point);
    std::string frac = point == std::string::npos ? std::string() : digits.substr(point + 1);
    bool roundUp = frac.size() > static_cast<size_t>(maxDecimals) && frac[maxDecimals] >= '5';
    frac.resize(maxDecimals, '0');
    std::string all = whole + frac;
    if (roundUp) {
        int i = static_cast<int>(all.size()) - 1;
        while (i >= 0) {
            if (all[i] == '9') {
                all[i] = '0';
                --i;
            } else {
                ++all[i];
                break;
            }
        }
        if (i < 0) all.insert(all.begin(), '1');
    }
    whole = all.substr(0, all.size() - maxDecimals);
    frac = all.substr(all.size() - maxDecimals);
    while (static_cast<int>(frac.size()) > minDecimals && !frac.empty() && frac.back() == '0') frac.pop_back();
    // A negative value that rounds to all zeros, e.g. -0.004 to two decimals, prints as "0" with
    // no minus sign.
    bool isZero = whole.find_first_not_of('0') == std::string::npos && frac.find_first_not_of('0') == std::string::npos;
    std::string text = (v < 0 && !isZero) ? "-" : "";
    text += whole;
    if (!frac.empty()) text += "." + frac;
    return text;
}

// 0.125 gives 12.5, which rounds away from zero to "13 %".
std::string FormatPercent0(double fraction) { return FormatFixed(fraction * 100.0, 0, 0) + " %"; }

// Walks back from the end in steps of three and stops before the sign: -1234567 gets commas at 5
// and then at 2, giving "-1,234,567".
std::string FormatGrouped(int64_t v) {
    std::string digits = std::to_string(v);
    const size_t first = digits[0] == '-' ? 1 : 0;
    for (size_t at = digits.size(); at > first + 3; at -= 3) digits.insert(at - 3, 1, ',');
    return digits;
}

namespace {
// The whole text must be the number; a leading "+" is accepted, as invariant number parsing does.
template <class T>
bool TryParseWhole(std::string_view text, T& value) noexcept {
    if (text.empty()) return false;
    const char* first = text.data();
    const char* last = first + text.size();
    if (*first == '+') {
        ++first;
        if (first == last || *first == '-') return false;  // "+" alone or "+-5" is no number
    }
    // The end-pointer test rejects trailing text such as "12x", and a value out of range sets ec,
    // so it fails as well.
    auto result = std::from_chars(first, last, value);
    return result.ec == std::errc() && result.ptr == last;
}
}  // namespace

bool TryParseDouble(std::string_view text, double& value) noexcept { return TryParseWhole(text, value); }
bool TryParseInt64(std::string_view text, int64_t& value) noexcept { return TryParseWhole(text, value); }

}  // namespace ormolite
