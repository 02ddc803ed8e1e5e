/*
 * Tests LayerOrmolite's rendering of layered documents: how RenderOrder flattens folders into
 * drawable items carrying their folder masks, how clipping groups, following and placed masks,
 * live edits, dirty-rectangle view drawing and adjustment layers come out, and that every surface
 * and buffer is released when any backend step fails. Most expectations are built independently of
 * the renderer, pixel by pixel through Blending::Composite or by applying AdjustmentRendering to a
 * copy, and then compared byte for byte with a render. CountingBackend is used where the test
 * needs the number of surface reads and writes, the count of live surfaces, or a forced failure at
 * a chosen step.
 */
#include "core/render/LayerOrmolite.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/base/Errors.h"
#include "core/render/AdjustmentRendering.h"
#include "core/render/Blending.h"
#include "core/render/ClippingGroup.h"
#include "tests/PixelPatterns.h"
#include "tests/core/render/GoldenScenes.h"
#include "tests/core/render/RenderTestSupport.h"

namespace ormolite {
namespace {

using testing::Filled;
using testing::CountingBackend;
using testing::Document;
using testing::Adjustments;
using testing::ClippingGroups;
using testing::FoldersAndMasks;
using testing::Disc;
using testing::Effects;
using testing::MaskOf;
using testing::MaskRow;
using testing::ExpectThrow;
using testing::Folder;
using testing::GetPixel;
using testing::PatternImage;
using testing::PixelBytes;
using testing::PixelLayer;
using testing::SetPixel;

// Adds nothing to testing::RenderFixture, so every test below runs with that fixture's setup and
// teardown.
class LayerOrmoliteTests : public testing::RenderFixture {};

// Renders with a fresh SoftwareRenderBackend on each call, so no backend state carries from one
// render into the next.
PixelBufferRef RenderOf(const CanvasDocument& doc) {
    SoftwareRenderBackend backend;
    return LayerOrmolite::Render(doc, backend);
}

// Independent one-pixel reference: below is copied into a writable R,G,B,A array that
// Blending::Composite overwrites with source at opacity k. Passing {} as below composites over a
// fully transparent pixel.
Rgba Composite(LayerBlendMode mode, Rgba below, Rgba source, double k) {
    uint8_t t[4] = {below.R, below.G, below.B, below.A};
    const uint8_t s[4] = {source.R, source.G, source.B, source.A};
    Blending::Composite(mode, t, s, k);
    return {t[0], t[1], t[2], t[3]};
}

// The size checks are ASSERTs so that a size mismatch stops the test before byte vectors of
// different lengths are compared; what is printed only when the bytes differ.
void ExpectSamePixels(PixelBuffer& a, PixelBuffer& b, const std::string& what) {
    ASSERT_EQ(a.Width(), b.Width());
    ASSERT_EQ(a.Height(), b.Height());
    EXPECT_TRUE(PixelBytes(a) == PixelBytes(b)) << what;
}

// True only when every byte, alpha included, is zero; a buffer with no bytes also counts as
// transparent.
bool AllTransparent(PixelBuffer& b) {
    for (uint8_t v : PixelBytes(b))
        if (v != 0) return false;
    return true;
}

// ---- render order ----------------------------------------------------------------------------------------

TEST_F(LayerOrmoliteTests, RenderOrderFlattensFoldersAndCarriesTheirMasksOutermostFirst) {
    PixelBufferSet pool;
    auto px = pool.Add(Filled(2, 2, 9, 9, 9, 255));
    ImageLayer outer = Folder().WithMask(MaskOf(pool.Add(Filled(1, 1, 255, 0, 0, 255))));
    ImageLayer inner = Folder().WithParentId(outer.Id).WithMask(MaskOf(pool.Add(Filled(1, 1, 0, 0, 0, 255))));
    ImageLayer plainFolder = Folder().WithParentId(outer.Id);
    ImageLayer a = PixelLayer(px), b = PixelLayer(px).WithParentId(inner.Id), c = PixelLayer(px).WithParentId(outer.Id);
    ImageLayer d = PixelLayer(px).WithParentId(plainFolder.Id);
    ImageLayer hidden = PixelLayer(px).WithIsVisible(false);
    ImageLayer orphan = PixelLayer(px).WithParentId(Guid::NewGuid());
    ImageLayer empty;  // no image
    ImageLayer adjust = ImageLayer{}.WithAdjustment(LayerAdjustment(AdjustmentKind::Levels));
    ImageLayer hiddenAdjust = adjust.WithId(Guid::NewGuid()).WithIsVisible(false);
    // Of these twelve layers only a, b, c, d and adjust should become items. Folders give masks,
    // not items, and the hidden layer, the orphan whose parent id names no layer, the image-less
    // layer and the hidden adjustment are all left out.
    const CanvasDocument doc = Document(4, 4, {a, outer, inner, b, c, plainFolder, d, hidden, orphan, empty, adjust, hiddenAdjust});

    // std::nullopt names no live layer, so the image-less layer gets no exception.
    const auto items = LayerOrmolite::RenderOrder(doc, std::nullopt);
    ASSERT_EQ(items.size(), 5u);
    EXPECT_EQ(items[0].Layer->Id, a.Id);
    EXPECT_EQ(items[1].Layer->Id, b.Id);
    EXPECT_EQ(items[2].Layer->Id, c.Id);
    EXPECT_EQ(items[3].Layer->Id, d.Id);
    EXPECT_EQ(items[4].Layer->Id, adjust.Id);
    EXPECT_TRUE(items[0].ClipList().empty());
    // b sits in inner, which sits in outer, so its list holds outer's mask first and inner's
    // second.
    ASSERT_EQ(items[1].ClipList().size(), 2u);
    EXPECT_EQ(items[1].ClipList()[0].Coverage, outer.Mask->Coverage);
    EXPECT_EQ(items[1].ClipList()[1].Coverage, inner.Mask->Coverage);
    // c lies directly in outer, so only outer's mask applies to it.
    ASSERT_EQ(items[2].ClipList().size(), 1u);
    // A folder without a mask hands its own list down unchanged.
    EXPECT_EQ(items[3].Clips, items[2].Clips);

    // The live layer is drawn even without an image.
    const auto live = LayerOrmolite::RenderOrder(doc, empty.Id);
    // Naming the image-less layer as live raises the count from five to six.
    EXPECT_EQ(live.size(), 6u);
    // An Item with only its layer set prints an empty clip list, which leaves two spaces after
    // "Clips =".
    EXPECT_EQ(LayerOrmolite::Item{}.WithLayer(items[0].Layer).ToString(), "Item { Layer = " + items[0].Layer->ToString() + ", Clips =  }");
}

// A one-pixel red layer sits at the bottom of a chain of folders. At depth 64 it shows with alpha
// 255; at depth 65 nothing is drawn and alpha stays 0.
TEST_F(LayerOrmoliteTests, SixtyFourNestedFoldersAreDrawnAndASixtyFifthIsNot) {
    PixelBufferSet pool;
    auto px = pool.Add(Filled(1, 1, 255, 0, 0, 255));
    for (int depth : {64, 65}) {
        std::vector<ImageLayer> layers;
        std::optional<Guid> parent;
        for (int i = 0; i < depth; ++i) {
            // The first folder gets an empty parent and so is top level; each later folder is
            // parented to the one before it.
            layers.push_back(Folder().WithParentId(parent));
            parent = layers.back().Id;
        }
        layers.push_back(PixelLayer(px).WithParentId(parent));
        PixelBufferRef out = RenderOf(Document(1, 1, layers));
        EXPECT_EQ(GetPixel(*out, 0, 0).A, depth == 64 ? 255 : 0) << depth;
    }
}

// ---- independent expectations ----------------------------------------------------------------------------

TEST_F(LayerOrmoliteTests, SimpleDocumentsRenderToTheirOwnPixels) {
    PixelBufferSet pool;
    {
        // With no layers the output still takes the document's size and holds only zero bytes.
        PixelBufferRef out = RenderOf(Document(5, 3, {}));
        EXPECT_EQ(out->Width(), 5);
        EXPECT_TRUE(AllTransparent(*out));
    }
    {
        auto image = pool.Add(PatternImage(13, 9, 4));
        PixelBufferRef out = RenderOf(Document(13, 9, {PixelLayer(image)}));
        // A single opaque layer at full opacity must come back with exactly its own bytes.
        ExpectSamePixels(*out, *image, "one opaque layer");
    }
    {
        // One pixel at half opacity: the composite arithmetic over nothing.
        auto image = pool.Add(Filled(1, 1, 100, 50, 20, 200));
        PixelBufferRef out = RenderOf(Document(1, 1, {PixelLayer(image).WithOpacity(0.5)}));
        EXPECT_EQ(GetPixel(*out, 0, 0), Composite(LayerBlendMode::Normal, {}, {100, 50, 20, 200}, 0.5));
    }
    {
        // Hidden layers and anything in a hidden folder stay out; a repeated id is refused.
        auto red = pool.Add(Filled(2, 2, 255, 0, 0, 255));
        ImageLayer folder = Folder().WithIsVisible(false);
        ImageLayer inner = Folder().WithParentId(folder.Id);
        PixelBufferRef out = RenderOf(Document(
            2, 2, {PixelLayer(red).WithIsVisible(false), folder, inner, PixelLayer(red).WithParentId(inner.Id)}));
        // inner is visible itself, but its hidden parent keeps inner and its child out of the
        // render.
        EXPECT_TRUE(AllTransparent(*out));
        ImageLayer twice = PixelLayer(red);
        SoftwareRenderBackend backend;
        // Listing the same layer twice repeats its id, and Render throws ArgumentError for that.
        ExpectThrow<ArgumentError>([&] { LayerOrmolite::Render(Document(2, 2, {twice, twice}), backend); });
    }
}

TEST_F(LayerOrmoliteTests, FoldersArePassThroughAndTheirMasksHideTheirContents) {
    PixelBufferSet pool;
    auto bg = pool.Add(PatternImage(4, 1, 2));
    auto top = pool.Add(Filled(4, 1, 200, 100, 0, 255));
    const auto mask = MaskOf(MaskRow(pool, {0, 255, 0, 255}));
    ImageLayer folder = Folder();
    // The folder's box covers the whole 4 x 1 canvas, which is where a mask that follows the
    // folder is laid.
    folder.Transform = LayerTransform{{0, 0}, {4, 1}};
    ImageLayer nested = Folder().WithParentId(folder.Id);
    // Stack: backdrop, the folder under test, a nested folder inside it, and the top layer in
    // Multiply inside the nested folder.
    auto doc = [&](const ImageLayer& f) {
        return Document(4, 1, {PixelLayer(bg), f, nested, PixelLayer(top).WithParentId(nested.Id).WithBlendMode(LayerBlendMode::Multiply)});
    };
    PixelBufferRef plain = RenderOf(doc(folder));
    PixelBufferRef styled = RenderOf(doc(folder.WithOpacity(0.5).WithBlendMode(LayerBlendMode::Screen)));
    // The folder is drawn at opacity 0.5 in Screen, yet the bytes must match the plain folder.
    ExpectSamePixels(*plain, *styled, "folder opacity and blend mode take no part");
    for (int x = 0; x < 4; ++x)
        EXPECT_EQ(GetPixel(*plain, x, 0), Composite(LayerBlendMode::Multiply, GetPixel(*bg, x, 0), {200, 100, 0, 255}, 1));

    PixelBufferRef masked = RenderOf(doc(folder.WithMask(mask)));
    for (int x = 0; x < 4; ++x)
        EXPECT_EQ(GetPixel(*masked, x, 0), x % 2 ? GetPixel(*plain, x, 0) : GetPixel(*bg, x, 0)) << x;
    PixelBufferRef disabled = RenderOf(doc(folder.WithMask(mask.WithIsEnabled(false))));
    ExpectSamePixels(*disabled, *plain, "a disabled folder mask does nothing");
}

TEST_F(LayerOrmoliteTests, AFollowingMaskMovesWithItsLayerAndAPlacedMaskStaysWithItsOutsideValue) {
    PixelBufferSet pool;
    auto red = pool.Add(Filled(4, 1, 255, 0, 0, 255));
    const auto follow = MaskOf(MaskRow(pool, {0, 255, 255, 255}));
    auto alphas = [&](const ImageLayer& layer) {
        PixelBufferRef out = RenderOf(Document(6, 1, {layer}));
        std::vector<int> a;
        for (int x = 0; x < 6; ++x) a.push_back(GetPixel(*out, x, 0).A);
        return a;
    };
    const ImageLayer layer = PixelLayer(red).WithMask(follow);
    // The mask's leading 0 hides x = 0, x = 1..3 show red, and x = 4..5 lie beyond the 4-pixel
    // layer.
    EXPECT_EQ(alphas(layer), (std::vector<int>{0, 255, 255, 255, 0, 0}));
    // With the layer's origin at x = 2 the mask moves along: its 0 lands on x = 2, and red shows
    // at 3..5.
    EXPECT_EQ(alphas(layer.WithTransform(layer.Transform.WithOrigin({2, 0}))), (std::vector<int>{0, 0, 0, 255, 255, 255}));
    // Flipping mirrors the mask too: its 0 falls on the layer's last pixel, x = 3, and red shows
    // at 0..2.
    EXPECT_EQ(alphas(layer.WithTransform(layer.Transform.WithFlipX(true))), (std::vector<int>{255, 255, 255, 0, 0, 0}));

    // Placed at (0, 0, 2, 1): its border averages 127.5, so 255 is taken beyond its box.
    const LayerMask placed = MaskOf(MaskRow(pool, {255, 0})).WithPlacement(LayerTransform{{0, 0}, {2, 1}});
    // The layer now spans x = 1..4. x = 0 has mask but no layer, x = 1 takes mask value 0, x =
    // 2..4 fall outside the mask's box and take 255, and x = 5 lies beyond the layer.
    const ImageLayer moved = PixelLayer(red, 1, 0).WithMask(placed);
    EXPECT_EQ(alphas(moved), (std::vector<int>{0, 0, 255, 255, 255, 0}));
    const LayerMask black = MaskOf(MaskRow(pool, {0, 0})).WithPlacement(LayerTransform{{0, 0}, {2, 1}});
    // An all-black placed mask has a border averaging 0, so the outside value hides the whole
    // layer.
    EXPECT_EQ(alphas(moved.WithMask(black)), (std::vector<int>{0, 0, 0, 0, 0, 0}));
}

// ---- clipping ----------------------------------------------------------------------------------------------

TEST_F(LayerOrmoliteTests, AClippingGroupTakesItsBasesAlphaAndBlendMode) {
    PixelBufferSet pool;
    auto baseImage = pool.Add(Filled(2, 1, 100, 50, 25, 128));
    auto red = pool.Add(Filled(2, 1, 255, 0, 0, 255));
    auto member = pool.Add(Filled(2, 1, 128, 255, 0, 255));
    const ImageLayer base = PixelLayer(baseImage);
    const ImageLayer clipped = PixelLayer(member).WithMaskSourceId(base.Id).WithBlendMode(LayerBlendMode::Multiply);
    {
        // An opaque member over a base at opacity 0.5 shows the member's colour at the base's alpha.
        const ImageLayer opaque = PixelLayer(pool.Add(Filled(2, 1, 255, 255, 255, 255))).WithOpacity(0.5);
        PixelBufferRef out = RenderOf(Document(2, 1, {opaque, PixelLayer(red).WithMaskSourceId(opaque.Id)}));
        // The base's alpha 255 at opacity 0.5 rounds to 128, and red at that alpha is stored with
        // 128 in R, the premultiplied form the next case divides back out.
        EXPECT_EQ(GetPixel(*out, 0, 0), (Rgba{128, 0, 0, 128}));
    }
    {
        // Multiply against the base's straight colour as if opaque, then the base's alpha.
        PixelBufferRef out = RenderOf(Document(2, 1, {base, clipped}));
        // Undoes the base's alpha of 128 with rounding: 100 * 255 + 64 = 25564, and 25564 / 128
        // gives 199. Likewise 50 gives 100 and 25 gives 50.
        const Rgba straight{uint8_t((100 * 255 + 64) / 128), uint8_t((50 * 255 + 64) / 128), uint8_t((25 * 255 + 64) / 128), 255};
        const Rgba product = Composite(LayerBlendMode::Multiply, straight, {128, 255, 0, 255}, 1);
        // The product is multiplied back by the base's alpha: (value * 128 + 127) / 255.
        const Rgba want{uint8_t((product.R * 128 + 127) / 255), uint8_t((product.G * 128 + 127) / 255),
                        uint8_t((product.B * 128 + 127) / 255), 128};
        EXPECT_EQ(GetPixel(*out, 1, 0), want);
    }
    {
        // A base in Screen composites the whole group in Screen over what lies below.
        auto bg = pool.Add(Filled(2, 1, 40, 80, 120, 255));
        const ImageLayer screenBase = PixelLayer(pool.Add(Filled(2, 1, 255, 255, 255, 255))).WithBlendMode(LayerBlendMode::Screen);
        PixelBufferRef out = RenderOf(Document(2, 1, {PixelLayer(bg), screenBase, PixelLayer(red).WithMaskSourceId(screenBase.Id)}));
        // A red member over the white base makes the group red, and that red is screened onto the
        // backdrop colour.
        EXPECT_EQ(GetPixel(*out, 0, 0), Composite(LayerBlendMode::Screen, {40, 80, 120, 255}, {255, 0, 0, 255}, 1));
    }
    {
        // Where the base is fully transparent, or has no image at all, the target is unchanged.
        auto bg = pool.Add(PatternImage(2, 1, 8));
        const ImageLayer clear = PixelLayer(pool.Add(Filled(2, 1, 0, 0, 0, 0)));
        const ImageLayer none = ImageLayer{};
        // The clear base has an image with alpha 0, and none has no image at all; neither lets its
        // member show.
        for (const ImageLayer& b : {clear, none}) {
            PixelBufferRef out = RenderOf(Document(2, 1, {PixelLayer(bg), b, PixelLayer(red).WithMaskSourceId(b.Id)}));
            ExpectSamePixels(*out, *bg, "an empty base shows nothing of its members");
        }
    }
}

// A group is worked only within its base's bounds; a member that is an adjustment layer keeps the whole
// surface. An adjustment member that changes nothing (opacity 0) thus gives the reference bytes for
// bases placed anywhere: fractional, turned, flipped, scaled, partly off the canvas, or moved live, and
// drawn into a view with a dirty rectangle.
TEST_F(LayerOrmoliteTests, AGroupWorkedWithinItsBasesBoundsGivesTheWholeSurfacesBytes) {
    PixelBufferSet pool;
    auto backdrop = pool.Add(PatternImage(61, 47, 3, -1));
    auto baseImage = pool.Add(PatternImage(23, 19, 4, -1));
    auto memberImage = pool.Add(PatternImage(40, 30, 5, -1));
    auto other = pool.Add(PatternImage(17, 29, 6, 200));
    struct Case {
        const char* name;
        LayerTransform placement;
        LayerBlendMode blend;
    };
    // Builds a placement from an origin (x, y) and a size (w, h).
    auto box = [](double x, double y, double w, double h) { return LayerTransform{{x, y}, {w, h}}; };
    auto turned = box(20.25, 9.5, 23, 19);
    turned.Rotation = 33;
    auto flipped = box(-7.5, 30.125, 30, 25);
    flipped.FlipX = true;
    flipped.Sampling = LayerSampling::Nearest;
    // Each case pairs a base placement with a blend mode for the base, so that a bounds error in
    // any mode or geometry changes the bytes.
    const Case cases[] = {
        {"at whole pixels", box(10, 8, 23, 19), LayerBlendMode::Normal},
        {"fractional", box(10.37, 8.61, 23, 19), LayerBlendMode::Multiply},
        {"turned", turned, LayerBlendMode::Screen},
        {"flipped, nearest, off the left edge", flipped, LayerBlendMode::Normal},
        {"scaled down past the bottom right", box(45.5, 33.25, 11.5, 19), LayerBlendMode::Overlay},
        {"off the canvas", box(70, 8, 23, 19), LayerBlendMode::Normal},
    };
    for (const Case& c : cases) {
        ImageLayer base = PixelLayer(baseImage).WithBlendMode(c.blend).WithOpacity(0.8);
        base.Transform = c.placement;
        const ImageLayer member1 = PixelLayer(memberImage, 5.5, 3).WithMaskSourceId(base.Id).WithBlendMode(LayerBlendMode::Multiply);
        const ImageLayer member2 = PixelLayer(other, 18, 12.75).WithMaskSourceId(base.Id).WithOpacity(0.6);
        // Levels at opacity 0 leaves pixels as they are, but as an adjustment member it makes the
        // group be worked on the whole surface.
        const ImageLayer idle = ImageLayer{}
                                    .WithAdjustment(LayerAdjustment(AdjustmentKind::Levels))
                                    .WithOpacity(0)
                                    .WithMaskSourceId(base.Id);
        const CanvasDocument bounded = Document(61, 47, {PixelLayer(backdrop), base, member1, member2});
        const CanvasDocument whole = Document(61, 47, {PixelLayer(backdrop), base, member1, member2, idle});
        // The base sits at index 1 after the backdrop, so contiguous members are member1, member2
        // and idle: three.
        ASSERT_EQ(LayerOrmolite::ContiguousClipped(LayerOrmolite::RenderOrder(whole, std::nullopt), 1, base.Id).size(), 3u);
        PixelBufferRef a = RenderOf(bounded), b = RenderOf(whole);
        ExpectSamePixels(*a, *b, c.name);
        // A backend that takes no row passes: the group's alpha is taken and put back by reading and
        // writing its pixels, on a whole surface.
        CountingBackend eager;
        // This backend takes no row passes, so the group's alpha must be read and written back as
        // whole-surface pixels, and the bytes must still match.
        PixelBufferRef e = LayerOrmolite::Render(bounded, eager);
        ExpectSamePixels(*a, *e, std::string(c.name) + ", read and written");

        // Moved live, into a zoomed view with a dirty rectangle.
        const LiveEdit live = LiveEdit{}.WithLayerId(base.Id).WithPlacement(box(3.5, 2.25, 30, 22));
        auto view = [&](const CanvasDocument& doc) {
            SoftwareRenderBackend backend;
            auto surface = backend.CreateSurface(80, 70);
            surface->Clear();
            // Zoom 1.5, offset by (2.25, 1).
            const CanvasProjection zoom{1.5, {2.25, 1}};
            const Rect dirty{6, 5, 50, 41};
            // The surface clip and the dirty rectangle handed to Draw are the same rectangle, so
            // only its pixels are drawn.
            surface->PushClip(dirty);
            LayerOrmolite::Draw(doc, *surface, backend, zoom, live, dirty);
            return surface->Read();
        };
        PixelBufferRef va = view(bounded), vb = view(whole);
        ExpectSamePixels(*va, *vb, std::string(c.name) + ", live in a view");
    }
}

TEST_F(LayerOrmoliteTests, ClippingMasksAwayFromTheirBaseUseTheBasesAlphaAsAClip) {
    PixelBufferSet pool;
    auto half = pool.Add(PixelBuffer::Allocate(4, 1));  // opaque left half
    // Only the two left pixels are set opaque, so the base's alpha covers x = 0..1 and nowhere
    // else.
    SetPixel(*half, 0, 0, 0, 0, 255, 255);
    SetPixel(*half, 1, 0, 0, 0, 255, 255);
    auto red = pool.Add(Filled(4, 1, 255, 0, 0, 255));
    auto green = pool.Add(Filled(4, 1, 0, 255, 0, 255));
    const ImageLayer base = PixelLayer(half);
    const ImageLayer unrelated = PixelLayer(pool.Add(Filled(1, 1, 9, 9, 9, 255)), 3, 0);
    const ImageLayer member1 = PixelLayer(green).WithMaskSourceId(base.Id);
    const ImageLayer member2 = PixelLayer(red).WithMaskSourceId(base.Id).WithOpacity(0.5);
    const ImageLayer third = PixelLayer(red).WithMaskSourceId(base.Id);
    const CanvasDocument doc = Document(4, 1, {base, member1, member2, unrelated, third});
    const auto items = LayerOrmolite::RenderOrder(doc, std::nullopt);
    // Searching from the base's index 0 stops at the unrelated layer, so third is not a group
    // member.
    const auto members = LayerOrmolite::ContiguousClipped(items, 0, base.Id);
    ASSERT_EQ(members.size(), 2u);
    EXPECT_EQ(members[0].Layer->Id, member1.Id);
    EXPECT_EQ(members[1].Layer->Id, member2.Id);
    PixelBufferRef out = RenderOf(doc);
    // The third is drawn where the base is, over everything, and nowhere else.
    EXPECT_EQ(GetPixel(*out, 0, 0), (Rgba{255, 0, 0, 255}));
    // At x = 2 the base has no alpha, so neither members nor third show there.
    EXPECT_EQ(GetPixel(*out, 2, 0), (Rgba{0, 0, 0, 0}));
    // At x = 3 only the unrelated layer shows, because third is clipped to the base's alpha, which
    // is 0 there.
    EXPECT_EQ(GetPixel(*out, 3, 0), (Rgba{9, 9, 9, 255}));

    // A member in another folder is no member; it is still clipped to the base's alpha.
    ImageLayer folder = Folder();
    // The folder between base and member1 breaks the group, but member1 still clips to the base's
    // alpha.
    const CanvasDocument foldered = Document(4, 1, {base, folder, member1.WithParentId(folder.Id)});
    EXPECT_TRUE(LayerOrmolite::ContiguousClipped(LayerOrmolite::RenderOrder(foldered, std::nullopt), 0, base.Id).empty());
    PixelBufferRef f = RenderOf(foldered);
    // x = 1 lies inside the base's opaque half, so the opaque green member covers it.
    EXPECT_EQ(GetPixel(*f, 1, 0), (Rgba{0, 255, 0, 255}));
    EXPECT_EQ(GetPixel(*f, 2, 0), (Rgba{0, 0, 0, 0}));

    // Clipped to a hidden base: still masked by that base's alpha. To a folder, an adjustment layer or a
    // missing layer: not drawn.
    PixelBufferRef hidden = RenderOf(Document(4, 1, {base.WithIsVisible(false), member1}));
    // The hidden base is not drawn, yet its alpha still clips member1: green at x = 1 and nothing
    // at x = 2.
    EXPECT_EQ(GetPixel(*hidden, 1, 0), (Rgba{0, 255, 0, 255}));
    EXPECT_EQ(GetPixel(*hidden, 2, 0).A, 0);
    const ImageLayer adjust = ImageLayer{}.WithAdjustment(LayerAdjustment(AdjustmentKind::Levels));
    for (const ImageLayer& target : {folder, adjust}) {
        // Neither a folder nor an adjustment layer gives a clipping alpha, so the red member is
        // not drawn at all.
        PixelBufferRef o = RenderOf(Document(4, 1, {target, PixelLayer(red).WithMaskSourceId(target.Id)}));
        EXPECT_TRUE(AllTransparent(*o));
    }
    // A clip source id that matches no layer leaves the member undrawn.
    PixelBufferRef missing = RenderOf(Document(4, 1, {PixelLayer(red).WithMaskSourceId(Guid::NewGuid())}));
    EXPECT_TRUE(AllTransparent(*missing));
}

// ---- live edits --------------------------------------------------------------------------------------------

TEST_F(LayerOrmoliteTests, ALiveEditReplacesPixelsPlacementOrMask) {
    PixelBufferSet pool;
    auto red = pool.Add(Filled(4, 1, 255, 0, 0, 255));
    auto blue = pool.Add(Filled(4, 1, 0, 0, 255, 255));
    const auto mask = MaskOf(MaskRow(pool, {0, 255, 255, 255}));
    const ImageLayer layer = PixelLayer(red).WithMask(mask);
    const CanvasDocument doc = Document(6, 1, {layer});
    // Draws into a 6 x 1 surface at identity projection with no dirty rectangle, and returns the
    // row of pixels.
    auto draw = [&](const CanvasDocument& d, const LiveEdit& live) {
        SoftwareRenderBackend backend;
        auto surface = backend.CreateSurface(6, 1);
        LayerOrmolite::Draw(d, *surface, backend, CanvasProjection::Identity(), live, std::nullopt);
        PixelBufferRef out = surface->Read();
        std::vector<Rgba> row;
        for (int x = 0; x < 6; ++x) row.push_back(GetPixel(*out, x, 0));
        return row;
    };
    const Rgba R{255, 0, 0, 255}, B{0, 0, 255, 255}, O{};
    const LiveEdit source = LiveEdit{}.WithLayerId(layer.Id).WithSource(std::make_shared<BufferSource>(blue, false));
    // The live source swaps red for blue, but the layer's mask still hides x = 0.
    EXPECT_EQ(draw(doc, source), (std::vector<Rgba>{O, B, B, B, O, O}));
    // The pixels move; the following mask stays where the layer stands.
    const LiveEdit moved = LiveEdit{}.WithLayerId(layer.Id).WithPlacement(layer.Transform.WithOrigin({2, 0}));
    // The layer now spans 2..5, and the mask still covers 0..3, taking 0 outside its box. Red
    // shows only at 2..3.
    EXPECT_EQ(draw(doc, moved), (std::vector<Rgba>{O, O, R, R, O, O}));
    // With a live mask the mask moves with the pixels.
    const LiveEdit withMask = moved.WithMask(MaskRow(pool, {255, 255, 255, 0}));
    // The live mask {255, 255, 255, 0} lies over 2..5, so red shows at 2..4 and x = 5 is hidden.
    EXPECT_EQ(draw(doc, withMask), (std::vector<Rgba>{O, O, R, R, R, O}));
    // A layer without an image is drawn from the live source.
    const ImageLayer empty = ImageLayer{}.WithTransform(LayerTransform{{1, 0}, {4, 1}});
    const LiveEdit fill = LiveEdit{}.WithLayerId(empty.Id).WithSource(std::make_shared<BufferSource>(blue, false));
    // The image-less layer's box covers x = 1..4, and the live source fills all of it with blue.
    EXPECT_EQ(draw(Document(6, 1, {empty}), fill), (std::vector<Rgba>{O, B, B, B, B, O}));
}

// ---- golden images -----------------------------------------------------------------------------------------

TEST_F(LayerOrmoliteTests, DrawViewChangesNothingOutsideTheDirtyRectangle) {
    PixelBufferSet pool;
    const CanvasDocument doc = Effects(pool);
    // Zoom 2 of a 32 x 24 document in a 80 x 60 view: the document fills (8, 6)..(72, 54).
    const CanvasViewport viewport = CanvasViewport{}.WithViewSize({80, 60}).WithZoom(2).WithFollowsFit(false);
    // The fourth layer of the Effects scene is moved live to origin (20, 10), so the moved layer
    // crosses the dirty rectangle.
    const ImageLayerPtr moving = doc.Layers[3];
    const LiveEdit live = LiveEdit{}.WithLayerId(moving->Id).WithPlacement(moving->Transform.WithOrigin({20, 10}));
    const CanvasDocument docs[] = {doc, Adjustments(pool)};
    for (const CanvasDocument& d : docs) {
        SoftwareRenderBackend backend;
        // The view surface is built directly at the 80 x 60 view size, sharing the backend's
        // pyramid.
        auto view = std::make_unique<SoftwareRenderBackend::Surface>(80, 60, backend.Pyramid());
        auto checker = pool.Add(PixelBuffer::Allocate(80, 60));
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 80; ++x) SetPixel(*checker, x, y, 90, ((x / 4 + y / 4) % 2) ? 90 : 160, 90, 255);
        view->Write(checker);
        LayerOrmolite::DrawView(d, viewport, *view, backend, live, {1, 0}, std::nullopt);
        // DrawView must leave the view's clip at the whole view after drawing.
        EXPECT_EQ(view->Clip(), (PixelRect{0, 0, 80, 60}));
        PixelBufferRef whole = view->Read();

        view->Write(checker);
        const Rect dirty{20, 10, 30, 25};
        // Redraws from the checkerboard, limited to the dirty rectangle covering x = 20..49 and y
        // = 10..34.
        LayerOrmolite::DrawView(d, viewport, *view, backend, live, {1, 0}, dirty);
        PixelBufferRef part = view->Read();
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 80; ++x) {
                const bool inside = x >= 20 && x < 50 && y >= 10 && y < 35;
                // Inside the rectangle the pixels must equal the whole-view render; outside it
                // they must still be the checkerboard.
                ASSERT_EQ(GetPixel(*part, x, y), inside ? GetPixel(*whole, x, y) : GetPixel(*checker, x, y)) << x << "," << y;
            }
    }
}

