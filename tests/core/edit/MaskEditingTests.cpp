/*
 * Tests how MaskEditing edits a layer's mask: building an editable canvas, keeping the mask's
 * placement as the layer moves, copying a mask to another layer, inverting or filling it under a
 * selection, turning it into a pixel layer, and selecting its dark areas. Each test builds layers
 * with Box and Masked, calls one MaskEditing function and checks the layer it returns against the
 * input. Coverage buffers are passed as raw pointers from PixelBufferRef holders. New buffers
 * returned by Invert, Fill, AsPixels and WithMask are released by the test itself.
 */
#include "core/edit/MaskEditing.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/PixelPatterns.h"
#include "tests/TestSupport.h"

namespace ormolite {
namespace {

using testing::Filled;
using testing::GetPixel;
using testing::LiveBufferCheck;
using testing::PixelBytes;
using testing::SetPixel;

// Only position, size and rotation vary between boxes; the remaining fields are fixed, so
// transforms in these tests differ only in geometry.
LayerTransform Box(double x, double y, double w, double h, double rotation = 0) {
    return LayerTransform{{x, y}, {w, h}, rotation, false, false, LayerSampling::High};
}

// A placement of nullopt puts the mask on the layer's own transform, and linked decides whether
// the mask follows the layer when it moves.
ImageLayer Masked(const PixelBufferPtr& image, const LayerTransform& t, const PixelBufferPtr& coverage,
                  std::optional<LayerTransform> placement = std::nullopt, bool linked = true) {
    ImageLayer layer;
    layer.Name = "masked";
    layer.Image = image;
    layer.Transform = t;
    layer.Mask = LayerMask{coverage, true, placement, linked};
    return layer;
}

TEST(MaskEditing, CanvasSizes) {
    LiveBufferCheck live;
    PixelBufferRef image = Filled(300, 200, 1, 2, 3, 255);
    PixelBufferRef white = Filled(1, 1, 255, 255, 255, 255);
    PixelBufferRef grey = Filled(7, 5, 90, 90, 90, 255);
    // Without an image the canvas size comes from the placement: 12.5 x 3.5 rounds half to even to
    // 12 x 4.
    ImageLayer noImage = Masked(nullptr, Box(0, 0, 12.5, 3.5), white.Get());
    struct Case {
        const char* what;
        ImageLayer layer;
        bool made;
        int w, h;
    } cases[] = {
        {"solid on the layer: the image's size", Masked(image.Get(), Box(0, 0, 600, 400), white.Get()), true, 300, 200},
        {"solid with its own placement: its size rounded half to even",
         Masked(image.Get(), Box(0, 0, 300, 200), white.Get(), Box(1, 1, 10.5, 3.5)), true, 10, 4},
        {"solid without an image: the placement's size", noImage, true, 12, 4},
        {"a full coverage is copied", Masked(image.Get(), Box(0, 0, 300, 200), grey.Get()), true, 7, 5},
        {"solid at the largest placement: past 100,000,000 pixels",
         Masked(image.Get(), Box(0, 0, 300, 200), white.Get(), Box(0, 0, 300000, 300000)), false, 0, 0},
        {"10,001 x 10,000", Masked(image.Get(), Box(0, 0, 300, 200), white.Get(), Box(0, 0, 10001, 10000)), false, 0, 0},
        {"a NaN placement", Masked(image.Get(), Box(0, 0, 300, 200), white.Get(), Box(0, 0, std::nan(""), 4)), false, 0, 0},
        {"no mask", Masked(image.Get(), Box(0, 0, 300, 200), white.Get()).WithMask(std::nullopt), false, 0, 0},
    };
    // A 1 x 1 coverage is expanded to the canvas size (image size, or rounded placement), while a
    // larger coverage keeps its own size. 300000² and 10001 x 10000 both pass the 100,000,000
    // pixel limit, so neither gets a canvas.
    for (const Case& c : cases) {
        std::optional<MaskCanvas> canvas = MaskEditing::Canvas(c.layer);
        ASSERT_EQ(canvas.has_value(), c.made) << c.what;
        if (!canvas) continue;
        EXPECT_EQ(canvas->Pixels->Width(), c.w) << c.what;
        EXPECT_EQ(canvas->Pixels->Height(), c.h) << c.what;
        // The dereference relies on PlacementOf giving a value for every layer that gets a canvas.
        EXPECT_EQ(canvas->Placement, *MaskEditing::PlacementOf(c.layer)) << c.what;
        // Every case uses a single-colour coverage, so the far corner of the canvas must match the
        // coverage's first pixel.
        EXPECT_EQ(GetPixel(*canvas->Pixels, c.w - 1, c.h - 1), GetPixel(*c.layer.Mask->Coverage, 0, 0)) << c.what;
        // The canvas is always a fresh buffer, not the layer's stored coverage.
        EXPECT_NE(canvas->Pixels.Get(), c.layer.Mask->Coverage);
    }
}

TEST(MaskEditing, PlacementsFollowMovesAndEqualPlacementsAreStoredAsNone) {
    PixelBufferRef cov = Filled(4, 4, 255, 255, 255, 255);
    // a and b differ only by a move of (30, 10), so a carried placement shifts by the same amount:
    // own at (5, 5) becomes (35, 15).
    const LayerTransform a = Box(0, 0, 100, 50), b = Box(30, 10, 100, 50), own = Box(5, 5, 20, 20);
    struct Case {
        const char* what;
        ImageLayer layer;
        LayerTransform to;
        std::optional<LayerTransform> placement;
    } cases[] = {
        {"linked, on the layer: stays on the layer", Masked(nullptr, a, cov.Get()), b, std::nullopt},
        {"linked with its own placement: carried along", Masked(nullptr, a, cov.Get(), own), b, Box(35, 15, 20, 20)},
        {"unlinked, on the layer: stays where the layer was", Masked(nullptr, a, cov.Get(), std::nullopt, false), b, a},
        {"unlinked with its own placement: stays", Masked(nullptr, a, cov.Get(), own, false), b, own},
        {"unlinked, moved back onto its placement: none again", Masked(nullptr, b, cov.Get(), a, false), a, std::nullopt},
        {"linked, carried onto the new transform: none", Masked(nullptr, a, cov.Get(), Box(0, 0, 100, 50).WithRotation(0)), b,
         std::nullopt},
    };
    // An unlinked mask on the layer records the old transform as its placement; any placement that
    // ends up equal to the new transform is stored as none.
    for (const Case& c : cases) {
        const ImageLayer moved = MaskEditing::WithTransform(c.layer, c.to);
        EXPECT_EQ(moved.Transform, c.to) << c.what;
        ASSERT_TRUE(moved.Mask);
        EXPECT_EQ(moved.Mask->Placement, c.placement) << c.what;
        // Moving never copies or replaces the coverage, and never changes the link state.
        EXPECT_EQ(moved.Mask->Coverage, cov.Get());
        EXPECT_EQ(moved.Mask->IsLinked, c.layer.Mask->IsLinked);
    }
    // Round trip of an unlinked mask: away and back again leaves no own placement.
    const ImageLayer away = MaskEditing::WithTransform(Masked(nullptr, a, cov.Get(), std::nullopt, false), b);
    EXPECT_EQ(MaskEditing::WithTransform(away, a).Mask->Placement, std::nullopt);

    const ImageLayer layer = Masked(nullptr, a, cov.Get());
    // Setting the placement to the layer's own transform stores none; on a layer without a mask
    // the layer comes back unchanged.
    EXPECT_EQ(MaskEditing::WithMaskPlacement(layer, a).Mask->Placement, std::nullopt);
    EXPECT_EQ(MaskEditing::WithMaskPlacement(layer, own).Mask->Placement, own);
    EXPECT_EQ(MaskEditing::WithMaskPlacement(layer.WithMask(std::nullopt), own), layer.WithMask(std::nullopt));
    // ToggleLink returns an empty optional when there is no mask to toggle.
    EXPECT_EQ(MaskEditing::ToggleLink(layer)->Mask->IsLinked, false);
    EXPECT_FALSE(MaskEditing::ToggleLink(layer.WithMask(std::nullopt)));
}

TEST(MaskEditing, CopyingAMask) {
    PixelBufferRef cov = Filled(4, 4, 255, 255, 255, 255);
    const ImageLayer source = Masked(nullptr, Box(0, 0, 100, 50), cov.Get(), std::nullopt, false);
    ImageLayer target;
    target.Transform = Box(10, 10, 30, 30);
    ImageLayer folder = target;
    folder.IsGroup = true;
    ImageLayer sameTransform = target.WithTransform(source.Transform);

    // The copy shares the source's coverage buffer and takes the source's transform as its
    // placement, so the mask stays in the same document position on a differently placed target.
    const std::optional<ImageLayer> copied = MaskEditing::CopyTo(source, target);
    ASSERT_TRUE(copied);
    EXPECT_EQ(copied->Mask->Coverage, cov.Get()) << "the same buffer";
    EXPECT_EQ(copied->Mask->Placement, source.Transform) << "the same place in the document";
    EXPECT_FALSE(copied->Mask->IsLinked);
    // When the target's transform already equals the source's, the placement collapses to none.
    EXPECT_EQ(MaskEditing::CopyTo(source, sameTransform)->Mask->Placement, std::nullopt);
    EXPECT_FALSE(MaskEditing::CopyTo(source, source)) << "onto itself";
    EXPECT_FALSE(MaskEditing::CopyTo(source, folder)) << "onto a folder";
    EXPECT_FALSE(MaskEditing::CopyTo(target, source)) << "from a layer without a mask";
}

TEST(MaskEditing, InvertFillAndPixels) {
    LiveBufferCheck live;
    PixelBufferRef cov = testing::PatternImage(40, 30, 3);
    // Each pixel is made grey from its red channel, so inversion can be checked as 255 - R on
    // every channel.
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) {
            const Rgba p = GetPixel(*cov, x, y);
            SetPixel(*cov, x, y, p.R, p.R, p.R, 255);
        }
    const LayerTransform t = Box(100, 100, 80, 60);  // two document pixels per mask pixel
    const ImageLayer layer = Masked(nullptr, t, cov.Get());
    // With antialiasing off, each mask pixel is either fully inside the selection or fully outside
    // it, so the check below can compare exact bytes.
    const DocumentSelection rect = DocumentSelection::Rectangle({120, 110, 20, 20}).WithIsAntialiased(false);

