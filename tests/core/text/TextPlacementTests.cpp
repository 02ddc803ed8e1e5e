/*
 * Checks how TextPlacement::Set re-renders a layer's text through a fake glyph source and
 * positions the new image so that the text's anchor stays where it was in the document. The
 * fixture wraps Set so that every image it returns is adopted into a set released at the end of
 * the test, while a live-buffer check watches the count. AnchorInDocument maps the anchor, stored
 * in image pixels, through the layer transform into document coordinates, and most tests compare
 * that point before and after a call. The cases cover new layers, repeated and longer text under
 * each alignment, a scaled transform, an explicit point, layers lacking an image or text, field
 * preservation and errors.
 */
#include "core/text/TextPlacement.h"

#include <gtest/gtest.h>

#include <string>

#include "core/base/Errors.h"
#include "core/model/LayerTransform.h"
#include "tests/FakeGlyphSource.h"
#include "tests/TestSupport.h"

namespace ormolite {
namespace {

using testing::FakeGlyphSource;
using testing::LiveBufferCheck;

// Layers made here own their images; each test releases the ones it made.
class TextPlacementTest : public ::testing::Test {
protected:
    // Adopting the returned image hands its reference to owned without adding another, which keeps
    // the count at the one that NewLayerPutsTheAnchorOnTheOrigin expects.
    ImageLayer Set(const ImageLayer& layer, const LayerText& text, std::optional<Point> at = std::nullopt) {
        ImageLayer result = TextPlacement::Set(layer, text, glyphs, at);
        owned.Add(PixelBufferRef::Adopt(result.Image));
        return result;
    }
    // The anchor is held in image pixels; converting it through the transform with the image's own
    // size gives the document point that the tests expect to stay fixed.
    static Point AnchorInDocument(const ImageLayer& layer) {
        return LayerGeometry::ToDocument(layer.Transform, {layer.Text->AnchorX, layer.Text->AnchorY},
                                         layer.Image->Width(), layer.Image->Height());
    }
    static void ExpectNear(Point a, Point b) {
        EXPECT_NEAR(a.X, b.X, 1e-9);
        EXPECT_NEAR(a.Y, b.Y, 1e-9);
    }
    static ImageLayer NewLayer(LayerTransform t) { return ImageLayer{}.WithName("Text").WithTransform(t); }