// ---- adjustment layers -------------------------------------------------------------------------------------

// Count the render's surface reads and writes: the offscreen composition reads once at the end.
struct Counted {
    // Totals taken from the CountingBackend after one render.
    int reads, writes;
};
// Renders through a CountingBackend, checks that no surface is left live, and hands the output
// back through out when out is not null.
Counted CountedRender(const CanvasDocument& doc, PixelBufferRef* out = nullptr) {
    CountingBackend backend;
    PixelBufferRef result = LayerOrmolite::Render(doc, backend);
    EXPECT_EQ(backend.Live, 0);
    const Counted c{backend.Reads, backend.Writes};
    if (out) *out = std::move(result);
    return c;
}

TEST_F(LayerOrmoliteTests, AdjustmentRunsCostOneReadAndOneWriteAndIdleOnesNone) {
    PixelBufferSet pool;
    auto bg = pool.Add(PatternImage(16, 8, 6));
    const ImageLayer brighter = ImageLayer{}.WithAdjustment(LayerAdjustment(AdjustmentKind::Exposure).WithExposureSettings(ExposureSettings{}.WithExposure(0.5)));
    const ImageLayer hue = ImageLayer{}.WithAdjustment(LayerAdjustment{}.WithHue(90));
    const ImageLayer identity = ImageLayer{}.WithAdjustment(LayerAdjustment(AdjustmentKind::Levels));

    PixelBufferRef batched;
    // Render's own read (offscreen, then the target) plus one read and one write for the run.
    const Counted run = CountedRender(Document(16, 8, {PixelLayer(bg), brighter, hue, identity}), &batched);
    // Three reads: the render's own two plus one for the adjustment run. The single write puts the
    // run's result back.
    EXPECT_EQ(run.reads, 3);
    EXPECT_EQ(run.writes, 1);
    // The reference applies brighter and then hue to a copy of the backdrop; identity Levels is
    // left out of the reference.
    PixelBufferRef expected = bg->CopyRegion({0, 0, 16, 8});
    AdjustmentRendering::Apply(*brighter.Adjustment, expected.Get(), PixelPlacement::Document());
    AdjustmentRendering::Apply(*hue.Adjustment, expected.Get(), PixelPlacement::Document());
    ExpectSamePixels(*batched, *expected, "the run applies each adjustment in order");

    // Identity in Normal, or opacity 0: no read-back beyond the composition's own, pixels unchanged.
    for (const ImageLayer& idle : {identity, brighter.WithOpacity(0)}) {
        PixelBufferRef out;
        const Counted c = CountedRender(Document(16, 8, {PixelLayer(bg), idle}), &out);
        // An idle adjustment costs no read or write beyond the render's own two reads.
        EXPECT_EQ(c.reads, 2);
        EXPECT_EQ(c.writes, 0);
        ExpectSamePixels(*out, *bg, "an idle adjustment");
    }
}

