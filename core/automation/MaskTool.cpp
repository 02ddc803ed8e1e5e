/*
 * Implements the set_mask tool. SetMask looks up the named layer and runs Masked inside one
 * session edit, and Masked turns the arguments into a new layer value. Masked first picks or
 * builds a mask from the shape (solid, box, selection, picture or gradient), or keeps the current
 * mask when no shape is given. It then applies feather and then the enabled switch, each to the
 * result of the step before. Every coverage buffer made on the way is adopted into a reference so
 * that it is released, except the one the final layer holds.
 */
#include "core/automation/MaskTool.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/automation/LayerTools.h"
#include "core/automation/McpTools.h"
#include "core/workspace/LayerMasks.h"
#include "core/workspace/SelectionCoverage.h"
#include "core/automation/ToolArgument.h"
#include "core/automation/ToolVocabulary.h"
#include "core/edit/LayerFilters.h"
#include "core/edit/MaskEditing.h"
#include "core/edit/PixelCommands.h"
#include "core/model/DocumentSelection.h"

namespace ormolite {

namespace {

// Passed to DocumentSelection::Ellipse as its segment count when an ellipse mask is drawn.
constexpr int32_t kEllipseSegments = 96;

// A feather at or below 0 leaves the mask's edges as they are; an absent enabled leaves the switch.
constexpr FlagArgument Invert{.Name = "invert", .Sentence = "Swap shown and hidden."};
constexpr NumberArgument Feather{.Name = "feather", .Sentence = "Blur the mask's edges by this many pixels."};
constexpr FlagArgument Enabled{.Name = "enabled", .Sentence = "Switch the mask on or off."};

// The refusal keeps the sentence assistants have always had, which leaves out "selection" and "image"
// though both are taken.
constexpr std::string_view kShapes[] = {"reveal_all",      "hide_all",  "rectangle", "ellipse", "linear_gradient",
                                        "radial_gradient", "selection", "image",     "none"};
constexpr std::string_view kNamedShapes[] = {"reveal_all",      "hide_all",        "rectangle", "ellipse",
                                             "linear_gradient", "radial_gradient", "none"};
constexpr ChoiceArgument Shape{.Name = "shape", .Sentence = "The mask.", .Words = kShapes, .Named = kNamedShapes};
// A rectangle's or ellipse's box, or where an image is placed (stretched over the layer when neither x
// nor width is given).
constexpr BoxArgument Box{.X = {.Name = "x", .Sentence = "Rectangle/ellipse/image left."},
                          .Y = {.Name = "y", .Sentence = "Top."},
                          .Width = {.Name = "width", .Sentence = "Width."},
                          .Height = {.Name = "height", .Sentence = "Height."}};
// Any word but alpha takes the picture's lightness.
constexpr std::string_view kChannels[] = {"luminance", "alpha"};
constexpr ChoiceArgument Channel{.Name = "channel",
                                 .Sentence = "image: what of the picture becomes the mask. Default luminance.",
                                 .Words = kChannels,
                                 .Lenient = true};

// Both endpoints are required for either gradient kind. Invert is handed to LayerMasks rather than
// applied to the levels here.
std::vector<uint8_t> Gradient(const ImageLayer& layer, int32_t width, int32_t height, bool radial, bool invert,
                              const ToolArguments& arguments) {
    const std::optional<Point> start = arguments.Position("start");
    if (!start) throw ToolException("'start' is required.");
    const std::optional<Point> end = arguments.Position("end");
    if (!end) throw ToolException("'end' is required.");
    return LayerMasks::Gradient(layer, width, height, radial, invert, *start, *end);
}

// The picture's lightness (or alpha) over the mask grid: placed in the document at x/y/width/height, or
// stretched over the layer.
std::vector<uint8_t> ImageMask(const EditorSession& session, const ImageLayer& layer, int32_t width, int32_t height,
                               const ToolArguments& arguments, bool invert) {
    const LayerTools::Picture picture = LayerTools::ReadPicture(session, arguments);
    PixelBuffer& image = *picture.Image;
    // The pixels are materialised before FromPicture reads them.
    image.EnsureMaterialized();
    const double pw = image.Width(), ph = image.Height();
    const bool alpha = Channel.Read(arguments, "luminance") == "alpha";
    // The picture is placed only when x or width is given. A y or height given alone leaves it
    // stretched over the layer, and those values are then unused.
    const bool placed = arguments.Has(Box.X.Name) || arguments.Has(Box.Width.Name);
    const double x = Box.X.Read(arguments), y = Box.Y.Read(arguments);
    // Width and height default to the picture's own size, so a 200×100 picture given only x 10 is
    // placed 200 wide and 100 high starting at x 10.
    const double w = Box.Width.Read(arguments, pw), h = Box.Height.Read(arguments, ph);
    // The size is checked only when the picture is placed; the negated form also refuses a NaN
    // width or height.
    if (placed && !(w > 0 && h > 0)) throw ToolException("'width' and 'height' must be above 0.");
    const std::optional<Rect> placement = placed ? std::optional<Rect>(Rect{x, y, w, h}) : std::nullopt;
    return LayerMasks::FromPicture(layer, width, height, image, alpha, placement, invert);
}

// The layer is looked up before the edit, and the answer reads it back by id from the document
// after the edit.
ToolResult SetMask(EditorSession& session, EditorSession::Open& open, const ToolArguments& arguments) {
    const ImageLayerPtr layer = EditorSession::Layer(*open.Document, arguments.String("layer"));
    PixelBufferSet made;
    session.Edit(open, "Layer Mask", [&](const CanvasDocumentPtr& document) -> CanvasDocumentPtr {
        const ImageLayer masked = MaskTool::Masked(session, open, *document, *layer, arguments);
        // A coverage counts as new when the result has one and the layer had no mask or held a
        // different coverage. It is adopted so that it is released if the edit does not complete.
        if (masked.Mask && masked.Mask->Coverage && (!layer->Mask || masked.Mask->Coverage != layer->Mask->Coverage))
            made.Add(PixelBufferRef::Adopt(masked.Mask->Coverage));
        // A null document tells Edit that nothing changed, for example invert alone on a layer
        // without a mask.
        if (masked == *layer) return nullptr;
        return std::make_shared<const CanvasDocument>(document->Replacing(masked));
    });
    // Reached only when the edit returns. Detaching leaves the new coverage to the layer that
    // holds it; if the edit throws, made releases it as it goes out of scope.
    made.Detach();
    const ImageLayerPtr now = open.Document->Layer(layer->Id);
    // With shape none, or with no mask before or after, the answer says so by name.
    if (!now->Mask) return ToolResult::Text("'" + now->Name + "' has no mask.");
    return ToolResult::Text("'" + now->Name + "' mask set" + (now->Mask->IsEnabled ? "" : " (off)") + ".");
}

}  // namespace

// The steps run in a fixed order: shape, then feather, then enabled. So shape rectangle with
// feather 4 and enabled false gives a feathered rectangle mask that is switched off.
ImageLayer MaskTool::Masked(const EditorSession& session, const EditorSession::Open& open, const CanvasDocument& document,
                            const ImageLayer& layer, const ToolArguments& arguments) {
    const bool invert = Invert.Read(arguments);
    const std::optional<double> feather = Feather.Given(arguments);
    const std::optional<bool> enabled = Enabled.Given(arguments);
    const std::optional<std::string_view> shape = Shape.Read(arguments);
    // At least one of the four must be present. A feather of 0 passes this check even though it
    // later changes nothing.
    if (!shape && !feather && !enabled && !invert)
        throw ToolException("Give 'shape', 'invert', 'feather' or 'enabled'.");

    // Buffers made on the way; the one the result ends up holding is handed to it at the end.
    std::vector<PixelBufferRef> made;
    // Each new layer's coverage is adopted as it is made, so an intermediate mask, such as the
    // unfeathered one before SoftenedMask, is released when made goes out of scope.
    const auto keep = [&made](ImageLayer result) {
        if (result.Mask && result.Mask->Coverage) made.push_back(PixelBufferRef::Adopt(result.Mask->Coverage));
        return result;
    };
    // The mask grid comes from the layer's own grid in the document, and every level vector below
    // has w×h entries.
    const auto [w, h] = LayerMasks::Grid(document, layer);
    ImageLayer result = layer;
    // Without a shape only invert acts here, and only when a mask exists. Feather and enabled then
    // work on the existing mask.
    if (!shape) {
        if (invert && layer.Mask) {
            std::optional<ImageLayer> inverted = MaskEditing::Invert(layer, std::nullopt);
            if (!inverted) throw ToolException("'" + layer.Name + "''s mask is too large to invert.");
            result = keep(std::move(*inverted));
        }
    } else if (*shape == "none") {
        // When DeleteMask gives nothing, the layer is kept as it was. The result is not kept
        // because it holds no new coverage.
        result = PixelCommands::DeleteMask(layer).value_or(layer);  // the window's Delete Layer Mask
    } else if (*shape == "reveal_all" || *shape == "hide_all") {
        // The mask is fully shown when exactly one of reveal_all and invert holds: reveal_all with
        // invert hides everything, and hide_all with invert shows everything.
        result = keep(layer.WithMask(LayerMask::Solid((*shape == "reveal_all") != invert)));
    } else if (*shape == "rectangle" || *shape == "ellipse" || *shape == "selection") {
        std::vector<uint8_t> levels;
        if (*shape == "selection") {
            if (!open.Selection) throw ToolException("Nothing is selected. Call select first.");
            // The selection's coverage is mapped through the layer's transform onto the w×h grid.
            levels = SelectionCoverage::CoverageOver(open, layer.Transform, w, h);
        } else {
            const Rect box = Box.Read(arguments);
            const DocumentSelection selection = *shape == "rectangle" ? DocumentSelection::Rectangle(box)
                                                                      : DocumentSelection::Ellipse(box, kEllipseSegments);
            // The box is rasterised through the layer's transform into w×h levels.
            levels = LayerFilters::SelectionLevels(selection, layer.Transform, w, h, 1, {0, 0, w, h});
        }
        // Inverting here maps level 0 to 255 and level 200 to 55. Gradients and pictures take
        // invert as a parameter instead.
        if (invert)
            for (uint8_t& l : levels) l = uint8_t(255 - l);
        result = keep(LayerMasks::WithNewMask(layer, w, h, levels));
    } else if (*shape == "image") {
        result = keep(LayerMasks::WithNewMask(layer, w, h, ImageMask(session, layer, w, h, arguments, invert)));
    } else {
        // Every shape word not matched above is drawn as a gradient, radial only for
        // radial_gradient.
        result = keep(LayerMasks::WithNewMask(layer, w, h, Gradient(layer, w, h, *shape == "radial_gradient", invert, arguments)));
    }

    // A feather of zero or less is skipped, but a positive feather with no mask to act on is
    // refused.
    if (feather && *feather > 0) {
        if (!result.Mask) throw ToolException("'" + layer.Name + "' has no mask to feather.");
        result = keep(LayerMasks::SoftenedMask(result, *feather));
    }
    if (enabled) {
        if (!result.Mask) throw ToolException("'" + layer.Name + "' has no mask to switch.");
        // Switching reuses the same coverage buffer, so the result is not kept a second time.
        result = result.WithMask(result.Mask->WithIsEnabled(*enabled));
    }
    // Everything made on the way is released but the coverage the result holds, which becomes its own.
    for (PixelBufferRef& buffer : made)
        if (result.Mask && buffer.Get() == result.Mask->Coverage) (void)buffer.Detach();
    return result;
}

// The description states what Masked does with each argument, and the schema lists the arguments
// that Masked, ImageMask and SetMask read.
void MaskTool::Register(McpTools& tools) {
    tools.Add(ToolDefinition::Make(
        "set_mask",
        "Give a layer (or group or adjustment) a mask: reveal_all, hide_all, a rectangle or ellipse that shows (invert "
        "to hide it), a linear/radial gradient fading from shown at 'start' to hidden at 'end', the current selection "
        "(feathered as it is), or an image \u2014 its lightness, or its alpha with channel alpha \u2014 stretched over "
        "the layer or placed at x/y/width/height. shape none removes the mask; 'enabled' switches it off and on; "
        "'feather' softens the mask's edges; invert alone flips the mask the layer has. To paint a mask by hand, use "
        "paint_stroke with mask true.",
        ToolSchema::Build({
            ToolVocabulary::LayerProperty(),
            Shape.Property(),
            Box.X.Property(),
            Box.Y.Property(),
            Box.Width.Property(),
            Box.Height.Property(),
            ToolSchema::PointOf("start", "Gradient: where the layer is fully shown (a radial gradient's centre).", false),
            ToolSchema::PointOf("end", "Gradient: where it is fully hidden.", false),
            Invert.Property(),
            ToolSchema::Of("path", "string", "image: the picture file."),
            ToolSchema::Of("data", "string", "image: the picture as base64, instead of 'path'."),
            Channel.Property(),
            Feather.Property(),
            Enabled.Property(),
            ToolVocabulary::DocumentProperty(),
        }),
        tools.OnDocument(SetMask)));
}

}  // namespace ormolite
