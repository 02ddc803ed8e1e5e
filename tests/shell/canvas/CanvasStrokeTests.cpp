// Strokes through the canvas view: the same bytes as the brush engine called directly, one step per
// stroke or none, cancels without a trace, Shift straightening and continuation, clone sources, strokes
// on masks, and smudge strokes.
#include <cmath>
#include <cstring>

#include "core/edit/BrushStroke.h"
#include "core/edit/DocumentCommands.h"
#include "core/edit/WarpStroke.h"
#include "tests/shell/canvas/CanvasInputSupport.h"

namespace ormolite::shell::testing {
namespace {

// Different sizes are unequal; otherwise compares only the bytes each Row span covers, row by row,
// and stops at the first row that differs.
bool SameBytes(const PixelBufferPtr& a, const PixelBufferPtr& b) {
    if (a->Width() != b->Width() || a->Height() != b->Height()) return false;
    for (int32_t y = 0; y < a->Height(); ++y) {
        const std::span<uint8_t> ra = a->Row(y), rb = b->Row(y);
        if (std::memcmp(ra.data(), rb.data(), ra.size()) != 0) return false;
    }
    return true;
}

// Adds a reference path that drives the brush engine directly, to compare with strokes made
// through the view.
class StrokeFixture : public InputFixture {
protected:
    // The brush engine over `image` fed the points the view computes for `points`, committed.
    PixelBufferRef Direct(const PixelBufferPtr& image, const BrushSettings& settings, const std::vector<Point>& points,
                          const std::optional<DocumentSelection>& selection = std::nullopt) {
        const int32_t width = image->Width(), height = image->Height();
        // A transform at the origin the size of the image, like the full-size layers these cases
        // paint, so points map onto layer pixels the same way.
        const LayerTransform transform{Point{0, 0}, Size{double(width), double(height)}};
        BrushStroke stroke(image, width, height, settings, selection);
        for (const Point& p : points) stroke.Append(LayerGeometry::ToPixels(transform, RoundTrip(p), width, height));
        // The result is taken before Dispose releases the stroke's working state; the fixture's
        // tear-down checks that no buffer is left over.
        PixelBufferRef committed = stroke.Commit();
        stroke.Dispose();
        return committed;
    }
};

// ---- The same bytes as the engine, for every brush mode ----

struct ModeCase {
    const char* Name;
    CanvasTool Tool;
    // The undo step name each tool's stroke must record.
    const char* Step;
};

// Runs the stroke once for each ModeCase listed in the instantiation below.
class StrokeModes : public StrokeFixture, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(StrokeModes, AStrokeThroughTheViewGivesTheEngineBytesAsOneStep) {
    // A striped layer, so that blurring and erasing change something visible.
    PixelBufferRef stripes = Filled(64, 48, 255, 255, 255, 255);
    for (int32_t y = 0; y < 48; ++y)
        for (int32_t x = 0; x < 64; x += 4) SetPixel(*stripes.Get(), x, y, 200, 0, 0, 255);
    ImageLayer layer;
    layer.Name = "Stripes";
    layer.Transform = LayerTransform{Point{0, 0}, Size{64, 48}};
    layer.Image = stripes.Detach();
    const Guid id = layer.Id;
    OpenAtActualPixels(64, 48, {std::make_shared<const ImageLayer>(layer)});
    View->Choose(id);
    View->SetTool(GetParam().Tool);
    // Diameter 9 and hardness 0.5; the reference stroke reads the same values back from Settings,
    // so both sides match.
    View->ChangeSettings([](ToolSettings& s) { s.Brush = s.Brush.WithDiameter(9).WithHardness(0.5); });
    // The image before the stroke: the reference stroke starts from it, and it shows that the
    // stroke changed something.
    const PixelBufferPtr before = Layer(id)->Image;
    const std::vector<Point> points{{10, 10}, {30, 20}, {50, 40}, {52, 41}};

    Drag(points);

