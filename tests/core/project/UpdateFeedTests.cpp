/*
 * Checks how UpdateFeed reads a release version out of free text, reads a JSON feed into a version
 * and a release page, and decides whether a feed's release is newer than the running build's
 * version text. Each case is traced by its input so a failure names it.
 */
#include "core/project/UpdateFeed.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace ormolite {
namespace {

TEST(UpdateFeedTest, ParseVersion) {
    struct Case {
        std::optional<std::string> text;
        std::optional<ReleaseVersion> expected;
    };
    // The table fixes the rules: leading "v" or "V" (even doubled) and surrounding blanks are
    // skipped, text after a non-digit is dropped, a missing third number reads as 0, a fourth is
    // ignored but a fifth rejects. One number alone, empty parts, signs, letters glued to digits
    // and numbers too large to hold are all rejected.
    const Case cases[] = {
        {"V1.4", ReleaseVersion{1, 4, 0}},
        {"1.4.2-beta", ReleaseVersion{1, 4, 2}},
        {"1.4.2.7", ReleaseVersion{1, 4, 2}},
        {"1", std::nullopt},
        {"  v2.0.1+build.5  ", ReleaseVersion{2, 0, 1}},
        {"vv3.1 rc", ReleaseVersion{3, 1, 0}},
        {"0.0.0-dev", ReleaseVersion{0, 0, 0}},
        {"1.2.3.4.5", std::nullopt},
        {"1..2", std::nullopt},
        {"1.-2", std::nullopt},
        {"1.+2", std::nullopt},
        {"1.2x", std::nullopt},
        {"1.99999999999", std::nullopt},
        {"", std::nullopt},
        {" \t", std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        // Absent text prints as "(none)" so the trace still names the case.
        SCOPED_TRACE(c.text.value_or("(none)"));
        EXPECT_EQ(UpdateFeed::ParseVersion(c.text), c.expected);
    }
}

TEST(UpdateFeedTest, ParseTakesVersionAndHttpsPage) {
    EXPECT_EQ(UpdateFeed::Parse(R"({"version":"v1.10.0","page":"https://example.org/r/1.10","notes":[1,2]})"),
              (UpdateInfo{{1, 10, 0}, "https://example.org/r/1.10"}));
    // The scheme compares case-insensitively; the page is kept as written.
    EXPECT_EQ(UpdateFeed::Parse(R"({"page":"HTTPS://Example.org","version":"2.0"})"), (UpdateInfo{{2, 0, 0}, "HTTPS://Example.org"}));
    // The last of repeated members counts, as everywhere in this program's JSON.
    EXPECT_EQ(UpdateFeed::Parse(R"({"version":"1.0","version":"1.1","page":"https://a.b"})")->Version, (ReleaseVersion{1, 1, 0}));

    // Rejected: anything not one JSON object, a missing or non-string version, a single-number
    // version, a page that is not an absolute https address with a host, blanks in the page, and
    // text after the object.
    for (const char* text : {
             "",
             "not json",
             "[1,2]",
             R"({"version":"1.2"})",
             R"({"page":"https://a.b"})",
             R"({"version":1.2,"page":"https://a.b"})",
             R"({"version":"1","page":"https://a.b"})",
             R"({"version":"1.2","page":"http://a.b/release"})",
             R"({"version":"1.2","page":"https:relative"})",
             R"({"version":"1.2","page":"https://"})",
             R"({"version":"1.2","page":"/releases/1.2"})",
             R"({"version":"1.2","page":"https://a.b/with space"})",
             R"({"version":"1.2","page":"https://a.b"} trailing)",
         }) {
        SCOPED_TRACE(text);
        EXPECT_EQ(UpdateFeed::Parse(text), std::nullopt);
    }
}

TEST(UpdateFeedTest, IsNewerComparesNumbersNotTexts) {
    const UpdateInfo v1_10{{1, 10, 0}, "https://a.b"};
    // As text "1.9.3" sorts after "1.10.0", so this holds only if the parts compare as numbers.
    EXPECT_TRUE(UpdateFeed::IsNewer(v1_10, "1.9.3"));
    EXPECT_FALSE(UpdateFeed::IsNewer(v1_10, "1.10.0"));
    EXPECT_FALSE(UpdateFeed::IsNewer(v1_10, "2.0"));
    // An equal version is not newer.
    EXPECT_FALSE(UpdateFeed::IsNewer(UpdateInfo{{1, 2, 0}, "https://a.b"}, "1.2.0"));
    // A development build reads as 0.0.0, so any published release is newer; text that is no version at all
    // counts as older than everything.
    EXPECT_TRUE(UpdateFeed::IsNewer(UpdateInfo{{0, 0, 1}, "https://a.b"}, "0.0.0-dev"));
    EXPECT_TRUE(UpdateFeed::IsNewer(v1_10, "unknown"));
    // ToString always writes all three numbers, a zero patch included.
    EXPECT_EQ((ReleaseVersion{1, 10, 0}).ToString(), "1.10.0");
}

}  // namespace
}  // namespace ormolite
