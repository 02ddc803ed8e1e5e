/*
 * Tests WarpMesh, a surface over a 4 x 4 grid of sixteen control points stored row by row, and
 * WarpPreview, which draws meshes for the canvas. The tests build flat and text-warp preset meshes
 * from layer placements, move and drag points, and map surface points back with Find. They then
 * warp whole layers through Warp and Draw and check trimming, masks, clipping, size limits, and
 * identical bytes at any thread count. The tests release the buffers the warps create, and the
 * preview test counts live buffers to see each frame let the previous one go.
 */
#include "core/edit/WarpMesh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "core/base/Errors.h"
#include "core/base/ParallelFor.h"
#include "core/base/PixelSource.h"
#include "core/edit/LayerFilters.h"
#include "core/text/TextWarping.h"
#include "tests/PixelPatterns.h"
#include "tests/TestSupport.h"

namespace ormolite {
namespace {

using testing::ExpectThrow;
using testing::Filled;
using testing::GetPixel;
using testing::LiveBufferCheck;
using testing::PatternImage;
using testing::PixelBytes;
using testing::SetPixel;

// Defaults to an unrotated, unflipped box with High sampling.
LayerTransform Box(double x, double y, double w, double h, double rotation = 0, bool flipX = false, bool flipY = false) {
    return LayerTransform{{x, y}, {w, h}, rotation, flipX, flipY, LayerSampling::High};
}

// The layer stores the caller's raw buffer pointer; the caller keeps the reference that owns it.
ImageLayer LayerOf(const PixelBufferPtr& image, const LayerTransform& transform) {
    ImageLayer layer;
    layer.Name = "warped";
    layer.Image = image;
    layer.Transform = transform;
    return layer;
}

// Releases what a test made through ImageLayer records (which never own their buffers themselves).
void ReleaseLayerBuffers(const ImageLayer& layer) {
    if (layer.Image) layer.Image->Release();
    if (layer.Mask && layer.Mask->Coverage) layer.Mask->Coverage->Release();
}

// A pattern with a transparent frame, so a warp has something to trim.
PixelBufferRef FramedPattern(int w, int h, int frame, uint32_t seed) {
    // Every pixel within frame of an edge becomes transparent black. A 61 x 37 image with a frame
    // of 3 therefore keeps a 55 x 31 visible core.
    PixelBufferRef image = PatternImage(w, h, seed, -1);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (x < frame || y < frame || x >= w - frame || y >= h - frame) SetPixel(*image, x, y, 0, 0, 0, 0);
    return image;
}

TEST(WarpMesh, FlatGridSurfaceAndRecord) {
    // A 300 x 150 box is spaced by thirds, giving columns at 0, 100, 200 and 300 and rows at 0,
    // 50, 100 and 150. Point index is 4 r + c.
    const WarpMesh flat = WarpMesh::Flat(Box(0, 0, 300, 150));
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            EXPECT_DOUBLE_EQ(flat.Points()[size_t(4 * r + c)].X, 100.0 * c);
            EXPECT_DOUBLE_EQ(flat.Points()[size_t(4 * r + c)].Y, 50.0 * r);
        }
    }
    EXPECT_EQ(flat.At(0.5, 0.5), (Point{150, 75}));
    // A rotated box: the grid turns with it, and the surface's centre is the box's centre.
    const LayerTransform turned = Box(10, 20, 300, 150, 30);
    // The grid turns with the box. Index 15, the last row's last column, is the box's PointAt({1,
    // 1}).
    const WarpMesh t = WarpMesh::Flat(turned);
    EXPECT_NEAR(t.At(0.5, 0.5).X, turned.Center().X, 1e-9);
    EXPECT_NEAR(t.At(0.5, 0.5).Y, turned.Center().Y, 1e-9);
    EXPECT_EQ(t.Points()[15], turned.PointAt({1, 1}));

