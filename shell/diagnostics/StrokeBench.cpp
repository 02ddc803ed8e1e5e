/*
 * Measures brush-stroke appends on a 1024 x 1024 layer and then on a side x side layer, and times
 * live frames of a stroke over the large layer on the device's GPU backend. Run calls Time on each
 * buffer in turn, then LiveFrame on the large buffer, and gathers the figures into one Result.
 * Failure turns a Result that misses the append budget into the self-test's failure text.
 */
#include "shell/diagnostics/StrokeBench.h"

#include <algorithm>
#include <memory>

#include "core/base/Numeric.h"
#include "core/base/PixelSource.h"
#include "core/edit/BrushStroke.h"
#include "core/render/LayerOrmolite.h"
#include "shell/diagnostics/BenchSupport.h"
#include "shell/diagnostics/SelfTestDevice.h"

namespace ormolite::shell {

namespace {

// The stroke's points: a straight run along the middle row from a quarter of the way in.
Point StrokePoint(int32_t i, int32_t side) { return Point{3.0 * i + side * 0.25, side * 0.5}; }

// Disposes the stroke however the scope ends (its destructor would too, but disposal is part of the
// measured run's order).
struct StrokeDisposal {
    // Holds the stroke by reference. Because it is declared after the stroke, it is destroyed
    // first, so Dispose runs before the stroke's own destructor.
    BrushStroke& stroke;
    ~StrokeDisposal() { stroke.Dispose(); }
};

}  // namespace

std::string StrokeBench::Result::ToString() const {
    return RecordPrinter(TypeName)
        .Field("SmallAppendMs", SmallAppendMs)
        .Field("LargeAppendMs", LargeAppendMs)
        .Field("LiveFrameMs", LiveFrameMs)
        .Field("TilesTouched", TilesTouched)
        .Field("LargeLayerPixels", LargeLayerPixels)
        .Field("WithinBudget", WithinBudget())
        .Finish();
}

BrushSettings StrokeBench::Brush() {
    return BrushSettings{}.WithDiameter(40).WithHardness(0.8).WithColor(Rgba{20, 30, 40, 255});
}

double StrokeBench::Time(const PixelBufferPtr& target, int32_t side, const BrushSettings& brush) {
    BrushStroke stroke(target, side, side, brush, std::nullopt);
    StrokeDisposal disposal{stroke};
    // This point is laid before the clock starts, so the mean covers only the 90 appends. With a
    // side of 10000, the stroke runs along row 5000 from x = 2500 to x = 2770.
    stroke.Append(StrokePoint(0, side));
    const BenchClock::time_point start = BenchClock::now();
    for (int32_t i = 1; i <= 90; ++i) stroke.Append(StrokePoint(i, side));
    return MillisecondsSince(start) / 90;
}

StrokeBench::LiveResult StrokeBench::LiveFrame(ISelfTestDevice& device, const PixelBufferPtr& large, int32_t side,
                                               int32_t viewWidth, int32_t viewHeight, const BrushSettings& brush) {
    const CanvasDocument document = SquareDocument(side, "paint", large);
    // The live edit is tied to the document's first layer by this id.
    const Guid layerId = document.Layers[0]->Id;

    BrushStroke stroke(large, side, side, brush, std::nullopt);
    StrokeDisposal disposal{stroke};
    // A second, 91-point stroke on the same buffer; its patches feed the live source and give the
    // tiles-touched count.
    for (int32_t i = 0; i <= 90; ++i) stroke.Append(StrokePoint(i, side));

    BackendGuard backend(device.MakeRenderBackend());
    SurfaceGuard surface(backend->CreateSurface(viewWidth, viewHeight));
    // Fitting, then zooming to 1 about the view's centre, shows the document at 100 %, with one
    // document pixel to each view pixel.
    const CanvasViewport viewport = ViewOf(viewWidth, viewHeight)
                                        .Fit(document.Size())
                                        .ZoomedTo(1, Point{viewWidth * 0.5, viewHeight * 0.5}, document.Size());
    const LiveEdit live = LiveEdit{}.WithLayerId(layerId).WithSource(std::make_shared<LayerRaster>(large, stroke.Patches()));

    auto frame = [&] {
        surface->Clear();
        LayerOrmolite::DrawView(document, viewport, *surface, *backend, live, Point{0, 0}, std::nullopt);
    };
    // Three untimed frames first, so first-use costs stay out of the eight timed ones.
    for (int i = 0; i < 3; ++i) frame();
    const BenchClock::time_point start = BenchClock::now();
    for (int i = 0; i < 8; ++i) frame();
    // The read-back falls inside the timed span, so the figure covers the frames up to their
    // pixels being read, not only their submission.
    surface->Read().Reset();
    const double elapsed = MillisecondsSince(start);
    // 0.125 turns the total over eight frames into the mean per frame.
    return LiveResult{elapsed * 0.125, int32_t(stroke.Patches().size())};
}

StrokeBench::Result StrokeBench::Run(ISelfTestDevice& device, int32_t side, int32_t viewWidth, int32_t viewHeight) {
    const BrushSettings brush = Brush();
    PixelBufferRef small = PixelBuffer::Allocate(1024, 1024);
    Result result;
    result.SmallAppendMs = Time(small, 1024, brush);
    PixelBufferRef large = PixelBuffer::Allocate(side, side);
    result.LargeAppendMs = Time(large, side, brush);
    const LiveResult live = LiveFrame(device, large, side, viewWidth, viewHeight, brush);
    result.LiveFrameMs = live.Ms;
    result.TilesTouched = live.Tiles;
    // Multiplied in 64 bits: a side of 10000 gives 100,000,000, and any side above 46340 would
    // overflow 32 bits.
    result.LargeLayerPixels = int64_t(side) * side;
    // The large buffer goes before the small one, as it was made after it.
    large.Reset();
    small.Reset();
    return result;
}

std::optional<std::string> StrokeBench::Failure(const Result& result) {
    if (result.WithinBudget()) return std::nullopt;
    // For example, a large append of 3.00 ms against a small one of 0.50 ms misses the allowance
    // max(0.5, 2.0) = 2.0, and the text prints both values with two decimals.
    return "a stroke takes " + FormatFixed(result.LargeAppendMs, 2, 2) + " ms on a large layer against " +
           FormatFixed(result.SmallAppendMs, 2, 2) + " on a small one: the cost is following the layer";
}

}  // namespace ormolite::shell
