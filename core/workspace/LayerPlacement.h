#pragma once
// LayerPlacement: how a layer-creating tool adds its layer. The tool prepares an ImageLayer with its own
// defaults; Add applies what the assistant asked for (opacity, blend mode, name), inserts the layer where
// "into" or "above" say (InsertAt), records one history step and makes the layer active. Everything but
// Add's one history step is a pure function of a document. The insertion itself, and what it does to
// clipping runs, is LayerCommands::InsertJoining, the tools' insertion (the window's is InsertNew).
//
// The layer list runs bottom to top; a folder stands before the layers it holds (their ParentId is its
// Id); a clipping mask carries its base's id in MaskSourceId.
#include <optional>
#include <string>

#include "core/model/CanvasDocument.h"
#include "core/workspace/EditorSession.h"

namespace ormolite {

class LayerPlacement {
public:
    // What the person chose for the new layer; each absent member keeps the prepared layer's own value or
    // the default place (the top of the document). A blank name counts as absent.
    struct Choices {
        std::optional<double> Opacity;  // 0 to 1
        std::optional<LayerBlendMode> BlendMode;
        std::optional<std::string> Name;
        std::optional<std::string> Into;   // a folder, by id or name
        std::optional<std::string> Above;  // a layer, by id or name
    };

    // Adds the prepared layer as one history step named `stepName`, makes it active and answers the layer
    // as the document now holds it. A layer (not a folder) whose transform is not valid is refused with
    // "That placement is out of range." before anything changes.
    static ImageLayer Add(EditorSession& session, EditorSession::Open& open, const std::string& stepName,
                          ImageLayer layer, const Choices& choices);
    // The document with the layer inserted (LayerCommands::InsertJoining): at the top of the folder `into`
    // (which wins), directly above the layer `above` in its folder, or at the top of the document; joining
    // the clipping group it lands in, and releasing clipping masks whose base is no longer right below them.
    static CanvasDocumentPtr InsertAt(const CanvasDocument& document, const ImageLayer& layer,
                                      std::optional<std::string> into, std::optional<std::string> above);
    // "x 10, y -4, 300×120": the integer bounds of the layer's placed box.
    static std::string Bounds(const ImageLayer& layer);
    // The transform of a canvas-sized layer: origin (0, 0), the document's size, no rotation or flips,
    // high-quality sampling.
    static LayerTransform Canvas(const CanvasDocument& document);
};

}  // namespace ormolite
