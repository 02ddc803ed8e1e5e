// The tools check's navigation, eyedropper, tab and drop, key and zoom groups.
#include <algorithm>
#include <cmath>
#include <string>

#include "core/base/Numeric.h"
#include "core/project/Png.h"
#include "core/workspace/SessionFiles.h"
#include "shell/canvas/CanvasView.h"
#include "shell/diagnostics/ToolsCheckScript.h"

namespace ormolite::shell {

namespace {

bool Near(double a, double b, double tolerance) { return std::abs(a - b) < tolerance; }

}  // namespace

// The groups share view state and run in this order. TabsAndDrops opens and switches tabs, so
// BrushKeys and ZoomAndScroll act on whichever tab it leaves active, which is the dropped image's
// when the drop handler opens one.
void ToolsScript::NavigationGroups(const PixelBufferPtr& image, const ToolsCheck::ImageDrop& drop) {
    Navigation();
    Eyedropper();
    TabsAndDrops(image, drop);
    BrushKeys();
    ZoomAndScroll();
}

void ToolsScript::Navigation() {
    // Fitting first gives a baseline zoom that does not depend on earlier groups; one Zoom click
    // must then double it exactly, for example 0.4 to 0.8.
    view_.FitOnScreen();
    view_.SetTool(CanvasTool::Zoom);
    const double z0 = view_.Viewport().Zoom;
    Click({0.5 * W, 0.5 * H});
    const double z1 = view_.Viewport().Zoom;
    Expect(Near(z1, 2 * z0, 0.000001), "a Zoom click went from " + FormatDouble(z0) + " to " + FormatDouble(z1));

    // Pan is sampled again before each wheel because every step moves the view; Shift must raise
    // only Y, and Control only X.
    Point p0 = view_.Viewport().Pan;
    view_.Wheel(Corner(0.5, 0.5), 1, true, false);
    Expect(view_.Viewport().Pan.X == p0.X && view_.Viewport().Pan.Y > p0.Y,
           "Shift-wheel did not move the canvas vertically");
    p0 = view_.Viewport().Pan;
    view_.Wheel(Corner(0.5, 0.5), 1, false, true);
    Expect(view_.Viewport().Pan.X > p0.X && view_.Viewport().Pan.Y == p0.Y,
           "Control-wheel did not move the canvas horizontally");
    const double z = view_.Viewport().Zoom;
    view_.Wheel(Corner(0.5, 0.5), 1, false, false);
    Expect(view_.Viewport().Zoom > z, "an unmodified wheel no longer zoomed the canvas");

    view_.SetTool(CanvasTool::Hand);
    // Corner(0.5, 0.5) is evaluated again after the drag and must land 40 points right of the
    // press, within one point.
    const Point m = Corner(0.5, 0.5);
    view_.PointerDown(m, false, false);
    view_.PointerMoved(Point{m.X + 40, m.Y}, false, false, false);
    view_.PointerUp();
    Expect(Near(Corner(0.5, 0.5).X, m.X + 40, 1), "the Hand did not move the view");
}

void ToolsScript::Eyedropper() {
    const Rgba marked{1, 2, 3, 255};
    view_.SetTool(CanvasTool::Eyedropper);
    view_.SetForegroundColor(marked);
    Expect(view_.EditingMask(), "disabling the mask unexpectedly changed the edit target");
    // While the mask is the edit target, this click must leave the marked foreground exactly as it
    // was set.
    Click({0.5 * W, 0.5 * H});
    Expect(view_.ForegroundColor() == marked, "the Eyedropper changed the palette while targeting a mask");
    ClickAlone(PhotoId);
    Expect(!view_.EditingMask(), "choosing the layer did not leave mask editing before sampling");

    // With nothing visible under the centre, the group records a failure and stops, since it has
    // no colour to compare.
    const std::optional<std::array<double, 3>> c = view_.CompositeColour(Point{0.5 * W, 0.5 * H});
    if (!c) {
        Expect(false, "the Eyedropper check had no visible pixel to sample");
        return;
    }
    // Channels are taken as 0 to 1, then scaled, rounded to nearest and clamped: 0.2 becomes 51,
    // and 1.3 would become 255.
    const auto byte = [](double channel) { return static_cast<uint8_t>(std::clamp(std::nearbyint(channel * 255), 0.0, 255.0)); };
    const Rgba e{byte((*c)[0]), byte((*c)[1]), byte((*c)[2]), 255};
    // Red is inverted first. Since 255 is odd, 255 - R never equals R, so a click that took no
    // colour cannot pass; R = 51 gives 204.
    view_.SetForegroundColor(Rgba{static_cast<uint8_t>(255 - e.R), e.G, e.B, 255});
    Click({0.5 * W, 0.5 * H});
    Expect(view_.ForegroundColor() == e, "the Eyedropper did not take the displayed colour");
}

void ToolsScript::TabsAndDrops(const PixelBufferPtr& image, const ToolsCheck::ImageDrop& drop) {
    // b, read after Open, is the target tab for the copy, and n is its layer count beforehand, so
    // the copy must raise that count.
    const int32_t a = view_.ActiveTab();
    Target = PixelRegion::Copy(image, PixelRect{0, 0, image->Width(), image->Height()});
    // The tab's history takes a reference of its own; the check keeps this one until the run ends.
    view_.Open(SessionFiles::FromImage(Target.Get()->Retain(), "target"), std::nullopt, std::string("target"), false);
    const int32_t b = view_.ActiveTab();
    const int32_t n = view_.Document() ? view_.Document()->Layers.Count() : 0;
    view_.SwitchTo(a);
    Expect(view_.CopyLayersToTab(PhotoId, b), "a layer could not be copied to another project tab");
    Expect(view_.ActiveTab() == b && view_.Document() && view_.Document()->Layers.Count() > n,
           "a cross-project layer drop did not select and update its target tab");

    // If no layer is primary, && stops before CopyLayersToNewTab, no tab is made, and the count
    // check below fails as well.
    const std::optional<Guid> c = view_.Primary();
    int32_t t = static_cast<int32_t>(view_.Tabs().size());
    Expect(c && *c != PhotoId && view_.CopyLayersToNewTab(*c), "a layer drop could not create a new project tab");
    Expect(static_cast<int32_t>(view_.Tabs().size()) == t + 1 && view_.Document() &&
               view_.Document()->Layers.Count() >= 1,
           "the new project tab did not receive the dropped layer");

    t = static_cast<int32_t>(view_.Tabs().size());
    // The handler gets encoded PNG bytes; without a handler nothing opens, and both expectations
    // below fail.
    const std::vector<uint8_t> png = Png::Encode(*image);
    if (drop) drop(png);
    Expect(static_cast<int32_t>(view_.Tabs().size()) == t + 1, "an in-memory image drop did not create a project tab");
    Expect(view_.Document() && view_.Document()->Width == W && view_.Document()->Height == H,
           "an in-memory image drop did not preserve its dimensions");
}

void ToolsScript::BrushKeys() {
    const auto opacity = [this] { return view_.Settings().Brush.Opacity; };
    view_.SetTool(CanvasTool::Brush);
    Key(53);
    Expect(Near(opacity(), 0.5, 0.001), "the numeric opacity shortcut did not set 50%");
    // Times start a minute past the platform clock, so they follow any digit already typed. 4 and
    // then 5 after 100 ms make 45%, and 0 two seconds later begins a new entry that means 100%.
    const int64_t t = view_.Platform().Milliseconds() + 60000;
    view_.TypeOpacityDigit(4, t);
    view_.TypeOpacityDigit(5, t + 100);
    Expect(Near(opacity(), 0.45, 0.001), "two quick digits did not set 45%");
    view_.TypeOpacityDigit(0, t + 2000);
    Expect(Near(opacity(), 1, 0.001), "0 after a pause did not set 100%");

    const auto brush = [this] { return view_.Settings().Brush; };
    // Starting from a known tip of diameter 40 and hardness 0.8 makes the expected values exact:
    // the ] step later takes 40 to 48, that is 40 × 1.2.
    view_.ChangeSettings([](ToolSettings& s) { s.Brush = s.Brush.WithDiameter(40).WithHardness(0.8); });
    ShiftKey(221);
    Expect(brush().Diameter == 40 && brush().Hardness == 1,
           "Shift+] did not step hardness from 80% to 100% without changing diameter");
    ShiftKey(219);
    Expect(brush().Hardness == 0.75, "Shift+[ did not step hardness down to 75%");
    Key(221);
    Expect(brush().Diameter == 48 && brush().Hardness == 0.75, "] did not grow the brush by a fifth");
    Expect(CanvasView::SteppedDiameter(2, false) == 1, "[ could not reach a one-pixel brush");

    view_.ChangeSettings([](ToolSettings& s) { s.Brush = s.Brush.WithDiameter(40).WithHardness(0.5); });
    Expect(view_.BeginBrushAdjust(Point{10, 10}), "a brush right-drag could not begin");
    view_.DragBrushAdjust(Point{30, -50}, false);
    // The expected size follows the viewport scale: at 2 points per pixel it is round(40 + 20) =
    // 60, kept within 1 to 2000. The drag's vertical motion must not touch hardness.
    const double sized = std::clamp(std::nearbyint(40 + 40 / view_.Viewport().PointsPerPixel()), 1.0, 2000.0);
    Expect(brush().Diameter == sized && brush().Hardness == 0.5, "a plain brush right-drag did not size the tip alone");
    // The Shift drag within the same adjustment must put the diameter back to 40 and move only
    // hardness, from 0.5 to 0.75.
    view_.DragBrushAdjust(Point{60, 10}, true);
    Expect(brush().Diameter == 40 && Near(brush().Hardness, 0.75, 0.001),
           "a Shift brush right-drag did not set hardness alone");

    view_.EndBrushAdjust();
    view_.SetTool(CanvasTool::Move);
    const double o0 = view_.ActiveLayer() ? view_.ActiveLayer()->Opacity : -1;
    // Ten seconds past t, the 3 stands alone and so means 30%. With Move the digit goes to the
    // layer, and one Undo must bring back o0.
    view_.TypeOpacityDigit(3, t + 10000);
    Expect(view_.ActiveLayer() && Near(view_.ActiveLayer()->Opacity, 0.3, 0.001),
           "a digit with Move did not set the layer's opacity");
    view_.Undo();
    Expect(view_.ActiveLayer() && Near(view_.ActiveLayer()->Opacity, o0, 0.001),
           "one undo did not restore the layer opacity a digit set");

    view_.SetTool(CanvasTool::Shape);
    const double shapeOpacity = view_.Settings().Shape.Opacity;
    const bool handled = Key(51);
    Expect(!handled && view_.Settings().Shape.Opacity == shapeOpacity, "a digit with the Shape tool changed an opacity");
    ShapeKind kind = view_.Settings().Shape.Kind;
    ShiftKey(85);
    Expect(view_.Settings().Shape.Kind != kind, "Shift+U did not cycle the shape kind");
    view_.SetTool(CanvasTool::Brush);
    // Kind is read again so the cycle just tested does not count; from Brush, Shift+U must only
    // select Shape.
    kind = view_.Settings().Shape.Kind;
    ShiftKey(85);
    Expect(view_.Tool() == CanvasTool::Shape && view_.Settings().Shape.Kind == kind,
           "Shift+U from another tool did not simply pick the Shape tool");
    const LayerBlendMode blend = view_.ActiveLayer() ? view_.ActiveLayer()->BlendMode : LayerBlendMode::Normal;
    ShiftKey(187);
    Expect(view_.ActiveLayer() && view_.ActiveLayer()->BlendMode != blend, "Shift+Plus did not cycle the layer blend mode");
}

void ToolsScript::ZoomAndScroll() {
    // Setting an exact zoom first gives the clicks known results: zooming in at the centre doubles
    // 1.25 to 2.5, and zooming out halves it back.
    view_.SetZoomPercent(125);
    Expect(Near(view_.Viewport().Zoom, 1.25, 0.001), "the exact zoom field did not apply its percentage");
    const Point v = view_.Viewport().Center();
    view_.BeginZoomClick(v, false);
    view_.PointerUp();
    Expect(Near(view_.Viewport().Zoom, 2.5, 0.001), "Ctrl+Space click did not zoom in");
    view_.BeginZoomClick(v, true);
    view_.PointerUp();
    Expect(Near(view_.Viewport().Zoom, 1.25, 0.001), "Alt+Space click did not zoom out");

    // The edge scroll is probed at mid height. The centre gives no motion, 20 points past the
    // right edge gives a negative X, and 60 past gives a larger negative X, so the speed grows
    // with distance.
    const double width = view_.Viewport().ViewSize.Width, middle = view_.Viewport().ViewSize.Height / 2;
    const Point d1 = view_.AutoScrollDelta(v);
    const Point d2 = view_.AutoScrollDelta(Point{width + 20, middle});
    const Point d3 = view_.AutoScrollDelta(Point{width + 60, middle});
    Expect(d1.X == 0 && d1.Y == 0, "the edge scroll moved the view with the pointer well inside");
    Expect(d2.X < 0 && d2.Y == 0 && d2.X > d3.X, "the edge scroll did not follow the pointer past the right edge");
    Expect(!view_.WantsAutoScroll(), "the edge scroll wanted to run with no drag under way");
    Key(65);
    Expect(view_.Tool() == CanvasTool::Idle, "A did not select the inert inspection tool");
}

}  // namespace ormolite::shell
