// Background jobs of long filters and fills: the job records the very step and bytes of the UI thread's
// road, holds the document while it runs (commands and automation refuse), shows its share done, and a
// cancel (Escape, the tab closed, the view gone) records nothing and loses nothing.
#include <future>
#include <memory>
#include <stdexcept>

#include "core/edit/PixelCommands.h"
#include "core/render/PixelFilters.h"
#include "tests/PixelPatterns.h"
#include "tests/TestSupport.h"
#include "tests/shell/canvas/CanvasTestSupport.h"

namespace ormolite::shell::testing {
namespace {

using ormolite::testing::PixelBytes;

ImageLayerPtr Pattern(const std::string& name, int32_t width, int32_t height) {
    PixelBufferRef pixels = PixelBuffer::Allocate(width, height);
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* row = pixels->Row(y).data();
        for (int32_t x = 0; x < width; ++x) {
            row[x * 4 + 0] = static_cast<uint8_t>((x * 37 + y * 11) % 256);
            row[x * 4 + 1] = static_cast<uint8_t>((y * 23) % 256);
            row[x * 4 + 2] = static_cast<uint8_t>(((x / 4 + y / 4) % 2) * 200 + 20);
            row[x * 4 + 3] = 255;
        }
    }
    ImageLayer layer;
    layer.Name = name;
    layer.Transform = LayerTransform{Point{0, 0}, Size{double(width), double(height)}};
    layer.Image = pixels.Detach();
    return std::make_shared<const ImageLayer>(std::move(layer));
}

// A computation that reports half done and then waits until the test lets it go, so that the test sees
// the job running; it answers the layer with a new image of its own, as the real ones do.
struct HeldComputation {
    std::shared_ptr<std::promise<void>> Go = std::make_shared<std::promise<void>>();
    std::shared_ptr<std::promise<void>> StartedSignal = std::make_shared<std::promise<void>>();
    std::shared_future<void> Started;

