#pragma once
// The one error of project files (and of the PSD reader): a fixed user sentence per kind with the
// detail in brackets. The window picks a translated sentence by Kind; automation shows the message.
#include <cstdint>
#include <string>

#include "core/base/Errors.h"
#include "core/base/EnumNames.h"

namespace ormolite {

ORMOLITE_ENUM(ProjectErrorKind, int, Invalid = 0, UnsupportedVersion = 1, MissingImage = 2, TooLarge = 3)

class ProjectException : public Error {
public:
    // Oldest and newest project format versions that can be read.
    static constexpr int32_t MinimumVersion = 1;
    static constexpr int32_t MaximumVersion = 7;

    static ProjectException Invalid(const std::string& detail);
    static ProjectException UnsupportedVersion(int32_t version);
    static ProjectException MissingImage(const std::string& detail);
    static ProjectException TooLarge(const std::string& detail);

    ProjectErrorKind Kind() const noexcept { return kind_; }
    // The refused version for UnsupportedVersion, 0 otherwise.
    int32_t Version() const noexcept { return version_; }
    const char* KindName() const noexcept override { return "ProjectException"; }

private:
    ProjectException(ProjectErrorKind kind, std::string message, int32_t version)
        : Error(std::move(message)), kind_(kind), version_(version) {}
    ProjectErrorKind kind_;
    int32_t version_;
};

}  // namespace ormolite