TEST_F(LayerOrmoliteTests, AdjustmentLayersBlendInEveryModeAtReducedOpacity) {
    PixelBufferSet pool;
    auto bg = pool.Add(PatternImage(16, 8, 11));
    const LayerAdjustment curve = LayerAdjustment(AdjustmentKind::Exposure).WithExposureSettings(ExposureSettings{}.WithGamma(1.6));
    PixelBufferRef adjusted = bg->CopyRegion({0, 0, 16, 8});
    AdjustmentRendering::Apply(curve, adjusted.Get(), PixelPlacement::Document());
    // 0.6 * 255 = 153.0, so w = 153.
    const int w = int(RoundHalfAway(0.6 * 255));
    // Walks every blend mode from 0 up to LayerBlendModeCount.
    for (int m = 0; m < LayerBlendModeCount; ++m) {
        const auto mode = LayerBlendMode(m);
        PixelBufferRef out = RenderOf(Document(16, 8, {PixelLayer(bg), ImageLayer{}.WithAdjustment(curve).WithBlendMode(mode).WithOpacity(0.6)}));
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 16; ++x) {
                const Rgba s = GetPixel(*bg, x, y);
                // Over opaque pixels the blend at full coverage is the composite of the adjusted pixel.
                const Rgba blended = Composite(mode, s, GetPixel(*adjusted, x, y), 1);
                // A weighted mix with rounding: for a = 0 and b = 255 the result is (255 * 153 +
                // 127) / 255 = 153.
                auto mix = [&](uint8_t a, uint8_t b) { return uint8_t((a * (255 - w) + b * w + 127) / 255); };
                const Rgba want{mix(s.R, blended.R), mix(s.G, blended.G), mix(s.B, blended.B), mix(s.A, blended.A)};
                // ASSERT stops at the first wrong pixel, so a broken mode reports one failure
                // rather than 128.
                ASSERT_EQ(GetPixel(*out, x, y), want) << ToString(mode) << " at " << x << "," << y;
            }
    }
    // An identity adjustment in Screen screens the image with itself.
    PixelBufferRef screened = RenderOf(Document(16, 8, {PixelLayer(bg), ImageLayer{}.WithAdjustment(LayerAdjustment(AdjustmentKind::Levels)).WithBlendMode(LayerBlendMode::Screen)}));
    // Identity Levels hands the backdrop through unchanged, so the result is the backdrop screened
    // with its own pixel.
    EXPECT_EQ(GetPixel(*screened, 3, 2), Composite(LayerBlendMode::Screen, GetPixel(*bg, 3, 2), GetPixel(*bg, 3, 2), 1));
}

