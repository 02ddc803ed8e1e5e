#include "core/edit/LiquifyField.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "core/base/Errors.h"
#include "core/base/ParallelFor.h"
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

constexpr Point NoDirection{0, 0};

LayerTransform Box(double x, double y, double w, double h) {
    return LayerTransform{{x, y}, {w, h}, 0, false, false, LayerSampling::High};
}

// The displacement of every node, to compare whole fields.
std::vector<float> Values(const LiquifyField& f) {
    std::vector<float> v;
    for (int32_t j = 0; j < f.GridHeight(); ++j) {
        for (int32_t i = 0; i < f.GridWidth(); ++i) {
            const LiquifyField::Sample s = f.Node(i, j);
            v.insert(v.end(), {s.Dx, s.Dy, s.Frozen});
        }
    }
    return v;
}

TEST(LiquifyField, GridFollowsTheImageSize) {
    struct Case {
        int32_t w, h, cell, gw, gh;
    } cases[] = {{1000, 1000, 1, 1001, 1001}, {4000, 3000, 4, 1001, 751}, {1, 1, 1, 2, 2}, {1001, 1000, 2, 502, 501},
                 {30000, 1, 1, 30001, 2}};
    for (const Case& c : cases) {
        const LiquifyField f(c.w, c.h);
        EXPECT_EQ(f.CellSize(), c.cell) << c.w << "x" << c.h;
        EXPECT_EQ(f.GridWidth(), c.gw) << c.w << "x" << c.h;
        EXPECT_EQ(f.GridHeight(), c.gh) << c.w << "x" << c.h;
        EXPECT_TRUE(f.IsIdentity());
        EXPECT_FALSE(f.CanUndo());
    }
    for (const auto& size : {std::pair{0, 10}, std::pair{10, -1}, std::pair{-5, -5}}) {
        const ArgumentOutOfRangeError e =
            ExpectThrow<ArgumentOutOfRangeError>([&] { LiquifyField f(size.first, size.second); });
        EXPECT_NE(std::string(e.what()).find("a layer of no size"), std::string::npos);
        EXPECT_EQ(e.ParamName(), "width");
    }
}

TEST(LiquifyField, DabsOfEachTool) {
    const Point centre{50, 50};
    // Forward at pressure 1: the node at the centre takes its pixels from one direction back, so the
    // content there has moved by the full direction; pressure above 1 acts as 1.
    for (const double pressure : {1.0, 7.0}) {
        LiquifyField f(100, 100);
        f.Dab(LiquifyTool::Forward, centre, 20, pressure, {6, -3}, false);
        EXPECT_EQ(f.Node(50, 50).Dx, -6.0f);
        EXPECT_EQ(f.Node(50, 50).Dy, 3.0f);
        EXPECT_EQ(f.Node(70, 50).Dx, 0.0f) << "the rim is untouched";
        EXPECT_FALSE(f.IsIdentity());
    }
    struct Case {
        const char* what;
        LiquifyTool tool;
        Point direction;
        bool reverse;
        // The sign of the displacement at node (55, 50), right of the centre: (x, y).
        int sx, sy;
    } cases[] = {
        {"forward pulls from behind", LiquifyTool::Forward, {4, 0}, false, -1, 0},
        {"push left: to the left of a move right, which on screen is up", LiquifyTool::PushLeft, {4, 0}, false, 0, 1},
        {"twirl turns clockwise on screen", LiquifyTool::Twirl, NoDirection, false, 0, -1},
        {"twirl reversed", LiquifyTool::Twirl, NoDirection, true, 0, 1},
        {"pucker samples farther out: content contracts", LiquifyTool::Pucker, NoDirection, false, 1, 0},
        {"bloat samples nearer in: content swells", LiquifyTool::Bloat, NoDirection, false, -1, 0},
    };
    for (const Case& c : cases) {
        LiquifyField f(100, 100);
        f.Dab(c.tool, centre, 20, 1, c.direction, c.reverse);
        const LiquifyField::Sample s = f.Node(55, 50);
        // Small side effects (a twirl's chord) are not what a tool does.
        const auto sign = [](float v) { return std::fabs(v) < 0.05f ? 0 : (v > 0 ? 1 : -1); };
        EXPECT_EQ(sign(s.Dx), c.sx) << c.what << " dx " << s.Dx;
        EXPECT_EQ(sign(s.Dy), c.sy) << c.what << " dy " << s.Dy;
        EXPECT_EQ(s.Frozen, 0) << c.what;
    }
    // Reconstruct pulls an existing displacement back by a quarter of the weight.
    LiquifyField r(100, 100);
    r.Dab(LiquifyTool::Forward, centre, 20, 1, {8, 0}, false);
    r.Dab(LiquifyTool::Reconstruct, centre, 20, 1, NoDirection, false);
    EXPECT_EQ(r.Node(50, 50).Dx, -6.0f);
}