    // Members are destroyed in reverse order, so owned releases its images before live is
    // destroyed.
    LiveBufferCheck live;
    FakeGlyphSource glyphs;
    PixelBufferSet owned;
};

TEST_F(TextPlacementTest, NewLayerPutsTheAnchorOnTheOrigin) {
    ImageLayer layer = Set(NewLayer({{100, 200}, {10, 10}}), LayerText{}.WithText("AB"));
    ASSERT_TRUE(layer.IsLiveText());
    EXPECT_EQ(layer.Image->ReferenceCount(), 1);
    EXPECT_EQ(layer.Transform.Size, (Size{double(layer.Image->Width()), double(layer.Image->Height())}));
    ExpectNear(AnchorInDocument(layer), {100, 200});
    // The fake's "AB": ink from 3.6, so the image starts one pixel right of the pen.
    EXPECT_NEAR(layer.Text->AnchorX, -1, 1e-12);
    // At scale one with no rotation, the image's left edge sits at the pen position 100 minus the
    // anchor's -1, which gives 101.
    EXPECT_NEAR(layer.Transform.Origin.X, 101, 1e-9);
}

TEST_F(TextPlacementTest, SettingTheSameTextTwiceKeepsTheTransform) {
    for (double rotation : {0.0, 30.0, -135.0}) {
        for (bool flip : {false, true}) {
            SCOPED_TRACE(rotation);
            LayerTransform t{{40, 50}, {10, 10}, rotation, flip, false, LayerSampling::Smooth};
            const LayerText text = LayerText{}.WithText("AV\nTo");
            ImageLayer once = Set(NewLayer(t), text);
            ImageLayer twice = Set(once, text);
            EXPECT_NEAR(twice.Transform.Origin.X, once.Transform.Origin.X, 1e-9);
            EXPECT_NEAR(twice.Transform.Origin.Y, once.Transform.Origin.Y, 1e-9);
            EXPECT_EQ(twice.Transform.Size, once.Transform.Size);
            EXPECT_EQ(twice.Transform.Rotation, rotation);
            EXPECT_EQ(twice.Transform.FlipX, flip);
            EXPECT_EQ(twice.Transform.Sampling, LayerSampling::Smooth);
            // Each Set renders a new image even when the text is unchanged, while the transform
            // comes out equal.
            EXPECT_NE(twice.Image, once.Image);
        }
    }
}

TEST_F(TextPlacementTest, LongerTextKeepsTheAlignmentEdgeInPlace) {
    struct Case {
        TextAlign align;
        double anchorMove;  // "AB" is 72 wide, "AB CD" 162: the image grows by 90
    };
    for (const Case& c : {Case{TextAlign::Left, 0}, Case{TextAlign::Center, 45}, Case{TextAlign::Right, 90}}) {
        SCOPED_TRACE(ToString(c.align));
        const LayerText text = LayerText{}.WithAlign(c.align);
        // The 20 degree rotation checks that the alignment edge is held in document space and not
        // only along x.
        ImageLayer before = Set(NewLayer({{300, 400}, {10, 10}, 20}), text.WithText("AB"));
        ImageLayer after = Set(before, text.WithText("AB CD"));
        ExpectNear(AnchorInDocument(after), AnchorInDocument(before));
        EXPECT_NEAR(after.Transform.Size.Width - before.Transform.Size.Width, 90, 1e-9);
        // Within the image the anchor moved right by the share of the growth that the alignment gives.
        EXPECT_NEAR(after.Text->AnchorX - before.Text->AnchorX, c.anchorMove, 1e-9);
    }
}

TEST_F(TextPlacementTest, KeepsTheScaleOfTheOldRendering) {
    ImageLayer first = Set(NewLayer({{0, 0}, {10, 10}}), LayerText{}.WithText("A"));
    const Size doubled{first.Transform.Size.Width * 2, first.Transform.Size.Height * 2};
    // Doubling the shown size gives a scale of 2, which the next Set must carry over to its new
    // image size.
    ImageLayer shown = first.WithTransform(first.Transform.WithSize(doubled).WithOrigin({500, 600}));
    const Point anchor = AnchorInDocument(shown);
    ImageLayer again = Set(shown, LayerText{}.WithText("AB\nC"));
    EXPECT_NEAR(again.Transform.Size.Width, 2.0 * again.Image->Width(), 1e-9);
    EXPECT_NEAR(again.Transform.Size.Height, 2.0 * again.Image->Height(), 1e-9);
    ExpectNear(AnchorInDocument(again), anchor);
}

TEST_F(TextPlacementTest, AtPlacesTheAnchorUnrotatedAtScaleOne) {
    ImageLayer first = Set(NewLayer({{0, 0}, {10, 10}, 45, true, true, LayerSampling::Nearest}), LayerText{}.WithText("A"));
    ImageLayer shown = first.WithTransform(first.Transform.WithSize({300, 300}));
    // An explicit point resets the rotation and both flips to defaults and restores scale one, but
    // keeps the sampling mode.
    ImageLayer placed = Set(shown, LayerText{}.WithText("AB"), Point{123.25, 456.5});
    EXPECT_EQ(placed.Transform.Rotation, 0);
    EXPECT_FALSE(placed.Transform.FlipX);
    EXPECT_FALSE(placed.Transform.FlipY);
    EXPECT_EQ(placed.Transform.Sampling, LayerSampling::Nearest);
    EXPECT_EQ(placed.Transform.Size, (Size{double(placed.Image->Width()), double(placed.Image->Height())}));
    ExpectNear(AnchorInDocument(placed), {123.25, 456.5});
}

TEST_F(TextPlacementTest, LayersWithoutImageOrTextUseTheOrigin) {
    // An image but no text (a painted layer turned into text): the old image says nothing about an anchor.
    PixelBufferRef painted = PixelBuffer::Allocate(4, 4);
    // The 4x4 image shown at 40x40 gives a scale of 10, which is not carried over: the new size
    // equals the new image's size.
    ImageLayer pixelLayer = NewLayer({{70, 80}, {40, 40}, 90}).WithImage(painted.Get());
    ImageLayer fromPixels = Set(pixelLayer, LayerText{}.WithText("A"));
    ExpectNear(AnchorInDocument(fromPixels), {70, 80});
    EXPECT_EQ(fromPixels.Transform.Rotation, 90);
    EXPECT_EQ(fromPixels.Transform.Size, (Size{double(fromPixels.Image->Width()), double(fromPixels.Image->Height())}));

    // Text but no image.
    ImageLayer textOnly = NewLayer({{-5, 7}, {40, 40}}).WithText(LayerText{}.WithAnchorX(1000));
    ExpectNear(AnchorInDocument(Set(textOnly, LayerText{}.WithText("A"))), {-5, 7});
}

TEST_F(TextPlacementTest, KeepsTheLayersOtherFieldsAndDropsTheShape) {
    ImageLayer layer = NewLayer({{0, 0}, {10, 10}})
                           .WithOpacity(0.5)
                           .WithBlendMode(LayerBlendMode::Multiply)
                           .WithIsVisible(false)
                           .WithShape(LayerShapeStyle{});
    const LayerText text = LayerText{}.WithText("Hi").WithRed(1);
    ImageLayer placed = Set(layer, text);
    EXPECT_EQ(placed.Id, layer.Id);
    EXPECT_EQ(placed.Name, "Text");
    EXPECT_EQ(placed.Opacity, 0.5);
    EXPECT_EQ(placed.BlendMode, LayerBlendMode::Multiply);
    EXPECT_FALSE(placed.IsVisible);
    EXPECT_FALSE(placed.Shape);
    ASSERT_TRUE(placed.Text);
    EXPECT_EQ(placed.Text->Text, "Hi");
    EXPECT_EQ(placed.Text->Red, 1);
    EXPECT_EQ(placed.Text->Rendered, placed.Image);
    // Set fills in only the anchor and the rendered image; every other text field stays as the
    // caller gave it.
    EXPECT_EQ(*placed.Text, text.WithAnchorX(placed.Text->AnchorX)
                                .WithAnchorY(placed.Text->AnchorY)
                                .WithRendered(placed.Image));
}

TEST_F(TextPlacementTest, RenderingErrorsPassThroughAndLeakNothing) {
    ImageLayer layer = NewLayer({{0, 0}, {10, 10}});
    // Comparing the live buffer count around the failing call shows that Set frees anything it
    // allocated before the error.
    const int32_t before = PixelBuffer::LiveCount();
    testing::ExpectThrow<ArgumentOutOfRangeError>(
        [&] { TextPlacement::Set(layer, LayerText{}.WithText(std::string(40, 'A')).WithSize(5000), glyphs); });
    EXPECT_EQ(PixelBuffer::LiveCount(), before);
}

}  // namespace
}  // namespace ormolite
