#pragma once
// The update feed: a small JSON object published with each release, {"version": "1.4.2", "page":
// "https://..."}. Reading it and comparing versions is portable; downloading it is the platform's.
//
// A version is two to four dot-separated non-negative integers after an optional leading "v"; whatever
// follows the first '-', '+' or space (a pre-release or build tag) is ignored, a missing build counts as
// 0 and a fourth number is dropped. The release page must be an absolute https address, because the
// program hands it to the browser.
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ormolite {

struct ReleaseVersion {
    int32_t Major = 0;
    int32_t Minor = 0;
    int32_t Build = 0;

    friend bool operator==(const ReleaseVersion&, const ReleaseVersion&) = default;
    friend auto operator<=>(const ReleaseVersion&, const ReleaseVersion&) = default;
    // "major.minor.build".
    std::string ToString() const;
};

struct UpdateInfo {
    ReleaseVersion Version;
    std::string Page;  // as the feed wrote it

    friend bool operator==(const UpdateInfo&, const UpdateInfo&) = default;
    std::string ToString() const;
};

class UpdateFeed {
public:
    // A download of the feed that grows past this many bytes is refused.
    static constexpr size_t MaxBytes = 65536;

    static std::optional<ReleaseVersion> ParseVersion(std::optional<std::string_view> text);
    // None when the text is not JSON, lacks either member, or holds an unusable version or page.
    static std::optional<UpdateInfo> Parse(std::string_view text);
    // Whether the feed names a later release than `current`; a current version that does not parse
    // (a development build) counts as older than any release.
    static bool IsNewer(const UpdateInfo& info, std::string_view current);
    // An absolute address with the https scheme (compared case-insensitively) and a host.
    static bool IsHttpsAddress(std::string_view address);
};

}  // namespace ormolite
