/*
 * Tests for the canvas document model: documents, their image layers and layer masks. ThreeLayers
 * builds a fixed three-layer document from MakeLayer and IdOf, and most tests derive changed
 * copies from it through the With and Replacing methods. They check that the copies leave the
 * original untouched and share unchanged layers. They also pin down equality, hashing and ToString
 * output. The mask tests trace how Beyond derives one value from the coverage border.
 */
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "core/model/CanvasDocument.h"
#include "tests/TestSupport.h"

namespace ormolite {
namespace {

using testing::ExpectThrow;
using testing::LiveBufferCheck;
using testing::SetPixel;

// True when a == b compiles for the two types. The asserts below make sure none of these pairs can
// be compared, so a layer compared by mistake with a document, a pointer or another record type
// fails to build.
template <class A, class B>
concept Comparable = requires(const A& a, const B& b) { a == b; };
static_assert(!Comparable<ImageLayer, CanvasDocument>);
static_assert(!Comparable<LayerMask, LayerShapeStyle>);
static_assert(!Comparable<ImageLayer, ImageLayerPtr>);

// Only the last byte varies, so distinct small numbers give distinct ids. IdOf(1) prints as
// ab000000-0000-0000-0000-000000000001, as the printed-form test expects.
Guid IdOf(uint8_t last) {
    std::array<uint8_t, 16> bytes{};
    bytes[0] = 0xAB;
    bytes[15] = last;
    return Guid(bytes);
}

// The layer is held through a pointer to const, so documents can share it. Origin (1, 2) and size
// 30 x 40 are what the printed form reads back.
ImageLayerPtr MakeLayer(uint8_t id, std::string name) {
    ImageLayer layer;
    layer.Id = IdOf(id);
    layer.Name = std::move(name);
    layer.Transform = LayerTransform{{1, 2}, {30, 40}};
    return std::make_shared<const ImageLayer>(std::move(layer));
}

// Index 0 is "bottom" and 2 is "top". Each call makes new layer objects, yet the results compare
// equal by value, which the refusal test relies on.
CanvasDocument ThreeLayers() {
    CanvasDocument doc;
    doc.Id = IdOf(0);
    doc.Width = 640;
    doc.Height = 480;
    doc.Resolution = 300;
    doc.Layers = EquatableList<ImageLayerPtr>{MakeLayer(1, "bottom"), MakeLayer(2, "middle"), MakeLayer(3, "top")};
    return doc;
}

TEST(CanvasDocument, Defaults) {
    CanvasDocument a, b;
    // Each default document draws its own id, so two defaults never compare equal by id.
    EXPECT_NE(a.Id, b.Id);  // fresh and random
    EXPECT_FALSE(a.Id.IsEmpty());
    EXPECT_EQ(a.Resolution, 72);
    EXPECT_TRUE(a.Layers.IsEmpty());
    EXPECT_EQ(a.Layer(IdOf(1)), nullptr);
    EXPECT_EQ(a.IndexOf(IdOf(1)), -1);
    // Each With call returns a changed copy, and Size is derived from Width and Height.
    EXPECT_EQ(a.WithWidth(3).WithHeight(4).Size(), (Size{3, 4}));

    ImageLayer layer;
    EXPECT_FALSE(layer.Id.IsEmpty());
    EXPECT_NE(layer.Id, ImageLayer().Id);
    EXPECT_TRUE(layer.IsVisible);
    EXPECT_EQ(layer.Opacity, 1);
    EXPECT_EQ(layer.BlendMode, LayerBlendMode::Normal);
    // Every optional or flag member starts empty or false.
    EXPECT_FALSE(layer.Image || layer.ParentId || layer.IsGroup || layer.MaskSourceId || layer.Mask ||
                 layer.Adjustment || layer.Shape || layer.Text || layer.Effects);
}

TEST(CanvasDocument, LayerAndIndexOf) {
    CanvasDocument doc = ThreeLayers();
    EXPECT_EQ(doc.IndexOf(IdOf(2)), 1);
    EXPECT_EQ(doc.Layer(IdOf(3))->Name, "top");
    EXPECT_EQ(doc.IndexOf(IdOf(9)), -1);
    // The first of two layers with one id.
    CanvasDocument twice = doc.WithLayers({MakeLayer(5, "first"), MakeLayer(5, "second")});
    // Lookup scans in list order and stops at the first match, so the duplicate id gives index 0,
    // not 1.
    EXPECT_EQ(twice.IndexOf(IdOf(5)), 0);
    EXPECT_EQ(twice.Layer(IdOf(5))->Name, "first");
}

TEST(CanvasDocument, ReplacingKeepsEverythingElse) {
    const CanvasDocument doc = ThreeLayers();
    const CanvasDocument before = doc;
    // Replacing finds the slot by the new layer's Id and returns a new document; doc itself is
    // const and stays as it was.
    CanvasDocument changed = doc.Replacing(doc.Layer(IdOf(2))->WithOpacity(0.5).WithName("renamed"));
    EXPECT_EQ(changed.Id, doc.Id);
    EXPECT_EQ(changed.Width, 640);
    EXPECT_EQ(changed.Height, 480);
    EXPECT_EQ(changed.Resolution, 300);
    ASSERT_EQ(changed.Layers.Count(), 3);
    EXPECT_EQ(changed.Layers[1]->Name, "renamed");
    EXPECT_EQ(changed.Layers[1]->Opacity, 0.5);
    // Pointer equality: only the replaced slot gets a new object.
    EXPECT_EQ(changed.Layers[0], doc.Layers[0]);  // the other layers are shared, not copied
    EXPECT_EQ(changed.Layers[2], doc.Layers[2]);
    EXPECT_EQ(doc, before);
    EXPECT_EQ(doc.Layers[1]->Name, "middle");
    EXPECT_NE(changed, doc);

    // Replacing a layer with an equal one yields an equal document.
    EXPECT_EQ(doc.Replacing(*doc.Layers[0]), doc);
}

TEST(CanvasDocument, ReplacingAnUnknownLayerIsRefused) {
    const CanvasDocument doc = ThreeLayers();
    // An id none of the three layers carries.
    std::array<uint8_t, 16> bytes{0x0F, 0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0x46, 0x07, 0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};
    ImageLayer stranger = doc.Layers[0]->WithId(Guid(bytes));
    // The message embeds the id in lowercase hyphenated form, and the parameter is named "layer".
    auto error = ExpectThrow<ArgumentError>([&] { doc.Replacing(stranger); });
    EXPECT_STREQ(error.what(), "no layer 0fa1b2c3-d4e5-4607-8899-aabbccddeeff in this document");
    EXPECT_EQ(error.ParamName(), "layer");
    EXPECT_STREQ(error.KindName(), "ArgumentException");
    // A refused replace leaves the document equal to a freshly built one.
    EXPECT_EQ(doc, ThreeLayers());

    // A document with no layers refuses any layer.
    EXPECT_THROW(CanvasDocument().Replacing(*doc.Layers[0]), ArgumentError);
    // A null layer pointer is a separate error kind from an unknown id.
    EXPECT_THROW(doc.Replacing(ImageLayerPtr()), ArgumentNullError);
}

TEST(CanvasDocument, EqualityComparesLayersByValueAndImagesByIdentity) {
    LiveBufferCheck leaks;
    PixelBufferRef image = PixelBuffer::Allocate(4, 4);
    // Same size and same blank pixels, but a different buffer: images compare by buffer identity,
    // so a document using it is unequal.
    PixelBufferRef lookalike = PixelBuffer::Allocate(4, 4);  // same (blank) pixels
    auto build = [&](const PixelBufferPtr& pixels) {
        // Puts the buffer on the bottom layer of a fresh three-layer document.
        return ThreeLayers().Replacing(ThreeLayers().Layers[0]->WithImage(pixels));
    };
    CanvasDocument a = build(image.Get());
    CanvasDocument b = build(image.Get());
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.Hash(), b.Hash());
    EXPECT_NE(a, build(lookalike.Get()));
    EXPECT_NE(a, b.Replacing(b.Layers[2]->WithOpacity(0.5)));
    EXPECT_NE(a, b.WithResolution(72));
    EXPECT_NE(a, b.WithId(IdOf(42)));
    EXPECT_NE(a, b.WithLayers({b.Layers[0], b.Layers[1]}));
    // NaN resolutions compare equal here, which a plain IEEE == on the field would not give.
    EXPECT_EQ(a.WithResolution(NAN), b.WithResolution(NAN));
}

TEST(ImageLayer, EveryFieldTakesPartInEquality) {
    LiveBufferCheck leaks;
    PixelBufferRef image = PixelBuffer::Allocate(2, 2);
    const ImageLayer base = *MakeLayer(1, "layer");
    using Change = std::function<ImageLayer(const ImageLayer&)>;
    // Each entry changes exactly one field, fifteen in all, and every one must break equality.
    const Change changes[] = {
        [](const ImageLayer& l) { return l.WithId(IdOf(77)); },
        [](const ImageLayer& l) { return l.WithName("other"); },
        [](const ImageLayer& l) { return l.WithTransform(l.Transform.WithFlipX(true)); },
        [&](const ImageLayer& l) { return l.WithImage(image.Get()); },
        [](const ImageLayer& l) { return l.WithIsVisible(false); },
        [](const ImageLayer& l) { return l.WithParentId(IdOf(8)); },
        [](const ImageLayer& l) { return l.WithIsGroup(true); },
        [](const ImageLayer& l) { return l.WithOpacity(0.25); },
        [](const ImageLayer& l) { return l.WithBlendMode(LayerBlendMode::Screen); },
        [](const ImageLayer& l) { return l.WithMaskSourceId(IdOf(9)); },
        [&](const ImageLayer& l) { return l.WithMask(LayerMask().WithCoverage(image.Get())); },
        [](const ImageLayer& l) { return l.WithAdjustment(LayerAdjustment()); },
        [](const ImageLayer& l) { return l.WithShape(LayerShapeStyle()); },
        [](const ImageLayer& l) { return l.WithText(LayerText()); },
        [](const ImageLayer& l) { return l.WithEffects(LayerEffects()); },
    };
    for (const Change& change : changes) {
        ImageLayer changed = change(base);
        EXPECT_NE(changed, base) << changed.ToString();
        // Applying the same change twice gives equal layers, the shared image buffer included.
        EXPECT_EQ(changed, change(base));  // and the change itself is a value
    }

    // Nested records compare by value: separately built equal settings are equal.
    auto withSettings = [](const ImageLayer& l) {
        // Adjustment, effects and shape are built anew on each call and must still compare equal.
        return l.WithAdjustment(LayerAdjustment(AdjustmentKind::Levels))
            .WithEffects(LayerEffects{ShadowEffect(), std::nullopt, StrokeEffect()})
            .WithShape(LayerShapeStyle{ShapeKind::Star, 1, 0, 0, 4});
    };
    EXPECT_EQ(withSettings(base), withSettings(base));
    EXPECT_NE(withSettings(base), withSettings(base).WithAdjustment(LayerAdjustment(AdjustmentKind::Curves)));
}

// The hash reads only Id, Name, Transform, ParentId, Opacity and BlendMode. Leaving the other
// fields out still keeps equal layers hashing alike.
TEST(ImageLayer, HashCoversOnlyIdentityFields) {
    LiveBufferCheck leaks;
    PixelBufferRef image = PixelBuffer::Allocate(2, 2);
    const ImageLayer base = *MakeLayer(1, "layer");
    // Pixels, masks and settings do not change the hash...
    for (const ImageLayer& same : {base.WithImage(image.Get()), base.WithIsVisible(false), base.WithIsGroup(true),
                                   base.WithMaskSourceId(IdOf(3)), base.WithMask(LayerMask().WithCoverage(image.Get())),
                                   base.WithText(LayerText()), base.WithEffects(LayerEffects()),
                                   base.WithAdjustment(LayerAdjustment()), base.WithShape(LayerShapeStyle())})
        EXPECT_EQ(same.Hash(), base.Hash()) << same.ToString();
    // ...the six identity fields do.
    for (const ImageLayer& other : {base.WithId(IdOf(2)), base.WithName("x"), base.WithTransform(LayerTransform()),
                                    base.WithParentId(IdOf(4)), base.WithOpacity(0.5),
                                    base.WithBlendMode(LayerBlendMode::Hue)})
        EXPECT_NE(other.Hash(), base.Hash()) << other.ToString();
    // Positive and negative zero opacity must hash alike, although their bits differ.
    EXPECT_EQ(base.WithOpacity(0.0).Hash(), base.WithOpacity(-0.0).Hash());
}

// A layer is live text only when its Image is the very buffer the text was rendered into.
TEST(ImageLayer, IsLiveTextByBufferIdentity) {
    LiveBufferCheck leaks;
    PixelBufferRef rendering = PixelBuffer::Allocate(3, 1);
    // Same pixels in a new buffer, which the second case shows is not live.
    PixelBufferRef copy = rendering->CopyRegion({0, 0, 3, 1});
    LayerText text = LayerText().WithText("글").WithRendered(rendering.Get());
    ImageLayer layer = ImageLayer().WithText(text);

    // Each case names a layer and whether IsLiveText should be true for it.
    struct Case {
        const char* name;
        ImageLayer layer;
        bool live;
    };
    const Case cases[] = {
        {"the rendering itself", layer.WithImage(rendering.Get()), true},
        {"a copy of the rendering", layer.WithImage(copy.Get()), false},
        {"no image", layer, false},
        {"no text", layer.WithImage(rendering.Get()).WithText(std::nullopt), false},
        {"text never rendered", layer.WithText(LayerText()).WithImage(rendering.Get()), false},
        {"neither rendered nor imaged", ImageLayer().WithText(LayerText()), false},
    };
    for (const Case& c : cases) EXPECT_EQ(c.layer.IsLiveText(), c.live) << c.name;
}

TEST(LayerMask, Beyond) {
    LiveBufferCheck leaks;
    // Each case: coverage size and the red value per pixel, row by row.
    struct Case {
        const char* name;
        int w, h;
        // Row-major red values, w * h of them.
        std::vector<uint8_t> red;
        // Expected Beyond: 255 when the mean red of the border pixels is at least 127.5, else 0.
        uint8_t beyond;
    };
    const Case cases[] = {
        {"white border, black centre", 3, 3, {255, 255, 255, 255, 0, 255, 255, 255, 255}, 255},
        {"black border, white centre", 3, 3, {0, 0, 0, 0, 255, 0, 0, 0, 0}, 0},
        // Border samples in order: top row, middle first/last, bottom row: 3 white and 5 black.
        {"three white of eight", 3, 3, {255, 255, 255, 0, 255, 0, 0, 0, 0}, 0},
        {"five white of eight", 3, 3, {255, 255, 255, 255, 0, 255, 0, 0, 0}, 255},
        {"1x1 red 127", 1, 1, {127}, 0},
        {"1x1 red 128", 1, 1, {128}, 255},
        {"mean exactly 127.5", 2, 1, {255, 0}, 255},
        // One pixel wide: the single pixel of each middle row counts once. Samples: 255, 0, 0, 0, 255.
        {"one pixel wide", 1, 5, {255, 0, 0, 0, 255}, 0},
        // Interior pixels are never sampled.
        {"interior ignored", 4, 4, {255, 255, 255, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255, 255, 255, 255}, 255},
    };
    // Worked cases: three white of eight border pixels give a mean of about 95.6, so 0; five give
    // about 159.4, so 255. In "mean exactly 127.5" the mean of 255 and 0 gives 255, so the
    // threshold is inclusive.
    for (const Case& c : cases) {
        PixelBufferRef coverage = PixelBuffer::Allocate(c.w, c.h);
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) {
                // Row-major index, y * w + x.
                uint8_t v = c.red[size_t(y * c.w + x)];
                // Green and blue are zero and alpha is opaque.
                SetPixel(*coverage, x, y, v, 0, 0, 255);  // only red is read
            }
        EXPECT_EQ(LayerMask().WithCoverage(coverage.Get()).Beyond(), c.beyond) << c.name;
    }
}

