// One chrome frame over a document of 1,000 layers (a tenth of them folders, some masked), drawn through
// a painter that only tallies its calls, so the figure is the chrome's own work: the layers panel walks
// the whole tree every frame and draws the rows that show, with their thumbnails from the cache. The
// budget is 15 ms per frame.
#include <benchmark/benchmark.h>

#include <memory>
#include <optional>
#include <vector>

#include "bench/CanvasBenchSupport.h"
#include "core/render/SoftwareBackend.h"
#include "shell/canvas/CanvasView.h"
#include "shell/chrome/Chrome.h"
#include "shell/chrome/Panels.h"
#include "tests/shell/chrome/ChromeFakes.h"

namespace ormolite::shell {
namespace {

using bench::QuietPlatform;
using bench::NoGlyphs;

// Counts every call and sums the coordinates it is given, so nothing the chrome computes is dropped.
class TallyPainter final : public IChromePainter {
public:
    int64_t calls = 0;
    double sum = 0;

    Size TargetSize() const override { return {1280, 800}; }
    void FillRectangle(const Rect& a, const Colour&) override { Note(a.X + a.Y + a.Width); }
    void DrawRectangle(const Rect& a, const Colour&, float) override { Note(a.X + a.Y); }
    void DrawLine(const Point& f, const Point& t, const Colour&, float) override { Note(f.X + t.Y); }
    void FillEllipse(const Point& c, float, float, const Colour&) override { Note(c.X); }
    void DrawEllipse(const Point& c, float, float, const Colour&, float) override { Note(c.Y); }
    void DrawText(std::string_view text, const Rect& a, const Colour&, const TextFormat&) override {
        Note(a.X + double(text.size()));
    }
    void FillGradient(const Rect& a, const Point&, const Point&, std::span<const Colour>) override { Note(a.X); }
    std::shared_ptr<IChromeBitmap> Upload(PixelBuffer& pixels) override {
        return std::make_shared<testing::RecordingBitmap>(pixels.Width(), pixels.Height());
    }
    void DrawBitmap(const IChromeBitmap&, const Rect& a, float) override { Note(a.X); }
    void DrawBitmapMapped(const IChromeBitmap&, const Affine& m, float) override { Note(m.Dx + m.M11); }
    void PushClip(const Rect& a) override { Note(a.Y); }
    void PopClip() override { Note(0); }

private:
    void Note(double v) {
        ++calls;
        sum += v;
    }
};

// Every tenth layer is a folder holding the nine layers that follow it; every third layer has a mask.
CanvasDocumentPtr ThousandLayers() {
    std::vector<ImageLayerPtr> layers;
    std::optional<Guid> folder;
    for (int32_t i = 0; i < 1000; ++i) {
        ImageLayer layer;
        layer.Name = "Layer " + std::to_string(i);
        layer.Transform = LayerTransform{Point{double(i % 50) * 10, double(i % 30) * 10}, Size{200, 120}};
        if (i % 10 == 0) {
            layer.IsGroup = true;
            folder = layer.Id;
        } else {
            layer.ParentId = folder;
            layer.Image = PixelBuffer::Allocate(200, 120).Detach();
            if (i % 3 == 0) layer.Mask = LayerMask::Solid(true);
        }
        layers.push_back(std::make_shared<const ImageLayer>(std::move(layer)));
    }
    // Folders come before their contents in the list above; documents store children below their folder.
    std::vector<ImageLayerPtr> ordered;
    for (size_t start = 0; start < layers.size(); start += 10) {
        for (size_t k = start + 1; k < start + 10; ++k) ordered.push_back(layers[k]);
        ordered.push_back(layers[start]);
    }
    CanvasDocument document;
    document.Width = 2000;
    document.Height = 1200;
    document.Layers = EquatableList<ImageLayerPtr>(std::move(ordered));
    return std::make_shared<const CanvasDocument>(std::move(document));
}

void BM_LayersPanelFrameOf1000Layers(benchmark::State& state) {
    QuietPlatform platform;
    NoGlyphs glyphs;
    CanvasView view(std::make_unique<SoftwareRenderBackend>(), glyphs, platform);
    view.Open(ThousandLayers(), std::nullopt, std::string("bench"), false);
    testing::FixedMeasure measure;
    testing::FakeHost host;
    testing::FakeView facts;
    facts.document = DocumentFacts{2000, 1200, 72, 1, "bench"};
    Chrome chrome(facts, host, measure, [] {}, [](int32_t) { return true; });
    Panels panels(view, chrome);
    chrome.SetPanels(panels.Callbacks());
    TallyPainter painter;
    // A scroll into the middle of the list, so the drawn rows are not the first ones.
    panels.Layers().SetScroll(34 * 480);
    chrome.Draw(painter, 1280, 800, 1);  // warm-up: thumbnails uploaded once
    for (auto _ : state) {
        const int64_t before = painter.calls;
        chrome.Draw(painter, 1280, 800, 1);
        state.counters["calls"] = static_cast<double>(painter.calls - before);
    }
    benchmark::DoNotOptimize(painter.sum);
    state.counters["rows"] = static_cast<double>(panels.Layers().Frame().Rows.size());
    chrome.Dispose();
    view.Dispose();
}
BENCHMARK(BM_LayersPanelFrameOf1000Layers)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace ormolite::shell
