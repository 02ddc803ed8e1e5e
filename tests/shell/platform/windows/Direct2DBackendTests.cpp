/*
 * Checks that Direct2DBackend draws what SoftwareRenderBackend draws. Each Scene runs on a W x H
 * surface after an opaque Background, once in software as the reference and once on the GPU. The
 * GPU run is either offscreen or through a window swap chain, read back with CaptureBackBuffer.
 * Compare measures the channel differences, and ExpectWithinTolerance holds them to limits set by
 * the scene's Tolerance. The fallback fixture makes the backend treat both effects as missing, so
 * effect draws go through software, must match to the byte and are counted by SoftwareDraws.
 * Further tests cover resource counts, masks, the downsample pyramid, Clear and Write, names,
 * GraphicsDevice swap chains, format probing and HResultException.
 */
#include "shell/platform/windows/Direct2DBackend.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "core/render/SoftwareBackend.h"
#include "shell/platform/windows/MainWindow.h"
#include "tests/PixelPatterns.h"
#include "tests/TestSupport.h"
#include "tests/shell/platform/windows/SystemCapabilities.h"

namespace ormolite::shell {
namespace {

using ormolite::testing::Filled;
using ormolite::testing::GetPixel;
using ormolite::testing::LiveBufferCheck;
using ormolite::testing::PatternImage;
using ormolite::testing::SetPixel;

// Surface size for every scene; Compare walks exactly this many pixels, so both buffers it reads
// must be at least W x H.
constexpr int32_t W = 128, H = 96;

// Large flat cells of colour with a few sharp edges: scaled and rotated draws are compared on the cells'
// insides, where smooth sampling of any kind must give the cell's colour.
PixelBufferRef Blocks(int w, int h, int cell) {
    // The cell index is i = x / cell + 3 * (y / cell), and each channel cycles on i. With cell 40,
    // pixel (85, 50) has i = 2 + 3 = 5 and colour (90, 200, 230, 255). Horizontal neighbours
    // differ by 1 in i and vertical ones by 3, so i % 4, and with it red, always changes across a
    // cell edge.
    PixelBufferRef buffer = PixelBuffer::Allocate(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int i = x / cell + 3 * (y / cell);
            SetPixel(*buffer, x, y, uint8_t(40 + 50 * (i % 4)), uint8_t(200 - 30 * (i % 5)), uint8_t(90 + 70 * (i % 3)), 255);
        }
    return buffer;
}

// Source images shared by all scenes. Grey is a single pixel stretched into the background, and
// Cells is 240 x 180 in 40-pixel cells.
struct Images {
    PixelBufferRef Grey = Filled(1, 1, 60, 64, 70, 255);
    PixelBufferRef Photo = PatternImage(64, 48, 7);
    PixelBufferRef Translucent = PatternImage(40, 30, 11, -1);
    PixelBufferRef Cells = Blocks(240, 180, 40);
    PixelBufferRef Mask = PatternImage(64, 48, 3);

