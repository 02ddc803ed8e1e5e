/*
 * Implements the manifest records' out-of-line members. Both Parse functions share one template
 * that turns a failed JSON read, or a read that yields no value, into ProjectException::Invalid.
 * ToString prints each record through its member table, and ToJson writes through ProjectJson.
 */
#include "core/project/ProjectManifest.h"

#include <functional>

#include "core/base/RecordKind.h"
#include "core/project/ProjectException.h"

namespace ormolite {

namespace {

// The store's translation of a failed read: the JSON error's sentence becomes the detail, which never
// ends with a full stop (the project error adds its own punctuation).
template <class T>
T ParseAsProject(std::string_view utf8) {
    // Declared outside the try so the read value outlives it; an empty result is refused below.
    std::optional<T> value;
    try {
        value = ProjectJson::Read<T>(utf8);
    } catch (const JsonError& error) {
        std::string detail = error.Message();
        // Only one trailing stop is dropped: "bad token." becomes "bad token", and a message of
        // just "." becomes empty and takes the default.
        if (!detail.empty() && detail.back() == '.') detail.pop_back();
        if (detail.empty()) detail = "malformed JSON";
        throw ProjectException::Invalid(detail);
    }
    if (!value) throw ProjectException::Invalid("the manifest is empty");
    return std::move(*value);
}

}  // namespace

// ---- ProjectHeader ------------------------------------------------------------------------------

ProjectHeader ProjectHeader::Parse(std::string_view utf8) { return ParseAsProject<ProjectHeader>(utf8); }

std::string ProjectHeader::ToString() const { return PrintMembers(*this).Finish(); }

// ---- ProjectLayerRecord -------------------------------------------------------------------------

std::string ProjectLayerRecord::ToString() const { return PrintMembers(*this).Finish(); }

// ---- ProjectManifest ----------------------------------------------------------------------------

ProjectManifest ProjectManifest::Parse(std::string_view utf8) { return ParseAsProject<ProjectManifest>(utf8); }

std::string ProjectManifest::ToJson() const { return ProjectJson::Write(*this); }

std::string ProjectManifest::ToString() const { return PrintMembers(*this).Finish(); }

// ---- ProjectSnapshot ----------------------------------------------------------------------------

const LayerBufferMapPtr& ProjectSnapshot::EmptyMap() {
    // Built once; every default snapshot shares this instance, so two fresh snapshots compare
    // equal by map identity.
    static const LayerBufferMapPtr empty = std::make_shared<const LayerBufferMap>();
    return empty;
}

std::string ProjectSnapshot::ToString() const { return PrintMembers(*this).Finish(); }

}  // namespace ormolite
