#include "core/render/SoftwareBackend.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <thread>

#if (defined(__GNUC__) || defined(__clang__)) && defined(__x86_64__)
#include <cpuid.h>
#endif

#include "core/base/Errors.h"
#include "core/base/ParallelFor.h"
#include "core/render/Blending.h"
#include "core/render/ClippingGroup.h"
#include "core/render/SoftwareComposite.h"
#include "core/render/SoftwareMaskedComposite.h"
#include "core/render/SoftwareCoverage.h"
#include "core/render/SoftwareSampling.h"
#include "tests/TestSupport.h"

namespace ormolite {
namespace {

using testing::ExpectThrow;
using testing::Filled;
using testing::GetPixel;
using testing::LiveBufferCheck;
using testing::SetPixel;
using Surface = SoftwareRenderBackend::Surface;

// ---- the reference: the draw exactly as written, one pixel at a time ----------------------------------

struct RefRaster {
    PixelBufferPtr b;
    void Read(int x, int y, double* out) const {
        if (x < 0 || y < 0 || x >= b->Width() || y >= b->Height()) {
            out[0] = out[1] = out[2] = out[3] = 0;
            return;
        }
        const auto row = b->Row(y);
        for (int c = 0; c < 4; ++c) out[c] = row[x * 4 + c];
    }
    void Sample(double x, double y, bool nearest, uint8_t* out) const {
        double p00[4], p10[4], p01[4], p11[4];
        if (nearest) {
            Read(int(std::floor(x)), int(std::floor(y)), p00);
            for (int c = 0; c < 4; ++c) out[c] = uint8_t(p00[c]);
            return;
        }
        const double xp = x - 0.5, yp = y - 0.5;
        const double x0 = std::floor(xp), y0 = std::floor(yp);
        const double fx = xp - x0, fy = yp - y0;
        Read(int(x0), int(y0), p00);
        Read(int(x0) + 1, int(y0), p10);
        Read(int(x0), int(y0) + 1, p01);
        Read(int(x0) + 1, int(y0) + 1, p11);
        for (int c = 0; c < 4; ++c) {
            const double v = (p00[c] * (1 - fx) + p10[c] * fx) * (1 - fy) + (p01[c] * (1 - fx) + p11[c] * fx) * fy;
            out[c] = uint8_t(std::clamp(RoundHalfAway(v), 0.0, 255.0));
        }
        for (int c = 0; c < 3; ++c) out[c] = std::min(out[c], out[3]);
    }
};

double RefMaskLevel(const PixelBufferPtr& m, double x, double y, bool nearest) {
    auto red = [&](int i, int j) {
        i = std::clamp(i, 0, m->Width() - 1);
        j = std::clamp(j, 0, m->Height() - 1);
        return double(m->Row(j)[i * 4]);
    };
    if (nearest) return red(int(std::floor(x)), int(std::floor(y))) / 255;
    const double xp = x - 0.5, yp = y - 0.5;
    const int i0 = int(std::floor(xp)), j0 = int(std::floor(yp));
    const double fx = xp - i0, fy = yp - j0;
    const double top = red(i0, j0) * (1 - fx) + red(i0 + 1, j0) * fx;
    const double bottom = red(i0, j0 + 1) * (1 - fx) + red(i0 + 1, j0 + 1) * fx;
    return (bottom * fy + (1 - fy) * top) / 255;
}

bool RefMap(const LayerTransform& t, double x, double y, double& su, double& sv) {
    const double th = t.Radians(), c = std::cos(th), s = std::sin(th);
    const Point ctr = t.Center();
    const double dx = x - ctr.X, dy = y - ctr.Y;
    double u = dx * c + dy * s, v = dy * c + (-dx) * s;
    if (t.FlipX) u = -u;
    if (t.FlipY) v = -v;
    if (std::fabs(u) > t.Size.Width * 0.5 || std::fabs(v) > t.Size.Height * 0.5) return false;
    su = u / t.Size.Width + 0.5;
    sv = v / t.Size.Height + 0.5;
    return true;
}

// Draws `d` into `target` (a plain buffer of the surface's size) within `clip`, as written.
void RefDraw(PixelBuffer& target, const PixelRect& clip, const LayerDraw& d) {
    const LayerTransform& P = d.Placement;
    if (!P.IsDrawable() || d.Opacity <= 0) return;
    const PixelRect region = LayerGeometry::Bounds(P).Intersect(clip);
    if (region.Width == 0 || region.Height == 0) return;
    const int w = d.Source->Width(), h = d.Source->Height();
    const int L = LayerGeometry::LevelFor(P, w);
    const PixelRect part = LayerGeometry::SourceRegion(region, P, w, h);
    const PixelRect snapped = LayerGeometry::Snap(part, 1 << L, w, h);
    PixelBufferRef q = d.Source->Materialize(snapped);
    int level = 0;
    while (level < L && (q->Width() > 1 || q->Height() > 1)) {
        q = DownsamplePyramid::Halve(q.Get());
        ++level;
    }
    const RefRaster sampled{q.Get()};
    const bool nearest = P.Sampling == LayerSampling::Nearest;
    for (int y = region.Y; y < region.Bottom(); ++y) {
        for (int x = region.X; x < region.Right(); ++x) {
            double su, sv;
            if (!RefMap(P, x + 0.5, y + 0.5, su, sv)) continue;
            const double f = std::pow(2.0, level);
            uint8_t p[4];
            sampled.Sample((su * w - snapped.X) / f, (sv * h - snapped.Y) / f, nearest, p);
            if (p[3] == 0) continue;
            double k = d.Opacity;
            if (d.Mask) k = RefMaskLevel(d.Mask, su * d.Mask->Width(), sv * d.Mask->Height(), nearest) * k;
            if (k <= 0) continue;
            for (const MaskClip& c : d.ClipList()) {
                double cu, cv;
                const double ck = RefMap(c.Placement, x + 0.5, y + 0.5, cu, cv)
                                      ? RefMaskLevel(c.Coverage, cu * c.Coverage->Width(), cv * c.Coverage->Height(), nearest)
                                      : c.Outside / 255.0;
                k = ck * k;
                if (k <= 0) break;
            }
            if (k > 0) Blending::Composite(d.Blend, target.Row(y).data() + x * 4, p, k);
        }
    }
}

// ---- fixtures --------------------------------------------------------------------------------------------

// Valid premultiplied pixels with a mix of opaque, transparent and partial alpha.
PixelBufferRef RandomImage(std::mt19937& rng, int w, int h, int opaquePercent = 40) {
    PixelBufferRef b = PixelBuffer::Allocate(w, h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const int pick = int(rng() % 100);
            const int a = pick < opaquePercent ? 255 : (pick < opaquePercent + 10 ? 0 : int(rng() % 256));
            SetPixel(*b, x, y, uint8_t(rng() % (a + 1)), uint8_t(rng() % (a + 1)), uint8_t(rng() % (a + 1)), uint8_t(a));
        }
    }
    return b;
}

PixelBufferRef Copy(const PixelBufferPtr& b) { return b->CopyRegion({0, 0, b->Width(), b->Height()}); }

bool SamePixels(PixelBuffer& a, PixelBuffer& b, std::string* where = nullptr) {
    for (int y = 0; y < a.Height(); ++y) {
        if (std::memcmp(a.Row(y).data(), b.Row(y).data(), size_t(a.Width()) * 4) != 0) {
            for (int x = 0; x < a.Width(); ++x)
                if (GetPixel(a, x, y) != GetPixel(b, x, y) && where)
                    *where = "(" + std::to_string(x) + ", " + std::to_string(y) + "): " + GetPixel(a, x, y).ToString() +
                             " vs " + GetPixel(b, x, y).ToString();
            return false;
        }
    }
    return true;
}

LayerTransform Box(double x, double y, double w, double h, LayerSampling sampling = LayerSampling::Nearest) {
    LayerTransform t;
    t.Origin = {x, y};
    t.Size = {w, h};
    t.Sampling = sampling;
    return t;
}

LayerDraw DrawOf(const PixelBufferPtr& image, const LayerTransform& placement) {
    LayerDraw d;
    d.Source = std::make_shared<BufferSource>(image, true);
    d.Placement = placement;
    return d;
}

// The sizes RandomMaskAndClip draws from: the mask's and the clip coverage's sides (1 up to the
// number), the clip box's corner (0 up to X, Y) and its sides (Least plus up to Spread).
struct ExtrasRange {
    int MaskSide, ClipSide, ClipX, ClipY, ClipLeast, ClipSpread;
};

struct MaskAndClip {
    PixelBufferRef Mask, Clip;
};

// A random mask on about a third of the draws and a random clip (turned or not, any outside level) on
// about a third; the returned references keep their pixels.
MaskAndClip RandomMaskAndClip(std::mt19937& rng, LayerDraw& d, const ExtrasRange& r) {
    MaskAndClip made;
    if (rng() % 3 == 0) {
        made.Mask = RandomImage(rng, 1 + int(rng() % uint32_t(r.MaskSide)), 1 + int(rng() % uint32_t(r.MaskSide)), 50);
        d.Mask = made.Mask.Get();
    }
    if (rng() % 3 == 0) {
        made.Clip = RandomImage(rng, 1 + int(rng() % uint32_t(r.ClipSide)), 1 + int(rng() % uint32_t(r.ClipSide)), 50);
        LayerTransform ct = Box(double(int(rng() % uint32_t(r.ClipX))), double(int(rng() % uint32_t(r.ClipY))),
                                r.ClipLeast + rng() % uint32_t(r.ClipSpread), r.ClipLeast + rng() % uint32_t(r.ClipSpread));
        ct.Rotation = rng() % 2 ? 0 : 20;
        d.Clips = std::make_shared<const std::vector<MaskClip>>(
            std::vector<MaskClip>{{made.Clip.Get(), ct, uint8_t(rng() % 2 ? 255 : 0)}});
    }
    return made;
}

struct Fixture {
    LiveBufferCheck live;
    SoftwareRenderBackend backend;
    ~Fixture() { backend.Dispose(); }
};

// ---- the reference, on random draws ----------------------------------------------------------------------

// Every combination the fast paths distinguish: unrotated or rotated, flips, both samplings, scales that
// use pyramid levels, whole images and clipped parts, masks, clips, opacities and every blend mode.
TEST(SoftwareBackendTest, DrawMatchesTheWrittenArithmeticOnRandomDraws) {
    Fixture f;
    std::mt19937 rng(1234);
    const double rotations[] = {0, 360, -720, 90, 180, 33.5, -127, 271};
    for (int round = 0; round < 260; ++round) {
        const int sw = 3 + int(rng() % 40), sh = 3 + int(rng() % 40);
        PixelBufferRef image = RandomImage(rng, sw, sh, round % 3 == 0 ? 100 : 40);
        PixelBufferRef backdrop = RandomImage(rng, 48, 40, round % 4 == 0 ? 100 : 30);
        const double scales[] = {1, 1, 2, 0.5, 0.3, 0.11, 1.37, 0.02};
        const double scale = scales[rng() % 8];
        LayerTransform t = Box(double(int(rng() % 30)) - 8, double(int(rng() % 30)) - 8, sw * scale, sh * scale,
                               LayerSampling(rng() % 3));
        if (round % 5 == 1) t.Origin = {t.Origin.X + 0.25, t.Origin.Y - 0.6};
        t.Rotation = rotations[rng() % 8];
        t.FlipX = rng() % 3 == 0;
        t.FlipY = rng() % 3 == 0;
        LayerDraw d = DrawOf(image.Get(), t);
        d.Blend = LayerBlendMode(round % 13);
        const double opacities[] = {1, 1, 1, 0.5, 0.73, 1.5};
        d.Opacity = opacities[rng() % 6];
        const MaskAndClip extras = RandomMaskAndClip(rng, d, {9, 7, 20, 20, 5, 30});
        // A third of the draws go through a layer image with tiles (materialised, never the pyramid).
        std::vector<RasterPatch> patches;
        PixelBufferRef tile;
        if (round % 3 == 2) {
            tile = RandomImage(rng, 2, 2);
            patches.push_back({{1, 1, 2, 2}, tile.Get()});
            d.Source = std::make_shared<LayerRaster>(image.Get(), patches);
        }

        Surface surface(48, 40, f.backend.Pyramid());
        surface.Write(backdrop.Get());
        PixelRect clip{0, 0, 48, 40};
        if (round % 4 == 3) {
            surface.PushClip({3.4, 5.6, 30, 20});
            clip = surface.Clip();
        }
        surface.Draw(d);
        PixelBufferRef expected = Copy(backdrop.Get());
        RefDraw(*expected, clip, d);
        PixelBufferRef actual = surface.Read();
        std::string where;
        ASSERT_TRUE(SamePixels(*actual, *expected, &where)) << "round " << round << " " << t.ToString() << " mode "
                                                            << ToString(d.Blend) << " at " << where;
    }
}

// Draws wait and then run band by band over all of them: a stack of draws of every kind over a surface of
// several bands gives the bytes of the written arithmetic applied one draw after another. The caller
// lets go of every image, mask and clip coverage as soon as it has drawn, so the waiting draws must hold
// them (the live-buffer check and the sanitizers see any that is freed early).
TEST(SoftwareBackendTest, WaitingDrawsGiveTheBytesOfOneDrawAfterAnother) {
    Fixture f;
    std::mt19937 rng(4321);
    const int width = 420, height = 330;  // several bands of rows
    PixelBufferRef backdrop = RandomImage(rng, width, height, 30);
    PixelBufferRef expected = Copy(backdrop.Get());
    Surface surface(width, height, f.backend.Pyramid());
    surface.Write(backdrop.Get());
    const double rotations[] = {0, 0, 0, 90, 33.5, -127};
    for (int round = 0; round < 24; ++round) {
        const int sw = 20 + int(rng() % 200), sh = 20 + int(rng() % 200);
        PixelBufferRef image = RandomImage(rng, sw, sh, round % 3 == 0 ? 100 : 40);
        const double scale = round % 4 == 0 ? 1.0 : 0.6 + double(rng() % 100) / 40;
        LayerTransform t = Box(double(int(rng() % 400)) - 60, double(int(rng() % 300)) - 60, sw * scale, sh * scale,
                               LayerSampling(rng() % 3));
        if (round % 5 == 1) t.Origin = {t.Origin.X + 0.25, t.Origin.Y - 0.6};
        t.Rotation = rotations[rng() % 6];
        LayerDraw d = DrawOf(image.Get(), t);
        d.Blend = LayerBlendMode(round % 13);
        const double opacities[] = {1, 1, 0.5, 0.73};
        d.Opacity = opacities[rng() % 4];
        MaskAndClip extras = RandomMaskAndClip(rng, d, {30, 20, 300, 200, 50, 200});
        const bool clipped = round % 6 == 5;
        if (clipped) surface.PushClip({13.4, 40.6, 300, 200});
        surface.Draw(d);
        RefDraw(*expected, surface.Clip(), d);
        if (clipped) surface.PopClip();
        // Everything the draw reads goes now; the surface holds what it still needs.
        d = LayerDraw{};
        image.Reset();
        extras.Mask.Reset();
        extras.Clip.Reset();
    }
    PixelBufferRef actual = surface.Read();
    std::string where;
    EXPECT_TRUE(SamePixels(*actual, *expected, &where)) << where;
}

// A surface holding a part of itself: the same draws give, in the part, the whole surface's bytes, and
// nothing outside the part is drawn; its buffers are the part's size.
TEST(SoftwareBackendTest, PartSurfacesHoldTheWholeSurfacesPixelsOfThePart) {
    Fixture f;
    std::mt19937 rng(606);
    const int width = 300, height = 220;
    const PixelRect part{37, 21, 181, 143};
    Surface whole(width, height, f.backend.Pyramid());
    Surface held(width, height, part, f.backend.Pyramid());
    EXPECT_EQ(held.Width(), width);
    EXPECT_EQ(held.Height(), height);
    EXPECT_EQ(held.Clip(), part);
    PixelBufferRef backdrop = RandomImage(rng, width, height, 30);
    whole.Write(backdrop.Get());
    PixelBufferRef backdropPart = backdrop->CopyRegion(part);
    held.Write(backdropPart.Get());
    std::vector<PixelBufferRef> keep;
    for (int round = 0; round < 12; ++round) {
        PixelBufferRef image = RandomImage(rng, 30 + int(rng() % 150), 30 + int(rng() % 150), 40);
        LayerTransform t = Box(double(int(rng() % 260)) - 30, double(int(rng() % 180)) - 30, image->Width() * 1.3,
                               image->Height() * 0.9, LayerSampling(rng() % 3));
        if (round % 3 == 1) t.Origin = {t.Origin.X + 0.37, t.Origin.Y - 0.61};
        if (round % 4 == 2) t.Rotation = 23;
        LayerDraw d = DrawOf(image.Get(), t);
        d.Blend = LayerBlendMode(round % 13);
        d.Opacity = round % 2 ? 0.6 : 1.0;
        if (round % 3 == 0) {
            PixelBufferRef mask = RandomImage(rng, 9, 7, 50);
            d.Mask = mask.Get();
            keep.push_back(std::move(mask));
        }
        if (round == 5) {
            whole.PushClip({50, 60, 100, 70});
            held.PushClip({50, 60, 100, 70});
        }
        whole.Draw(d);
        held.Draw(d);
        if (round == 5) {
            whole.PopClip();
            held.PopClip();
        }
        keep.push_back(std::move(image));
    }
    PixelBufferRef all = whole.Read();
    PixelBufferRef expected = all->CopyRegion(part);
    PixelBufferRef actual = held.Read();
    ASSERT_EQ(actual->Width(), part.Width);
    ASSERT_EQ(actual->Height(), part.Height);
    std::string where;
    EXPECT_TRUE(SamePixels(*actual, *expected, &where)) << where;

    const ArgumentError wrong = ExpectThrow<ArgumentError>([&] { held.Write(backdrop.Get()); });
    EXPECT_EQ(wrong.ParamName(), "pixels");
    for (const PixelRect& outside : {PixelRect{0, 0, 0, 5}, PixelRect{-1, 0, 5, 5}, PixelRect{290, 0, 11, 5},
                                     PixelRect{0, 200, 5, 21}}) {
        const ArgumentError refused =
            ExpectThrow<ArgumentError>([&] { Surface bad(width, height, outside, f.backend.Pyramid()); });
        EXPECT_EQ(refused.ParamName(), "part");
    }
    SoftwareRenderBackend& backend = f.backend;
    std::unique_ptr<IRenderSurface> made = backend.CreatePartSurface(width, height, part);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->Read()->Width(), part.Width);
    made->Dispose();
}

