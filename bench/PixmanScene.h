#pragma once
// What the benchmarks against pixman share: a square surface restored from a pristine backdrop before
// every iteration (outside the timing), a coverage image with the same coverage as a plane for pixman's
// a8 mask, and the two timing loops. pixman reads and writes our buffers in place: a8b8g8r8 is R, G, B, A
// in memory on a little-endian machine, the same pixels with the same meaning.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstdint>
#include <vector>

#include "core/base/PixelBuffer.h"
#include "core/render/RenderBackend.h"
#include "core/render/SoftwareBackend.h"

namespace ormolite::bench {

struct PixmanScene {
    PixmanScene(int side, PixelBufferRef backdropImage, PixelBufferRef maskImage)
        : Side(side), Backdrop(std::move(backdropImage)), Mask(std::move(maskImage)),
          MaskPlane(size_t(side) * size_t(side)), Surface(side, side, Backend.Pyramid()) {
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) MaskPlane[size_t(y) * size_t(side) + size_t(x)] = Mask->Row(y)[x * 4];
    }

    void Reset() { Surface.Write(Backdrop); }

    const int Side;
    PixelBufferRef Backdrop;
    PixelBufferRef Mask;             // its red channel is the coverage
    std::vector<uint8_t> MaskPlane;  // the same coverage as pixman's a8 mask
    SoftwareRenderBackend Backend;
    SoftwareSurface Surface;
};

// Our surface draws `draw` once per iteration.
inline void DrawEachIteration(benchmark::State& state, PixmanScene& scene, const LayerDraw& draw) {
    for (auto _ : state) {
        state.PauseTiming();
        scene.Reset();
        state.ResumeTiming();
        scene.Surface.Draw(draw);
        scene.Surface.Flush();  // the draw waits until then
        benchmark::ClobberMemory();
    }
}

// pixman_image_composite32 of `image` at (0, 0), 1:1, onto the surface once per iteration: through the
// scene's mask plane when masked, else through a solid mask of `opacity` when it is below 1.
inline void PixmanEachIteration(benchmark::State& state, PixmanScene& scene, const PixelBufferPtr& image,
                                pixman_op_t op, bool masked, double opacity = 1) {
    PixelBuffer& target = *scene.Surface.Pixels();
    image->EnsureMaterialized();
    target.EnsureMaterialized();
    pixman_image_t* src = pixman_image_create_bits(PIXMAN_a8b8g8r8, image->Width(), image->Height(),
                                                   reinterpret_cast<uint32_t*>(image->Data()), image->Stride());
    pixman_image_t* dst = pixman_image_create_bits(PIXMAN_a8b8g8r8, scene.Side, scene.Side,
                                                   reinterpret_cast<uint32_t*>(target.Data()), target.Stride());
    pixman_image_t* mask = nullptr;
    if (masked) {
        mask = pixman_image_create_bits(PIXMAN_a8, scene.Side, scene.Side,
                                        reinterpret_cast<uint32_t*>(scene.MaskPlane.data()), scene.Side);
    } else if (opacity < 1) {
        const pixman_color_t level{0, 0, 0, uint16_t(opacity * 65535)};
        mask = pixman_image_create_solid_fill(&level);
    }
    for (auto _ : state) {
        state.PauseTiming();
        scene.Reset();
        state.ResumeTiming();
        pixman_image_composite32(op, src, mask, dst, 0, 0, 0, 0, 0, 0, image->Width(), image->Height());
        benchmark::ClobberMemory();
    }
    if (mask) pixman_image_unref(mask);
    pixman_image_unref(src);
    pixman_image_unref(dst);
}

}  // namespace ormolite::bench
