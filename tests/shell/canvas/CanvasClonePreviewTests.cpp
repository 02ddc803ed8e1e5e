// The clone stamp's preview: while the brush hovers with a source set, the frame shows the source's
// pixels inside the brush circle at the pointer, on the render surface itself.
#include "tests/shell/canvas/CanvasInputSupport.h"

namespace ormolite::shell::testing {
namespace {

class NoOverlays final : public IOverlayPainter {
public:
    void Paint(const OverlayList&) override {}
};

constexpr Rgba Red{255, 0, 0, 255}, Blue{0, 0, 255, 255};

int Distance(const Rgba& a, const Rgba& b) {
    return std::max({std::abs(a.R - b.R), std::abs(a.G - b.G), std::abs(a.B - b.B), std::abs(a.A - b.A)});
}

class ClonePreviewTest : public InputFixture {
protected:
    // A layer red on its left half and blue on its right, `scale` document pixels a layer pixel, with
    // an empty layer above it; the painted layer is the one given by `paintTop`.
    void Open(int32_t scale, bool paintTop = false) {
        PixelBufferRef image = Filled(120, 60, 0, 0, 255, 255);
        for (int32_t y = 0; y < 60; ++y)
            for (int32_t x = 0; x < 60; ++x) SetPixel(*image.Get(), x, y, 255, 0, 0, 255);
        ImageLayer layer;
        layer.Name = "Halves";
        layer.Transform = LayerTransform{Point{0, 0}, Size{120.0 * scale, 60.0 * scale}};
        layer.Image = image.Detach();
        ids_ = OpenAtActualPixels(120 * scale, 60 * scale,
                                  {std::make_shared<const ImageLayer>(layer),
                                   PixelLayer("Empty", 120 * scale, 60 * scale, Rgba{})});
        View->Choose(ids_[paintTop ? 1 : 0]);
        View->SetTool(CanvasTool::CloneStamp);
        View->ChangeSettings([](ToolSettings& s) { s.Brush = s.Brush.WithDiameter(20).WithOpacity(1); });
        // The window reports the pointer over the canvas.
        View->PointerOverCanvas(true);
    }
    void PickSource(Point document) {
        Hold(false, false, true);
        Click(document);
        Hold();
    }
    PixelBufferRef Frame() {
        std::unique_ptr<IRenderSurface> surface = View->Backend().CreateSurface(400, 400);
        NoOverlays painter;
        View->Render(painter, surface.get());
        PixelBufferRef pixels = surface->Read();
        surface->Dispose();
        return pixels;
    }
    Rgba At(PixelBuffer& frame, Point document) const {
        const Point device = View->Projection(*View->Document()).Apply(document);
        return GetPixel(frame, int32_t(std::floor(device.X)), int32_t(std::floor(device.Y)));
    }

