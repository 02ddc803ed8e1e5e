#include "core/automation/PlacementArguments.h"

#include <memory>

#include "core/automation/ToolVocabulary.h"
#include "core/workspace/LayerPlacement.h"

namespace ormolite {

std::vector<ToolSchema::Property> PlacementArguments::With(std::vector<ToolSchema::Property> properties) {
    static const std::vector<ToolSchema::Property> placing = [] {
        return std::vector<ToolSchema::Property>{
            ToolSchema::Of("above", "string",
                     "Put the new layer directly above this layer (id or name). Default: top of the document."),
            ToolSchema::Of("into", "string", "Put the new layer at the top inside this group (id or name)."),
            Opacity.Property(),
            Blend.Property(),
            ToolSchema::Of("name", "string", "The new layer's name."),
            ToolVocabulary::DocumentProperty(),
        };
    }();
    properties.insert(properties.end(), placing.begin(), placing.end());
    return properties;
}

ToolResult PlacementArguments::AddLayer(EditorSession& session, EditorSession::Open& open,
                                        const ToolArguments& arguments, const std::string& stepName, ImageLayer layer,
                                        std::string_view noun) {
    LayerPlacement::Choices choices;
    choices.Opacity = Opacity.Given(arguments);
    choices.BlendMode = Blend.Given(arguments);
    choices.Name = arguments.String("name");
    choices.Into = arguments.String("into");
    choices.Above = arguments.String("above");
    const ImageLayer shown = LayerPlacement::Add(session, open, stepName, std::move(layer), choices);
    std::string answer = "Added ";
    answer.append(noun).append(" '").append(shown.Name).append("' ").append(shown.Id.ToString());
    if (shown.Image) answer += " at " + LayerPlacement::Bounds(shown);
    return ToolResult::Text(answer + ".");
}

CanvasDocumentPtr PlacementArguments::Insert(const CanvasDocument& document, const ImageLayer& layer,
                                             const ToolArguments& arguments) {
    return LayerPlacement::InsertAt(document, layer, arguments.String("into"), arguments.String("above"));
}

}  // namespace ormolite