// A row pass runs in its place among the waiting draws, on every row of its part once, in the buffer's
// coordinates on a whole surface and on a part surface alike; Clear drops it like a draw, and a part
// outside the pixels is refused.
TEST(SoftwareBackendTest, RowPassesRunInTheirPlaceAmongWaitingDraws) {
    Fixture f;
    std::mt19937 rng(77);
    const int width = 300, height = 400;  // many bands of rows
    const PixelRect part{20, 30, 250, 340};
    // Swaps red and blue and halves alpha's complement: changes every byte, and in an order-dependent way
    // when mixed with the draws.
    auto change = [](uint8_t* first, int64_t stride, int32_t w, int32_t n) {
        for (int32_t y = 0; y < n; ++y)
            for (int32_t x = 0; x < w; ++x) {
                uint8_t* p = first + y * stride + x * 4;
                std::swap(p[0], p[2]);
                p[3] = uint8_t(255 - (255 - p[3]) / 2);
            }
    };
    for (const bool held : {false, true}) {
        SCOPED_TRACE(held ? "part surface" : "whole surface");
        // The buffer's pixels, and where they sit on the surface.
        const PixelRect pixels = held ? part : PixelRect{0, 0, width, height};
        auto made = held ? std::make_unique<Surface>(width, height, part, f.backend.Pyramid())
                         : std::make_unique<Surface>(width, height, f.backend.Pyramid());
        Surface& surface = *made;
        PixelBufferRef expected = Filled(width, height, 0, 0, 0, 0);
        std::vector<PixelBufferRef> keep;
        std::vector<std::atomic<int>> visits(size_t(pixels.Height));
        const PixelRect passes[] = {{5, 7, 101, 250}, {0, 0, pixels.Width, pixels.Height}, {40, 90, 3, 1}};
        for (int round = 0; round < 6; ++round) {
            PixelBufferRef image = RandomImage(rng, 40 + int(rng() % 200), 40 + int(rng() % 200), 60);
            LayerDraw d = DrawOf(image.Get(), Box(double(int(rng() % 250)), double(int(rng() % 350)), image->Width(),
                                                  image->Height(), LayerSampling::Nearest));
            d.Blend = LayerBlendMode(round % 5);
            surface.Draw(d);
            RefDraw(*expected, pixels, d);
            keep.push_back(std::move(image));
            if (round % 2 == 1) {
                const PixelRect rows = passes[round / 2];
                const bool all = rows.Height == pixels.Height;
                ASSERT_TRUE(surface.DeferRows(rows, [&, rows, all](int32_t y, int32_t n, uint8_t* first, int64_t stride) {
                    change(first, stride, rows.Width, n);
                    if (all)
                        for (int32_t i = y; i < y + n; ++i) visits[size_t(i)].fetch_add(1);
                }));
                change(expected->Data() + (pixels.Y + rows.Y) * expected->Stride() + (pixels.X + rows.X) * 4,
                       expected->Stride(), rows.Width, rows.Height);
            }
        }
        expected = expected->CopyRegion(pixels);
        PixelBufferRef actual = surface.Read();
        std::string where;
        EXPECT_TRUE(SamePixels(*actual, *expected, &where)) << where;
        for (const auto& v : visits) ASSERT_EQ(v.load(), 1);

        // A cleared surface forgets the pass, as it forgets draws.
        bool ran = false;
        surface.DeferRows({0, 0, pixels.Width, pixels.Height}, [&](int32_t, int32_t, uint8_t*, int64_t) { ran = true; });
        surface.Clear();
        EXPECT_EQ(GetPixel(*surface.Pixels(), 3, 3), (Rgba{0, 0, 0, 0}));
        EXPECT_FALSE(ran);
        for (const PixelRect& outside : {PixelRect{-1, 0, 5, 5}, PixelRect{0, 0, pixels.Width + 1, 5},
                                         PixelRect{0, pixels.Height - 4, 5, 5}}) {
            const ArgumentError refused = ExpectThrow<ArgumentError>(
                [&] { surface.DeferRows(outside, [](int32_t, int32_t, uint8_t*, int64_t) {}); });
            EXPECT_EQ(refused.ParamName(), "rows");
        }
    }
}