TEST(LiquifyField, DabsThatChangeNothingRecordNothing) {
    LiquifyField f(64, 64);
    f.BeginStroke();
    f.Dab(LiquifyTool::Forward, {32, 32}, 10, 1, NoDirection, false);
    EXPECT_FALSE(f.CanUndo());
    EXPECT_TRUE(f.IsIdentity());
    // Held inputs: nothing non-finite reaches the field.
    const double nan = std::nan(""), inf = std::numeric_limits<double>::infinity();
    f.Dab(LiquifyTool::Forward, {nan, 3}, 10, 1, {5, 5}, false);
    f.Dab(LiquifyTool::Forward, {32, 32}, 10, nan, {5, 5}, false);
    f.Dab(LiquifyTool::Forward, {32, 32}, 10, 1, {nan, 5}, false);
    f.Dab(LiquifyTool::Forward, {5000, 32}, 10, 1, {5, 5}, false);
    EXPECT_TRUE(f.IsIdentity());
    EXPECT_FALSE(f.CanUndo());
    f.Dab(LiquifyTool::Forward, {32, 32}, inf, 1, {1e300, -inf}, false);
    f.Dab(LiquifyTool::Twirl, {1e300, -1e300}, inf, 1, NoDirection, false);
    f.Dab(LiquifyTool::Bloat, {32, 32}, nan, 1, NoDirection, false);
    for (const float v : Values(f)) ASSERT_TRUE(std::isfinite(v));
    f.EndStroke();
}

TEST(LiquifyField, FrozenNodesAndThawing) {
    LiquifyField f(100, 100);
    f.Dab(LiquifyTool::Freeze, {50, 50}, 30, 1, NoDirection, false);
    f.Dab(LiquifyTool::Freeze, {50, 50}, 30, 1, NoDirection, false);
    ASSERT_EQ(f.Node(50, 50).Frozen, 1.0f);
    EXPECT_TRUE(f.HasFrozen());
    EXPECT_TRUE(f.IsIdentity()) << "freezing is not a displacement";
    const std::vector<float> frozen = Values(f);
    const LiquifyTool movers[] = {LiquifyTool::Forward, LiquifyTool::Twirl, LiquifyTool::Pucker,
                                  LiquifyTool::Bloat,   LiquifyTool::PushLeft, LiquifyTool::Reconstruct};
    for (const LiquifyTool tool : movers) {
        f.Dab(tool, {50, 50}, 3, 1, {5, 5}, false);
        EXPECT_EQ(Values(f), frozen) << ToString(tool) << " leaves fully frozen nodes alone";
    }
    f.Dab(LiquifyTool::Thaw, {50, 50}, 30, 0.5, NoDirection, false);
    EXPECT_EQ(f.Node(50, 50).Frozen, 0.5f);
    f.Dab(LiquifyTool::Forward, {50, 50}, 20, 1, {8, 0}, false);
    EXPECT_EQ(f.Node(50, 50).Dx, -4.0f) << "half frozen: half the move";

    // Applying a field whose only change is freezing gives the layer itself.
    LiveBufferCheck live;
    PixelBufferRef image = PatternImage(100, 100, 3);
    ImageLayer layer;
    layer.Image = image.Get();
    layer.Transform = Box(0, 0, 100, 100);
    LiquifyField onlyFrozen(100, 100);
    onlyFrozen.Dab(LiquifyTool::Freeze, {50, 50}, 30, 1, NoDirection, false);
    EXPECT_EQ(onlyFrozen.Apply(layer), layer);
    EXPECT_EQ(onlyFrozen.Apply(layer).Image, image.Get());

    // The overlay tints frozen pixels at most half way to red: opaque black at Frozen 1 gives (127, 0, 0, 255).
    PixelBufferRef black = Filled(100, 100, 0, 0, 0, 255);
    PixelBufferRef shown = onlyFrozen.Render(black.Get(), 1, {40, 40, 20, 20}, true);
    EXPECT_EQ(GetPixel(*shown, 10, 10), (Rgba{127, 0, 0, 255}));
    PixelBufferRef plain = onlyFrozen.Render(black.Get(), 1, {40, 40, 20, 20}, false);
    EXPECT_EQ(GetPixel(*plain, 10, 10), (Rgba{0, 0, 0, 255}));
}

