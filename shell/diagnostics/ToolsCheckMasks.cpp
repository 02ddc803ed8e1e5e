// The first half of the tools check's script: masks, the Blur tool's stroke modes, crop, floating
// pixels, persistent tool options and layer rows, all on the photo document.
#include <algorithm>
#include <cmath>
#include <string>

#include "core/base/Numeric.h"
#include "shell/canvas/CanvasView.h"
#include "shell/chrome/MenuBar.h"
#include "shell/diagnostics/ToolsCheckScript.h"

namespace ormolite::shell {

namespace {

// True only for a fully opaque grey of exactly that level, such as (0,0,0,255) for level 0.
bool Opaque(const Rgba& colour, uint8_t level) {
    return colour.R == level && colour.G == level && colour.B == level && colour.A == 255;
}

// Zero without a layer, mask or coverage; the checks expect width 1 for a mask with no strokes and
// more after one.
int32_t MaskWidth(const ImageLayerPtr& layer) {
    return layer && layer->Mask && layer->Mask->Coverage ? layer->Mask->Coverage->Width() : 0;
}

// Position in the layers list, or -1 when the id is absent; null entries are skipped but still
// counted.
int32_t LayerIndex(const CanvasDocument& document, const Guid& id) {
    int32_t index = 0;
    for (const ImageLayerPtr& layer : document.Layers) {
        if (layer && layer->Id == id) return index;
        ++index;
    }
    return -1;
}

// True for the same pointer, for two nulls, or for two documents equal by value.
bool SameDocument(const CanvasDocumentPtr& a, const CanvasDocumentPtr& b) {
    return a == b || (a && b && *a == *b);
}

}  // namespace

// The groups run in this order on one document, each starting from the state the previous one
// left.
void ToolsScript::MaskGroups() {
    Masks();
    BlurModes();
    Crop();
    FloatingPixels();
    ToolOptions();
    LayerRows();
}

void ToolsScript::Masks() {
    Command(540);
    Expect(view_.EditingMask(), "a new mask did not become the target");
    Expect(Opaque(view_.ShownForeground(), 0) && Opaque(view_.ShownBackground(), 255),
           "the swatches did not show the mask's black and white");

    view_.SetTool(CanvasTool::Brush);
    // Brush size follows the canvas height with a floor of 8: 8 for H=48, 25 for H=200.
    SetBrush(std::max(8, H / 8), 1, 1);
    Drag(0.25 * W, 0.75 * W, 0.5 * H);
    // Starting is the photo's original buffer; pointer equality shows the stroke went to the mask
    // alone.
    Expect(Photo() && Photo()->Image == Starting, "a stroke on the mask changed the layer's pixels");
    // The centre lies on the stroke; the point at 0.05 of the height lies well above it and must
    // stay white.
    Expect(MaskWidth(Photo()) > 1 && LevelAt(0.5, 0.5) == 0, "a stroke on the mask did not paint it black");
    Expect(MaskWidth(Photo()) > 0 && LevelAt(0.5, 0.05) == 255, "the mask was painted outside the stroke");

    // After undo the coverage must be back to its 1-pixel width.
    view_.Undo();
    Expect(MaskWidth(Photo()) == 1, "undo did not take the mask stroke back");

    view_.Redo();
    view_.SetTool(CanvasTool::Eraser);
    Drag(0.4 * W, 0.6 * W, 0.5 * H);
    Expect(LevelAt(0.5, 0.5) == 255, "the eraser on a mask did not paint it white");

    Command(306);
    // The top, white until now, must read black, while the layer keeps its original buffer.
    Expect(LevelAt(0.5, 0.05) == 0 && Photo() && Photo()->Image == Starting, "Invert did not invert the mask alone");

    Command(406);
    Expect(view_.Selection() && view_.Selection()->Contains(Point{0.5 * W, 0.05 * H}),
           "the mask's black areas did not load as a selection");

    Command(401);
    view_.SetTool(CanvasTool::Gradient);
    view_.SetGradient(view_.Settings().Gradient.WithStyle(GradientStyle::ForegroundToBackground));
    Drag(0, W, 0.5 * H);
    Expect(view_.HasPendingGradient(), "a gradient was committed before it could be adjusted");
    Key(13);
    Expect(!view_.HasPendingGradient(), "Enter did not apply the pending gradient");
    // Below 40 at the left edge and above 215 at the right allow for the ramp's ends not reaching
    // pure black and white.
    Expect(LevelAt(0.02, 0.5) < 40 && LevelAt(0.98, 0.5) > 215, "a gradient on the mask did not run black to white");

    // The coverage pointer is kept so cancelling the second gradient can be checked by identity.
    const PixelBufferPtr coverage = Photo() && Photo()->Mask ? Photo()->Mask->Coverage : nullptr;
    Drag(W, 0, 0.5 * H);
    Expect(view_.HasPendingGradient(), "a replacement gradient did not remain pending");
    Key(27);
    Expect(!view_.HasPendingGradient() && Photo() && Photo()->Mask && Photo()->Mask->Coverage == coverage,
           "Escape did not discard the pending gradient");
    Expect(!view_.CanFilter(), "a filter could start on a mask");

    if (std::optional<CopiedImage> copied = view_.CopyPixels(false); !copied || !copied->Pixels) {
        Expect(false, "Copy on a mask took nothing");
    } else {
        PixelBuffer& pixels = *copied->Pixels;
        const std::span<uint8_t> row = pixels.Row(pixels.Height() / 2);
        // Four bytes per pixel, so the middle column starts at Width/2*4; the first three bytes
        // must match and the fourth must be 255.
        const uint8_t* pixel = row.data() + static_cast<size_t>(pixels.Width() / 2) * 4;
        Expect(pixel[0] == pixel[1] && pixel[1] == pixel[2] && pixel[3] == 255, "Copy on a mask did not take its grey");
    }

    Command(543);
    Expect(view_.TransformsMask(), "unlinking did not let the mask move on its own");

    // t0 is the photo's placement before the drag; with the mask unlinked the layer must keep t0
    // while the mask's own origin moves right.
    const LayerTransform t0 = Photo() ? Photo()->Transform : LayerTransform{};
    view_.SetTool(CanvasTool::Move);
    Drag(0.5 * W, 0.5 * W + 24, 0.5 * H);
    {
        const ImageLayerPtr photo = Photo();
        const bool maskMoved = photo && photo->Mask && photo->Mask->Placement && photo->Mask->Placement->Origin.X > t0.Origin.X;
        Expect(photo && photo->Transform == t0 && maskMoved, "the Move tool did not move an unlinked mask on its own");
    }

    const std::optional<LayerTransform> p1 = Photo() && Photo()->Mask ? Photo()->Mask->Placement : std::nullopt;
    // ClickAlone chooses the layer, not its mask, so this drag must move the layer and leave the
    // mask's placement at p1.
    ClickAlone(PhotoId);
    Drag(0.5 * W, 0.5 * W + 40, 0.5 * H);
    Expect(Photo() && !(Photo()->Transform == t0) && Photo()->Mask && Photo()->Mask->Placement == p1,
           "an unlinked mask moved with its layer");

    Command(520);
    const std::optional<Guid> n = view_.Primary();
    Expect(n && view_.CanCopyMaskTo(PhotoId, *n), "a mask could not be copied to a plain layer");
    if (n) view_.CopyMask(PhotoId, *n);
    {
        const ImageLayerPtr copy = n && view_.Document() ? view_.Document()->Layer(*n) : nullptr;
        // The copy must keep the source's placement p1, and the copied mask becomes the edit
        // target.
        Expect(copy && copy->Mask && copy->Mask->Placement == p1 && view_.EditingMask(),
               "a copied mask did not land where it sat");
    }

    // Clicking the layer after ClickMask must return the target to its pixels.
    if (n) ClickAlone(*n);
    Command(521);
    ClickAlone(PhotoId);
    view_.ClickMask(PhotoId);
    ClickAlone(PhotoId);
    Expect(!view_.EditingMask(), "choosing the layer left the mask as the target");
}

void ToolsScript::BlurModes() {
    Command(542);
    // Both modes use the same brush and drag; name only labels the messages.
    for (const BlurToolMode mode : {BlurToolMode::Smudge, BlurToolMode::Liquify}) {
        const std::string name = mode == BlurToolMode::Smudge ? "Smudge" : "Liquify";
        view_.SetTool(CanvasTool::Blur);
        view_.ChangeSettings([&](ToolSettings& settings) { settings.BlurMode = mode; });
        SetBrush(std::max(8, H / 6), 0.5, 1);
        const PixelBufferPtr before = Photo() ? Photo()->Image : nullptr;
        const std::string undoName = view_.UndoName();
        Drag(0.3 * W, 0.7 * W, 0.5 * H);
        Expect(Photo() && Photo()->Image != before, name + " did not change the layer");
        Expect(view_.UndoName() != undoName, name + " left no history step");
        // CanEdit must read true once the pointer is up, showing the stroke ended with it.
        Expect(view_.CanEdit(), name + " was still under way after the pointer came up");
    }
}

void ToolsScript::Crop() {
    view_.SetTool(CanvasTool::Crop);
    // The frame starts as the whole canvas, (0,0,W,H).
    const std::optional<Rect> whole = view_.CropFrame();
    Expect(whole && whole->X == 0 && whole->Y == 0 && whole->Width == W && whole->Height == H,
           "the Crop tool did not start with the whole canvas framed");

    const CanvasDocumentPtr d0 = view_.Document();
    const LayerTransform t0 = Photo() ? Photo()->Transform : LayerTransform{};
    view_.PointerDown(Corner(0.2, 0.25), false, false);
    view_.PointerMoved(Corner(0.5, 0.5), false, false, false);
    view_.PointerMoved(Corner(0.7, 0.75), false, false, false);
    view_.PointerUp();
    const Rect f = view_.CropFrame().value_or(Rect{});
    Key(13);
    const int32_t width = view_.Document() ? view_.Document()->Width : 0;
    const int32_t height = view_.Document() ? view_.Document()->Height : 0;
    // The canvas size is the frame truncated, so a frame 96.6 wide gives a canvas 96 wide.
    Expect(width == static_cast<int32_t>(std::trunc(f.Width)) && height == static_cast<int32_t>(std::trunc(f.Height)),
           "cropping to " + FormatDouble(f.Width) + "×" + FormatDouble(f.Height) + " left a " + std::to_string(width) +
               "×" + std::to_string(height) + " canvas");

    const ImageLayerPtr before = d0 ? d0->Layer(PhotoId) : nullptr;
    const ImageLayerPtr after = Photo();
    // Cropping shifts each layer's origin by the frame's offset and keeps the same image buffer,
    // so nothing is resampled.
    Expect(before && after && after->Transform.Origin.X == t0.Origin.X - f.X &&
               after->Transform.Origin.Y == t0.Origin.Y - f.Y && after->Image == before->Image,
           "cropping did not just move the layer");

    view_.Undo();
    Expect(view_.Document() && view_.Document()->Width == W && view_.Document()->Height == H,
           "undo did not put the canvas back");
}

void ToolsScript::FloatingPixels() {
    view_.SetTool(CanvasTool::RectangleMarquee);
    PressMoveRelease({0.1 * W, 0.1 * H}, {0.4 * W, 0.4 * H});
    // g is the marquee's width, 0.3W, and must double once the lifted pixels are scaled.
    const double g = view_.Selection() ? view_.Selection()->Bounds().Width : 0;
    const int32_t n = view_.Document() ? view_.Document()->Layers.Count() : 0;
    const CanvasDocumentPtr d1 = view_.Document();
    Command(544);
    Expect(view_.IsFloating() && view_.Document() && view_.Document()->Layers.Count() == n + 1,
           "Ctrl+T did not lift the selection");
    Expect(!view_.CanEdit(), "the menus stayed open while pixels floated");

    // Doubles the size alone and keeps the origin.
    view_.ChangeTransform([](const LayerTransform& t) {
        LayerTransform doubled = t;
        doubled.Size = ormolite::Size{t.Size.Width * 2, t.Size.Height * 2};
        return doubled;
    });
    Key(13);
    Expect(!view_.IsFloating() && view_.Document() && view_.Document()->Layers.Count() == n,
           "Enter did not lay the pixels down");
    // No selection reads as NaN: it fails the comparison and prints as nothing.
    const double followed = view_.Selection() ? view_.Selection()->Bounds().Width : std::nan("");
    // A tolerance of 2: for g = 30 the followed width must lie between 58 and 62.
    Expect(std::abs(followed - 2 * g) < 2, "the selection did not follow the pixels (" + FormatDouble(g) + " → " +
                                               (std::isnan(followed) ? std::string() : FormatDouble(followed)) + ")");

    view_.Undo();
    // SameDocument compares by value, so an equal fresh document also passes.
    Expect(SameDocument(view_.Document(), d1), "Transform Selection was not one step");

    Command(544);
    // The second lift is cancelled: the document must equal d1 and a selection must remain.
    Key(27);
    Expect(!view_.IsFloating() && SameDocument(view_.Document(), d1) && view_.Selection() != nullptr,
           "Escape did not put the pixels back");
}

void ToolsScript::ToolOptions() {
    // Add mode without anti-aliasing: the new marquee joins the selection left from
    // FloatingPixels, so Shapes holds more than one entry.
    view_.ChangeSettings([](ToolSettings& settings) {
        settings.SelectionMode = SelectionModeChoice::Add;
        settings.SelectionAntialiased = false;
    });
    view_.SetTool(CanvasTool::RectangleMarquee);
    PressMoveRelease({0.55 * W, 0.55 * H}, {0.75 * W, 0.75 * H});
    const DocumentSelectionPtr selection = view_.Selection();
    Expect(selection && !selection->IsAntialiased && selection->Shapes && selection->Shapes->size() > 1,
           "the persistent Add or anti-alias selection option did not reach the selection");

    view_.ChangeSettings([](ToolSettings& settings) {
        settings.Wand = settings.Wand.WithSampleRadius(2).WithSampleAllLayers(true);
    });
    Expect(view_.Settings().Wand.SampleRadius == 2 && view_.Settings().Wand.SampleAllLayers,
           "the Magic Wand did not retain its sample size and all-layers option");

    // The selection options go back to New with anti-aliasing; Auto Select is switched off then on
    // to see it kept, then left off.
    view_.ChangeSettings([](ToolSettings& settings) {
        settings.SelectionMode = SelectionModeChoice::New;
        settings.SelectionAntialiased = true;
    });
    view_.ChangeSettings([](ToolSettings& settings) { settings.AutoSelect = false; });
    view_.ChangeSettings([](ToolSettings& settings) { settings.AutoSelect = true; });
    Expect(view_.Settings().AutoSelect, "the Move tool did not retain Auto Select");
    view_.ChangeSettings([](ToolSettings& settings) { settings.AutoSelect = false; });
}

void ToolsScript::LayerRows() {
    Command(401);
    ClickAlone(PhotoId);
    Command(520);
    const std::optional<Guid> n2 = view_.Primary();
    // With the last argument false the new layer moves below the photo; its index must then be
    // lower.
    if (n2) view_.PlaceLayers(*n2, PhotoId, LayerDrop::Below, false);
    {
        const CanvasDocumentPtr document = view_.Document();
        const int32_t low = n2 && document ? LayerIndex(*document, *n2) : -1;
        const int32_t photo = document ? LayerIndex(*document, PhotoId) : -1;
        Expect(low >= 0 && photo >= 0 && low < photo, "a row dropped below another did not go below it");
    }

    const int32_t n = view_.Document() ? view_.Document()->Layers.Count() : 0;
    // The same drop with the last argument true must copy the row, raising the count by one.
    if (n2) view_.PlaceLayers(*n2, PhotoId, LayerDrop::Above, true);
    Expect(view_.Document() && view_.Document()->Layers.Count() == n + 1, "Alt-dropping a row did not copy it");

    view_.LoadLayerSelection(PhotoId, false, false);
    Expect(view_.Selection() != nullptr, "Ctrl-click on a thumbnail did not load the layer's pixels");

    ClickAlone(PhotoId);
    Command(401);
    Command(546);
    {
        const ImageLayerPtr photo = Photo();
        // photo is dereferenced only after MaskWidth has confirmed the layer, mask and coverage; a
        // first byte of 0 reads as black.
        const bool black = MaskWidth(photo) == 1 && photo->Mask->Coverage->Row(0)[0] == 0;
        Expect(black, "Add Hide-All Mask did not add a black mask");
    }

    // Toggling must switch the mask off while keeping it on the layer.
    view_.ToggleMaskOf(PhotoId);
    Expect(Photo() && Photo()->Mask && !Photo()->Mask->IsEnabled, "Shift-click did not switch the mask off");
}

}  // namespace ormolite::shell