// Clear and Write replace every pixel, so the draws still waiting are dropped; a buffer handed out by
// Read never sees a later draw.
TEST(SoftwareBackendTest, ClearAndWriteDropWaitingDrawsAndReadBuffersStayAsRead) {
    Fixture f;
    PixelBufferRef red = Filled(8, 8, 200, 0, 0, 255);
    PixelBufferRef full = Filled(8, 8, 1, 2, 3, 4);
    Surface surface(8, 8, f.backend.Pyramid());
    surface.Draw(DrawOf(red.Get(), Box(0, 0, 8, 8)));
    surface.Clear();
    EXPECT_EQ(GetPixel(*surface.Pixels(), 3, 3), (Rgba{0, 0, 0, 0}));
    surface.Draw(DrawOf(red.Get(), Box(0, 0, 8, 8)));
    surface.Write(full.Get());
    EXPECT_EQ(GetPixel(*surface.Pixels(), 3, 3), (Rgba{1, 2, 3, 4}));

    PixelBufferRef before = surface.Read();
    surface.Draw(DrawOf(red.Get(), Box(0, 0, 4, 4)));
    // Changing the handed-out buffer in place and writing it back replaces the waiting draw as well.
    SetPixel(*before, 6, 6, 9, 9, 9, 9);
    surface.Write(before.Get());
    EXPECT_EQ(GetPixel(*surface.Pixels(), 1, 1), (Rgba{1, 2, 3, 4}));
    EXPECT_EQ(GetPixel(*surface.Pixels(), 6, 6), (Rgba{9, 9, 9, 9}));

    PixelBufferRef held = surface.Read();
    surface.Draw(DrawOf(red.Get(), Box(0, 0, 4, 4)));
    surface.Flush();
    EXPECT_EQ(GetPixel(*held, 1, 1), (Rgba{1, 2, 3, 4}));
    EXPECT_EQ(GetPixel(*surface.Pixels(), 1, 1), (Rgba{200, 0, 0, 255}));
    surface.Draw(DrawOf(red.Get(), Box(4, 4, 4, 4)));
    surface.Dispose();  // drops the waiting draw and releases what it held
}

// Surfaces take memory without clearing it and clear each band as they first draw there: a surface made
// from a large block that was full of bytes still reads transparent wherever nothing is drawn, and a
// cleared surface reads transparent again, however the bands fall.
TEST(SoftwareBackendTest, SurfacesOnReusedMemoryReadTransparentWhereNothingIsDrawn) {
    Fixture f;
    const int side = 1024;  // large enough for freed memory to be kept for the next buffer of its size
    for (int round = 0; round < 2; ++round) {
        {
            PixelBufferRef dirty = PixelBuffer::Allocate(side, side);
            std::memset(dirty->Data(), 0x5A, size_t(dirty->Stride()) * side);
        }
        Surface surface(side, side, f.backend.Pyramid());
        PixelBufferRef red = Filled(3, 3, 200, 0, 0, 255);
        if (round == 1) surface.Draw(DrawOf(red.Get(), Box(500, 700, 3, 3)));
        PixelBufferRef pixels = surface.Read();
        int drawn = 0;
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) {
                const Rgba p = GetPixel(*pixels, x, y);
                if (p == Rgba{200, 0, 0, 255}) {
                    ++drawn;
                    continue;
                }
                ASSERT_EQ(p, (Rgba{0, 0, 0, 0})) << x << "," << y;
            }
        EXPECT_EQ(drawn, round == 1 ? 9 : 0);
        pixels.Reset();
        surface.Draw(DrawOf(red.Get(), Box(0, 0, side, side)));
        surface.Clear();
        EXPECT_EQ(GetPixel(*surface.Pixels(), side - 1, side - 1), (Rgba{0, 0, 0, 0}));
    }
}

// The blend arithmetic on every pair of bytes: for each mode, a 256 x 256 layer drawn over a 256 x 256
// backdrop puts every source byte over every target byte (red: source x over target y; green the other
// way), once with opaque pixels on both sides (the table path), once over a transparent backdrop, once
// with every alpha pair; each pixel must equal Blending::Composite of the same two pixels.
TEST(SoftwareBackendTest, EveryBytePairMatchesComposite) {
    Fixture f;
    for (int variant = 0; variant < 3; ++variant) {
        PixelBufferRef source = PixelBuffer::Allocate(256, 256);
        PixelBufferRef backdrop = PixelBuffer::Allocate(256, 256);
        for (int y = 0; y < 256; ++y) {
            for (int x = 0; x < 256; ++x) {
                const uint8_t b = uint8_t((x * 7 + y * 13) & 255);
                if (variant == 2) {
                    // Source alpha x, backdrop alpha y; colours kept within alpha.
                    SetPixel(*source, x, y, uint8_t(y * x / 255), uint8_t(x / 2), uint8_t(b * x / 255), uint8_t(x));
                    SetPixel(*backdrop, x, y, uint8_t(x * y / 255), uint8_t(y / 3), uint8_t(b * y / 255), uint8_t(y));
                } else {
                    SetPixel(*source, x, y, uint8_t(x), uint8_t(y), b, 255);
                    if (variant == 0) SetPixel(*backdrop, x, y, uint8_t(y), uint8_t(x), uint8_t(255 - b), 255);
                }
            }
        }
        for (int m = 0; m < 13; ++m) {
            for (const double opacity : {1.0, 0.6, 0.0999, 1.7}) {
                Surface surface(256, 256, f.backend.Pyramid());
                surface.Write(backdrop.Get());
                LayerDraw d = DrawOf(source.Get(), Box(0, 0, 256, 256, LayerSampling(m % 2)));
                d.Blend = LayerBlendMode(m);
                d.Opacity = opacity;
                surface.Draw(d);
                PixelBufferRef out = surface.Read();
                for (int y = 0; y < 256; ++y) {
                    for (int x = 0; x < 256; ++x) {
                        uint8_t expected[4];
                        std::memcpy(expected, backdrop->Row(y).data() + x * 4, 4);
                        Blending::Composite(LayerBlendMode(m), expected, source->Row(y).data() + x * 4, opacity);
                        ASSERT_EQ(0, std::memcmp(expected, out->Row(y).data() + x * 4, 4))
                            << "variant " << variant << " mode " << m << " opacity " << opacity << " at " << x << "," << y;
                    }
                }
            }
        }
    }
}

// ---- the worked examples ----------------------------------------------------------------------------------

TEST(SoftwareBackendTest, IdentityPlacementReproducesTheImageInBothSamplings) {
    Fixture f;
    std::mt19937 rng(5);
    PixelBufferRef image = RandomImage(rng, 13, 9);
    for (LayerSampling sampling : {LayerSampling::Nearest, LayerSampling::Smooth, LayerSampling::High}) {
        Surface surface(20, 20, f.backend.Pyramid());
        surface.Draw(DrawOf(image.Get(), Box(4, 6, 13, 9, sampling)));
        for (int y = 0; y < 9; ++y)
            for (int x = 0; x < 13; ++x) ASSERT_EQ(GetPixel(*surface.Pixels(), x + 4, y + 6), GetPixel(*image, x, y));
        EXPECT_EQ(GetPixel(*surface.Pixels(), 3, 6), (Rgba{0, 0, 0, 0}));
        EXPECT_EQ(GetPixel(*surface.Pixels(), 17, 6), (Rgba{0, 0, 0, 0}));
    }
}

TEST(SoftwareBackendTest, WorkedExamples) {
    Fixture f;
    PixelBufferRef white = Filled(1, 1, 255, 255, 255, 255);
    PixelBufferRef black = Filled(1, 1, 0, 0, 0, 255);
    PixelBufferRef red = Filled(1, 1, 200, 0, 0, 255);
    PixelBufferRef red4 = Filled(4, 1, 200, 0, 0, 255);
    // A 2 x 1 image: opaque red, opaque blue.
    PixelBufferRef pair = Filled(2, 1, 255, 0, 0, 255);
    SetPixel(*pair, 1, 0, 0, 0, 255, 255);
    // A 2 x 2 image for rotation and flips: A B / C D.
    PixelBufferRef quad = PixelBuffer::Allocate(2, 2);
    SetPixel(*quad, 0, 0, 10, 0, 0, 255);
    SetPixel(*quad, 1, 0, 20, 0, 0, 255);
    SetPixel(*quad, 0, 1, 30, 0, 0, 255);
    SetPixel(*quad, 1, 1, 40, 0, 0, 255);
    // A 2 x 1 mask: white, black.
    PixelBufferRef halfMask = Filled(2, 1, 255, 0, 0, 255);
    SetPixel(*halfMask, 1, 0, 0, 0, 0, 255);

    struct Probe {
        int x, y;
        Rgba pixel;
    };
    const struct Case {
        const char* name;
        LayerDraw draw;
        std::vector<Probe> probes;
    } cases[] = {
        {"1x1 white over the whole surface, nearest: every pixel, last row and column too",
         DrawOf(white.Get(), Box(0, 0, 8, 6)),
         {{0, 0, {255, 255, 255, 255}}, {7, 5, {255, 255, 255, 255}}, {7, 0, {255, 255, 255, 255}}}},
        {"scale 2, smooth: neighbours blend, the outer half pixel fades to transparent",
         DrawOf(pair.Get(), Box(0, 0, 4, 1, LayerSampling::Smooth)),
         // Column 0 samples x = 0.25: 0.75 red + 0.25 transparent (outside); column 1: 0.75 red + 0.25 blue.
         {{0, 0, {191, 0, 0, 191}}, {1, 0, {191, 0, 64, 255}}, {2, 0, {64, 0, 191, 255}}, {3, 0, {0, 0, 191, 191}}}},
        {"rotation 90, nearest: one to one, turned clockwise",
         DrawOf(quad.Get(), Box(0, 0, 2, 2).WithRotation(90)),
         {{0, 0, {30, 0, 0, 255}}, {1, 0, {10, 0, 0, 255}}, {0, 1, {40, 0, 0, 255}}, {1, 1, {20, 0, 0, 255}}}},
        {"flip X mirrors inside the box",
         DrawOf(quad.Get(), Box(0, 0, 2, 2).WithFlipX(true)),
         {{0, 0, {20, 0, 0, 255}}, {1, 0, {10, 0, 0, 255}}, {0, 1, {40, 0, 0, 255}}}},
        {"flip Y mirrors inside the box",
         DrawOf(quad.Get(), Box(0, 0, 2, 2).WithFlipY(true)),
         {{0, 0, {30, 0, 0, 255}}, {1, 1, {20, 0, 0, 255}}}},
        {"a 1x1 white mask changes nothing", DrawOf(red.Get(), Box(0, 0, 2, 2)).WithMask(white.Get()),
         {{0, 0, {200, 0, 0, 255}}, {1, 1, {200, 0, 0, 255}}}},
        {"a 1x1 black mask hides the layer", DrawOf(red.Get(), Box(0, 0, 2, 2)).WithMask(black.Get()),
         {{0, 0, {0, 0, 0, 0}}, {1, 1, {0, 0, 0, 0}}}},
        {"a smooth mask clamps at its edge instead of fading",
         DrawOf(red4.Get(), Box(0, 0, 4, 1, LayerSampling::Smooth)).WithMask(halfMask.Get()),
         // Mask x = 0.5, 1.5, 2.5, 3.5 over a 4-wide box of a 2-wide mask: 1, 0.75, 0.25, 0 (clamped ends).
         {{0, 0, {200, 0, 0, 255}}, {1, 0, {150, 0, 0, 191}}, {2, 0, {50, 0, 0, 64}}, {3, 0, {0, 0, 0, 0}}}},
        {"opacity 0.5 over transparent: half alpha rounded half away from zero",
         DrawOf(red.Get(), Box(0, 0, 1, 1)).WithOpacity(0.5), {{0, 0, {100, 0, 0, 128}}}},
        {"a clip box that misses the pixel gives Outside 255: drawn as without the clip",
         DrawOf(red.Get(), Box(0, 0, 2, 1))
             .WithClips(std::make_shared<const std::vector<MaskClip>>(
                 std::vector<MaskClip>{{black.Get(), Box(1, 0, 1, 1), 255}})),
         {{0, 0, {200, 0, 0, 255}}, {1, 0, {0, 0, 0, 0}}}},
        {"a clip box that misses the pixel gives Outside 0: removed",
         DrawOf(red.Get(), Box(0, 0, 2, 1))
             .WithClips(std::make_shared<const std::vector<MaskClip>>(
                 std::vector<MaskClip>{{white.Get(), Box(1, 0, 1, 1), 0}})),
         {{0, 0, {0, 0, 0, 0}}, {1, 0, {200, 0, 0, 255}}}},
        {"opacity 0 draws nothing", DrawOf(red.Get(), Box(0, 0, 1, 1)).WithOpacity(0), {{0, 0, {0, 0, 0, 0}}}},
        {"a box of zero width draws nothing", DrawOf(red.Get(), Box(0, 0, 0, 1)), {{0, 0, {0, 0, 0, 0}}}},
    };
    for (const Case& c : cases) {
        Surface surface(8, 6, f.backend.Pyramid());
        surface.Draw(c.draw);
        for (const Probe& p : c.probes)
            EXPECT_EQ(GetPixel(*surface.Pixels(), p.x, p.y), p.pixel) << c.name << " at " << p.x << "," << p.y;
    }
}