TEST(LiquifyField, UndoAndReset) {
    LiquifyField f(80, 60);
    const std::vector<float> identity = Values(f);
    f.BeginStroke();
    f.Dab(LiquifyTool::Forward, {30, 30}, 12, 1, {5, 0}, false);
    f.Dab(LiquifyTool::Forward, {33, 30}, 12, 1, {5, 0}, false);
    EXPECT_TRUE(f.CanUndo()) << "an open stroke that recorded a node can be undone";
    f.EndStroke();
    const std::vector<float> one = Values(f);
    f.BeginStroke();
    f.Dab(LiquifyTool::Twirl, {50, 20}, 15, 1, NoDirection, false);
    f.EndStroke();
    EXPECT_EQ(f.UndoDepth(), 2u);
    EXPECT_TRUE(f.Undo());
    EXPECT_EQ(Values(f), one);
    EXPECT_TRUE(f.Undo());
    EXPECT_EQ(Values(f), identity) << "two strokes and two undos give the identity";
    EXPECT_FALSE(f.Undo());
    EXPECT_EQ(f.UndoBytes(), 0);

    // Reset keeps the frozen share; undoing it brings the whole displacement back.
    LiquifyField g(100, 100);
    g.Dab(LiquifyTool::Forward, {50, 50}, 20, 1, {10, 0}, false);
    g.Dab(LiquifyTool::Freeze, {50, 50}, 1, 0.5, NoDirection, false);
    ASSERT_EQ(g.Node(50, 50).Frozen, 0.5f);
    g.Reset();
    EXPECT_EQ(g.Node(50, 50).Dx, -5.0f);
    EXPECT_EQ(g.Node(45, 50).Frozen, 0.0f);
    EXPECT_EQ(g.Node(45, 50).Dx, 0.0f);
    EXPECT_EQ(g.Dirty(), (PixelRect{0, 0, 100, 100}));
    EXPECT_TRUE(g.Undo());
    EXPECT_EQ(g.Node(50, 50).Dx, -10.0f);
}

TEST(LiquifyField, UndoKeepsAtMost64MiBBeyondTheNewestStroke) {
    // 2000 x 2000 has cell 2 and 1001 x 1001 nodes: a stroke over the whole grid holds 16,032,016 bytes,
    // so four fit in 64 MiB. Freezing and thawing half way in turn changes every node every stroke.
    LiquifyField f(2000, 2000);
    const int64_t stroke = 16 * int64_t(f.GridWidth()) * f.GridHeight();
    for (int k = 0; k < 5; ++k) {
        f.BeginStroke();
        f.Dab(k % 2 ? LiquifyTool::Thaw : LiquifyTool::Freeze, {1000, 1000}, 1e7, 0.5, NoDirection, false);
        f.EndStroke();
        EXPECT_EQ(f.UndoDepth(), size_t(std::min(k + 1, 4))) << k;
        EXPECT_EQ(f.UndoBytes(), int64_t(f.UndoDepth()) * stroke);
    }
    EXPECT_LE(f.UndoBytes(), LiquifyField::UndoLimit);
    // The oldest stroke was forgotten: four undos take the field back to the state after the first.
    for (int k = 0; k < 4; ++k) EXPECT_TRUE(f.Undo());
    EXPECT_FALSE(f.Undo());
    EXPECT_EQ(f.Node(500, 500).Frozen, 0.5f);
}