TEST(LayerMask, BeyondMaterialisesADeferredCoverage) {
    LiveBufferCheck leaks;
    // A white 4 x 4 base with a black 4 x 3 patch over rows 1 to 3, combined as a deferred buffer.
    PixelBufferRef base = testing::Filled(4, 4, 255, 255, 255, 255);
    PixelBufferRef black = testing::Filled(4, 3, 0, 0, 0, 255);
    RasterPatch patch{{0, 1, 4, 3}, black.Get()};
    PixelBufferRef layered = PixelBuffer::Layered(base.Get(), std::span(&patch, 1));
    // Beyond must read the composed pixels. The white base alone would give 255, the composed
    // border gives 4 white of 12 for a mean of 85, so 0.
    ASSERT_TRUE(layered->IsDeferred());
    // Border: top row white (4), the rest black (2 + 2 + 4): 4 of 12 white.
    EXPECT_EQ(LayerMask().WithCoverage(layered.Get()).Beyond(), 0);
}

TEST(LayerMask, Solid) {
    LiveBufferCheck leaks;
    for (bool reveal : {false, true}) {
        // A solid mask has a 1 x 1 coverage that fully hides or fully reveals.
        LayerMask mask = LayerMask::Solid(reveal);
        // Adopt takes over the mask's reference without adding one, so the count stays 1 and the
        // buffer is released at the end of each pass.
        PixelBufferRef owned = PixelBufferRef::Adopt(mask.Coverage);  // the mask's one reference
        EXPECT_EQ(mask.Coverage->Width(), 1);
        EXPECT_EQ(mask.Coverage->Height(), 1);
        EXPECT_EQ(mask.Coverage->ReferenceCount(), 1);
        uint8_t v = reveal ? 255 : 0;
        EXPECT_EQ(testing::GetPixel(*mask.Coverage, 0, 0), (Rgba{v, v, v, 255}));
        EXPECT_TRUE(mask.IsEnabled);
        EXPECT_TRUE(mask.IsLinked);
        // No placement, and Beyond equals the single pixel's value.
        EXPECT_FALSE(mask.Placement);
        EXPECT_EQ(mask.Beyond(), v);
    }
}

