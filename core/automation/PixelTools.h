#pragma once
// PixelTools: the pixel group of the tool set (paint_stroke, liquify, warp_layer, distort_layer). Each
// drives the same gesture objects the canvas view drives (brush strokes with their clone sources, the
// liquify field, the mesh warp, the four-corner distortion) from the first point to the commit inside one
// call, and records one history step when something changed. Points arrive in document pixels and are
// mapped into the layer's own pixels through its placement.
//
// A selection limits brush strokes: without feather the strokes clip to it themselves (Restriction);
// with a feather the painted result is mixed back with the unpainted pixels by the feathered coverage
// afterwards (Feathered).
//
// Numbers that reach the engines are held first: sizes, pressures and counts are clamped to their ranges,
// and the liquify tool dabs only where a dab can still reach the layer, so a point a billion pixels
// away costs nothing and never steers an integer.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/workspace/EditorSession.h"
#include "core/automation/ToolArguments.h"
#include "core/base/Geometry.h"
#include "core/base/PixelBuffer.h"
#include "core/edit/BrushSettings.h"
#include "core/edit/CloneSource.h"
#include "core/edit/LiquifyField.h"
#include "core/model/CanvasDocument.h"
#include "core/model/DocumentSelection.h"

namespace ormolite {

class McpTools;

class PixelTools {
public:
    // Adds paint_stroke, liquify, warp_layer and distort_layer, in that order.
    static void Register(McpTools& tools);

    // The strokes of paint_stroke: each list of "strokes", then "points" as the last; empty lists are
    // dropped, and none left is refused.
    static std::vector<std::vector<Point>> Strokes(const ToolArguments& arguments);
    // The brush the arguments describe for `tool`, `scale` image pixels per document pixel.
    static BrushSettings BrushFor(const std::string& tool, const ToolArguments& arguments, double scale, Rgba colour);

    // Makes the clone source of one stroke from the buffer the stroke starts on.
    using CloneFactory = std::function<std::shared_ptr<CloneSource>(const PixelBufferPtr&)>;
    // Runs the strokes (in the target's pixels) one after another, each over the result of the one
    // before; none when no stroke touched anything. Intermediate results are released; the target is
    // only read. Refused with a sentence before any dab when the strokes weigh more than one call may do
    // (Limits::MaxStrokeWork).
    static std::optional<PixelBufferRef> Stroked(const PixelBufferPtr& target, const BrushSettings& brush,
                                                 const std::vector<std::vector<Point>>& strokes,
                                                 const std::optional<DocumentSelection>& selection,
                                                 const CloneFactory& clone);
    // The selection brush strokes clip to, in the pixels of an image of width x height placed by
    // `placement`: none without a selection or with a feather (Feathered takes over then).
    static std::optional<DocumentSelection> Restriction(const EditorSession::Open& open, const LayerTransform& placement,
                                                        int32_t width, int32_t height);
    // With a feathered selection, a copy of `after` mixed back towards `before` by the feathered coverage
    // (after is released); otherwise `after` itself.
    static PixelBufferRef Feathered(const EditorSession::Open& open, const LayerTransform& placement,
                                    const PixelBufferPtr& before, PixelBufferRef after);

    // The layer after paint_stroke on its pixels, or on its mask; the layer itself when nothing was
    // painted. New buffers belong to the returned layer.
    static ImageLayer Painted(const CanvasDocumentPtr& document, const EditorSession::Open& open,
                              const ImageLayer& layer, const std::string& tool,
                              const std::vector<std::vector<Point>>& strokes, const ToolArguments& arguments);
    static ImageLayer MaskPainted(const EditorSession::Open& open, const ImageLayer& layer, const std::string& tool,
                                  const std::vector<std::vector<Point>>& strokes, const ToolArguments& arguments);

    // One liquify stroke over the field, each setting from the stroke first and the top level second.
    static void Liquify(LiquifyField& field, const ImageLayer& layer, const ToolArguments& stroke,
                        const ToolArguments& top);
    // The field nodes that stroke's dabs would visit, counted without laying any; its settings are checked.
    static int64_t LiquifyWork(const LiquifyField& field, const ImageLayer& layer, const ToolArguments& stroke,
                               const ToolArguments& top);
};

}  // namespace ormolite
