/*
 * Builds the four project errors. Each factory pairs a kind with a fixed English sentence that
 * holds the caller's detail in brackets, and passes 0 as the version. UnsupportedVersion is the
 * exception: it keeps the refused number, which Version() then returns.
 */
#include "core/project/ProjectException.h"

namespace ormolite {

ProjectException ProjectException::Invalid(const std::string& detail) {
    return {ProjectErrorKind::Invalid,
            "This is not a valid Ormolite project, or its metadata is damaged (" + detail + ").", 0};
}

ProjectException ProjectException::UnsupportedVersion(int32_t version) {
    // With the limits 1 and 7, version 9 reads "…format version 9. This app supports versions
    // 1–7.", the range joined by an en dash.
    return {ProjectErrorKind::UnsupportedVersion,
            "This project uses format version " + std::to_string(version) + ". This app supports versions " +
                std::to_string(MinimumVersion) + "\u2013" + std::to_string(MaximumVersion) + ".",
            version};
}

ProjectException ProjectException::MissingImage(const std::string& detail) {
    return {ProjectErrorKind::MissingImage,
            "An image inside the project is missing or damaged (" + detail +
                "). The current document has not been replaced.",
            0};
}

ProjectException ProjectException::TooLarge(const std::string& detail) {
    return {ProjectErrorKind::TooLarge,
            "This project exceeds the supported canvas, layer, file-size, or 100-megapixel limit (" + detail + ").", 0};
}

}  // namespace ormolite
