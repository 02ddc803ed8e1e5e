/*
 * Tests the alpha kernels on RGBA rows that carry padding bytes after each row. OpaqueBounds must
 * return the box around pixels with non-zero alpha. MakeOpaque unpremultiplies the colour and sets
 * alpha to 255. ExtractAlpha copies alpha into a plane with its own stride, and RestoreAlpha
 * premultiplies the colour by that plane and writes the plane's value as alpha. Every path from
 * AlphaKernelPaths must give, byte for byte, what UnpremultiplyByte and PremultiplyByte give pixel
 * by pixel, and must leave the padding untouched.
 */
#include "core/kernels/AlphaKernels.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace ormolite::PixelKernels {
namespace {

// Pixels with a stride wider than the row; the padding holds non-zero bytes that belong to no pixel.
struct Area {
    uint64_t width, height, stride;
    std::vector<uint8_t> bytes;
    // Each row gets 8 bytes of padding, set to 0xAB. For width 10 the stride is 48, and bytes
    // 40..47 of each row are padding.
    Area(uint64_t w, uint64_t h) : width(w), height(h), stride(w * 4 + 8), bytes(stride * h, 0) {
        for (uint64_t y = 0; y < h; ++y)
            for (uint64_t k = w * 4; k < stride; ++k) bytes[y * stride + k] = 0xAB;
    }
    // Points at byte 0 of pixel (x, y); byte 3 is its alpha.
    uint8_t* At(uint64_t x, uint64_t y) { return bytes.data() + y * stride + x * 4; }
};

TEST(OpaqueBounds, FindsTheDrawnRectangleAndIgnoresRowPadding) {
    struct Case {
        const char* name;
        std::vector<std::pair<int, int>> visible;
        // Holds left, top, right, bottom, with right and bottom exclusive: one pixel at (5, 7)
        // gives {5, 7, 6, 8}. A fully transparent image gives all zeros.
        uint64_t expected[4];
    } cases[] = {
        {"transparent", {}, {0, 0, 0, 0}},
        {"one pixel at (5, 7)", {{5, 7}}, {5, 7, 6, 8}},
        {"spread", {{3, 2}, {9, 4}, {1, 6}}, {1, 2, 10, 7}},
        {"corners", {{0, 0}, {9, 9}}, {0, 0, 10, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Area area(10, 10);
        for (auto [x, y] : c.visible) area.At(x, y)[3] = 1;
        // Starts at 9 rather than 0, so the transparent case passes only if the kernel itself
        // writes the zeros.
        uint64_t bounds[4] = {9, 9, 9, 9};
        OpaqueBounds(area.bytes.data(), area.width, area.height, area.stride, bounds);
        EXPECT_EQ(std::vector<uint64_t>(bounds, bounds + 4), std::vector<uint64_t>(c.expected, c.expected + 4));
    }
}

TEST(OpaqueBounds, OnlyAlphaCounts) {
    Area area(4, 3);
    // Alpha stays 0, so this bright pixel must not count toward the bounds.
    area.At(1, 1)[0] = area.At(1, 1)[1] = area.At(1, 1)[2] = 255;  // colour without alpha
    uint64_t bounds[4];
    OpaqueBounds(area.bytes.data(), area.width, area.height, area.stride, bounds);
    EXPECT_EQ(std::vector<uint64_t>(bounds, bounds + 4), (std::vector<uint64_t>{0, 0, 0, 0}));
}

TEST(MakeOpaque, UnpremultipliesAndMakesTransparentBlack) {
    struct Case {
        // Colour is scaled by 255 / alpha and rounded: 64 under alpha 128 gives 127.5, which
        // rounds to 128, and 32 gives 63.75, which rounds to 64. Any colour under alpha 0 becomes
        // black.
        uint8_t in[4], out[4];
    } cases[] = {
        {{0, 0, 0, 0}, {0, 0, 0, 255}},
        {{64, 32, 0, 128}, {128, 64, 0, 255}},
        {{9, 9, 9, 0}, {0, 0, 0, 255}},
        {{10, 20, 30, 255}, {10, 20, 30, 255}},
        {{200, 1, 0, 100}, {255, 3, 0, 255}},  // malformed colour above alpha caps at 255
    };
    for (const Case& c : cases) {
        uint8_t p[4] = {c.in[0], c.in[1], c.in[2], c.in[3]};
        // Called with a stride of 4 for a single 1 x 1 pixel.
        MakeOpaque(p, 4, 1, 1);
        EXPECT_EQ(std::vector<uint8_t>(p, p + 4), std::vector<uint8_t>(c.out, c.out + 4));
    }
}

TEST(AlphaPlane, RoundTripThroughOpaqueColourIsAnEightBitUnpremultiply) {
    // Every well-formed pixel (colour <= alpha), one row per alpha, with a plane of its own stride.
    Area area(256, 256);
    // Row a holds alpha a, and columns 0..a hold channel values no greater than a. The remaining
    // columns stay all-zero pixels.
    for (uint64_t a = 0; a < 256; ++a)
        for (uint64_t c = 0; c <= a; ++c) {
            uint8_t* p = area.At(c, a);
            p[0] = uint8_t(c), p[1] = uint8_t(a - c), p[2] = uint8_t(c / 2), p[3] = uint8_t(a);
        }
    const std::vector<uint8_t> original = area.bytes;
    // The plane's stride is wider than its 256-byte rows, so writes past a row land on the 0x5A
    // bytes checked below.
    const uint64_t planeStride = 300;
    std::vector<uint8_t> plane(planeStride * 256, 0x5A);
    ExtractAlpha(area.bytes.data(), area.stride, plane.data(), planeStride, 256, 256);
    // Extracting alpha must leave the image bytes as they were.
    EXPECT_EQ(area.bytes, original);
    for (uint64_t y = 0; y < 256; ++y) {
        for (uint64_t x = 0; x < 256; ++x) ASSERT_EQ(plane[y * planeStride + x], original[y * area.stride + x * 4 + 3]);
        for (uint64_t x = 256; x < planeStride; ++x) ASSERT_EQ(plane[y * planeStride + x], 0x5A) << "wrote past the row";
    }
    MakeOpaque(area.bytes.data(), area.stride, 256, 256);
    RestoreAlpha(area.bytes.data(), area.stride, plane.data(), planeStride, 256, 256);
    for (uint64_t y = 0; y < 256; ++y) {
        for (uint64_t x = 0; x < 256; ++x) {
            const uint8_t* before = original.data() + y * area.stride + x * 4;
            const uint8_t* after = area.bytes.data() + y * area.stride + x * 4;
            const uint32_t a = before[3];
            for (int c = 0; c < 3; ++c) {
                // The round trip loses what an 8-bit unpremultiply then premultiply loses, and
                // alpha 0 gives 0. At alpha 255 both steps are the identity, so the bytes must
                // come back exactly.
                const uint32_t expected = a == 0 ? 0 : PremultiplyByte(UnpremultiplyByte(before[c], a), a);
                ASSERT_EQ(after[c], expected) << x << ", " << y;
                if (a == 255) {
                    ASSERT_EQ(after[c], before[c]);
                }
            }
            ASSERT_EQ(after[3], a);
        }
        // The image's row padding must still be 0xAB after both kernels.
        for (uint64_t k = 256 * 4; k < area.stride; ++k) ASSERT_EQ(area.bytes[y * area.stride + k], 0xAB);
    }
}

TEST(RestoreAlpha, ZeroPlaneClearsEverything) {
    Area area(3, 2);
    for (uint64_t y = 0; y < 2; ++y)
        for (uint64_t x = 0; x < 3; ++x)
            for (int c = 0; c < 4; ++c) area.At(x, y)[c] = uint8_t(50 + x * 10 + y * 40 + c);
    std::vector<uint8_t> plane(6, 0);
    // A plane stride of 3 equals the width here. Premultiplying by alpha 0 zeroes every channel,
    // and alpha itself becomes 0.
    RestoreAlpha(area.bytes.data(), area.stride, plane.data(), 3, 3, 2);
    for (uint64_t y = 0; y < 2; ++y)
        for (uint64_t x = 0; x < 3; ++x)
            for (int c = 0; c < 4; ++c) EXPECT_EQ(area.At(x, y)[c], 0);
}

// Every colour byte under every alpha, in rows whose lengths leave remainders for the four-pixel loop:
// MakeOpaque gives UnpremultiplyByte's byte and RestoreAlpha PremultiplyByte's, both written with a
// division.
TEST(AlphaPlane, EveryBytePairGivesTheDividedBytes) {
    // Widths 255 and 3 are not multiples of four, so the tail pixels after the four-pixel blocks
    // get checked as well as the blocks.
    for (const AlphaKernelPath& path : AlphaKernelPaths()) {
        for (uint64_t width : {256u, 255u, 3u}) {
            SCOPED_TRACE(std::string(path.Name) + " width " + std::to_string(width));
            Area area(width, 256);
            std::vector<uint8_t> plane(width * 256);
            for (uint64_t a = 0; a < 256; ++a)
                for (uint64_t x = 0; x < width; ++x) {
                    uint8_t* p = area.At(x, a);
                    // Varies with both column and row, so green sweeps across many values, many of
                    // them above the row's alpha.
                    const uint8_t c = uint8_t((x * 7 + a) & 0xFF);
                    p[0] = uint8_t(x);
                    p[1] = c;
                    p[2] = uint8_t(255 - x);
                    p[3] = uint8_t(a);
                    // The plane gives row a the alpha 255 - a, so the restore premultiplies by a
                    // different alpha than the one the pixel carries.
                    plane[a * width + x] = uint8_t(255 - a);
                }
            // Each kernel works on its own copy, so both start from the same input.
            Area opaque = area;
            path.MakeOpaque(opaque.bytes.data(), opaque.stride, width, 256);
            Area restored = area;
            // The plane is packed, so its stride is the width.
            path.RestoreAlpha(restored.bytes.data(), restored.stride, plane.data(), width, width, 256);
            for (uint64_t a = 0; a < 256; ++a)
                for (uint64_t x = 0; x < width; ++x) {
                    const uint8_t* in = area.At(x, a);
                    const uint8_t* made = opaque.At(x, a);
                    const uint8_t* back = restored.At(x, a);
                    for (int ch = 0; ch < 3; ++ch) {
                        ASSERT_EQ(made[ch], a == 0 ? 0 : UnpremultiplyByte(in[ch], uint32_t(a))) << a << " " << x;
                        ASSERT_EQ(back[ch], PremultiplyByte(in[ch], 255 - uint32_t(a))) << a << " " << x;
                    }
                    ASSERT_EQ(made[3], 255);
                    ASSERT_EQ(back[3], 255 - a);
                }
            // The padding after each row is nobody's pixel.
            for (uint64_t y = 0; y < 256; ++y)
                for (uint64_t k = width * 4; k < opaque.stride; ++k) {
                    ASSERT_EQ(opaque.bytes[y * opaque.stride + k], 0xAB);
                    ASSERT_EQ(restored.bytes[y * restored.stride + k], 0xAB);
                }
        }
    }
}

// A clipping group's base is mostly wholly covered or wholly clear, which the wide paths take whole
// blocks at a time: rows of such runs (clear pixels with colour left in them, opaque ones, planes of 255
// over pixels that are not yet opaque and over ones that are) broken by mixed pixels at random places,
// at widths around the block size and at starts off any alignment, give every path the bytes of the
// written divisions, and nothing past the rows is touched.
TEST(AlphaPlane, WholeAndMixedBlocksGiveTheDividedBytesOnEveryPath) {
    const std::vector<AlphaKernelPath> paths = AlphaKernelPaths();
    ASSERT_FALSE(paths.empty());
    // The last path must be the one named "narrow".
    EXPECT_STREQ(paths.back().Name, "narrow");
    // A fixed seed makes all 400 rounds repeat exactly from run to run.
    std::mt19937 rng(9);
    for (int round = 0; round < 400; ++round) {
        // Widths 1..70, heights 1..4 and byte shifts 0..3 put block boundaries and alignment at
        // varying places.
        const uint64_t width = 1 + rng() % 70, height = 1 + rng() % 4, shift = rng() % 4;
        // One extra pixel per row leaves room for a start up to 3 bytes into the row.
        Area area(width + 1, height);  // pixels start `shift` bytes into the first pixel
        std::vector<uint8_t> plane(width * height);
        for (uint64_t y = 0; y < height; ++y) {
            const uint32_t kind = rng() % 4;  // the row's usual pixel
            for (uint64_t x = 0; x < width; ++x) {
                uint8_t* p = area.bytes.data() + y * area.stride + shift + x * 4;
                const bool odd = rng() % 23 == 0;
                const uint32_t k = odd ? rng() % 4 : kind;
                // Kind 0 is clear, 1 is opaque, 2 is any alpha, and 3 is alpha 200..255.
                const uint8_t a = k == 0 ? 0 : k == 1 ? 255 : k == 2 ? uint8_t(rng()) : uint8_t(200 + rng() % 56);
                // Colour stays at or below alpha, except that clear pixels keep arbitrary colour
                // half the time.
                for (int c = 0; c < 3; ++c) p[c] = uint8_t(k == 0 && rng() % 2 ? rng() : rng() % (a + 1u));
                p[3] = a;
                // Plane kind 0 gives 0, 1 gives 255, and 2 gives a random byte. Rows of opaque
                // pixels therefore get planes of 255 over pixels that are already opaque.
                const uint32_t pk = odd ? rng() % 3 : kind % 3;
                plane[y * width + x] = pk == 0 ? 0 : pk == 1 ? 255 : uint8_t(rng());
            }
        }
        // The expected buffers are full copies, so bytes before the shifted pixels and in the
        // padding are compared as well.
        std::vector<uint8_t> made = area.bytes, restored = area.bytes;
        for (uint64_t y = 0; y < height; ++y)
            for (uint64_t x = 0; x < width; ++x) {
                uint8_t* m = made.data() + y * area.stride + shift + x * 4;
                uint8_t* r = restored.data() + y * area.stride + shift + x * 4;
                const uint32_t a = m[3], pa = plane[y * width + x];
                for (int c = 0; c < 3; ++c) {
                    m[c] = a == 0 ? 0 : UnpremultiplyByte(m[c], a);
                    r[c] = PremultiplyByte(r[c], pa);
                }
                m[3] = 255;
                r[3] = uint8_t(pa);
            }
        for (const AlphaKernelPath& path : paths) {
            std::vector<uint8_t> bytes = area.bytes;
            // Passing `bytes.data() + shift` starts the pixels off any alignment, with the same
            // stride as before.
            path.MakeOpaque(bytes.data() + shift, area.stride, width, height);
            ASSERT_EQ(bytes, made) << path.Name << " MakeOpaque round " << round << " width " << width;
            bytes = area.bytes;
            path.RestoreAlpha(bytes.data() + shift, area.stride, plane.data(), width, width, height);
            ASSERT_EQ(bytes, restored) << path.Name << " RestoreAlpha round " << round << " width " << width;
        }
    }
}

}  // namespace
}  // namespace ormolite::PixelKernels
