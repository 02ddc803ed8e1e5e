#pragma once
// What the manifest fuzzer checks for one input, shared with the test that replays kept inputs.
//
// Any bytes: the header and the manifest either read or fail with the project error "not a valid
// project" (never another error, never a crash); a manifest that reads writes without error;
// validation either passes or raises the project error; and a manifest that passes writes a text that
// reads back to the same text and passes again.
#include <optional>
#include <string>
#include <string_view>

#include "core/project/ManifestValidator.h"
#include "core/project/ProjectException.h"
#include "core/project/ProjectManifest.h"

namespace ormolite::fuzzing {

// The validator's verdict: empty when the manifest passes, else the error's message.
inline std::string Verdict(const ProjectManifest& manifest) {
    try {
        ManifestValidator::Validate(manifest);
        return {};
    } catch (const ProjectException& error) {
        return error.Message();
    }
}

// Empty when the input behaves; otherwise what went wrong. Errors other than ProjectException escape.
inline std::string CheckManifestBytes(std::string_view bytes) {
    try {
        ProjectHeader::Parse(bytes);
    } catch (const ProjectException& error) {
        if (error.Kind() != ProjectErrorKind::Invalid) return "header: " + error.Message();
    }
    std::optional<ProjectManifest> manifest;
    try {
        manifest = ProjectManifest::Parse(bytes);
    } catch (const ProjectException& error) {
        if (error.Kind() != ProjectErrorKind::Invalid) return "manifest: " + error.Message();
        return {};
    }
    // Writing never fails for what was read (every double read is finite, every text valid UTF-8).
    const std::string text = manifest->ToJson();
    const std::string verdict = Verdict(*manifest);
    // What validation accepts is what the store writes; its text must read back to the same text and
    // the same verdict. (A refused manifest may not: a null name reads as absent and is left out when
    // written, but "name" is required.)
    if (!verdict.empty()) return {};
    std::optional<ProjectManifest> again;
    try {
        again = ProjectManifest::Parse(text);
    } catch (const ProjectException& error) {
        return "the written manifest does not read: " + error.Message();
    }
    if (again->ToJson() != text) return "the written manifest does not read back to the same text";
    if (!Verdict(*again).empty()) return "the written manifest is refused: " + Verdict(*again);
    return {};
}

}  // namespace ormolite::fuzzing