    // Wraps a buffer in a BufferSource with the flag true; the upload test below shows that with
    // false the backend uploads the source on every draw.
    PixelSourcePtr Fixed(const PixelBufferRef& b) const { return std::make_shared<BufferSource>(b.Get(), true); }
};

// The other transform fields keep their defaults, so there is no rotation and no flip.
LayerTransform At(double x, double y, double w, double h, LayerSampling sampling = LayerSampling::High) {
    LayerTransform t;
    t.Origin = {x, y};
    t.Size = {w, h};
    t.Sampling = sampling;
    return t;
}

// Every scene starts with an opaque background, so a window's swap chain (which ignores alpha) shows
// the same pixels as an offscreen surface.
void Background(IRenderSurface& s, const Images& im) {
    s.Clear();
    // Nearest sampling of a single pixel fills every pixel with exactly (60, 64, 70, 255), the
    // value the Multiply clip test below checks outside its clip.
    s.Draw(LayerDraw{im.Fixed(im.Grey), At(0, 0, W, H, LayerSampling::Nearest)});
}

// Plain bounds the worst channel error at 8 and the mean at 0.2 over the whole image. FlatAreas
// bounds, at 2, only pixels inside single-colour 7 x 7 neighbourhoods, since smooth sampling may
// differ near edges.
enum class Tolerance { Plain, FlatAreas };

struct Scene {
    const char* Name;
    Tolerance Kind;
    std::function<void(IRenderSurface&, const Images&)> Run;
};

// Built once on first call and shared by every test, some of which look scenes up by name. The
// pyramid scenes draw the 240-wide Cells at 96, a 0.4 scale under half, and at 57, about 0.24 and
// under a quarter.
const std::vector<Scene>& Scenes() {
    static const std::vector<Scene> scenes = {
        {"normal nearest", Tolerance::Plain,
         [](IRenderSurface& s, const Images& im) {
             s.Draw(LayerDraw{im.Fixed(im.Photo), At(10, 7, 64, 48, LayerSampling::Nearest)});
         }},
        {"normal high at scale one", Tolerance::Plain,
         [](IRenderSurface& s, const Images& im) { s.Draw(LayerDraw{im.Fixed(im.Photo), At(30, 20, 64, 48)}); }},
        {"opacity and alpha", Tolerance::Plain,
         [](IRenderSurface& s, const Images& im) {
             s.Draw(LayerDraw{im.Fixed(im.Photo), At(0, 0, 64, 48, LayerSampling::Nearest), 0.6});
             s.Draw(LayerDraw{im.Fixed(im.Translucent), At(20, 10, 40, 30, LayerSampling::Nearest), 0.8});
         }},
        {"flips", Tolerance::Plain,
         [](IRenderSurface& s, const Images& im) {
             auto t = At(2, 3, 64, 48, LayerSampling::Nearest);
             t.FlipX = true;
             s.Draw(LayerDraw{im.Fixed(im.Photo), t});
             t = At(60, 40, 64, 48, LayerSampling::Nearest);
             t.FlipY = true;
             s.Draw(LayerDraw{im.Fixed(im.Photo), t});
         }},
        {"quarter turns", Tolerance::Plain,
         [](IRenderSurface& s, const Images& im) {
             // 270.0005 is just off a quarter turn, yet the exactness test below still expects
             // this scene to match software pixel for pixel.
             const double turns[] = {90, 180, 270.0005, -90};
             for (int i = 0; i < 4; ++i) {
                 auto t = At(8 + 30 * i, 30, 40, 30, LayerSampling::Nearest);
                 t.Rotation = turns[i];
                 s.Draw(LayerDraw{im.Fixed(im.Translucent), t});
             }
         }},
        {"pushed clip", Tolerance::Plain,
         [](IRenderSurface& s, const Images& im) {
             // The clip has fractional edges, and the exactness test below needs both backends to
             // cover the same pixels with it.
             s.PushClip({20.4, 10.6, 50, 40});
             s.Draw(LayerDraw{im.Fixed(im.Photo), At(0, 0, 64, 48, LayerSampling::Nearest)});
             s.PopClip();
         }},
        {"layer mask", Tolerance::Plain,
         [](IRenderSurface& s, const Images& im) {
             s.Draw(LayerDraw{im.Fixed(im.Photo), At(12, 12, 64, 48, LayerSampling::Nearest), 1.0,
                              LayerBlendMode::Normal, im.Mask.Get()});
         }},
        {"moved by a fraction", Tolerance::FlatAreas,
         [](IRenderSurface& s, const Images& im) { s.Draw(LayerDraw{im.Fixed(im.Cells), At(-20.5, -10.25, 240, 180)}); }},
        {"scaled up", Tolerance::FlatAreas,
         [](IRenderSurface& s, const Images& im) { s.Draw(LayerDraw{im.Fixed(im.Cells), At(-30, -20, 300, 225)}); }},
        {"pyramid level one", Tolerance::FlatAreas,
         [](IRenderSurface& s, const Images& im) { s.Draw(LayerDraw{im.Fixed(im.Cells), At(4, 2, 96, 72)}); }},
        {"pyramid level two", Tolerance::FlatAreas,
         [](IRenderSurface& s, const Images& im) { s.Draw(LayerDraw{im.Fixed(im.Cells), At(10, 10, 57, 43)}); }},
        {"rotated", Tolerance::FlatAreas,
         [](IRenderSurface& s, const Images& im) {
             auto t = At(-40, -30, 240, 180);
             // A 17-degree turn puts smooth sampling along every cell edge, so only flat areas are
             // compared.
             t.Rotation = 17;
             s.Draw(LayerDraw{im.Fixed(im.Cells), t});
         }},
    };
    return scenes;
}

struct Difference {
    // The worst absolute difference of any channel at any pixel.
    int Max = 0;
    // The sum of absolute channel differences divided by all W * H * 4 channels.
    double Mean = 0;
    int FlatMax = 0;  // over pixels whose 7 x 7 neighbourhood in the reference is one colour
};

Difference Compare(PixelBuffer& reference, PixelBuffer& actual) {
    Difference d;
    int64_t sum = 0;
    // Pixels are four bytes each, counted from the start of row y.
    auto px = [](PixelBuffer& b, int x, int y) { return b.Row(y).data() + x * 4; };
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const uint8_t* r = px(reference, x, y);
            const uint8_t* a = px(actual, x, y);
            int worst = 0;
            for (int k = 0; k < 4; ++k) {
                const int e = std::abs(int(r[k]) - int(a[k]));
                worst = std::max(worst, e);
                sum += e;
            }
            d.Max = std::max(d.Max, worst);
            // Pixels within 3 of the border are never flat, since their 7 x 7 window would leave
            // the image.
            bool flat = x >= 3 && y >= 3 && x < W - 3 && y < H - 3;
            for (int j = -3; flat && j <= 3; ++j)
                for (int i = -3; flat && i <= 3; ++i) flat = std::memcmp(px(reference, x + i, y + j), r, 4) == 0;
            if (flat) d.FlatMax = std::max(d.FlatMax, worst);
        }
    // With 128 x 96 x 4 = 49152 channels, a single channel off by 8 gives a mean of about 0.00016.
    d.Mean = double(sum) / (double(W) * H * 4);
    return d;
}

// Each test gets a fresh backend on the device shared across tests, or is skipped where no device
// can be made.
class Direct2DBackendTest : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_CAPABILITY(Device);
        device_ = testing::SharedDevice();
        backend_ = std::make_unique<Direct2DBackend>(*device_);
    }
    void TearDown() override { backend_.reset(); }

    // Draws the reference in a throwaway software backend; the pixels it reads outlive the surface
    // and the backend, both disposed after the read.
    PixelBufferRef Software(const Scene& scene) {
        SoftwareRenderBackend software;
        auto surface = software.CreateSurface(W, H);
        Background(*surface, images_);
        scene.Run(*surface, images_);
        PixelBufferRef pixels = surface->Read();
        surface->Dispose();
        software.Dispose();
        return pixels;
    }
    PixelBufferRef Offscreen(const Scene& scene) {
        auto surface = backend_->CreateSurface(W, H);
        Background(*surface, images_);
        scene.Run(*surface, images_);
        return surface->Read();
    }
    // Plain scenes must pass both the worst and the mean bound, and FlatAreas scenes only the
    // flat-area bound.
    void ExpectWithinTolerance(const Scene& scene, PixelBuffer& reference, PixelBuffer& actual, const char* how) {
        const Difference d = Compare(reference, actual);
        SCOPED_TRACE(std::string(scene.Name) + " (" + how + "): max " + std::to_string(d.Max) + ", mean " +
                     std::to_string(d.Mean) + ", flat max " + std::to_string(d.FlatMax));
        if (scene.Kind == Tolerance::Plain) {
            EXPECT_LE(d.Max, 8);
            EXPECT_LE(d.Mean, 0.2);
        } else {
            EXPECT_LE(d.FlatMax, 2);
        }
    }

    // Declared first, so it is destroyed after every other member.
    LiveBufferCheck live_;
    Images images_;
    // Not owned: it points at the shared device or at a test's own device.
    GraphicsDevice* device_ = nullptr;
    std::unique_ptr<Direct2DBackend> backend_;
};