    std::vector<Guid> ids_;
};

TEST_F(ClonePreviewTest, TheSourceShowsInsideTheBrushAtThePointer) {
    struct Case {
        const char* Name;
        int32_t Scale;  // document pixels a layer pixel: the brush's 10-pixel radius in layer pixels
    };
    for (const Case& c : {Case{"actual pixels", 1}, Case{"layer shown twice its size", 2}}) {
        SCOPED_TRACE(c.Name);
        Open(c.Scale);
        const double s = c.Scale;
        PickSource({20 * s, 30 * s});  // red
        Move({90 * s, 30 * s});        // over blue
        PixelBufferRef frame = Frame();
        EXPECT_LE(Distance(At(*frame, {90 * s, 30 * s}), Red), 2);
        EXPECT_LE(Distance(At(*frame, {(90 + 7) * s, (30 - 3) * s}), Red), 2);  // inside the circle
        EXPECT_EQ(At(*frame, {(90 + 13) * s, 30 * s}), Blue);                  // beyond the radius
        EXPECT_EQ(At(*frame, {(90 + 8) * s, (30 + 8) * s}), Blue);             // the box's corner, outside the circle
        // The source itself, and the document, are untouched.
        EXPECT_EQ(At(*frame, {20 * s, 30 * s}), Red);
        EXPECT_EQ(GetPixel(*View->Document()->Layers[0]->Image, 90, 30), Blue);
        EXPECT_EQ(StepNames(), std::vector<std::string>{});
        // The crosshair stands at the source.
        const Point source = View->Projection(*View->Document()).Apply(Point{20 * s + 0.5 * s, 30 * s + 0.5 * s});
        bool crosshair = false;
        for (const OverlayPrimitive& p : View->FrameOverlays().Items)
            if (p.Kind == OverlayKind::Polyline && p.Points.size() == 2 &&
                std::abs((p.Points[0].X + p.Points[1].X) / 2 - source.X) < 1.01 * s &&
                std::abs((p.Points[0].Y + p.Points[1].Y) / 2 - source.Y) < 1.01 * s)
                crosshair = true;
        EXPECT_TRUE(crosshair);
    }
}

TEST_F(ClonePreviewTest, WhatThePreviewShowsFollowsTheSettingsAndTheKeys) {
    struct Case {
        const char* Name;
        bool PaintTop, SampleAll, Alt;
        double Opacity;
        Rgba Expected;
        int Tolerance;
    };
    const std::vector<Case> cases = {
        {"the painted layer's own pixels", false, false, false, 1, Red, 2},
        {"at half the brush's opacity", false, false, false, 0.5, {128, 0, 128, 255}, 3},
        // The empty layer's own pixels are transparent: nothing changes on screen.
        {"an empty layer sampled alone", true, false, false, 1, Blue, 0},
        {"an empty layer sampling every layer", true, true, false, 1, Red, 2},
        // Alt picks the source: the pointer shows what is really there.
        {"while Alt is held", false, false, true, 1, Blue, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Open(1, c.PaintTop);
        View->ChangeSettings([&](ToolSettings& s) {
            s.Brush = s.Brush.WithOpacity(c.Opacity);
            s.CloneSampleAll = c.SampleAll;
        });
        PickSource({20, 30});
        Move({90, 30});
        Hold(false, false, c.Alt);
        PixelBufferRef frame = Frame();
        Hold();
        EXPECT_LE(Distance(At(*frame, {90, 30}), c.Expected), c.Tolerance) << At(*frame, {90, 30}).ToString();
    }
}

TEST_F(ClonePreviewTest, NoPreviewWithoutASourceOrDuringAStroke) {
    Open(1);
    View->ChangeSettings([](ToolSettings& s) { s.Brush = s.Brush.WithOpacity(0.5); });
    Move({90, 30});
    EXPECT_EQ(At(*Frame(), {90, 30}), Blue);  // no source yet

    PickSource({20, 30});
    Move({90, 30});
    Press({90, 30});
    Move({91, 30});
    ASSERT_TRUE(View->Stroking());
    // Half of the source from the stroke itself, not a second half from a preview laid over it.
    EXPECT_LE(Distance(At(*Frame(), {91, 30}), (Rgba{128, 0, 128, 255})), 3) << At(*Frame(), {91, 30}).ToString();
    Release();
}

// A source near the layer's edge reads the tiles it reaches, and past the edge nothing: the preview
// shows transparent there, which leaves the document visible.
TEST_F(ClonePreviewTest, ASourceAtTheEdgeShowsOnlyWhatTheLayerHas) {
    Open(1);
    PickSource({2, 30});
    Move({90, 30});
    PixelBufferRef frame = Frame();
    EXPECT_LE(Distance(At(*frame, {91, 30}), Red), 2);
    EXPECT_EQ(At(*frame, {84, 30}), Blue);  // left of the layer's first column
}

TEST_F(ClonePreviewTest, ANewDocumentStateDropsTheCachedSource) {
    Open(1);
    PickSource({20, 30});
    Move({90, 30});
    EXPECT_LE(Distance(At(*Frame(), {90, 30}), Red), 2);
    // The source's pixels change by an edit: the preview shows the new ones, not a stale tile.
    View->ChangeSettings([](ToolSettings& s) { s.Brush = s.Brush.WithColor(Rgba{0, 255, 0, 255}); });
    View->SetTool(CanvasTool::Brush);
    Click({20, 30});
    View->SetTool(CanvasTool::CloneStamp);
    PickSource({20, 30});
    Move({90, 30});
    EXPECT_LE(Distance(At(*Frame(), {90, 30}), (Rgba{0, 255, 0, 255})), 2);
}

}  // namespace
}  // namespace ormolite::shell::testing