// Blend modes through Draw, one opaque pixel over one opaque pixel.
TEST(SoftwareBackendTest, BlendModesThroughDraw) {
    Fixture f;
    const struct {
        LayerBlendMode mode;
        Rgba backdrop, source, result;
    } cases[] = {
        {LayerBlendMode::Normal, {10, 20, 30, 255}, {200, 100, 50, 255}, {200, 100, 50, 255}},
        {LayerBlendMode::Multiply, {10, 20, 30, 255}, {255, 255, 255, 255}, {10, 20, 30, 255}},
        {LayerBlendMode::Multiply, {255, 128, 0, 255}, {128, 128, 128, 255}, {128, 64, 0, 255}},
        {LayerBlendMode::Screen, {10, 20, 30, 255}, {0, 0, 0, 255}, {10, 20, 30, 255}},
        {LayerBlendMode::Screen, {128, 0, 255, 255}, {128, 128, 128, 255}, {192, 128, 255, 255}},
        {LayerBlendMode::Overlay, {64, 192, 128, 255}, {128, 128, 128, 255}, {64, 192, 128, 255}},
        {LayerBlendMode::Darken, {10, 200, 30, 255}, {100, 100, 100, 255}, {10, 100, 30, 255}},
        {LayerBlendMode::Lighten, {10, 200, 30, 255}, {100, 100, 100, 255}, {100, 200, 100, 255}},
        {LayerBlendMode::Difference, {10, 200, 30, 255}, {100, 100, 100, 255}, {90, 100, 70, 255}},
        {LayerBlendMode::ColorDodge, {0, 128, 255, 255}, {255, 128, 0, 255}, {0, 255, 255, 255}},
        {LayerBlendMode::ColorBurn, {255, 128, 0, 255}, {0, 128, 255, 255}, {255, 2, 0, 255}},
        // Hue, saturation and colour of a grey source give a grey of the backdrop's luminosity.
        {LayerBlendMode::Hue, {255, 0, 0, 255}, {90, 90, 90, 255}, {77, 77, 77, 255}},
        {LayerBlendMode::Saturation, {255, 0, 0, 255}, {90, 90, 90, 255}, {77, 77, 77, 255}},
        {LayerBlendMode::Color, {255, 0, 0, 255}, {90, 90, 90, 255}, {77, 77, 77, 255}},
        // Luminosity of a grey backdrop: a grey of the source's luminosity.
        {LayerBlendMode::Luminosity, {40, 40, 40, 255}, {0, 0, 255, 255}, {28, 28, 28, 255}},
    };
    for (const auto& c : cases) {
        PixelBufferRef backdrop = Filled(1, 1, c.backdrop.R, c.backdrop.G, c.backdrop.B, c.backdrop.A);
        PixelBufferRef source = Filled(1, 1, c.source.R, c.source.G, c.source.B, c.source.A);
        Surface surface(1, 1, f.backend.Pyramid());
        surface.Write(backdrop.Get());
        surface.Draw(DrawOf(source.Get(), Box(0, 0, 1, 1)).WithBlend(c.mode));
        EXPECT_EQ(GetPixel(*surface.Pixels(), 0, 0), c.result) << ToString(c.mode);
    }
}

TEST(SoftwareBackendTest, ClipsClearWriteAndReadAndRefusals) {
    Fixture f;
    PixelBufferRef red = Filled(1, 1, 200, 0, 0, 255);
    Surface surface(6, 4, f.backend.Pyramid());
    EXPECT_EQ(surface.Clip(), (PixelRect{0, 0, 6, 4}));
    surface.PushClip({1.4, 0.6, 2.2, 10});
    EXPECT_EQ(surface.Clip(), (PixelRect{1, 1, 3, 3}));
    surface.Draw(DrawOf(red.Get(), Box(0, 0, 6, 4)));
    EXPECT_EQ(GetPixel(*surface.Pixels(), 0, 1).A, 0);
    EXPECT_EQ(GetPixel(*surface.Pixels(), 1, 1).A, 255);
    EXPECT_EQ(GetPixel(*surface.Pixels(), 3, 3).A, 255);
    EXPECT_EQ(GetPixel(*surface.Pixels(), 4, 3).A, 0);
    EXPECT_EQ(GetPixel(*surface.Pixels(), 1, 0).A, 0);

    // Clear ignores clips.
    surface.Clear();
    EXPECT_EQ(GetPixel(*surface.Pixels(), 2, 2).A, 0);
    // A clip outside the surface makes draws no-ops until it is popped.
    surface.PushClip({100, 100, 5, 5});
    surface.Draw(DrawOf(red.Get(), Box(0, 0, 6, 4)));
    EXPECT_EQ(GetPixel(*surface.Pixels(), 2, 2).A, 0);
    // Write ignores clips.
    PixelBufferRef full = Filled(6, 4, 1, 2, 3, 4);
    surface.Write(full.Get());
    EXPECT_EQ(GetPixel(*surface.Pixels(), 0, 0), (Rgba{1, 2, 3, 4}));
    surface.PopClip();
    surface.PopClip();
    surface.PopClip();  // nothing on an empty stack
    surface.Draw(DrawOf(red.Get(), Box(0, 0, 6, 4)));
    EXPECT_EQ(GetPixel(*surface.Pixels(), 0, 0), (Rgba{200, 0, 0, 255}));

    // Read hands out the surface's own pixels, no copy; whatever the surface does next (a refused
    // write, a draw, a clear) leaves the handed-out pixels as they were.
    PixelBufferRef read = surface.Read();
    EXPECT_EQ(read.Get(), surface.Pixels());
    EXPECT_EQ(GetPixel(*read, 5, 3), (Rgba{200, 0, 0, 255}));

    PixelBufferRef wrong = Filled(5, 4, 9, 9, 9, 9);
    const ArgumentError error = ExpectThrow<ArgumentError>([&] { surface.Write(wrong.Get()); });
    EXPECT_EQ(error.Message(), "not the surface's size");
    EXPECT_EQ(error.ParamName(), "pixels");
    EXPECT_EQ(GetPixel(*surface.Pixels(), 0, 0), (Rgba{200, 0, 0, 255}));

    PixelBufferRef green = Filled(2, 2, 0, 255, 0, 255);
    surface.Draw(DrawOf(green.Get(), Box(4, 2, 2, 2)));
    EXPECT_NE(read.Get(), surface.Pixels());
    EXPECT_EQ(GetPixel(*surface.Pixels(), 5, 3), (Rgba{0, 255, 0, 255}));
    EXPECT_EQ(GetPixel(*surface.Pixels(), 0, 0), (Rgba{200, 0, 0, 255}));  // the rest carried over
    EXPECT_EQ(GetPixel(*read, 5, 3), (Rgba{200, 0, 0, 255}));
    PixelBufferRef again = surface.Read();
    surface.Clear();
    EXPECT_EQ(GetPixel(*surface.Pixels(), 5, 3), (Rgba{0, 0, 0, 0}));
    EXPECT_EQ(GetPixel(*again, 5, 3), (Rgba{0, 255, 0, 255}));
    surface.Write(again.Get());
    EXPECT_EQ(GetPixel(*surface.Pixels(), 5, 3), (Rgba{0, 255, 0, 255}));

    EXPECT_EQ(f.backend.Name(), "software");
    ExpectThrow<InvalidOperationError>([&] { f.backend.CreateWindowSurface(4, 4); });
    surface.Dispose();
    surface.Dispose();
    ExpectThrow<ObjectDisposedError>([&] { surface.Clear(); });
}

// A source that fails: the error reaches the caller and the surface is untouched.
class FailingSource final : public IPixelSource {
public:
    int32_t Width() const override { return 4; }
    int32_t Height() const override { return 4; }
    PixelBufferRef Materialize(const PixelRect&) const override { throw InvalidOperationError("no pixels"); }
    std::string_view PrintedName() const override { return "FailingSource"; }
};

TEST(SoftwareBackendTest, SourceFailureLeavesPixelsAndReleasesEverything) {
    Fixture f;
    Surface surface(4, 4, f.backend.Pyramid());
    LayerDraw d;
    d.Source = std::make_shared<FailingSource>();
    d.Placement = Box(0, 0, 4, 4);
    ExpectThrow<InvalidOperationError>([&] { surface.Draw(d); });
    EXPECT_EQ(GetPixel(*surface.Pixels(), 1, 1), (Rgba{0, 0, 0, 0}));
}

TEST(SoftwareBackendTest, SampledSourceTakesWholePlainImagesFromThePyramid) {
    Fixture f;
    std::mt19937 rng(9);
    PixelBufferRef image = RandomImage(rng, 64, 32);
    const LayerTransform quarter = Box(0, 0, 16, 8, LayerSampling::Smooth);
    const BufferSource plain(image.Get(), true);
    {
        SampledSource whole(plain, f.backend.Pyramid(), 2, {0, 0, 16, 8}, quarter);
        EXPECT_FALSE(whole.Owned());
        EXPECT_EQ(whole.Level(), 2);
        EXPECT_EQ(whole.Buffer()->Width(), 16);
        EXPECT_EQ(whole.Buffer(), f.backend.Pyramid().Reduced(image.Get(), 2).first);
    }
    {
        // Only part of the image is covered: that part is copied, snapped to the 4-pixel grid with a margin.
        SampledSource part(plain, f.backend.Pyramid(), 2, {5, 2, 3, 2}, quarter);
        EXPECT_TRUE(part.Owned());
        EXPECT_EQ(part.Level(), 2);
        EXPECT_EQ(part.OffsetX(), 16);
        EXPECT_EQ(part.OffsetY(), 4);
        EXPECT_EQ(part.Buffer()->Width(), 5);  // (16..36) / 4
    }
    {
        // At level 0 the covered part of a plain image is read where it lies, and samples exactly as a
        // copy of that part would, past the part's edges too.
        const LayerTransform full = Box(0, 0, 64, 32, LayerSampling::Smooth);
        SampledSource view(plain, f.backend.Pyramid(), 0, {20, 9, 11, 7}, full);
        EXPECT_FALSE(view.Owned());
        EXPECT_EQ(view.Buffer(), image.Get());
        const PixelRect part{view.OffsetX(), view.OffsetY(), view.Pixels().Width, view.Pixels().Height};
        EXPECT_LT(part.Width, 64);
        PixelBufferRef copy = image->CopyRegion(part);
        for (bool nearest : {false, true})
            for (double su = -0.05; su < 1.05; su += 0.0173)
                for (double sv = -0.05; sv < 1.05; sv += 0.0311) {
                    uint8_t a[4], b[4];
                    view.Sample(su, sv, nearest, a);
                    SoftwareSampling::SampleBuffer(*copy, su * 64 - part.X, sv * 32 - part.Y, nearest, b);
                    ASSERT_EQ(0, std::memcmp(a, b, 4)) << su << "," << sv << " " << nearest;
                }
    }
    {
        const LayerRaster tiled(image.Get(), {});
        SampledSource materialised(tiled, f.backend.Pyramid(), 3, {0, 0, 16, 8}, quarter);
        EXPECT_TRUE(materialised.Owned());
        EXPECT_EQ(materialised.Level(), 3);
        uint8_t a[4], b[4];
        materialised.Sample(0.3, 0.6, false, a);
        SampledSource cached(plain, f.backend.Pyramid(), 3, {0, 0, 16, 8}, quarter);
        cached.Sample(0.3, 0.6, false, b);
        EXPECT_EQ(0, std::memcmp(a, b, 4));
    }
}