TEST_F(Direct2DBackendTest, OffscreenScenesMatchTheSoftwareBackend) {
    for (const Scene& scene : Scenes()) {
        PixelBufferRef reference = Software(scene);
        PixelBufferRef actual = Offscreen(scene);
        ExpectWithinTolerance(scene, *reference, *actual, "offscreen");
    }
}

TEST_F(Direct2DBackendTest, WindowScenesMatchTheSoftwareBackend) {
    REQUIRE_CAPABILITY(SwapChain);
    MainWindow window(W, H, false);
    auto own = GraphicsDevice::Create();  // binds a window: not the shared device
    // The fixture's backend is replaced by one built on the window device, and device_ is pointed
    // at that device.
    backend_ = std::make_unique<Direct2DBackend>(*own);
    device_ = own.get();
    // Each scene runs on a swap chain of the probed format and then again on BGRA.
    for (DXGI_FORMAT format : {FormatProbe::Choose(device_->Device()), DXGI_FORMAT_B8G8R8A8_UNORM}) {
        device_->BindWindow(window.Handle(), W, H, format);
        for (const Scene& scene : Scenes()) {
            PixelBufferRef reference = Software(scene);
            {
                // The surface's scope ends before the capture, so the back buffer is read only
                // once the surface is done with it.
                auto surface = backend_->CreateWindowSurface(W, H);
                Background(*surface, images_);
                scene.Run(*surface, images_);
            }
            PixelBufferRef captured = device_->CaptureBackBuffer();
            ExpectWithinTolerance(scene, *reference, *captured, format == DXGI_FORMAT_B8G8R8A8_UNORM ? "BGRA window" : "window");
        }
    }
    device_->ReleaseBackBuffer();
    // The backend built on own is released here, before own goes out of scope.
    backend_.reset();
}

TEST_F(Direct2DBackendTest, AMaskedDrawLeavesTheLayerImageAndThePyramidAlone) {
    // A byte snapshot of the layer image, to show that masked draws never write into it.
    const std::vector<uint8_t> before = ormolite::testing::PixelBytes(*images_.Photo);
    auto surface = backend_->CreateSurface(W, H);
    for (double size : {64.0, 30.0})  // level 0 (the image itself) and level 1 (a pyramid level)
        surface->Draw(LayerDraw{images_.Fixed(images_.Photo), At(0, 0, size, size * 0.75), 1.0, LayerBlendMode::Normal,
                                images_.Mask.Get()});
    EXPECT_EQ(ormolite::testing::PixelBytes(*images_.Photo), before);
    // Level 1 of the backend's pyramid must equal a fresh halving of the unmasked image, so the
    // mask did not reach the cached level either.
    auto [level, halvings] = backend_->Pyramid().Reduced(images_.Photo.Get(), 1);
    PixelBufferRef fresh = DownsamplePyramid::Halve(images_.Photo.Get());
    EXPECT_EQ(ormolite::testing::PixelBytes(*level), ormolite::testing::PixelBytes(*fresh));
}

TEST_F(Direct2DBackendTest, UprightAndQuarterTurnedNearestDrawsAreExact) {
    // Only these scenes, all Nearest at whole-pixel or quarter-turn placements, must match to the
    // byte.
    for (const char* name : {"normal nearest", "flips", "quarter turns", "pushed clip"}) {
        // Every name listed is in Scenes(), so the result of find_if is never the end.
        const Scene& scene = *std::find_if(Scenes().begin(), Scenes().end(),
                                           [&](const Scene& s) { return std::string(s.Name) == name; });
        PixelBufferRef reference = Software(scene);
        PixelBufferRef actual = Offscreen(scene);
        EXPECT_EQ(Compare(*reference, *actual).Max, 0) << name;
    }
}

