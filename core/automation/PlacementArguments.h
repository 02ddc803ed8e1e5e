#pragma once
// PlacementArguments: how every layer-creating tool finishes. The tool prepares an ImageLayer with its own
// defaults; AddLayer reads the assistant's "opacity", "blend_mode", "name", "above" and "into", hands the
// layer to LayerPlacement and answers "Added <noun> '<name>' <id> at <bounds>.". The placing properties
// join each such tool's schema through With.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/automation/ToolArgument.h"
#include "core/automation/ToolArguments.h"
#include "core/automation/ToolDefinition.h"
#include "core/automation/ToolVocabulary.h"
#include "core/model/CanvasDocument.h"
#include "core/workspace/EditorSession.h"

namespace ormolite {

class PlacementArguments {
public:
    // The tool's own properties, then "above", "into", "opacity", "blend_mode", "name", then "document".
    static std::vector<ToolSchema::Property> With(std::vector<ToolSchema::Property> properties);
    // The new layer's opacity, as a fraction or a percentage.
    static constexpr UnitArgument Opacity{.Name = "opacity", .Sentence = "0\u20131. Default 1."};
    // The new layer's blend mode.
    static constexpr BlendArgument Blend{.Sentence = "Default normal."};
    // Adds the prepared layer as one history step named `stepName` and answers with `noun`.
    static ToolResult AddLayer(EditorSession& session, EditorSession::Open& open, const ToolArguments& arguments,
                               const std::string& stepName, ImageLayer layer, std::string_view noun);
    // Whether an image of width x height pixels stays within the limits on one image (false for NaN).
    static bool FitsOneImage(double width, double height);
    // The part of a drawn layer's box (the box a shape or path would fill, turned by its rotation) that lies
    // over the canvas, grown by `margin` pixels, as pixels of the box and within it; none when no pixel of
    // the box lies there, or when the box reaches past the 32-bit range where pixels can be counted.
    static std::optional<PixelRect> CanvasPart(const LayerTransform& box, const CanvasDocument& canvas, double margin);
    // The transform of `part` (pixels of the box) standing exactly where it stood in the box.
    static LayerTransform PartOf(const LayerTransform& box, const PixelRect& part);
    // LayerPlacement::InsertAt with the "into" and "above" arguments.
    static CanvasDocumentPtr Insert(const CanvasDocument& document, const ImageLayer& layer, const ToolArguments& arguments);
};

}  // namespace ormolite