    // Fifteen, seventeen and zero points are each refused, since exactly sixteen are required.
    for (const size_t count : {size_t(15), size_t(17), size_t(0)}) {
        const std::vector<Point> points(count);
        const ArgumentError error = ExpectThrow<ArgumentError>([&] { WarpMesh mesh(points); });
        EXPECT_NE(std::string(error.what()).find("sixteen points"), std::string::npos);
        EXPECT_EQ(error.ParamName(), "points");
    }
    // Equality is by the list's identity: a copy of the same points is another mesh.
    const WarpMesh copy(flat.Points());
    EXPECT_EQ(flat, flat);
    EXPECT_NE(flat, copy);
    // ToString names only the type of the points, not their values.
    EXPECT_EQ(flat.ToString(), "WarpMesh { Points = Point[] }");
    for (int k = 0; k < 16; ++k) EXPECT_EQ(WarpMesh::IsCorner(k), k == 0 || k == 3 || k == 12 || k == 15) << k;
    const auto w = WarpMesh::Weights(0.25);
    // The four weights at a parameter sum to 1.
    EXPECT_DOUBLE_EQ(w[0] + w[1] + w[2] + w[3], 1);
    EXPECT_DOUBLE_EQ(WarpMesh::Weight(7, 0.5), 0.125);
}

TEST(WarpMesh, PresetsAreTheTextWarpOfTheFlatGrid) {
    const LayerTransform box = Box(40, 30, 300, 150, 20);
    const WarpMesh flat = WarpMesh::Flat(box);
    // With style None the bend and the other numbers are ignored, so every bend gives the flat
    // grid.
    for (const double bend : {-100.0, 0.0, 50.0, 100.0})
        for (size_t k = 0; k < 16; ++k)
            EXPECT_EQ(WarpMesh::Preset(box, TextWarp{TextWarpStyle::None, bend, 30, -20}).Points()[k], flat.Points()[k]);

    // Every style: the sixteen points are the style's mapping of the flat grid in box pixels, placed
    // through the box; the surface passes through the mapped corners.
    const TextWarpStyle styles[] = {TextWarpStyle::Arc,        TextWarpStyle::ArcLower, TextWarpStyle::ArcUpper,
                                    TextWarpStyle::Arch,       TextWarpStyle::Bulge,    TextWarpStyle::ShellLower,
                                    TextWarpStyle::ShellUpper, TextWarpStyle::Flag,     TextWarpStyle::Wave,
                                    TextWarpStyle::Fish,       TextWarpStyle::Rise,     TextWarpStyle::Fisheye,
                                    TextWarpStyle::Inflate,    TextWarpStyle::Squeeze,  TextWarpStyle::Twist};
    for (const TextWarpStyle style : styles) {
        const TextWarp warp{style, 60, 10, -15};
        const WarpMesh mesh = WarpMesh::Preset(box, warp);
        int moved = 0;
        for (int r = 0; r < 4; ++r) {
            for (int c = 0; c < 4; ++c) {
                // Each flat node (c × 100, r × 50) is mapped in the unrotated 300 x 150 box. It is
                // then divided by the box size into unit coordinates and placed with PointAt,
                // which adds the 20-degree turn and the offset.
                const Point local = TextWarping::Map({c * 100.0, r * 50.0}, {0, 0, 300, 150}, warp);
                const Point expected = box.PointAt({local.X / 300, local.Y / 150});
                const Point got = mesh.Points()[size_t(4 * r + c)];
                EXPECT_NEAR(got.X, expected.X, 1e-9) << ToString(style) << " " << r << "," << c;
                EXPECT_NEAR(got.Y, expected.Y, 1e-9) << ToString(style) << " " << r << "," << c;
                // Counts nodes moved more than 1e-6 from the flat grid. Every style must move at
                // least one at bend 60.
                if (std::hypot(got.X - flat.Points()[size_t(4 * r + c)].X, got.Y - flat.Points()[size_t(4 * r + c)].Y) > 1e-6)
                    ++moved;
            }
        }
        EXPECT_GT(moved, 0) << ToString(style) << " bends the grid";
        // At(1, 1) lands on point 15, so the surface passes through that corner control point.
        EXPECT_NEAR(mesh.At(1, 1).X, mesh.Points()[15].X, 1e-9);
        EXPECT_NEAR(mesh.At(1, 1).Y, mesh.Points()[15].Y, 1e-9);
    }
    // Worked by hand: a full bulge lifts the top row's inner points by 75 x (1 - 1/9).
    const WarpMesh bulge = WarpMesh::Preset(Box(0, 0, 300, 150), TextWarp{TextWarpStyle::Bulge, 100, 0, 0});
    // Corner 0 stays at the origin, and point 1 keeps its x of 100 while only its y rises.
    EXPECT_EQ(bulge.Points()[0], (Point{0, 0}));
    EXPECT_NEAR(bulge.Points()[1].X, 100, 1e-9);
    EXPECT_NEAR(bulge.Points()[1].Y, -75.0 * 8 / 9, 1e-9);
}