TEST(LayerMask, EqualityAndPrintedForm) {
    LiveBufferCheck leaks;
    PixelBufferRef a = PixelBuffer::Allocate(1, 1);
    PixelBufferRef b = PixelBuffer::Allocate(1, 1);
    // Fields in order: Coverage, IsEnabled, Placement, IsLinked. IsLinked is false here, so
    // WithIsLinked(true) must differ.
    LayerMask mask{a.Get(), true, LayerTransform{{1, 1}, {2, 2}}, false};
    EXPECT_EQ(mask, (LayerMask{a.Get(), true, LayerTransform{{1, 1}, {2, 2}}, false}));
    EXPECT_EQ(mask.Hash(), (LayerMask{a.Get(), true, LayerTransform{{1, 1}, {2, 2}}, false}).Hash());
    EXPECT_NE(mask, mask.WithCoverage(b.Get()));
    EXPECT_NE(mask, mask.WithIsEnabled(false));
    EXPECT_NE(mask, mask.WithPlacement(std::nullopt));
    EXPECT_NE(mask, mask.WithIsLinked(true));
    // Coverage prints as its type name, an empty Placement prints as nothing, and default
    // IsEnabled and IsLinked are True.
    EXPECT_EQ(LayerMask().WithCoverage(a.Get()).ToString(),
              "LayerMask { Coverage = Ormolite_rodedi_rov.Core.PixelBuffer, IsEnabled = True, Placement = , IsLinked = True }");
}

