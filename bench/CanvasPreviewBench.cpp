// The canvas view's live previews as a frame sees them, in a 1280 x 800 view on the software backend:
//  - six adjustment layers over a 10000 x 10000 layer, fitted: pixels adjusted per frame (the counter
//    the adjustment benchmark reads), to be at most 6 x 1,024,000 (each adjustment over the view, not
//    the document);
//  - a Gaussian Blur preview of that layer, fitted and at 100 %: pixels the preview filtered per frame,
//    to be at most 4,096,000 each (the settings alternate so that no frame is reused);
//  - a liquify dab on a 4000 x 3000 layer, fitted: pointer move, the frame tick laying the dabs, the
//    preview and the drawing of the frame, to stay within a 15 ms frame.
#include <benchmark/benchmark.h>

#include <memory>

#include "core/kernels/PixelKernels.h"
#include "core/render/AdjustmentRendering.h"
#include "core/render/LayerOrmolite.h"
#include "core/render/SoftwareBackend.h"
#include "shell/canvas/CanvasView.h"
#include "tests/FakeGlyphSource.h"

namespace ormolite::shell {
namespace {

constexpr int32_t kViewWidth = 1280;
constexpr int32_t kViewHeight = 800;

class BenchPlatform final : public ICanvasPlatform {
public:
    ModifierKeys Modifiers() const override { return {}; }
    bool SpaceHeld() const override { return false; }
    int64_t Milliseconds() const override { return 0; }
    int32_t RandomSeed() override { return seed_++; }
    void Invalidate() override {}
    void DrawNow() override {}

private:
    int32_t seed_ = 1;
};

// Gradients with hashed speckle, opaque: like a photograph to every filter.
ImageLayerPtr PhotoLayer(int32_t width, int32_t height) {
    PixelBufferRef buffer = PixelBuffer::Allocate(width, height);
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* row = buffer->Row(y).data();
        for (int32_t x = 0; x < width; ++x) {
            uint8_t* p = row + static_cast<size_t>(x) * 4;
            const uint32_t speckle = PixelKernels::HashMix(uint32_t(y) * uint32_t(width) + uint32_t(x)) & 15;
            p[0] = uint8_t((uint32_t(x) / 32 + speckle) & 255);
            p[1] = uint8_t((uint32_t(y) / 32 + speckle) & 255);
            p[2] = uint8_t((uint32_t(x + y) / 64) & 255);
            p[3] = 255;
        }
    }
    ImageLayer layer;
    layer.Name = "Photo";
    layer.Transform = LayerTransform{Point{0, 0}, Size{double(width), double(height)}};
    layer.Image = buffer.Detach();
    return std::make_shared<const ImageLayer>(std::move(layer));
}

ImageLayerPtr AdjustmentLayer(int32_t width, int32_t height, LayerAdjustment adjustment) {
    ImageLayer layer;
    layer.Name = std::string(EnumName(adjustment.Kind));
    layer.Transform = LayerTransform{Point{0, 0}, Size{double(width), double(height)}};
    layer.Adjustment = std::move(adjustment);
    return std::make_shared<const ImageLayer>(std::move(layer));
}

// A view over the software backend holding one document, sized as the window's canvas.
struct Scene {
    BenchPlatform Platform;
    testing::FakeGlyphSource Glyphs;
    std::unique_ptr<CanvasView> View;
    SoftwareRenderBackend Backend;
    std::unique_ptr<IRenderSurface> Surface;

