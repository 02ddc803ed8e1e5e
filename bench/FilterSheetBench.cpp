// A slider of the filter sheet dragged over a 10000 x 10000 photograph in a fitted 1280 x 800 view, as the
// window does it: each of 20 pointer moves goes through the chrome to the sheet's slider, which hands the
// view new settings, and is followed by a frame (the view's preview for the canvas, the composite on the
// software backend and the chrome with the sheet). The figure that matters is the pixels the preview
// filtered per move, against the preview's budget of four times the view's pixels (4,096,000): a slider
// drag must cost what the view shows, never what the document holds. Gaussian Blur's Radius and
// Hue/Saturation's Hue are the two sliders measured.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bench/BenchImages.h"
#include "bench/CanvasBenchSupport.h"
#include "core/model/Localizer.h"
#include "core/render/LayerOrmolite.h"
#include "core/render/SoftwareBackend.h"
#include "shell/canvas/CanvasView.h"
#include "shell/chrome/Chrome.h"
#include "shell/chrome/FilterSheet.h"
#include "shell/chrome/Panels.h"
#include "tests/shell/chrome/ChromeFakes.h"

namespace ormolite::shell {
namespace {

constexpr int32_t kViewWidth = 1280;
constexpr int32_t kViewHeight = 800;
constexpr int32_t kSide = 10000;
constexpr int32_t kMoves = 20;
constexpr double kBudget = 4.0 * kViewWidth * kViewHeight;

// Draws nothing and keeps only where each text went, so a slider can be found by its label.
class TextsPainter final : public IChromePainter {
public:
    std::vector<std::pair<std::string, Rect>> texts;

    Size TargetSize() const override { return {kViewWidth, kViewHeight}; }
    void FillRectangle(const Rect&, const Colour&) override {}
    void DrawRectangle(const Rect&, const Colour&, float) override {}
    void DrawLine(const Point&, const Point&, const Colour&, float) override {}
    void FillEllipse(const Point&, float, float, const Colour&) override {}
    void DrawEllipse(const Point&, float, float, const Colour&, float) override {}
    void DrawText(std::string_view text, const Rect& area, const Colour&, const TextFormat&) override {
        texts.emplace_back(std::string(text), area);
    }
    void FillGradient(const Rect&, const Point&, const Point&, std::span<const Colour>) override {}
    std::shared_ptr<IChromeBitmap> Upload(PixelBuffer& pixels) override {
        return std::make_shared<testing::RecordingBitmap>(pixels.Width(), pixels.Height());
    }
    void DrawBitmap(const IChromeBitmap&, const Rect&, float) override {}

    std::optional<Rect> Area(std::string_view text) const {
        for (const auto& [shown, area] : texts)
            if (shown == text) return area;
        return std::nullopt;
    }
};

// The view with one photograph layer, fitted, under the chrome.
struct SheetScene {
    bench::QuietPlatform Platform;
    bench::NoGlyphs Glyphs;
    std::unique_ptr<CanvasView> View;
    SoftwareRenderBackend Backend;
    std::unique_ptr<IRenderSurface> Surface;
    testing::FixedMeasure Measure;
    testing::FakeHost Host;
    testing::FakeView Facts;
    TextsPainter Painter;
    std::unique_ptr<Chrome> TheChrome;
    std::unique_ptr<Panels> Parts;

    SheetScene() {
        View = std::make_unique<CanvasView>(std::make_unique<SoftwareRenderBackend>(), Glyphs, Platform);
        PixelBufferRef photo = ormolite::bench::PhotoLike(kSide, kSide);
        ImageLayer layer;
        layer.Name = "Photo";
        layer.Transform = LayerTransform{Point{0, 0}, Size{double(kSide), double(kSide)}};
        layer.Image = photo.Detach();  // the document holds the one reference
        CanvasDocument document;
        document.Width = kSide;
        document.Height = kSide;
        document.Layers = EquatableList<ImageLayerPtr>({std::make_shared<const ImageLayer>(std::move(layer))});
        View->Open(std::make_shared<const CanvasDocument>(std::move(document)), std::nullopt, std::nullopt, false);
        View->Resize(kViewWidth, kViewHeight, 1);
        View->FitOnScreen();
        View->ChooseTopImageLayer();
        Surface = Backend.CreateSurface(kViewWidth, kViewHeight);
        Facts.document = DocumentFacts{kSide, kSide, 72, View->Viewport().Zoom, "bench"};
        TheChrome = std::make_unique<Chrome>(Facts, Host, Measure, [] {}, [](int32_t) { return true; });
        Parts = std::make_unique<Panels>(*View, *TheChrome);
        TheChrome->SetPanels(Parts->Callbacks());
    }
    ~SheetScene() {
        if (View->IsFiltering()) View->FinishFilter(false);
        Parts.reset();
        TheChrome->Dispose();
        TheChrome.reset();
        Surface->Dispose();
        View.reset();
        Backend.Dispose();
    }