TEST_F(Direct2DBackendTest, ClipsAndBlendModesMatchWhereTheEffectsExist) {
    REQUIRE_CAPABILITY(AlphaMaskEffect);
    REQUIRE_CAPABILITY(BlendEffect);
    PixelBufferRef coverage = PatternImage(32, 24, 5);
    // A clip's outside value of 0 hides what lies outside its box and 255 shows it; each value is
    // tried with three blend modes.
    for (uint8_t outside : {uint8_t(0), uint8_t(255)})
        for (LayerBlendMode mode : {LayerBlendMode::Normal, LayerBlendMode::Multiply, LayerBlendMode::Screen}) {
            auto clips = std::make_shared<const std::vector<MaskClip>>(
                std::vector<MaskClip>{MaskClip{coverage.Get(), At(20, 15, 32, 24, LayerSampling::Nearest), outside}});
            // The lambda captures mode and clips by reference, so the scene is run within the same
            // loop pass.
            Scene scene{"clip and blend", Tolerance::Plain, [&](IRenderSurface& s, const Images& im) {
                            s.Draw(LayerDraw{im.Fixed(im.Photo), At(10, 10, 64, 48, LayerSampling::Nearest), 1.0, mode,
                                             nullptr, clips});
                        }};
            PixelBufferRef reference = Software(scene);
            PixelBufferRef actual = Offscreen(scene);
            ExpectWithinTolerance(scene, *reference, *actual, "offscreen");
        }
}

TEST_F(Direct2DBackendTest, AMultiplyDrawChangesNothingOutsideThePushedClip) {
    REQUIRE_CAPABILITY(BlendEffect);
    auto surface = backend_->CreateSurface(W, H);
    Background(*surface, images_);
    surface->PushClip({10, 10, 20, 20});
    // A full-surface Multiply inside a 20 x 20 clip: pixels (5, 5) and (40, 40) lie outside and
    // keep the background, while (15, 15) lies inside and changes.
    surface->Draw(LayerDraw{images_.Fixed(images_.Photo), At(0, 0, W, H), 1.0, LayerBlendMode::Multiply});
    PixelBufferRef read = surface->Read();
    EXPECT_EQ(GetPixel(*read, 5, 5), (Rgba{60, 64, 70, 255}));
    EXPECT_EQ(GetPixel(*read, 40, 40), (Rgba{60, 64, 70, 255}));
    EXPECT_NE(GetPixel(*read, 15, 15), (Rgba{60, 64, 70, 255}));
}

// Draws that need the Blend or the Alpha Mask effect, each after exact GPU draws (whole-pixel nearest
// placements), so that where the software backend composites the effect draw over the very same pixels
// the result must equal the software render byte for byte.
struct EffectScene {
    const char* Name;
    bool Opaque;  // over an opaque background, so a window's swap chain shows it too
    int Effects;  // the draws among them that need an effect
    // Run also receives the hiding and the showing clip lists built by the fallback fixture.
    std::function<void(IRenderSurface&, const Images&, const MaskClipList&, const MaskClipList&)> Run;
};

const std::vector<EffectScene>& EffectScenes() {
    static const std::vector<EffectScene> scenes = {
        {"multiply, smooth and scaled, inside a pushed clip", true, 1,
         [](IRenderSurface& s, const Images& im, const MaskClipList&, const MaskClipList&) {
             s.Draw(LayerDraw{im.Fixed(im.Photo), At(10, 7, 64, 48, LayerSampling::Nearest)});
             s.PushClip({15.2, 9.7, 90, 60});
             // A fractional origin, smooth sampling, opacity 0.8 and Multiply inside a fractional
             // clip make this the scene's one effect draw.
             s.Draw(LayerDraw{im.Fixed(im.Cells), At(-7.5, 3.25, 150, 100), 0.8, LayerBlendMode::Multiply});
             s.PopClip();
         }},
        {"every separable and non-separable mode in turn", true, 4,
         [](IRenderSurface& s, const Images& im, const MaskClipList&, const MaskClipList&) {
             // One draw per mode, hence four effect draws.
             const LayerBlendMode modes[] = {LayerBlendMode::Screen, LayerBlendMode::Overlay, LayerBlendMode::ColorBurn,
                                             LayerBlendMode::Luminosity};
             for (int i = 0; i < 4; ++i)
                 s.Draw(LayerDraw{im.Fixed(im.Translucent), At(5 + 28 * i, 20 + 9 * i, 40, 30), 1.0, modes[i]});
         }},
        {"a clip hiding outside its box, then one showing outside it", true, 2,
         [](IRenderSurface& s, const Images& im, const MaskClipList& hiding, const MaskClipList& showing) {
             // Two effect draws: a Nearest Normal draw clipped by the hiding list, then a smooth
             // Difference draw at opacity 0.7 clipped by the showing list.
             s.Draw(LayerDraw{im.Fixed(im.Photo), At(0, 0, 64, 48, LayerSampling::Nearest), 1.0, LayerBlendMode::Normal,
                              nullptr, hiding});
             s.Draw(LayerDraw{im.Fixed(im.Photo), At(50, 40, 64, 48), 0.7, LayerBlendMode::Difference, nullptr,
                              showing});
         }},
        {"over translucent pixels, which the result replaces", false, 2,
         [](IRenderSurface& s, const Images& im, const MaskClipList& hiding, const MaskClipList&) {
             // Clear leaves transparent pixels, so this scene skips the background and the window
             // test skips the scene; the Multiply and the clipped Normal draw are its two effect
             // draws.
             s.Clear();
             s.Draw(LayerDraw{im.Fixed(im.Translucent), At(4, 4, 40, 30, LayerSampling::Nearest)});
             s.Draw(LayerDraw{im.Fixed(im.Translucent), At(14, 9, 40, 30), 0.9, LayerBlendMode::Multiply});
             s.Draw(LayerDraw{im.Fixed(im.Photo), At(10, 10, 64, 48), 1.0, LayerBlendMode::Normal, nullptr, hiding});
         }},
    };
    return scenes;
}