// Results do not depend on the number of threads, and draws on surfaces of one backend from several
// threads at once (sharing its pyramid) give the single-threaded bytes.
TEST(SoftwareBackendTest, ThreadCountAndConcurrentDrawsDoNotChangeBytes) {
    Fixture f;
    std::mt19937 rng(77);
    PixelBufferRef image = RandomImage(rng, 300, 200);
    PixelBufferRef mask = RandomImage(rng, 31, 17);
    LayerDraw d = DrawOf(image.Get(), Box(3, 5, 290, 150, LayerSampling::Smooth).WithRotation(17)).WithMask(mask.Get());
    d.Blend = LayerBlendMode::Screen;
    auto render = [&](SoftwareRenderBackend& backend) {
        Surface surface(300, 160, backend.Pyramid());
        surface.Draw(d);
        return surface.Read();
    };
    SetParallelism(1);
    PixelBufferRef single = render(f.backend);
    SetParallelism(0);
    PixelBufferRef many = render(f.backend);
    EXPECT_TRUE(SamePixels(*single, *many));
    // Several bands and stretches of the turned walk, against the written arithmetic.
    PixelBufferRef expected = PixelBuffer::Allocate(300, 160);
    RefDraw(*expected, {0, 0, 300, 160}, d);
    EXPECT_TRUE(SamePixels(*single, *expected));

    SoftwareRenderBackend shared;
    std::vector<PixelBufferRef> results(6);
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t) threads.emplace_back([&, t] { results[t] = render(shared); });
    for (auto& thread : threads) thread.join();
    for (auto& r : results) EXPECT_TRUE(SamePixels(*single, *r));
    results.clear();
    shared.Dispose();
}

// The row the span functions must give: Composite per pixel, the sample's colour first lowered to its
// alpha when `lower`.
template <class Coverage>
std::vector<uint8_t> ReferenceRow(LayerBlendMode mode, std::vector<uint8_t> target, const std::vector<uint8_t>& source,
                                  Coverage coverage, bool lower) {
    for (size_t i = 0; i < target.size() / 4; ++i) {
        uint8_t q[4];
        std::memcpy(q, &source[i * 4], 4);
        if (lower)
            for (int c = 0; c < 3; ++c) q[c] = std::min(q[c], q[3]);
        Blending::Composite(mode, &target[i * 4], q, coverage(int(i)));
    }
    return target;
}

// Every Normal row path the processor runs (AVX-512, AVX2, SSE2, scalar) against Composite at coverage 1: every
// (source alpha, target alpha) pair with colours spread over the bytes, in rows whose lengths leave
// remainders for the narrower loops, with and without lowering. (All 2^32 byte quadruples are checked by
// the exhaustive program ormolite_normal_proof.)
TEST(SoftwareBackendTest, NormalRowPathsMatchCompositeOnEveryAlphaPair) {
    const std::vector<SoftwareComposite::NormalRowPath> paths = SoftwareComposite::NormalRowPaths();
    ASSERT_FALSE(paths.empty());
    EXPECT_STREQ(paths.back().Name, "scalar");
    std::mt19937 rng(31);
    for (int sa = 0; sa < 256; ++sa) {
        const int n = 256 + sa % 11;  // 256 target alphas, then a few more
        std::vector<uint8_t> source(size_t(n) * 4), target(size_t(n) * 4);
        for (int i = 0; i < n; ++i) {
            for (int c = 0; c < 3; ++c) {
                source[size_t(i) * 4 + c] = uint8_t(rng());  // colours above alpha too: lowering has work
                target[size_t(i) * 4 + c] = uint8_t(rng());
            }
            source[size_t(i) * 4 + 3] = uint8_t(i % 7 == 6 ? (i % 2 ? 255 : 0) : sa);
            target[size_t(i) * 4 + 3] = uint8_t(i & 255);
        }
        for (const bool lower : {false, true}) {
            const std::vector<uint8_t> expected =
                ReferenceRow(LayerBlendMode::Normal, target, source, [](int) { return 1.0; }, lower);
            for (const auto& path : paths) {
                std::vector<uint8_t> row = target;
                path.Function(row.data(), source.data(), n, lower);
                ASSERT_EQ(row, expected) << path.Name << " sa " << sa << (lower ? " lowered" : "");
            }
        }
    }
}

// Every path Normal takes below full coverage (AVX-512 and AVX2 lanes, scalar) against Composite: every (source
// alpha, target alpha) pair with random colours (above alpha too), with and without lowering, at constant
// coverages that sit on the edges of its decisions (exactly 1, where an opaque sample is copied; just
// below 1; the smallest positive double and other tiny ones; 0, which draws nothing; above 1) and at
// per-pixel coverages that mix them, in rows whose lengths leave remainders for the scalar tail.
TEST(SoftwareBackendTest, NormalCoveragePathsMatchCompositeOnEveryAlphaPair) {
    const std::vector<SoftwareComposite::SpanPath> paths = SoftwareComposite::NormalCoveragePaths();
    ASSERT_FALSE(paths.empty());
    EXPECT_STREQ(paths.back().Name, "scalar");
    const double edges[] = {1.0, 0.6, std::nextafter(1.0, 0.0), 0.5, 1e-300, std::numeric_limits<double>::denorm_min(),
                            1.0 / 255, 0.0, 1.25, 0.9999, 0.9, 0.75};
    std::mt19937 rng(4242);
    for (int sa = 0; sa < 256; ++sa) {
        const int n = 256 + sa % 7;
        std::vector<uint8_t> source(size_t(n) * 4), target(size_t(n) * 4);
        // Per pixel: random levels and edges mixed; then mostly 0.5 with the edges among them, where the
        // floats leave most pixels to the doubles and the wide path hands whole blocks to them.
        std::vector<double> coverage(static_cast<size_t>(n)), halves(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) {
            halves[size_t(i)] = rng() % 5 == 0 ? edges[rng() % std::size(edges)] : 0.5;
            for (int c = 0; c < 3; ++c) {
                source[size_t(i) * 4 + c] = uint8_t(rng());
                target[size_t(i) * 4 + c] = uint8_t(rng());
            }
            source[size_t(i) * 4 + 3] = uint8_t(i % 9 == 8 ? (i % 2 ? 255 : 0) : sa);
            target[size_t(i) * 4 + 3] = uint8_t(i & 255);
            coverage[size_t(i)] = rng() % 3 == 0 ? edges[rng() % std::size(edges)] : (rng() % 100001) / 100000.0;
        }
        for (const bool lower : {false, true}) {
            for (int round = 0; round <= int(std::size(edges)) + 1; ++round) {
                const bool perPixel = round >= int(std::size(edges));
                const std::vector<double>& levels = round == int(std::size(edges)) ? coverage : halves;
                const double constK = perPixel ? 1.0 : edges[round];
                if (!perPixel && !(constK > 0)) continue;  // the backend draws nothing there
                const std::vector<uint8_t> expected = ReferenceRow(
                    LayerBlendMode::Normal, target, source,
                    [&](int i) { return perPixel ? levels[size_t(i)] : constK; }, lower);
                for (const auto& path : paths) {
                    std::vector<uint8_t> row = target;
                    path.Function(row.data(), source.data(), perPixel ? levels.data() : nullptr, constK, n, lower);
                    for (int i = 0; i < n; ++i)
                        ASSERT_EQ(0, std::memcmp(&row[size_t(i) * 4], &expected[size_t(i) * 4], 4))
                            << path.Name << " sa " << sa << " pixel " << i << " coverage "
                            << (perPixel ? levels[size_t(i)] : constK) << (lower ? " lowered" : "");
                }
            }
        }
    }
}

// Layers drawn into a fresh (clear) surface or at 50 % over an opaque background: opaque samples over
// clear targets, where a whole coverage for the row settles every byte from the sample's own, and at 0.5
// over opaque targets (computed in doubles) and any other (the rounding of each half kept per target
// alpha). Runs of such pixels broken by a partial sample, a target of another alpha and a clear sample,
// with a wholly clear block inside a run and runs longer than the groups the wide paths work in, every
// colour byte met, at coverages that land alphas or colours on halves (0.9, 0.5, 0.75) and not (0.6), the
// least ones, exactly 1, per pixel, and with lowering.
TEST(SoftwareBackendTest, NormalCoveragePathsMatchCompositeOverClearOpaqueAndAtHalf) {
    const std::vector<SoftwareComposite::SpanPath> paths = SoftwareComposite::NormalCoveragePaths();
    std::mt19937 rng(9090);
    const int n = 16 * 90 + 7;
    enum class Under { Clear, Opaque, Any };
    for (const Under under : {Under::Clear, Under::Opaque, Under::Any}) {
        std::vector<uint8_t> source(size_t(n) * 4), target(size_t(n) * 4, 0);
        std::vector<double> perPixel(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) {
            for (int c = 0; c < 3; ++c) source[size_t(i) * 4 + c] = uint8_t((i * 3 + c * 85 + int(rng() % 7)) & 255);
            source[size_t(i) * 4 + 3] = 255;
            if (under != Under::Clear)
                for (int c = 0; c < 4; ++c) target[size_t(i) * 4 + c] = uint8_t(rng());
            if (under == Under::Opaque) target[size_t(i) * 4 + 3] = 255;
            perPixel[size_t(i)] = 0.9;
        }
        // A partial sample, a clear one (colour left in: it draws nothing) and a target with alpha, in
        // different blocks; the other blocks run whole.
        source[size_t(16 * 5 + 3) * 4 + 3] = 128;
        source[size_t(16 * 9 + 8) * 4 + 3] = 0;
        target[size_t(16 * 13 + 15) * 4 + 3] = 77;
        for (int i = 16 * 20; i < 16 * 21; ++i) source[size_t(i) * 4 + 3] = 0;
        for (const double k : {0.9, 0.5, 0.75, 0.6, 1.0, 1.0 / 255, 1e-300, -1.0}) {
            const bool byPixel = k < 0;
            for (const bool lower : {false, true}) {
                const std::vector<uint8_t> expected = ReferenceRow(
                    LayerBlendMode::Normal, target, source, [&](int i) { return byPixel ? perPixel[size_t(i)] : k; }, lower);
                for (const auto& path : paths) {
                    std::vector<uint8_t> row = target;
                    path.Function(row.data(), source.data(), byPixel ? perPixel.data() : nullptr, byPixel ? 1.0 : k, n, lower);
                    for (int i = 0; i < n; ++i)
                        ASSERT_EQ(0, std::memcmp(&row[size_t(i) * 4], &expected[size_t(i) * 4], 4))
                            << path.Name << " pixel " << i << " coverage " << k << " under " << int(under)
                            << (lower ? " lowered" : "");
                }
            }
        }
    }
}

#if (defined(__GNUC__) || defined(__clang__)) && defined(__x86_64__)
// Whether the processor reports which register state is in use (XGETBV with ECX = 1), and that state:
// bit 2 is the upper halves of the YMM registers, bit 6 those of the ZMM registers 0-15.
bool ReportsStateInUse() {
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (!__get_cpuid(1, &a, &b, &c, &d) || !(c & (1u << 27))) return false;  // OSXSAVE
    return __get_cpuid_count(0xD, 1, &a, &b, &c, &d) && (a & (1u << 2));
}
uint64_t StateInUse() {
    uint32_t lo, hi;
    asm volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(1));
    return (uint64_t(hi) << 32) | lo;
}