TEST_F(LayerOrmoliteTests, MasksFolderMasksAndBasesLimitWhereAnAdjustmentActs) {
    PixelBufferSet pool;
    auto bg = pool.Add(PatternImage(4, 1, 12));
    const LayerAdjustment invertish = LayerAdjustment{}.WithHue(180);
    // The reference where the adjustment acts on every pixel.
    PixelBufferRef full = RenderOf(Document(4, 1, {PixelLayer(bg), ImageLayer{}.WithAdjustment(invertish)}));
    ImageLayer adjust = ImageLayer{}.WithAdjustment(invertish);
    adjust.Transform = LayerTransform{{0, 0}, {4, 1}};
    // Marks each pixel 1 where it matches the full adjustment, 0 where it matches the backdrop,
    // and -1 where it matches neither.
    auto changedAt = [&](const CanvasDocument& doc) {
        PixelBufferRef out = RenderOf(doc);
        std::vector<int> which;
        for (int x = 0; x < 4; ++x) {
            const Rgba p = GetPixel(*out, x, 0);
            which.push_back(p == GetPixel(*full, x, 0) ? 1 : p == GetPixel(*bg, x, 0) ? 0 : -1);
        }
        return which;
    };
    const auto mask = MaskOf(MaskRow(pool, {255, 0, 255, 0}));
    // The mask {255, 0, 255, 0} lets the adjustment act only at x = 0 and x = 2.
    EXPECT_EQ(changedAt(Document(4, 1, {PixelLayer(bg), adjust.WithMask(mask)})), (std::vector<int>{1, 0, 1, 0}));
    // Its own placement over the first two pixels; its border averages 127.5, so 255 beyond.
    const auto placed = MaskOf(MaskRow(pool, {0, 255})).WithPlacement(LayerTransform{{0, 0}, {2, 1}});
    // The placed mask gives 0 at x = 0 and 255 at x = 1, and its outside value 255 covers x =
    // 2..3.
    EXPECT_EQ(changedAt(Document(4, 1, {PixelLayer(bg), adjust.WithMask(placed)})), (std::vector<int>{0, 1, 1, 1}));
    ImageLayer folder = Folder().WithMask(mask);
    folder.Transform = adjust.Transform;
    // A folder mask over the folder's canvas-wide box limits the adjustment inside it just as the
    // layer's own mask did.
    EXPECT_EQ(changedAt(Document(4, 1, {PixelLayer(bg), folder, adjust.WithParentId(folder.Id)})), (std::vector<int>{1, 0, 1, 0}));

    // Clipped to a base: only where the base has alpha, whether in its group or away from it.
    auto left = pool.Add(PixelBuffer::Allocate(4, 1));
    // Only x = 0 of the base is opaque, and the rest stays zero.
    SetPixel(*left, 0, 0, 200, 40, 40, 255);
    const ImageLayer base = PixelLayer(left);
    const ImageLayer clipped = adjust.WithMaskSourceId(base.Id);
    PixelBufferRef grouped = RenderOf(Document(4, 1, {PixelLayer(bg), base, clipped}));
    PixelBufferRef turned = testing::Filled(1, 1, 200, 40, 40, 255);
    AdjustmentRendering::Apply(invertish, turned.Get(), PixelPlacement::Document());
    EXPECT_EQ(GetPixel(*grouped, 0, 0), GetPixel(*turned, 0, 0));  // inside the group: the base alone
    // Elsewhere the base has no alpha, so the backdrop there is left unchanged.
    for (int x = 1; x < 4; ++x) EXPECT_EQ(GetPixel(*grouped, x, 0), GetPixel(*bg, x, 0));
    const ImageLayer between = PixelLayer(pool.Add(Filled(1, 1, 10, 20, 30, 255)), 3, 0);
    // The hidden base still limits the adjustment to x = 0, which matches the full result because
    // the backdrop lies under it. x = 1..2 keep the backdrop, and x = 3 holds the between layer's
    // own pixel, which matches neither reference.
    EXPECT_EQ(changedAt(Document(4, 1, {PixelLayer(bg), base.WithIsVisible(false), between, clipped})), (std::vector<int>{1, 0, 0, -1}));
}