TEST(WarpMesh, MovingAndDraggingPoints) {
    const WarpMesh flat = WarpMesh::Flat(Box(0, 0, 300, 150));
    struct Case {
        int index;
        std::vector<int> moved;
    } cases[] = {{15, {15, 14, 11}}, {0, {0, 1, 4}}, {3, {3, 2, 7}}, {12, {12, 13, 8}}, {5, {5}}, {9, {9}}};
    for (const Case& c : cases) {
        const WarpMesh m = flat.Moved(c.index, 10, 0);
        for (int k = 0; k < 16; ++k) {
            const bool expected = std::find(c.moved.begin(), c.moved.end(), k) != c.moved.end();
            EXPECT_EQ(m.Points()[size_t(k)].X - flat.Points()[size_t(k)].X, expected ? 10 : 0) << c.index << " " << k;
            EXPECT_EQ(m.Points()[size_t(k)].Y, flat.Points()[size_t(k)].Y);
        }
    }
    // Equality is by list identity, so an out-of-range index must return a mesh sharing the
    // original list rather than a copy.
    EXPECT_EQ(flat.Moved(16, 1, 1), flat);
    EXPECT_EQ(flat.Moved(-1, 1, 1), flat);

    // At a corner every other weight is 0: only that point moves, and the surface there by exactly (5, 5).
    const WarpMesh d = flat.Dragged(0, 0, 5, 5);
    for (int k = 1; k < 16; ++k) EXPECT_EQ(d.Points()[size_t(k)], flat.Points()[size_t(k)]) << k;
    EXPECT_EQ(d.At(0, 0), (Point{5, 5}));
    // Inside, the surface point moves by the drag (up to rounding).
    const WarpMesh inner = flat.Dragged(0.3, 0.6, -7, 4);
    const Point before = flat.At(0.3, 0.6), after = inner.At(0.3, 0.6);
    EXPECT_NEAR(after.X - before.X, -7, 1e-9);
    EXPECT_NEAR(after.Y - before.Y, 4, 1e-9);
    // A NaN parameter likewise returns the original list.
    EXPECT_EQ(flat.Dragged(std::nan(""), 0.5, 1, 1), flat);
}

TEST(WarpMesh, FindingSurfacePoints) {
    const WarpMesh flat = WarpMesh::Flat(Box(0, 0, 300, 150));
    // Find inverts At. (150, 75) is the centre (0.5, 0.5), and (75, 112.5) gives 75 / 300 and
    // 112.5 / 150, which is (0.25, 0.75).
    const std::optional<Point> centre = flat.Find({150, 75});
    ASSERT_TRUE(centre);
    EXPECT_NEAR(centre->X, 0.5, 1e-12);
    EXPECT_NEAR(centre->Y, 0.5, 1e-12);
    const std::optional<Point> quarter = flat.Find({75, 112.5});
    ASSERT_TRUE(quarter);
    EXPECT_NEAR(quarter->X, 0.25, 1e-12);
    EXPECT_NEAR(quarter->Y, 0.75, 1e-12);
    // Points left of x = 0 or below y = 150 lie off the surface, and a NaN coordinate finds
    // nothing.
    EXPECT_FALSE(flat.Find({-1, 10}));
    EXPECT_FALSE(flat.Find({150, 151}));
    EXPECT_FALSE(flat.Find({std::nan(""), 10}));
    // Inside writes all three outputs even when it fails; here they are left summing to 0.
    double a, b, c;
    EXPECT_FALSE(WarpMesh::Inside({0, 0}, {1, 1}, {2, 2}, {1, 1}, a, b, c)) << "a degenerate triangle holds nothing";
    EXPECT_EQ(a + b + c, 0);
}

