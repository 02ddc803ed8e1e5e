// JPEG encode and decode of a 4096 x 4096 photo-like image through the Linux services, beside
// libjpeg-turbo called directly with the same settings (quality 90, 4:2:0, accurate DCT) on the same
// pixels: the reference for "adds nothing measurable". The encode reference starts from the flattened RGB
// bytes (its input is already opaque RGB); ours includes the flattening over the background. Both decodes
// write into a new pixel buffer from the same allocator, so both get the same memory (the allocator keeps
// freed blocks of a size for the next one, and clears them); a plain array for the reference would give it
// fresh pages to fault in where ours reuses warm ones. Every case runs on one thread, as the library does.
#include <benchmark/benchmark.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include <jpeglib.h>

#include "bench/BenchImages.h"
#include "core/base/ParallelFor.h"
#include "shell/platform/linux/ImageDecoding.h"
#include "shell/platform/linux/JpegWriter.h"

namespace ormolite {
namespace {

constexpr int kSide = 4096;

PixelBuffer& Picture() {
    static PixelBufferRef picture = bench::PhotoLike(kSide, kSide);
    return *picture;
}

const std::vector<uint8_t>& Flattened() {
    static const std::vector<uint8_t> rgb = shell::JpegWriter::Flatten(Picture(), 1, 1, 1);
    return rgb;
}

const std::vector<uint8_t>& Encoded() {
    static const std::vector<uint8_t> jpeg = shell::JpegWriter::Encode(Picture(), 0.9, 1, 1, 1);
    return jpeg;
}

struct Failure {
    jpeg_error_mgr Manager;
    std::jmp_buf Jump;
};

void Leave(j_common_ptr info) { std::longjmp(reinterpret_cast<Failure*>(info->err)->Jump, 1); }

std::vector<uint8_t> LibraryEncode(const std::vector<uint8_t>& rgb) {
    jpeg_compress_struct info{};
    Failure failure{};
    info.err = jpeg_std_error(&failure.Manager);
    failure.Manager.error_exit = Leave;
    unsigned char* out = nullptr;
    unsigned long size = 0;
    if (setjmp(failure.Jump)) std::abort();
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, &out, &size);
    info.image_width = kSide;
    info.image_height = kSide;
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 90, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<uint8_t*>(rgb.data()) + size_t(info.next_scanline) * kSide * 3;
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::vector<uint8_t> result(out, out + size);
    std::free(out);
    return result;
}

void LibraryDecode(const std::vector<uint8_t>& jpeg, uint8_t* rgba) {
    jpeg_decompress_struct info{};
    Failure failure{};
    info.err = jpeg_std_error(&failure.Manager);
    failure.Manager.error_exit = Leave;
    if (setjmp(failure.Jump)) std::abort();
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
    jpeg_read_header(&info, TRUE);
    info.out_color_space = JCS_EXT_RGBA;
    jpeg_start_decompress(&info);
    while (info.output_scanline < info.output_height) {
        JSAMPROW rows[16];
        const JDIMENSION count = std::min<JDIMENSION>(16, info.output_height - info.output_scanline);
        for (JDIMENSION i = 0; i < count; ++i) rows[i] = rgba + size_t(info.output_scanline + i) * kSide * 4;
        jpeg_read_scanlines(&info, rows, count);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
}

// Runs the loop with the worker pool at one thread, as the library's calls are.
struct OneThread {
    OneThread() { SetParallelism(1); }
    ~OneThread() { SetParallelism(0); }
};

void BM_JpegEncode_Ours(benchmark::State& state) {
    Picture();
    OneThread one;
    for (auto _ : state) benchmark::DoNotOptimize(shell::JpegWriter::Encode(Picture(), 0.9, 1, 1, 1));
    state.SetItemsProcessed(int64_t(state.iterations()) * kSide * kSide);
}
BENCHMARK(BM_JpegEncode_Ours)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_JpegEncode_LibjpegTurbo(benchmark::State& state) {
    const std::vector<uint8_t>& rgb = Flattened();
    OneThread one;
    for (auto _ : state) benchmark::DoNotOptimize(LibraryEncode(rgb));
    state.SetItemsProcessed(int64_t(state.iterations()) * kSide * kSide);
}
BENCHMARK(BM_JpegEncode_LibjpegTurbo)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_JpegDecode_Ours(benchmark::State& state) {
    const std::vector<uint8_t>& jpeg = Encoded();
    OneThread one;
    for (auto _ : state) {
        PixelBufferRef rgba = shell::ImageDecoding::Decode(jpeg);
        benchmark::DoNotOptimize(rgba->Data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kSide * kSide);
}
BENCHMARK(BM_JpegDecode_Ours)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_JpegDecode_LibjpegTurbo(benchmark::State& state) {
    const std::vector<uint8_t>& jpeg = Encoded();
    OneThread one;
    for (auto _ : state) {
        PixelBufferRef rgba = PixelBuffer::Allocate(kSide, kSide);
        LibraryDecode(jpeg, rgba->Data());
        benchmark::DoNotOptimize(rgba->Data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kSide * kSide);
}
BENCHMARK(BM_JpegDecode_LibjpegTurbo)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace ormolite