// Builds two clip lists from a 32 x 24 coverage image. Hiding holds one clip that hides outside
// its box. Showing holds one clip that shows outside its box and one, from the layer mask, that
// hides outside it.
class Direct2DFallbackTest : public Direct2DBackendTest {
protected:
    void SetUp() override {
        Direct2DBackendTest::SetUp();
        // When the base SetUp skipped the test there is no device, so nothing more is built.
        if (IsSkipped()) return;
        coverage_ = PatternImage(32, 24, 5);
        hiding_ = std::make_shared<const std::vector<MaskClip>>(
            std::vector<MaskClip>{MaskClip{coverage_.Get(), At(20, 15, 32, 24, LayerSampling::Nearest), 0}});
        showing_ = std::make_shared<const std::vector<MaskClip>>(std::vector<MaskClip>{
            MaskClip{coverage_.Get(), At(60, 45, 32, 24), 255}, MaskClip{images_.Mask.Get(), At(40, 30, 80, 60), 0}});
    }
    // A backend that takes the device to lack both effects, as Wine's does.
    void WithoutEffects(GraphicsDevice& device) {
        // DrawInSoftware sends effect draws the device cannot do to the software backend. The two
        // non-empty reasons make the backend treat both effects as missing, just as non-empty
        // SystemCapabilities entries mark a lack in the tests below.
        backend_ = std::make_unique<Direct2DBackend>(device, MissingEffects::DrawInSoftware);
        backend_->AssumeCapabilities(GraphicsCapabilities{"no Blend effect", "no Alpha Mask effect"});
    }
    // The SurfaceGuard scope releases the surface before the software backend is disposed.
    PixelBufferRef Software(const EffectScene& scene) {
        SoftwareRenderBackend software;
        PixelBufferRef pixels;
        {
            SurfaceGuard surface(software.CreateSurface(W, H));
            if (scene.Opaque) Background(*surface, images_);
            scene.Run(*surface, images_, hiding_, showing_);
            pixels = surface->Read();
        }
        software.Dispose();
        return pixels;
    }
    // Only opaque scenes get the background.
    void Run(IRenderSurface& surface, const EffectScene& scene) {
        if (scene.Opaque) Background(surface, images_);
        scene.Run(surface, images_, hiding_, showing_);
    }

    PixelBufferRef coverage_;
    MaskClipList hiding_, showing_;
};

TEST_F(Direct2DFallbackTest, EffectDrawsTheDeviceLacksAreTheSoftwareBackendsPixels) {
    WithoutEffects(*device_);
    for (const EffectScene& scene : EffectScenes()) {
        // Counted per scene: the software draws it adds must equal the scene's Effects.
        const int64_t before = backend_->SoftwareDraws();
        PixelBufferRef reference = Software(scene);
        PixelBufferRef actual;
        {
            SurfaceGuard surface(backend_->CreateSurface(W, H));
            Run(*surface, scene);
            actual = surface->Read();
        }
        // Every other draw in a scene is an exact GPU draw, so the whole image must match to the
        // byte.
        EXPECT_EQ(Compare(*reference, *actual).Max, 0) << scene.Name;
        EXPECT_EQ(backend_->SoftwareDraws() - before, scene.Effects) << scene.Name;
    }
}

TEST_F(Direct2DFallbackTest, OnAWindowSurfaceOfEitherFormatTheyAreTheSoftwareBackendsPixelsToo) {
    REQUIRE_CAPABILITY(SwapChain);
    MainWindow window(W, H, false);
    auto own = GraphicsDevice::Create();  // binds a window: not the shared device
    device_ = own.get();
    WithoutEffects(*own);
    for (DXGI_FORMAT format : {FormatProbe::Choose(own->Device()), DXGI_FORMAT_B8G8R8A8_UNORM}) {
        own->BindWindow(window.Handle(), W, H, format);
        for (const EffectScene& scene : EffectScenes()) {
            // Translucent results cannot be compared through a swap chain that ignores alpha.
            if (!scene.Opaque) continue;
            PixelBufferRef reference = Software(scene);
            {
                SurfaceGuard surface(backend_->CreateWindowSurface(W, H));
                Run(*surface, scene);
            }
            PixelBufferRef captured = own->CaptureBackBuffer();
            EXPECT_EQ(Compare(*reference, *captured).Max, 0) << scene.Name << ", format " << format;
        }
    }
    own->ReleaseBackBuffer();
    backend_.reset();
}