    // ASSERT stops here if the step is missing, so the byte checks never read an unchanged layer
    // as a result.
    ASSERT_EQ(StepNames(), std::vector<std::string>{GetParam().Step});
    EXPECT_FALSE(View->Stroking());
    EXPECT_TRUE(View->CanEdit());
    // The reference takes the view's brush with the mode CanvasTools::ModeFor picks for the tool,
    // applied to the image from before the stroke.
    const PixelBufferRef expected =
        Direct(before, View->Settings().Brush.WithMode(CanvasTools::ModeFor(GetParam().Tool)), points);
    EXPECT_TRUE(SameBytes(Layer(id)->Image, expected.Get()));
    EXPECT_FALSE(SameBytes(Layer(id)->Image, before));
    // The stroke changes pixels only; the transform is still the one the layer was built with.
    EXPECT_EQ(Layer(id)->Transform, layer.Transform);
}

INSTANTIATE_TEST_SUITE_P(Tools, StrokeModes,
                         ::testing::Values(ModeCase{"Brush", CanvasTool::Brush, "Brush Tool"},
                                           ModeCase{"Eraser", CanvasTool::Eraser, "Eraser Tool"},
                                           ModeCase{"Blur", CanvasTool::Blur, "Blur Tool"}),
                         [](const ::testing::TestParamInfo<ModeCase>& info) { return info.param.Name; });

TEST_F(StrokeFixture, AStrokeOnALayerWithoutPixelsGivesItADocumentSizedImage) {
    // A layer without an image.
    const std::vector<Guid> ids = OpenAtActualPixels(40, 30, {EmptyLayer("Empty", 40, 30)});
    View->Choose(ids[0]);
    View->SetTool(CanvasTool::Brush);
    Drag({{5, 5}, {20, 10}});
    ASSERT_TRUE(Layer(ids[0])->Image);
    EXPECT_EQ(Layer(ids[0])->Image->Width(), 40);
    EXPECT_EQ(Layer(ids[0])->Image->Height(), 30);
    // (10, 7) lies on the path from (5, 5) to (20, 10), whose y at x 10 is about 6.7; (35, 25)
    // lies far from it.
    EXPECT_EQ(GetPixel(*Layer(ids[0])->Image, 10, 7).A, 255);
    EXPECT_EQ(GetPixel(*Layer(ids[0])->Image, 35, 25).A, 0);
    EXPECT_EQ(StepNames(), std::vector<std::string>{"Brush Tool"});
}

TEST_F(StrokeFixture, TheLiveEditShowsTheStrokeWhileItIsDrawn) {
    const std::vector<Guid> ids = OpenAtActualPixels(40, 30, {PixelLayer("A", 40, 30, Rgba::White())});
    View->Choose(ids[0]);
    View->SetTool(CanvasTool::Brush);
    EXPECT_FALSE(View->StrokeLive());
    Press({5, 5});
    Move({20, 10});
    // While the pointer is down the view offers a live edit of the chosen layer that shows the
    // stroke without changing the document.
    const std::optional<LiveEdit> live = View->StrokeLive();
    ASSERT_TRUE(live);
    EXPECT_EQ(live->LayerId, ids[0]);
    // Materialize renders the whole 40 by 30 layer from the live edit's source.
    const PixelBufferRef shown = live->Source->Materialize(PixelRect{0, 0, 40, 30});
    EXPECT_EQ(GetPixel(*shown.Get(), 10, 7), Rgba::Black());
    EXPECT_EQ(GetPixel(*Layer(ids[0])->Image, 10, 7), Rgba::White());  // the document waits for the release
    // The document cannot be edited while a stroke is in progress.
    EXPECT_FALSE(View->CanEdit());
    Release();
    // The release ends the live edit.
    EXPECT_FALSE(View->StrokeLive());
}

// ---- One step or none ----

TEST_F(StrokeFixture, AClickOutsideASmallLayerRecordsNothingAndTheNextEditRecords) {
    const std::vector<Guid> ids =
        OpenAtActualPixels(100, 100, {PixelLayer("Small", 10, 10, Rgba::White(), {0, 0})});
    View->Choose(ids[0]);
    View->SetTool(CanvasTool::Brush);
    const ViewState before = ViewState::Of(*View);
    // (80, 80) misses the layer, so the click leaves view state and history as they were and the
    // view stays editable.
    Click({80, 80});
    EXPECT_EQ(ViewState::Of(*View), before);
    EXPECT_TRUE(View->CanEdit());
    // A click on the layer records the usual single step, which shows the missed click left
    // nothing pending.
    Click({5, 5});
    EXPECT_EQ(StepNames(), std::vector<std::string>{"Brush Tool"});
}

TEST_F(StrokeFixture, EscapeCancelsAStrokeWithoutATrace) {
    const std::vector<Guid> ids = OpenAtActualPixels(60, 60, {PixelLayer("A", 60, 60, Rgba::White())});
    View->Choose(ids[0]);
    // Each tool is cancelled during a stroke in turn on the same layer, with a fresh snapshot each
    // time.
    for (CanvasTool tool : {CanvasTool::Brush, CanvasTool::Heal, CanvasTool::Blur}) {
        View->SetTool(tool);
        const ViewState before = ViewState::Of(*View);
        Press({10, 10});
        Move({40, 40});
        EXPECT_TRUE(View->DraftKey('B'));  // a stroke takes every key
        EXPECT_TRUE(View->Key(VkEscape, false, false, false));
        EXPECT_EQ(ViewState::Of(*View), before);
        Release();  // the release after a cancel does nothing
        EXPECT_EQ(ViewState::Of(*View), before);
        EXPECT_TRUE(View->CanEdit());
    }
}

TEST_F(StrokeFixture, HealStrokesTakeTheirSeedFromThePlatform) {
    const std::vector<Guid> ids = OpenAtActualPixels(60, 60, {PixelLayer("A", 60, 60, Rgba{90, 120, 60, 255})});
    View->Choose(ids[0]);
    View->SetTool(CanvasTool::Heal);
    // Each heal stroke must take exactly one seed from the platform, which raises Platform.Seed by
    // one.
    const int32_t seed = Platform.Seed;
    Drag({{20, 20}, {30, 25}});
    EXPECT_EQ(Platform.Seed, seed + 1);
    EXPECT_EQ(StepNames(), std::vector<std::string>{"Spot Healing Brush Tool"});
    // A click that touches nothing asks for no seed.
    Click({500, 500});
    EXPECT_EQ(Platform.Seed, seed + 1);
}

TEST_F(StrokeFixture, AStrokeIsLimitedToTheSelection) {
    const std::vector<Guid> ids = OpenAtActualPixels(60, 60, {PixelLayer("A", 60, 60, Rgba::White())});
    View->Choose(ids[0]);
    View->SelectAll();
    // After select all, combining with the left half leaves only x below 30 paintable, as the
    // checks on (15, 30) and (45, 30) show.
    View->Combine(std::make_shared<const DocumentSelection>(DocumentSelection::Rectangle(Rect{0, 0, 30, 60})), false,
                  false);
    View->SetTool(CanvasTool::Brush);
    const PixelBufferPtr before = Layer(ids[0])->Image;
    Drag({{10, 30}, {50, 30}});
    EXPECT_EQ(GetPixel(*Layer(ids[0])->Image, 15, 30), Rgba::Black());
    EXPECT_EQ(GetPixel(*Layer(ids[0])->Image, 45, 30), Rgba::White());
    const PixelBufferRef expected =
        Direct(before, View->Settings().Brush, {{10, 30}, {50, 30}}, View->Restricted(Layer(ids[0])->Transform));
    EXPECT_TRUE(SameBytes(Layer(ids[0])->Image, expected.Get()));
}

// ---- Shift: straight lines ----

struct StraightCase {
    Point To;
    Point Expected;
};

TEST_F(StrokeFixture, ShiftConstrainsAStrokeToEightDirectionsKeepingTheDistance) {
    const std::vector<Guid> ids = OpenAtActualPixels(200, 200, {PixelLayer("A", 200, 200, Rgba::White())});
    View->Choose(ids[0]);
    View->SetTool(CanvasTool::Brush);
    Press({100, 100});
    // The distance from the press to (130, 104), about 30.27.
    const double r = std::hypot(30.0, 4.0);
    // (130, 104) is closest to the horizontal, so it becomes (100 + r, 100) at the same distance.
    // (100, 60) is exactly vertical and (70, 130) exactly diagonal, so both stay, as does the
    // press point.
    for (const StraightCase& c : {StraightCase{{130, 104}, {100 + r, 100}}, StraightCase{{100, 100}, {100, 100}},
                                  StraightCase{{100, 60}, {100, 60}}, StraightCase{{70, 130}, {70, 130}}}) {
        const Point p = View->Straightened(c.To);
        EXPECT_NEAR(p.X, c.Expected.X, 1e-9);
        EXPECT_NEAR(p.Y, c.Expected.Y, 1e-9);
    }
    Release();
}

TEST_F(StrokeFixture, ShiftClickContinuesFromTheLastStrokeOnTheSameLayerOnly) {
    const std::vector<Guid> ids =
        OpenAtActualPixels(80, 80, {PixelLayer("A", 80, 80, Rgba::White()), PixelLayer("B", 80, 80, Rgba::White())});
    View->Choose(ids[0]);
    View->SetTool(CanvasTool::Brush);
    View->ChangeSettings([](ToolSettings& s) { s.Brush = s.Brush.WithDiameter(5); });
    // The first stroke ends at (20, 10).
    Drag({{10, 10}, {20, 10}});
    const PixelBufferPtr afterFirst = Layer(ids[0])->Image;
    Hold(true);
    // Shift+click on the same layer draws a straight segment from (20, 10) to (20, 60), so (20,
    // 35) between them turns black.
    Click({20, 60});
    Hold();
    // A straight segment from the first stroke's end to the click.
    const PixelBufferRef expected = Direct(afterFirst, View->Settings().Brush, {{20, 10}, {20, 60}});
    EXPECT_TRUE(SameBytes(Layer(ids[0])->Image, expected.Get()));
    EXPECT_EQ(GetPixel(*Layer(ids[0])->Image, 20, 35), Rgba::Black());

    // On another layer Shift+click starts afresh at the click.
    View->Choose(ids[1]);
    Hold(true);
    Click({60, 60});
    Hold();
    // Layer B has had no stroke, so the Shift+click only paints a dot at (60, 60) and (40, 60)
    // stays white.
    EXPECT_EQ(GetPixel(*Layer(ids[1])->Image, 40, 60), Rgba::White());
    EXPECT_EQ(GetPixel(*Layer(ids[1])->Image, 60, 60), Rgba::Black());
    // Three steps: the first stroke, the segment on A and the dot on B.
    EXPECT_EQ(StepNames().size(), 3u);
}

TEST_F(StrokeFixture, ShiftClickOnTheMaskAfterAPixelStrokeStartsAfresh) {
    const std::vector<Guid> ids = OpenAtActualPixels(80, 80, {PixelLayer("A", 80, 80, Rgba::White())});
    View->Choose(ids[0]);
    View->SetTool(CanvasTool::Brush);
    View->ChangeSettings([](ToolSettings& s) { s.Brush = s.Brush.WithDiameter(5); });
    Drag({{10, 10}, {20, 10}});
    // AddMask leaves the new mask as the edited target, as the assert confirms.
    View->AddMask();
    ASSERT_TRUE(View->EditingMask());
    Hold(true);
    Click({20, 60});
    Hold();
    const PixelBufferPtr mask = Layer(ids[0])->Mask->Coverage;
    // The brush writes 0 into the mask's R at the click, while (20, 35) keeps the untouched value
    // 255.
    EXPECT_EQ(GetPixel(*mask, 20, 60).R, 0);
    EXPECT_EQ(GetPixel(*mask, 20, 35).R, 255);  // no line from the pixel stroke's end
    // A second Shift+click on the mask continues from the first.
    Hold(true);
    // This click continues from (20, 60), so (40, 60) on the segment between them becomes 0.
    Click({60, 60});
    Hold();
    EXPECT_EQ(GetPixel(*Layer(ids[0])->Mask->Coverage, 40, 60).R, 0);
}

// ---- The clone stamp ----

TEST_F(StrokeFixture, CloneStampNeedsASourceAndKeepsTheFirstStrokesOffsetWhenAligned) {
    PixelBufferRef image = Filled(80, 40, 255, 255, 255, 255);
    for (int32_t y = 0; y < 40; ++y)
        for (int32_t x = 0; x < 20; ++x) SetPixel(*image.Get(), x, y, 0, 0, 255, 255);
    ImageLayer layer;
    layer.Transform = LayerTransform{Point{0, 0}, Size{80, 40}};
    layer.Image = image.Detach();
    const Guid id = layer.Id;
    OpenAtActualPixels(80, 40, {std::make_shared<const ImageLayer>(layer)});
    View->Choose(id);
    View->SetTool(CanvasTool::CloneStamp);
    View->ChangeSettings([](ToolSettings& s) { s.Brush = s.Brush.WithDiameter(5); });

    const ViewState empty = ViewState::Of(*View);
    Click({50, 20});  // no source yet: nothing
    EXPECT_EQ(ViewState::Of(*View), empty);

    Hold(false, false, true);
    // Alt+click sets the source at (10, 20), inside the blue band.
    Click({10, 20});  // Alt: the source, no step
    Hold();
    EXPECT_EQ(ViewState::Of(*View), empty);

    // The source (10, 20) and this first click at (50, 20) fix the offset at 10 - 50 = -40 on x,
    // so blue is copied to (50, 20).
    Click({50, 20});
    ASSERT_TRUE(View->Gestures().Stroke.CloneOffset);
    const Point offset = *View->Gestures().Stroke.CloneOffset;
    EXPECT_NEAR(offset.X, -40, 1e-9);
    EXPECT_EQ(GetPixel(*Layer(id)->Image, 50, 20), (Rgba{0, 0, 255, 255}));
    Click({70, 20});  // aligned: samples at x 30, which is white
    // Aligned mode keeps the offset from the first stroke.
    EXPECT_EQ(*View->Gestures().Stroke.CloneOffset, offset);
    EXPECT_EQ(GetPixel(*Layer(id)->Image, 70, 20), Rgba::White());
    EXPECT_EQ(StepNames(), (std::vector<std::string>{"Clone Stamp Tool", "Clone Stamp Tool"}));

    View->ChangeSettings([](ToolSettings& s) { s.CloneAligned = false; });
    // Not aligned, each stroke starts again at the source, so (70, 10) receives blue from (10,
    // 20).
    Click({70, 10});  // not aligned: starts at the source again
    EXPECT_EQ(GetPixel(*Layer(id)->Image, 70, 10), (Rgba{0, 0, 255, 255}));
}

TEST_F(StrokeFixture, CloneStampSamplingAllLayersCopiesTheComposite) {
    PixelBufferRef image = Filled(80, 40, 255, 255, 255, 255);
    for (int32_t y = 0; y < 40; ++y)
        for (int32_t x = 0; x < 20; ++x) SetPixel(*image.Get(), x, y, 0, 0, 255, 255);
    ImageLayer bottom;
    bottom.Transform = LayerTransform{Point{0, 0}, Size{80, 40}};
    bottom.Image = image.Detach();
    const std::vector<Guid> ids =
        OpenAtActualPixels(80, 40, {std::make_shared<const ImageLayer>(bottom), PixelLayer("Top", 80, 40, Rgba{})});
    View->Choose(ids[1]);
    View->SetTool(CanvasTool::CloneStamp);
    View->ChangeSettings([](ToolSettings& s) {
        s.Brush = s.Brush.WithDiameter(5);
        s.CloneSampleAll = true;
    });
    Hold(false, false, true);
    Click({10, 20});
    Hold();
    Click({50, 20});
    // Sampling all layers, the top layer receives the composite's blue at (50, 20).
    EXPECT_EQ(GetPixel(*Layer(ids[1])->Image, 50, 20), (Rgba{0, 0, 255, 255}));
    // (70, 20) lies 20 points from the dab, well beyond its diameter of 5, so the top layer stays
    // transparent there.
    EXPECT_EQ(GetPixel(*Layer(ids[1])->Image, 70, 20).A, 0);
    EXPECT_EQ(StepNames(), std::vector<std::string>{"Clone Stamp Tool"});
}

// ---- Strokes on masks ----

TEST_F(StrokeFixture, BrushAndEraserPaintTheEditedMaskAndACancelPutsItBack) {
    const std::vector<Guid> ids = OpenAtActualPixels(40, 40, {PixelLayer("A", 40, 40, Rgba{10, 200, 10, 255})});
    View->Choose(ids[0]);
    View->AddMask();
    ASSERT_TRUE(View->EditingMask());
    // Kept to show that mask strokes never replace the layer's image.
    const PixelBufferPtr image = Layer(ids[0])->Image;
    View->SetTool(CanvasTool::Brush);
    const ViewState before = ViewState::Of(*View);

    Press({10, 10});
    Move({30, 10});
    // The stroke is live on the mask and no live edit is offered, because the document's mask is
    // written as the stroke goes, as the next check reads.
    EXPECT_TRUE(View->MaskStrokeActive());
    EXPECT_FALSE(View->StrokeLive());  // the document itself shows the mask as painted
    EXPECT_EQ(GetPixel(*Layer(ids[0])->Mask->Coverage, 20, 10).R, 0);
    // CancelStroke puts the mask back; the release after it has nothing to finish.
    View->CancelStroke();
    Release();
    EXPECT_EQ(ViewState::Of(*View), before);

    Drag({{10, 10}, {30, 10}});
    EXPECT_EQ(GetPixel(*Layer(ids[0])->Mask->Coverage, 20, 10).R, 0);  // the brush hides
    EXPECT_EQ(GetPixel(*Layer(ids[0])->Mask->Coverage, 20, 30).R, 255);
    EXPECT_EQ(Layer(ids[0])->Image, image);  // the pixels are untouched
    View->SetTool(CanvasTool::Eraser);
    Drag({{20, 5}, {20, 15}});
    EXPECT_EQ(GetPixel(*Layer(ids[0])->Mask->Coverage, 20, 10).R, 255);  // the eraser reveals
    // Adding the mask is itself a step, recorded before the two strokes.
    EXPECT_EQ(StepNames(), (std::vector<std::string>{"Add Layer Mask", "Brush Tool", "Eraser Tool"}));
    // Undoing the eraser stroke brings back the brush's 0 at (20, 10).
    View->Undo();
    EXPECT_EQ(GetPixel(*Layer(ids[0])->Mask->Coverage, 20, 10).R, 0);

    // The clone stamp does nothing on a mask.
    View->SetTool(CanvasTool::CloneStamp);
    const ViewState masked = ViewState::Of(*View);
    Click({20, 20});
    // The clone stamp's click on the mask leaves the whole view state unchanged.
    EXPECT_EQ(ViewState::Of(*View), masked);
}

// ---- Smudge and push ----

TEST_F(StrokeFixture, SmudgingAShapeLayerMakesItPlainPixelsAndABrushKeepsTheShape) {
    PixelBufferRef image = Filled(40, 40, 255, 255, 255, 255);
    for (int32_t y = 0; y < 40; ++y)
        for (int32_t x = 0; x < 20; ++x) SetPixel(*image.Get(), x, y, 0, 0, 0, 255);
    ImageLayer layer;
    layer.Transform = LayerTransform{Point{0, 0}, Size{40, 40}};
    layer.Image = image.Detach();
    // Giving the layer a LayerShapeStyle makes it a shape layer.
    layer.Shape = LayerShapeStyle{};
    const Guid id = layer.Id;
    OpenAtActualPixels(40, 40, {std::make_shared<const ImageLayer>(layer)});
    View->Choose(id);
    View->SetTool(CanvasTool::Brush);
    Click({30, 30});
    // A brush click keeps the shape style on the layer.
    EXPECT_TRUE(Layer(id)->Shape);

    View->SetTool(CanvasTool::Blur);
    View->ChangeSettings([](ToolSettings& s) {
        s.BlurMode = BlurToolMode::Smudge;
        s.Brush = s.Brush.WithDiameter(10);
    });
    const PixelBufferPtr before = Layer(id)->Image;
    Press({15, 20});
    // A smudge press starts a warp rather than a brush stroke.
    EXPECT_TRUE(View->Warping());
    Move({25, 20});
    Move({30, 20});
    // The in-progress warp is offered separately while the document keeps the old image.
    ASSERT_TRUE(View->Warped());
    EXPECT_EQ(Layer(id)->Image, before);  // the document waits for the release
    Release();
    EXPECT_FALSE(View->Warped());
    // Committing the smudge drops the shape style, leaving plain pixels.
    EXPECT_FALSE(Layer(id)->Shape);
    // The engine's bytes for the same points.
    WarpStroke direct(before, BlurToolMode::Smudge, View->Settings().Brush);
    for (const Point& p : {Point{15, 20}, Point{25, 20}, Point{30, 20}})
        direct.Append(LayerGeometry::ToPixels(layer.Transform, RoundTrip(p), 40, 40));
    const PixelBufferRef expected = direct.Commit(std::nullopt);
    direct.Dispose();
    EXPECT_TRUE(SameBytes(Layer(id)->Image, expected.Get()));
    // The smudge records a step named after the mode, not the tool.
    EXPECT_EQ(StepNames(), (std::vector<std::string>{"Brush Tool", "Smudge"}));

    // A push stroke cancelled leaves nothing.
    View->ChangeSettings([](ToolSettings& s) { s.BlurMode = BlurToolMode::Liquify; });
    const ViewState state = ViewState::Of(*View);
    Press({15, 20});
    Move({30, 20});
    EXPECT_TRUE(View->Key(VkEscape, false, false, false));
    Release();
    EXPECT_EQ(ViewState::Of(*View), state);
}

TEST_F(StrokeFixture, ClosingTheTabDuringAStrokeReleasesEverything) {
    const std::vector<Guid> ids = OpenAtActualPixels(40, 40, {PixelLayer("A", 40, 40, Rgba::White())});
    View->Choose(ids[0]);
    View->SetTool(CanvasTool::Brush);
    Press({10, 10});
    Move({30, 30});
    // Closing the document during a stroke ends the stroke and leaves the view with no document.
    View->Close();
    EXPECT_FALSE(View->Stroking());
    EXPECT_EQ(View->Document(), nullptr);
    // The fixture's tear-down checks that no buffer is left.
}

TEST_F(StrokeFixture, DisposingTheViewDuringAMaskStrokeOrASmudgeReleasesEverything) {
    // Two layers; the first gets the mask that is being painted when the view is disposed.
    const std::vector<Guid> ids = OpenAtActualPixels(40, 40, {PixelLayer("A", 40, 40, Rgba::White()),
                                                              PixelLayer("B", 40, 40, Rgba::White())});
    View->Choose(ids[0]);
    View->AddMask();
    View->SetTool(CanvasTool::Brush);
    Press({10, 10});
    Move({30, 30});
    ASSERT_TRUE(View->MaskStrokeActive());
    // Dispose during a mask stroke must end it, so Stroking is false afterwards.
    View->Dispose();
    EXPECT_FALSE(View->Stroking());
    // The fixture's tear-down checks that no buffer is left.
}

TEST_F(StrokeFixture, WhileAFilterIsOpenOnlyAPanStarts) {
    const std::vector<Guid> ids = OpenAtActualPixels(40, 40, {PixelLayer("A", 40, 40, Rgba::White())});
    View->Choose(ids[0]);
    View->SetTool(CanvasTool::Brush);
    // The open filter takes the left drag below: the brush drag leaves the view state unchanged.
    View->StartFilter(FilterCommand::GaussianBlur, false);
    ASSERT_TRUE(View->IsFiltering());
    const ViewState before = ViewState::Of(*View);
    Drag({{10, 10}, {30, 30}});
    EXPECT_EQ(ViewState::Of(*View), before);
    const Point pan = View->Viewport().Pan;
    // With the second argument true the press pans even while the filter is open; the pointer's
    // 10-point move shifts Pan.X by exactly 10.
    View->PointerDown({10, 10}, true, false);
    View->PointerMoved({20, 10}, false, false, false);
    View->PointerUp();
    EXPECT_EQ(View->Viewport().Pan.X, pan.X + 10);
    View->FinishFilter(false);

    // The Idle tool takes no press either.
    View->SetTool(CanvasTool::Idle);
    // The Idle tool's drag is compared with the same snapshot taken while the filter was open.
    Drag({{10, 10}, {30, 30}});
    EXPECT_EQ(ViewState::Of(*View), before);
}

// ---- A layer to paint on ----

TEST_F(StrokeFixture, AStrokeRightAfterANewCanvasPaintsItsLayer) {
    // A new 64 by 48 document from DocumentCommands::New; its first layer is the one the stroke
    // must land on.
    ASSERT_TRUE(View->Open(DocumentCommands::New(64, 48, 72, std::nullopt), std::nullopt, std::nullopt, false));
    View->ActualPixels();
    const Guid id = View->Document()->Layers[0]->Id;
    ASSERT_TRUE(View->ActiveLayer());
    EXPECT_EQ(View->ActiveLayer()->Id, id) << "the new canvas's one layer is chosen";
    View->SetTool(CanvasTool::Brush);
    Drag({{10, 20}, {50, 20}});
    const ImageLayerPtr painted = Layer(id);
    ASSERT_TRUE(painted && painted->Image);
    // Black at (30, 20) on the stroke's line, while (30, 45) far below it stays transparent, so
    // the stroke did not fill the layer.
    EXPECT_EQ(GetPixel(*painted->Image, 30, 20), (Rgba{0, 0, 0, 255}));
    EXPECT_EQ(GetPixel(*painted->Image, 30, 45).A, 0);
    EXPECT_EQ(StepNames(), (std::vector<std::string>{"Brush Tool"}));
    // A stroke that paints leaves no refusal notice.
    EXPECT_FALSE(View->PaintNotice());

    // A layer with pixels above one without still wins the choice.
    const std::vector<Guid> ids =
        OpenDocument(64, 48, {PixelLayer("Ink", 8, 8), EmptyLayer("Blank", 64, 48)});
    // ids[0], the 8 by 8 Ink layer, is expected as the active layer over the empty Blank.
    EXPECT_EQ(View->ActiveLayer()->Id, ids[0]);
}

// A press of a painting tool that cannot paint records nothing but says why, for as long as the cause
// holds: it goes once the person chose a layer, set a source or changed the tool.
TEST_F(StrokeFixture, APaintingPressThatCannotPaintSaysWhyUntilTheCauseIsGone) {
    struct Case {
        const char* name;
        std::vector<ImageLayerPtr> layers;
        int32_t chosen;  // -1: nothing to choose
        CanvasTool tool;
        BlurToolMode blurMode;
        PaintRefusal said;
        // The action that removes the cause; the notice must be gone right after it.
        std::function<void(const std::vector<Guid>&)> cure;
    };
    const std::vector<Case> cases = {
        {"no layer at all (the blank start-up document)", {}, -1, CanvasTool::Brush, BlurToolMode::Blur, PaintRefusal::NoLayers,
         [this](const std::vector<Guid>&) { View->AddLayer(); }},
        {"a folder chosen", {PixelLayer("Ink", 64, 48, Rgba::White()), EmptyLayer("Folder", 64, 48, true)}, 1,
         CanvasTool::Eraser, BlurToolMode::Blur, PaintRefusal::NotPixelLayer,
         [this](const std::vector<Guid>& ids) { View->Choose(ids[0]); }},
        {"a clone stamp without a source", {PixelLayer("Ink", 64, 48, Rgba::White())}, 0, CanvasTool::CloneStamp,
         BlurToolMode::Blur, PaintRefusal::NoCloneSource,
         [this](const std::vector<Guid>&) {
             Hold(false, false, true);
             Click({5, 5});
             Hold();
         }},
        {"a smudge on a layer without pixels", {EmptyLayer("Blank", 64, 48)}, 0, CanvasTool::Blur,
         BlurToolMode::Smudge, PaintRefusal::NoPixels,
         [this](const std::vector<Guid>&) { View->SetTool(CanvasTool::Brush); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<Guid> ids = OpenAtActualPixels(64, 48, c.layers);
        // Set for every case, but it matters only to the smudge case, whose tool is the Blur tool.
        View->ChangeSettings([&](ToolSettings& s) { s.BlurMode = c.blurMode; });
        if (c.chosen >= 0) View->Choose(ids[static_cast<size_t>(c.chosen)]);
        View->SetTool(c.tool);
        EXPECT_FALSE(View->PaintNotice()) << "nothing is said before a press";
        // Marks the frame drawn first, so the NeedsRedraw check after the drag can only be true
        // because of the refused press.
        View->FrameDrawn();
        const ViewState before = ViewState::Of(*View);
        Drag({{20, 20}, {40, 20}});
        // The refused drag must leave the view state and history as they were.
        EXPECT_EQ(ViewState::Of(*View), before) << "nothing painted, no step";
        EXPECT_EQ(View->PaintNotice(), c.said);
        EXPECT_TRUE(View->NeedsRedraw()) << "the status bar shows it at once";
        c.cure(ids);
        EXPECT_FALSE(View->PaintNotice());
        // Each case closes the document, so the next one opens fresh.
        View->Close();
    }
}

}  // namespace
}  // namespace ormolite::shell::testing