TEST(LiquifyField, RenderingAndApplying) {
    LiveBufferCheck live;
    PixelBufferRef image = PatternImage(90, 70, 8);
    PixelBufferRef coverage = Filled(90, 70, 255, 255, 255, 255);
    for (int y = 0; y < 70; ++y)
        for (int x = 0; x < 45; ++x) SetPixel(*coverage, x, y, 0, 0, 0, 255);
    ImageLayer layer;
    layer.Image = image.Get();
    layer.Transform = Box(3, 4, 90, 70);
    layer.Mask = LayerMask{coverage.Get(), true, std::nullopt, true};
    layer.Shape = LayerShapeStyle{};

    LiquifyField f(90, 70);
    // An untouched field renders the image unchanged.
    PixelBufferRef same = f.Render(image.Get(), 1, {0, 0, 90, 70}, true);
    EXPECT_EQ(PixelBytes(*same), PixelBytes(*image));
    EXPECT_EQ(f.Apply(layer), layer);

    // A brush far larger than the image weighs every node (1 - 1e-10)^2, which in single precision moves
    // each by exactly 7: every pixel shows the one 7 to its left, the first 7 columns nothing.
    f.Dab(LiquifyTool::Forward, {45, 35}, 1e7, 1, {7, 0}, false);
    PixelBufferRef moved = f.Render(image.Get(), 1, {0, 0, 90, 70}, false);
    for (int y = 0; y < 70; ++y) {
        for (int x = 0; x < 90; ++x) {
            const Rgba expected = x < 7 ? Rgba{0, 0, 0, 0} : GetPixel(*image, x - 7, y);
            ASSERT_EQ(GetPixel(*moved, x, y), expected) << x << "," << y;
        }
    }
    LiquifyField small(90, 70);
    small.Dab(LiquifyTool::Forward, {45, 35}, 10, 1, {7, 0}, false);
    PixelBufferRef local = small.Render(image.Get(), 1, {0, 0, 90, 70}, false);
    EXPECT_EQ(GetPixel(*local, 5, 5), GetPixel(*image, 5, 5)) << "outside the brush nothing moves";
    EXPECT_NE(GetPixel(*local, 45, 35), GetPixel(*image, 45, 35));

    // Rendering in pieces into one target equals rendering at once, at any thread count.
    PixelBufferRef pieces = PixelBuffer::Allocate(90, 70);
    SetParallelism(1);
    f.RenderInto(*pieces, {0, 0, 90, 70}, image.Get(), 1, {0, 0, 90, 30}, false);
    SetParallelism(0);
    f.RenderInto(*pieces, {0, 0, 90, 70}, image.Get(), 1, {-10, 30, 200, 100}, false);
    EXPECT_EQ(PixelBytes(*pieces), PixelBytes(*moved));

    const ImageLayer applied = f.Apply(layer);
    EXPECT_EQ(PixelBytes(*applied.Image), PixelBytes(*moved));
    EXPECT_EQ(applied.Transform, layer.Transform) << "the placement stays";
    EXPECT_FALSE(applied.Shape);
    ASSERT_TRUE(applied.Mask);
    ASSERT_NE(applied.Mask->Coverage, coverage.Get()) << "a linked mask of the image's grid is liquified along";
    // The mask's edge at x = 45 moved right with the content.
    EXPECT_EQ(GetPixel(*applied.Mask->Coverage, 51, 35), (Rgba{0, 0, 0, 255}));
    EXPECT_EQ(GetPixel(*applied.Mask->Coverage, 52, 35), (Rgba{255, 255, 255, 255}));
    applied.Image->Release();
    applied.Mask->Coverage->Release();

    // Other masks stay as they are.
    for (const LayerMask& other : {LayerMask{coverage.Get(), true, Box(0, 0, 90, 70), true},
                                   LayerMask{coverage.Get(), true, std::nullopt, false}}) {
        const ImageLayer a = f.Apply(layer.WithMask(other));
        EXPECT_EQ(a.Mask, other);
        a.Image->Release();
    }
}

TEST(LiquifyField, AFailurePartWayReleasesWhatWasMade) {
    LiveBufferCheck live;
    PixelBufferRef image = PatternImage(40, 30, 5);
    PixelBufferPtr gone = Filled(40, 30, 9, 9, 9, 255).Detach();
    gone->Release();
    ImageLayer layer;
    layer.Image = image.Get();
    layer.Transform = Box(0, 0, 40, 30);
    layer.Mask = LayerMask{gone, true, std::nullopt, true};
    LiquifyField f(40, 30);
    f.Dab(LiquifyTool::Bloat, {20, 15}, 10, 1, NoDirection, false);
    EXPECT_THROW(f.Apply(layer), ObjectDisposedError);
}