TEST_F(Direct2DFallbackTest, ABackendLeftToProbeDrawsEveryEffectSceneOnThisDevice) {
    // Where the device has the effects they draw on the GPU, within the tolerances; where it lacks them
    // (Wine) the probe sends them to the software backend. Either way no draw fails.
    backend_ = std::make_unique<Direct2DBackend>(*device_, MissingEffects::DrawInSoftware);
    const testing::SystemCapabilities& system = testing::SystemCapabilities::Get();
    for (const EffectScene& scene : EffectScenes()) {
        PixelBufferRef reference = Software(scene);
        PixelBufferRef actual;
        {
            SurfaceGuard surface(backend_->CreateSurface(W, H));
            ASSERT_NO_THROW(Run(*surface, scene)) << scene.Name;
            actual = surface->Read();
        }
        const Difference d = Compare(*reference, *actual);
        EXPECT_LE(d.Max, 8) << scene.Name;
        EXPECT_LE(d.Mean, 0.2) << scene.Name;
    }
    // Software draws happen exactly when the system lacks at least one of the two effects.
    EXPECT_EQ(backend_->SoftwareDraws() > 0, !system.BlendEffect.empty() || !system.AlphaMaskEffect.empty());
}

TEST_F(Direct2DFallbackTest, ABackendThatRaisesNeverDrawsInSoftware) {
    // The render comparison's backend: what the device cannot draw must show as a failure, not as the
    // software backend's pixels compared with themselves.
    backend_->AssumeCapabilities(GraphicsCapabilities{"no Blend effect", "no Alpha Mask effect"});
    const testing::SystemCapabilities& system = testing::SystemCapabilities::Get();
    const bool lacking = !system.BlendEffect.empty() || !system.AlphaMaskEffect.empty();
    for (const EffectScene& scene : EffectScenes()) {
        SurfaceGuard surface(backend_->CreateSurface(W, H));
        try {
            Run(*surface, scene);
        } catch (const std::exception&) {
            // A throw is accepted only on a system that really lacks an effect.
            EXPECT_TRUE(lacking) << scene.Name;
        }
    }
    // Whatever happened, nothing was drawn in software.
    EXPECT_EQ(backend_->SoftwareDraws(), 0);
}

TEST_F(Direct2DBackendTest, SkippedDrawsMakeNoBitmap) {
    auto surface = backend_->CreateSurface(W, H);
    const GraphicsCreations before = backend_->Created();
    // One draw starts past the right edge, one has opacity 0 and one falls inside an empty clip;
    // none of them may create a bitmap.
    surface->Draw(LayerDraw{images_.Fixed(images_.Photo), At(W + 5, 0, 64, 48)});
    surface->Draw(LayerDraw{images_.Fixed(images_.Photo), At(0, 0, 64, 48), 0.0});
    surface->PushClip({500, 500, 10, 10});  // misses the surface: an empty clip
    surface->Draw(LayerDraw{images_.Fixed(images_.Photo), At(0, 0, 64, 48)});
    EXPECT_EQ(backend_->Created(), before);
    surface->PopClip();
    surface->Draw(LayerDraw{images_.Fixed(images_.Photo), At(0, 0, 64, 48)});
    // After the clip is popped, the same draw makes one bitmap and one upload.
    EXPECT_EQ((backend_->Created() - before).Bitmaps, 1);
    EXPECT_EQ((backend_->Created() - before).Uploads, 1);
}

TEST_F(Direct2DBackendTest, LayerImagesUploadOnceMaskedAndUncachedDrawsEveryTime) {
    auto surface = backend_->CreateSurface(W, H);
    const LayerDraw cached{images_.Fixed(images_.Photo), At(0, 0, 64, 48)};
    const LayerDraw masked = cached.WithMask(images_.Mask.Get());
    const LayerDraw once{std::make_shared<BufferSource>(images_.Photo.Get(), false), At(0, 0, 64, 48)};
    // Each draw is made once before counting. After that a cached source uploads nothing, while
    // masked and uncached draws upload once per draw, 2 across the two counted draws.
    for (const auto& [draw, perDraw] : {std::pair{cached, 0}, std::pair{masked, 1}, std::pair{once, 1}}) {
        surface->Draw(draw);
        const GraphicsCreations before = backend_->Created();
        surface->Draw(draw);
        surface->Draw(draw);
        EXPECT_EQ((backend_->Created() - before).Uploads, 2 * perDraw);
        // What a draw uploads for itself alone goes into the bitmap the previous such draw gave back.
        EXPECT_EQ((backend_->Created() - before).Resources(), 0);
    }
}

