/*
 * Turns the published update feed into a version and a release page, and decides whether that
 * version is later than the running one. Parse reads the JSON object and requires "version" and
 * "page" to be strings. It checks the version with ParseVersion and the page with IsHttpsAddress,
 * and if either fails it refuses the whole feed. IsNewer parses the current version the same way
 * and compares the two by ReleaseVersion's defaulted ordering: Major, then Minor, then Build.
 */
#include "core/project/UpdateFeed.h"

#include <charconv>
#include <vector>

#include "core/base/Ascii.h"
#include "core/base/Record.h"
#include "core/base/Utf16.h"
#include "core/project/JsonReader.h"

namespace ormolite {

namespace {

// Only a nonempty run of ASCII digits gets through, so "-1" and "+1" are refused. from_chars then
// refuses anything past the int32_t range, so "99999999999" gives none instead of wrapping.
std::optional<int32_t> NonNegativeNumber(std::string_view digits) {
    if (digits.empty()) return std::nullopt;
    for (char c : digits) {
        if (!IsAsciiDigit(c)) return std::nullopt;
    }
    int32_t value = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return value;
}

}  // namespace

std::string ReleaseVersion::ToString() const {
    return std::to_string(Major) + "." + std::to_string(Minor) + "." + std::to_string(Build);
}

std::string UpdateInfo::ToString() const {
    return RecordPrinter("UpdateInfo").Field("Version", Version.ToString()).Field("Page", Page).Finish();
}

std::optional<ReleaseVersion> UpdateFeed::ParseVersion(std::optional<std::string_view> text) {
    if (!text) return std::nullopt;
    std::string_view rest = TrimWhiteSpace(*text);
    if (rest.empty()) return std::nullopt;
    while (!rest.empty() && (rest.front() == 'v' || rest.front() == 'V')) rest.remove_prefix(1);
    // "1.4.2-beta+7" is cut to "1.4.2" before splitting.
    if (size_t cut = rest.find_first_of("-+ "); cut != std::string_view::npos) rest = rest.substr(0, cut);

    std::vector<int32_t> numbers;
    // Each piece up to the next dot must be digits, so "1..2" or a trailing "1.2." has an empty
    // piece and gives none.
    for (;;) {
        size_t dot = rest.find('.');
        auto number = NonNegativeNumber(rest.substr(0, dot));
        if (!number) return std::nullopt;
        numbers.push_back(*number);
        if (dot == std::string_view::npos) break;
        rest.remove_prefix(dot + 1);
    }
    if (numbers.size() < 2 || numbers.size() > 4) return std::nullopt;
    return ReleaseVersion{numbers[0], numbers[1], numbers.size() > 2 ? numbers[2] : 0};
}

bool UpdateFeed::IsHttpsAddress(std::string_view address) {
    // scheme ":" "//" authority [path...]: the scheme is letters, digits, '+', '-', '.' after a letter.
    size_t colon = address.find(':');
    if (colon == std::string_view::npos || colon == 0 || !IsAsciiLetter(address[0])) return false;
    std::string scheme;
    for (char c : address.substr(0, colon)) {
        if (!IsAsciiLetter(c) && !IsAsciiDigit(c) && c != '+' && c != '-' && c != '.') return false;
        scheme += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    if (scheme != "https") return false;
    std::string_view rest = address.substr(colon + 1);
    if (rest.substr(0, 2) != "//") return false;
    rest.remove_prefix(2);
    std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
    if (size_t at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
    if (authority.empty()) return false;
    std::string_view host = authority.substr(0, authority.front() == '[' ? authority.find(']') + 1 : authority.find(':'));
    if (host.empty()) return false;
    // This scans the whole address, not only the authority.
    for (unsigned char c : address) {
        if (c <= 0x20 || c == 0x7F) return false;  // no spaces or controls anywhere in an address
    }
    return true;
}

std::optional<UpdateInfo> UpdateFeed::Parse(std::string_view text) {
    JsonValue root;
    try {
        root = JsonValue::Parse(text);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    if (!root.IsObject()) return std::nullopt;
    const std::optional<JsonValue> version = root.Find("version");
    const std::optional<JsonValue> page = root.Find("page");
    if (!version || !page || !version->IsString() || !page->IsString()) return std::nullopt;
    auto parsed = ParseVersion(version->GetString());
    if (!parsed || !IsHttpsAddress(page->GetString())) return std::nullopt;
    return UpdateInfo{*parsed, std::string(page->GetString())};
}

bool UpdateFeed::IsNewer(const UpdateInfo& info, std::string_view current) {
    auto mine = ParseVersion(current);
    // With current "1.4" and feed 1.4.2, 1.4.0 < 1.4.2 gives true.
    return !mine || *mine < info.Version;
}

}  // namespace ormolite
