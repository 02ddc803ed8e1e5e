#pragma once
// LayerChanges: the changes the layer tools make to layers already in a document, with the tools'
// refusals. The document arithmetic is LayerCommands', which the window's layer commands call directly
// (Move, Delete, Group, Merge, ToggleClipping, MoveOutOfFolder), so both reach the same documents;
// what is here is the tools' side of it: their wording, their sessions, and the moves and placements
// only an assistant asks for. The operations that take a session record one history step of the open
// document and leave the document and its history as they were when they refuse; the pure ones answer
// the changed document (null when nothing changes) for a caller that records the step itself.
//
// Placements are checked as a new layer's are: a change that would leave any layer with a transform the
// editor does not accept (LayerTransform::IsValid) is refused with "That placement is out of range.", a
// moved folder's contents included. A folder keeps opacity 1 and normal blending: it passes its layers'
// blending through.
#include <optional>
#include <span>
#include <string>

#include "core/base/Geometry.h"
#include "core/edit/LayerCommands.h"
#include "core/model/CanvasDocument.h"
#include "core/workspace/EditorSession.h"

namespace ormolite {

class LayerChanges {
public:
    // Where an arrangement moves a layer among its siblings: one step, or to the end of its folder.
    enum class Step { Up, Down, Top, Bottom };

    // The layer with the opacity (0 to 1), refused for a folder below 1.
    static void SetOpacity(ImageLayer& layer, double opacity);
    // The layer with the blend mode, refused for a folder but normal.
    static void SetBlendMode(ImageLayer& layer, LayerBlendMode mode);
    // The transform scaled about its centre; a factor that is not above 0 is refused.
    static LayerTransform Scaled(const LayerTransform& transform, double scale);
    // The document holding `changed` in place of the layer of its id, with the transform, which must be
    // valid; its mask follows as the window's Transform moves it (MaskEditing::WithTransform).
    static CanvasDocumentPtr Placed(const CanvasDocument& document, ImageLayer changed, const LayerTransform& transform);
    // The union of the integer bounds of every layer with pixels inside the folder, at any depth; none
    // when there is no such layer.
    static std::optional<PixelRect> GroupBounds(const CanvasDocument& document, const Guid& folder);
    // The folder (as given, so it may carry other changes) moved by (dx, dy): every layer inside it that has
    // a placement of its own (not a folder, not an adjustment layer) shifts; masks with their own placement
    // stay where they are on the canvas.
    static CanvasDocumentPtr MovedFolder(const CanvasDocument& document, const ImageLayer& folder, double dx, double dy);

    // The layer moved next to the target (above, below, or into a folder, refused when the target is not
    // one); null when nothing changes.
    static CanvasDocumentPtr MovedBeside(const CanvasDocumentPtr& document, const ImageLayer& layer,
                                         const ImageLayer& target, LayerDrop drop);
    // The layer moved among its siblings; null when it cannot move that way. Up and Down are
    // LayerCommands::Move, the window's Bring Forward and Send Backward; Top and Bottom repeat it to the end
    // of its folder. Like Move, none of them repairs clipping.
    static CanvasDocumentPtr MovedBy(const CanvasDocumentPtr& document, const ImageLayer& layer, Step step);
    // The layer taken out of its folder; refused when it is in none.
    static CanvasDocumentPtr MovedOutOfFolder(const CanvasDocumentPtr& document, const ImageLayer& layer);
    // The folder's layers taken out of it, and the folder (and its mask) removed; refused for a layer.
    static CanvasDocumentPtr Ungrouped(const CanvasDocument& document, const ImageLayer& folder);

    // Deletes the layers (a folder with everything in it) as one step named "Delete Layer".
    static void Delete(EditorSession& session, EditorSession::Open& open, std::span<const Guid> ids);
    // Copies the layer directly above itself, named `name` when that is not blank, as one step; the copy
    // becomes active and is answered. Folders are refused.
    static Guid Duplicate(EditorSession& session, EditorSession::Open& open, const ImageLayer& layer,
                          const std::optional<std::string>& name);
    // Puts the layers into a new folder, named `name` when that is not blank, as one step; the folder
    // becomes active and is answered.
    static Guid Group(EditorSession& session, EditorSession::Open& open, std::span<const Guid> ids,
                      const std::optional<std::string>& name);
    // Merges the layers into one pixel layer as they look together, as one step; it becomes active and is
    // answered.
    static Guid Merge(EditorSession& session, EditorSession::Open& open, std::span<const Guid> ids);
    // Makes a text layer plain pixels; nothing changes for other layers.
    static void Rasterize(EditorSession& session, EditorSession::Open& open, const ImageLayer& layer);
    // Clips the layer to the one below it, or releases it; nothing changes when it already is as wanted.
    static void SetClipped(EditorSession& session, EditorSession::Open& open, const ImageLayer& layer, bool clipped);
};

}  // namespace ormolite