TEST_F(Direct2DBackendTest, AnEditedSourceUploadsOnlyItsChanges) {
    PixelBufferRef canvas = PatternImage(64, 48, 9);
    auto editing = std::make_shared<MutableBufferSource>(canvas.Get());
    auto surface = backend_->CreateSurface(W, H);
    const LayerDraw draw{editing, At(0, 0, 64, 48, LayerSampling::Nearest)};
    surface->Draw(draw);
    const int64_t sent = backend_->Created().UploadedPixels;
    SetPixel(*canvas, 5, 6, 250, 0, 0, 255);
    // Changed marks the one edited pixel, so only that pixel is sent again.
    editing->Changed({5, 6, 1, 1});
    surface->Clear();
    surface->Draw(draw);
    EXPECT_EQ(backend_->Created().UploadedPixels - sent, 1);
    PixelBufferRef read = surface->Read();
    EXPECT_EQ(GetPixel(*read, 5, 6), (Rgba{250, 0, 0, 255}));
    // A pixel next to the edit still shows the canvas, so the partial upload kept the rest of the
    // image.
    EXPECT_EQ(GetPixel(*read, 7, 6), GetPixel(*canvas, 7, 6));
}

TEST_F(Direct2DBackendTest, ClearIgnoresClipsAndWriteRefusesOtherSizes) {
    auto surface = backend_->CreateSurface(8, 6);
    PixelBufferRef red = Filled(8, 6, 255, 0, 0, 255);
    surface->Write(red.Get());
    surface->PushClip({2, 2, 2, 2});
    // Clear ignores the pushed 2 x 2 clip and also empties corners far outside it.
    surface->Clear();
    PixelBufferRef read = surface->Read();
    EXPECT_EQ(GetPixel(*read, 0, 0), (Rgba{0, 0, 0, 0}));
    EXPECT_EQ(GetPixel(*read, 7, 5), (Rgba{0, 0, 0, 0}));

    surface->Write(red.Get());
    PixelBufferRef wide = Filled(9, 6, 0, 255, 0, 255);
    // Writing a buffer one pixel wider throws, with parameter name "pixels", and leaves the red
    // contents in place.
    auto error = ormolite::testing::ExpectThrow<ArgumentError>([&] { surface->Write(wide.Get()); });
    EXPECT_EQ(error.ParamName(), "pixels");
    PixelBufferRef after = surface->Read();
    EXPECT_EQ(GetPixel(*after, 3, 3), (Rgba{255, 0, 0, 255}));
}

TEST_F(Direct2DBackendTest, NamesAndWindowSurfaces) {
    EXPECT_EQ(backend_->Name(), device_->IsWarp() ? "direct2d (warp)" : "direct2d");
    // Create(false) makes a WARP device, which the backend names with the warp suffix.
    auto warp = GraphicsDevice::Create(false);
    EXPECT_TRUE(warp->IsWarp());
    EXPECT_EQ(Direct2DBackend(*warp).Name(), "direct2d (warp)");
    // The shared device has no window bound, so it has no back buffer and a window surface cannot
    // be made on it.
    EXPECT_EQ(device_->BackBuffer(), nullptr);
    auto error = ormolite::testing::ExpectThrow<InvalidOperationError>([&] { backend_->CreateWindowSurface(4, 4); });
    EXPECT_STREQ(error.what(), "no window has been bound");
}

// The 2 x 1 mask spans the 8 x 2 source, so each mask pixel covers a 4 x 2 block. The factor comes
// from the mask's red channel, since its alpha is 255 in both pixels.
TEST(Direct2DMaskTest, MultipliesByTheMaskAtEachPixelCentre) {
    LiveBufferCheck live;
    PixelBufferRef pixels = Filled(4, 2, 200, 100, 51, 255);
    PixelBufferRef mask = PixelBuffer::Allocate(2, 1);
    SetPixel(*mask, 0, 0, 255, 0, 0, 255);
    SetPixel(*mask, 1, 0, 128, 0, 0, 255);
    // The region is the right half of an 8 x 2 source: every pixel maps into the mask's second column.
    Direct2DBackend::Surface::ApplyMask(*pixels, *mask, {4, 0, 4, 2}, 8, 2);
    // The expected values equal each channel, alpha included, times 128 / 255 with the fraction
    // dropped: 200 gives 100, 100 gives 50 and 51 gives 25.
    EXPECT_EQ(GetPixel(*pixels, 0, 0), (Rgba{100, 50, 25, 128}));
    EXPECT_EQ(GetPixel(*pixels, 3, 1), (Rgba{100, 50, 25, 128}));
    PixelBufferRef left = Filled(4, 2, 200, 100, 51, 255);
    Direct2DBackend::Surface::ApplyMask(*left, *mask, {0, 0, 4, 2}, 8, 2);
    // The left half maps to the mask's first column, whose value is 255, so the pixels stay
    // unchanged.
    EXPECT_EQ(GetPixel(*left, 2, 1), (Rgba{200, 100, 51, 255}));
}

// ---- the device ----

class GraphicsDeviceTest : public ::testing::Test {
protected:
    // Each test gets its own device, since binding windows changes the device's state.
    void SetUp() override {
        REQUIRE_CAPABILITY(Device);
        device_ = GraphicsDevice::Create();
    }
    std::unique_ptr<GraphicsDevice> device_;
};