    explicit Scene(std::vector<ImageLayerPtr> layers, int32_t width, int32_t height) {
        View = std::make_unique<CanvasView>(std::make_unique<SoftwareRenderBackend>(), Glyphs, Platform);
        CanvasDocument document;
        document.Width = width;
        document.Height = height;
        document.Layers = EquatableList<ImageLayerPtr>(std::move(layers));
        View->Open(std::make_shared<const CanvasDocument>(std::move(document)), std::nullopt, std::nullopt, false);
        View->Resize(kViewWidth, kViewHeight, 1);
        View->FitOnScreen();
        Surface = Backend.CreateSurface(kViewWidth, kViewHeight);
    }
    ~Scene() {
        Surface->Dispose();
        View.reset();
        Backend.Dispose();
    }
    void Frame(const std::optional<LiveEdit>& live) {
        Surface->Clear();
        LayerOrmolite::DrawView(*View->Document(), View->Viewport(), *Surface, Backend, live, Point{0, 0},
                                std::nullopt);
    }
};

constexpr int32_t kLargeSide = 10000;

void BM_SixAdjustmentLayersFitted(benchmark::State& state) {
    std::vector<ImageLayerPtr> layers{PhotoLayer(kLargeSide, kLargeSide)};
    layers.push_back(AdjustmentLayer(kLargeSide, kLargeSide, LayerAdjustment(AdjustmentKind::Levels).WithLevels(
        LevelsSettings{}.WithRanges(LevelsSettings::DefaultRanges().With(0, LevelRange{12, 1.3, 240, 4, 250})))));
    layers.push_back(AdjustmentLayer(kLargeSide, kLargeSide, LayerAdjustment(AdjustmentKind::Curves).WithCurves(
        CurvesSettings{}.WithChannels(CurvesSettings::DefaultChannels().With(0, CurvePoints{{0, 0}, {70, 50}, {255, 255}})))));
    layers.push_back(AdjustmentLayer(kLargeSide, kLargeSide, LayerAdjustment(AdjustmentKind::Hsv).WithHsvSettings(
        HueSaturationSettings::From(25, -20, 5, false, ColorRange::Master))));
    layers.push_back(AdjustmentLayer(kLargeSide, kLargeSide, LayerAdjustment(AdjustmentKind::Exposure).WithExposureSettings(
        ExposureSettings{0.6, -0.01, 1.1})));
    layers.push_back(AdjustmentLayer(kLargeSide, kLargeSide, LayerAdjustment(AdjustmentKind::GradientMap).WithGradientMapSettings(
        GradientMapSettings{{0.1, 0.05, 0.3}, {1, 0.9, 0.6}, false})));
    layers.push_back(AdjustmentLayer(kLargeSide, kLargeSide, LayerAdjustment(AdjustmentKind::Grain).WithGrainSettings(
        GrainSettings{35, 2, 50, 9})));
    Scene scene(std::move(layers), kLargeSide, kLargeSide);
    scene.Frame(std::nullopt);  // the pyramid levels are made once, as in the window
    uint64_t adjusted = 0, frames = 0;
    for (auto _ : state) {
        const uint64_t before = AdjustmentRendering::AdjustedPixels();
        scene.Frame(std::nullopt);
        adjusted += AdjustmentRendering::AdjustedPixels() - before;
        ++frames;
    }
    state.counters["adjusted_per_frame"] = double(adjusted) / double(frames);
    state.counters["budget"] = 6.0 * 1024000.0;
}
BENCHMARK(BM_SixAdjustmentLayersFitted)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BlurPreview(benchmark::State& state, bool actualPixels) {
    Scene scene({PhotoLayer(kLargeSide, kLargeSide)}, kLargeSide, kLargeSide);
    if (actualPixels) scene.View->ActualPixels();
    scene.View->ChooseTopImageLayer();
    scene.View->StartFilter(FilterCommand::GaussianBlur, false);
    int64_t filtered = 0, frames = 0, largest = 0;
    bool odd = false;
    for (auto _ : state) {
        // A new radius each frame: a preview is reused while nothing changes.
        odd = !odd;
        scene.View->ChangeSettings([&](ToolSettings& s) { s.Filters = s.Filters.WithRadius(odd ? 8 : 8.5); });
        scene.View->ShowFilter();
        const std::optional<LiveEdit> live = scene.View->Previewing(kViewWidth, kViewHeight);
        scene.Frame(live);
        const int64_t read = scene.View->ActiveFilterPreview()->FilteredPixels();
        filtered += read;
        largest = std::max(largest, read);
        ++frames;
    }
    scene.View->FinishFilter(false);
    state.counters["filtered_per_frame"] = double(filtered) / double(frames);
    state.counters["filtered_max"] = double(largest);
    state.counters["budget"] = 4096000.0;
}

void BM_BlurPreviewFitted(benchmark::State& state) { BlurPreview(state, false); }
void BM_BlurPreviewActualPixels(benchmark::State& state) { BlurPreview(state, true); }
BENCHMARK(BM_BlurPreviewFitted)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(8);
BENCHMARK(BM_BlurPreviewActualPixels)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(8);

void BM_LiquifyDabFrame(benchmark::State& state) {
    Scene scene({PhotoLayer(4000, 3000)}, 4000, 3000);
    scene.View->ChooseTopImageLayer();
    scene.View->StartLiquify();
    const Point centre{kViewWidth / 2.0, kViewHeight / 2.0};
    scene.View->LiquifyPointerDown(centre);
    scene.Frame(scene.View->Liquified(kViewWidth, kViewHeight));
    double x = centre.X;
    int step = 0;
    for (auto _ : state) {
        // One pointer move of 12 view points (about 37 layer pixels, 2 dabs at size 100) per frame.
        x += (step++ / 20) % 2 == 0 ? 12 : -12;
        scene.View->LiquifyPointerMoved(Point{x, centre.Y});
        scene.View->Tick();
        scene.Frame(scene.View->Liquified(kViewWidth, kViewHeight));
    }
    scene.View->LiquifyPointerUp();
    scene.View->FinishLiquify(false);
    state.counters["frame_budget_ms"] = 15;
}
BENCHMARK(BM_LiquifyDabFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(100);

}  // namespace
}  // namespace ormolite::shell
