// PNG encode and decode of a 4096 x 4096 photo-like RGBA image: this codec beside libpng on the same
// pixels, both at zlib level 9 with filter type 0 (the only filter this writer uses), in megapixels
// per second. The Serial variants pin this codec to one thread to show what the slicing buys.
#include <benchmark/benchmark.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstring>
#include <random>
#include <stdexcept>
#include <vector>

#include "core/base/ParallelFor.h"
#include "core/project/Png.h"
#include "bench/LibpngEncode.h"

namespace ormolite {
namespace {

constexpr int kSide = 4096;
constexpr double kMegapixels = double(kSide) * kSide / 1e6;

// Smooth gradients and soft shapes with sensor-like noise, opaque: compresses like a photograph
// (roughly 2:1 with filter 0 at level 9), not like a flat fill or like noise.
const PixelBuffer& Photo() {
    static const PixelBufferPtr photo = [] {
        PixelBufferPtr b = PixelBuffer::Allocate(kSide, kSide).Detach();
        std::mt19937 rng(1234);
        for (int y = 0; y < kSide; ++y) {
            uint8_t* row = b->Data() + int64_t(y) * b->Stride();
            for (int x = 0; x < kSide; ++x) {
                double u = x / double(kSide), v = y / double(kSide);
                double shade = 0.5 + 0.5 * std::sin(6.0 * u + 3.0 * v) * std::cos(4.0 * v - 2.0 * u);
                int noise = int(rng() % 7) - 3;
                row[x * 4 + 0] = uint8_t(std::clamp(int(255 * shade) + noise, 0, 255));
                row[x * 4 + 1] = uint8_t(std::clamp(int(200 * u * shade + 30) + noise, 0, 255));
                row[x * 4 + 2] = uint8_t(std::clamp(int(180 * (1 - v)) + noise, 0, 255));
                row[x * 4 + 3] = 255;
            }
        }
        return b;
    }();
    return *photo;
}

// The straight RGBA rows libpng is given (the photo is opaque, so they equal the buffer's pixels).
const std::vector<uint8_t>& PhotoRows() {
    static const std::vector<uint8_t> rows = [] {
        std::vector<uint8_t> r(size_t(kSide) * kSide * 4);
        const PixelBuffer& p = Photo();
        for (int y = 0; y < kSide; ++y) std::memcpy(&r[size_t(y) * kSide * 4], p.Data() + int64_t(y) * p.Stride(), size_t(kSide) * 4);
        return r;
    }();
    return rows;
}

void Throw(png_structp, png_const_charp message) { throw std::runtime_error(message); }

std::vector<uint8_t> LibpngEncode(const std::vector<uint8_t>& rgba) {
    return bench::LibpngEncode(rgba.data(), kSide, kSide, size_t(kSide) * 4);
}

void LibpngDecode(const std::vector<uint8_t>& file, std::vector<uint8_t>& rgba) {
    struct Source {
        const std::vector<uint8_t>* bytes;
        size_t at;
    } source{&file, 0};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, Throw, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_read_fn(png, &source, [](png_structp p, png_bytep data, png_size_t n) {
        auto* s = static_cast<Source*>(png_get_io_ptr(p));
        std::memcpy(data, s->bytes->data() + s->at, n);
        s->at += n;
    });
    png_read_info(png, info);
    const png_uint_32 w = png_get_image_width(png, info), h = png_get_image_height(png, info);
    rgba.resize(size_t(w) * h * 4);
    for (png_uint_32 y = 0; y < h; ++y) png_read_row(png, rgba.data() + size_t(y) * w * 4, nullptr);
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
}

void Report(benchmark::State& state, size_t bytes) {
    state.counters["MP/s"] = benchmark::Counter(kMegapixels * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["file_MB"] = double(bytes) / 1e6;
}

void BM_PngEncode(benchmark::State& state) {
    PixelBuffer& photo = const_cast<PixelBuffer&>(Photo());
    size_t size = 0;
    for (auto _ : state) size = Png::Encode(photo).size();
    Report(state, size);
}

void BM_PngEncodeSerial(benchmark::State& state) {
    PixelBuffer& photo = const_cast<PixelBuffer&>(Photo());
    SetParallelism(1);
    size_t size = 0;
    for (auto _ : state) size = Png::Encode(photo).size();
    SetParallelism(0);
    Report(state, size);
}

void BM_LibpngEncode(benchmark::State& state) {
    const auto& rows = PhotoRows();
    size_t size = 0;
    for (auto _ : state) size = LibpngEncode(rows).size();
    Report(state, size);
}

void BM_PngDecode(benchmark::State& state) {
    PixelBuffer& photo = const_cast<PixelBuffer&>(Photo());
    const std::vector<uint8_t> file = Png::Encode(photo);
    for (auto _ : state) {
        PixelBufferRef decoded = Png::Decode(file);
        benchmark::DoNotOptimize(decoded->Data());
    }
    Report(state, file.size());
}

void BM_LibpngDecode(benchmark::State& state) {
    const std::vector<uint8_t> file = LibpngEncode(PhotoRows());
    std::vector<uint8_t> rgba;
    for (auto _ : state) {
        LibpngDecode(file, rgba);
        benchmark::DoNotOptimize(rgba.data());
    }
    Report(state, file.size());
}

// Both decoders on the other's file as well, so that the stream layout is not what decides.
void BM_PngDecodeLibpngFile(benchmark::State& state) {
    const std::vector<uint8_t> file = LibpngEncode(PhotoRows());
    for (auto _ : state) {
        PixelBufferRef decoded = Png::Decode(file);
        benchmark::DoNotOptimize(decoded->Data());
    }
    Report(state, file.size());
}

void BM_LibpngDecodeOurFile(benchmark::State& state) {
    const std::vector<uint8_t> file = Png::Encode(const_cast<PixelBuffer&>(Photo()));
    std::vector<uint8_t> rgba;
    for (auto _ : state) {
        LibpngDecode(file, rgba);
        benchmark::DoNotOptimize(rgba.data());
    }
    Report(state, file.size());
}

BENCHMARK(BM_PngEncode)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PngEncodeSerial)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_LibpngEncode)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_PngDecode)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LibpngDecode)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PngDecodeLibpngFile)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LibpngDecodeOurFile)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace ormolite
