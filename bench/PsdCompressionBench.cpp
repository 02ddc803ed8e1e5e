// PSD channel compression on one 4096 x 4096 8-bit plane (the red channel of the photo-like image):
// PackBits row encode and decode, zip-with-prediction decode, and beside it plain zlib inflate of the same
// zip bytes into a ready buffer, which is the ceiling a zip decoder can reach. Also 16-bit prediction on a
// 4096 x 2048 plane of the same byte count. Throughput in bytes of decoded plane per second.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <vector>

#include "bench/BenchImages.h"
#include "core/psd/PsdCompression.h"

namespace ormolite {
namespace {

constexpr int64_t kSide = 4096;

const std::vector<uint8_t>& Plane() {
    static const std::vector<uint8_t> plane = [] {
        PixelBufferRef image = bench::PhotoLike(static_cast<int>(kSide), static_cast<int>(kSide));
        std::vector<uint8_t> p(static_cast<size_t>(kSide * kSide));
        for (int64_t y = 0; y < kSide; ++y) {
            auto row = image->Row(static_cast<int>(y));
            for (int64_t x = 0; x < kSide; ++x) p[static_cast<size_t>(y * kSide + x)] = row[x * 4];
        }
        return p;
    }();
    return plane;
}

std::vector<uint8_t> Zlib(const std::vector<uint8_t>& raw) {
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    std::vector<uint8_t> out(size);
    compress2(out.data(), &size, raw.data(), static_cast<uLong>(raw.size()), 6);
    out.resize(size);
    return out;
}

// The plane after the 8-bit (or 16-bit) delta filter, zipped: what a file stores for code 3.
const std::vector<uint8_t>& Predicted(int depth) {
    static const auto make = [](int d) {
        std::vector<uint8_t> p = Plane();
        for (int64_t y = 0; y < kSide; ++y) {
            uint8_t* row = p.data() + y * kSide;
            if (d == 16) {
                for (int64_t i = kSide - 2; i >= 2; i -= 2) {
                    const auto v = static_cast<uint16_t>(((row[i] << 8) | row[i + 1]) - ((row[i - 2] << 8) | row[i - 1]));
                    row[i] = static_cast<uint8_t>(v >> 8);
                    row[i + 1] = static_cast<uint8_t>(v);
                }
            } else {
                for (int64_t i = kSide - 1; i >= 1; --i) row[i] = static_cast<uint8_t>(row[i] - row[i - 1]);
            }
        }
        return Zlib(p);
    };
    static const std::vector<uint8_t> eight = make(8);
    static const std::vector<uint8_t> sixteen = make(16);
    return depth == 16 ? sixteen : eight;
}

const std::vector<uint8_t>& PackBits() {
    static const std::vector<uint8_t> stored = [] {
        std::vector<uint8_t> counts, rows;
        for (int64_t y = 0; y < kSide; ++y) {
            const auto n = PsdCompression::PackRow(std::span(Plane()).subspan(static_cast<size_t>(y * kSide), kSide), rows);
            counts.push_back(static_cast<uint8_t>(n >> 8));
            counts.push_back(static_cast<uint8_t>(n));
        }
        counts.insert(counts.end(), rows.begin(), rows.end());
        return counts;
    }();
    return stored;
}

void SetBytes(benchmark::State& state) { state.SetBytesProcessed(state.iterations() * kSide * kSide); }

void BM_PsdPackBitsEncode(benchmark::State& state) {
    const auto& plane = Plane();
    std::vector<uint8_t> out;
    out.reserve(plane.size() * 2);
    for (auto _ : state) {
        out.clear();
        for (int64_t y = 0; y < kSide; ++y)
            PsdCompression::PackRow(std::span(plane).subspan(static_cast<size_t>(y * kSide), kSide), out);
        benchmark::DoNotOptimize(out.data());
    }
    SetBytes(state);
}
BENCHMARK(BM_PsdPackBitsEncode)->Unit(benchmark::kMillisecond);

void BM_PsdPackBitsDecode(benchmark::State& state) {
    const auto& stored = PackBits();
    for (auto _ : state) benchmark::DoNotOptimize(PsdCompression::Decode(1, stored, kSide, kSide, 8, false));
    SetBytes(state);
}
BENCHMARK(BM_PsdPackBitsDecode)->Unit(benchmark::kMillisecond);

void BM_PsdZipPredictedDecode(benchmark::State& state) {
    const int depth = static_cast<int>(state.range(0));
    const auto& stored = Predicted(depth);
    const int64_t rows = depth == 16 ? kSide / 2 : kSide;
    for (auto _ : state) benchmark::DoNotOptimize(PsdCompression::Decode(3, stored, kSide * (depth / 8), rows, depth, false));
    SetBytes(state);
}
BENCHMARK(BM_PsdZipPredictedDecode)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond);

// The ceiling: zlib alone inflating the same bytes into a buffer allocated once.
void BM_ZlibInflateCeiling(benchmark::State& state) {
    const auto& stored = Predicted(static_cast<int>(state.range(0)));
    std::vector<uint8_t> out(static_cast<size_t>(kSide * kSide));
    for (auto _ : state) {
        uLongf size = static_cast<uLongf>(out.size());
        uncompress(out.data(), &size, stored.data(), static_cast<uLong>(stored.size()));
        benchmark::DoNotOptimize(out.data());
    }
    SetBytes(state);
}
BENCHMARK(BM_ZlibInflateCeiling)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace ormolite
