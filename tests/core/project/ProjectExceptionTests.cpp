/*
 * Checks that each ProjectException factory builds the expected user-facing message, kind and
 * version. A table of cases is walked in one loop. A final check pins the exact bytes of the dash
 * in the version range.
 */
#include "core/project/ProjectException.h"

#include <gtest/gtest.h>

namespace ormolite {
namespace {

TEST(ProjectException, FourSentencesExactly) {
    struct Case {
        ProjectException error;
        ProjectErrorKind kind;
        // Only UnsupportedVersion cases carry a non-zero version here; the other kinds report 0.
        int32_t version;
        const char* message;
    };
    // Versions 0 and -3 are echoed unchanged in the message, just like 8, so no clamping or
    // validation happens before formatting.
    const Case cases[] = {
        {ProjectException::Invalid("no manifest.json"), ProjectErrorKind::Invalid, 0,
         "This is not a valid Ormolite project, or its metadata is damaged (no manifest.json)."},
        {ProjectException::UnsupportedVersion(8), ProjectErrorKind::UnsupportedVersion, 8,
         "This project uses format version 8. This app supports versions 1\u20137."},
        {ProjectException::UnsupportedVersion(0), ProjectErrorKind::UnsupportedVersion, 0,
         "This project uses format version 0. This app supports versions 1\u20137."},
        {ProjectException::UnsupportedVersion(-3), ProjectErrorKind::UnsupportedVersion, -3,
         "This project uses format version -3. This app supports versions 1\u20137."},
        {ProjectException::MissingImage("images/A.png"), ProjectErrorKind::MissingImage, 0,
         "An image inside the project is missing or damaged (images/A.png). The current document has not been "
         "replaced."},
        {ProjectException::TooLarge("canvas 40000 x 10"), ProjectErrorKind::TooLarge, 0,
         "This project exceeds the supported canvas, layer, file-size, or 100-megapixel limit (canvas 40000 x 10)."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.error.Message(), c.message);
        EXPECT_EQ(c.error.Kind(), c.kind);
        EXPECT_EQ(c.error.Version(), c.version);
        // KindName is the same string for every kind, so callers must use Kind() to tell the cases
        // apart.
        EXPECT_STREQ(c.error.KindName(), "ProjectException");
    }
    // The dash between the versions is an en dash (U+2013, three bytes in UTF-8).
    EXPECT_NE(ProjectException::UnsupportedVersion(9).Message().find("1\xE2\x80\x93" "7."), std::string::npos);
}

}  // namespace
}  // namespace ormolite