TEST(WarpMesh, FlatWarpReproducesTheImageTrimmed) {
    LiveBufferCheck live;
    struct Case {
        const char* what;
        int w, h;
        bool flipX, flipY;
    } cases[] = {{"plain", 61, 37, false, false}, {"flipped across", 40, 30, true, false}, {"flipped both", 33, 47, true, true}};
    for (const Case& c : cases) {
        PixelBufferRef image = FramedPattern(c.w, c.h, 3, 7);
        const ImageLayer layer = LayerOf(image.Get(), Box(12, -5, c.w, c.h, 0, c.flipX, c.flipY));
        // A flat mesh of the layer's own placement only re-renders the image, and the 3-pixel
        // transparent frame is cut away. The placement moves in by 3 and shrinks by 6 each way, so
        // 61 x 37 at (12, -5) becomes 55 x 31 at (15, -2).
        std::optional<ImageLayer> warped = WarpMesh::Warp(layer, WarpMesh::Flat(layer.Transform));
        ASSERT_TRUE(warped) << c.what;
        // The result carries no flips, because they are baked into its pixels.
        EXPECT_EQ(warped->Transform, Box(12 + 3, -5 + 3, c.w - 6, c.h - 6)) << c.what;
        ASSERT_EQ(warped->Image->Width(), c.w - 6);
        ASSERT_EQ(warped->Image->Height(), c.h - 6);
        bool same = true;
        for (int y = 0; y < c.h - 6 && same; ++y) {
            for (int x = 0; x < c.w - 6 && same; ++x) {
                // What the document shows at that place: the image mirrored by the layer's flips.
                const int sx = c.flipX ? c.w - 1 - (x + 3) : x + 3, sy = c.flipY ? c.h - 1 - (y + 3) : y + 3;
                same = GetPixel(*warped->Image, x, y) == GetPixel(*image, sx, sy);
                EXPECT_TRUE(same) << c.what << " at " << x << "," << y;
            }
        }
        // The warped layer's image is held by a single reference, which the release below drops.
        EXPECT_EQ(warped->Image->ReferenceCount(), 1);
        ReleaseLayerBuffers(*warped);
    }
}

TEST(WarpMesh, GeometryThatCannotBeDrawnGivesNone) {
    LiveBufferCheck live;
    PixelBufferRef image = PatternImage(20, 10, 3);
    const ImageLayer layer = LayerOf(image.Get(), Box(0, 0, 20, 10));
    const double inf = std::numeric_limits<double>::infinity();
    const auto uniform = [](Point p) { return WarpMesh(std::vector<Point>(16, p)); };
    // Builds evenly spaced nodes from lo to hi on both axes, so the mesh covers a square (hi - lo)
    // a side.
    const auto spread = [](double lo, double hi) {
        std::vector<Point> p;
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c) p.push_back({lo + (hi - lo) * c / 3, lo + (hi - lo) * r / 3});
        return WarpMesh(p);
    };
    struct Case {
        const char* what;
        // spread(0, 10001) keeps each side under 30,000 but has 100,020,001 pixels in all.
        // spread(-3e9, 3e9) gives sides of 6e9, beyond 32-bit sizes.
        WarpMesh mesh;
    } cases[] = {
        {"every point equal: no extent, every triangle degenerate", uniform({5, 5})},
        {"a NaN point", WarpMesh::Flat(layer.Transform).Moved(5, std::nan(""), 0)},
        {"an infinite point", WarpMesh::Flat(layer.Transform).Moved(0, inf, 0)},
        {"past 30,000 a side", spread(0, 30001)},
        {"past 100,000,000 pixels", spread(0, 10001)},
        {"sides past 32 bits", spread(-3e9, 3e9)},
        {"1e300", spread(-1e300, 1e300)},
    };
    for (const Case& c : cases) EXPECT_FALSE(WarpMesh::Warp(layer, c.mesh)) << c.what;
    ImageLayer empty = layer;
    empty.Image = nullptr;
    // A layer with no image also gives none.
    EXPECT_FALSE(WarpMesh::Warp(empty, WarpMesh::Flat(layer.Transform)));

    // A clip bounds the box, so a mesh far larger than 32-bit sizes still draws its clipped part.
    std::optional<WarpMesh::DrawResult> clipped =
        WarpMesh::Draw(spread(-3e9, 3e9), image.Get(), nullptr, PixelRect{-50, 40, 100, 60}, 64);
    ASSERT_TRUE(clipped);
    EXPECT_EQ(clipped->Bounds, (PixelRect{-50, 40, 100, 60}));
    EXPECT_EQ(clipped->Pixels->Width(), 100);
    // The mesh spans 0 to 10, clear of the clip at (100, 100), so nothing is drawn.
    EXPECT_FALSE(WarpMesh::Draw(spread(0, 10), image.Get(), nullptr, PixelRect{100, 100, 5, 5}, 64)) << "clip misses";
    // Triangles of such a mesh reach far past 64 bits around the clip; only the clipped rows and columns
    // are visited.
    std::optional<WarpMesh::DrawResult> vast =
        WarpMesh::Draw(spread(-1e22, 1e22), image.Get(), nullptr, PixelRect{0, 0, 64, 64}, 64);
    ASSERT_TRUE(vast);
    EXPECT_EQ(vast->Bounds, (PixelRect{0, 0, 64, 64}));
}

