#pragma once
// The pixel kernel library: plain functions over raw pixel memory. The rules every kernel follows are
// stated once, here:
//  - Pixel memory has the PixelBuffer layout (R, G, B, A bytes, colour premultiplied by alpha). A kernel
//    gets the address of the first pixel of its area, the width and height in pixels and the stride in
//    bytes; callers pass Data()/Stride() after EnsureMaterialized and keep the buffer unshared meanwhile.
//  - One-byte planes hold one byte per pixel; each kernel says whether a plane has a stride of its own.
//  - Kernels work in place unless they take a destination; rows top to bottom, pixels left to right.
//  - Integer premultiplication is (v * a + 127) / 255; unpremultiplication (c * 255 + a / 2) / a capped
//    at 255, alpha 0 handled by each kernel.
//  - Results: nothing, a count, or an int32 status whose non-negative values each kernel defines;
//    -1 when working memory was not obtained, -2 when a limit was exceeded, -3 when the caller's
//    WorkProgress asked the kernel to stop (the pixels are then partly changed: the caller discards them).
//  - Kernels throw nothing, keep no state between calls and free their working memory before they
//    return; the only memory handed out is the outline arrays of TraceOutline (freed with Free).
// Each family of kernels has a header of its own in this folder, all in namespace PixelKernels.
#include <cstddef>
#include <cstdint>

namespace ormolite::PixelKernels {

enum : int32_t { StatusNoMemory = -1, StatusLimitExceeded = -2, StatusCancelled = -3 };

// The library's interface version; the built-in checks fail when it is not 1.
inline int32_t AbiVersion() noexcept { return 1; }

// Returns memory the library allocated (the arrays of TraceOutline); null does nothing.
void Free(void* address) noexcept;

// One corner of an outline: (X, Y) is the top-left corner of pixel (X, Y).
struct OutlinePoint {
    int32_t X;
    int32_t Y;
};
static_assert(sizeof(OutlinePoint) == 8, "outline points are two packed int32 values");

// The shared noise hash (lowbias32), 32-bit unsigned arithmetic only, so every platform agrees.
constexpr uint32_t HashMix(uint32_t x) noexcept {
    x ^= x >> 16;
    x *= 0x7FEB352Du;
    x ^= x >> 15;
    x *= 0x846CA68Bu;
    x ^= x >> 16;
    return x;
}

// A value in [0, 1) from the top 24 bits of a hash.
constexpr float UnitFromHashF(uint32_t h) noexcept { return static_cast<float>(h >> 8) * (1.0f / 16777216.0f); }
constexpr double UnitFromHash(uint32_t h) noexcept { return static_cast<double>(h >> 8) * (1.0 / 16777216.0); }

constexpr uint8_t PremultiplyByte(uint32_t v, uint32_t a) noexcept { return static_cast<uint8_t>((v * a + 127) / 255); }
// a must not be 0.
constexpr uint8_t UnpremultiplyByte(uint32_t c, uint32_t a) noexcept {
    uint32_t v = (c * 255 + a / 2) / a;
    return static_cast<uint8_t>(v > 255 ? 255 : v);
}

// Rec. 709 lightness of a colour's three channel bytes, 0 to 255 before rounding: the grey a colour turns
// into where a mask, a greyscale paint or a comparison picture takes its lightness. The weights are applied
// red, green, blue in that order, so every caller gets the same double.
constexpr double Lightness709(uint8_t r, uint8_t g, uint8_t b) noexcept { return 0.2126 * r + 0.7152 * g + 0.0722 * b; }
// The same lightness as a byte, halves to even.
uint8_t Lightness709Byte(uint8_t r, uint8_t g, uint8_t b) noexcept;

}  // namespace ormolite::PixelKernels

namespace ormolite {

// The two entry points the program reaches the outline tracer through.
class Kernels {
public:
    // Clears the four outputs, then traces the mask (see PixelKernels::TraceOutline) and returns its status.
    static int32_t WandTrace(const uint8_t* mask, size_t width, size_t height, PixelKernels::OutlinePoint** points,
                             size_t* pointCount, int32_t** loops, size_t* loopCount) noexcept;
    static void Free(void* address) noexcept { PixelKernels::Free(address); }
};

}  // namespace ormolite
