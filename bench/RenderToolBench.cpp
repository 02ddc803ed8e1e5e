// One `render` of a 1024 x 1024 noisy picture (add_noise 100 on a white document, as an assistant makes
// it), whole and part by part, each part beside its peer on the same pixels in this one run:
// - the composite with its checkerboard backdrop beside pixman (the checker tiled by SRC, the layer OVER it);
// - the PNG encoding beside libpng at the same zlib level (9) and filter (none);
// - the Base64 written into the answer beside a plain loop over the same bytes.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/automation/AssistantRendering.h"
#include "bench/ToolSession.h"
#include "core/project/JsonValue.h"
#include "core/project/JsonWriter.h"
#include "core/project/Png.h"
#include "core/render/LayerOrmolite.h"
#include "core/render/PreviewPictures.h"
#include "core/render/SoftwareBackend.h"
#include "bench/LibpngEncode.h"

namespace ormolite {
namespace {

constexpr int kSide = 1024;

// A session holding the noisy document, made once.
struct NoisyDocument : bench::ToolSession {
    NoisyDocument() {
        Call("new_document", R"({"width": 1024, "height": 1024})");
        Call("apply_filter", R"({"layer": "Background", "filter": "add_noise", "amount": 100})");
    }
    const EditorSession::Open& Open() const { return *session.Current(); }
    PixelBufferPtr Layer() const { return Open().Document->Layers[0]->Image; }
};

NoisyDocument& Noisy() {
    static NoisyDocument* document = new NoisyDocument();
    return *document;
}

AssistantRendering::Plan DefaultPlan() {
    const JsonValue none = JsonValue::Parse("{}");
    return AssistantRendering::Prepare(Noisy().Open(), ToolArguments(&none));
}

// The picture the render tool encodes: the composite laid on the checkerboard.
PixelBufferRef Composite() {
    SoftwareRenderBackend backend;
    PixelBufferRef picture = LayerOrmolite::RenderPart(*Noisy().Open().Document, backend, {0, 0, kSide, kSide});
    AssistantRendering::Backdrop(*picture, "checker");
    return picture;
}

const PixelBuffer& Picture() {
    static const PixelBufferPtr picture = Composite().Detach();
    return *picture;
}

const std::vector<uint8_t>& PictureFile() {
    static const std::vector<uint8_t> file = Png::Encode(const_cast<PixelBuffer&>(Picture()));
    return file;
}

void Megapixels(benchmark::State& state) {
    state.counters["MP/s"] = benchmark::Counter(double(kSide) * kSide / 1e6 * double(state.iterations()),
                                                benchmark::Counter::kIsRate);
}

void BM_RenderWhole(benchmark::State& state) {
    const AssistantRendering::Plan plan = DefaultPlan();
    size_t bytes = 0;
    for (auto _ : state) bytes = AssistantRendering::Picture(plan).size();
    state.counters["png_MB"] = double(bytes) / 1e6;
    Megapixels(state);
}

void BM_RenderComposite(benchmark::State& state) {
    Noisy();
    for (auto _ : state) {
        PixelBufferRef picture = Composite();
        benchmark::DoNotOptimize(picture->Data());
    }
    Megapixels(state);
}

// The same picture by pixman: the 16 x 16 tile of the checkerboard repeated (SRC), the layer OVER it.
void BM_PixmanComposite(benchmark::State& state) {
    PixelBufferPtr layer = Noisy().Layer();
    layer->EnsureMaterialized();
    uint32_t tile[16 * 16];
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const uint32_t b = (x / 8 + y / 8) % 2 ? 214 : 255;
            tile[y * 16 + x] = 0xFF000000u | (b << 16) | (b << 8) | b;
        }
    pixman_image_t* checker = pixman_image_create_bits(PIXMAN_a8b8g8r8, 16, 16, tile, 16 * 4);
    pixman_image_set_repeat(checker, PIXMAN_REPEAT_NORMAL);
    pixman_image_t* src = pixman_image_create_bits(PIXMAN_a8b8g8r8, kSide, kSide,
                                                   reinterpret_cast<uint32_t*>(layer->Data()), layer->Stride());
    for (auto _ : state) {
        std::vector<uint32_t> target(size_t(kSide) * kSide);
        pixman_image_t* dst = pixman_image_create_bits(PIXMAN_a8b8g8r8, kSide, kSide, target.data(), kSide * 4);
        pixman_image_composite32(PIXMAN_OP_SRC, checker, nullptr, dst, 0, 0, 0, 0, 0, 0, kSide, kSide);
        pixman_image_composite32(PIXMAN_OP_OVER, src, nullptr, dst, 0, 0, 0, 0, 0, 0, kSide, kSide);
        pixman_image_unref(dst);
        benchmark::DoNotOptimize(target.data());
    }
    pixman_image_unref(src);
    pixman_image_unref(checker);
    Megapixels(state);
}

void BM_RenderPngEncode(benchmark::State& state) {
    PixelBuffer& picture = const_cast<PixelBuffer&>(Picture());
    size_t bytes = 0;
    for (auto _ : state) bytes = Png::Encode(picture).size();
    state.counters["png_MB"] = double(bytes) / 1e6;
    Megapixels(state);
}

// The picture is opaque, so its rows are the straight colour libpng takes.
void BM_LibpngEncode(benchmark::State& state) {
    PixelBuffer& picture = const_cast<PixelBuffer&>(Picture());
    size_t bytes = 0;
    for (auto _ : state) bytes = bench::LibpngEncode(picture.Data(), kSide, kSide, size_t(picture.Stride())).size();
    state.counters["png_MB"] = double(bytes) / 1e6;
    Megapixels(state);
}

void BM_RenderBase64(benchmark::State& state) {
    const std::vector<uint8_t>& file = PictureFile();
    for (auto _ : state) {
        JsonWriter writer;
        writer.Base64(file);
        std::string text = writer.Take();
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file.size()));
}

// Plain Base64: three bytes to four characters in one pass, into a string made once.
void BM_PlainBase64(benchmark::State& state) {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const std::vector<uint8_t>& file = PictureFile();
    for (auto _ : state) {
        std::string text((file.size() + 2) / 3 * 4 + 2, '=');
        size_t o = 1, i = 0;
        for (; i + 3 <= file.size(); i += 3, o += 4) {
            const uint32_t v = (uint32_t(file[i]) << 16) | (uint32_t(file[i + 1]) << 8) | file[i + 2];
            text[o] = kAlphabet[v >> 18], text[o + 1] = kAlphabet[(v >> 12) & 63];
            text[o + 2] = kAlphabet[(v >> 6) & 63], text[o + 3] = kAlphabet[v & 63];
        }
        text.front() = text.back() = '"';
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file.size()));
}

BENCHMARK(BM_RenderWhole)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(BM_RenderComposite)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(BM_PixmanComposite)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(BM_RenderPngEncode)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(BM_LibpngEncode)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime()->Iterations(2);
BENCHMARK(BM_RenderBase64)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainBase64)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace ormolite