    HeldComputation() : Started(StartedSignal->get_future().share()) {}
    CanvasWork::Computation Body() const {
        return [go = Go->get_future().share(), started = StartedSignal](const ImageLayer& layer,
                                                                        WorkProgress& progress) {
            progress.Report(0.5);
            started->set_value();
            go.wait();
            WorkProgress::ThrowIfCancelled(&progress);
            return std::optional<ImageLayer>(layer.WithImage(PixelFilters::Copy(layer.Image).Detach()));
        };
    }
};

class WorkFixture : public CanvasFixture {
protected:
    Guid Id;
    void SetUp() override {
        Id = OpenDocument(96, 80, {PixelLayer("Below", 96, 80), Pattern("Pattern", 96, 80)})[1];
        View->Choose(Id);
    }
    void TearDown() override {
        CanvasWork::SetInlineLimit(-1);
        CanvasView::WaitForBackgroundTasks();
        CanvasFixture::TearDown();
    }
    // Lets the job finish and takes its result in the next frame.
    void FinishWork() {
        CanvasView::WaitForBackgroundTasks();
        View->Tick();
    }
    void Accept(FilterCommand command, const FilterSettings& settings) {
        View->StartFilter(command, false);
        View->ChangeSettings([&](ToolSettings& s) { s.Filters = settings.WithSeed(s.Filters.Seed); });
        View->ShowFilter();
        View->FinishFilter(true);
    }
    void StartHeld(const HeldComputation& held) {
        View->Work().Start(TextKey::FilterMotionBlur, *Layer(Id), held.Body(), [this](ImageLayer changed) {
            PixelBufferRef owned = PixelBufferRef::Adopt(changed.Image);
            View->ApplyAutomation("held", std::make_shared<const CanvasDocument>(View->Document()->Replacing(changed)),
                                  std::nullopt);
            (void)owned.Detach();
        });
        held.Started.wait();
    }
};

// The same accept on the UI thread and as a job: the same step name, the same bytes, the same placement.
struct JobCase {
    const char* Name;
    FilterCommand Command;  // RemoveBackground stands for Content-Aware Fill
    FilterSettings Settings;
};

class JobTable : public WorkFixture, public ::testing::WithParamInterface<JobCase> {
protected:
    void Run() {
        const JobCase& job = GetParam();
        if (job.Command != FilterCommand::RemoveBackground) return Accept(job.Command, job.Settings);
        View->SetSelection(*View->Tabs()[size_t(View->ActiveTab())],
                           std::make_shared<const DocumentSelection>(DocumentSelection::Rectangle(Rect{30, 20, 24, 18})));
        View->ContentAwareFill();
    }
};

TEST_P(JobTable, AJobRecordsTheStepAndBytesOfTheUIThread) {
    Run();
    ASSERT_FALSE(View->Work().Working()) << "small work stays on the UI thread";
    const ImageLayerPtr inline_ = Layer(Id);
    // Read now: the redo entry that keeps these pixels goes when the job records its step.
    const std::vector<uint8_t> inlineBytes = PixelBytes(*inline_->Image);
    const std::string inlineName = UndoName();
    const size_t steps = View->History().UndoEntries().size();
    View->Undo();
    const ViewState before = ViewState::Of(*View);

    CanvasWork::SetInlineLimit(0);
    Run();
    ASSERT_TRUE(View->Work().Working());
    EXPECT_FALSE(View->CanEdit()) << "the job holds the document";
    EXPECT_EQ(View->History().UndoEntries().size(), before.UndoCount) << "nothing recorded while it runs";
    FinishWork();
    EXPECT_FALSE(View->Work().Working());
    EXPECT_TRUE(View->CanEdit());
    EXPECT_FALSE(View->Work().Ending());
    EXPECT_EQ(View->History().UndoEntries().size(), steps);
    EXPECT_EQ(UndoName(), inlineName);
    const ImageLayerPtr job = Layer(Id);
    EXPECT_EQ(job->Transform, inline_->Transform);
    EXPECT_EQ(PixelBytes(*job->Image), inlineBytes);
    View->Undo();
    EXPECT_EQ(Layer(Id)->Image, before.Document->Layer(Id)->Image);
}

const JobCase Jobs[] = {
    {"MotionBlur", FilterCommand::MotionBlur, FilterSettings{}.WithDistance(25).WithAngle(33)},
    {"GaussianBlur", FilterCommand::GaussianBlur, FilterSettings{}.WithRadius(6)},
    {"Twirl", FilterCommand::Twirl, FilterSettings{}},
    {"ContentAwareFill", FilterCommand::RemoveBackground, FilterSettings{}},
};

INSTANTIATE_TEST_SUITE_P(Jobs, JobTable, ::testing::ValuesIn(Jobs),
                         [](const ::testing::TestParamInfo<JobCase>& info) { return std::string(info.param.Name); });

TEST_F(WorkFixture, WhileAJobRunsTheGateIsClosedAndEscapeCancelsWithoutATrace) {
    const ViewState before = ViewState::Of(*View);
    HeldComputation held;
    StartHeld(held);
    ASSERT_TRUE(View->Work().Working());
    ASSERT_TRUE(View->Work().Shown());
    EXPECT_EQ(View->Work().Shown()->Title, TextKey::FilterMotionBlur);
    EXPECT_DOUBLE_EQ(View->Work().Shown()->Fraction, 0.5) << "the share done reaches the view";

    // Nothing changes the document meanwhile: commands, filters, undo, the automation.
    EXPECT_FALSE(View->CanEdit());
    EXPECT_TRUE(View->HoldsShownTab());
    View->AddLayer();
    View->StartFilter(FilterCommand::GaussianBlur, false);
    EXPECT_FALSE(View->IsFiltering());
    EXPECT_FALSE(View->ApplyAutomation("AI: add", MakeDocument(96, 80, {}), std::nullopt));
    EXPECT_FALSE(View->CanUndo());
    View->Tick();
    EXPECT_TRUE(View->Work().Working()) << "a frame before the end takes nothing";
    EXPECT_EQ(ViewState::Of(*View), before);

    // Escape stops it at once; the late result is thrown away and nothing is recorded.
    EXPECT_TRUE(View->Key(27, false, false, false));
    EXPECT_FALSE(View->Work().Working());
    EXPECT_TRUE(View->CanEdit());
    ASSERT_TRUE(View->Work().Ending());
    EXPECT_FALSE(View->Work().Ending()->Failure) << "cancelled, not failed";
    held.Go->set_value();
    FinishWork();
    EXPECT_EQ(ViewState::Of(*View), before);
    EXPECT_TRUE(View->Work().Ending()) << "the notice stays while the document it left is shown";
    View->AddLayer();
    EXPECT_FALSE(View->Work().Ending()) << "the next change ends the notice";
}

TEST_F(WorkFixture, AJobThatFinishesIsRecordedByItsOwnRoadOnTheNextFrame) {
    const ViewState before = ViewState::Of(*View);
    const int invalidations = Platform.Invalidations;
    HeldComputation held;
    StartHeld(held);
    held.Go->set_value();
    CanvasView::WaitForBackgroundTasks();
    EXPECT_GT(Platform.Invalidations, invalidations) << "the task asks for the frame that takes its result";
    EXPECT_TRUE(View->Work().Working());
    View->Tick();
    EXPECT_FALSE(View->Work().Working());
    EXPECT_EQ(View->History().UndoEntries().size(), before.UndoCount + 1);
    EXPECT_EQ(UndoName(), "held");
}

TEST_F(WorkFixture, AFailedJobSaysWhyAndChangesNothing) {
    const ViewState before = ViewState::Of(*View);
    View->Work().Start(
        TextKey::CommandContentAwareFill, *Layer(Id),
        [](const ImageLayer&, WorkProgress&) -> std::optional<ImageLayer> { throw std::runtime_error("no room"); },
        [](ImageLayer) { ADD_FAILURE() << "nothing to record"; });
    FinishWork();
    EXPECT_FALSE(View->Work().Working());
    ASSERT_TRUE(View->Work().Ending());
    EXPECT_EQ(View->Work().Ending()->Failure, "no room");
    EXPECT_EQ(ViewState::Of(*View), before);
}

TEST_F(WorkFixture, ClosingTheTabOrTheViewMidJobIsClean) {
    {
        HeldComputation held;
        StartHeld(held);
        View->Close();
        EXPECT_FALSE(View->Work().Working());
        EXPECT_FALSE(View->Document());
        held.Go->set_value();
        FinishWork();
    }
    OpenDocument(32, 32, {Pattern("Again", 32, 32)});
    View->ChooseTopImageLayer();
    Id = View->Primary().value();
    HeldComputation held;
    StartHeld(held);
    // The view goes while the task still holds the layer's image; the task ends later and reaches nobody.
    View.reset();
    const int invalidations = Platform.Invalidations;
    held.Go->set_value();
    CanvasView::WaitForBackgroundTasks();
    EXPECT_EQ(Platform.Invalidations, invalidations);
}

}  // namespace
}  // namespace ormolite::shell::testing
