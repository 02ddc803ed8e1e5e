// The long interactions reached through the pointer and the keys, as the window drives them: the Move
// tool's handles, the crop frame, the eyedropper, the gradient and the text click. Each script ends in one
// step or none.
#include <gtest/gtest.h>

#include <functional>

#include "tests/shell/canvas/CanvasInputSupport.h"

namespace ormolite::shell {
namespace {

using testing::InputFixture;
using testing::PixelLayer;

class PointerInteractionTest : public InputFixture {
protected:
    Guid OpenOneLayer(Rgba colour = Rgba{255, 0, 0, 255}) {
        const std::vector<Guid> ids =
            OpenAtActualPixels(200, 200, {PixelLayer("a", 100, 100, colour, Point{50, 50})});
        View->Choose(ids[0]);
        return ids[0];
    }
    const LayerTransform& TransformOf(const Guid& id) const { return View->Document()->Layer(id)->Transform; }
};

TEST_F(PointerInteractionTest, MoveToolHandlesResizeAndTurnTheLayerInOneStepEach) {
    struct Case {
        const char* name;
        Point press;  // document points: a handle of the box (50, 50, 100, 100)
        Point to;
        Size size;
        double rotation;
        Point origin;
    };
    const std::vector<Case> cases = {
        {"bottom-right corner", {150, 150}, {170, 190}, {120, 140}, 0, {50, 50}},
        {"right side", {150, 100}, {180, 100}, {130, 100}, 0, {50, 50}},
        {"the body moves", {100, 100}, {110, 95}, {100, 100}, 0, {60, 45}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Guid id = OpenOneLayer();
        View->SetTool(CanvasTool::Move);
        View->ChangeSettings([](ToolSettings& s) { s.AutoSelect = false; });
        Hold(false, true);  // Ctrl: no snapping to the canvas
        Drag({c.press, c.to});
        Hold();
        EXPECT_EQ(c.size, TransformOf(id).Size);
        EXPECT_EQ(c.origin, TransformOf(id).Origin);
        EXPECT_EQ(c.rotation, TransformOf(id).Rotation);
        EXPECT_EQ(1u, StepNames().size());
        EXPECT_TRUE(View->CanEdit());
        View->Close();
    }
}

TEST_F(PointerInteractionTest, TheRotationHandleTurnsTheLayer) {
    const Guid id = OpenOneLayer();
    View->SetTool(CanvasTool::Move);
    const LayerTransform box = *View->Box();
    const Point handle = View->RotationPoint(box, View->Projection(*View->Document()));
    // The handle in window pixels as a document point: the view is at 100 % with a whole-point pan.
    const Point document = View->Viewport().DocumentPoint(View->ToView(handle.X, handle.Y), View->Document()->Size());
    Drag({document, {250, 100}});
    EXPECT_NEAR(90, TransformOf(id).Rotation, 1e-9);
    EXPECT_EQ(1u, StepNames().size());
}

TEST_F(PointerInteractionTest, CropHandlesDraggedThenEnterCropTheCanvasAndEscapeLeavesIt) {
    OpenOneLayer();
    View->SetTool(CanvasTool::Crop);
    // The frame starts as the whole canvas: its corner handles pull it in, a press inside moves it.
    Drag({{0, 0}, {20, 30}});
    ASSERT_EQ((Rect{20, 30, 180, 170}), View->CropFrame());
    EXPECT_TRUE(View->Key(testing::VkEscape, false, false, false));
    EXPECT_EQ((Rect{0, 0, 200, 200}), View->CropFrame());
    EXPECT_TRUE(StepNames().empty());

    Drag({{0, 0}, {20, 30}});
    Drag({{200, 200}, {120, 90}});
    EXPECT_TRUE(View->Key(testing::VkEnter, false, false, false));
    EXPECT_EQ(100, View->Document()->Width);
    EXPECT_EQ(60, View->Document()->Height);
    EXPECT_EQ(1u, StepNames().size());
}

TEST_F(PointerInteractionTest, TheEyedropperTakesTheFlattenedColourAndAltSendsItToTheBackground) {
    OpenOneLayer(Rgba{10, 200, 30, 255});
    View->SetTool(CanvasTool::Eyedropper);
    Click({100, 100});
    EXPECT_EQ((Rgba{10, 200, 30, 255}), View->ForegroundColor());
    Hold(false, false, true);
    Click({100, 100});
    Hold();
    EXPECT_EQ((Rgba{10, 200, 30, 255}), View->Settings().BackgroundColor);
    // Outside the canvas nothing changes.
    View->SetForegroundColor(Rgba::Black());
    Click({-20, -20});
    EXPECT_EQ(Rgba::Black(), View->ForegroundColor());
    EXPECT_TRUE(StepNames().empty());
}

TEST_F(PointerInteractionTest, AGradientDraggedThenEnteredIsOneStepAndEscapeNone) {
    const Guid id = OpenOneLayer();
    View->SetTool(CanvasTool::Gradient);
    Drag({{60, 100}, {140, 100}});
    ASSERT_TRUE(View->HasPendingGradient());
    EXPECT_TRUE(View->Key(testing::VkEscape, false, false, false));
    EXPECT_FALSE(View->HasPendingGradient());
    EXPECT_TRUE(StepNames().empty());

    const PixelBufferPtr before = View->Document()->Layer(id)->Image;
    Drag({{60, 100}, {140, 100}});
    EXPECT_TRUE(View->Key(testing::VkEnter, false, false, false));
    EXPECT_EQ(std::vector<std::string>{"Gradient Tool"}, StepNames());
    EXPECT_NE(before, View->Document()->Layer(id)->Image);
}

TEST_F(PointerInteractionTest, ATextClickOpensAnEditThatEscapeOrAnEmptyTextLeavesWithoutAStep) {
    OpenOneLayer();
    View->SetTool(CanvasTool::Text);
    Click({30, 30});
    ASSERT_TRUE(View->EditingText().has_value());
    EXPECT_FALSE(View->CanEdit());
    View->EndTextEdit(false);
    EXPECT_FALSE(View->EditingText().has_value());
    EXPECT_TRUE(View->CanEdit());
    EXPECT_TRUE(StepNames().empty());
}

}  // namespace
}  // namespace ormolite::shell