TEST(WarpMesh, MasksFollowOrStayInPlace) {
    LiveBufferCheck live;
    PixelBufferRef image = PatternImage(40, 30, 5);
    PixelBufferRef coverage = Filled(40, 30, 200, 200, 200, 255);
    PixelBufferRef solid = Filled(1, 1, 0, 0, 0, 255);
    const LayerTransform t = Box(10, 10, 40, 30);
    // The mesh moves everything right by 25 pixels.
    const WarpMesh mesh = WarpMesh::Flat(Box(35, 10, 40, 30));
    const LayerTransform own = Box(0, 0, 80, 80);
    struct Case {
        const char* what;
        LayerMask mask;
        bool warped;
        // placement is what the warped mask's Placement must be. It is none when the mask follows
        // the layer or is solid, and its own box when it has one. It is the layer's old box t when
        // the mask is unlinked, so the mask stays where the layer was.
        std::optional<LayerTransform> placement;
    } cases[] = {
        {"linked, no own placement: warped along", LayerMask{coverage.Get(), true, std::nullopt, true}, true, std::nullopt},
        {"linked with its own placement: stays", LayerMask{coverage.Get(), true, own, true}, false, own},
        {"unlinked: pinned where the layer was", LayerMask{coverage.Get(), false, std::nullopt, false}, false, t},
        {"solid: untouched", LayerMask{solid.Get(), true, std::nullopt, true}, false, std::nullopt},
    };
    for (const Case& c : cases) {
        ImageLayer layer = LayerOf(image.Get(), t).WithMask(c.mask);
        std::optional<ImageLayer> warped = WarpMesh::Warp(layer, mesh);
        ASSERT_TRUE(warped) << c.what;
        // Whatever the mask does, the layer itself lands on the mesh box.
        EXPECT_EQ(warped->Transform, Box(35, 10, 40, 30)) << c.what;
        ASSERT_TRUE(warped->Mask);
        EXPECT_EQ(warped->Mask->Placement, c.placement) << c.what;
        EXPECT_EQ(warped->Mask->IsEnabled, c.mask.IsEnabled);
        EXPECT_EQ(warped->Mask->IsLinked, c.mask.IsLinked);
        // Only a warped mask gets a new coverage buffer, 40 wide with its grey kept at (20, 15).
        // That buffer is released together with the image.
        if (c.warped) {
            ASSERT_NE(warped->Mask->Coverage, coverage.Get());
            EXPECT_EQ(warped->Mask->Coverage->Width(), 40);
            EXPECT_EQ(GetPixel(*warped->Mask->Coverage, 20, 15), (Rgba{200, 200, 200, 255}));
            ReleaseLayerBuffers(*warped);
        } else {
            // The coverage here is unchanged and still belongs to the test, so only the warped
            // image is released.
            EXPECT_EQ(warped->Mask->Coverage, c.mask.Coverage);
            warped->Image->Release();
        }
    }
}

