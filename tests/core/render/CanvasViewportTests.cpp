/*
 * Checks CanvasViewport, a value type holding a view size in points, a backing scale, a zoom, a
 * pan and the FollowsFit flag. Fit, ZoomedTo, Resized and Translated each return a new viewport,
 * and the mapping calls place a document of a given size centred in the view, offset by the pan.
 * CanvasProjection reduces that placement to a scale and an offset and applies them to points,
 * rectangles, layer transforms and mask clips. Worked numbers below trace each result back to
 * these fields.
 */
#include "core/render/CanvasViewport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace ormolite {
namespace {

// Builds a viewport, with defaults for backing scale 1, zoom 1, no pan and following the fit.
CanvasViewport View(double w, double h, double backing = 1, double zoom = 1, Point pan = {0, 0}, bool follows = true) {
    return CanvasViewport{{w, h}, backing, zoom, pan, follows};
}

TEST(CanvasViewport, DefaultsAndPrintedForm) {
    CanvasViewport v;
    EXPECT_EQ(v, View(0, 0));
    EXPECT_EQ(v.ToString(),
              "CanvasViewport { ViewSize = Size { Width = 0, Height = 0 }, BackingScale = 1, Zoom = 1, Pan = Point { X = 0, "
              "Y = 0 }, FollowsFit = True, PointsPerPixel = 1, Center = Point { X = 0, Y = 0 }, DeviceViewSize = Size { "
              "Width = 0, Height = 0 } }");
    // Points per pixel is zoom divided by backing scale, 1.5 / 2 = 0.75. The device size is the
    // view size times the backing scale.
    CanvasViewport hiDpi = View(800, 600, 2, 1.5);
    EXPECT_EQ(hiDpi.PointsPerPixel(), 0.75);
    EXPECT_EQ(hiDpi.Center(), Point(400, 300));
    EXPECT_EQ(hiDpi.DeviceViewSize(), Size(1600, 1200));
    // Backing scales below 1, and NaN, count as 1.
    EXPECT_EQ(View(800, 600, 0.5, 1.5).PointsPerPixel(), 1.5);
    EXPECT_EQ(View(800, 600, NAN, 1.5).DeviceViewSize(), Size(800, 600));
    EXPECT_EQ(hiDpi.Hash(), View(800, 600, 2, 1.5).Hash());
    EXPECT_NE(hiDpi, hiDpi.WithPan({0, 1}));
    EXPECT_NE(hiDpi, hiDpi.WithFollowsFit(false));
}

TEST(CanvasViewport, Fit) {
    struct Case {
        CanvasViewport view;
        Size doc;
        double zoom;
    };
    // Fit leaves a 96-point margin (1280 - 96 = 1184) and takes the smaller ratio, which is then
    // multiplied by the backing scale. The result is clamped to 0.001..32.
    const Case cases[] = {
        {View(1280, 800), {1600, 1000}, 0.704},  // zx = 1184 / 1600 = 0.74, zy = 704 / 1000
        {View(1280, 800, 2), {1600, 1000}, 0.704 * 2},
        {View(2000, 2000), {10, 10}, 32},       // 190.4, clamped
        {View(50, 50), {1000, 1000}, 0.001},    // both extents count as 1 after the margin
    };
    for (const Case& c : cases) {
        // Whatever the earlier pan and flag, fitting re-centres the document and sets FollowsFit
        // again.
        CanvasViewport fitted = c.view.WithPan({30, 40}).WithFollowsFit(false).Fit(c.doc);
        EXPECT_DOUBLE_EQ(fitted.Zoom, c.zoom) << c.view.ToString();
        EXPECT_EQ(fitted.Pan, Point(0, 0));
        EXPECT_TRUE(fitted.FollowsFit);
    }
    EXPECT_DOUBLE_EQ(View(1280, 800, 2).Fit({1600, 1000}).PointsPerPixel(), 0.704);
    // Not laid out yet: only FollowsFit changes.
    CanvasViewport early = View(0, 0, 1, 3, {5, 6}, false).Fit({1600, 1000});
    EXPECT_EQ(early, View(0, 0, 1, 3, {5, 6}, true));
}

TEST(CanvasViewport, Clamp) {
    struct Case {
        double in, out;
    };
    // Non-finite and non-positive zooms fall to the lower bound 0.001, unless they are positive
    // infinity, which goes to the upper bound 32.
    for (Case c : {Case{NAN, 0.001}, Case{0, 0.001}, Case{-3, 0.001}, Case{-INFINITY, 0.001}, Case{40, 32},
                   Case{INFINITY, 32}, Case{0.5, 0.5}, Case{0.001, 0.001}, Case{32, 32}})
        EXPECT_EQ(CanvasViewport::Clamp(c.in), c.out) << c.in;
}

TEST(CanvasViewport, MappingsAndProjections) {
    // 2000 x 1000 document at zoom 2 on a backing scale of 2 (1 view point per document pixel), panned.
    CanvasViewport v = View(1000, 800, 2, 2, {10, -20});
    Size doc{2000, 1000};
    EXPECT_EQ(v.DocumentRect(doc), Rect(-490, -120, 2000, 1000));
    EXPECT_EQ(v.DocumentPoint({10, 30}, doc), Point(500, 150));
    EXPECT_EQ(v.ViewPoint({500, 150}, doc), Point(10, 30));
    EXPECT_EQ(v.Projection(doc), (CanvasProjection{1, {-490, -120}}));
    EXPECT_EQ(v.DeviceProjection(doc), (CanvasProjection{2, {-980, -240}}));
    EXPECT_EQ(v.VisibleDocumentRect(doc), Rect(490, 120, 1000, 800));
    EXPECT_EQ(v.PixelsToRead(doc), 800000);
}

TEST(CanvasViewport, ZoomResizeAndTranslate) {
    Size doc{1600, 1000};
    CanvasViewport fitted = View(1280, 800).Fit(doc);
    const Point cursor{300, 200};
    // Zooming keeps the document point under the cursor in place and stops following the fit.
    // Non-finite zooms leave the viewport unchanged, and zooms above 32 are clamped.
    CanvasViewport zoomed = fitted.ZoomedTo(3, cursor, doc);
    EXPECT_EQ(zoomed.Zoom, 3);
    EXPECT_FALSE(zoomed.FollowsFit);
    Point before = fitted.DocumentPoint(cursor, doc), after = zoomed.DocumentPoint(cursor, doc);
    EXPECT_NEAR(before.X, after.X, 1e-9);
    EXPECT_NEAR(before.Y, after.Y, 1e-9);
    EXPECT_EQ(fitted.ZoomedTo(INFINITY, cursor, doc), fitted);
    EXPECT_EQ(fitted.ZoomedTo(NAN, cursor, doc), fitted);
    EXPECT_EQ(fitted.ZoomedTo(100, cursor, doc).Zoom, 32);

    // A following viewport refits on resize when it knows the document.
    CanvasViewport refit = fitted.Resized({2000, 1200}, 1, doc);
    EXPECT_EQ(refit, View(2000, 1200).Fit(doc));
    // Without a document size the zoom stays and the pan follows the view-point size.
    CanvasViewport panned = View(800, 600, 1, 1.5, {10, 20}, true);
    // The pan is scaled by the old backing scale over the new one: 10 × 1 / 2 = 5.
    CanvasViewport doubled = panned.Resized({800, 600}, 2, std::nullopt);
    EXPECT_EQ(doubled.Zoom, 1.5);
    EXPECT_EQ(doubled.BackingScale, 2);
    EXPECT_EQ(doubled.Pan, Point(5, 10));
    EXPECT_EQ(panned.Resized({800, 600}, 0.5, std::nullopt).Pan, Point(10, 20));  // below 1 counts as 1
    EXPECT_EQ(panned.Resized({800, 600}, 0.5, std::nullopt).BackingScale, 1);

    // Translating stops the fitting, so the next resize keeps zoom and pan.
    CanvasViewport moved = fitted.Translated({7, -3});
    EXPECT_FALSE(moved.FollowsFit);
    EXPECT_EQ(moved.Pan, Point(7, -3));
    // A viewport that no longer follows the fit keeps its zoom and pan when resized, even when the
    // document size is given.
    CanvasViewport kept = moved.Resized({900, 900}, 1, doc);
    EXPECT_EQ(kept.Zoom, moved.Zoom);
    EXPECT_EQ(kept.Pan, moved.Pan);
}

TEST(CanvasViewport, VisibleRectAndPixelsToRead) {
    Size doc{1000, 1000};
    struct Case {
        CanvasViewport view;
        int64_t pixels;
    };
    // Each step down in level divides the pixel count by 4, so level 2 reads 1,000,000 / 16. Level
    // 6, with a divisor of 4096, is the lowest.
    const Case cases[] = {
        {View(1000, 1000, 1, 0.25), 62500},      // level 2: 1000 x 1000 / 16
        {View(1000, 1000, 1, 0.5), 1000000},     // level 0
        {View(1000, 1000, 1, 0.3), 250000},      // level 1
        {View(1000, 1000, 1, 0.001), 245},       // level 6 caps: ceil(1000000 / 4096)
        {View(100, 100, 1, 1), 10000},           // only the visible middle
        {View(100, 100, 1, 1, {5000, 0}), 0},    // scrolled entirely off the document
        {View(100, 100, 1, 0), 0},               // no scale: nothing visible
    };
    for (const Case& c : cases) EXPECT_EQ(c.view.PixelsToRead(doc), c.pixels) << c.view.ToString();
    Rect off = View(100, 100, 1, 1, {5000, 0}).VisibleDocumentRect(doc);
    EXPECT_TRUE(off.Width == 0 || off.Height == 0) << off.ToString();
    // At zoom 1 a 100-point view centred on a 1000-pixel document shows pixels 450..550 on each
    // axis.
    EXPECT_EQ(View(100, 100, 1, 1).VisibleDocumentRect(doc), Rect(450, 450, 100, 100));
}

TEST(CanvasProjection, ApplyInvertAndPlacement) {
    EXPECT_TRUE(CanvasProjection::Identity().IsIdentity());
    EXPECT_FALSE((CanvasProjection{1, {0, 0.5}}).IsIdentity());
    // Apply scales and then offsets, so 1 × 2 + 100 = 102. Invert undoes this. PixelPlacement
    // holds the inverse: an offset of -100 / 2 = -50 and a scale of 1 / 2.
    CanvasProjection p{2, {100, 50}};
    EXPECT_EQ(p.Apply(Point{1, 2}), Point(102, 54));
    EXPECT_EQ(p.Invert(Point{102, 54}), Point(1, 2));
    EXPECT_EQ(p.Apply(Rect{1, 2, 3, 4}), Rect(102, 54, 6, 8));
    EXPECT_EQ(PixelPlacement::For(p), (PixelPlacement{-50, -25, 0.5}));
    EXPECT_EQ(p.ToString(), "CanvasProjection { Scale = 2, Offset = Point { X = 100, Y = 50 }, IsIdentity = False }");

    LayerTransform t{{5, 5}, {4, 3}, 30, true, false, LayerSampling::Nearest};
    EXPECT_EQ(CanvasProjection::Identity().Apply(t), t);
    // The first two points of the layer transform are scaled and offset, (5, 5) → (20, 10) and (4,
    // 3) → (8, 6). The angle, flags and sampling carry over unchanged.
    EXPECT_EQ((CanvasProjection{2, {10, 0}}).Apply(t), (LayerTransform{{20, 10}, {8, 6}, 30, true, false, LayerSampling::Nearest}));
    MaskClip clip{nullptr, t, 255};
    // Projecting a mask clip moves its placement, while the Outside value stays as it was.
    MaskClip projected = (CanvasProjection{2, {10, 0}}).Apply(clip);
    EXPECT_EQ(projected.Outside, 255);
    EXPECT_EQ(projected.Placement.Origin, Point(20, 10));
}

}  // namespace
}  // namespace ormolite