TEST(LiquifyPreview, FullThenPartialRenders) {
    LiveBufferCheck live;
    PixelBufferRef image = PatternImage(400, 300, 6);
    ImageLayer layer;
    layer.Image = image.Get();
    layer.Transform = Box(0, 0, 400, 300);
    LiquifyField field(400, 300);
    const int32_t live0 = PixelBuffer::LiveCount();
    {
        LiquifyPreview preview(layer);
        // A quarter-size view: level 2, a 100 x 75 reduced image, all of it visible.
        const CanvasProjection quarter{0.25, {0, 0}};
        std::optional<LiveEdit> first = preview.Frame(field, quarter, 800, 600);
        ASSERT_TRUE(first);
        auto* source = dynamic_cast<MutableBufferSource*>(first->Source.get());
        ASSERT_TRUE(source);
        EXPECT_EQ(source->Width(), 100);
        EXPECT_EQ(source->Height(), 75);
        EXPECT_EQ(first->Placement, Box(0, 0, 400, 300));
        EXPECT_GT(PixelBuffer::LiveCount(), live0 + 1) << "the preview buffer and the pyramid's levels";
        const int64_t version = source->Version();
        source->TakeDirty(version);

        // No change: nothing is rendered again.
        std::optional<LiveEdit> still = preview.Frame(field, quarter, 800, 600);
        EXPECT_EQ(still->Source, first->Source);
        EXPECT_EQ(source->Version(), version);

        // A dab: only the reduced pixels it can reach are rendered and announced.
        field.Dab(LiquifyTool::Forward, {200, 150}, 20, 1, {6, 0}, false);
        const PixelRect d = field.Dirty();
        std::optional<LiveEdit> after = preview.Frame(field, quarter, 800, 600);
        EXPECT_EQ(after->Source, first->Source) << "patched in place";
        EXPECT_EQ(source->Version(), version + 1);
        const PixelRect announced = source->TakeDirty(source->Version());
        EXPECT_EQ(announced, (PixelRect{d.X / 4 - 1, d.Y / 4 - 1, (d.X + d.Width + 3) / 4 + 1 - (d.X / 4 - 1),
                                        (d.Y + d.Height + 3) / 4 + 1 - (d.Y / 4 - 1)}));
        EXPECT_LT(int64_t(announced.Width) * announced.Height, 100 * 75 / 10);
        // The patched buffer equals a full render of the field now.
        DownsamplePyramid pyramid;
        const auto [reduced, level] = pyramid.Reduced(image.Get(), 2);
        ASSERT_EQ(level, 2);
        PixelBufferRef full = field.Render(reduced, 4, {0, 0, 100, 75}, true);
        EXPECT_EQ(PixelBytes(*source->Buffer()), PixelBytes(*full));
        full.Reset();
        pyramid.Dispose();

        // Zooming in renders the visible part of the full image anew, and lets the old buffer go.
        std::optional<LiveEdit> zoomed = preview.Frame(field, CanvasProjection{2, {-100, -50}}, 200, 100);
        ASSERT_TRUE(zoomed);
        EXPECT_NE(zoomed->Source, first->Source);
        auto* close = dynamic_cast<MutableBufferSource*>(zoomed->Source.get());
        // The visible 100 x 50 image pixels and one more on every side (the mapped edges may land a hair
        // past a whole pixel and take one more).
        EXPECT_NEAR(close->Width(), 102, 1);
        EXPECT_NEAR(close->Height(), 52, 1);
        EXPECT_FALSE(preview.Frame(field, CanvasProjection{1, {-5000, 0}}, 200, 100)) << "nothing in view";
        preview.Dispose();
        EXPECT_EQ(PixelBuffer::LiveCount(), live0);
        preview.Frame(field, quarter, 800, 600);
    }
    EXPECT_EQ(PixelBuffer::LiveCount(), live0) << "destruction releases everything";
}

}  // namespace
}  // namespace ormolite
