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
    // LayerPlacement::InsertAt with the "into" and "above" arguments.
    static CanvasDocumentPtr Insert(const CanvasDocument& document, const ImageLayer& layer, const ToolArguments& arguments);
};

}  // namespace ormolite
