/*
 * Tests the pixel commands on layer records. Each command takes a layer and an optional document
 * selection and returns a new record, or none when the layer has no pixels to work on. The source
 * buffer is left as it was, and each result holds a new buffer that the test releases itself
 * before it ends. LayerVia is the exception: it works on a whole document and returns the new
 * document together with the id of the layer it made.
 */
#include "core/edit/PixelCommands.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/model/Localizer.h"
#include "tests/PixelPatterns.h"
#include "tests/TestSupport.h"

namespace ormolite {
namespace {

using testing::Filled;
using testing::GetPixel;
using testing::LiveBufferCheck;
using testing::PixelBytes;
using testing::SetPixel;

// An unflipped, unrotated placement with High sampling, in the field order origin, size, rotation,
// flip X, flip Y, sampling.
LayerTransform Box(double x, double y, double w, double h) {
    return LayerTransform{{x, y}, {w, h}, 0, false, false, LayerSampling::High};
}

// The record only points at the image; the caller's PixelBufferRef or explicit Release calls
// decide how long the buffer lives.
ImageLayer Pixels(const PixelBufferPtr& image, const LayerTransform& t, const char* name = "pixels") {
    ImageLayer layer;
    layer.Name = name;
    layer.Image = image;
    layer.Transform = t;
    return layer;
}

// Placements made by LayerGeometry::Place carry the rounding of its unit fractions.
void ExpectPlacement(const LayerTransform& got, const LayerTransform& expected) {
    // Origin and size get a 1e-9 tolerance; rotation and sampling must match exactly, and the
    // flips are not compared at all.
    EXPECT_NEAR(got.Origin.X, expected.Origin.X, 1e-9);
    EXPECT_NEAR(got.Origin.Y, expected.Origin.Y, 1e-9);
    EXPECT_NEAR(got.Size.Width, expected.Size.Width, 1e-9);
    EXPECT_NEAR(got.Size.Height, expected.Size.Height, 1e-9);
    EXPECT_EQ(got.Rotation, expected.Rotation);
    EXPECT_EQ(got.Sampling, expected.Sampling);
}

// Covers columns 0..4 of a 10 x 10 layer placed at (0, 0). Without antialiasing every pixel is
// either fully in or fully out, so (2, 3) is inside and (8, 3) is outside.
const DocumentSelection Left = DocumentSelection::Rectangle({0, 0, 5, 10}).WithIsAntialiased(false);

TEST(PixelCommands, InvertClearAndFillBytes) {
    LiveBufferCheck live;
    PixelBufferRef image = Filled(10, 10, 100, 60, 20, 128);
    ImageLayer layer = Pixels(image.Get(), Box(0, 0, 10, 10));
    // A shape style is set so that each case can check the command turns the shape layer into
    // plain pixels.
    layer.Shape = LayerShapeStyle{};

    struct Case {
        const char* what;
        std::optional<ImageLayer> result;
        Rgba inside, outside;
    };
    // A feathered edge: the selection covers column 5 half (level 128).
    const DocumentSelection feathered = DocumentSelection::Rectangle({0, 0, 5.5, 10});
    // Only Fill takes the document; here it matches the layer's 10 x 10 box.
    CanvasDocument document;
    document.Width = 10;
    document.Height = 10;
    // Invert subtracts each premultiplied channel from alpha and keeps alpha: 128 - 100 = 28, 128
    // - 60 = 68, 128 - 20 = 108.
    Case cases[] = {
        {"invert keeps premultiplied colour under alpha", PixelCommands::Invert(layer, Left), {28, 68, 108, 128},
         {100, 60, 20, 128}},
        {"clear", PixelCommands::Clear(layer, Left), {0, 0, 0, 0}, {100, 60, 20, 128}},
        {"fill", PixelCommands::Fill(document, layer, Rgba{255, 0, 0, 255}, Left), {255, 0, 0, 255}, {100, 60, 20, 128}},
        {"clear everything without a selection", PixelCommands::Clear(layer, std::nullopt), {0, 0, 0, 0}, {0, 0, 0, 0}},
    };
    for (Case& c : cases) {
        ASSERT_TRUE(c.result) << c.what;
        EXPECT_EQ(GetPixel(*c.result->Image, 2, 3), c.inside) << c.what;
        EXPECT_EQ(GetPixel(*c.result->Image, 8, 3), c.outside) << c.what;
        EXPECT_FALSE(c.result->Shape) << c.what << ": a shape layer becomes pixels";
        // Each result must be a fresh buffer, never the source, which is why each one is released
        // in this loop.
        EXPECT_NE(c.result->Image, image.Get());
        c.result->Image->Release();
    }
    EXPECT_EQ(GetPixel(*image, 2, 3), (Rgba{100, 60, 20, 128})) << "the source is untouched";
    // The half-covered column has a level near 128, which scales every byte by about a half with
    // rounding: (100 x 127 + 127) / 255 = 50 (a level of 127 gives the same bytes here).
    std::optional<ImageLayer> faded = PixelCommands::Clear(layer, feathered);
    // Coverage gives one byte per layer pixel, row by row over the layer's width of 10, so index 3
    // x 10 + 5 is pixel (5, 3).
    const uint8_t level = PixelCommands::Coverage(layer, *image, feathered)[3 * 10 + 5];
    ASSERT_TRUE(level == 127 || level == 128) << int(level);
    // Alpha scales the same way as the colours: (128 x 127 + 127) / 255 = 64.
    EXPECT_EQ(GetPixel(*faded->Image, 5, 3), (Rgba{50, 30, 10, 64}));
    faded->Image->Release();

    // A group and an adjustment layer have no pixels, so every command returns none for them.
    ImageLayer folder;
    folder.IsGroup = true;
    ImageLayer adjustment;
    adjustment.Adjustment = LayerAdjustment{};
    EXPECT_FALSE(PixelCommands::Fill(document, folder, Rgba::Black(), std::nullopt));
    EXPECT_FALSE(PixelCommands::Fill(document, adjustment, Rgba::Black(), std::nullopt));
    EXPECT_FALSE(PixelCommands::Invert(folder, std::nullopt));
    EXPECT_FALSE(PixelCommands::Clear(folder, std::nullopt));
    EXPECT_FALSE(PixelCommands::ContentAwareFill(folder, std::nullopt));
    // A pixel layer without an image is filled over the whole document, placed at (0, 0).
    ImageLayer empty;
    // This 1 x 1 placement at (3, 3) is thrown away; the filled result takes the document's 10 x
    // 10 box.
    empty.Transform = Box(3, 3, 1, 1);
    std::optional<ImageLayer> filled = PixelCommands::Fill(document, empty, Rgba{0, 0, 255, 255}, std::nullopt);
    ASSERT_TRUE(filled);
    EXPECT_EQ(filled->Transform, Box(0, 0, 10, 10));
    EXPECT_EQ(GetPixel(*filled->Image, 9, 9), (Rgba{0, 0, 255, 255}));
    filled->Image->Release();
}

TEST(PixelCommands, CopyAndLayerVia) {
    LiveBufferCheck live;
    // A transparent 20 x 10 image with an opaque block at columns 3..8 and rows 2..5.
    PixelBufferRef image = Filled(20, 10, 0, 0, 0, 0);
    for (int y = 2; y < 6; ++y)
        for (int x = 3; x < 9; ++x) SetPixel(*image, x, y, 10, 20, 30, 255);
    ImageLayer folder;
    folder.Name = "folder";
    folder.IsGroup = true;
    ImageLayer source = Pixels(image.Get(), Box(100, 50, 40, 20), "Layer 1");  // 2 document pixels per pixel
    // Putting the source in the folder lets the test check that the new layer inherits the same
    // parent.
    source.ParentId = folder.Id;
    // This record sits third in the list, so a layer inserted just above the source lands at index
    // 2, between the two.
    ImageLayer top = Pixels(nullptr, Box(0, 0, 1, 1), "Layer 3");
    auto document = std::make_shared<CanvasDocument>();
    document->Width = 300;
    document->Height = 200;
    document->Layers = EquatableList<ImageLayerPtr>(
        {std::make_shared<const ImageLayer>(folder), std::make_shared<const ImageLayer>(source), std::make_shared<const ImageLayer>(top)});
    const CanvasDocumentPtr doc = document;

    // Copy trims to the visible pixels and places them where they stand.
    std::optional<CopiedPixels> copied = PixelCommands::Copy(source, std::nullopt);
    ASSERT_TRUE(copied);
    // The trimmed width is the six opaque columns. Placed at 2 document pixels per pixel, that
    // gives 100 + 3 x 2 = 106 and 50 + 2 x 2 = 54, with size 12 x 8.
    EXPECT_EQ(copied->Pixels->Width(), 6);
    ExpectPlacement(copied->Placement, Box(106, 54, 12, 8));
    copied->Pixels.Reset();
    // Document x from 130 to 140 covers pixel columns 15..19, which are all transparent. Copy and
    // LayerVia both refuse it, and so does LayerVia for an id the document does not hold.
    const DocumentSelection overNothing = DocumentSelection::Rectangle({130, 50, 10, 20});
    EXPECT_FALSE(PixelCommands::Copy(source, overNothing)) << "only transparent pixels selected";
    EXPECT_FALSE(PixelCommands::LayerVia(doc, source.Id, overNothing, false));
    EXPECT_FALSE(PixelCommands::LayerVia(doc, Guid::NewGuid(), std::nullopt, false));

    // Layer via Cut: the source keeps a hole, the new layer lies just above it in the same folder.
    const DocumentSelection leftHalf = DocumentSelection::Rectangle({100, 50, 12, 20}).WithIsAntialiased(false);
    // Document x from 100 to 112 covers pixel columns 0..5; only columns 3..5 of those are opaque.
    std::optional<std::pair<CanvasDocumentPtr, Guid>> cut = PixelCommands::LayerVia(doc, source.Id, leftHalf, true);
    ASSERT_TRUE(cut);
    const CanvasDocument& after = *cut->first;
    ASSERT_EQ(after.Layers.Count(), 4);
    // The edited document keeps the original document's id.
    EXPECT_EQ(after.Id, doc->Id);
    const ImageLayerPtr made = after.Layers[2];
    EXPECT_EQ(made->Id, cut->second);
    EXPECT_EQ(made->Name, Localizer::Format(TextKey::LayerNameNumbered, 2));
    EXPECT_EQ(made->ParentId, folder.Id);
    ExpectPlacement(made->Transform, Box(106, 54, 6, 8));  // pixel columns 3..5
    const ImageLayerPtr holed = after.Layers[1];
    EXPECT_EQ(GetPixel(*holed->Image, 4, 3), (Rgba{0, 0, 0, 0}));
    EXPECT_EQ(GetPixel(*holed->Image, 7, 3), (Rgba{10, 20, 30, 255}));
    EXPECT_EQ(GetPixel(*image, 4, 3), (Rgba{10, 20, 30, 255}));
    made->Image->Release();
    holed->Image->Release();

    // Layer via Copy leaves the source as it was (the same record).
    std::optional<std::pair<CanvasDocumentPtr, Guid>> copy = PixelCommands::LayerVia(doc, source.Id, std::nullopt, false);
    ASSERT_TRUE(copy);
    // Pointer equality: the copy leaves the source's layer record itself in place, so only the new
    // layer's image is released.
    EXPECT_EQ(copy->first->Layers[1], doc->Layers[1]);
    copy->first->Layers[2]->Image->Release();
}

TEST(PixelCommands, MasksAddedDeletedToggled) {
    LiveBufferCheck live;
    // The layer is 400 x 300 inside a 500 x 500 document, so the mask size shows which of the two
    // it follows.
    PixelBufferRef image = Filled(400, 300, 1, 1, 1, 255);
    const ImageLayer layer = Pixels(image.Get(), Box(0, 0, 400, 300));
    CanvasDocument document;
    document.Width = 500;
    document.Height = 500;
    const DocumentSelection rect = DocumentSelection::Rectangle({10, 10, 100, 50}).WithIsAntialiased(false);

    std::optional<ImageLayer> reveal = PixelCommands::AddMask(document, layer, rect, true);
    std::optional<ImageLayer> hide = PixelCommands::AddMask(document, layer, rect, false);
    ASSERT_TRUE(reveal && hide);
    // A mask made from a selection matches the layer's pixel size, not the document's.
    EXPECT_EQ(reveal->Mask->Coverage->Width(), 400);
    EXPECT_EQ(reveal->Mask->Coverage->Height(), 300);
    EXPECT_EQ(GetPixel(*reveal->Mask->Coverage, 20, 20), (Rgba{255, 255, 255, 255}));
    EXPECT_EQ(GetPixel(*reveal->Mask->Coverage, 200, 200), (Rgba{0, 0, 0, 255}));
    EXPECT_EQ(GetPixel(*hide->Mask->Coverage, 20, 20), (Rgba{0, 0, 0, 255})) << "the selection is hidden";
    EXPECT_EQ(GetPixel(*hide->Mask->Coverage, 200, 200), (Rgba{255, 255, 255, 255}));
    // A new mask is enabled and linked, and it has no placement of its own.
    EXPECT_TRUE(reveal->Mask->IsEnabled && reveal->Mask->IsLinked && !reveal->Mask->Placement);
    EXPECT_FALSE(PixelCommands::AddMask(document, *reveal, std::nullopt, true)) << "already masked";
    reveal->Mask->Coverage->Release();
    hide->Mask->Coverage->Release();

    // Without a selection the mask is a single white pixel.
    std::optional<ImageLayer> solid = PixelCommands::AddMask(document, layer, std::nullopt, true);
    ASSERT_TRUE(solid);
    EXPECT_EQ(solid->Mask->Coverage->Width(), 1);
    EXPECT_EQ(GetPixel(*solid->Mask->Coverage, 0, 0), (Rgba{255, 255, 255, 255}));
    std::optional<ImageLayer> off = PixelCommands::ToggleMask(*solid);
    EXPECT_FALSE(off->Mask->IsEnabled);
    EXPECT_EQ(off->Mask->Coverage, solid->Mask->Coverage);
    EXPECT_FALSE(PixelCommands::DeleteMask(*solid)->Mask);
    // A layer with no mask gives none from both DeleteMask and ToggleMask.
    EXPECT_FALSE(PixelCommands::DeleteMask(layer));
    EXPECT_FALSE(PixelCommands::ToggleMask(layer));
    solid->Mask->Coverage->Release();

    ImageLayer folder;
    folder.IsGroup = true;
    // A folder refuses a mask made from a selection but takes one without a selection.
    EXPECT_FALSE(PixelCommands::AddMask(document, folder, rect, true));
    std::optional<ImageLayer> folderMask = PixelCommands::AddMask(document, folder, std::nullopt, false);
    ASSERT_TRUE(folderMask);
    folderMask->Mask->Coverage->Release();
}

TEST(PixelCommands, ContentAwareFillNeedsSomethingToBuildFrom) {
    LiveBufferCheck live;
    PixelBufferRef opaque = testing::PatternImage(32, 32, 9);
    PixelBufferRef clear = Filled(32, 32, 0, 0, 0, 0);
    const DocumentSelection hole = DocumentSelection::Rectangle({12, 12, 6, 6});
    std::optional<ImageLayer> filled = PixelCommands::ContentAwareFill(Pixels(opaque.Get(), Box(0, 0, 32, 32)), hole);
    ASSERT_TRUE(filled);
    // Pixel (0, 0) lies far from the 6 x 6 hole, so the fill must leave it as it was.
    EXPECT_EQ(GetPixel(*filled->Image, 0, 0), GetPixel(*opaque, 0, 0));
    filled->Image->Release();
    // A fully transparent layer offers nothing to build the fill from, so the result is none.
    EXPECT_FALSE(PixelCommands::ContentAwareFill(Pixels(clear.Get(), Box(0, 0, 32, 32)), hole));
}

}  // namespace
}  // namespace ormolite
