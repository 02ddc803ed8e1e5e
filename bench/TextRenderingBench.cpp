// Laying out and rendering a 500-character paragraph at 72 px: ten lines of Latin text (and a Korean
// variant), as a text layer of a poster would hold. With the Linux glyph source the glyphs are real
// outlines (curves flattened by the layout); without it, a fixed box-glyph source stands in.
#include <benchmark/benchmark.h>

#include <string>

#include "core/base/Utf16.h"
#include "core/text/TextRendering.h"

#ifdef ORMOLITE_BENCH_FREETYPE
#include "shell/platform/linux/FreeTypeGlyphSource.h"
#endif

namespace ormolite {
namespace {

// Every glyph a box with a hole, half an em wide; metrics (0.9, 0.25).
class BoxGlyphs final : public IGlyphSource {
public:
    FontMetricsEm Metrics(const TextFace&) override { return {0.9, 0.25, 0}; }
    GlyphShape Glyph(const TextFace&, int32_t codePoint) override {
        if (codePoint == ' ') return {0.25, GlyphShape::EmptyFigures()};
        return {0.5, figures_};
    }
    double Kerning(const TextFace&, int32_t, int32_t) override { return 0; }

private:
    static GlyphFigure Square(double l, double t, double r, double b, bool clockwise) {
        std::vector<GlyphSegment> s = clockwise
            ? std::vector<GlyphSegment>{GlyphSegment::Line({r, t}), GlyphSegment::Line({r, b}), GlyphSegment::Line({l, b})}
            : std::vector<GlyphSegment>{GlyphSegment::Line({l, b}), GlyphSegment::Line({r, b}), GlyphSegment::Line({r, t})};
        return {{l, t}, std::make_shared<const std::vector<GlyphSegment>>(std::move(s))};
    }
    GlyphFigureList figures_ = std::make_shared<const std::vector<GlyphFigure>>(std::vector<GlyphFigure>{
        Square(0.05, -0.7, 0.45, 0, true), Square(0.15, -0.55, 0.35, -0.15, false)});
};

IGlyphSource& Glyphs() {
#ifdef ORMOLITE_BENCH_FREETYPE
    return shell::FreeTypeGlyphSource::Shared();
#else
    static BoxGlyphs glyphs;
    return glyphs;
#endif
}

// 500 characters in lines of 50, broken by line feeds.
std::string Paragraph(const std::string& words) {
    const std::vector<char32_t> source = DecodeUtf8(words);
    std::string text;
    for (size_t i = 0; i < 500; ++i) AppendUtf8(text, i % 50 == 49 ? U'\n' : source[i % source.size()]);
    return text;
}

LayerText LatinParagraph() {
    return LayerText{}.WithFont("DejaVu Sans").WithText(
        Paragraph("The quick brown fox jumps over the lazy dog. Pack my box with five dozen liquor jugs. "));
}

LayerText KoreanParagraph() {
    return LayerText{}.WithFont("NanumGothic").WithText(
        Paragraph("다람쥐 헌 쳇바퀴에 타고파. 가나다라마바사 아자차카타파하. "));
}

void TextLayoutBench(benchmark::State& state, LayerText text) {
    IGlyphSource& glyphs = Glyphs();
    TextRendering::Layout(text, glyphs);  // warm the glyph source's caches
    for (auto _ : state) benchmark::DoNotOptimize(TextRendering::Layout(text, glyphs));
    state.SetItemsProcessed(state.iterations() * 500);
}

void TextRenderBench(benchmark::State& state, LayerText text) {
    IGlyphSource& glyphs = Glyphs();
    TextRendering::Render(text, glyphs).Pixels->Release();
    for (auto _ : state) {
        RenderedText rendered = TextRendering::Render(text, glyphs);
        benchmark::DoNotOptimize(rendered.Pixels->Row(0).data());
        rendered.Pixels->Release();
    }
    state.SetItemsProcessed(state.iterations() * 500);
}

BENCHMARK_CAPTURE(TextLayoutBench, Latin, LatinParagraph())->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(TextLayoutBench, Korean, KoreanParagraph())->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(TextRenderBench, Latin, LatinParagraph())->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(TextRenderBench, Korean, KoreanParagraph())->Unit(benchmark::kMillisecond);

// A line of "@" at 3,000 px whose tracking cancels the advance (-872 thousandths with the default face's
// glyph, -500 with the box glyphs), so that every glyph lies on the first: the copies are counted, not laid
// one by one. Argument: the number of characters.
void TextPiledByTrackingBench(benchmark::State& state) {
#ifdef ORMOLITE_BENCH_FREETYPE
    const double tracking = -872;
#else
    const double tracking = -500;
#endif
    const LayerText text = LayerText{}.WithText(std::string(size_t(state.range(0)), '@')).WithSize(3000).WithTracking(tracking);
    IGlyphSource& glyphs = Glyphs();
    for (auto _ : state) {
        RenderedText rendered = TextRendering::Render(text, glyphs);
        benchmark::DoNotOptimize(rendered.Pixels->Row(0).data());
        rendered.Pixels->Release();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(TextPiledByTrackingBench)->Arg(1)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace ormolite
