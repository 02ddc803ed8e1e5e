// The pending gradient: placed by a Gradient-tool drag, shown as a live edit of its layer (or of the
// layer's mask), adjustable by its two end handles and by the gradient settings until it is committed as
// one step named after the tool, or dropped without a trace.
#include "shell/canvas/CanvasGradient.h"

#include <cmath>
#include <numbers>
#include <sstream>
#include <tuple>
#include <utility>

#include "core/base/Numeric.h"
#include "core/base/PixelSource.h"
#include "core/edit/GradientTool.h"
#include "core/edit/MaskEditing.h"

namespace ormolite::shell {
namespace {

// Handles are grabbed within one and a half snap tolerances: 15 view points.
constexpr double GrabFactor = 1.5;
// A release this close to the press (document pixels, each axis) is a click, which places nothing.
constexpr double ClickReach = 0.5;

// A layer without pixels is painted over the whole canvas.
LayerTransform CanvasPlacement(const CanvasDocument& document) {
    return LayerTransform{Point{0, 0}, document.Size()};
}

}  // namespace

std::string GradientLine::ToString() const {
    std::ostringstream out;
    out << "GradientLine { Start = " << Start.ToString() << ", End = " << End.ToString()
        << ", Layer = " << Layer.ToString() << " }";
    return out.str();
}

bool CanvasGradient::HasPendingGradient() const { return pendingGradient_.has_value() && gradientPixels_; }

bool CanvasGradient::NearDocument(Point a, Point b, double tolerance) {
    return std::abs(a.X - b.X) <= tolerance && std::abs(a.Y - b.Y) <= tolerance;
}

Point CanvasGradient::SnappedToEighths(Point point, Point origin) {
    const double dx = point.X - origin.X, dy = point.Y - origin.Y;
    const double eighth = std::numbers::pi / 4;
    const double angle = RoundHalfEven(std::atan2(dy, dx) / eighth) * eighth;
    const double distance = std::sqrt(dx * dx + dy * dy);
    return {origin.X + distance * std::cos(angle), origin.Y + distance * std::sin(angle)};
}

void CanvasGradient::BeginGradient(Point document) {
    if (!edits_.Document() || !edits_.Primary()) return;
    const ImageLayerPtr layer = edits_.Document()->Layer(*edits_.Primary());
    if (!layer) return;
    const bool onMask = edits_.EditingMask();
    if (layer->IsGroup && !onMask) return;
    const double tolerance = TransformSnap::ToleranceFor(edits_.Viewport()) * GrabFactor;
    if (pendingGradient_ && pendingGradient_->Layer == layer->Id && gradientOnMask_ == onMask) {
        if (NearDocument(document, pendingGradient_->Start, tolerance)) {
            draggingGradientEnd_ = false;
        } else if (NearDocument(document, pendingGradient_->End, tolerance)) {
            draggingGradientEnd_ = true;
        } else {
            // A press away from both handles starts over on the same layer; the old line is not kept.
            pendingGradient_->Start = pendingGradient_->End = document;
            draggingGradientEnd_ = true;
        }
    } else {
        if (pendingGradient_) CommitGradient();
        pendingGradient_ = GradientLine{document, document, layer->Id};
        gradientOnMask_ = onMask;
        draggingGradientEnd_ = true;
    }
    // The drag is the pointer's two-point drag, so the release reaches EndGradientDrag.
    selectionDrags_.Drafts().TwoPointDrag = DragPoints{document, document};
    context_.Redraw();
}

void CanvasGradient::DragGradient(Point document, bool shift) {
    if (!pendingGradient_) return;
    GradientLine& line = *pendingGradient_;
    if (shift) document = SnappedToEighths(document, draggingGradientEnd_ ? line.Start : line.End);
    (draggingGradientEnd_ ? line.End : line.Start) = document;
    selectionDrags_.Drafts().TwoPointDrag = DragPoints{line.Start, line.End};
    RefreshGradient();
}

void CanvasGradient::EndGradientDrag() {
    selectionDrags_.Drafts().TwoPointDrag.reset();
    if (!pendingGradient_ || NearDocument(pendingGradient_->Start, pendingGradient_->End, ClickReach)) {
        CancelGradient();
        return;
    }
    RefreshGradient();
}

namespace {

// The buffer and placement a gradient on `layer` is drawn over.
std::pair<PixelBufferPtr, std::optional<LayerTransform>> GradientBaseOf(const ImageLayer& layer, bool onMask,
                                                                        const CanvasDocument& document) {
    if (onMask) return {layer.Mask ? layer.Mask->Coverage : nullptr, MaskEditing::PlacementOf(layer)};
    return {layer.Image, layer.Image ? layer.Transform : CanvasPlacement(document)};
}

}  // namespace

bool CanvasGradient::GradientStale() const {
    if (!gradientPixels_ || !pendingGradient_ || !edits_.Document()) return false;
    const ImageLayerPtr layer = edits_.Document()->Layer(pendingGradient_->Layer);
    if (!layer) return false;
    const auto [base, placement] = GradientBaseOf(*layer, gradientOnMask_, *edits_.Document());
    return base != gradientBase_ || placement != gradientPlacement_;
}

void CanvasGradient::RefreshGradient() {
    gradientPixels_.Reset();
    gradientBase_ = nullptr;
    gradientPlacement_ = std::nullopt;
    const ImageLayerPtr layer =
        edits_.Document() && pendingGradient_ ? edits_.Document()->Layer(pendingGradient_->Layer) : nullptr;
    if (!layer) {
        context_.Redraw();
        return;
    }
    // The selection in the painted pixels' space: the gradient stays inside it.
    const auto restricted = [&](const LayerTransform& placement, int32_t width,
                                int32_t height) -> std::optional<DocumentSelection> {
        if (!edits_.Selection()) return std::nullopt;
        return edits_.Selection()->Transformed([&](const Point& p) {
            return LayerGeometry::ToPixels(placement, p, std::max(1, width), std::max(1, height));
        });
    };
    const GradientLine line = *pendingGradient_;
    std::tie(gradientBase_, gradientPlacement_) = GradientBaseOf(*layer, gradientOnMask_, *edits_.Document());
    if (gradientOnMask_) {
        std::optional<MaskCanvas> mask = MaskEditing::Canvas(*layer);
        if (!mask) {
            context_.Redraw();
            return;
        }
        const int32_t width = mask->Pixels->Width(), height = mask->Pixels->Height();
        const Point start = LayerGeometry::ToPixels(mask->Placement, line.Start, width, height);
        const Point end = LayerGeometry::ToPixels(mask->Placement, line.End, width, height);
        const Rgba black = Rgba::Black(), white = Rgba::White();
        const bool swapped = context_.Settings().MaskColorsSwapped;
        const GradientSettings grey =
            context_.Settings().Gradient.WithFrom(swapped ? white : black).WithTo(swapped ? black : white);
        const std::optional<DocumentSelection> within = restricted(mask->Placement, width, height);
        gradientPixels_ =
            GradientTool::Draw(mask->Pixels, width, height, start, end, grey, within ? &*within : nullptr);
    } else {
        const PixelBufferPtr& image = layer->Image;
        const int32_t width = image ? image->Width() : edits_.Document()->Width;
        const int32_t height = image ? image->Height() : edits_.Document()->Height;
        const LayerTransform placement = image ? layer->Transform : CanvasPlacement(*edits_.Document());
        const Point start = LayerGeometry::ToPixels(placement, line.Start, width, height);
        const Point end = LayerGeometry::ToPixels(placement, line.End, width, height);
        const std::optional<DocumentSelection> within = restricted(placement, width, height);
        gradientPixels_ =
            GradientTool::Draw(image, width, height, start, end, context_.Settings().Gradient, within ? &*within : nullptr);
    }
    context_.Redraw();
}

std::optional<LiveEdit> CanvasGradient::GradientLive() const {
    if (!gradientPixels_ || !pendingGradient_ || !edits_.Document()) return std::nullopt;
    const ImageLayerPtr layer = edits_.Document()->Layer(pendingGradient_->Layer);
    if (!layer) return std::nullopt;
    if (gradientOnMask_) {
        if (!layer->Image) return std::nullopt;
        return LiveEdit{}
            .WithLayerId(layer->Id)
            .WithSource(std::make_shared<BufferSource>(layer->Image, true))
            .WithMask(gradientPixels_.Get());
    }
    LiveEdit edit =
        LiveEdit{}.WithLayerId(layer->Id).WithSource(std::make_shared<BufferSource>(gradientPixels_.Get(), false));
    // A layer without pixels is painted over the canvas, where the committed layer will stand too.
    if (!layer->Image) edit = edit.WithPlacement(CanvasPlacement(*edits_.Document()));
    return edit;
}

void CanvasGradient::CommitGradient() {
    // Drawn over pixels an undo or a command has replaced since: drawn again over the current ones, so
    // the commit never brings back what was undone.
    if (GradientStale()) RefreshGradient();
    PixelBufferRef pixels = std::move(gradientPixels_);
    const std::optional<GradientLine> line = std::exchange(pendingGradient_, std::nullopt);
    if (line) selectionDrags_.Drafts().TwoPointDrag.reset();
    if (!pixels || !line || !edits_.Document()) return;
    const ImageLayerPtr layer = edits_.Document()->Layer(line->Layer);
    if (!layer) return;
    ImageLayer painted;
    if (gradientOnMask_) {
        painted = MaskEditing::WithMask(*layer, pixels.Share());
    } else {
        // New pixels end a shape layer's shape, as every pixel change does.
        painted = layer->WithImage(pixels.Share().Detach())
                      .WithTransform(layer->Image ? layer->Transform : CanvasPlacement(*edits_.Document()))
                      .WithShape(std::nullopt);
    }
    step_.Begin(TextKey::ToolGradient, layer->Id);
    edits_.Replace(std::make_shared<const CanvasDocument>(edits_.Document()->Replacing(std::move(painted))));
    step_.Commit(layer->Id);
    context_.Redraw();
}

void CanvasGradient::CancelGradient() {
    // A shape's drag is the same two-point drag: it is left alone when no gradient was placed.
    if (std::exchange(pendingGradient_, std::nullopt)) selectionDrags_.Drafts().TwoPointDrag.reset();
    gradientPixels_.Reset();
    gradientBase_ = nullptr;
    gradientPlacement_ = std::nullopt;
    context_.Redraw();
}

}  // namespace ormolite::shell
