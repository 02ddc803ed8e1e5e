// A document written as a PSD and read back: folders, clipping, masks, adjustment layers, effects and live
// text come back as they were, and the picture is the same but for the rounding of straight planes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/model/LayerAdjustment.h"
#include "core/psd/PsdExport.h"
#include "core/psd/PsdImport.h"
#include "core/render/LayerOrmolite.h"
#include "core/render/SoftwareBackend.h"
#include "tests/PixelPatterns.h"
#include "tests/TestSupport.h"
#include "tests/core/render/RenderTestSupport.h"

namespace ormolite {
namespace {

using BufferPool = PixelBufferSet;
using testing::Document;
using testing::Folder;
using testing::PatternImage;
using testing::PixelLayer;

// A soft round blot: opaque inside, transparent outside.
PixelBufferPtr Blot(BufferPool& pool, int size, uint8_t r, uint8_t g, uint8_t b) {
    PixelBufferPtr buffer = pool.Add(PixelBuffer::Allocate(size, size));
    const double c = size / 2.0;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            // Coverage falls from 1 to 0 over one pixel, ending at radius c. For size 20, c = 10:
            // centres within 9 of the middle are opaque and those beyond 10 are transparent. The
            // colours are premultiplied by the resulting alpha.
            const double cover = std::clamp(c - 1 - std::hypot(x + 0.5 - c, y + 0.5 - c), 0.0, 1.0);
            const auto a = static_cast<uint8_t>(std::lround(cover * 255));
            testing::SetPixel(*buffer, x, y, uint8_t(r * a / 255), uint8_t(g * a / 255), uint8_t(b * a / 255), a);
        }
    return buffer;
}

// Builds an opaque grey ramp from 0 at the left column to 255 at the right; std::max guards w = 1.
// For example, w = 24 and x = 12 give 3060/23 = 133.
PixelBufferPtr Ramp(BufferPool& pool, int w, int h) {
    PixelBufferPtr buffer = pool.Add(PixelBuffer::Allocate(w, h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const auto v = static_cast<uint8_t>(255 * x / std::max(1, w - 1));
            testing::SetPixel(*buffer, x, y, v, v, v, 255);
        }
    return buffer;
}

// Releases the one reference an imported document holds on each of its buffers.
struct Imported {
    PsdImportResult Result;
    // Being a destructor, this also runs when an ASSERT returns from the test early. A null
    // document releases nothing, and layers without an image or mask are skipped.
    ~Imported() {
        if (!Result.Document) return;
        for (const ImageLayerPtr& layer : Result.Document->Layers) {
            if (layer->Image) layer->Image->Release();
            if (layer->Mask && layer->Mask->Coverage) layer->Mask->Coverage->Release();
        }
    }
};

// Builds one layer for each feature the round trip checks, in stack order with each folder ahead
// of its children. The inner folder is hidden and nested in group, clipped takes base as its mask
// source, the placed mask is disabled, and two adjustment layers sit below full opacity.
CanvasDocument Original(BufferPool& pool) {
    ImageLayer background = PixelLayer(pool.Add(PatternImage(64, 48, 1))).WithName("background");
    ImageLayer group = Folder().WithName("group");
    ImageLayer inGroup = PixelLayer(pool.Add(PatternImage(30, 20, 2, -1)), 4, 6).WithName("in group")
                             .WithParentId(group.Id).WithBlendMode(LayerBlendMode::Multiply).WithOpacity(0.7);
    ImageLayer inner = Folder().WithName("inner").WithParentId(group.Id).WithIsVisible(false);
    ImageLayer inInner = PixelLayer(Blot(pool, 20, 255, 0, 0), 30, 4).WithName("in inner").WithParentId(inner.Id);

    ImageLayer base = PixelLayer(Blot(pool, 30, 200, 200, 200), 30, 14).WithName("base");
    ImageLayer clipped = PixelLayer(pool.Add(PatternImage(40, 40, 3)), 24, 8).WithName("clipped")
                             .WithMaskSourceId(base.Id).WithBlendMode(LayerBlendMode::Screen);

    LayerMask follows;
    follows.Coverage = Ramp(pool, 24, 24);
    LayerMask placed;
    placed.Coverage = Ramp(pool, 16, 8);
    // placed has an explicit Placement and IsEnabled false, so the round trip must keep a disabled
    // mask disabled.
    placed.Placement = LayerTransform{{6, 30}, {16, 8}};
    placed.IsEnabled = false;
    ImageLayer masked = PixelLayer(pool.Add(PatternImage(24, 24, 4)), 2, 22).WithName("masked").WithMask(follows);
    ImageLayer maskedOff = PixelLayer(pool.Add(PatternImage(20, 12, 5)), 4, 28).WithName("mask off").WithMask(placed);

    LayerEffects effects;
    // The shadow keeps all its defaults; only Red and Size are set on the stroke.
    effects.Shadow = ShadowEffect{};
    StrokeEffect stroke;
    stroke.Red = 1;
    stroke.Size = 2;
    effects.Stroke = stroke;
    ImageLayer styled = PixelLayer(Blot(pool, 16, 0, 0, 255), 44, 2).WithName("styled").WithEffects(effects);

    LayerText text;
    text.Text = "Hi\nthere";
    text.Font = "Arial";
    text.Weight = 700;
    text.AnchorX = 2;
    text.AnchorY = 12;
    // The glyphs buffer is both the text's Rendered image and the layer's pixels.
    const PixelBufferPtr glyphs = Blot(pool, 18, 20, 20, 20);
    text.Rendered = glyphs;
    ImageLayer type = PixelLayer(glyphs, 40, 26).WithName("Hi there").WithText(text);

    LayerAdjustment levels(AdjustmentKind::Levels);
    LevelsSettings levelSettings;
    levelSettings.Ranges = EquatableList<LevelRange>{LevelRange{10, 1.2, 240, 0, 255}, LevelRange{}, LevelRange{},
                                                     LevelRange{}};
    levels.Levels = levelSettings;
    LayerAdjustment curves(AdjustmentKind::Curves);
    CurvesSettings curveSettings;
    // Only the first channel bends, passing through (128, 150); the other three are Diagonal().
    curveSettings.Channels = EquatableList<CurvePoints>{CurvePoints{{0, 0}, {128, 150}, {255, 255}}, CurvesSettings::Diagonal(),
                                                        CurvesSettings::Diagonal(), CurvesSettings::Diagonal()};
    curves.Curves = curveSettings;
    LayerAdjustment hue(AdjustmentKind::Hsv);
    hue.Hue = 20;
    hue.Saturation = -15;
    LayerAdjustment exposure(AdjustmentKind::Exposure);
    exposure.ExposureSettings = ExposureSettings{0.3, 0, 1.1};
    LayerAdjustment map(AdjustmentKind::GradientMap);
    map.GradientMapSettings = GradientMapSettings{{0.1, 0, 0.2}, {1, 0.9, 0.8}, false};

    return Document(64, 48, {background, group, inGroup, inner, inInner, base, clipped, masked, maskedOff, styled, type,
                             ImageLayer{}.WithName("levels").WithAdjustment(levels),
                             ImageLayer{}.WithName("curves").WithAdjustment(curves),
                             ImageLayer{}.WithName("hue").WithAdjustment(hue).WithOpacity(0.5),
                             ImageLayer{}.WithName("exposure").WithAdjustment(exposure),
                             ImageLayer{}.WithName("map").WithAdjustment(map).WithOpacity(0.25)});
}

// Maps an optional id to its layer index, or −1 when there is none, so links are compared by
// position in each document rather than by Guid.
int IndexOf(const CanvasDocument& doc, const std::optional<Guid>& id) {
    return id ? doc.IndexOf(*id) : -1;
}

TEST(PsdRoundTripTests, ADocumentComesBackAsItWent) {
    testing::EmptyCacheBufferCheck live;
    BufferPool pool;
    const CanvasDocument original = Original(pool);
    PsdMemorySink sink;
    // Write returns the notes raised while exporting, and an empty set means none was raised.
    const PsdNotes written = PsdExport::Write(original, sink);
    EXPECT_TRUE(written.Empty());
    const std::vector<std::string> fonts = {"Arial"};
    // The import is given the font list {"Arial"}, the font the text layer uses.
    Imported back{PsdImport::Read(sink.Take(), std::span<const std::string>(fonts))};
    const CanvasDocument& read = *back.Result.Document;
    EXPECT_TRUE(back.Result.Notes.Empty());

    // Layers are compared index by index, so the import must keep the stack order.
    ASSERT_EQ(read.Layers.Count(), original.Layers.Count());
    for (int32_t i = 0; i < original.Layers.Count(); ++i) {
        const ImageLayer& a = *original.Layers[i];
        const ImageLayer& b = *read.Layers[i];
        EXPECT_EQ(b.Name, a.Name) << i;
        EXPECT_EQ(b.IsGroup, a.IsGroup) << a.Name;
        EXPECT_EQ(b.IsVisible, a.IsVisible) << a.Name;
        EXPECT_EQ(b.BlendMode, a.BlendMode) << a.Name;
        // The tolerance allows rounding to 1/255 steps. For example, 0.7 is 178.5 steps and may
        // come back as 178/255 or 179/255, which is 0.5/255 away.
        EXPECT_NEAR(b.Opacity, a.Opacity, 0.51 / 255) << a.Name;
        EXPECT_EQ(IndexOf(read, b.ParentId), IndexOf(original, a.ParentId)) << a.Name;
        EXPECT_EQ(IndexOf(read, b.MaskSourceId), IndexOf(original, a.MaskSourceId)) << a.Name;
        EXPECT_EQ(b.Mask.has_value(), a.Mask.has_value()) << a.Name;
        if (a.Mask && b.Mask) {
            EXPECT_EQ(b.Mask->IsEnabled, a.Mask->IsEnabled) << a.Name;
        }
        EXPECT_EQ(b.Adjustment.has_value(), a.Adjustment.has_value()) << a.Name;
        if (a.Adjustment && b.Adjustment) {
            EXPECT_EQ(b.Adjustment->Kind, a.Adjustment->Kind) << a.Name;
        }
        EXPECT_EQ(b.Effects.has_value(), a.Effects.has_value()) << a.Name;
        if (a.Effects && b.Effects) {
            EXPECT_EQ(b.Effects->Shadow.has_value(), a.Effects->Shadow.has_value()) << a.Name;
            EXPECT_EQ(b.Effects->Stroke.has_value(), a.Effects->Stroke.has_value()) << a.Name;
        }
        EXPECT_EQ(b.Text.has_value(), a.Text.has_value()) << a.Name;
        if (a.Text && b.Text) {
            EXPECT_TRUE(b.IsLiveText()) << a.Name;
            EXPECT_EQ(b.Text->Text, a.Text->Text);
            EXPECT_EQ(b.Text->Font, a.Text->Font);
            EXPECT_EQ(b.Text->Weight, a.Text->Weight);
        }
    }

    // The same picture, but for the rounding of colours divided by their alpha and multiplied back (one
    // level), which adjustment layers above then stretch by their slopes. The layers are compared in three
    // stacks: every layer but the adjustments, the opaque background under the adjustments alone (their
    // settings come back within a level), and the whole document.
    SoftwareRenderBackend backend;
    // Renders only the given layers from both documents and returns the largest channel difference
    // over the 64×48 canvas.
    auto worstOf = [&](const std::vector<int32_t>& indices) {
        std::vector<ImageLayerPtr> a, b;
        for (int32_t i : indices) {
            a.push_back(original.Layers[i]);
            b.push_back(read.Layers[i]);
        }
        PixelBufferRef before = LayerOrmolite::Render(original.WithLayers(EquatableList<ImageLayerPtr>(a)), backend);
        PixelBufferRef after =
            LayerOrmolite::Render(read.WithLayers(EquatableList<ImageLayerPtr>(b)), backend);
        int worst = 0;
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x) {
                const Rgba p = testing::GetPixel(*before, x, y), q = testing::GetPixel(*after, x, y);
                worst = std::max({worst, std::abs(p.R - q.R), std::abs(p.G - q.G), std::abs(p.B - q.B), std::abs(p.A - q.A)});
            }
        return worst;
    };
    // adjustments starts with index 0, the opaque background, which is also in layers and all.
    // Every other index goes to exactly one of layers or adjustments.
    std::vector<int32_t> layers, adjustments{0}, all;
    for (int32_t i = 0; i < original.Layers.Count(); ++i) {
        (original.Layers[i]->Adjustment ? adjustments : layers).push_back(i);
        all.push_back(i);
    }
    EXPECT_LE(worstOf(layers), 1);
    EXPECT_LE(worstOf(adjustments), 1);
    EXPECT_LE(worstOf(all), 5);
}

}  // namespace
}  // namespace ormolite
