/*
 * Tests the quad distortion pipeline. IsUsable accepts only convex four-point quads within a
 * coordinate limit. Map gives a row-major 3 x 3 matrix that sends the unit square's corners to the
 * quad's corners, and Invert reverses it. Resample uses the inverse to sample the source into the
 * quad's whole-pixel bounds, optionally clipped, and, when asked to reduce, reads a halved copy
 * taken either from a pyramid or made by itself. Distort applies this to a layer record, baking
 * rotation and flips into the pixels and carrying linked masks along. DistortPreview builds view
 * frames from it, keeping the last frame and releasing the buffers it replaces.
 */
#include "core/edit/QuadWarp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/base/ParallelFor.h"
#include "core/render/DownsamplePyramid.h"
#include "tests/PixelPatterns.h"
#include "tests/TestSupport.h"

namespace ormolite {
namespace {

using testing::Filled;
using testing::GetPixel;
using testing::LiveBufferCheck;
using testing::PatternImage;
using testing::PixelBytes;
using testing::SetPixel;

// Sampling is always High here; the rotation and flips vary by test.
LayerTransform Box(double x, double y, double w, double h, double rotation = 0, bool flipX = false,
                   bool flipY = false) {
    return LayerTransform{{x, y}, {w, h}, rotation, flipX, flipY, LayerSampling::High};
}

// Releases what a test made through ImageLayer records (which never own their buffers themselves).
void ReleaseLayerBuffers(const ImageLayer& layer) {
    if (layer.Image) layer.Image->Release();
    if (layer.Mask && layer.Mask->Coverage) layer.Mask->Coverage->Release();
}

// Four points are needed, with no coordinate beyond 1,000,000 in magnitude. Bow-ties, concave
// shapes, collinear or coincident corners and NaN are all refused, while either winding is
// accepted.
TEST(QuadWarp, IsUsableAcceptsConvexQuadsOnlyInEitherWinding) {
    const double nan = std::nan("");
    struct Case {
        const char* what;
        std::vector<Point> points;
        bool usable;
    } cases[] = {
        {"clockwise", {{0, 0}, {10, 0}, {10, 10}, {0, 10}}, true},
        {"counter-clockwise", {{0, 0}, {0, 10}, {10, 10}, {10, 0}}, true},
        {"trapezoid", {{3, 0}, {7, 0}, {10, 10}, {0, 10}}, true},
        {"bow-tie", {{0, 0}, {10, 10}, {10, 0}, {0, 10}}, false},
        {"concave", {{0, 0}, {10, 0}, {3, 3}, {0, 10}}, false},
        {"three collinear", {{0, 0}, {5, 0}, {10, 0}, {0, 10}}, false},
        {"five points", {{0, 0}, {10, 0}, {12, 5}, {10, 10}, {0, 10}}, false},
        {"three points", {{0, 0}, {10, 0}, {10, 10}}, false},
        {"NaN", {{0, 0}, {10, nan}, {10, 10}, {0, 10}}, false},
        {"beyond a million", {{0, 0}, {1000001, 0}, {1000001, 10}, {0, 10}}, false},
        {"at a million", {{-1000000, 0}, {1000000, 0}, {1000000, 10}, {-1000000, 10}}, true},
        {"all equal", {{1, 1}, {1, 1}, {1, 1}, {1, 1}}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(QuadWarp::IsUsable(c.points), c.usable) << c.what;
}

TEST(QuadWarp, MapSendsUnitCornersToTheQuadAndInvertUndoesIt) {
    const std::vector<std::vector<Point>> quads = {
        {{2, 3}, {12, 3}, {12, 8}, {2, 8}},            // affine: a rectangle
        {{0, 0}, {10, 2}, {14, 12}, {4, 10}},           // affine: a parallelogram
        {{3, 0}, {7, 0}, {10, 10}, {0, 10}},            // projective: a trapezoid
        {{-5, 1}, {20, -4}, {18, 30}, {-2, 12}},        // projective: a general quad
    };
    // The unit square's corners in the same order as the quad's: unit corner k must land on quad
    // corner k.
    const Point units[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (const auto& quad : quads) {
        const QuadWarp::Matrix m = QuadWarp::Map(quad);
        const auto inverse = QuadWarp::Invert(m);
        ASSERT_TRUE(inverse.has_value());
        for (int k = 0; k < 4; ++k) {
            // The matrix is row-major; its bottom row gives the projective divisor, which is 1 for
            // an affine map.
            const double q = m[6] * units[k].X + m[7] * units[k].Y + m[8];
            const double x = (m[0] * units[k].X + m[1] * units[k].Y + m[2]) / q;
            const double y = (m[3] * units[k].X + m[4] * units[k].Y + m[5]) / q;
            EXPECT_NEAR(x, quad[k].X, 1e-9);
            EXPECT_NEAR(y, quad[k].Y, 1e-9);
            const QuadWarp::Matrix& n = *inverse;
            const double r = n[6] * x + n[7] * y + n[8];
            EXPECT_NEAR((n[0] * x + n[1] * y + n[2]) / r, units[k].X, 1e-9);
            EXPECT_NEAR((n[3] * x + n[4] * y + n[5]) / r, units[k].Y, 1e-9);
        }
    }
    // The second row is twice the first, so the determinant is 0 and there is no inverse.
    EXPECT_FALSE(QuadWarp::Invert({1, 2, 3, 2, 4, 6, 0, 0, 1}).has_value());
    const QuadWarp::Matrix identity{1, 0, 0, 0, 1, 0, 0, 0, 1};
    // Given only three points, Map returns the identity matrix.
    EXPECT_EQ(QuadWarp::Map(std::vector<Point>{{0, 0}, {1, 0}, {1, 1}}), identity);
}

TEST(QuadWarp, AreaIsSignedByWinding) {
    const std::vector<Point> clockwise{{0, 0}, {10, 0}, {10, 5}, {0, 5}};
    const std::vector<Point> counter{{0, 0}, {0, 5}, {10, 5}, {10, 0}};
    // A shoelace area. The order (0, 0), (10, 0), (10, 5), (0, 5) sums to 0 + 50 + 50 + 0 = 100,
    // which halves to 50; reversing the order flips the sign.
    EXPECT_DOUBLE_EQ(QuadWarp::Area(clockwise), 50);
    EXPECT_DOUBLE_EQ(QuadWarp::Area(counter), -50);
}

TEST(QuadWarp, CornersOfAndImageCorners) {
    // Corner order is top-left, top-right, bottom-right, bottom-left.
    const auto c = QuadWarp::CornersOf(Box(10, 20, 4, 2));
    const QuadWarp::Corners expected{Point{10, 20}, Point{14, 20}, Point{14, 22}, Point{10, 22}};
    EXPECT_EQ(c, expected);
    // Flipping X swaps left and right, flipping Y swaps top and bottom, and both together turn the
    // order by half a turn.
    const QuadWarp::Corners mirroredX{c[1], c[0], c[3], c[2]};
    const QuadWarp::Corners mirroredY{c[3], c[2], c[1], c[0]};
    const QuadWarp::Corners mirroredBoth{c[2], c[3], c[0], c[1]};
    EXPECT_EQ(QuadWarp::ImageCorners(c, false, false), c);
    EXPECT_EQ(QuadWarp::ImageCorners(c, true, false), mirroredX);
    EXPECT_EQ(QuadWarp::ImageCorners(c, false, true), mirroredY);
    EXPECT_EQ(QuadWarp::ImageCorners(c, true, true), mirroredBoth);
}

TEST(QuadWarp, ResampleOntoItsOwnWholePixelBoxReproducesThePixels) {
    LiveBufferCheck check;
    PixelBufferRef source = PatternImage(7, 5, 3, -1);
    const auto corners = QuadWarp::CornersOf(Box(-3, 2, 7, 5));
    // Both the serial and the parallel path must give the same exact bytes.
    for (bool parallel : {false, true}) {
        auto r = QuadWarp::Resample(source.Get(), corners, nullptr, std::nullopt, true, parallel);
        ASSERT_TRUE(r.has_value());
        PixelBufferRef pixels = std::move(r->Pixels);
        // The result holds the only reference to its buffer, so moving it into a PixelBufferRef is
        // what frees it.
        EXPECT_EQ(pixels->ReferenceCount(), 1);
        EXPECT_EQ(r->Placement, Box(-3, 2, 7, 5));
        EXPECT_EQ(PixelBytes(*pixels), PixelBytes(*source));
    }
}

// The resampler's inner sampling is a fast path of PixelSampling::Bilinear; it must give the reference's
// bytes for every pixel, inside the source and along its edges, for affine and projective maps.
TEST(QuadWarp, ResampleMatchesTheReferenceSampler) {
    LiveBufferCheck check;
    PixelBufferRef source = PatternImage(37, 23, 9, -1);
    const std::vector<std::vector<Point>> quads = {
        {{0.3, 0.7}, {80.1, 0.2}, {80.6, 51.9}, {0.1, 50.3}},   // nearly axis-aligned, enlarged
        {{10, 0}, {60, 20}, {40, 70}, {-10, 50}},               // rotated parallelogram
        {{5, 5}, {30, 2}, {41, 33}, {-3, 28}},                  // projective
        {{2.5, 1.25}, {14.75, 3}, {12, 9.5}, {1, 8}},           // shrunk, not reduced
    };
    for (const auto& quad : quads) {
        auto r = QuadWarp::Resample(source.Get(), quad, nullptr, std::nullopt, false, true);
        ASSERT_TRUE(r.has_value());
        PixelBufferRef pixels = std::move(r->Pixels);
        // The inverse sends a document point to unit-square coordinates (u, v); output pixel (i,
        // j) is sampled at its centre, box corner plus 0.5.
        const auto m = *QuadWarp::Invert(QuadWarp::Map(quad));
        // When the inverse's bottom row starts with two zeros, the reference skips the divide.
        const bool affine = std::fabs(m[6]) < 1e-12 && std::fabs(m[7]) < 1e-12;
        const PixelRect box = Rect::Around(quad).Enclosing();
        int sampled = 0;
        for (int j = 0; j < box.Height; ++j)
            for (int i = 0; i < box.Width; ++i) {
                const double x = (box.X + i) + 0.5, y = (box.Y + j) + 0.5;
                double u = m[0] * x + m[1] * y + m[2], v = m[3] * x + m[4] * y + m[5];
                if (!affine) {
                    const double q = m[6] * x + m[7] * y + m[8];
                    u /= q;
                    v /= q;
                }
                uint8_t expected[4] = {0, 0, 0, 0};
                // Points outside the unit square expect transparent zeros; inside, u and v are
                // scaled by the 37 x 23 source size to give pixel coordinates.
                if (u >= 0 && u <= 1 && v >= 0 && v <= 1) {
                    PixelSampling::Bilinear(source->Data(), source->Stride(), 37, 23, u * 37, v * 23, expected);
                    ++sampled;
                }
                ASSERT_EQ(GetPixel(*pixels, i, j), (Rgba{expected[0], expected[1], expected[2], expected[3]}))
                    << i << ", " << j;
            }
        // Requiring more than 50 sampled pixels stops a mostly empty output from passing the test
        // too easily.
        EXPECT_GT(sampled, 50);
    }
}

TEST(QuadWarp, ResampleRefusesWhatItCannotMakeWithoutAllocating) {
    LiveBufferCheck check;
    PixelBufferRef source = Filled(4, 4, 255, 0, 0, 255);
    // The live-buffer count is taken here so the test can check that a refused quad allocated
    // nothing.
    const int32_t live = PixelBuffer::LiveCount();
    const std::vector<std::vector<Point>> refused = {
        {{0, 0}, {10, 10}, {10, 0}, {0, 10}},                // bow-tie
        {{0, 0}, {30001, 0}, {30001, 10}, {0, 10}},          // wider than 30,000
        {{0, 0}, {20000, 0}, {20000, 5001}, {0, 5001}},      // more than 100,000,000 pixels
    };
    for (const auto& quad : refused) {
        EXPECT_FALSE(QuadWarp::Resample(source.Get(), quad, nullptr, std::nullopt, true, true).has_value());
        EXPECT_EQ(PixelBuffer::LiveCount(), live);
    }
    // Exactly 30,000 wide and 1 tall lies at the width limit and is accepted. The refused quads
    // above went past the width limit, or past the pixel limit with 20,000 x 5,001 = 100,020,000.
    const std::vector<Point> exact{{0, 0}, {30000, 0}, {30000, 1}, {0, 1}};
    auto r = QuadWarp::Resample(source.Get(), exact, nullptr, std::nullopt, false, true);
    ASSERT_TRUE(r.has_value());
    r->Pixels->Release();
}

TEST(QuadWarp, ClipLimitsTheResultAndAnEmptyOverlapGivesOnePixelAtTheClip) {
    LiveBufferCheck check;
    PixelBufferRef source = Filled(10, 10, 0, 0, 200, 200);
    const auto corners = QuadWarp::CornersOf(Box(0, 0, 10, 10));
    // The clip {5, 5, 20, 20} overlaps the 10 x 10 result only in (5, 5)..(10, 10), giving a 5 x 5
    // placement.
    auto inside = QuadWarp::Resample(source.Get(), corners, nullptr, PixelRect{5, 5, 20, 20}, false, false);
    ASSERT_TRUE(inside.has_value());
    EXPECT_EQ(inside->Placement, Box(5, 5, 5, 5));
    EXPECT_EQ(GetPixel(*inside->Pixels, 4, 4), (Rgba{0, 0, 200, 200}));
    inside->Pixels->Release();

    // A clip that misses the quad still gives a result: one transparent pixel at the clip's origin
    // (40, 50).
    auto outside = QuadWarp::Resample(source.Get(), corners, nullptr, PixelRect{40, 50, 8, 8}, false, false);
    ASSERT_TRUE(outside.has_value());
    EXPECT_EQ(outside->Placement, Box(40, 50, 1, 1));
    EXPECT_EQ(GetPixel(*outside->Pixels, 0, 0), (Rgba{0, 0, 0, 0}));
    outside->Pixels->Release();
}

TEST(QuadWarp, ReducedResampleReadsTheHalvedSourceThroughEitherRoad) {
    LiveBufferCheck check;
    // A 400 x 400 image into a 50 x 50 square: scale 0.125, three halvings.
    PixelBufferRef source = PatternImage(400, 400, 11);
    const std::vector<Point> quad{{3, 4}, {53, 4}, {53, 54}, {3, 54}};

    // Three halvings take the 400 pixels to 200, then 100, then 50, matching the 50 x 50 quad.
    PixelBufferRef halved = DownsamplePyramid::Halve(source.Get());
    for (int k = 0; k < 2; ++k) halved = DownsamplePyramid::Halve(halved.Get());
    ASSERT_EQ(halved->Width(), 50);
    // The expected bytes come from resampling the already-halved image, which needs no further
    // reduction.
    auto expected = QuadWarp::Resample(halved.Get(), quad, nullptr, std::nullopt, false, false);
    ASSERT_TRUE(expected.has_value());
    PixelBufferRef expectedPixels = std::move(expected->Pixels);

    auto direct = QuadWarp::Resample(source.Get(), quad, nullptr, std::nullopt, false, false);
    PixelBufferRef directPixels = std::move(direct->Pixels);
    EXPECT_NE(PixelBytes(*directPixels), PixelBytes(*expectedPixels)) << "the fixture cannot tell the roads apart";

    {
        DownsamplePyramid pyramid;
        // Given a pyramid, the reduced resample must match those bytes and leave exactly one entry
        // stored in it.
        auto viaPyramid = QuadWarp::Resample(source.Get(), quad, &pyramid, std::nullopt, true, true);
        ASSERT_TRUE(viaPyramid.has_value());
        PixelBufferRef pixels = std::move(viaPyramid->Pixels);
        EXPECT_EQ(PixelBytes(*pixels), PixelBytes(*expectedPixels));
        EXPECT_EQ(pyramid.EntryCount(), 1u);
    }
    // Without a pyramid, the resampler makes its own halved copies; the result must not depend on
    // the thread count.
    for (int threads : {1, 3, 0}) {
        SetParallelism(threads);
        auto viaCopies = QuadWarp::Resample(source.Get(), quad, nullptr, std::nullopt, true, true);
        ASSERT_TRUE(viaCopies.has_value());
        PixelBufferRef pixels = std::move(viaCopies->Pixels);
        EXPECT_EQ(PixelBytes(*pixels), PixelBytes(*expectedPixels)) << threads << " threads";
    }
    // The setting is left at 0 so that later tests do not run with the 1 or 3 threads set in the
    // loop.
    SetParallelism(0);
}

TEST(QuadWarp, HalvingStopsAtOnePixel) {
    LiveBufferCheck check;
    PixelBufferRef source = Filled(2, 2, 40, 40, 40, 255);
    // A 2 x 2 image onto a tiny quad would ask for many halvings; one is all a 2 x 2 image allows.
    const std::vector<Point> quad{{0, 0}, {0.1, 0}, {0.1, 0.1}, {0, 0.1}};
    auto r = QuadWarp::Resample(source.Get(), quad, nullptr, std::nullopt, true, false);
    ASSERT_TRUE(r.has_value());
    // The 0.1-pixel quad's whole-pixel bounds are a single pixel at (0, 0), and resampling still
    // succeeds.
    EXPECT_EQ(r->Placement, Box(0, 0, 1, 1));
    r->Pixels->Release();
}

TEST(QuadWarp, ResampleMakesADeferredSourceWhole) {
    LiveBufferCheck check;
    PixelBufferRef base = Filled(4, 4, 10, 10, 10, 255);
    PixelBufferRef tile = Filled(2, 2, 200, 0, 0, 255);
    const RasterPatch patch{{2, 2, 2, 2}, tile.Get()};
    // A deferred buffer: the base with a 2 x 2 patch over pixels (2, 2)..(3, 3).
    PixelBufferRef deferred = PixelBuffer::Layered(base.Get(), std::span(&patch, 1));
    ASSERT_TRUE(deferred->IsDeferred());
    auto r = QuadWarp::Resample(deferred.Get(), QuadWarp::CornersOf(Box(0, 0, 4, 4)), nullptr, std::nullopt, true, true);
    ASSERT_TRUE(r.has_value());
    PixelBufferRef pixels = std::move(r->Pixels);
    // Pixel (0, 0) comes from the base and (3, 3) from the patch, so the resample reads the
    // combined image.
    EXPECT_EQ(GetPixel(*pixels, 0, 0), (Rgba{10, 10, 10, 255}));
    EXPECT_EQ(GetPixel(*pixels, 3, 3), (Rgba{200, 0, 0, 255}));
}

TEST(QuadWarp, OpaqueTurnsCoverageIntoGrey) {
    struct Case {
        Rgba in;
        std::optional<uint8_t> fill;
        uint8_t grey;
    } cases[] = {
        {{0, 0, 0, 0}, 255, 255},      // transparent over white
        {{90, 90, 90, 255}, 255, 90},  // opaque keeps its red
        {{64, 0, 0, 128}, 255, 191},   // 64 + 127 * 255 / 255
        {{64, 0, 0, 128}, 0, 64},
        {{64, 0, 0, 128}, std::nullopt, 127},
        {{0, 0, 0, 0}, std::nullopt, 0},
        {{200, 0, 0, 100}, std::nullopt, 255},  // clamped
    };
    // One pixel is rewritten for each case, because Opaque changes the buffer in place.
    PixelBufferRef buffer = PixelBuffer::Allocate(1, 1);
    for (const Case& c : cases) {
        SetPixel(*buffer, 0, 0, c.in.R, c.in.G, c.in.B, c.in.A);
        QuadWarp::Opaque(buffer.Get(), c.fill);
        EXPECT_EQ(GetPixel(*buffer, 0, 0), (Rgba{c.grey, c.grey, c.grey, 255})) << c.in.ToString();
    }
}

TEST(QuadWarp, DistortToItsOwnCornersKeepsAnAxisAlignedLayerExactly) {
    LiveBufferCheck check;
    PixelBufferRef image = PatternImage(6, 4, 5, -1);
    ImageLayer layer;
    layer.Name = "A";
    layer.Transform = Box(12, -7, 6, 4);
    layer.Image = image.Get();
    layer.Shape = LayerShapeStyle{};
    // For an unrotated layer on whole pixels, its own corners reproduce the same transform and the
    // same bytes, and the id and name are kept.
    auto distorted = QuadWarp::Distort(layer, QuadWarp::CornersOf(layer.Transform));
    ASSERT_TRUE(distorted.has_value());
    EXPECT_EQ(distorted->Transform, layer.Transform);
    EXPECT_EQ(PixelBytes(*distorted->Image), PixelBytes(*image));
    EXPECT_FALSE(distorted->Shape.has_value()) << "a shape layer becomes a pixel layer";
    EXPECT_EQ(distorted->Id, layer.Id);
    EXPECT_EQ(distorted->Name, "A");
    ReleaseLayerBuffers(*distorted);
}

TEST(QuadWarp, DistortBakesRotationAndKeepsMirroring) {
    LiveBufferCheck check;
    // A rotated layer: the result stands unrotated at the whole-pixel bounds, transparent outside the image.
    PixelBufferRef image = Filled(20, 10, 0, 120, 0, 255);
    ImageLayer rotated;
    rotated.Transform = Box(0, 0, 20, 10, 30);
    rotated.Image = image.Get();
    auto r = QuadWarp::Distort(rotated, QuadWarp::CornersOf(rotated.Transform));
    ASSERT_TRUE(r.has_value());
    const PixelRect bounds = LayerGeometry::Bounds(rotated.Transform);
    // The result is placed unrotated at the rotated layer's whole-pixel bounds. Corner (0, 0) lies
    // outside the turned image, so it is transparent.
    EXPECT_EQ(r->Transform, Box(bounds.X, bounds.Y, bounds.Width, bounds.Height));
    EXPECT_EQ(GetPixel(*r->Image, 0, 0).A, 0);
    EXPECT_EQ(GetPixel(*r->Image, bounds.Width / 2, bounds.Height / 2), (Rgba{0, 120, 0, 255}));
    ReleaseLayerBuffers(*r);

    // A mirrored layer shows its image right to left; distorted to its own box it must look the same.
    PixelBufferRef strip = PixelBuffer::Allocate(3, 2);
    for (int y = 0; y < 2; ++y) {
        SetPixel(*strip, 0, y, 255, 0, 0, 255);
        SetPixel(*strip, 1, y, 0, 255, 0, 255);
        SetPixel(*strip, 2, y, 0, 0, 255, 255);
    }
    ImageLayer mirrored;
    // Both flips are set, so image column 0 shows at the right and row 0 at the bottom.
    mirrored.Transform = Box(0, 0, 3, 2, 0, true, true);
    mirrored.Image = strip.Get();
    auto m = QuadWarp::Distort(mirrored, QuadWarp::CornersOf(mirrored.Transform));
    ASSERT_TRUE(m.has_value());
    // The flips are baked into the pixels: result pixel (0, 1) holds image column 2, which is
    // blue, and (2, 0) holds column 0, which is red.
    EXPECT_FALSE(m->Transform.FlipX || m->Transform.FlipY);
    EXPECT_EQ(GetPixel(*m->Image, 0, 1), (Rgba{0, 0, 255, 255}));
    EXPECT_EQ(GetPixel(*m->Image, 2, 0), (Rgba{255, 0, 0, 255}));
    ReleaseLayerBuffers(*m);
}

TEST(QuadWarp, DistortRefusesWhatItCannotMake) {
    LiveBufferCheck check;
    PixelBufferRef image = Filled(4, 4, 1, 1, 1, 255);
    ImageLayer layer;
    layer.Transform = Box(0, 0, 4, 4);
    layer.Image = image.Get();
    const std::vector<Point> wide{{0, 0}, {30001, 0}, {30001, 4}, {0, 4}};
    // Distort refuses a quad wider than 30,000, a bow-tie, or a layer with no image, and returns
    // none for each.
    EXPECT_FALSE(QuadWarp::Distort(layer, wide).has_value());
    const std::vector<Point> bowTie{{0, 0}, {4, 4}, {4, 0}, {0, 4}};
    EXPECT_FALSE(QuadWarp::Distort(layer, bowTie).has_value());
    EXPECT_FALSE(QuadWarp::Distort(layer.WithImage(nullptr), QuadWarp::CornersOf(layer.Transform)).has_value());
}

TEST(QuadWarp, DistortCarriesMasks) {
    LiveBufferCheck check;
    PixelBufferRef image = Filled(4, 4, 50, 50, 50, 255);
    PixelBufferRef coverage = Filled(4, 4, 128, 128, 128, 255);
    PixelBufferRef solid = Filled(1, 1, 0, 0, 0, 255);
    ImageLayer layer;
    layer.Transform = Box(0, 0, 4, 4);
    layer.Image = image.Get();
    // Moved right by 10 and stretched to twice the width.
    const std::vector<Point> corners{{10, 0}, {18, 0}, {18, 4}, {10, 4}};
    const LayerMask mask{coverage.Get(), true, std::nullopt, true};

    {  // linked, following the layer: resampled with it, opaque, still without a placement
        auto r = QuadWarp::Distort(layer.WithMask(mask), corners);
        ASSERT_TRUE(r.has_value());
        ASSERT_TRUE(r->Mask.has_value());
        EXPECT_FALSE(r->Mask->Placement.has_value());
        EXPECT_NE(r->Mask->Coverage, coverage.Get());
        // Doubling the width resamples the linked mask from 4 to 8 pixels; its grey level is kept
        // and it stays opaque.
        EXPECT_EQ(r->Mask->Coverage->Width(), 8);
        EXPECT_EQ(GetPixel(*r->Mask->Coverage, 3, 2), (Rgba{128, 128, 128, 255}));
        ReleaseLayerBuffers(*r);
    }
    {  // linked with a placement of its own (the left half of the layer): carried with the layer
        auto r = QuadWarp::Distort(layer.WithMask(mask.WithPlacement(Box(0, 0, 2, 4))), corners);
        ASSERT_TRUE(r.has_value());
        ASSERT_TRUE(r->Mask->Placement.has_value());
        // The mask's own placement (0, 0, 2, 4) is carried through the same map: x goes to 10 + 0
        // x 2 and the width to 2 x 2, giving (10, 0, 4, 4).
        EXPECT_EQ(*r->Mask->Placement, Box(10, 0, 4, 4));
        ReleaseLayerBuffers(*r);
    }
    {  // not linked: stays where it was in the document
        auto r = QuadWarp::Distort(layer.WithMask(mask.WithIsLinked(false)), corners);
        ASSERT_TRUE(r.has_value());
        // An unlinked mask keeps its buffer and receives the layer's old transform as its
        // placement, so it stays put in the document; only the new image needs releasing.
        EXPECT_EQ(r->Mask->Coverage, coverage.Get());
        EXPECT_EQ(r->Mask->Placement, std::optional<LayerTransform>(layer.Transform));
        EXPECT_FALSE(r->Mask->IsLinked);
        r->Image->Release();
    }
    {  // a solid mask is left untouched
        const LayerMask solidMask{solid.Get(), true, std::nullopt, true};
        // A 1 x 1 mask comes back equal to the one passed in.
        auto r = QuadWarp::Distort(layer.WithMask(solidMask), corners);
        ASSERT_TRUE(r.has_value());
        EXPECT_EQ(r->Mask, std::optional<LayerMask>(solidMask));
        r->Image->Release();
    }
}

TEST(QuadWarp, CarryFollowsTheDistortion) {
    const LayerTransform t = Box(0, 0, 10, 10);
    const std::vector<Point> corners{{100, 100}, {120, 100}, {130, 140}, {90, 140}};
    const Point points[4] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    for (int k = 0; k < 4; ++k) {
        // Carry sends each corner of the layer's box to the quad corner with the same index.
        const Point p = QuadWarp::Carry(corners, t, points[k]);
        EXPECT_NEAR(p.X, corners[k].X, 1e-9);
        EXPECT_NEAR(p.Y, corners[k].Y, 1e-9);
    }
    // A mirrored layer's box corners go to the same corners as an unmirrored one's.
    const Point p = QuadWarp::Carry(corners, t.WithFlipX(true), {10, 0});
    EXPECT_NEAR(p.X, 120, 1e-9);
    EXPECT_NEAR(p.Y, 100, 1e-9);
}

TEST(DistortPreview, PreviewScaleLimitsTheVisiblePart) {
    const std::vector<Point> small{{0, 0}, {512, 0}, {512, 512}, {0, 512}};
    // A quad that fits the budget keeps scale 1; here 512 x 512 is 262,144 pixels.
    EXPECT_EQ(DistortPreview::PreviewScale(small, 2000, 2000), 1);
    const std::vector<Point> big{{-500, -500}, {3000, -500}, {3000, 3000}, {-500, 3000}};
    // Only the 1024 x 1024 view counts: sqrt(262144 / 1048576) = 0.5.
    EXPECT_DOUBLE_EQ(DistortPreview::PreviewScale(big, 1024, 1024), 0.5);
    const std::vector<Point> away{{5000, 5000}, {5100, 5000}, {5100, 5100}, {5000, 5100}};
    // A quad wholly outside the view has no visible part, so its scale stays at 1.
    EXPECT_EQ(DistortPreview::PreviewScale(away, 800, 600), 1);
}

TEST(DistortPreview, FramesAreReusedReplacedAndReleased) {
    LiveBufferCheck check;
    PixelBufferRef image = Filled(8, 8, 0, 0, 90, 255);
    PixelBufferRef coverage = Filled(8, 8, 0, 0, 0, 0);
    ImageLayer layer;
    layer.Transform = Box(0, 0, 8, 8);
    layer.Image = image.Get();
    layer.Mask = LayerMask{coverage.Get(), true, std::nullopt, true};
    const CanvasProjection projection{2, {10, 10}};
    const int32_t live = PixelBuffer::LiveCount();
    {
        DistortPreview preview(layer);
        const std::vector<Point> corners{{0, 0}, {8, 0}, {8, 8}, {0, 8}};
        auto first = preview.Frame(corners, projection, 100, 80);
        ASSERT_TRUE(first.has_value());
        EXPECT_EQ(first->LayerId, layer.Id);
        ASSERT_TRUE(first->Placement.has_value());
        // The frame keeps the layer's document placement of 8 x 8, but with Nearest sampling.
        EXPECT_EQ(*first->Placement, (LayerTransform{{0, 0}, {8, 8}, 0, false, false, LayerSampling::Nearest}));
        auto source = std::dynamic_pointer_cast<BufferSource>(first->Source);
        ASSERT_TRUE(source && source->Cacheable());
        // The source is 16 pixels wide, twice the layer's 8 under this projection.
        EXPECT_EQ(source->Width(), 16);
        ASSERT_TRUE(first->Mask);
        EXPECT_EQ(GetPixel(*first->Mask, 0, 0), (Rgba{0, 0, 0, 255}));
        // The image and the mask each hold one new buffer, hence two more than before.
        EXPECT_EQ(PixelBuffer::LiveCount(), live + 2);

        // Unchanged corners, projection and view size give back the same frame.
        EXPECT_EQ(preview.Frame(corners, projection, 100, 80), first) << "unchanged input reuses the frame";
        const std::vector<Point> moved{{1, 0}, {9, 0}, {9, 8}, {1, 8}};
        auto second = preview.Frame(moved, projection, 100, 80);
        ASSERT_TRUE(second.has_value());
        EXPECT_NE(second->Source, first->Source);
        EXPECT_EQ(PixelBuffer::LiveCount(), live + 2) << "the previous buffers are released";

        // A quad entirely outside the view still gives a frame: one pixel at the view's origin.
        const std::vector<Point> away{{500, 500}, {508, 500}, {508, 508}, {500, 508}};
        auto outside = preview.Frame(away, projection, 100, 80);
        ASSERT_TRUE(outside.has_value());
        EXPECT_EQ(outside->Source->Width(), 1);
        EXPECT_EQ(outside->Source->Height(), 1);

        // Corners that cannot be resampled give none and keep the last frame remembered.
        const std::vector<Point> bowTie{{0, 0}, {8, 8}, {8, 0}, {0, 8}};
        // A bow-tie gives no frame, but the previous frame stays stored and is returned again for
        // the same input.
        EXPECT_FALSE(preview.Frame(bowTie, projection, 100, 80).has_value());
        EXPECT_EQ(preview.Frame(away, projection, 100, 80), outside);
        preview.Dispose();
        EXPECT_EQ(PixelBuffer::LiveCount(), live);
    }
    {
        // Large views are previewed at a reduced scale.
        DistortPreview preview(layer);
        const std::vector<Point> corners{{0, 0}, {2048, 0}, {2048, 2048}, {0, 2048}};
        auto frame = preview.Frame(corners, CanvasProjection::Identity(), 2048, 2048);
        ASSERT_TRUE(frame.has_value());
        // A 2048 x 2048 view exceeds the budget, so the source is made at a quarter scale, 512
        // pixels wide, while the placement keeps the full document size.
        EXPECT_EQ(frame->Source->Width(), 512);
        EXPECT_EQ(frame->Placement->Size, (Size{2048, 2048}));
    }
    EXPECT_EQ(PixelBuffer::LiveCount(), live) << "destruction releases the preview buffers";
    ImageLayer empty;
    DistortPreview none(empty);
    // A layer with no image gives no frame.
    EXPECT_FALSE(none.Frame(std::vector<Point>{{0, 0}, {8, 0}, {8, 8}, {0, 8}}, projection, 10, 10).has_value());
}

}  // namespace
}  // namespace ormolite
