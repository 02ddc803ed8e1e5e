#pragma once
// ProjectMapping: a document as the snapshot a project package stores, and a loaded snapshot as a
// document again. Neither direction validates (the store does) nor copies or retains pixels: the
// snapshot's maps and the document's layers hold the very same buffers.
//
// What a round trip drops on purpose: the text settings of a layer whose pixels were edited after its
// text was rendered (it comes back as a plain pixel layer), and an empty effects record (it comes back
// absent). A loaded text layer with an image is live text again: its Text.Rendered is its image.
#include <cstdint>
#include <optional>

#include "core/model/CanvasDocument.h"
#include "core/project/ProjectManifest.h"

namespace ormolite {

namespace ProjectMapping {

// One record per layer, bottom first; the manifest carries `version`, the document's size, id and
// resolution, and `activeLayerId` as given (none stays none).
ProjectSnapshot ToSnapshot(const CanvasDocument& document, const std::optional<Guid>& activeLayerId, int32_t version);

// The document of a loaded (or hand-built) snapshot. A record naming an image or mask that the
// snapshot's maps lack is ProjectException::MissingImage ("layer <id>'s image" / "layer <id>'s mask").
// The active layer is not part of the document: read it from the manifest.
CanvasDocumentPtr ToDocument(const ProjectSnapshot& snapshot);

}  // namespace ProjectMapping

}  // namespace ormolite
