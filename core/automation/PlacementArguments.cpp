/*
 * Holds what the layer-creating tools share once their layer is ready: With appends the placing
 * properties to a tool's schema, and AddLayer reads those choices, hands the layer to
 * LayerPlacement and phrases the answer. CanvasPart and PartOf are used as a pair: CanvasPart
 * turns the canvas corners back into a drawn box's own pixels to find the smallest rectangle of
 * the box that covers the canvas, and PartOf gives the transform that puts such a rectangle
 * exactly where it sat in the box. FitsOneImage checks an image size against the limits, and
 * Insert places a layer by the "into" and "above" arguments.
 */
#include "core/automation/PlacementArguments.h"

#include <cmath>
#include <memory>

#include "core/automation/ToolVocabulary.h"
#include "core/base/Limits.h"
#include "core/workspace/LayerPlacement.h"

namespace ormolite {

std::vector<ToolSchema::Property> PlacementArguments::With(std::vector<ToolSchema::Property> properties) {
    // Built once, on the first call, and appended to every caller's list from then on. The
    // caller's properties arrive by value, so only that copy grows.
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
    // The placing properties go after the tool's own, so every layer-creating schema ends with the
    // same six in the same order.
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
    // For example "Added pixels 'Logo' <id> at <bounds>."; the " at …" part is added only when the
    // placed layer has an image.
    std::string answer = "Added ";
    answer.append(noun).append(" '").append(shown.Name).append("' ").append(shown.Id.ToString());
    if (shown.Image) answer += " at " + LayerPlacement::Bounds(shown);
    return ToolResult::Text(answer + ".");
}

bool PlacementArguments::FitsOneImage(double width, double height) {
    // The product is taken in doubles, so large sides cannot overflow it, and every comparison
    // with NaN is false, so NaN never fits.
    return width <= Limits::MaxSide && height <= Limits::MaxSide && width * height <= double(Limits::MaxPixels);
}

std::optional<PixelRect> PlacementArguments::CanvasPart(const LayerTransform& box, const CanvasDocument& canvas,
                                                       double margin) {
    // Inputs are bounded by a billion so that right ≤ w and bottom ≤ h stay below the 32-bit
    // range, and the casts at the end hold their values.
    constexpr double kFar = 1'000'000'000;
    const double w = box.Size.Width, h = box.Size.Height;
    // Written as a negated conjunction so that a NaN anywhere fails a comparison and refuses.
    if (!(std::fabs(box.Origin.X) <= kFar && std::fabs(box.Origin.Y) <= kFar && w > 0 && w <= kFar && h > 0 &&
          h <= kFar && std::isfinite(box.Rotation) && margin >= 0 && margin <= kFar))
        return std::nullopt;
    // The canvas corners in the box's own pixels: turned back about the box's centre. Unturned, the sums are
    // of whole and half numbers and exact.
    const double r = box.Radians(), c = std::cos(r), n = std::sin(r);
    const Point centre = box.Center();
    double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    for (const Point corner : {Point{0, 0}, Point{double(canvas.Width), 0}, Point{0, double(canvas.Height)},
                               Point{double(canvas.Width), double(canvas.Height)}}) {
        const double dx = corner.X - centre.X, dy = corner.Y - centre.Y;
        // Turned by −rotation about the centre, then shifted by half the size so the box's
        // top-left is (0, 0). Unturned, a 100×50 box centred at (60, 45) takes canvas corner (0,
        // 0) to dx −60, dy −45, so x −10, y −20.
        const double x = (dx * c + dy * n) + w * 0.5, y = ((-dx) * n + dy * c) + h * 0.5;
        x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
    }
    // A millionth of a pixel is forgiven, so that a turn's rounding does not add a column.
    const double left = std::max(0.0, std::floor(x0 - margin + 1e-6)), top = std::max(0.0, std::floor(y0 - margin + 1e-6));
    const double right = std::min(w, std::ceil(x1 + margin - 1e-6)), bottom = std::min(h, std::ceil(y1 + margin - 1e-6));
    // No overlap, or a canvas corner range that ends up on the far side of the box, gives none.
    if (!(right > left && bottom > top)) return std::nullopt;
    return PixelRect{static_cast<int32_t>(left), static_cast<int32_t>(top), static_cast<int32_t>(right - left),
                     static_cast<int32_t>(bottom - top)};
}

LayerTransform PlacementArguments::PartOf(const LayerTransform& box, const PixelRect& part) {
    // The part's centre, from the box's centre, turned as LayerTransform::PointAt turns.
    const double r = box.Radians(), c = std::cos(r), n = std::sin(r);
    const Point centre = box.Center();
    const double dx = (part.X + part.Width * 0.5) - box.Size.Width * 0.5;
    const double dy = (part.Y + part.Height * 0.5) - box.Size.Height * 0.5;
    // The part's offset from the box's centre is turned forwards by the box's rotation, undoing
    // CanvasPart's turn. For a 100×50 box and part {10, 20, 30, 40}, the offset is (−25, 15)
    // before turning.
    const Point at{(dx * c + centre.X) - dy * n, dy * c + (dx * n + centre.Y)};
    LayerTransform result = box;
    result.Size = {double(part.Width), double(part.Height)};
    // Origin is set so that the new size is centred on that point; the rotation and the other
    // settings are kept from the box.
    result.Origin = {at.X - result.Size.Width * 0.5, at.Y - 0.5 * result.Size.Height};
    return result;
}

CanvasDocumentPtr PlacementArguments::Insert(const CanvasDocument& document, const ImageLayer& layer,
                                             const ToolArguments& arguments) {
    return LayerPlacement::InsertAt(document, layer, arguments.String("into"), arguments.String("above"));
}

}  // namespace ormolite
