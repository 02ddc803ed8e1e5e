/*
 * Implements guide, put_pixels and compare_image, and registers them with add_path in between.
 * put_pixels reads a picture, cuts the asked region from it and sizes a destination by scale. It
 * then either rewrites an existing layer through Written inside one "Put Pixels" edit, or copies
 * the region into a new layer that PlacementArguments adds. compare_image flattens the document
 * and stretches or copies the reference to the canvas size, both over white, then compares them
 * per pixel and per grid cell. It answers with a score, the six most different cells and a
 * downscaled picture of the differences. PixelBufferRef holds each new buffer until the document
 * takes it, so a refusal or an exception releases it.
 */
#include "core/automation/ReferenceTools.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <memory>
#include <string>

#include "core/automation/AssistantRendering.h"
#include "core/automation/PlacementArguments.h"
#include "core/automation/LayerTools.h"
#include "core/automation/McpTools.h"
#include "core/automation/PathTool.h"
#include "core/workspace/SelectionCoverage.h"
#include "core/automation/SelectionTools.h"
#include "core/automation/ToolArgument.h"
#include "core/automation/ToolVocabulary.h"
#include "core/base/Numeric.h"
#include "core/render/PictureComparison.h"
#include "core/render/PictureWriting.h"
#include "core/render/PreviewPictures.h"
#include "core/model/Localizer.h"
#include "core/model/TextTable.h"
#include "core/project/Png.h"
#include "core/render/PixelFilters.h"
#include "core/workspace/SessionFiles.h"

