/*
 * These tests cover a self-check of AI background removal. `Disc` makes a red disc on light grey
 * as test input, and `RunCanvas` runs Remove Background in a fake whole window, returning no value
 * on success or a finding string. A fake model is installed process-wide with
 * `CanvasView::SetBackgroundModel`, and availability comes from the window's command actions. The
 * second `RunCanvas` argument says whether a model is expected.
 */
#include "shell/diagnostics/AiCheck.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "shell/canvas/CanvasView.h"
#include "tests/TestSupport.h"
#include "tests/shell/diagnostics/SelfTestWindowFake.h"

namespace ormolite::shell {
namespace {

using ormolite::testing::GetPixel;
using testing::FakeSelfTestWindow;

// The disc has radius 130 around the centre (320, 240), so x 450 and y 110 are exactly 130 away
// and red, while x 451 and y 109 are outside.
TEST(AiCheckDisc, IsARedDiscOnLightGrey) {
    PixelBufferRef disc = AiCheck::Disc(640, 480, 130);
    const Rgba red{150, 30, 40, 255}, grey{225, 228, 232, 255};
    struct Case {
        int x, y;
        Rgba expected;
    };
    // Distances run from the pixel's top-left corner, so (450, 240) lies exactly on the radius.
    for (const Case& c : {Case{320, 240, red}, Case{10, 10, grey}, Case{450, 240, red}, Case{451, 240, grey},
                          Case{320, 110, red}, Case{320, 109, grey}, Case{639, 479, grey}})
        EXPECT_EQ(GetPixel(*disc, c.x, c.y), c.expected) << c.x << ", " << c.y;
}

// The canvas half in a fresh whole window; every test leaves the process without a model.
class AiCanvasHalf : public ::testing::Test {
protected:
    // Background tasks are waited for before the model is cleared, so the next test starts with no
    // model and no task still running.
    void TearDown() override {
        CanvasView::WaitForBackgroundTasks();
        CanvasView::SetBackgroundModel(nullptr);
    }
    // These actions report background removal as available; a window made without them refuses the
    // command.
    static ProgramCommandHost::Actions WithModel() {
        ProgramCommandHost::Actions actions;
        actions.BackgroundRemovalAvailable = [] { return true; };
        return actions;
    }
};

TEST_F(AiCanvasHalf, WithoutAModelTheCommandIsRefusedAndNothingChanges) {
    FakeSelfTestWindow window(1024, 700, false);
    // Expecting no model and getting the refusal is a pass; the document must keep one layer with
    // no mask and an empty undo history.
    EXPECT_EQ(AiCheck::RunCanvas(window, false), std::nullopt);
    CanvasView& view = window.View();
    ASSERT_TRUE(view.Document());
    EXPECT_EQ(view.Document()->Layers.Count(), 1);
    EXPECT_FALSE(view.Document()->Layers[0]->Mask) << "no mask laid down";
    EXPECT_TRUE(view.History().UndoEntries().empty()) << "no step recorded";
    EXPECT_FALSE(view.IsFiltering());
}

// Passing false says no model is expected, so a command that runs is the finding.
TEST_F(AiCanvasHalf, APlainBuildThatRunsTheCommandFails) {
    FakeSelfTestWindow window(1024, 700, false, WithModel());
    EXPECT_EQ(AiCheck::RunCanvas(window, false), "the plain build ran Remove Background");
}

TEST_F(AiCanvasHalf, AModelWhoseCommandIsRefusedFails) {
    FakeSelfTestWindow window(1024, 700, false);
    EXPECT_EQ(AiCheck::RunCanvas(window, true), "Remove Background did not run");
}

// A model that finds the disc: its logits mark the middle of the grid as the subject.
CanvasView::BackgroundResult FindsTheDisc(const PixelBufferPtr&) {
    // On a 16×16 grid, every cell scores −8 except the 6×6 block at cells 5..10 in both
    // directions, which scores +8 as the subject.
    CanvasView::BackgroundResult result;
    result.GridSize = 16;
    result.Logits.assign(256, -8.0f);
    for (int32_t y = 5; y < 11; ++y)
        for (int32_t x = 5; x < 11; ++x) result.Logits[size_t(y * 16 + x)] = 8.0f;
    return result;
}

TEST_F(AiCanvasHalf, AModelThatFindsTheSubjectLaysDownTheMaskAsOneStep) {
    CanvasView::SetBackgroundModel(FindsTheDisc);
    FakeSelfTestWindow window(1024, 700, false, WithModel());
    EXPECT_EQ(AiCheck::RunCanvas(window, true), std::nullopt);
    CanvasView& view = window.View();
    // The mask is recorded as a single undo step, and the view is left editing the mask.
    EXPECT_EQ(view.History().UndoEntries().size(), 1u);
    EXPECT_TRUE(view.EditingMask());
}

TEST_F(AiCanvasHalf, WhatTheModelGetsWrongIsTheFinding) {
    struct Case {
        CanvasView::BackgroundModel model;
        std::string finding;
    };
    const Case cases[] = {
        {[](const PixelBufferPtr&) -> CanvasView::BackgroundResult { throw std::runtime_error("out of tensors"); },
         "the model did not answer: The model could not run: out of tensors"},
        {[](const PixelBufferPtr&) {
             // A 4×4 grid of all +8 marks everything as subject, so the mask is 255 both over the
             // disc and in the corner, and that is the finding.
             CanvasView::BackgroundResult everything;
             everything.GridSize = 4;
             everything.Logits.assign(16, 8.0f);
             return everything;
         },
         "the mask is 255 over the disc and 255 in the corner"},
    };
    for (const Case& c : cases) {
        CanvasView::SetBackgroundModel(c.model);
        FakeSelfTestWindow window(1024, 700, false, WithModel());
        EXPECT_EQ(AiCheck::RunCanvas(window, true), c.finding);
        // Each case waits for its background task before the next one installs another model.
        CanvasView::WaitForBackgroundTasks();
    }
}

}  // namespace
}  // namespace ormolite::shell