    // One window frame: the canvas with the preview, then the chrome over it.
    void Frame() {
        Facts.filtering = View->IsFiltering();
        const std::optional<LiveEdit> live = View->Previewing(kViewWidth, kViewHeight);
        Surface->Clear();
        LayerOrmolite::DrawView(*View->Document(), View->Viewport(), *Surface, Backend, live, Point{0, 0}, std::nullopt);
        Painter.texts.clear();
        TheChrome->Draw(Painter, kViewWidth, kViewHeight, 1);
    }

    // The slider's track in the row labelled `label`: the first drag region right of the label, and how
    // far the same region reaches.
    std::optional<Rect> Track(std::string_view label) const {
        const std::optional<Rect> text = Painter.Area(label);
        if (!text) return std::nullopt;
        const double y = text->Y + text->Height / 2;
        const Ui& ui = TheChrome->Toolkit();
        for (double x = text->X + text->Width; x < kViewWidth; x += 1) {
            const auto hit = ui.HitAt({x, y});
            if (!hit || !hit->Drag || hit->Field) continue;
            double end = x;
            while (end < kViewWidth && ui.HitAt({end + 1, y}) == hit) end += 1;
            return Rect{x, text->Y, end - x + 1, text->Height};
        }
        return std::nullopt;
    }
};

// One slider gesture per iteration: a press at `from` of the track and 20 moves towards `to`, each move
// followed by a frame, then the release.
void SliderMoves(benchmark::State& state, FilterCommand command, TextKey label, double from, double to) {
    SheetScene scene;
    scene.View->StartFilter(command, false);
    scene.Frame();
    scene.Frame();  // the sheet is measured and drawn: its track can be found
    const std::optional<Rect> track = scene.Track(Localizer::Text(label, Language::English));
    if (!track || !scene.View->ActiveFilterPreview()) {
        state.SkipWithError("the sheet's slider was not found");
        return;
    }
    const double y = track->Y + track->Height / 2;
    const auto at = [&](double f) { return Point{track->X + f * track->Width, y}; };
    int64_t filtered = 0, largest = 0, moves = 0, changed = 0;
    bool forward = true;
    for (auto _ : state) {
        // Back and forth, so that every move asks for new settings.
        const double a = forward ? from : to, b = forward ? to : from;
        forward = !forward;
        scene.TheChrome->PointerDown(at(a), false);
        scene.Frame();
        for (int32_t i = 1; i <= kMoves; ++i) {
            const FilterSettings before = scene.View->Settings().Filters;
            scene.TheChrome->PointerMoved(at(a + (b - a) * i / kMoves));
            changed += scene.View->Settings().Filters != before ? 1 : 0;
            scene.Frame();
            const int64_t read = scene.View->ActiveFilterPreview()->FilteredPixels();
            filtered += read;
            largest = std::max(largest, read);
            ++moves;
        }
        scene.TheChrome->PointerUp(at(b));
    }
    state.counters["moves"] = double(moves);
    // Moves that gave the view new settings: each of them is a preview filtered again.
    state.counters["changed_moves"] = double(changed);
    state.counters["filtered_per_move"] = double(filtered) / double(std::max<int64_t>(1, moves));
    state.counters["filtered_max"] = double(largest);
    state.counters["budget"] = kBudget;
    state.counters["max_of_budget"] = double(largest) / kBudget;
    // The real time per move, the frame after it included.
    state.counters["time_per_move"] = benchmark::Counter(double(moves), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_SheetSliderGaussianBlurRadius(benchmark::State& state) {
    // Logarithmic 0.1 to 250 px: fractions 0.45 to 0.75 run from about 3 to 36 px.
    SliderMoves(state, FilterCommand::GaussianBlur, TextKey::LabelRadius, 0.45, 0.75);
}
void BM_SheetSliderHueSaturationHue(benchmark::State& state) {
    SliderMoves(state, FilterCommand::HueSaturation, TextKey::LabelHue, 0.5, 0.8);
}
BENCHMARK(BM_SheetSliderGaussianBlurRadius)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_SheetSliderHueSaturationHue)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
}  // namespace ormolite::shell