TEST_F(GraphicsDeviceTest, SwapChainsAreMadeResizedAndReplaced) {
    REQUIRE_CAPABILITY(SwapChain);
    LiveBufferCheck live;
    MainWindow first(64, 48, false), second(64, 48, false);
    EXPECT_FALSE(device_->CaptureBackBuffer());
    // A size of 0 x 0 gives a 1 x 1 back buffer.
    device_->BindWindow(first.Handle(), 0, 0, DXGI_FORMAT_R8G8B8A8_UNORM);
    EXPECT_EQ(device_->BackBuffer()->GetPixelSize().width, 1u);
    EXPECT_EQ(device_->BackBuffer()->GetPixelSize().height, 1u);
    IDXGISwapChain1* chain = device_->SwapChain();
    // Rebinding the same window at a new size keeps the same swap chain, resized, with two
    // buffers.
    device_->BindWindow(first.Handle(), 30, 20, DXGI_FORMAT_R8G8B8A8_UNORM);
    EXPECT_EQ(device_->SwapChain(), chain);
    DXGI_SWAP_CHAIN_DESC1 description{};
    device_->SwapChain()->GetDesc1(&description);
    EXPECT_EQ(description.BufferCount, 2u);
    EXPECT_EQ(description.Width, 30u);
    // Binding another window makes that window the device's window.
    device_->BindWindow(second.Handle(), 30, 20, DXGI_FORMAT_R8G8B8A8_UNORM);
    EXPECT_EQ(device_->Window(), second.Handle());
    device_->ReleaseBackBuffer();
    EXPECT_EQ(device_->BackBuffer(), nullptr);
    // After the back buffer is released there is nothing to capture.
    EXPECT_FALSE(device_->CaptureBackBuffer());
}

TEST_F(GraphicsDeviceTest, CapturedPixelsAreRedGreenBlueWithOpaqueAlpha) {
    REQUIRE_CAPABILITY(SwapChain);
    LiveBufferCheck live;
    MainWindow window(64, 48, false);
    Direct2DBackend backend(*device_);
    PixelBufferRef colour = Filled(6, 4, 20, 40, 200, 255);
    // A transparent pixel, to show that the capture forces alpha to 255.
    SetPixel(*colour, 1, 1, 0, 0, 0, 0);
    for (DXGI_FORMAT format : {DXGI_FORMAT_R8G8B8A8_UNORM, DXGI_FORMAT_B8G8R8A8_UNORM}) {
        device_->BindWindow(window.Handle(), 6, 4, format);
        backend.CreateWindowSurface(6, 4)->Write(colour.Get());
        PixelBufferRef captured = device_->CaptureBackBuffer();
        // Both swap chain formats come back in red, green, blue order with opaque alpha.
        EXPECT_EQ(GetPixel(*captured, 0, 0), (Rgba{20, 40, 200, 255})) << format;
        EXPECT_EQ(GetPixel(*captured, 1, 1).A, 255) << format;
        // Reading through a fresh window surface keeps red and blue in place as well.
        PixelBufferRef read = backend.CreateWindowSurface(6, 4)->Read();
        EXPECT_EQ(GetPixel(*read, 0, 0).R, 20) << format;
        EXPECT_EQ(GetPixel(*read, 0, 0).B, 200) << format;
    }
    device_->ReleaseBackBuffer();
}

TEST_F(GraphicsDeviceTest, FormatProbeAsksTheDeviceButKnowsTheSwapChainFormats) {
    // RGBA8 supports textures, render targets and swap chains, and it is the format Choose picks.
    // 16-bit float and BGRA can back a swap chain, but 32-bit float cannot.
    const auto rgba = FormatProbe::Probe(device_->Device(), DXGI_FORMAT_R8G8B8A8_UNORM);
    EXPECT_TRUE(rgba.Texture2D && rgba.RenderTarget && rgba.SwapChain) << rgba.ToString();
    EXPECT_EQ(FormatProbe::Choose(device_->Device()), DXGI_FORMAT_R8G8B8A8_UNORM);
    EXPECT_TRUE(FormatProbe::Probe(device_->Device(), DXGI_FORMAT_R16G16B16A16_FLOAT).SwapChain);
    EXPECT_TRUE(FormatProbe::Probe(device_->Device(), DXGI_FORMAT_B8G8R8A8_UNORM).SwapChain);
    EXPECT_FALSE(FormatProbe::Probe(device_->Device(), DXGI_FORMAT_R32G32B32A32_FLOAT).SwapChain);
    // A format value the device does not know gives a Support with every field at its default.
    const auto rejected = FormatProbe::Probe(device_->Device(), DXGI_FORMAT(0x7FFF));
    EXPECT_EQ(rejected, FormatProbe::Support{});
    EXPECT_FALSE(device_->AdapterName().empty() && device_->AdapterName() == "unknown");
}

// The message is the call's name, then " failed: ", then the code as eight hex digits.
// CheckHResult throws for a failure code such as E_FAIL but not for S_FALSE, which counts as
// success.
TEST(HResultExceptionTest, NamesTheCallAndTheCode) {
    HResultException error("ID2D1DeviceContext::CreateEffect", HRESULT(0x88990028));
    EXPECT_STREQ(error.what(), "ID2D1DeviceContext::CreateEffect failed: 0x88990028");
    EXPECT_EQ(error.Code(), HRESULT(0x88990028));
    EXPECT_THROW(CheckHResult(E_FAIL, "x"), HResultException);
    EXPECT_NO_THROW(CheckHResult(S_FALSE, "x"));
}

}  // namespace
}  // namespace ormolite::shell