// A span that returns with the upper register halves dirty slows every later SSE instruction of the
// thread (the scalar kernels, the sampling), several times over on some processors: every span, at full
// and partial coverage, per row and per pixel, with a tail the wide loops leave, returns them clean.
TEST(SoftwareBackendTest, SpansLeaveTheUpperRegisterHalvesClean) {
    if (!ReportsStateInUse()) GTEST_SKIP() << "the processor does not report the register state in use";
    const int n = 16 * 20 + 9;
    std::vector<uint8_t> source(size_t(n) * 4), target(size_t(n) * 4), levels(size_t(n) * 4);
    std::mt19937 rng(77);
    for (auto& b : source) b = uint8_t(rng());
    for (auto& b : target) b = uint8_t(rng());
    for (auto& b : levels) b = uint8_t(rng());
    for (int i = 0; i < n; ++i)
        if (i % 3 != 0) source[size_t(i) * 4 + 3] = 255;
    std::vector<uint8_t> clear(size_t(n) * 4, 0);
    const std::vector<double> perPixel(static_cast<size_t>(n), 0.7);
    const LayerBlendMode modes[] = {LayerBlendMode::Normal,  LayerBlendMode::Multiply, LayerBlendMode::Screen,
                                    LayerBlendMode::Overlay, LayerBlendMode::Darken,   LayerBlendMode::ColorDodge,
                                    LayerBlendMode::Hue};
    const uint64_t dirty = (1u << 2) | (1u << 6);
    for (const LayerBlendMode mode : modes) {
        for (const double k : {1.0, 0.5, 0.9, 0.6, -1.0}) {
            for (const std::vector<uint8_t>* under : {&target, &clear}) {
                std::vector<uint8_t> row = *under;
                asm volatile("vzeroupper");
                SoftwareComposite::SpanFor(mode)(row.data(), source.data(), k < 0 ? perPixel.data() : nullptr,
                                                 k < 0 ? 1.0 : k, n, true);
                EXPECT_EQ(StateInUse() & dirty, 0u) << "mode " << int(mode) << " coverage " << k;
            }
        }
    }
    for (const double opacity : {1.0, 0.5}) {
        if (const auto masked = SoftwareComposite::MaskedSpanFor(LayerBlendMode::Normal, opacity)) {
            std::vector<uint8_t> row = target;
            asm volatile("vzeroupper");
            masked(row.data(), source.data(), levels.data(), opacity, n, true);
            EXPECT_EQ(StateInUse() & dirty, 0u) << "masked at " << opacity;
        }
    }
    std::vector<uint8_t> row = target;
    asm volatile("vzeroupper");
    SoftwareComposite::NormalRow(row.data(), source.data(), n, true);
    EXPECT_EQ(StateInUse() & dirty, 0u) << "normal row";
}

// The same for whole draws on one thread (the row sampling of smooth draws at fractional offsets, masks
// read between their pixels, clips, blend modes) and a clipping group's alpha passes.
TEST(SoftwareBackendTest, DrawsLeaveTheUpperRegisterHalvesClean) {
    if (!ReportsStateInUse()) GTEST_SKIP() << "the processor does not report the register state in use";
    Fixture f;
    std::mt19937 rng(78);
    PixelBufferRef image = RandomImage(rng, 203, 101);
    PixelBufferRef mask = RandomImage(rng, 37, 19);
    const MaskClipList clips = std::make_shared<const std::vector<MaskClip>>(
        std::vector<MaskClip>{{mask.Get(), Box(10.5, 3.25, 150, 80, LayerSampling::Smooth), 0}});
    const uint64_t dirty = (1u << 2) | (1u << 6);
    SetParallelism(1);
    for (const LayerBlendMode mode : {LayerBlendMode::Normal, LayerBlendMode::Multiply, LayerBlendMode::Overlay}) {
        for (const double opacity : {1.0, 0.5, 0.9}) {
            const LayerDraw draws[] = {
                DrawOf(image.Get(), Box(2.4, 1.7, 203, 101, LayerSampling::Smooth)),
                DrawOf(image.Get(), Box(-3.3, 0.5, 203, 101, LayerSampling::Smooth)).WithMask(mask.Get()),
                DrawOf(image.Get(), Box(4, 2, 190, 90, LayerSampling::Smooth)).WithClips(clips),
            };
            for (LayerDraw d : draws) {
                d.Blend = mode;
                d.Opacity = opacity;
                Surface surface(220, 110, f.backend.Pyramid());
                surface.Draw(DrawOf(image.Get(), Box(0, 0, 220, 110)));
                surface.Draw(d);
                asm volatile("vzeroupper");
                PixelBufferRef pixels = surface.Read();
                EXPECT_EQ(StateInUse() & dirty, 0u) << "mode " << int(mode) << " opacity " << opacity;
            }
        }
    }
    SetParallelism(0);
    PixelBufferRef pixels = RandomImage(rng, 203, 101);
    asm volatile("vzeroupper");
    const ClippingGroup::Coverage alpha = ClippingGroup::ExtractAlphaAndMakeOpaque(pixels.Get(), PixelRect{0, 0, 203, 101});
    EXPECT_EQ(StateInUse() & dirty, 0u) << "made opaque";
    asm volatile("vzeroupper");
    ClippingGroup::RestoreAlpha(pixels.Get(), alpha, PixelRect{0, 0, 203, 101});
    EXPECT_EQ(StateInUse() & dirty, 0u) << "alpha restored";
}
#endif

// Normal under a mask read on its pixels takes its coverage from the mask's bytes: on every alpha pair,
// with levels mostly 255 (so that opacity 0.5 lands most pixels on halves and whole blocks go to the
// doubles) and random elsewhere, at opacities at, below and at the least of its range, the bytes are
// those of the coverage (level / 255.0) * opacity; outside that range there is no such path.
TEST(SoftwareBackendTest, MaskedNormalSpanMatchesCompositeOnEveryAlphaPair) {
    EXPECT_EQ(SoftwareComposite::MaskedSpanFor(LayerBlendMode::Normal, 1.5), nullptr);
    EXPECT_EQ(SoftwareComposite::MaskedSpanFor(LayerBlendMode::Multiply, 1.0), nullptr);
    std::mt19937 rng(5150);
    for (int sa = 0; sa < 256; ++sa) {
        const int n = 256 + sa % 7;
        std::vector<uint8_t> source(size_t(n) * 4), target(size_t(n) * 4), levels(size_t(n) * 4);
        for (int i = 0; i < n; ++i) {
            for (int c = 0; c < 3; ++c) {
                source[size_t(i) * 4 + c] = uint8_t(rng());
                target[size_t(i) * 4 + c] = uint8_t(rng());
                levels[size_t(i) * 4 + c] = uint8_t(rng());  // a mask's other bytes are not read
            }
            source[size_t(i) * 4 + 3] = uint8_t(i % 9 == 8 ? (i % 2 ? 255 : 0) : sa);
            target[size_t(i) * 4 + 3] = uint8_t(i & 255);
            if (rng() % 5 != 0) levels[size_t(i) * 4] = 255;
            levels[size_t(i) * 4 + 3] = uint8_t(rng());
        }
        for (const double opacity : {1.0, 0.5, 0.6, 1e-20}) {
            const SoftwareComposite::MaskedSpanFunction span = SoftwareComposite::MaskedSpanFor(LayerBlendMode::Normal, opacity);
            if (!span) continue;  // no such path on this processor
            for (const bool lower : {false, true}) {
                const std::vector<uint8_t> expected = ReferenceRow(
                    LayerBlendMode::Normal, target, source,
                    [&](int i) { return (double(levels[size_t(i) * 4]) / 255) * opacity; }, lower);
                std::vector<uint8_t> row = target;
                span(row.data(), source.data(), levels.data(), opacity, n, lower);
                for (int i = 0; i < n; ++i)
                    ASSERT_EQ(0, std::memcmp(&row[size_t(i) * 4], &expected[size_t(i) * 4], 4))
                        << "sa " << sa << " pixel " << i << " level " << int(levels[size_t(i) * 4]) << " opacity "
                        << opacity << (lower ? " lowered" : "");
            }
        }
    }
}

// Every mode's span function against Composite on random rows: any alpha on both sides, colours above
// alpha (with and without lowering), per-pixel coverage and constant coverage below, at and above 1.
// The divisions the spans take from tables must give the reference's doubles, so any difference in a
// table or an operand order shows as a byte here.
TEST(SoftwareBackendTest, SpanFunctionsMatchCompositeOnRandomRows) {
    std::mt19937 rng(77);
    constexpr int n = 4099;
    std::vector<uint8_t> source(size_t(n) * 4), target(size_t(n) * 4);
    std::vector<double> coverage(n);
    for (int m = 0; m < 13; ++m) {
        const SoftwareComposite::SpanFunction span = SoftwareComposite::SpanFor(LayerBlendMode(m));
        for (int round = 0; round < 4; ++round) {
            for (int i = 0; i < n; ++i) {
                for (int c = 0; c < 4; ++c) {
                    source[size_t(i) * 4 + c] = uint8_t(rng());
                    target[size_t(i) * 4 + c] = uint8_t(rng());
                }
                // Opaque, clear and valid premultiplied pixels are common in images: give them room.
                const uint32_t kind = rng() % 8;
                if (kind == 0) source[size_t(i) * 4 + 3] = 255;
                if (kind == 1) target[size_t(i) * 4 + 3] = 255;
                if (kind == 2) target[size_t(i) * 4 + 3] = 0;
                coverage[size_t(i)] = kind == 3 ? 1.0 : (rng() % 1001) / 1000.0;
            }
            const bool lower = round % 2 == 1;
            const bool perPixel = round < 2;
            const double constK = round == 2 ? 0.37 : 1.0;
            const std::vector<uint8_t> expected = ReferenceRow(
                LayerBlendMode(m), target, source, [&](int i) { return perPixel ? coverage[size_t(i)] : constK; }, lower);
            std::vector<uint8_t> row = target;
            span(row.data(), source.data(), perPixel ? coverage.data() : nullptr, constK, n, lower);
            for (int i = 0; i < n; ++i)
                ASSERT_EQ(0, std::memcmp(&row[size_t(i) * 4], &expected[size_t(i) * 4], 4))
                    << "mode " << m << " round " << round << " pixel " << i;
        }
    }
}

// The wide Normal path reads a byte's unit value b / 255.0 off its bits: b repeated eight times as a
// fraction of 2^64, converted to the nearest double. That is the division's double for every byte.
TEST(SoftwareBackendTest, RepeatedByteFractionIsTheUnitValueOfEveryByte) {
    for (uint64_t b = 0; b < 256; ++b)
        EXPECT_EQ(double(b * 0x0101010101010101ull) * 0x1p-64, double(b) / 255.0) << b;
    // The mask rows read on the grid take their levels that way: every byte, at two opacities, with a
    // remainder past the last run of sixteen.
    std::vector<uint8_t> levels(size_t(259) * 4);
    for (size_t i = 0; i < 259; ++i) levels[i * 4] = uint8_t(i * 7);
    for (const double opacity : {1.0, 0.37}) {
        std::vector<double> k(259);
        SoftwareCoverage::MaskLevelsRow(levels.data(), opacity, k.data(), 259);
        for (size_t i = 0; i < 259; ++i) EXPECT_EQ(k[i], (double(levels[i * 4]) / 255) * opacity) << i;
    }
}

// Opaque samples over opaque targets at coverage 1, where the separable modes take integer forms: every
// mode's span against Composite on all 65536 (target, source) byte pairs in the red channel (green and
// blue random), with a few pixels of partial alpha on either side so that mixed runs of eight go through
// the per-pixel loop, and a row length that leaves a remainder.
TEST(SoftwareBackendTest, SpanFunctionsMatchCompositeOnEveryOpaqueBytePair) {
    std::mt19937 rng(90);
    constexpr int n = 65536 + 5;
    std::vector<uint8_t> source(size_t(n) * 4), target(size_t(n) * 4);
    for (int i = 0; i < n; ++i) {
        const int pair = i & 65535;
        target[size_t(i) * 4] = uint8_t(pair >> 8);
        source[size_t(i) * 4] = uint8_t(pair & 255);
        for (int c = 1; c < 3; ++c) {
            target[size_t(i) * 4 + c] = uint8_t(rng());
            source[size_t(i) * 4 + c] = uint8_t(rng());
        }
        target[size_t(i) * 4 + 3] = source[size_t(i) * 4 + 3] = 255;
        if (rng() % 97 == 0) (rng() % 2 ? target : source)[size_t(i) * 4 + 3] = uint8_t(rng());
    }
    for (int m = 0; m < 13; ++m) {
        const SoftwareComposite::SpanFunction span = SoftwareComposite::SpanFor(LayerBlendMode(m));
        for (const bool lower : {false, true}) {
            const std::vector<uint8_t> expected =
                ReferenceRow(LayerBlendMode(m), target, source, [](int) { return 1.0; }, lower);
            std::vector<uint8_t> row = target;
            span(row.data(), source.data(), nullptr, 1.0, n, lower);
            for (int i = 0; i < n; ++i)
                ASSERT_EQ(0, std::memcmp(&row[size_t(i) * 4], &expected[size_t(i) * 4], 4))
                    << ToString(LayerBlendMode(m)) << " pixel " << i << " target " << int(target[size_t(i) * 4])
                    << " source " << int(source[size_t(i) * 4]) << (lower ? " lowered" : "");
        }
    }
}