    std::optional<ImageLayer> all = MaskEditing::Invert(layer, std::nullopt);
    std::optional<ImageLayer> part = MaskEditing::Invert(layer, rect);
    ASSERT_TRUE(all && part);
    // Mask pixels (10..19, 5..14) lie in the selection.
    for (int y = 0; y < 30; ++y) {
        for (int x = 0; x < 40; ++x) {
            const Rgba before = GetPixel(*cov, x, y);
            const uint8_t inv = uint8_t(255 - before.R);
            EXPECT_EQ(GetPixel(*all->Mask->Coverage, x, y), (Rgba{inv, inv, inv, 255}));
            const bool inside = x >= 10 && x < 20 && y >= 5 && y < 15;
            const Rgba expected = inside ? Rgba{inv, inv, inv, 255} : before;
            ASSERT_EQ(GetPixel(*part->Mask->Coverage, x, y), expected) << x << "," << y;
        }
    }
    // Invert gives back a new coverage buffer; the caller owns its reference and must release it.
    all->Mask->Coverage->Release();
    part->Mask->Coverage->Release();

    // Hiding (false) inside the selection writes black: mask pixel (12, 7) is inside, (2, 2) is
    // outside and keeps its value.
    std::optional<ImageLayer> hidden = MaskEditing::Fill(layer, false, rect);
    ASSERT_TRUE(hidden);
    EXPECT_EQ(GetPixel(*hidden->Mask->Coverage, 12, 7), (Rgba{0, 0, 0, 255}));
    EXPECT_EQ(GetPixel(*hidden->Mask->Coverage, 2, 2), GetPixel(*cov, 2, 2));
    hidden->Mask->Coverage->Release();
    // Showing (true) without a selection makes the whole mask white, down to the last pixel (39,
    // 29).
    std::optional<ImageLayer> shown = MaskEditing::Fill(layer, true, std::nullopt);
    EXPECT_EQ(GetPixel(*shown->Mask->Coverage, 39, 29), (Rgba{255, 255, 255, 255}));
    shown->Mask->Coverage->Release();
    EXPECT_FALSE(MaskEditing::Fill(layer.WithMask(std::nullopt), true, std::nullopt));
    EXPECT_FALSE(MaskEditing::Invert(layer.WithMask(std::nullopt), std::nullopt));