TEST_F(LayerOrmoliteTests, AdjustmentsOverAnEmptyAreaChangeNothing) {
    const LayerAdjustment kinds[] = {
        LayerAdjustment{}.WithHue(40).WithSaturation(30).WithLightness(20),
        LayerAdjustment{}.WithColorize(true).WithLightness(50),
        LayerAdjustment(AdjustmentKind::Exposure).WithExposureSettings(ExposureSettings{}.WithOffset(0.3)),
        LayerAdjustment(AdjustmentKind::GradientMap),
        LayerAdjustment(AdjustmentKind::Grain).WithGrainSettings(GrainSettings{}.WithAmount(100)),
    };
    for (const LayerAdjustment& a : kinds)
        for (auto mode : {LayerBlendMode::Normal, LayerBlendMode::Screen, LayerBlendMode::Luminosity}) {
            // A lone adjustment with nothing beneath it, across five kinds and three modes, must
            // leave every byte zero.
            PixelBufferRef out = RenderOf(Document(6, 4, {ImageLayer{}.WithAdjustment(a).WithBlendMode(mode)}));
            EXPECT_TRUE(AllTransparent(*out)) << ToString(a.Kind) << " " << ToString(mode);
        }
}

TEST_F(LayerOrmoliteTests, GrainStaysFixedToTheDocumentAcrossZoom) {
    // Grain is value noise of the document position of each pixel's centre. At zoom 2 the centre of view
    // pixel (2x, 2y) is the document point (x + 0.25, y + 0.25): a buffer placed a quarter pixel up and
    // left at zoom 1 samples the same points.
    PixelBufferSet pool;
    auto grey = pool.Add(Filled(8, 8, 128, 128, 128, 255));
    const LayerAdjustment grain = LayerAdjustment(AdjustmentKind::Grain).WithGrainSettings(GrainSettings{}.WithAmount(80).WithSize(2).WithSeed(5));
    // Nearest sampling makes each zoomed pixel a plain copy of the uniform grey.
    const CanvasDocument doc = Document(8, 8, {PixelLayer(grey).WithTransform(LayerTransform{{0, 0}, {8, 8}}.WithSampling(LayerSampling::Nearest)),
                                               ImageLayer{}.WithAdjustment(grain)});
    PixelBufferRef one = RenderOf(doc);
    PixelBufferRef atOne = testing::Filled(8, 8, 128, 128, 128, 255);
    AdjustmentRendering::Apply(grain, atOne.Get(), PixelPlacement::Document());
    ExpectSamePixels(*one, *atOne, "zoom 1");

    SoftwareRenderBackend backend;
    auto surface = backend.CreateSurface(16, 16);
    // Zoom 2 with no offset turns the 8 x 8 document into a 16 x 16 surface.
    LayerOrmolite::Draw(doc, *surface, backend, CanvasProjection{2, {0, 0}}, std::nullopt, std::nullopt);
    PixelBufferRef two = surface->Read();
    PixelBufferRef shifted = testing::Filled(8, 8, 128, 128, 128, 255);
    // Grain is applied a quarter pixel up and left, matching the centres of the even view pixels.
    AdjustmentRendering::Apply(grain, shifted.Get(), PixelPlacement{-0.25, -0.25, 1});
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) EXPECT_EQ(GetPixel(*two, 2 * x, 2 * y), GetPixel(*shifted, x, y)) << x << "," << y;
}