// Every path of Multiply, Screen and Overlay (the wide one, which works a block in lanes only where enough
// of it lies over opaque targets and hands runs of the other blocks to the per-pixel loop, and the loop)
// against Composite: blocks of sixteen with 0 to 16 opaque targets, wholly clear samples, opaque samples
// (the integer form at coverage 1) and every alpha between, consecutive blocks the loop takes as one run
// and a remainder past the last block, at constant coverages on and off halves and per pixel.
TEST(SoftwareBackendTest, SeparablePathsMatchCompositeOverTargetsOfEveryOpaqueShare) {
    std::mt19937 rng(6060);
    constexpr int kBlocks = 120;
    const int n = 16 * kBlocks + 11;
    std::vector<uint8_t> source(size_t(n) * 4), target(size_t(n) * 4);
    std::vector<double> perPixel(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        const int block = i / 16, lane = i % 16;
        // Blocks 0..16 hold that many opaque targets, then the count repeats in runs of three alike.
        const int opaqueTargets = block <= 16 ? block : (block / 3) % 17;
        for (int c = 0; c < 3; ++c) {
            source[size_t(i) * 4 + c] = uint8_t(rng());
            target[size_t(i) * 4 + c] = uint8_t(rng());
        }
        const uint32_t kind = rng() % 4;
        source[size_t(i) * 4 + 3] = block % 7 == 5 ? 0 : block % 5 == 2 || kind == 0 ? 255 : uint8_t(rng());
        target[size_t(i) * 4 + 3] = lane < opaqueTargets ? 255 : (kind == 1 ? 0 : uint8_t(rng() % 255));
        perPixel[size_t(i)] = rng() % 4 == 0 ? 1.0 : (rng() % 1001) / 1000.0;
    }
    for (const LayerBlendMode mode : {LayerBlendMode::Multiply, LayerBlendMode::Screen, LayerBlendMode::Overlay}) {
        const std::vector<SoftwareComposite::SpanPath> paths = SoftwareComposite::SeparablePaths(mode);
        ASSERT_STREQ(paths.back().Name, "loop");
        for (const double k : {1.0, 0.6, 0.5, 0.9, -1.0}) {
            const bool byPixel = k < 0;
            for (const bool lower : {false, true}) {
                const std::vector<uint8_t> expected = ReferenceRow(
                    mode, target, source, [&](int i) { return byPixel ? perPixel[size_t(i)] : k; }, lower);
                for (const auto& path : paths) {
                    std::vector<uint8_t> row = target;
                    path.Function(row.data(), source.data(), byPixel ? perPixel.data() : nullptr, byPixel ? 1.0 : k, n,
                                  lower);
                    for (int i = 0; i < n; ++i)
                        ASSERT_EQ(0, std::memcmp(&row[size_t(i) * 4], &expected[size_t(i) * 4], 4))
                            << ToString(mode) << " " << path.Name << " pixel " << i << " coverage " << k
                            << (lower ? " lowered" : "");
                }
            }
        }
    }
}

// Masks read on the grid (a mask of the image's size under a 1:1 draw at a whole-pixel offset) take
// one byte per pixel; masks of other sizes, other offsets and draws with clips interpolate. Every case
// gives the written arithmetic's bytes, in both samplings, at opacities below, at and above 1.
TEST(SoftwareBackendTest, MaskedDrawsOnAndOffTheGridGiveTheWrittenArithmetic) {
    Fixture f;
    std::mt19937 rng(515);
    struct Case {
        const char* name;
        int maskW, maskH;
        double x, y;
        bool clipped;
    };
    const Case cases[] = {
        {"on the grid", 41, 29, 6, 4, false},
        {"on the grid, clipped", 41, 29, 6, 4, true},
        {"half-size mask", 21, 15, 6, 4, false},
        {"double-size mask", 82, 58, -3, 2, false},
        {"off the grid", 41, 29, 6.5, 4.25, false},
        {"off the grid, clipped", 41, 29, 6.5, 4.25, true},
        {"half-size mask, clipped", 21, 15, 6, 4, true},
        {"partly outside the surface", 41, 29, 40, 35, false},
    };
    PixelBufferRef image = RandomImage(rng, 41, 29, 40);
    PixelBufferRef backdrop = RandomImage(rng, 70, 50, 30);
    PixelBufferRef clipCoverage = RandomImage(rng, 5, 4, 50);
    for (const Case& c : cases) {
        PixelBufferRef mask = RandomImage(rng, c.maskW, c.maskH, 50);
        for (LayerSampling sampling : {LayerSampling::Smooth, LayerSampling::Nearest}) {
            for (const double opacity : {1.0, 0.6, 1.5}) {
                for (LayerBlendMode mode : {LayerBlendMode::Normal, LayerBlendMode::Multiply}) {
                    LayerDraw d = DrawOf(image.Get(), Box(c.x, c.y, 41, 29, sampling));
                    d.Opacity = opacity;
                    d.Blend = mode;
                    d.Mask = mask.Get();
                    if (c.clipped)
                        d.Clips = std::make_shared<const std::vector<MaskClip>>(
                            std::vector<MaskClip>{{clipCoverage.Get(), Box(10, 8, 30, 20), 255}});
                    Surface surface(70, 50, f.backend.Pyramid());
                    surface.Write(backdrop.Get());
                    surface.Draw(d);
                    PixelBufferRef expected = Copy(backdrop.Get());
                    RefDraw(*expected, {0, 0, 70, 50}, d);
                    PixelBufferRef actual = surface.Read();
                    std::string where;
                    ASSERT_TRUE(SamePixels(*actual, *expected, &where))
                        << c.name << " sampling " << int(sampling) << " opacity " << opacity << " mode "
                        << ToString(mode) << " at " << where;
                }
            }
        }
    }
}

// Unrotated clips under unrotated draws take their column and row parts from the draw's plan; flipped,
// fractional, scaled and partial clips, two of them, both Outside values and a turned clip beside them
// give the written arithmetic's bytes in both samplings.
TEST(SoftwareBackendTest, ClipsPlannedByColumnAndRowGiveTheWrittenArithmetic) {
    Fixture f;
    std::mt19937 rng(616);
    auto placed = [](double x, double y, double w, double h, bool flipX, bool flipY, double rotation) {
        LayerTransform t = Box(x, y, w, h);
        t.FlipX = flipX;
        t.FlipY = flipY;
        t.Rotation = rotation;
        return t;
    };
    struct Case {
        const char* name;
        std::vector<LayerTransform> clips;
    };
    const Case cases[] = {
        {"one to one", {placed(6, 4, 41, 29, false, false, 0)}},
        {"flipped", {placed(3.5, 2, 30, 25, true, true, 0)}},
        {"scaled and fractional", {placed(10.3, 7.7, 17.25, 40.5, false, true, 0)}},
        {"two, one partial", {placed(0, 0, 70, 50, false, false, 0), placed(20, 15, 12, 9, true, false, 0)}},
        {"beside a turned one", {placed(5, 5, 40, 30, false, false, 0), placed(15, 10, 30, 20, false, false, 25)}},
        {"a half turn", {placed(5, 5, 40, 30, false, false, 180)}},
    };
    PixelBufferRef image = RandomImage(rng, 41, 29, 40);
    PixelBufferRef backdrop = RandomImage(rng, 70, 50, 30);
    for (const Case& c : cases) {
        for (LayerSampling sampling : {LayerSampling::Smooth, LayerSampling::Nearest}) {
            for (uint8_t outside : {uint8_t(0), uint8_t(255)}) {
                std::vector<PixelBufferRef> coverages;
                std::vector<MaskClip> clips;
                for (const LayerTransform& t : c.clips) {
                    coverages.push_back(RandomImage(rng, 3 + int(rng() % 9), 3 + int(rng() % 9), 50));
                    clips.push_back({coverages.back().Get(), t, outside});
                }
                LayerDraw d = DrawOf(image.Get(), Box(6.5, 4, 41, 29, sampling));
                d.Opacity = 0.8;
                d.Clips = std::make_shared<const std::vector<MaskClip>>(clips);
                Surface surface(70, 50, f.backend.Pyramid());
                surface.Write(backdrop.Get());
                surface.Draw(d);
                PixelBufferRef expected = Copy(backdrop.Get());
                RefDraw(*expected, {0, 0, 70, 50}, d);
                PixelBufferRef actual = surface.Read();
                std::string where;
                ASSERT_TRUE(SamePixels(*actual, *expected, &where))
                    << c.name << " sampling " << int(sampling) << " outside " << int(outside) << " at " << where;
            }
        }
    }
}

// Draws d over the backdrop on a surface of the backdrop's size and compares with the written
// arithmetic; where they differ goes to `where`.
bool DrawsAsWritten(Fixture& f, const PixelBufferRef& backdrop, const LayerDraw& d, std::string* where) {
    const int32_t w = backdrop->Width(), h = backdrop->Height();
    Surface surface(w, h, f.backend.Pyramid());
    surface.Write(backdrop.Get());
    surface.Draw(d);
    PixelBufferRef expected = Copy(backdrop.Get());
    RefDraw(*expected, {0, 0, w, h}, d);
    PixelBufferRef actual = surface.Read();
    return SamePixels(*actual, *expected, where);
}

// A layer drawn 1:1 at a whole-pixel offset is read straight from its image whatever its size (the
// column and row plans put it on the grid); the bytes are the written arithmetic's, in every sampling.
TEST(SoftwareBackendTest, OneToOneLayersOfAnySizeGiveTheWrittenArithmetic) {
    Fixture f;
    std::mt19937 rng(2024);
    const int sizes[][2] = {{37, 23}, {100, 7}, {3, 61}, {64, 64}, {45, 45}};
    for (const auto& size : sizes) {
        PixelBufferRef image = RandomImage(rng, size[0], size[1]);
        PixelBufferRef backdrop = RandomImage(rng, 80, 70, 30);
        for (LayerSampling sampling : {LayerSampling::Nearest, LayerSampling::Smooth, LayerSampling::High}) {
            for (const double opacity : {1.0, 0.7}) {
                LayerDraw d = DrawOf(image.Get(), Box(5, -3, size[0], size[1], sampling));
                d.Opacity = opacity;
                std::string where;
                ASSERT_TRUE(DrawsAsWritten(f, backdrop, d, &where))
                    << size[0] << " x " << size[1] << " sampling " << int(sampling) << " at " << where;
            }
        }
    }
}