    // Mask to pixels: a new opaque grey layer at the mask placement with the source's name.
    std::optional<ImageLayer> pixels = MaskEditing::AsPixels(layer);
    ASSERT_TRUE(pixels);
    // The pixel layer gets a new Id but keeps the name. Its transform is the mask's placement,
    // which here is the layer's own t because Masked was given no placement.
    EXPECT_NE(pixels->Id, layer.Id);
    EXPECT_EQ(pixels->Name, "masked");
    EXPECT_EQ(pixels->Transform, t);
    EXPECT_FALSE(pixels->Mask);
    EXPECT_EQ(PixelBytes(*pixels->Image), PixelBytes(*cov));
    pixels->Image->Release();

    // WithMask takes the reference over; without a mask it lets it go.
    const int live0 = PixelBuffer::LiveCount();
    const ImageLayer replaced = MaskEditing::WithMask(layer, Filled(2, 2, 0, 0, 0, 255));
    // The one extra live buffer is the filled 2 x 2, now held by the new mask.
    EXPECT_EQ(PixelBuffer::LiveCount(), live0 + 1);
    replaced.Mask->Coverage->Release();
    // The count returning to live0 shows that the buffer passed for a maskless layer was released,
    // not leaked.
    MaskEditing::WithMask(layer.WithMask(std::nullopt), Filled(2, 2, 0, 0, 0, 255));
    EXPECT_EQ(PixelBuffer::LiveCount(), live0);
}

TEST(MaskEditing, SelectionOfDarkAreas) {
    // Mask pixels count as dark below 128: 127 is selected and 128 is not.
    PixelBufferRef cov = Filled(6, 4, 255, 255, 255, 255);
    SetPixel(*cov, 1, 1, 127, 127, 127, 255);  // dark
    SetPixel(*cov, 4, 2, 128, 128, 128, 255);  // light
    // A 12 x 8 box over a 6 x 4 mask scales each mask pixel to 2 x 2 document pixels, offset by
    // (10, 20).
    const ImageLayer layer = Masked(nullptr, Box(10, 20, 12, 8), cov.Get());
    std::optional<DocumentSelection> dark = MaskEditing::Selection(layer);
    ASSERT_TRUE(dark);
    EXPECT_EQ(dark->Bounds(), (Rect{12, 22, 2, 2})) << "mask pixel (1, 1) is two document pixels a side";

    PixelBufferRef white = Filled(1, 1, 255, 255, 255, 255);
    PixelBufferRef black = Filled(1, 1, 0, 0, 0, 255);
    // An all-white mask has no dark area, so no selection is returned.
    EXPECT_FALSE(MaskEditing::Selection(Masked(nullptr, Box(0, 0, 10, 10), white.Get())));
    // A black 1 x 1 mask with its own placement selects that placement box, not the layer's.
    std::optional<DocumentSelection> all = MaskEditing::Selection(Masked(nullptr, Box(0, 0, 10, 10), black.Get(), Box(3, 4, 50, 60)));
    ASSERT_TRUE(all);
    EXPECT_EQ(all->Bounds(), (Rect{3, 4, 50, 60})) << "a hide-all mask selects its whole placement box";
    EXPECT_FALSE(MaskEditing::Selection(layer.WithMask(std::nullopt)));
}

}  // namespace
}  // namespace ormolite
