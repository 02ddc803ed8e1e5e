/*
 * Measures what adjustment layers and a filter preview cost to draw. Run builds a square document
 * and a copy with six adjustment layers stacked over the same image layer. It then times plain
 * frames, adjusted frames, and frames whose Levels gamma changes every frame, all on a self-test
 * device. Next it times a Gaussian blur preview fitted to the window and at 1:1 zoom, and finally
 * each adjustment applied alone to a window-sized buffer. Every timer first runs untimed work,
 * then averages six timed repetitions, and Failure turns a Result outside its budget into a
 * message.
 */
#include "shell/diagnostics/AdjustBench.h"

#include <memory>

#include "core/base/Errors.h"
#include "core/render/AdjustmentRendering.h"
#include "core/render/LayerOrmolite.h"
#include "shell/diagnostics/BenchSupport.h"
#include "shell/diagnostics/CanvasBench.h"
#include "shell/diagnostics/SelfTestDevice.h"

namespace ormolite::shell {

// WithinBudget is evaluated when printing, not stored.
std::string AdjustBench::Result::ToString() const {
    return RecordPrinter(TypeName)
        .Field("DocumentPixels", DocumentPixels)
        .Field("ViewPixels", ViewPixels)
        .Field("Adjustments", Adjustments)
        .Field("PixelsAdjustedPerFrame", PixelsAdjustedPerFrame)
        .Field("PlainFrameMs", PlainFrameMs)
        .Field("AdjustedFrameMs", AdjustedFrameMs)
        .Field("SettingsChangeFrameMs", SettingsChangeFrameMs)
        .Field("PreviewOpenMs", PreviewOpenMs)
        .Field("PreviewFittedMs", PreviewFittedMs)
        .Field("PreviewFittedPixels", PreviewFittedPixels)
        .Field("PreviewFullSizeMs", PreviewFullSizeMs)
        .Field("PreviewFullSizePixels", PreviewFullSizePixels)
        .Field("PerKindMs", PerKindMs)
        .Field("WithinBudget", WithinBudget())
        .Finish();
}

LevelsSettings AdjustBench::Levels(double black, double gamma) {
    const LevelRange identity{0, 1, 255, 0, 255};
    // Only the first of the four ranges takes the given black and gamma; the other three stay at
    // {0, 1, 255, 0, 255}.
    return LevelsSettings{}.WithRanges(EquatableList<LevelRange>{LevelRange{black, gamma, 255, 0, 255}, identity, identity, identity});
}

std::vector<ImageLayer> AdjustBench::Stack(int32_t side) {
    auto layer = [side](LayerAdjustment adjustment) {
        ImageLayer made;
        made.Name = ToString(adjustment.Kind);
        // Every layer covers the whole side × side document from the origin with high sampling.
        made.Transform = LayerTransform{Point{0, 0}, Size{double(side), double(side)}}.WithSampling(LayerSampling::High);
        // The gradient map is drawn at half opacity; every other layer is opaque.
        made.Opacity = adjustment.Kind == AdjustmentKind::GradientMap ? 0.5 : 1;
        made.Adjustment = std::move(adjustment);
        return made;
    };
    const CurvePoints lifted{CurvePoint{0, 0}, CurvePoint{128, 150}, CurvePoint{255, 255}};
    const CurvePoints diagonal{CurvePoint{0, 0}, CurvePoint{255, 255}};
    GradientMapSettings map;
    map.Shadows = AdjustmentColor{0.1, 0.1, 0.4};
    GrainSettings grain;
    grain.Amount = 30;
    grain.Size = 1.5;
    grain.Roughness = 50;
    // A fixed seed makes the grain come out the same on every run.
    grain.Seed = 7;
    return {
        layer(LayerAdjustment(AdjustmentKind::Hsv)
                  .WithHsvSettings(HueSaturationSettings::From(30, 10, 0, false, ColorRange::Master))),
        layer(LayerAdjustment(AdjustmentKind::Levels).WithLevels(Levels(20, 1.2))),
        layer(LayerAdjustment(AdjustmentKind::Curves)
                  .WithCurves(CurvesSettings{}.WithChannels(EquatableList<CurvePoints>{lifted, diagonal, diagonal, diagonal}))),
        layer(LayerAdjustment(AdjustmentKind::Exposure).WithExposureSettings(ExposureSettings{0.5, 0, 1})),
        layer(LayerAdjustment(AdjustmentKind::GradientMap).WithGradientMapSettings(map)),
        layer(LayerAdjustment(AdjustmentKind::Grain).WithGrainSettings(grain)),
    };
}

double AdjustBench::Time(const CanvasDocument& document, const CanvasViewport& viewport, IRenderSurface& surface,
                         IRenderBackend& backend, const Change& change) {
    auto frame = [&](int32_t index) {
        surface.Clear();
        LayerOrmolite::DrawView(change ? change(document, index) : document, viewport, surface, backend, std::nullopt,
                                Point{0, 0}, std::nullopt);
    };
    // The two warm-up frames are not timed but still go through `change`, with the indices -1 and
    // -2.
    frame(-1);
    frame(-2);
    const BenchClock::time_point start = BenchClock::now();
    for (int32_t i = 0; i < 6; ++i) frame(i);
    // The read-back is taken before the clock stops, so the time includes whatever the read waits
    // for.
    surface.Read().Reset();
    return MillisecondsSince(start) / 6;
}

void AdjustBench::DrawPreview(const CanvasDocument& document, const CanvasViewport& viewport, IRenderSurface& surface,
                              IRenderBackend& backend, FilterPreview& preview) {
    const CanvasProjection projection = viewport.DeviceProjection(document.Size());
    // The preview computes its frame for the current projection and surface size, then draws it as
    // a live edit over the document.
    const LiveEdit live = preview.Frame(projection, surface.Width(), surface.Height());
    surface.Clear();
    LayerOrmolite::DrawView(document, viewport, surface, backend, live, Point{0, 0}, std::nullopt);
}

AdjustBench::PreviewTime AdjustBench::TimePreview(const CanvasDocument& document, const CanvasViewport& viewport,
                                                  IRenderSurface& surface, IRenderBackend& backend,
                                                  FilterPreview& preview) {
    DrawPreview(document, viewport, surface, backend, preview);
    const BenchClock::time_point start = BenchClock::now();
    for (int32_t i = 0; i < 6; ++i) {
        // Each timed draw sets a new radius, 20 to 25, so the preview is given changed settings
        // six times.
        preview.SetSettings(preview.Settings().WithRadius(20 + i));
        DrawPreview(document, viewport, surface, backend, preview);
    }
    surface.Read().Reset();
    return PreviewTime{MillisecondsSince(start) / 6, preview.FilteredPixels()};
}

double AdjustBench::TimeKind(const LayerAdjustment& adjustment, const PixelBufferPtr& buffer) {
    const PixelRect whole{0, 0, buffer->Width(), buffer->Height()};
    double total = 0;
    // Each pass adjusts a fresh copy, so no pass sees pixels an earlier pass already changed. The
    // copy is made before the clock starts, and pass 0 is untimed, leaving six timed passes.
    for (int32_t pass = 0; pass < 7; ++pass) {
        PixelBufferRef copy = buffer->CopyRegion(whole);
        const BenchClock::time_point start = BenchClock::now();
        AdjustmentRendering::Apply(adjustment, copy, PixelRect{0, 0, copy->Width(), copy->Height()},
                                   PixelPlacement::Document());
        if (pass > 0) total += MillisecondsSince(start);
    }
    return total / 6;
}

AdjustBench::Result AdjustBench::Run(ISelfTestDevice& device, int32_t side, int32_t viewWidth, int32_t viewHeight) {
    PixelBufferRef image = CanvasBench::Fill(side, side);
    const ImageLayer bench = SquareLayer(side, "bench", image.Get());
    const std::vector<ImageLayer> stack = Stack(side);

    CanvasDocument plain;
    plain.Width = plain.Height = side;
    plain.Resolution = 72;
    plain.Layers = EquatableList<ImageLayerPtr>{std::make_shared<const ImageLayer>(bench)};
    // The adjusted document shares the plain document's image layer as its bottom layer, with the
    // six adjustments above it.
    std::vector<ImageLayerPtr> layers{plain.Layers[0]};
    for (const ImageLayer& layer : stack) layers.push_back(std::make_shared<const ImageLayer>(layer));
    const CanvasDocument adjusted = plain.WithLayers(EquatableList<ImageLayerPtr>(std::move(layers)));

    BackendGuard backend(device.MakeRenderBackend());
    SurfaceGuard surface(backend->CreateSurface(viewWidth, viewHeight));
    const CanvasViewport fitted = ViewOf(viewWidth, viewHeight).Fit(plain.Size());

    Result result;
    result.PlainFrameMs = Time(plain, fitted, *surface, *backend, nullptr);
    const uint64_t before = AdjustmentRendering::AdjustedPixels();
    result.AdjustedFrameMs = Time(adjusted, fitted, *surface, *backend, nullptr);
    // Time draws eight frames: two warm-up and six timed.
    result.PixelsAdjustedPerFrame = int64_t((AdjustmentRendering::AdjustedPixels() - before) / 8);

    ImageLayerPtr levels;
    for (const ImageLayerPtr& layer : adjusted.Layers)
        if (layer->Adjustment && layer->Adjustment->Kind == AdjustmentKind::Levels) {
            levels = layer;
            break;
        }
    if (!levels) throw InvalidOperationError("the adjustment stack has no Levels layer");
    // With gamma 1.1 + 0.05·index, the warm-ups draw 1.05 and 1.0 and the timed frames 1.1 to
    // 1.35, so the Levels settings differ on every frame.
    const Change change = [&levels](const CanvasDocument& document, int32_t index) {
        return document.Replacing(levels->WithAdjustment(levels->Adjustment->WithLevels(Levels(20, 1.1 + 0.05 * index))));
    };
    result.SettingsChangeFrameMs = Time(adjusted, fitted, *surface, *backend, change);

    // The open time covers building the preview and its first drawn frame.
    const BenchClock::time_point opening = BenchClock::now();
    FilterPreview preview(bench, FilterKind::GaussianBlur, FilterSettings{}.WithRadius(20), std::nullopt);
    // The guard is declared after the preview, so it is destroyed first and disposes the preview
    // on every way out of Run, throws included.
    struct PreviewDisposal {
        FilterPreview& preview;
        ~PreviewDisposal() { preview.Dispose(); }
    } previewDisposal{preview};
    DrawPreview(plain, fitted, *surface, *backend, preview);
    surface->Read().Reset();
    result.PreviewOpenMs = MillisecondsSince(opening);

    const PreviewTime fittedPreview = TimePreview(plain, fitted, *surface, *backend, preview);
    result.PreviewFittedMs = fittedPreview.Ms;
    result.PreviewFittedPixels = fittedPreview.Pixels;
    // 1:1 zoom about the fitted view's centre, so the preview covers more document pixels than
    // when fitted.
    const CanvasViewport fullSize = fitted.ZoomedTo(1, fitted.Center(), plain.Size());
    const PreviewTime fullPreview = TimePreview(plain, fullSize, *surface, *backend, preview);
    result.PreviewFullSizeMs = fullPreview.Ms;
    result.PreviewFullSizePixels = fullPreview.Pixels;

    // The per-kind timings use a buffer the size of the window, not the document.
    PixelBufferRef view = CanvasBench::Fill(viewWidth, viewHeight);
    std::vector<KindTime> perKind;
    for (const ImageLayer& layer : stack) perKind.push_back(KindTime{layer.Adjustment->Kind, TimeKind(*layer.Adjustment, view)});
    view.Reset();
    result.PerKindMs = EquatableList<KindTime>(std::move(perKind));

    // The products are taken in 64 bits; a side of 46341 already overflows a 32-bit product.
    result.DocumentPixels = int64_t(side) * side;
    result.ViewPixels = int64_t(viewWidth) * viewHeight;
    result.Adjustments = int32_t(stack.size());
    return result;
}

std::optional<std::string> AdjustBench::Failure(const Result& result) {
    // Without a failure there is no message; otherwise the message gives the counts that tie the
    // preview's cost to document size rather than window size.
    if (result.WithinBudget()) return std::nullopt;
    return "a preview frame adjusts " + std::to_string(result.PixelsAdjustedPerFrame) + " pixels for " +
           std::to_string(result.Adjustments) + " adjustments and filters " + std::to_string(result.PreviewFittedPixels) +
           " / " + std::to_string(result.PreviewFullSizePixels) + " for a window of " + std::to_string(result.ViewPixels) +
           ": the cost is following the document";
}

}  // namespace ormolite::shell
