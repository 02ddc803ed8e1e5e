#pragma once
// EffectTools: the effect group of the tool set: set_effects, add_adjustment, edit_adjustment (how a layer
// looks, its pixels untouched), apply_filter (its pixels changed for good), remove_background (which
// always explains that this build has no model) and generate_image (a picture from the machine's image
// generator, as a new layer, a new document or only a file).
//
// Every refusal is settled before the document changes: a call that answers an error leaves every
// document as it was (add_adjustment checks that "clip" can be honoured before it adds the layer).
// Buffers a tool makes are guarded until a document holds them.
#include <optional>
#include <string>
#include <vector>

#include "core/workspace/EditorSession.h"
#include "core/automation/ToolArguments.h"
#include "core/base/PixelBuffer.h"
#include "core/model/CanvasDocument.h"

namespace ormolite {

class McpTools;

class EffectTools {
public:
    // Adds the six tools in list order.
    static void Register(McpTools& tools);

    // The layer after the named filter (the ten filter names, or an adjustment kind baked into the
    // pixels); the layer's own buffers are only read and the returned layer owns its new image.
    static ImageLayer Filtered(const EditorSession::Open& open, const ImageLayer& layer, const std::string& filter,
                               const ToolArguments& arguments);
};

}  // namespace ormolite