// Every BilinearRow path against Bilinear a sample at a time, with the pixels off the image read as zero:
// random pixels (colours above alpha too, so lowering has work), starts before, inside and past the
// image, rows off the image above or below, runs shorter than a vector and long ones, unaligned rows and
// output, and weights on the edges (exactly 0, the smallest positive doubles, just below 1, NaN).
TEST(SoftwareBackendTest, BilinearRowPathsMatchBilinearPerSample) {
    const std::vector<SoftwareSampling::BilinearRowPath> paths = SoftwareSampling::BilinearRowPaths();
    ASSERT_FALSE(paths.empty());
    EXPECT_STREQ(paths.back().Name, "pixel");
    std::mt19937 rng(77);
    constexpr int kMaxWidth = 70;
    const double edges[] = {0.0, std::numeric_limits<double>::denorm_min(), 1e-300, 1e-16, 0x1p-53, 0.5,
                            0.9999999, std::nextafter(1.0, 0.0), 0.25};
    auto weight = [&] {
        const uint32_t pick = rng() % 4;
        if (pick == 0) return edges[rng() % std::size(edges)];
        return std::uniform_real_distribution<double>(0, 1)(rng);
    };
    for (int round = 0; round < 3000; ++round) {
        const int width = 1 + int(rng() % kMaxWidth);
        // Each row ends its allocation (a read past it is caught) and starts at any byte.
        const int shift0 = int(rng() % 4), shift1 = int(rng() % 4);
        std::vector<uint8_t> row0(size_t(width) * 4 + shift0), row1(size_t(width) * 4 + shift1);
        uint8_t* line0 = row0.data() + shift0;
        uint8_t* line1 = row1.data() + shift1;
        if (round % 3) {
            for (int i = 0; i < width * 4; ++i) {
                line0[i] = uint8_t(rng() % 3 ? rng() : (rng() % 2) * 255);
                line1[i] = uint8_t(rng() % 3 ? rng() : (rng() % 2) * 255);
            }
        } else {
            // Flat runs (clear, opaque, a colour above its alpha) broken now and then, the rows alike or not:
            // what an image's surroundings and inside look like.
            const uint32_t palette[] = {0, 0xFF000000u, 0x80402010u, 0x10FFFFFFu, 0xFFFFFFFFu};
            uint32_t pixel = palette[rng() % std::size(palette)];
            for (int i = 0; i < width; ++i) {
                if (rng() % 9 == 0) pixel = palette[rng() % std::size(palette)];
                const uint32_t below = rng() % 6 ? pixel : uint32_t(rng());
                std::memcpy(line0 + i * 4, &pixel, 4);
                std::memcpy(line1 + i * 4, &below, 4);
            }
        }
        const uint32_t lines = rng() % 8;  // now and then a row off the image
        const uint8_t* l0 = lines == 0 ? nullptr : line0;
        const uint8_t* l1 = lines == 1 ? nullptr : line1;
        const int n = int(rng() % 3 == 0 ? rng() % 9 : rng() % (width + 12));
        const int x0 = int(rng() % (width + 16)) - 8;
        std::vector<double> fx(static_cast<size_t>(n));
        if (round % 2)
            for (double& f : fx) f = weight();
        else
            std::fill(fx.begin(), fx.end(), weight());  // a 1:1 draw: one weight for the row
        const double nan = std::numeric_limits<double>::quiet_NaN();
        if (round % 7 == 0)
            for (double& f : fx) f = rng() % 4 ? f : nan;
        const double fy = round % 11 == 5 ? nan : weight();

        static const uint8_t zero[4] = {0, 0, 0, 0};
        std::vector<uint8_t> expected(size_t(n) * 4);
        for (int i = 0; i < n; ++i) {
            const int x = x0 + i;
            const bool in0 = x >= 0 && x < width, in1 = x + 1 >= 0 && x + 1 < width;
            SoftwareSampling::Bilinear(l0 && in0 ? l0 + x * 4 : zero, l0 && in1 ? l0 + (x + 1) * 4 : zero,
                                       l1 && in0 ? l1 + x * 4 : zero, l1 && in1 ? l1 + (x + 1) * 4 : zero, fx[size_t(i)],
                                       fy, expected.data() + size_t(i) * 4);
        }
        // The same columns listed one by one, and columns a hair either side of the pixel centres: now and
        // then an x0 repeated or skipped with its weight near 1 or near 0.
        std::vector<int32_t> columns(static_cast<size_t>(n));
        std::vector<double> jittered = fx;
        for (int i = 0; i < n; ++i) columns[size_t(i)] = x0 + i;
        std::vector<int32_t> skipping = columns;
        for (int i = 0; i < n; ++i) {
            if (rng() % 3) continue;
            const bool below = rng() % 2;
            skipping[size_t(i)] += below ? -1 : 0;
            jittered[size_t(i)] = below ? 1 - 0x1p-46 * (1 + rng() % 4) : 0x1p-46 * (rng() % 4);
        }
        std::vector<uint8_t> expectedSkipping(size_t(n) * 4);
        for (int i = 0; i < n; ++i) {
            const int x = skipping[size_t(i)];
            const bool in0 = x >= 0 && x < width, in1 = x + 1 >= 0 && x + 1 < width;
            SoftwareSampling::Bilinear(l0 && in0 ? l0 + x * 4 : zero, l0 && in1 ? l0 + (x + 1) * 4 : zero,
                                       l1 && in0 ? l1 + x * 4 : zero, l1 && in1 ? l1 + (x + 1) * 4 : zero,
                                       jittered[size_t(i)], fy, expectedSkipping.data() + size_t(i) * 4);
        }
        for (const auto& path : paths) {
            auto check = [&](const char* form, const std::vector<uint8_t>& want, auto&& run) {
                std::vector<uint8_t> out(size_t(n) * 4 + 5, 0xA5);
                uint8_t* at = out.data() + 1;  // an unaligned output
                run(at);
                ASSERT_EQ(std::vector<uint8_t>(at, at + size_t(n) * 4), want)
                    << path.Name << " " << form << " round " << round << " width " << width << " x0 " << x0 << " n " << n;
                EXPECT_EQ(out[0], 0xA5) << path.Name << " " << form;
                EXPECT_EQ(out[size_t(n) * 4 + 1], 0xA5) << path.Name << " " << form << ": wrote past the row";
            };
            check("row", expected, [&](uint8_t* at) { path.Row(l0, l1, width, x0, fx.data(), fy, at, n); });
            check("columns", expected,
                  [&](uint8_t* at) { path.Columns(l0, l1, width, columns.data(), fx.data(), fy, at, n); });
            check("skipping columns", expectedSkipping,
                  [&](uint8_t* at) { path.Columns(l0, l1, width, skipping.data(), jittered.data(), fy, at, n); });
        }
    }
}

// A layer drawn 1:1 at a fractional offset (where a shadow or a stroke lands) samples between pixels on
// every row; at offsets on either side of the grid, a hair off it, and reaching past the surface's edges,
// the bytes are the written arithmetic's.
TEST(SoftwareBackendTest, OneToOneLayersAtFractionalOffsetsGiveTheWrittenArithmetic) {
    Fixture f;
    std::mt19937 rng(56);
    const double offsets[][2] = {{5.000000000000001, 8.660254037844386}, {-3.25, 2.5}, {0.4, -6.75},
                                 {4.9999999, 3.0000001}, {60.5, 50.125}, {-20.3, -9.9}};
    const int sizes[][2] = {{37, 23}, {3, 5}, {64, 64}, {9, 61}};
    for (const auto& size : sizes) {
        PixelBufferRef image = RandomImage(rng, size[0], size[1]);
        PixelBufferRef backdrop = RandomImage(rng, 80, 70, 30);
        for (const auto& offset : offsets) {
            for (const double opacity : {1.0, 0.6}) {
                LayerDraw d = DrawOf(image.Get(), Box(offset[0], offset[1], size[0], size[1], LayerSampling::Smooth));
                d.Opacity = opacity;
                std::string where;
                ASSERT_TRUE(DrawsAsWritten(f, backdrop, d, &where))
                    << size[0] << " x " << size[1] << " at " << offset[0] << ", " << offset[1] << ": " << where;
            }
        }
    }
}

// Every path of a clip's two coverage rows between their pixels and of the levels laid over a coverage,
// against the written expressions: columns walking 1:1 with a hair's jitter (repeats and skips), drawn
// larger (each column twice), spread wide (a coverage drawn smaller), running backwards (flipped), near the
// line's end, in lines narrower than a step and runs shorter than one; weights on the edges (0, tiny, just
// below 1) and coverages that are 0, negative zero or NaN.
TEST(SoftwareBackendTest, ClipRowPathsGiveTheWrittenDoubles) {
    const std::vector<SoftwareCoverage::RowsPath> paths = SoftwareCoverage::RowsPaths();
    ASSERT_FALSE(paths.empty());
    EXPECT_STREQ(paths.back().Name, "scalar");
    std::mt19937 rng(56);
    const double edges[] = {0.0, std::numeric_limits<double>::denorm_min(), 1e-15, std::nextafter(1.0, 0.0), 0.5};
    auto weight = [&] {
        return rng() % 4 == 0 ? edges[rng() % std::size(edges)] : std::uniform_real_distribution<double>(0, 1)(rng);
    };
    for (int round = 0; round < 2000; ++round) {
        const int width = 1 + int(rng() % 80);
        std::vector<uint8_t> row0(size_t(width) * 4), row1(size_t(width) * 4);  // a read past either is caught
        for (uint8_t& b : row0) b = uint8_t(rng());
        for (uint8_t& b : row1) b = uint8_t(rng());
        const int n = int(rng() % 3 == 0 ? rng() % 10 : rng() % 90);
        std::vector<int32_t> col0(static_cast<size_t>(n)), col1(static_cast<size_t>(n));
        std::vector<double> fx(static_cast<size_t>(n));
        const uint32_t walk = rng() % 4;
        const int start = int(rng() % uint32_t(width));
        for (int i = 0; i < n; ++i) {
            int c = walk == 0 ? start + i - int(rng() % 5 == 0) : walk == 1 ? start + i / 2
                    : walk == 2 ? start + 3 * i : start - i;
            c = std::clamp(c, 0, width - 1);
            col0[size_t(i)] = c;
            col1[size_t(i)] = std::min(c + 1, width - 1);
            fx[size_t(i)] = weight();
        }
        const double fy = weight();
        std::vector<double> k0(static_cast<size_t>(n));
        for (double& k : k0) {
            const uint32_t pick = rng() % 16;
            k = pick == 0 ? 0.0 : pick == 1 ? -0.0 : pick == 2 ? std::numeric_limits<double>::quiet_NaN()
                                                               : std::uniform_real_distribution<double>(0, 1)(rng);
        }
        std::vector<double> top(static_cast<size_t>(n)), bottom(static_cast<size_t>(n)), k = k0;
        for (int i = 0; i < n; ++i) {
            const size_t a = size_t(col0[size_t(i)]) * 4, b = size_t(col1[size_t(i)]) * 4;
            const double f = fx[size_t(i)];
            top[size_t(i)] = double(row0[a]) * (1 - f) + double(row0[b]) * f;
            bottom[size_t(i)] = double(row1[a]) * (1 - f) + double(row1[b]) * f;
            k[size_t(i)] = ((bottom[size_t(i)] * fy + (1 - fy) * top[size_t(i)]) / 255) * k[size_t(i)];
        }
        auto same = [](const std::vector<double>& a, const std::vector<double>& b) {
            return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
        };
        for (const auto& path : paths) {
            std::vector<double> t(static_cast<size_t>(n), -1), u(static_cast<size_t>(n), -1), kk = k0;
            path.InterpolatedRows(row0.data(), row1.data(), width, col0.data(), col1.data(), fx.data(), t.data(),
                                  u.data(), n);
            ASSERT_TRUE(same(t, top) && same(u, bottom)) << path.Name << " round " << round << " walk " << walk;
            path.RowLevelsTimes(top.data(), bottom.data(), fy, kk.data(), n);
            ASSERT_TRUE(same(kk, k)) << path.Name << " round " << round;
            // Over a coverage that is one factor everywhere, written without reading it.
            const double factor = k0.empty() ? 0.5 : k0[0];
            std::vector<double> constant(static_cast<size_t>(n), factor), once(static_cast<size_t>(n), -1);
            path.RowLevelsTimes(top.data(), bottom.data(), fy, constant.data(), n);
            path.RowLevels(top.data(), bottom.data(), fy, factor, once.data(), n);
            ASSERT_TRUE(same(once, constant)) << path.Name << " round " << round;
        }
    }
}

}  // namespace
}  // namespace ormolite
