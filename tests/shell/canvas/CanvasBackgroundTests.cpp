// Background removal: the job on a worker thread polled by Tick, the "not available" notice of this
// build, the preview and final masks through an installed model, and a job that outlives its view.
#include <future>
#include <stdexcept>

#include "tests/shell/canvas/CanvasTestSupport.h"

namespace ormolite::shell::testing {
namespace {

// Every test leaves the process without a model and without a running task.
class BackgroundFixture : public CanvasFixture {
protected:
    Guid Id;
    void SetUp() override {
        Id = OpenDocument(64, 48, {PixelLayer("Photo", 64, 48, Rgba{200, 100, 50, 255})})[0];
        View->Choose(Id);
    }
    void TearDown() override {
        CanvasView::WaitForBackgroundTasks();
        CanvasView::SetBackgroundModel(nullptr);
        CanvasFixture::TearDown();
    }
    // Runs frames until the job has taken its result.
    void FinishWork() {
        CanvasView::WaitForBackgroundTasks();
        View->Tick();
    }
};

// A model that finds a subject in the middle of the grid.
CanvasView::BackgroundResult CentreSubject(const PixelBufferPtr&) {
    CanvasView::BackgroundResult result;
    result.GridSize = 8;
    result.Logits.assign(64, -8.0f);
    for (int32_t y = 2; y < 6; ++y)
        for (int32_t x = 2; x < 6; ++x) result.Logits[static_cast<size_t>(y * 8 + x)] = 8.0f;
    return result;
}

TEST_F(BackgroundFixture, ThisBuildSaysTheModelIsMissingAndCancelLeavesNoTrace) {
    const ViewState before = ViewState::Of(*View);
    const int invalidations = Platform.Invalidations;
    View->StartFilter(FilterCommand::RemoveBackground, false);
    EXPECT_TRUE(View->IsFiltering());
    EXPECT_TRUE(View->FilterLimitedToSelection() == false);
    CanvasView::WaitForBackgroundTasks();
    EXPECT_TRUE(View->BackgroundWorking()) << "the result is taken by the next frame, not before";
    EXPECT_EQ(Platform.Invalidations, invalidations + 1) << "the task asks for that frame";
    View->Tick();
    EXPECT_FALSE(View->BackgroundWorking());
    EXPECT_FALSE(View->BackgroundReady());
    EXPECT_EQ(View->BackgroundFailure(), "Remove Background needs the AI build of Ormolite.");
    EXPECT_EQ(View->Document(), before.Document);
    EXPECT_TRUE(View->FilterKey(27, false));
    EXPECT_FALSE(View->IsFiltering());
    EXPECT_EQ(ViewState::Of(*View), before);
}

TEST_F(BackgroundFixture, TheNoticeFollowsTheInterfaceLanguage) {
    LanguageScope korean(Language::Korean);
    View->StartFilter(FilterCommand::RemoveBackground, false);
    FinishWork();
    EXPECT_EQ(View->BackgroundFailure(), "배경 제거는 AI 포함판에서 쓸 수 있습니다.");
    const ViewState before = ViewState::Of(*View);
    View->FinishFilter(true);
    EXPECT_EQ(ViewState::Of(*View), before) << "accepting a failed job changes nothing";
}

TEST_F(BackgroundFixture, AFailingModelBecomesTheFailureText) {
    CanvasView::SetBackgroundModel([](const PixelBufferPtr&) -> CanvasView::BackgroundResult {
        throw std::runtime_error("out of tensors");
    });
    View->StartFilter(FilterCommand::RemoveBackground, false);
    FinishWork();
    EXPECT_EQ(View->BackgroundFailure(), "The model could not run: out of tensors");
    View->FinishFilter(false);
}

TEST_F(BackgroundFixture, AGridTooSmallForItsSideIsAFailureNotACrash) {
    CanvasView::SetBackgroundModel([](const PixelBufferPtr&) {
        CanvasView::BackgroundResult result;
        result.GridSize = 16;
        result.Logits.assign(10, 1.0f);
        return result;
    });
    const ViewState before = ViewState::Of(*View);
    View->StartFilter(FilterCommand::RemoveBackground, false);
    FinishWork();
    EXPECT_TRUE(View->BackgroundFailure());
    EXPECT_FALSE(View->BackgroundReady());
    View->FinishFilter(true);
    EXPECT_EQ(ViewState::Of(*View), before);
}

TEST_F(BackgroundFixture, AModelsMaskIsPreviewedThenAcceptedAsOneStep) {
    CanvasView::SetBackgroundModel(CentreSubject);
    const ViewState before = ViewState::Of(*View);
    View->StartFilter(FilterCommand::RemoveBackground, false);
    FinishWork();
    ASSERT_TRUE(View->BackgroundReady());
    const ImageLayerPtr previewed = Layer(Id);
    ASSERT_TRUE(previewed->Mask);
    EXPECT_TRUE(previewed->Mask->IsEnabled);
    EXPECT_EQ(previewed->Image, before.Document->Layer(Id)->Image) << "the pixels stay";

    // The preview off shows the start document; on again, the mask comes back from the same logits.
    View->ChangeSettings([](ToolSettings& s) { s.PreviewOn = false; });
    View->ShowFilter();
    EXPECT_EQ(View->Document(), before.Document);
    View->ChangeSettings([](ToolSettings& s) { s.PreviewOn = true; });
    View->ShowFilter();
    EXPECT_TRUE(Layer(Id)->Mask);

    // Cancelled: nothing left, the preview mask released.
    View->FinishFilter(false);
    EXPECT_EQ(ViewState::Of(*View), before);

    View->StartFilter(FilterCommand::RemoveBackground, false);
    FinishWork();
    View->FinishFilter(true);
    EXPECT_EQ(View->History().UndoEntries().size(), before.UndoCount + 1);
    EXPECT_EQ(UndoName(), "Remove Background");
    const LayerMask& mask = *Layer(Id)->Mask;
    EXPECT_EQ(mask.Coverage->Width(), 64);
    EXPECT_EQ(mask.Coverage->Height(), 48);
    EXPECT_LT(mask.Coverage->Row(1)[4], 40) << "background hidden";
    EXPECT_GT(mask.Coverage->Row(24)[32 * 4], 200) << "subject kept";
    EXPECT_EQ(View->MaskEditLayer(), Id);
    EXPECT_TRUE(View->RememberedFilters().contains(FilterCommand::RemoveBackground));
}

// The view is disposed, and even its platform destroyed, while the model still runs: the task finishes,
// releases its image and reaches neither (a call into either would be a use after free under ASan).
TEST(CanvasBackgroundLifetime, ATaskOutlivingItsViewNeverCallsBack) {
    const int32_t liveCount = PixelBuffer::LiveCount();
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::promise<void> started;
    CanvasView::SetBackgroundModel([&started, released](const PixelBufferPtr& image) {
        started.set_value();
        released.wait();
        // The image the task retained is still whole.
        EXPECT_FALSE(image->IsReleased());
        EXPECT_EQ(image->Row(0)[0], 200);
        return CentreSubject(image);
    });
    {
        auto platform = std::make_unique<ScriptedPlatform>();
        FakeGlyphSource glyphs;
        auto view = std::make_unique<CanvasView>(std::make_unique<SoftwareRenderBackend>(), glyphs, *platform);
        ImageLayerPtr layer = PixelLayer("Photo", 32, 32, Rgba{200, 100, 50, 255});
        const Guid id = layer->Id;
        ASSERT_TRUE(view->Open(MakeDocument(32, 32, {layer}), std::nullopt, std::nullopt, false));
        view->Choose(id);
        view->StartFilter(FilterCommand::RemoveBackground, false);
        started.get_future().wait();
        EXPECT_TRUE(view->BackgroundWorking());
        view.reset();
        platform.reset();
    }
    release.set_value();
    CanvasView::WaitForBackgroundTasks();
    CanvasView::SetBackgroundModel(nullptr);
    EXPECT_EQ(PixelBuffer::LiveCount(), liveCount) << "the task released its image";
}

TEST_F(BackgroundFixture, NothingStartsWithoutAPixelLayer) {
    View->AddLayer();
    const ViewState before = ViewState::Of(*View);
    View->StartFilter(FilterCommand::RemoveBackground, false);
    EXPECT_FALSE(View->IsFiltering());
    EXPECT_FALSE(View->BackgroundWorking());
    EXPECT_EQ(ViewState::Of(*View), before);
}

}  // namespace
}  // namespace ormolite::shell::testing