TEST(WarpMesh, AFailurePartWayReleasesWhatWasMade) {
    LiveBufferCheck live;
    PixelBufferRef image = PatternImage(40, 30, 5);
    // A released coverage fails when the mask is drawn, after the image has been drawn and trimmed.
    PixelBufferPtr gone = Filled(40, 30, 9, 9, 9, 255).Detach();
    gone->Release();
    const ImageLayer layer = LayerOf(image.Get(), Box(0, 0, 40, 30)).WithMask(LayerMask{gone, true, std::nullopt, true});
    // Moving point 0 by (-4, -4) makes the mesh differ from the layer's flat placement before the
    // mask is reached.
    EXPECT_THROW(WarpMesh::Warp(layer, WarpMesh::Flat(layer.Transform).Moved(0, -4, -4)), ObjectDisposedError);
    // A released source image throws the same error.
    PixelBufferPtr goneImage = PatternImage(8, 8, 1).Detach();
    goneImage->Release();
    EXPECT_THROW(WarpMesh::Warp(LayerOf(goneImage, Box(0, 0, 8, 8)), WarpMesh::Flat(Box(0, 0, 8, 8))), ObjectDisposedError);
}

TEST(WarpMesh, BandsGiveTheSameBytesAtAnyThreadCount) {
    LiveBufferCheck live;
    PixelBufferRef image = PatternImage(300, 200, 11, -1);
    const WarpMesh mesh = WarpMesh::Preset(Box(0, 0, 300, 200, 15), TextWarp{TextWarpStyle::Twist, 80, 0, 0});
    std::vector<uint8_t> reference;
    // Draws with 1 thread, then 3, then 0. The first result is the reference the later ones must
    // match byte for byte.
    for (const int threads : {1, 3, 0}) {
        SetParallelism(threads);
        std::optional<WarpMesh::DrawResult> r = WarpMesh::Draw(mesh, image.Get(), nullptr, std::nullopt, 96);
        ASSERT_TRUE(r);
        const std::vector<uint8_t> bytes = PixelBytes(*r->Pixels);
        if (reference.empty()) {
            reference = bytes;
        } else {
            EXPECT_TRUE(bytes == reference) << threads << " threads";
        }
    }
    // Sets parallelism back to 0 so the 3-thread setting does not carry into later tests.
    SetParallelism(0);

    // Every drawn pixel is the reference sampler's value at the barycentric source point of the last
    // triangle that holds its centre; check that on a small warp by brute force.
    PixelBufferRef small = PatternImage(23, 17, 2, -1);
    // Moves inner point 5 and corner 15, which also takes points 14 and 11 with it.
    const WarpMesh bent = WarpMesh::Flat(Box(3, 2, 23, 17)).Moved(5, 6, -4).Moved(15, 5, 3);
    std::optional<WarpMesh::DrawResult> r = WarpMesh::Draw(bent, small.Get(), nullptr, std::nullopt, 12);
    ASSERT_TRUE(r);
    // Tessellate with the same 12 cells a side gives the node positions that Draw used.
    const WarpMesh::Grid g = WarpMesh::Tessellate(bent, 12, nullptr);
    int mismatches = 0;
    for (int y = 0; y < r->Bounds.Height; ++y) {
        for (int x = 0; x < r->Bounds.Width; ++x) {
            // The pixel centre in document space, offset by 0.5 from the result's bounds.
            const Point p{r->Bounds.X + x + 0.5, r->Bounds.Y + y + 0.5};
            // Starts transparent, which is what Draw must leave where no triangle holds the
            // centre.
            uint8_t expected[4] = {0, 0, 0, 0};
            for (int i = 0; i < 12; ++i) {
                for (int j = 0; j < 12; ++j) {
                    // Cell (j, i) splits along its diagonal into (j, i), (j + 1, i), (j + 1, i +
                    // 1) and (j, i), (j + 1, i + 1), (j, i + 1). Later triangles overwrite
                    // expected, so the last one holding the centre wins.
                    const int tri[2][6] = {{j, i, j + 1, i, j + 1, i + 1}, {j, i, j + 1, i + 1, j, i + 1}};
                    for (const auto& t : tri) {
                        double a, b, c;
                        if (!WarpMesh::Inside(g.At(t[0], t[1]), g.At(t[2], t[3]), g.At(t[4], t[5]), p, a, b, c)) continue;
                        // The source point of node (j, i) is (j W / n, i H / n).
                        const double fx = a * (t[0] * 23.0 / 12) + b * (t[2] * 23.0 / 12) + c * (t[4] * 23.0 / 12);
                        const double fy = a * (t[1] * 17.0 / 12) + b * (t[3] * 17.0 / 12) + c * (t[5] * 17.0 / 12);
                        PixelSampling::Bilinear(small->Data(), small->Stride(), 23, 17, fx, fy, expected);
                    }
                }
            }
            const Rgba got = GetPixel(*r->Pixels, x, y);
            if (got != Rgba{expected[0], expected[1], expected[2], expected[3]}) ++mismatches;
        }
    }
    EXPECT_EQ(mismatches, 0);
}

