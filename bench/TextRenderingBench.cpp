// Laying out and rendering a 500-character paragraph at 72 px: ten lines of Latin text (and a Korean
// variant), as a text layer of a poster would hold. With the Linux glyph source the glyphs are real
// outlines (curves flattened by the layout); without it, a fixed box-glyph source stands in.
#include <benchmark/benchmark.h>

#include <string>

#include "core/base/Utf16.h"
#include "core/text/TextRendering.h"
#include "tests/core/text/ColourPaintingReference.h"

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
    TextRendering::Render(text, glyphs);  // warm the glyph source's caches
    for (auto _ : state) {
        RenderedText rendered = TextRendering::Render(text, glyphs);
        benchmark::DoNotOptimize(rendered.Pixels->Row(0).data());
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
LayerText PiledLine(int64_t characters) {
#ifdef ORMOLITE_BENCH_FREETYPE
    const double tracking = -872;
#else
    const double tracking = -500;
#endif
    return LayerText{}.WithText(std::string(size_t(characters), '@')).WithSize(3000).WithTracking(tracking);
}

void TextPiledByTrackingBench(benchmark::State& state) {
    const LayerText text = PiledLine(state.range(0));
    IGlyphSource& glyphs = Glyphs();
    for (auto _ : state) {
        RenderedText rendered = TextRendering::Render(text, glyphs);
        benchmark::DoNotOptimize(rendered.Pixels->Row(0).data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(TextPiledByTrackingBench)->Arg(1)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

// Lines of "M", every letter its own colour (a run of one letter each), as a client that colours letter by
// letter makes them. Arguments: lines, letters per line, size in pixels.
LayerText ManyColouredText(int64_t lines, int64_t letters, int64_t size) {
    std::string text;
    std::vector<TextRun> runs;
    for (int64_t line = 0; line < lines; ++line) {
        if (line > 0) text += '\n';
        for (int64_t i = 0; i < letters; ++i) {
            const int64_t n = line * letters + i, at = line * (letters + 1) + i;
            runs.push_back(TextRun{}.WithStart(int32_t(at)).WithLength(1).WithColour(
                double(n % 16) / 15, double(n / 16 % 16) / 15, double(n / 256 % 16) / 15));
            text += 'M';
        }
    }
    return LayerText{}.WithFont("DejaVu Sans").WithText(text).WithSize(double(size))
        .WithRuns(std::make_shared<const std::vector<TextRun>>(std::move(runs)));
}

void ManyColourCases(benchmark::internal::Benchmark* b) {
    b->ArgNames({"lines", "letters", "size"})->Unit(benchmark::kMillisecond)->UseRealTime();
}

void TextManyColoursBench(benchmark::State& state) {
    const LayerText text = ManyColouredText(state.range(0), state.range(1), state.range(2));
    IGlyphSource& glyphs = Glyphs();
    for (auto _ : state) {
        RenderedText rendered = TextRendering::Render(text, glyphs);
        benchmark::DoNotOptimize(rendered.Pixels->Row(0).data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0) * state.range(1));
}
BENCHMARK(TextManyColoursBench)->Apply(ManyColourCases)->Args({9, 15, 100})->Args({9, 15, 500})->Args({40, 25, 280});

// The same text painted one colour at a time over the whole image (the tests' reference): its cost is the
// colours times the image, so only the small case is run.
void TextManyColoursOneAtATimeBench(benchmark::State& state) {
    const LayerText text = ManyColouredText(state.range(0), state.range(1), state.range(2));
    IGlyphSource& glyphs = Glyphs();
    for (auto _ : state) {
        Point anchor;
        PixelBufferRef pixels = testing::ColourByColourRendering(text, glyphs, anchor);
        benchmark::DoNotOptimize(pixels->Row(0).data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0) * state.range(1));
}
BENCHMARK(TextManyColoursOneAtATimeBench)->Apply(ManyColourCases)->Args({9, 15, 100});

// The piled line of "@" at 3,000 px above with every character its own colour: each colour paints its own copy,
// so the work is the colours times the pile's area, and past TextRendering::MaxColourPixels the text is
// refused. Argument: the number of characters (and colours).
void TextPiledColoursBench(benchmark::State& state) {
    std::vector<TextRun> runs;
    for (int64_t n = 0; n < state.range(0); ++n)
        runs.push_back(TextRun{}.WithStart(int32_t(n)).WithLength(1).WithColour(double(n % 16) / 15, double(n / 16 % 16) / 15,
                                                                               double(n / 256 % 16) / 15));
    const LayerText text = PiledLine(state.range(0)).WithRuns(std::make_shared<const std::vector<TextRun>>(std::move(runs)));
    IGlyphSource& glyphs = Glyphs();
    for (auto _ : state) {
        RenderedText rendered = TextRendering::Render(text, glyphs);
        benchmark::DoNotOptimize(rendered.Pixels->Row(0).data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(TextPiledColoursBench)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace ormolite
