/*
 * Tests the document commands: size checks, new documents, canvas and image resizing, cropping,
 * using an image as the canvas, and adding image layers. Small builders make layers and documents
 * as shared const values, and each command returns a new document. A null result means nothing
 * changed or the request was refused; errors are thrown only for the argument faults checked here.
 * Tests that allocate pixels open a LiveBufferCheck and release every buffer a command made,
 * either directly or through ReleaseNew, which spares the buffers the input document still holds.
 */
#include "core/edit/DocumentCommands.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/base/Errors.h"
#include "core/model/Localizer.h"
#include "core/edit/QuadWarp.h"
#include "tests/TestSupport.h"

namespace ormolite {
namespace {

using testing::ExpectThrow;
using testing::Filled;
using testing::GetPixel;
using testing::LiveBufferCheck;
using testing::SetPixel;

// Builds a transform with High sampling, so expected values compare equal to what the commands
// produce. Rotation and flips default to none.
LayerTransform Box(double x, double y, double w, double h, double rotation = 0, bool flipX = false,
                   bool flipY = false) {
    return LayerTransform{{x, y}, {w, h}, rotation, flipX, flipY, LayerSampling::High};
}

// The layer is built mutable and then frozen into a shared const pointer, because documents hold
// layers only as ImageLayerPtr. The image pointer is stored as given, so the caller keeps
// ownership of the buffer.
ImageLayerPtr Layer(std::string name, const LayerTransform& t, PixelBufferPtr image = nullptr) {
    ImageLayer layer;
    layer.Name = std::move(name);
    layer.Transform = t;
    layer.Image = std::move(image);
    return std::make_shared<const ImageLayer>(std::move(layer));
}

// Wraps the layers in an EquatableList so that whole documents can be compared with ==, as the
// resolution-only resize test does.
CanvasDocumentPtr Doc(int32_t w, int32_t h, std::vector<ImageLayerPtr> layers, double resolution = 72) {
    CanvasDocument d;
    d.Width = w;
    d.Height = h;
    d.Resolution = resolution;
    d.Layers = EquatableList<ImageLayerPtr>(std::move(layers));
    return std::make_shared<const CanvasDocument>(std::move(d));
}

// Releases the buffers a command put into a document that the original document does not hold.
void ReleaseNew(const CanvasDocument& made, const CanvasDocument* original = nullptr) {
    // With no original, every buffer counts as new. Otherwise a buffer the original holds as an
    // image or as mask coverage is left alone, because the test's own PixelBufferRef releases it.
    auto held = [&](const PixelBufferPtr& b) {
        if (!original) return false;
        for (const ImageLayerPtr& l : original->Layers)
            if (l->Image == b || (l->Mask && l->Mask->Coverage == b)) return true;
        return false;
    };
    // Only the top-level Image and Mask->Coverage of each layer are checked, which covers every
    // buffer the commands in these tests create.
    for (const ImageLayerPtr& l : made.Layers) {
        if (l->Image && !held(l->Image)) l->Image->Release();
        if (l->Mask && l->Mask->Coverage && !held(l->Mask->Coverage)) l->Mask->Coverage->Release();
    }
}

// Restores English when a test switched the interface language.
struct EnglishAfter {
    ~EnglishAfter() { Localizer::SetCurrent(Language::English); }
};

// The cases sit on both sides of 30,000 a side (30,001 x 1 fails) and of 100,000,000 pixels:
// 30,000 x 3,333 is 99,990,000, 30,000 x 3,334 is 100,020,000, and 10,000 x 10,001 is just over.
// Zero and negative sides are refused.
TEST(DocumentCommands, IsValidSize) {
    struct Case {
        int32_t w, h;
        bool valid;
    } cases[] = {{30000, 3333, true}, {30000, 3334, false}, {0, 10, false},   {30001, 1, false},
                 {1, 1, true},        {-5, 10, false},      {10000, 10000, true}, {10000, 10001, false}};
    for (const Case& c : cases) EXPECT_EQ(DocumentCommands::IsValidSize(c.w, c.h), c.valid) << c.w << " x " << c.h;
}

// Without a fill the single layer has no image and covers the canvas. With a fill it is named as a
// background and gets a filled buffer. The names follow the current interface language.
TEST(DocumentCommands, NewDocuments) {
    LiveBufferCheck check;
    EnglishAfter english;
    auto plain = DocumentCommands::New(800, 600, 72, std::nullopt);
    ASSERT_EQ(plain->Layers.Count(), 1);
    EXPECT_EQ(plain->Layers[0]->Name, "Layer 1");
    EXPECT_EQ(plain->Layers[0]->Image, nullptr);
    EXPECT_EQ(plain->Layers[0]->Transform, Box(0, 0, 800, 600));
    EXPECT_EQ(plain->Width, 800);
    EXPECT_EQ(plain->Height, 600);
    EXPECT_EQ(plain->Resolution, 72);

    auto white = DocumentCommands::New(80, 60, 0.5, Rgba::White());
    EXPECT_EQ(white->Resolution, 1);
    EXPECT_EQ(white->Layers[0]->Name, "Background");
    EXPECT_EQ(GetPixel(*white->Layers[0]->Image, 79, 59), (Rgba{255, 255, 255, 255}));
    EXPECT_NE(white->Id, plain->Id);
    ReleaseNew(*white);

    EXPECT_EQ(DocumentCommands::New(10, 10, 20000, std::nullopt)->Resolution, 9600);
    // Colours are stored premultiplied: 255 x 128 / 255 gives 128 for red at alpha 128.
    auto red = DocumentCommands::New(3, 2, 72, Rgba{255, 0, 0, 128});
    EXPECT_EQ(GetPixel(*red->Layers[0]->Image, 2, 1), (Rgba{128, 0, 0, 128}));
    ReleaseNew(*red);

    // EnglishAfter restores English even if an assertion below fails, so later tests see English
    // names.
    Localizer::SetCurrent(Language::Korean);
    auto korean = DocumentCommands::New(2, 2, 72, Rgba::Black());
    EXPECT_EQ(korean->Layers[0]->Name, "배경");
    EXPECT_EQ(DocumentCommands::New(2, 2, 72, std::nullopt)->Layers[0]->Name, "레이어 1");
    ReleaseNew(*korean);

    // The error names "width" for every bad size, even for 30,000 x 3,334 where only the pixel
    // count is at fault.
    for (auto [w, h] : {std::pair{0, 10}, {30001, 1}, {30000, 3334}}) {
        auto error = ExpectThrow<ArgumentOutOfRangeError>([&] { DocumentCommands::New(w, h, 72, Rgba::White()); });
        EXPECT_EQ(error.ParamName(), "width");
        EXPECT_NE(std::string(error.what()).find("not a canvas size the format allows"), std::string::npos);
    }
    // Unlike ResizeImage, which returns null for a NaN resolution, New throws for it.
    auto error = ExpectThrow<ArgumentOutOfRangeError>([&] { DocumentCommands::New(10, 10, NAN, std::nullopt); });
    EXPECT_EQ(error.ParamName(), "resolution");
}

// An anchor picks a cell of a 3 x 3 grid, column anchor % 3 and row anchor / 3. The offset is 0,
// half, or all of the size change. For example, anchor 4 growing 100 to 101 gives 0.5, which lands
// on 0, and shrinking to 99 gives -0.5, which lands on -1, so halves go down. Anchor -3 acts as 0
// and anchor 12 acts as 8.
TEST(DocumentCommands, AnchorOffset) {
    struct Case {
        int32_t oldW, oldH, newW, newH, anchor;
        Point expected;
    } cases[] = {
        {100, 100, 101, 100, 4, {0, 0}},   {100, 100, 101, 100, 2, {1, 0}},  {100, 100, 99, 100, 4, {-1, 0}},
        {100, 100, 200, 150, 8, {100, 50}}, {100, 100, 200, 150, 6, {0, 50}}, {100, 100, 200, 150, -3, {0, 0}},
        {100, 100, 200, 150, 12, {100, 50}}, {100, 100, 99, 97, 8, {-1, -3}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DocumentCommands::AnchorOffset(c.oldW, c.oldH, c.newW, c.newH, c.anchor), c.expected) << c.anchor;
}

// Layer A has a mask with its own placement and layer B is rotated, to check that both keep their
// shape and only move.
TEST(DocumentCommands, ResizeCanvasWithEveryAnchorAndTheExtensionLayer) {
    LiveBufferCheck check;
    PixelBufferRef coverage = Filled(4, 4, 255, 255, 255, 255);
    ImageLayer masked = *Layer("A", Box(10, 10, 30, 30));
    masked.Mask = LayerMask{coverage.Get(), true, Box(5, 6, 7, 8), true};
    auto doc = Doc(100, 100, {std::make_shared<const ImageLayer>(masked), Layer("B", Box(0, 0, 100, 100, 45))});

    // Keeping the same size, or asking for an invalid size, returns null instead of a copy.
    EXPECT_EQ(DocumentCommands::ResizeCanvas(doc, 100, 100, 4, Rgba::White()), nullptr);
    EXPECT_EQ(DocumentCommands::ResizeCanvas(doc, 30001, 100, 4, Rgba::White()), nullptr);
    EXPECT_EQ(ExpectThrow<ArgumentNullError>([] { DocumentCommands::ResizeCanvas(nullptr, 5, 5, 0, std::nullopt); })
                  .ParamName(),
              "document");

    const Rgba fill{255, 0, 0, 128};
    for (int32_t anchor = 0; anchor < 9; ++anchor) {
        // Growing 100 to 200 wide and 100 to 150 high moves layers 0, 50 or 100 across and 0, 25
        // or 50 down. For example, anchor 5 (column 2, row 1) gives dx = 100 and dy = 25.
        const double dx = (anchor % 3) * 50, dy = (anchor / 3) * 25;
        // The fill's red 255 at alpha 128 is expected back premultiplied as 128.
        auto grown = DocumentCommands::ResizeCanvas(doc, 200, 150, anchor, fill);
        ASSERT_NE(grown, nullptr);
        EXPECT_EQ(grown->Width, 200);
        EXPECT_EQ(grown->Height, 150);
        EXPECT_EQ(grown->Id, doc->Id);
        ASSERT_EQ(grown->Layers.Count(), 3);
        // With a fill, growing puts an extension layer covering the whole new canvas at index 0,
        // beneath the original layers. The document keeps its Id.
        const ImageLayer& extension = *grown->Layers[0];
        EXPECT_EQ(extension.Name, "Canvas Extension");
        EXPECT_EQ(extension.Transform, Box(0, 0, 200, 150));
        EXPECT_EQ(grown->Layers[1]->Transform, Box(10 + dx, 10 + dy, 30, 30));
        EXPECT_EQ(grown->Layers[1]->Mask->Placement, std::optional(Box(5 + dx, 6 + dy, 7, 8)));
        EXPECT_EQ(grown->Layers[1]->Mask->Coverage, coverage.Get());
        EXPECT_EQ(grown->Layers[2]->Transform, Box(dx, dy, 100, 100, 45));
        // Transparent exactly over the old canvas, coloured (premultiplied) elsewhere.
        PixelBuffer& pixels = *extension.Image;
        const int x0 = int(dx), y0 = int(dy);
        // The hole is exactly 100 x 100 at the anchor offset. The neighbours are checked only on
        // the sides where the canvas grew.
        const Rgba coloured{128, 0, 0, 128}, clear{0, 0, 0, 0};
        EXPECT_EQ(GetPixel(pixels, x0, y0), clear);
        EXPECT_EQ(GetPixel(pixels, x0 + 99, y0 + 99), clear);
        if (x0 > 0) {
            EXPECT_EQ(GetPixel(pixels, x0 - 1, y0), coloured);
        }
        if (x0 + 100 < 200) {
            EXPECT_EQ(GetPixel(pixels, x0 + 100, y0), coloured);
        }
        if (y0 > 0) {
            EXPECT_EQ(GetPixel(pixels, x0, y0 - 1), coloured);
        }
        if (y0 + 100 < 150) {
            EXPECT_EQ(GetPixel(pixels, x0, y0 + 100), coloured);
        }
        // The extension buffer is the only buffer each iteration creates; the mask coverage is the
        // shared original.
        extension.Image->Release();
    }
    // No fill means no extension layer, and shrinking never adds one, even with a fill.
    auto plain = DocumentCommands::ResizeCanvas(doc, 200, 150, 4, std::nullopt);
    EXPECT_EQ(plain->Layers.Count(), 2) << "no fill, no extension";
    auto shrunk = DocumentCommands::ResizeCanvas(doc, 50, 60, 4, fill);
    EXPECT_EQ(shrunk->Layers.Count(), 2) << "shrinking adds no layer";
    // Anchor 4 shrinking 100 to 50 wide and 100 to 60 high gives offsets -25 and -20, so layer A
    // moves from (10, 10) to (-15, -10).
    EXPECT_EQ(shrunk->Layers[0]->Transform, Box(-15, -10, 30, 30));
    // Width shrinks while height grows from 100 to 160, and that growth alone brings the extension
    // layer back. ReleaseNew releases only that layer's buffer.
    auto taller = DocumentCommands::ResizeCanvas(doc, 50, 160, 4, fill);
    ASSERT_EQ(taller->Layers.Count(), 3) << "one side growing is enough";
    ReleaseNew(*taller, doc.get());
}

TEST(DocumentCommands, CropOnlyMovesLayers) {
    LiveBufferCheck check;
    PixelBufferRef image = Filled(100, 100, 1, 2, 3, 255);
    auto doc = Doc(100, 100, {Layer("A", Box(0, 0, 100, 100), image.Get())});
    // A crop moves each layer by minus the rectangle's origin and takes the rectangle's size. The
    // pixels themselves are not touched.
    auto cropped = DocumentCommands::Crop(doc, {10, 20, 50, 60});
    ASSERT_NE(cropped, nullptr);
    EXPECT_EQ(cropped->Width, 50);
    EXPECT_EQ(cropped->Height, 60);
    EXPECT_EQ(cropped->Layers[0]->Transform, Box(-10, -20, 100, 100));
    EXPECT_EQ(cropped->Layers[0]->Image, image.Get()) << "the pixels outside stay in the layer";
    // A crop that equals the canvas, or has zero width, gives null.
    EXPECT_EQ(DocumentCommands::Crop(doc, {0, 0, 100, 100}), nullptr);
    EXPECT_EQ(DocumentCommands::Crop(doc, {0, 0, 0, 10}), nullptr);
    EXPECT_NE(DocumentCommands::Crop(doc, {-5, 0, 100, 100}), nullptr) << "a crop may reach beyond the canvas";
    ExpectThrow<ArgumentNullError>([] { DocumentCommands::Crop(nullptr, {0, 0, 5, 5}); });
    // A crop that would move a layer beyond the range a project holds is refused, extreme areas included.
    auto far = Doc(100, 100, {Layer("far", Box(-999990, 0, 10, 10))});
    // The far layer at x = -999,990 would move 100 further left, to -1,000,090, and the whole crop
    // is refused. The INT32_MIN origin is refused as well.
    EXPECT_EQ(DocumentCommands::Crop(far, {100, 0, 50, 50}), nullptr);
    EXPECT_EQ(DocumentCommands::Crop(doc, {INT32_MIN, 0, 50, 50}), nullptr);
}

// A command that changes only the resolution gives exactly WithResolution of the input, so the
// layers are untouched.
TEST(DocumentCommands, ResizeImageResolutionOnly) {
    auto doc = Doc(40, 30, {Layer("A", Box(0, 0, 40, 30))}, 72);
    EXPECT_EQ(DocumentCommands::ResizeImage(doc, 40, 30, 72), nullptr);
    auto sharper = DocumentCommands::ResizeImage(doc, 40, 30, 300);
    ASSERT_NE(sharper, nullptr);
    EXPECT_EQ(*sharper, doc->WithResolution(300));
    auto top = Doc(40, 30, {}, 9600);
    // 20,000 clamps to 9,600, which equals the current resolution, so nothing changes and the
    // result is null.
    EXPECT_EQ(DocumentCommands::ResizeImage(top, 40, 30, 20000), nullptr) << "clamps to the same resolution";
    // ResizeImage reports a NaN resolution or an invalid size with null, not with an exception.
    EXPECT_EQ(DocumentCommands::ResizeImage(doc, 40, 30, NAN), nullptr);
    EXPECT_EQ(DocumentCommands::ResizeImage(doc, 0, 30, 72), nullptr);
    EXPECT_EQ(DocumentCommands::ResizeImage(doc, 30000, 3334, 72), nullptr);
}

// Halving a 200 x 200 document with a layer rotated by 30 degrees turns the layer into an
// unrotated one. Its box is the pixel rectangle that encloses the halved corners.
TEST(DocumentCommands, ResizeImageBakesRotation) {
    LiveBufferCheck check;
    PixelBufferRef image = Filled(100, 60, 0, 0, 160, 255);
    const LayerTransform rotated = Box(50, 70, 100, 60, 30);
    auto doc = Doc(200, 200, {Layer("R", rotated, image.Get())});
    auto half = DocumentCommands::ResizeImage(doc, 100, 100, 150);
    ASSERT_NE(half, nullptr);
    EXPECT_EQ(half->Id, doc->Id);
    EXPECT_EQ(half->Resolution, 150);
    const ImageLayer& layer = *half->Layers[0];
    auto corners = QuadWarp::CornersOf(rotated);
    // Scales the corners by 200 to 100 = 0.5 on both axes, as the command does.
    for (Point& p : corners) p = {p.X * 0.5, p.Y * 0.5};
    const PixelRect box = Rect::Around(corners).Enclosing();
    EXPECT_EQ(layer.Transform, Box(box.X, box.Y, box.Width, box.Height));
    // Baking makes a new buffer the size of the enclosing box. The corner of that box falls
    // outside the rotated content and so is transparent.
    ASSERT_NE(layer.Image, image.Get());
    EXPECT_EQ(layer.Image->Width(), box.Width);
    EXPECT_EQ(layer.Image->Height(), box.Height);
    EXPECT_EQ(GetPixel(*layer.Image, 0, 0).A, 0) << "outside the rotated content";
    EXPECT_EQ(GetPixel(*layer.Image, box.Width / 2, box.Height / 2), (Rgba{0, 0, 160, 255}));
    EXPECT_EQ(layer.Name, "R");
    // The layer keeps its Id and name even though its pixels and transform are replaced.
    EXPECT_EQ(layer.Id, doc->Layers[0]->Id);
    ReleaseNew(*half, doc.get());
}

TEST(DocumentCommands, ResizeImageBakesFlipsIntoPixelsAndMasks) {
    LiveBufferCheck check;
    // Quadrants: red top-left, green top-right, blue bottom-left, white bottom-right.
    auto quadrants = [] {
        const Rgba colours[2][2] = {{{255, 0, 0, 255}, {0, 255, 0, 255}}, {{0, 0, 255, 255}, {255, 255, 255, 255}}};
        PixelBufferRef b = PixelBuffer::Allocate(4, 4);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) {
                const Rgba& c = colours[y / 2][x / 2];
                SetPixel(*b, x, y, c.R, c.G, c.B, c.A);
            }
        return b;
    };
    PixelBufferRef image = quadrants();
    PixelBufferRef coverage = PixelBuffer::Allocate(4, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) SetPixel(*coverage, x, y, x < 2 ? 40 : 220, x < 2 ? 40 : 220, x < 2 ? 40 : 220, 255);
    // The layer is flipped on both axes. The mask's coverage is dark (40) on the left and light
    // (220) on the right, so the test can see whether the mask mirrors too.
    ImageLayer flipped = *Layer("F", Box(0, 0, 4, 4, 0, true, true), image.Get());
    flipped.Mask = LayerMask{coverage.Get(), true, std::nullopt, true};
    auto doc = Doc(4, 4, {std::make_shared<const ImageLayer>(flipped)});

    // Doubling 4 x 4 to 8 x 8 writes the flips into the pixels, so the transform comes back with
    // no flips.
    auto doubled = DocumentCommands::ResizeImage(doc, 8, 8, 72);
    ASSERT_NE(doubled, nullptr);
    const ImageLayer& layer = *doubled->Layers[0];
    EXPECT_EQ(layer.Transform, Box(0, 0, 8, 8));
    // Shown mirrored both ways: white top-left, blue top-right, green bottom-left, red bottom-right.
    EXPECT_EQ(GetPixel(*layer.Image, 1, 1), (Rgba{255, 255, 255, 255}));
    EXPECT_EQ(GetPixel(*layer.Image, 6, 1), (Rgba{0, 0, 255, 255}));
    EXPECT_EQ(GetPixel(*layer.Image, 1, 6), (Rgba{0, 255, 0, 255}));
    EXPECT_EQ(GetPixel(*layer.Image, 6, 6), (Rgba{255, 0, 0, 255}));
    // The mask follows the same mirroring and comes out opaque everywhere, edges unpremultiplied.
    PixelBuffer& mask = *layer.Mask->Coverage;
    ASSERT_EQ(mask.Width(), 8);
    EXPECT_FALSE(layer.Mask->Placement.has_value());
    // After the horizontal mirror the light half is on the left. Mask alpha stays 255 at every
    // pixel, and the value at the resampled edge is not darkened by premultiplying.
    EXPECT_EQ(GetPixel(mask, 1, 3), (Rgba{220, 220, 220, 255}));
    EXPECT_EQ(GetPixel(mask, 6, 3), (Rgba{40, 40, 40, 255}));
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) ASSERT_EQ(GetPixel(mask, x, y).A, 255);
    EXPECT_EQ(GetPixel(mask, 0, 3).R, 220) << "an edge pixel is unpremultiplied";
    ReleaseNew(*doubled, doc.get());
}

// Scales are 2 across (100 to 200) and 3 down (100 to 300). The layers here carry no image, so no
// buffer should be made.
TEST(DocumentCommands, ResizeImageScalesEverythingElse) {
    LiveBufferCheck check;
    PixelBufferRef solid = Filled(1, 1, 255, 255, 255, 255);
    PixelBufferRef coverage = Filled(6, 6, 0, 0, 0, 255);
    ImageLayer folder = *Layer("folder", Box(10, 10, 20, 20));
    folder.IsGroup = true;
    folder.Mask = LayerMask{solid.Get(), true, std::nullopt, true};
    ImageLayer placedMask = *Layer("empty", Box(0, 0, 50, 50));
    placedMask.Mask = LayerMask{coverage.Get(), false, Box(2, 4, 6, 6, 10), false};
    placedMask.Opacity = 0.5;
    auto doc = Doc(100, 100, {std::make_shared<const ImageLayer>(folder), std::make_shared<const ImageLayer>(placedMask)});
    auto doubled = DocumentCommands::ResizeImage(doc, 200, 300, 72);
    ASSERT_NE(doubled, nullptr);
    // The box (10, 10, 20, 20) scales to (20, 30, 40, 60).
    EXPECT_EQ(doubled->Layers[0]->Transform, Box(20, 30, 40, 60));
    // The folder's 1 x 1 mask, which has no placement, stays the same buffer.
    EXPECT_EQ(doubled->Layers[0]->Mask, folder.Mask) << "a solid mask stays as it is";
    EXPECT_TRUE(doubled->Layers[0]->IsGroup);
    // The placed mask (2, 4, 6, 6) scales to (4, 12, 12, 18) and keeps its rotation of 10. Its
    // coverage, disabled state and the layer's opacity are kept as they are.
    EXPECT_EQ(doubled->Layers[1]->Mask->Placement, std::optional(Box(4, 12, 12, 18, 10)));
    EXPECT_EQ(doubled->Layers[1]->Mask->Coverage, coverage.Get());
    EXPECT_FALSE(doubled->Layers[1]->Mask->IsEnabled);
    EXPECT_EQ(doubled->Layers[1]->Opacity, 0.5);
}

// The first layer forces buffers to be made before a later layer fails, so the test can check that
// those buffers are released.
TEST(DocumentCommands, ResizeImageFailsWholeAndReleasesWhatItMade) {
    LiveBufferCheck check;
    PixelBufferRef small = Filled(10, 10, 9, 9, 9, 255);
    PixelBufferRef coverage = Filled(10, 10, 9, 9, 9, 255);
    PixelBufferRef image = Filled(10, 10, 9, 9, 9, 255);
    ImageLayer first = *Layer("first", Box(0, 0, 10, 10), small.Get());
    first.Mask = LayerMask{coverage.Get(), true, std::nullopt, true};
    const ImageLayerPtr firstPtr = std::make_shared<const ImageLayer>(first);
    // The count is taken after all the inputs exist, so any difference below is a buffer the
    // command leaked.
    const int32_t live = PixelBuffer::LiveCount();

    // The second layer would become wider than 30,000 pixels.
    auto tooWide = Doc(100, 100, {firstPtr, Layer("wide", Box(0, 0, 20000, 10), image.Get())});
    // Doubling the 20,000-wide layer gives 40,000, which is past 30,000 a side, so the result is
    // null.
    EXPECT_EQ(DocumentCommands::ResizeImage(tooWide, 200, 200, 72), nullptr);
    EXPECT_EQ(PixelBuffer::LiveCount(), live);
    // A layer without pixels would be pushed beyond the range a project holds.
    auto far = Doc(100, 100, {firstPtr, Layer("far", Box(600000, 0, 10, 10))});
    // Doubling x = 600,000 gives 1,200,000, which is refused even though the layer has no pixels
    // to resize.
    EXPECT_EQ(DocumentCommands::ResizeImage(far, 200, 200, 72), nullptr);
    EXPECT_EQ(PixelBuffer::LiveCount(), live);

    // A failure that raises: the made buffers are released and the error passes on.
    PixelBufferPtr released = Filled(10, 10, 9, 9, 9, 255).Detach();
    released->Release();
    auto broken = Doc(100, 100, {firstPtr, Layer("broken", Box(0, 0, 10, 10), released)});
    ExpectThrow<ObjectDisposedError>([&] { DocumentCommands::ResizeImage(broken, 200, 200, 72); });
    EXPECT_EQ(PixelBuffer::LiveCount(), live);
}

TEST(DocumentCommands, UseImageAsCanvas) {
    LiveBufferCheck check;
    PixelBufferRef old = Filled(10, 10, 1, 1, 1, 255);
    auto doc = Doc(10, 10, {Layer("old", Box(0, 0, 10, 10), old.Get())}, 300);
    PixelBufferRef image = Filled(64, 48, 5, 5, 5, 255);
    // The old layers are replaced by one layer at the image's size. The document keeps its Id and
    // resolution, and the returned id names the new layer.
    auto [made, id] = DocumentCommands::UseImageAsCanvas(doc, image.Get(), "Pasted");
    EXPECT_EQ(made->Id, doc->Id);
    EXPECT_EQ(made->Resolution, 300);
    EXPECT_EQ(made->Width, 64);
    EXPECT_EQ(made->Height, 48);
    ASSERT_EQ(made->Layers.Count(), 1);
    EXPECT_EQ(made->Layers[0]->Id, id);
    EXPECT_EQ(made->Layers[0]->Image, image.Get()) << "stored without copying";
    EXPECT_EQ(made->Layers[0]->Transform, Box(0, 0, 64, 48));
    EXPECT_EQ(made->Layers[0]->Name, "Pasted");

    // 30,001 wide fails the size check, and the error names "image" as the parameter.
    PixelBufferRef huge = PixelBuffer::Allocate(30001, 1);
    EXPECT_EQ(ExpectThrow<ArgumentOutOfRangeError>([&] { DocumentCommands::UseImageAsCanvas(doc, huge.Get(), "x"); })
                  .ParamName(),
              "image");
    ExpectThrow<ArgumentNullError>([&] { DocumentCommands::UseImageAsCanvas(doc, nullptr, "x"); });
    ExpectThrow<ArgumentNullError>([&] { DocumentCommands::UseImageAsCanvas(nullptr, image.Get(), "x"); });
}

TEST(DocumentCommands, LayerNamesMustBeStorable) {
    LiveBufferCheck check;
    auto doc = Doc(10, 10, {});
    PixelBufferRef image = Filled(2, 2, 5, 5, 5, 255);
    const std::string refused[] = {"", "  \t\r\n", "\xE3\x80\x80", "\xC2\xA0 ", std::string(16385, 'a')};
    for (const std::string& name : refused) {
        auto error = ExpectThrow<ArgumentError>([&] { DocumentCommands::AddImage(doc, image.Get(), name, std::nullopt, 1.0); });
        EXPECT_EQ(error.ParamName(), "name");
        // UseImageAsCanvas applies the same name rule as AddImage.
        ExpectThrow<ArgumentError>([&] { DocumentCommands::UseImageAsCanvas(doc, image.Get(), name); });
    }
    for (const std::string& name : {std::string(16384, 'a'), std::string(" a "), std::string("레이어")})
        EXPECT_NE(DocumentCommands::AddImage(doc, image.Get(), name, std::nullopt, 1.0).first, nullptr);
}

TEST(DocumentCommands, AddImagePlacement) {
    LiveBufferCheck check;
    auto doc = Doc(200, 200, {Layer("bottom", Box(0, 0, 200, 200))});
    PixelBufferRef wide = PixelBuffer::Allocate(400, 300);
    PixelBufferRef odd = PixelBuffer::Allocate(101, 51);
    struct Case {
        const char* what;
        PixelBufferPtr image;
        std::optional<double> fit;
        LayerTransform expected;
    } cases[] = {
        {"fit 1", wide.Get(), 1.0, Box(0, 25, 200, 150)},
        {"fit 0.5", wide.Get(), 0.5, Box(50, 62.5, 100, 75)},
        {"no fit, halves to even", odd.Get(), std::nullopt, Box(50, 74, 101, 51)},
        {"fit larger than the image keeps its size, exactly centred", odd.Get(), 1.0, Box(49.5, 74.5, 101, 51)},
    };
    // A fit scales the image down to that share of the canvas, keeping its aspect ratio, but never
    // enlarges it. For example, 400 x 300 at fit 1 in 200 x 200 becomes 200 x 150 at y = 25.
    // Without a fit, the centre position (49.5, 74.5) rounds half to even, giving (50, 74).
    for (const Case& c : cases) {
        auto [made, id] = DocumentCommands::AddImage(doc, c.image, "new", std::nullopt, c.fit);
        ASSERT_EQ(made->Layers.Count(), 2);
        EXPECT_EQ(made->Layers[1]->Id, id) << c.what;
        EXPECT_EQ(made->Layers[1]->Transform, c.expected) << c.what;
        EXPECT_EQ(made->Layers[1]->Image, c.image);
        // With no target id the new layer goes on top, at the end of the list, and has no parent.
        EXPECT_FALSE(made->Layers[1]->ParentId.has_value());
    }
    // The plain-fit overload clamps: 0 counts as 0.01 and 5 as 1.
    EXPECT_EQ(DocumentCommands::AddImage(doc, wide.Get(), "n", std::nullopt, 0.0).first->Layers[1]->Transform,
              Box(99, 99.25, 2, 1.5));
    EXPECT_EQ(DocumentCommands::AddImage(doc, wide.Get(), "n", std::nullopt, 5.0).first->Layers[1]->Transform,
              Box(0, 25, 200, 150));
    // A fit that would leave the image thinner than a pixel is refused.
    PixelBufferRef strip = PixelBuffer::Allocate(1000, 10);
    // A 1,000 x 10 strip at fit 0.01 of a 100-pixel canvas would be 1 x 0.01, which is under a
    // pixel, so it throws with ParamName "fit".
    EXPECT_EQ(ExpectThrow<ArgumentOutOfRangeError>([&] {
                  DocumentCommands::AddImage(Doc(100, 100, {}), strip.Get(), "n", std::nullopt, 0.01);
              }).ParamName(),
              "fit");
}

TEST(DocumentCommands, AddImageAboveFoldersAndTheirMembers) {
    ImageLayer folder = *Layer("folder", Box(0, 0, 10, 10));
    folder.IsGroup = true;
    const ImageLayerPtr folderPtr = std::make_shared<const ImageLayer>(folder);
    const ImageLayerPtr member = std::make_shared<const ImageLayer>(Layer("member", Box(0, 0, 10, 10))->WithParentId(folder.Id));
    const ImageLayerPtr top = Layer("top", Box(0, 0, 10, 10));
    auto doc = Doc(10, 10, {folderPtr, member, top});
    PixelBufferRef image = PixelBuffer::Allocate(2, 2);

    // Targeting the folder puts the layer at index 1, just above the folder's own entry and below
    // its member, inside the folder.
    auto [intoFolder, a] = DocumentCommands::AddImage(doc, image.Get(), "n", folder.Id, std::nullopt);
    ASSERT_EQ(intoFolder->Layers.Count(), 4);
    EXPECT_EQ(intoFolder->Layers[1]->Id, a) << "directly above the folder's entry, under its member";
    EXPECT_EQ(intoFolder->Layers[1]->ParentId, std::optional(folder.Id));
    EXPECT_EQ(intoFolder->Layers[2], member);

    // Targeting a member puts the layer just above it, with the member's parent.
    auto [aboveMember, b] = DocumentCommands::AddImage(doc, image.Get(), "n", member->Id, std::nullopt);
    EXPECT_EQ(aboveMember->Layers[2]->Id, b);
    EXPECT_EQ(aboveMember->Layers[2]->ParentId, std::optional(folder.Id));

    auto [aboveTop, c] = DocumentCommands::AddImage(doc, image.Get(), "n", top->Id, std::nullopt);
    EXPECT_EQ(aboveTop->Layers[3]->Id, c);
    EXPECT_FALSE(aboveTop->Layers[3]->ParentId.has_value());

    // An unknown target id puts the new layer at the end of the list.
    auto [missing, d] = DocumentCommands::AddImage(doc, image.Get(), "n", Guid::NewGuid(), std::nullopt);
    EXPECT_EQ(missing->Layers[3]->Id, d) << "an unknown target puts the layer at the top";
}

}  // namespace
}  // namespace ormolite
