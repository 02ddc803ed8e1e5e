#pragma once
// LayerTools: the layer group of the tool set. This file holds the tools that make a new layer
// (add_layer, add_image, add_shape, add_gradient) and the steps other groups share with them: reading a
// picture from "path" or "data", and sizing and placing it as a new layer. Registering the group also
// brings in the text tools and the layer-changing tools (LayerChangeTools) at their places in the list.
//
// Geometry from the assistant is outside input: every placement is checked before a layer is made, so a
// huge or degenerate number is refused with a sentence and never reaches a buffer size or a transform
// that the rest of the editor would not accept (LayerTransform::IsValid).
#include <string>

#include "core/workspace/EditorSession.h"
#include "core/automation/ToolArgument.h"
#include "core/automation/ToolArguments.h"
#include "core/base/PixelBuffer.h"
#include "core/model/CanvasDocument.h"

namespace ormolite {

class McpTools;

class LayerTools {
public:
    // Adds add_layer, add_image, the text tools, add_shape, add_gradient and the layer-changing tools,
    // in that order.
    static void Register(McpTools& tools);

    // A decoded picture and the name a layer made from it takes.
    struct Picture {
        PixelBufferRef Image;
        std::string Name;
    };
    // The picture of "path" (named after the file) or, without one, of "data" (base64 or a data URL,
    // named "Image"), decoded by the session's services. Pictures larger than a canvas may be and bytes
    // that are no picture are refused with a sentence saying so.
    static Picture ReadPicture(const EditorSession& session, const ToolArguments& arguments);
    // How Placed sizes a picture to the canvas; generate_image says it in words of its own.
    static constexpr std::string_view FitWords[] = {"none", "contain", "cover", "fill"};
    static constexpr ChoiceArgument Fit{
        .Name = "fit",
        .Sentence = "Size to the canvas: contain (whole image visible), cover (fills, may crop), fill (stretch).",
        .Words = FitWords};
    // A layer showing the picture, sized by "fit" (and by "width"/"height" when sizing is allowed),
    // placed at "x"/"y" or centred, turned by "rotation". The layer holds the picture's buffer without
    // a reference of its own.
    static ImageLayer Placed(const CanvasDocument& document, const PixelBufferPtr& picture, const std::string& name,
                             const ToolArguments& arguments, bool sizingAllowed);
    // A new layer and the one reference of its new image, held until a document takes the layer.
    struct Drawn {
        ImageLayer Layer;
        PixelBufferRef Image;
    };
    // The shape of add_shape drawn into a new layer whose box just holds it.
    static Drawn Shape(const CanvasDocument& document, const ToolArguments& arguments);
};

}  // namespace ormolite