// ---- cleanup on every path ---------------------------------------------------------------------------------

TEST_F(LayerOrmoliteTests, EverySurfaceAndBufferIsReleasedWhenAnyStepFails) {
    PixelBufferSet pool;
    const CanvasDocument docs[] = {ClippingGroups(pool), Adjustments(pool), Effects(pool)};
    for (const CanvasDocument& doc : docs) {
        bool finished = false;
        // Each pass makes the backend fail at one step later than the last, until a render gets
        // through without throwing.
        for (int failAt = 1; !finished; ++failAt) {
            CountingBackend backend;
            backend.FailAt = failAt;
            const int32_t before = PixelBuffer::LiveCount();
            try {
                PixelBufferRef out = LayerOrmolite::Render(doc, backend);
                finished = true;
            } catch (const std::runtime_error&) {
            }
            // Whether the render threw or finished, no backend surface may stay live.
            EXPECT_EQ(backend.Live, 0) << "surface left at step " << failAt;
            // Emptied before counting so that buffers held by EffectRendering's cache are not
            // taken for leftovers.
            EffectRendering::ClearCache();
            EXPECT_EQ(PixelBuffer::LiveCount(), before) << "buffer left at step " << failAt;
            // Stops the loop if renders keep failing past 400 steps.
            ASSERT_LT(failAt, 400);
        }
    }
    // DrawView leaves the clip stack as it found it when drawing fails.
    const CanvasDocument doc = Adjustments(pool);
    SoftwareRenderBackend software;
    SoftwareRenderBackend::Surface view(40, 30, software.Pyramid());
    // Pushes a clip that DrawView must restore after a failure.
    view.PushClip({1, 1, 30, 20});
    CountingBackend failing;
    // The third backend step throws, partway through drawing the Adjustments scene.
    failing.FailAt = 3;
    const CanvasViewport viewport = CanvasViewport{}.WithViewSize({40, 30}).WithZoom(1).WithFollowsFit(false);
    EXPECT_THROW(LayerOrmolite::DrawView(doc, viewport, view, failing, std::nullopt, {0, 0}, Rect{2, 2, 10, 10}), std::runtime_error);
    // The clip is back to the rectangle pushed before the call, and the failing backend holds no
    // live surface.
    EXPECT_EQ(view.Clip(), (PixelRect{1, 1, 30, 20}));
    EXPECT_EQ(failing.Live, 0);
}

}  // namespace
}  // namespace ormolite