TEST(DocumentRecords, PrintedForms) {
    EXPECT_EQ((LayerShapeStyle{ShapeKind::Ellipse, 1, 0.5, 0, 2.5}).ToString(),
              "LayerShapeStyle { Kind = Ellipse, Red = 1, Green = 0.5, Blue = 0, CornerRadius = 2.5 }");
    CanvasDocument doc = ThreeLayers();
    // Layers prints only its type name, not its contents, and the derived Size is appended after
    // the stored fields.
    EXPECT_EQ(doc.ToString(),
              "CanvasDocument { Id = ab000000-0000-0000-0000-000000000000, Width = 640, Height = 480, Resolution = 300, "
              "Layers = EquatableList, Size = Size { Width = 640, Height = 480 } }");

    ImageLayer layer = doc.Layers[0]->WithParentId(IdOf(2));
    const std::string printed = layer.ToString();
    // rfind at position 0 is a prefix check; the transform's own printed form is left unpinned.
    EXPECT_EQ(printed.rfind("ImageLayer { Id = ab000000-0000-0000-0000-000000000001, Name = bottom, Transform = "
                            "LayerTransform { ",
                            0),
              0u);
    // Derived members, IsLiveText, Origin and Size, follow the stored fields. Empty optionals
    // print as nothing.
    const std::string tail =
        "Image = , IsVisible = True, ParentId = ab000000-0000-0000-0000-000000000002, IsGroup = False, Opacity = 1, "
        "BlendMode = Normal, MaskSourceId = , Mask = , Adjustment = , Shape = , Text = , Effects = , IsLiveText = "
        "False, Origin = Point { X = 1, Y = 2 }, Size = Size { Width = 30, Height = 40 } }";
    EXPECT_NE(printed.find(tail), std::string::npos) << printed;
}

}  // namespace
}  // namespace ormolite