namespace ormolite {

namespace {

// The part of a picture or of the canvas a tool works on: an object of the four numbers, each required.
constexpr const BoxArgument& Region = ToolVocabulary::PlainBox;
// The one key under which both put_pixels and compare_image declare and read their region object.
constexpr std::string_view kRegion = "region";

// The topics of guide, refused in the sentence assistants have always had.
constexpr ChoiceArgument Topic{.Name = "topic",
                               .Sentence = "The kind of job.",
                               .Words = ToolVocabulary::GuideTopics,
                               .Refusal = {.Lead = "'{}' is not a topic: ", .Commas = true}};
// Indexed by a topic's position in GuideTopics, so the order here must follow that list; the
// assertion below only checks the counts.
constexpr TextKey kTopicTexts[] = {TextKey::AiTopicReproduce, TextKey::AiTopicDesign, TextKey::AiTopicRetouch};
static_assert(std::size(kTopicTexts) == ToolVocabulary::GuideTopics.size());

// put_pixels: where the copied part lands and how large.
constexpr NumberArgument PutLeft{.Name = "x", .Sentence = "Canvas left for the region's top-left."};
constexpr NumberArgument PutTop{.Name = "y", .Sentence = "Canvas top for the region's top-left."};
constexpr NumberArgument PutScale{
    .Name = "scale", .Sentence = "Canvas pixels per picture pixel. Default 1: exact.", .Default = 1};
constexpr FlagArgument WithinSelection{.Name = "within_selection", .Sentence = "Only where the current selection is."};

// compare_image's threshold and grid.
constexpr IntegerArgument Threshold{
    .Name = "threshold",
    .Sentence = "A pixel differs when a channel is off by more than this, 0\u2013255. Default 24.",
    .Min = 0,
    .Max = 255,
    .Default = 24};
constexpr IntegerArgument Grid{
    .Name = "grid", .Sentence = "Cells across for locating differences, 2\u201332. Default 8.", .Min = 2, .Max = 32, .Default = 8};

// The rectangle [left, right) x [top, bottom) of doubles cut to 0..width x 0..height; none when nothing
// is left. Worked out in doubles, so numbers past the 32-bit range cut like any other.
std::optional<PixelRect> CutTo(double left, double top, double right, double bottom, int32_t width, int32_t height) {
    // For example CutTo(−5, 10, 50, 30, 40, 20) gives {0, 10, 40, 10}. A NaN edge survives
    // std::max and std::min because their comparisons are false, and it then fails the test below,
    // so it cuts to none. The casts truncate, so callers floor the left and top first.
    left = std::max(left, 0.0), top = std::max(top, 0.0);
    right = std::min(right, double(width)), bottom = std::min(bottom, double(height));
    if (!(right > left && bottom > top)) return std::nullopt;
    return PixelRect{static_cast<int32_t>(left), static_cast<int32_t>(top), static_cast<int32_t>(right - left),
                     static_cast<int32_t>(bottom - top)};
}

// ---- guide

ToolResult Guide(const ToolArguments& arguments) {
    TextKey key = TextKey::AiWorkflow;
    // Without a topic the general workflow text is answered. A given topic's position in
    // GuideTopics picks its text, which is looked up in the current interface language.
    if (const std::optional<std::string_view> topic = Topic.Read(arguments)) key = kTopicTexts[*Topic.Find(*topic)];
    return ToolResult::Text(std::string(TextTable::Lookup(key, Localizer::Current())));
}

// ---- put_pixels

ToolResult PutPixels(EditorSession& session, EditorSession::Open& open, const ToolArguments& arguments) {
    LayerTools::Picture picture = LayerTools::ReadPicture(session, arguments);
    const PixelBufferPtr& image = picture.Image.Get();
    // The whole picture, unless a region is given.
    std::optional<PixelRect> region = PixelRect{0, 0, image->Width(), image->Height()};
    if (const std::optional<ToolArguments> box = arguments.Object(kRegion)) {
        // Left and top are floored while sizes round half to even. For example x 2.7 with width
        // 10.5 gives 2 and 10, so columns [2, 12).
        const double x = std::floor(Region.X.Required(*box)), y = std::floor(Region.Y.Required(*box));
        const double width = RoundHalfEven(Region.Width.Required(*box));
        const double height = RoundHalfEven(Region.Height.Required(*box));
        region = CutTo(x, y, x + width, y + height, image->Width(), image->Height());
        // Refused before the document is touched, like every refusal below.
        if (!region) throw ToolException("'region' is outside the picture.");
    }
    // A scale out of range is refused rather than held: it would make the copy unlike what was asked.
    const double scale = PutScale.Read(arguments);
    // The negated test also refuses NaN.
    if (!(scale > 0 && scale <= 64)) throw ToolException("'scale' is above 0 and at most 64.");
    // Without x or y the region lands at its own position, so a reference the canvas's size lines
    // up. A 30×20 region at scale 2.5 covers 75×50 canvas pixels.
    const Rect destination{PutLeft.Read(arguments, region->X), PutTop.Read(arguments, region->Y),
                           region->Width * scale, region->Height * scale};
    const bool within = WithinSelection.Read(arguments);
    if (within && !open.Selection)
        throw ToolException("within_selection needs a selection. Call select or add_path as=selection first.");

    // With 'layer' the pixels replace that layer's pixels instead of making a new layer.
    if (const std::optional<std::string> name = arguments.String("layer")) {
        const ImageLayerPtr target = EditorSession::Layer(*open.Document, name);
        ImageLayer written =
            ReferenceTools::Written(*open.Document, open, *target, image, *region, destination, scale, within);
        // Adopt takes the one reference Written leaves to the caller, so an exception from Edit
        // releases the buffer. Once the edit is recorded, Detach hands that reference on to the
        // layer without releasing it.
        PixelBufferRef pixels = PixelBufferRef::Adopt(written.Image);
        session.Edit(open, "Put Pixels", [&](const CanvasDocumentPtr& document) {
            return std::make_shared<const CanvasDocument>(document->Replacing(written));
        });
        (void)pixels.Detach();
        // Reports the region's size in picture pixels, not the scaled size, and the position with
        // up to two decimals.
        return ToolResult::Text("Wrote " + std::to_string(region->Width) + "\u00d7" + std::to_string(region->Height) +
                                " pixels into '" + target->Name + "' " + target->Id.ToString() + " at x " +
                                FormatFixed(destination.X, 0, 2) + ", y " + FormatFixed(destination.Y, 0, 2) + ".");
    }

    ImageLayer layer;
    layer.Name = picture.Name;
    layer.Transform.Origin = {destination.X, destination.Y};
    layer.Transform.Size = {destination.Width, destination.Height};
    // The layer's box is the destination, so a scale other than 1 shows the copy stretched,
    // sampled at high quality.
    layer.Transform.Sampling = LayerSampling::High;
    PixelBufferRef pixels = PixelRegion::Copy(image, *region);
    if (within) {
        // Coverage is taken over the copy's own pixels as the new layer's transform would place
        // them, so it must follow the transform set above.
        const std::vector<uint8_t> coverage =
            SelectionCoverage::CoverageOver(open, layer.Transform, region->Width, region->Height);
        pixels = SelectionTools::Scaled(pixels.Get(), coverage, true);
    }
    layer.Image = pixels.Get();
    // AddLayer may refuse or throw; pixels still holds the copy then and releases it.
    ToolResult result = PlacementArguments::AddLayer(session, open, arguments, "Put Pixels", std::move(layer), "pixels");
    (void)pixels.Detach();
    return result;
}

// ---- compare_image

std::string OneDecimal(double value) { return FormatFixed(value, 1, 1); }

}  // namespace

ImageLayer ReferenceTools::Written(const CanvasDocument& document, const EditorSession::Open& open,
                                   const ImageLayer& layer, const PixelBufferPtr& picture, const PixelRect& region,
                                   const Rect& destination, double scale, bool withinSelection) {
    // The pixels and transform to write into come from SelectionTools::Editable, not straight from
    // the layer. The written layer keeps that transform.
    const EditableLayer editable = SelectionTools::Editable(document, layer);
    struct {
        const PixelBufferPtr& Image;
        const LayerTransform& Transform;
    } target{editable.Pixels, editable.Layer.Transform};
    const int32_t width = target.Image->Width(), height = target.Image->Height();
    // Coverage is computed only when asked, over the target's pixels as it is placed in the
    // document.
    const std::optional<std::vector<uint8_t>> coverage =
        withinSelection ? SelectionCoverage::Over(open, target.Transform, width, height) : std::nullopt;

    PixelBufferRef result =
        PictureWriting::Written(target.Image, target.Transform, picture, region, destination, scale, coverage);
    // Detach moves the result's reference into the returned layer, which the header leaves for the
    // caller to hold. The shape is dropped, so a shape or text layer becomes plain pixels.
    ImageLayer written = layer.WithImage(result.Detach()).WithTransform(target.Transform);
    written.Shape.reset();
    return written;
}

ToolResult ReferenceTools::Compared(const EditorSession& session, const EditorSession::Open& open,
                                    const ToolArguments& arguments) {
    const CanvasDocument& document = *open.Document;
    const int32_t canvasWidth = document.Width, canvasHeight = document.Height;
    PixelBufferRef reference;
    int32_t pictureWidth = 0, pictureHeight = 0;
    {
        const LayerTools::Picture picture = LayerTools::ReadPicture(session, arguments);
        pictureWidth = picture.Image.Get()->Width(), pictureHeight = picture.Image.Get()->Height();
        reference = pictureWidth != canvasWidth || pictureHeight != canvasHeight
                        ? PictureComparison::Stretched(picture.Image.Get(), canvasWidth, canvasHeight)
                        : PixelFilters::Copy(picture.Image.Get());
    }
    std::optional<PixelRect> region = PixelRect{0, 0, canvasWidth, canvasHeight};
    if (const std::optional<ToolArguments> box = arguments.Object(kRegion)) {
        const double x = std::floor(Region.X.Required(*box)), y = std::floor(Region.Y.Required(*box));
        // Sizes round up here, unlike put_pixels, so a fractional region is never compared smaller
        // than asked.
        const double width = std::ceil(Region.Width.Required(*box)), height = std::ceil(Region.Height.Required(*box));
        region = CutTo(x, y, x + width, y + height, canvasWidth, canvasHeight);
        if (!region) throw ToolException("'region' is outside the canvas.");
    }
    const int32_t threshold = Threshold.Read(arguments);
    const int32_t columns = Grid.Read(arguments);
    // Rows follow the region's shape: an 800×400 region with 8 columns gets 8 × 400 / 800 = 4
    // rows, held to 1..64.
    const int32_t rows = std::clamp(
        ToInt32(RoundHalfEven(double(columns) * region->Height / region->Width)), 1, 64);

    const EffectRendering::Frame frame(open.EffectViewer, open.Document);  // the effects stay for the next render
    const PixelBufferRef flat = SessionFiles::Flatten(document);
    // Both are laid over white, so transparent areas compare as white, as the tool's description
    // promises.
    AssistantRendering::Backdrop(*flat.Get(), "white");
    AssistantRendering::Backdrop(*reference.Get(), "white");

    const int64_t rw = region->Width, rh = region->Height;
    const PictureComparison::Result compared =
        PictureComparison::Compare(*flat.Get(), *reference.Get(), *region, threshold, columns, rows);
    const double sum = compared.Sum;
    const int64_t differing = compared.Differing;
    const std::vector<double>& cellSums = compared.CellSums;
    const std::vector<int64_t>& cellCounts = compared.CellCounts;
    const PixelBufferRef& differences = compared.Differences;
    const double pixels = double(rw) * double(rh);
    // CutTo guarantees a region of at least one pixel, so the division is defined. A mean of 12.75
    // reports 95.0% similarity.
    const double meanDifference = sum / pixels;
    std::string text = "Similarity " + OneDecimal((1 - meanDifference / 255) * 100) + "% (mean difference " +
                       OneDecimal(meanDifference) + " of 255 per channel); " + OneDecimal(differing * 100.0 / pixels) +
                       "% of pixels differ by more than " + std::to_string(threshold) + ".";
    if (pictureWidth != canvasWidth || pictureHeight != canvasHeight)
        text += " The reference " + std::to_string(pictureWidth) + "\u00d7" + std::to_string(pictureHeight) +
                " was stretched to the canvas " + std::to_string(canvasWidth) + "\u00d7" + std::to_string(canvasHeight) + ".";
    text += "\r\nMost different regions (x, y, width\u00d7height: mean difference):\r\n";
    // Cells without counted pixels are skipped. The stable sort keeps grid order among equal
    // means, most different first.
    std::vector<size_t> cells;
    for (size_t i = 0; i < cellCounts.size(); ++i)
        if (cellCounts[i] > 0) cells.push_back(i);
    auto meanOf = [&](size_t i) { return cellSums[i] / double(cellCounts[i]); };
    std::stable_sort(cells.begin(), cells.end(), [&](size_t a, size_t b) { return meanOf(a) > meanOf(b); });
    // Cell sizes round up: 100 columns of pixels in 8 cells are listed as 13 wide. The edges below
    // are rw × column / columns, so column 3 starts at 37.
    const int64_t cellWidth = (rw + columns - 1) / columns, cellHeight = (rh + rows - 1) / rows;
    // At most six cells are listed.
    for (size_t k = 0; k < cells.size() && k < 6; ++k) {
        const int64_t column = int64_t(cells[k]) % columns, row = int64_t(cells[k]) / columns;
        text += "- " + std::to_string(region->X + rw * column / columns) + ", " +
                std::to_string(region->Y + rh * row / rows) + ", " + std::to_string(cellWidth) + "\u00d7" +
                std::to_string(cellHeight) + ": " + OneDecimal(meanOf(cells[k])) + "\r\n";
    }
    text += "Look closer with render region=\u2026 zoom=\u2026, fix, and compare again.";

    // Shrinks so that the longer side is at most 1024 and never enlarges: 4096×2048 gives f 0.25
    // and 1024×512.
    const double f = std::min(1.0, 1024.0 / double(std::max(rw, rh)));
    const int32_t shownWidth = std::max(1, ToInt32(RoundHalfEven(rw * f)));
    const int32_t shownHeight = std::max(1, ToInt32(RoundHalfEven(rh * f)));
    const PixelBufferRef small = PreviewPictures::Downscaled(*differences.Get(), shownWidth, shownHeight);
    ToolResult result = ToolResult::Text(std::move(text));
    // The difference picture follows the text as a PNG.
    result.Content.push_back(ToolContent::Png(std::make_shared<const std::vector<uint8_t>>(Png::Encode(*small.Get()))));
    return result;
}

// The registration order here is the order the tools are listed in.
void ReferenceTools::Register(McpTools& tools) {
    tools.Add(ToolDefinition::Make(
        "guide",
        "How to work in this editor: the general way without 'topic', and step by step for a kind of job \u2014 "
        "reproduce (recreate a reference picture), design (make something new) or retouch (correct a photo). Read "
        "the topic before starting that kind of job.",
        ToolSchema::Build({Topic.Property()}),
        Guide));

    tools.Add(ToolDefinition::Make(
        "put_pixels",
        "Copy pixels exactly \u2014 every colour as it is, pixel for pixel at scale 1 \u2014 from a picture file (or "
        "base64) onto a layer. This is how a reference's material comes across: one element per layer, its colours "
        "never reduced. 'region' picks the part of the picture (default all of it); x/y is where that part's "
        "top-left lands on the canvas (default the region's own x/y, so a reference the canvas's size lines up). "
        "With 'layer' the pixels are written into that layer (a blank one included), replacing what was there; "
        "without it they become a new layer. within_selection keeps them to the selection \u2014 select the element "
        "first (select magic_wand, add_path as=selection). For touching up use paint_stroke; for shapes and effects "
        "use masks, add_path, liquify and warp.",
        ToolSchema::Build(PlacementArguments::With({
            ToolSchema::Of("path", "string", "The picture file."),
            ToolSchema::Of("data", "string", "The picture as base64, instead of 'path'."),
            Region.Object(kRegion, "The part of the picture to copy, in its own pixels."),
            PutLeft.Property(),
            PutTop.Property(),
            PutScale.Property(),
            ToolSchema::Of("layer", "string", "Write into this layer (id or name) instead of making a new one."),
            WithinSelection.Property(),
        })),
        tools.OnDocument(PutPixels)));

    // add_path comes whole from PathTool.
    tools.Add(PathTool::Definition(tools));

    tools.Add(ToolDefinition::Make(
        "compare_image",
        "Measure how close the document looks to a reference picture: a similarity score, where the differences "
        "are, and an image of the document with the differences in red. The reference is stretched to the canvas "
        "if its size differs; both are seen over white. Use it before calling work finished, and report the score "
        "and what still differs.",
        ToolSchema::Build({
            ToolSchema::Of("path", "string", "The reference picture."),
            ToolSchema::Of("data", "string", "The reference as base64, instead of 'path'."),
            Region.Object(kRegion, "Only this part of the canvas."),
            Threshold.Property(),
            Grid.Property(),
            ToolVocabulary::DocumentProperty(),
        }),
        tools.OnDocument([](EditorSession& session, EditorSession::Open& open, const ToolArguments& arguments) {
            return ReferenceTools::Compared(session, open, arguments);
        })));
}

}  // namespace ormolite