TEST(WarpPreview, ScaleReuseAndRelease) {
    LiveBufferCheck live;
    // Points spanning 100 x 100 fit within an 800 x 600 view, so the preview draws at scale 1.
    EXPECT_EQ(WarpPreview::PreviewScale(std::vector<Point>{{0, 0}, {100, 100}}, 800, 600), 1);
    // 2000 x 2000 points in a 1000 x 1000 view: the visible part is the whole view.
    EXPECT_DOUBLE_EQ(WarpPreview::PreviewScale(std::vector<Point>{{-500, -500}, {1500, 1500}}, 1000, 1000),
                     std::sqrt(262144.0 / 1e6));

    PixelBufferRef image = PatternImage(64, 48, 4);
    PixelBufferRef solid = Filled(1, 1, 255, 255, 255, 255);
    const ImageLayer layer =
        LayerOf(image.Get(), Box(10, 20, 64, 48)).WithMask(LayerMask{solid.Get(), true, std::nullopt, true});
    // Counts the buffers alive before the preview, so the buffer each frame holds can be seen.
    const int32_t live0 = PixelBuffer::LiveCount();
    {
        WarpPreview preview(layer);
        const CanvasProjection projection{2, {5, -3}};
        const WarpMesh mesh = WarpMesh::Flat(layer.Transform).Moved(15, 8, 8);
        std::optional<LiveEdit> a = preview.Frame(mesh, projection, 400, 300);
        ASSERT_TRUE(a);
        EXPECT_EQ(a->LayerId, layer.Id);
        EXPECT_EQ(a->Mask, solid.Get()) << "a solid mask shows as it is";
        ASSERT_TRUE(a->Placement);
        // The preview placement samples nearest rather than using the layer's High sampling.
        EXPECT_EQ(a->Placement->Sampling, LayerSampling::Nearest);
        // The buffer covers the view-space bounds around the mesh; its placement maps it back.
        const auto* source = dynamic_cast<BufferSource*>(a->Source.get());
        ASSERT_TRUE(source && source->Cacheable());
        // With this projection's factor of 2, the placement is half the buffer's width.
        EXPECT_NEAR(a->Placement->Size.Width, source->Width() / 2.0, 1e-9);
        // One frame holds exactly one buffer.
        EXPECT_EQ(PixelBuffer::LiveCount(), live0 + 1);

        // The same mesh (another object with equal points), projection and view: the same frame.
        const WarpMesh same(mesh.Points());
        // Unlike WarpMesh equality, the preview compares the points themselves, so an equal copy
        // reuses the frame.
        EXPECT_EQ(preview.Frame(same, projection, 400, 300), a);
        // Anything else draws anew and lets the previous buffer go.
        std::optional<LiveEdit> b = preview.Frame(mesh, projection, 401, 300);
        ASSERT_TRUE(b);
        EXPECT_NE(b->Source, a->Source);
        // The count is still one above the start, so the first frame's buffer was let go.
        EXPECT_EQ(PixelBuffer::LiveCount(), live0 + 1);
        // A mesh that cannot be drawn keeps the last frame.
        EXPECT_FALSE(preview.Frame(WarpMesh(std::vector<Point>(16, Point{std::nan(""), 0})), projection, 400, 300));
        EXPECT_EQ(preview.Frame(mesh, projection, 401, 300), b);
        preview.Dispose();
        EXPECT_EQ(PixelBuffer::LiveCount(), live0);
        // A frame asked for after Dispose must leave no buffer behind once the preview is
        // destroyed.
        preview.Frame(mesh, projection, 400, 300);
    }
    EXPECT_EQ(PixelBuffer::LiveCount(), live0) << "destruction releases the preview";
}

}  // namespace
}  // namespace ormolite
