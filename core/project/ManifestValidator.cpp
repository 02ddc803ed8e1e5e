/*
 * Checks a project manifest and throws a ProjectException at the first broken rule. Validate
 * checks the whole-document fields first (format, version range, colour space, resolution, canvas
 * size and layer count), then each layer through ValidateLayer, then the folder tree through
 * LayerHierarchy::Validate and the clipping-mask chains through LiveMaskGraph::Validate, and last
 * the version limits, identifiers, names, transforms, image file names and the active layer. Many
 * rules depend on manifest.Version, because each feature is accepted only from a minimum version
 * on. Each graph check builds its own identifier index from the span of records.
 */
#include "core/project/ManifestValidator.h"

#include <cmath>
#include <unordered_map>
#include <unordered_set>

#include "core/base/Numeric.h"
#include "core/base/Utf16.h"
#include "core/project/ProjectException.h"

namespace ormolite {

namespace {

std::string Quoted(const std::optional<std::string>& text) {
    // An absent text is written as "", so messages have the same form either way.
    std::string out(1, '"');
    if (text) out += *text;
    out += '"';
    return out;
}

std::string Layer(const Guid& id) { return "layer " + id.ToString(); }

bool IsBlank(const std::optional<std::string>& name) {
    // An absent name counts as blank. Blankness is judged on decoded code points, so a name made
    // only of non-ASCII white space is also blank.
    if (!name) return true;
    for (char32_t c : DecodeUtf8(*name))
        if (!ormolite::IsWhiteSpace(c)) return false;
    return true;
}

// Records by identifier, after the duplicate check of the caller's first pass.
using RecordIndex = std::unordered_map<Guid, const ProjectLayerRecord*>;

// Throws at the first repeated identifier. The index holds pointers into the span, so it is usable
// only while the records live.
RecordIndex IndexUnique(std::span<const ProjectLayerRecord> records) {
    RecordIndex index;
    index.reserve(records.size());
    for (const ProjectLayerRecord& record : records)
        if (!index.emplace(record.Id, &record).second) throw ProjectException::Invalid(Layer(record.Id) + " appears twice");
    return index;
}

const ProjectLayerRecord* Find(const RecordIndex& index, const Guid& id) {
    auto it = index.find(id);
    return it == index.end() ? nullptr : it->second;
}

}  // namespace

namespace ManifestValidator {

// A layer's file names follow from its identifier, so a record's stored name must match this text
// exactly.
std::string ImageFileName(const Guid& id) { return id.ToStorageString() + ".png"; }
std::string MaskFileName(const Guid& id) { return id.ToStorageString() + ".mask.png"; }

void ValidateLayer(const ProjectManifest& manifest, const ProjectLayerRecord& record) {
    const std::string v = std::to_string(manifest.Version);
    const std::string id = record.Id.ToString();
    const bool folder = record.IsFolder();
    const auto fail = [](const std::string& detail) { throw ProjectException::Invalid(detail); };

    // Adjustment layers need version 7, cannot be folders or hold an image, and must have valid
    // settings.
    if (record.Adjustment) {
        if (manifest.Version < 7) fail("version " + v + " cannot carry adjustment layers");
        if (folder) fail("folder " + id + " cannot be an adjustment");
        if (record.ImageFile) fail("adjustment " + id + " cannot carry an image");
        if (!record.Adjustment->IsValid()) fail("adjustment " + id + " has out-of-range settings");
    }

    // With no mask file, neither the enabled flag nor a placement may be set.
    if (!record.MaskFile) {
        if (record.MaskEnabled) fail("layer " + id + " has no mask to enable");
        if (record.MaskPlacement) fail("layer " + id + " has no mask to place");
    } else {
        // A folder's mask needs version 6; any other layer's mask needs version 4.
        if (manifest.Version < (folder ? 6 : 4)) fail("version " + v + " cannot give layer " + id + " a mask");
        if (*record.MaskFile != MaskFileName(record.Id)) fail("layer " + id + "'s mask is named " + Quoted(record.MaskFile));
    }

    if (record.MaskPlacement && !record.MaskPlacement->IsValid()) fail("layer " + id + "'s mask placement is out of range");

    if (record.Text) {
        if (!record.Text->IsValid()) fail("layer " + id + "'s text has out-of-range settings");
        // Text belongs only to a plain image layer: it needs an image file and must be neither a
        // folder nor an adjustment.
        if (!record.ImageFile || folder || record.Adjustment) fail("layer " + id + " cannot carry text");
    }

    if (record.Effects && !record.Effects->IsValid()) fail("layer " + id + "'s effects have out-of-range settings");

    // Absent values read as 1.0 and Normal, so an explicit 1.0 with Normal still counts as default
    // and is accepted below version 3 and on folders.
    const double opacity = record.Opacity.value_or(1.0);
    const LayerBlendMode blend = record.BlendMode.value_or(LayerBlendMode::Normal);
    const bool isDefault = opacity == 1.0 && blend == LayerBlendMode::Normal;
    // NaN fails the isfinite test; both ends of the range 0 to 1 are allowed.
    if (!std::isfinite(opacity) || opacity < 0 || opacity > 1) fail("layer " + id + "'s opacity is " + FormatDouble(opacity));
    if (manifest.Version < 3 && !isDefault) fail("version " + v + " cannot carry opacity or blend modes");
    if (folder && !isDefault) fail("folder " + id + " cannot carry opacity or a blend mode");
}

void Validate(const ProjectManifest& manifest) {
    if (manifest.Format != ProjectFormatId) throw ProjectException::Invalid("format is " + Quoted(manifest.Format));
    // The version range is checked before any rule that depends on the version.
    if (manifest.Version < ProjectException::MinimumVersion || manifest.Version > ProjectException::MaximumVersion)
        throw ProjectException::UnsupportedVersion(manifest.Version);
    if (manifest.ColorSpace != "sRGB") throw ProjectException::Invalid("colour space is " + Quoted(manifest.ColorSpace));
    if (manifest.Resolution) {
        const double r = *manifest.Resolution;
        if (!std::isfinite(r) || r < 1 || r > 9600) throw ProjectException::Invalid("resolution is " + FormatDouble(r));
    }
    const int32_t count = manifest.Layers.Count();
    // Widening Width before the multiplication makes the area a 64-bit product, so it cannot wrap
    // before it is compared with MaxPixels.
    if (manifest.Width < 1 || manifest.Width > MaxCanvasSide || manifest.Height < 1 || manifest.Height > MaxCanvasSide ||
        int64_t(manifest.Width) * manifest.Height > Limits::MaxPixels || count > MaxLayerCount) {
        throw ProjectException::TooLarge(std::to_string(manifest.Width) + "\u00D7" + std::to_string(manifest.Height) +
                                         ", " + std::to_string(count) + " layers");
    }

    const std::span<const ProjectLayerRecord> records = manifest.Layers.AsSpan();
    for (const ProjectLayerRecord& record : records) ValidateLayer(manifest, record);
    LayerHierarchy::Validate(records);
    LiveMaskGraph::Validate(records);

    const std::string v = std::to_string(manifest.Version);
    // Clipping masks need version 5.
    if (manifest.Version < 5) {
        for (const ProjectLayerRecord& record : records)
            if (record.MaskSourceId) throw ProjectException::Invalid("version " + v + " cannot carry clipping masks");
    }
    if (manifest.Version == 1) {
        for (const ProjectLayerRecord& record : records)
            if (record.ParentId || record.IsFolder()) throw ProjectException::Invalid("version 1 cannot carry folders");
    }

    std::unordered_set<Guid> seen;
    seen.reserve(records.size());
    for (const ProjectLayerRecord& record : records) {
        const std::string layer = Layer(record.Id);
        // seen catches repeated identifiers here and later answers whether the active layer
        // exists.
        if (!seen.insert(record.Id).second) throw ProjectException::Invalid(layer + " appears twice");
        if (!record.Transform.IsValid()) throw ProjectException::Invalid(layer + " has an out-of-range transform");
        if (IsBlank(record.Name)) throw ProjectException::Invalid(layer + " has a blank name");
        // IsBlank has already thrown for an absent name, so Name holds a value here; the limit
        // counts UTF-8 bytes, not characters.
        if (record.Name->size() > MaxNameBytes) throw ProjectException::Invalid(layer + "'s name is too long");
        if (record.ImageFile && *record.ImageFile != ImageFileName(record.Id))
            throw ProjectException::Invalid(layer + "'s image is named " + Quoted(record.ImageFile));
    }

    // The active layer is optional, but when it is given it must be one of the records.
    if (manifest.ActiveLayerId && !seen.contains(*manifest.ActiveLayerId))
        throw ProjectException::Invalid("the active layer " + manifest.ActiveLayerId->ToString() + " is not in this project");
}

}  // namespace ManifestValidator

namespace LayerHierarchy {

// The first pass indexes the records; the second walks each record's parents up to the root.
// visited holds the record and its ancestors: a layer in folder A, which sits in folder B at the
// root, grows it from 1 to 3. The walk fails on a repeated identifier, a missing or non-folder
// parent, or too many levels.
void Validate(std::span<const ProjectLayerRecord> records) {
    RecordIndex index;
    index.reserve(records.size());
    for (const ProjectLayerRecord& record : records) {
        if (!index.emplace(record.Id, &record).second) throw ProjectException::Invalid(Layer(record.Id) + " appears twice");
        if (record.IsFolder() && record.ImageFile)
            throw ProjectException::Invalid("folder " + record.Id.ToString() + " carries an image");
    }

    std::unordered_set<Guid> visited;
    for (const ProjectLayerRecord& record : records) {
        const std::string id = record.Id.ToString();
        visited.clear();
        visited.insert(record.Id);
        std::optional<Guid> parent = record.ParentId;
        while (parent) {
            // The size is checked before each insert, so a non-folder's walk can end at MaxDepth +
            // 1 entries without failing.
            if (visited.size() > MaxDepth) throw ProjectException::Invalid("layer " + id + " nests deeper than 64");
            if (!visited.insert(*parent).second) throw ProjectException::Invalid("layer " + id + " is inside itself");
            const ProjectLayerRecord* folder = Find(index, *parent);
            if (!folder || !folder->IsFolder())
                throw ProjectException::Invalid("layer " + id + "'s parent " + parent->ToString() +
                                                " is missing or is not a folder");
            parent = folder->ParentId;
        }
        // A folder is held to MaxDepth entries, one level fewer than a non-folder, since anything
        // inside it sits a level deeper.
        if (record.IsFolder() && visited.size() > MaxDepth)
            throw ProjectException::Invalid("folder " + id + " nests deeper than 64");
    }
}

}  // namespace LayerHierarchy

namespace LiveMaskGraph {

// Follows each record's MaskSourceId from base to base until it reaches a record with none. If A
// is clipped to B and B to C, the chain grows {A}, {A,B}, {A,B,C} and stops at C. The walk fails
// on a loop, a chain of MaxChain identifiers, a missing layer, a clipped folder, or a folder or
// adjustment used as a base.
void Validate(std::span<const ProjectLayerRecord> records) {
    const RecordIndex index = IndexUnique(records);

    std::unordered_set<Guid> chain;
    for (const ProjectLayerRecord& start : records) {
        const std::string from = start.Id.ToString();
        chain.clear();
        Guid current = start.Id;
        for (;;) {
            // The length is checked before inserting, so at most MaxChain identifiers are walked
            // from each starting record.
            if (chain.size() == MaxChain)
                throw ProjectException::Invalid("clipping-mask chain from " + from + " is longer than 256");
            if (!chain.insert(current).second) throw ProjectException::Invalid("clipping-mask chain from " + from + " loops");
            const ProjectLayerRecord* node = Find(index, current);
            if (!node) throw ProjectException::Invalid("clipping mask refers to missing layer " + current.ToString());
            if (!node->MaskSourceId) break;
            const Guid base = *node->MaskSourceId;
            if (node->IsFolder()) throw ProjectException::Invalid("folder " + node->Id.ToString() + " cannot be clipped");
            const ProjectLayerRecord* baseRecord = Find(index, base);
            if (!baseRecord) throw ProjectException::Invalid("clipping mask refers to missing layer " + base.ToString());
            if (baseRecord->IsFolder())
                throw ProjectException::Invalid("folder " + base.ToString() + " cannot be a clipping-mask base");
            if (baseRecord->Adjustment)
                throw ProjectException::Invalid("adjustment " + base.ToString() + " cannot be a clipping-mask base");
            current = base;
        }
    }
}

}  // namespace LiveMaskGraph

}  // namespace ormolite
