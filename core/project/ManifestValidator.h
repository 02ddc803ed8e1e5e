#pragma once
// The rules every project manifest obeys, checked on every save before anything is written, on every
// load before any image is read, and on every imported PSD: format and version, canvas, layer count,
// each layer record, the folder tree and the clipping chains. The first rule that fails raises a
// ProjectException (Invalid, UnsupportedVersion or TooLarge); nothing is collected or repaired.
//
// Details name layers by their lower-case identifier and the version in decimal; quoted values stand
// between straight double quotation marks (an absent text as nothing between them).
//
// Version gates (the first format version that may carry a feature): folders 2, opacity or a blend
// mode other than Normal 3, a mask on a layer 4, clipping 5, a mask on a folder 6, adjustment layers 7.
#include <span>
#include <string>

#include "core/base/Guid.h"
#include "core/base/Limits.h"
#include "core/project/ProjectManifest.h"

namespace ormolite {

namespace ManifestValidator {

inline constexpr int32_t MaxLayerCount = Limits::MaxLayers;
inline constexpr int32_t MaxCanvasSide = Limits::MaxSide;
inline constexpr size_t MaxNameBytes = Limits::MaxNameBytes;

void Validate(const ProjectManifest& manifest);
// The rules of one record that depend on nothing but the record and the version.
void ValidateLayer(const ProjectManifest& manifest, const ProjectLayerRecord& record);

// "<ID>.png" and "<ID>.mask.png", the identifier upper-case hyphenated: the only names a record's
// image and mask files may have inside the package.
std::string ImageFileName(const Guid& id);
std::string MaskFileName(const Guid& id);

}  // namespace ManifestValidator

// The folder tree: no identifier twice, no folder with an image, every parent an existing folder, no
// cycle, and at most 64 nested folders around any record (so folders nest at most 64 deep).
namespace LayerHierarchy {
inline constexpr size_t MaxDepth = 64;
void Validate(std::span<const ProjectLayerRecord> records);
}  // namespace LayerHierarchy

// The clipping chains: from any record, the chain of clipping bases has at most 256 records, ends at an
// unclipped record and never loops; folders are never clipped nor bases, adjustment layers never bases.
namespace LiveMaskGraph {
inline constexpr size_t MaxChain = 256;
void Validate(std::span<const ProjectLayerRecord> records);
}  // namespace LiveMaskGraph

}  // namespace ormolite
