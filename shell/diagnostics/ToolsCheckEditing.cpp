// The tools check's selection, Type tool, layer style, shape and warp, and liquify groups, on the
// document the in-memory drop made.
#include <cmath>
#include <optional>
#include <string>

#include "core/model/Localizer.h"
#include "core/render/LayerOrmolite.h"
#include "core/render/SoftwareBackend.h"
#include "shell/canvas/CanvasView.h"
#include "shell/diagnostics/ToolsCheckScript.h"

namespace ormolite::shell {

namespace {

// Strict comparison: a difference exactly equal to the tolerance fails, so Near(1.5, 1.0, 0.5) is
// false.
bool Near(double a, double b, double tolerance) { return std::abs(a - b) < tolerance; }

// History names are compared as localised text, so these checks follow the current language's
// strings and not a fixed English word.
std::string Named(TextKey key) { return std::string(Localizer::Text(key)); }

// A missing layer or a layer without pixels counts as zero opaque pixels, so expectations that
// need ink fail instead of reading through null.
int32_t CountOpaque(const ImageLayerPtr& layer) {
    return layer && layer->Image ? ToolsCheck::Opaque(*layer->Image) : 0;
}

// Where a text layer's anchor stands in the document.
Point AnchorOf(const ImageLayerPtr& layer) {
    // Returns the default point when the layer, its text or its image is missing.
    if (!layer || !layer->Text || !layer->Image) return Point{};
    // The anchor is held in layer pixel coordinates; mapping it through the transform together
    // with the image size gives the document point that must stay put when restyling changes the
    // image's size.
    return LayerGeometry::ToDocument(layer->Transform, Point{layer->Text->AnchorX, layer->Text->AnchorY},
                                     layer->Image->Width(), layer->Image->Height());
}

// Zero for a missing layer or image, so a later "taller than" comparison against it fails.
int32_t ImageHeight(const ImageLayerPtr& layer) { return layer && layer->Image ? layer->Image->Height() : 0; }

}  // namespace

// The groups share the view's state in this order: TypeTool leaves the live text layer that
// LayerStyle styles and rasterizes, ShapesAndWarps stores its line layer's unwarped pixels in
// Warped, and Liquify compares its result with Warped.
void ToolsScript::EditingGroups() {
    SelectionKeys();
    TypeTool();
    LayerStyle();
    ShapesAndWarps();
    Liquify();
}

void ToolsScript::SelectionKeys() {
    // Without a selection or an active layer these give default values, so the comparisons fail
    // instead of reading through null.
    const auto bounds = [this] { return view_.Selection() ? view_.Selection()->Bounds() : Rect{}; };
    const auto transform = [this] { return view_.ActiveLayer() ? view_.ActiveLayer()->Transform : LayerTransform{}; };
    view_.SetTool(CanvasTool::RectangleMarquee);
    view_.ChangeSettings([](ToolSettings& s) { s.SelectionMode = SelectionModeChoice::New; });
    // Select All gives a known outline b0; the press in its middle lands inside it, so the 20-unit
    // horizontal drag must move the outline to larger X with Y and width unchanged.
    view_.SelectAll();
    const Rect b0 = bounds();
    const Point p = Corner(0.5, 0.5);
    view_.PointerDown(p, false, false);
    view_.PointerMoved(Point{p.X + 20, p.Y}, false, false, false);
    view_.PointerUp();
    const Rect b1 = bounds();
    Expect(b1.X > b0.X && b1.Y == b0.Y && b1.Width == b0.Width, "a drag inside the selection did not move its outline");

    // The layer transform is taken before the key so the check can tell that the outline moved
    // exactly one unit toward smaller X while the layer stayed.
    const LayerTransform t = transform();
    Key(37);
    Expect(view_.Selection() && Near(bounds().X, b1.X - 1, 0.000000001) && transform() == t,
           "an arrow with a selection tool did not move the outline alone");

    view_.Deselect();
    view_.SetTool(CanvasTool::Brush);
    // Key reports whether the view handled the press; with no selection and the Brush it must go
    // unhandled and leave the transform as it was.
    const bool handled = Key(37);
    Expect(!handled && transform() == t, "an arrow with the Brush moved the layer");

    // From (10,10) to (40,20) the longer side, 30, is used for both, which gives (40,40).
    const Point squared = CanvasView::Squared(Point{10, 10}, Point{40, 20});
    Expect(squared.X == 40 && squared.Y == 40, "Shift did not square a drag");
    // With both flags the first point is the centre: the larger offset, 10, reaches both ways,
    // which gives the square from (0,0) to (20,20).
    const auto [first, second] = CanvasView::ShapeCorners(Point{10, 10}, Point{20, 15}, true, true);
    Expect(first.X == 0 && first.Y == 0 && second.X == 20 && second.Y == 20,
           "Shift and Alt did not draw a square shape out from its centre");

    // Three corners are clicked, the key takes the last one back, and a new third corner at
    // (0.5W,0.8H) is closed by the double-click; the triangle holds (0.5W,0.4H) but not
    // (0.75W,0.7H), whose edge crossing is at 0.55W and which only the removed corner would have
    // covered.
    view_.SetTool(CanvasTool::PolygonLasso);
    Click({0.2 * W, 0.2 * H});
    Click({0.8 * W, 0.2 * H});
    Click({0.8 * W, 0.8 * H});
    Key(8);
    Click({0.5 * W, 0.8 * H});
    view_.PointerDown(At(0.5 * W, 0.8 * H), false, true);
    view_.PointerUp();
    Expect(view_.Selection() && view_.Selection()->Contains(Point{0.5 * W, 0.4 * H}) &&
               !view_.Selection()->Contains(Point{0.75 * W, 0.7 * H}),
           "a double-click did not close the polygonal lasso after Backspace took a corner back");

    view_.Deselect();
    // Only two corners; the next key must drop them so the key after it has nothing to close and
    // no selection appears.
    Click({0.2 * W, 0.2 * H});
    Click({0.8 * W, 0.2 * H});
    Key(27);
    Key(13);
    Expect(view_.Selection() == nullptr, "Escape did not drop the polygonal lasso's corners");

    view_.SetTool(CanvasTool::Brush);
    // The buffer pointer and undo name are held before the stroke; an abandoned stroke must leave
    // the very same buffer, not an equal copy.
    const PixelBufferPtr image = view_.ActiveLayer() ? view_.ActiveLayer()->Image : nullptr;
    const std::string undoName = view_.UndoName();
    view_.PointerDown(Corner(0.3, 0.3), false, false);
    view_.PointerMoved(Corner(0.6, 0.6), false, false, false);
    Key(27);
    view_.PointerUp();
    Expect(view_.ActiveLayer() && view_.ActiveLayer()->Image == image && view_.UndoName() == undoName,
           "Escape mid-stroke left paint or a history step behind");

    // From the origin to (10,1) the angle is near 0°, so the point snaps to the horizontal at the
    // same length, sqrt(101) ≈ 10.0499, and Y becomes 0.
    const Point snapped = CanvasView::SnappedToEighths(Point{10, 1}, Point{0, 0});
    Expect(Near(snapped.Y, 0, 0.000000001) && Near(snapped.X, 10.04987562112089, 0.000000001),
           "Shift did not hold the gradient line to a 45° step");
    // The group ends on the Type tool, which TypeTool's first click relies on.
    Key(84);
    Expect(view_.Tool() == CanvasTool::Text, "T did not pick the Type tool");
}

void ToolsScript::TypeTool() {
    // The view offers no way to read its callback back, so the check's recorder stays only for this
    // group and an empty callback follows it; the check's view is its own.
    std::optional<Guid> received;
    view_.SetTextEditRequested([&received](const Guid& id) { received = id; });
    const auto count = [this] { return view_.Document() ? view_.Document()->Layers.Count() : 0; };

    // n is the layer count before the click; the commit must add exactly one layer.
    const int32_t n = count();
    Click({0.2 * W, 0.4 * H});
    Expect(received && view_.EditingText() == received, "a click with the Type tool did not open a text layer");

    // Two updates in a row: only the last words may name the layer, and the whole edit must still
    // commit as one history step.
    view_.UpdateEditedText("가나 AB");
    view_.UpdateEditedText("가나다 ABC");
    Expect(view_.ActiveLayer() && view_.ActiveLayer()->IsLiveText() && view_.ActiveLayer()->Name == "가나다 ABC",
           "typing did not set a live text layer named for its words");
    // Pixels alone pass with half the letters missing: every letter must have come from some font.
    const bool inked = CountOpaque(view_.ActiveLayer()) > 0;
    // Asked only when the layer holds text; otherwise empty stays empty and the inked test alone
    // decides.
    const std::string empty = view_.ActiveLayer() && view_.ActiveLayer()->Text
                                  ? ToolsCheck::EmptyGlyphs(view_.Glyphs(), *view_.ActiveLayer()->Text)
                                  : std::string();
    // The message names the letters drawn as nothing when some ink exists, and reports nothing
    // drawn otherwise.
    ExpectDrawnText(inked && empty.empty(), inked ? "the typed words drew empty boxes (" + empty + ")"
                                                  : std::string("the typed words drew nothing"));

    view_.EndTextEdit(true);
    Expect(count() == n + 1 && view_.UndoName() == Named(TextKey::HistoryAddText), "the typed text was not one Add Text step");
    view_.Undo();
    Expect(count() == n, "one undo did not take the text layer away");

    // After redo the text layer is back; its anchor and image height measured now are the
    // reference for the size change.
    view_.Redo();
    const Point a0 = AnchorOf(view_.ActiveLayer());
    const int32_t h0 = ImageHeight(view_.ActiveLayer());
    // Doubling the size must grow the layer past 1.5 times its height, so a 40-pixel-high layer
    // must pass 60.
    view_.ChangeTextStyle([](const LayerText& text) { return text.WithSize(text.Size * 2); });
    ExpectDrawnText(view_.ActiveLayer() && view_.ActiveLayer()->IsLiveText() && ImageHeight(view_.ActiveLayer()) > 1.5 * h0,
           "a bigger size did not set bigger text");
    const Point a1 = AnchorOf(view_.ActiveLayer());
    // The image grows, but its anchor mapped into the document must stay within 0.5 on both axes.
    Expect(Near(a1.X, a0.X, 0.5) && Near(a1.Y, a0.Y, 0.5), "setting the text again moved its anchor");

    const int32_t h1 = ImageHeight(view_.ActiveLayer());
    view_.ChangeTextStyle([](const LayerText& text) {
        // Bulge with bend 60 and no horizontal or vertical distortion; the check needs only the
        // image to grow taller than the unwarped h1.
        return text.WithWarp(TextWarp{}.WithStyle(TextWarpStyle::Bulge).WithBend(60).WithHorizontal(0).WithVertical(0));
    });
    ExpectDrawnText(h1 < ImageHeight(view_.ActiveLayer()), "Bulge did not make the text taller");

    const std::string u = view_.UndoName();
    // A click elsewhere opens a fresh text layer; committing it with no words must neither add a
    // layer nor change the undo name.
    Click({0.8 * W, 0.8 * H});
    view_.EndTextEdit(true);
    Expect(count() == n + 1 && view_.UndoName() == u, "an empty text layer was kept");

    // The id and buffer pointer are taken before editing so the cancel can be checked by identity:
    // the XYZ edit must be discarded and the same buffer left.
    const ImageLayerPtr live = view_.ActiveLayer();
    const Guid i = live ? live->Id : Guid{};
    const PixelBufferPtr image = live ? live->Image : nullptr;
    Expect(live && view_.BeginTextEdit(i), "a live text layer would not open for editing");
    view_.UpdateEditedText("XYZ");
    view_.EndTextEdit(false);
    // Looked up again on each call, so it reads whatever document the view holds at that moment.
    const auto layerI = [&] { return view_.Document() ? view_.Document()->Layer(i) : nullptr; };
    Expect(layerI() && layerI()->Image == image, "Escape did not put the words back");

    // Cleared so that only the double-click below can set it again.
    received.reset();
    view_.SetTool(CanvasTool::Move);
    const ImageLayerPtr target = layerI();
    // The layer's middle, its transform's point at (0.5,0.5), is where the double-click lands.
    const Point middle = target ? target->Transform.PointAt(Point{0.5, 0.5}) : Point{};
    view_.PointerDown(At(middle.X, middle.Y), false, true);
    Expect(view_.EditingText() == i && received == i, "double-clicking live text with Move did not open its editor");
    Expect(view_.Tool() == CanvasTool::Text, "double-clicking live text with Move did not bring up the Type tool");
    view_.PointerUp();
    // Closes the editor the double-click opened, then drops the callback that refers to the local
    // received.
    view_.EndTextEdit(false);
    view_.SetTextEditRequested({});
}

void ToolsScript::LayerStyle() {
    const auto effects = [this] { return view_.ActiveLayer() ? view_.ActiveLayer()->Effects : std::nullopt; };
    const std::string u = view_.UndoName();
    // Two SetEffects in one session: only the last value may survive, and EndSession(true) must
    // record the pair as a single Layer Style step.
    view_.BeginSession(TextKey::HistoryLayerStyle);
    view_.SetEffects(LayerEffects{}.WithStroke(StrokeEffect{}.WithSize(2)));
    view_.SetEffects(LayerEffects{}.WithStroke(StrokeEffect{}.WithSize(6)).WithShadow(ShadowEffect{}));
    view_.EndSession(true);
    Expect(effects() && effects()->Stroke && effects()->Stroke->Size == 6 && effects()->Shadow &&
               view_.UndoName() == Named(TextKey::HistoryLayerStyle),
           "the layer style sheet did not land as one step");
    view_.Undo();
    Expect(!effects() && view_.UndoName() == u, "one undo did not take the style off");

    view_.Redo();
    view_.BeginSession(TextKey::HistoryLayerStyle);
    // Cleared inside a session ended with false; cancelling must restore the effects from before
    // the session.
    view_.SetEffects(std::nullopt);
    view_.EndSession(false);
    Expect(effects().has_value(), "cancelling the style sheet did not keep the style there was");

    int32_t opaque = 0;
    if (view_.Document()) {
        // Composites the whole document through a fresh software backend, whatever backend the
        // view draws with; a null rendering leaves opaque at zero.
        SoftwareRenderBackend backend;
        PixelBufferRef rendering = LayerOrmolite::Render(*view_.Document(), backend);
        if (rendering) opaque = ToolsCheck::Opaque(*rendering);
    }
    Expect(opaque > 0, "a styled text layer composited to nothing");

    // This command must leave the active layer holding pixels but no text.
    Command(548);
    Expect(view_.ActiveLayer() && !view_.ActiveLayer()->Text && view_.ActiveLayer()->Image,
           "Rasterize Type did not drop the text");
}

void ToolsScript::ShapesAndWarps() {
    const auto image = [this] { return view_.ActiveLayer() ? view_.ActiveLayer()->Image : nullptr; };
    // Each shape goes onto a new empty layer, so any opaque pixel counted belongs to that shape.
    view_.AddLayer();
    view_.SetTool(CanvasTool::Shape);
    view_.ChangeSettings([](ToolSettings& s) {
        s.Shape = s.Shape.WithKind(ShapeKind::Star).WithSides(4).WithInset(0.2).WithCurved(true).WithFilled(true);
    });
    PressMoveRelease({0.3 * W, 0.3 * H}, {0.6 * W, 0.6 * H});
    Expect(CountOpaque(view_.ActiveLayer()) > 0, "a star did not draw");

    view_.AddLayer();
    view_.ChangeSettings([](ToolSettings& s) { s.Shape = s.Shape.WithKind(ShapeKind::Line).WithLineWidth(4); });
    PressMoveRelease({0.1 * W, 0.5 * H}, {0.9 * W, 0.5 * H});
    Expect(CountOpaque(view_.ActiveLayer()) > 0, "a flat line did not draw");

    // g and u are the line layer's unwarped buffer and history state; each warp attempt is
    // compared against them by pointer identity.
    const PixelBufferPtr g = image();
    const std::string u = view_.UndoName();
    // While the grid is up the tool reads as Move and CanEdit as false.
    view_.StartTransformMode(TransformHandleMode::Warp);
    Expect(view_.MeshWarping() && view_.Tool() == CanvasTool::Move && !view_.CanEdit(),
           "Warp did not put the grid up and hold the document");
    Key(13);
    Expect(!view_.MeshWarping() && view_.UndoName() == u && image() == g,
           "an untouched warp grid left a step or changed the layer");

    // An arc with bend 60 makes the commit change pixels, giving a Warp step that one undo must
    // reverse to g.
    const TextWarp arc = TextWarp{}.WithStyle(TextWarpStyle::Arc).WithBend(60);
    view_.StartTransformMode(TransformHandleMode::Warp);
    view_.SetMeshStyle(arc);
    Key(13);
    Expect(image() != g && view_.UndoName() == Named(TextKey::HistoryWarp),
           "an arched warp grid did not bend the layer as one step");
    view_.Undo();
    Expect(image() == g, "one undo did not take the warp away");

    view_.StartTransformMode(TransformHandleMode::Warp);
    view_.SetMeshStyle(arc);
    Key(27);
    Expect(!view_.MeshWarping() && image() == g, "Escape did not drop the warp grid");

    view_.StartTransformMode(TransformHandleMode::Skew);
    Expect(view_.HandleMode() == TransformHandleMode::Skew, "Skew did not set what the handles do");
    Key(27);
    Expect(view_.HandleMode() == TransformHandleMode::Free, "Escape did not bring the plain handles back");

    // The pointer is first parked far outside the canvas, so the press on the layer's corner shows
    // whether a transform press reuses that old position for auto-scroll.
    view_.FitOnScreen();
    view_.SetTool(CanvasTool::Move);
    view_.PointerMoved(Point{-500, -500}, false, false, false);
    view_.StartTransformMode(TransformHandleMode::Distort);
    const Point corner = view_.ActiveLayer() ? view_.ActiveLayer()->Transform.PointAt(Point{0, 0}) : Point{};
    view_.PointerDown(At(corner.X, corner.Y), false, false);
    Expect(!view_.WantsAutoScroll(), "a transform press inherited a stale off-canvas pointer and started scrolling");

    view_.PointerUp();
    Key(27);
    // More than one degree of change in Rotation with the same buffer g shows that only the
    // placement turned.
    const double r = view_.ActiveLayer() ? view_.ActiveLayer()->Transform.Rotation : 0;
    view_.RotateChosen(90);
    Expect(view_.ActiveLayer() && std::abs(view_.ActiveLayer()->Transform.Rotation - r) > 1 && image() == g,
           "Rotate 90° did not turn the layer by its placement alone");
    // Warped keeps the unwarped line buffer for Liquify's final comparison.
    Warped = g;
}

void ToolsScript::Liquify() {
    // Takes back the last history step before Liquify opens on the active layer.
    view_.Undo();
    view_.StartLiquify();
    Expect(view_.Liquifying() && !view_.CanEdit(), "Liquify did not open over the layer");
    view_.SetLiquifyBrush(LiquifyTool::Forward);
    view_.SetLiquifySize(24);
    view_.SetLiquifyPressure(1);
    // A vertical stroke through the middle at size 24 and full pressure; inside the session
    // CanUndo reports whether a stroke can be taken back.
    PressMoveRelease({0.5 * W, 0.3 * H}, {0.5 * W, 0.7 * H});
    Expect(view_.CanUndo(), "a finished Liquify stroke did not enable Ctrl+Z");
    // The command must undo the one stroke while the session stays open.
    Command(200);
    Expect(view_.Liquifying() && !view_.CanUndo(), "Ctrl+Z did not undo one Liquify stroke inside the session");
    PressMoveRelease({0.5 * W, 0.3 * H}, {0.5 * W, 0.7 * H});
    // A second stroke, then the commit: the layer's buffer must differ from Warped and land as one
    // Liquify step.
    Key(13);
    Expect(!view_.Liquifying() && view_.ActiveLayer() && view_.ActiveLayer()->Image != Warped &&
               view_.UndoName() == Named(TextKey::HistoryLiquify),
           "a Forward Warp stroke did not liquify the layer as one step");
}

}  // namespace ormolite::shell
