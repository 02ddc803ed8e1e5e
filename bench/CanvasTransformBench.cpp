// A transform drag's live frame: the chosen 10,000 x 10,000 layer moved (or distorted) at 100 % in a
// 1280 x 800 view, the frame drawn by the software backend after every move. The budget is the pixels
// the frame reads from the layer: at most four times the view's 1,024,000.
//
// Counting. The software backend keeps no counters of its own, so the layer is drawn through a source
// that counts the pixels of every region the backend materialises from it (a plain buffer source would
// be read in place, bounded to the same region, without being asked). The counter
// `layer_pixels_read_per_frame` is that count; `read_over_view` divides it by 1280 x 800.
#include <benchmark/benchmark.h>

#include <atomic>
#include <memory>

#include "bench/CanvasBenchSupport.h"
#include "core/base/PixelSource.h"
#include "core/render/LayerOrmolite.h"
#include "core/render/SoftwareBackend.h"
#include "shell/canvas/CanvasView.h"

namespace ormolite::shell {
namespace {

using bench::QuietPlatform;
using bench::NoGlyphs;

constexpr int32_t ViewWidth = 1280, ViewHeight = 800;
constexpr int32_t Side = 10000;

// The layer's pixels, counting what is read.
class CountingSource final : public IPixelSource {
public:
    explicit CountingSource(PixelBufferPtr buffer) : plain_(std::move(buffer), false) {}
    int32_t Width() const override { return plain_.Width(); }
    int32_t Height() const override { return plain_.Height(); }
    PixelBufferRef Materialize(const PixelRect& region) const override {
        read_ += int64_t(region.Width) * region.Height;
        return plain_.Materialize(region);
    }
    std::string_view PrintedName() const override { return "CountingSource"; }
    int64_t Read() const { return read_; }

private:
    BufferSource plain_;
    mutable std::atomic<int64_t> read_{0};
};

CanvasDocumentPtr Large() {
    ImageLayer layer;
    layer.Name = "Large";
    layer.Transform = LayerTransform{Point{0, 0}, Size{Side, Side}};
    layer.Image = PixelBuffer::Allocate(Side, Side).Detach();
    CanvasDocument document;
    document.Width = Side;
    document.Height = Side;
    document.Layers = EquatableList<ImageLayerPtr>{std::make_shared<const ImageLayer>(std::move(layer))};
    return std::make_shared<const CanvasDocument>(std::move(document));
}

void BM_TransformDragFrame(benchmark::State& state) {
    const bool distort = state.range(0) != 0;
    QuietPlatform platform;
    NoGlyphs glyphs;
    CanvasView view(std::make_unique<SoftwareRenderBackend>(), glyphs, platform);
    view.Resize(ViewWidth, ViewHeight, 1);
    view.Open(Large(), std::nullopt, "large", false);
    view.ActualPixels();
    if (distort) view.StartTransformMode(TransformHandleMode::Distort);
    const LayerTransform box = *view.Box();
    const TransformDragMode mode =
        distort ? *view.CornerDrag(0, false) : TransformDragMode{TransformDragKind::Move, 0};
    const Point press = distort ? box.Origin : Point{Side / 2.0, Side / 2.0};
    view.Begin(box, mode, press);
    std::unique_ptr<IRenderSurface> surface = view.Backend().CreateSurface(ViewWidth, ViewHeight);
    int64_t frames = 0, read = 0;
    double step = 0;
    for (auto _ : state) {
        step = step >= 40 ? 0 : step + 1;
        view.DragTransform({press.X + 3 * step, press.Y + 2 * step}, false, false, true);
        const CanvasDocument& document = *view.Document();
        std::optional<LiveEdit> live = view.Live(ViewWidth, ViewHeight);
        std::shared_ptr<CountingSource> counting;
        if (!live) {
            // The moved layer is drawn from the document; the counting source stands in for its image.
            const ImageLayerPtr layer = document.Layers[0];
            counting = std::make_shared<CountingSource>(layer->Image);
            live = LiveEdit{}.WithLayerId(layer->Id).WithSource(counting);
        }
        surface->Clear();
        LayerOrmolite::DrawView(document, view.Viewport(), *surface, view.Backend(), live, Point{0, 0}, std::nullopt);
        surface->Flush();
        if (counting) read += counting->Read();
        ++frames;
    }
    // The distortion itself (a resample of the whole layer) is not part of the frame: its corners are
    // dropped before the release.
    view.ForgetDocumentState();
    view.EndTransformDrag();
    surface->Dispose();
    if (!distort) {
        state.counters["layer_pixels_read_per_frame"] = double(read) / double(frames);
        state.counters["read_over_view"] = double(read) / double(frames) / (double(ViewWidth) * ViewHeight);
    }
}
BENCHMARK(BM_TransformDragFrame)->ArgName("distort")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace ormolite::shell
