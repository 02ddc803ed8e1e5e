/*
 * Tests CanvasChromeView, through which the window chrome reads document facts and sends changes,
 * over the view of a CanvasFixture. Facts.Document() is called again for each check, so each check
 * sees the view's state at that moment. The facts checked are the size, resolution, title, zoom,
 * the notice after a refused press, a running job's work line and the missing fonts of the chosen
 * text layer. Texts come out in whichever language LanguageScope makes current at the time of the
 * read, so the same notice changes language without the action being repeated.
 */
#include "shell/program/CanvasChromeView.h"

#include <gtest/gtest.h>

#include <future>

#include "shell/canvas/CanvasView.h"
#include "tests/shell/canvas/CanvasTestSupport.h"

namespace ormolite::shell::testing {
namespace {

class CanvasChromeViewTest : public CanvasFixture {
protected:
    // Constructed after the base fixture, so View already refers to the fixture's view.
    CanvasChromeView Facts{*View};
};

TEST_F(CanvasChromeViewTest, FactsFollowTheViewAndChangesGoToIt) {
    // With no document open there are no facts to report.
    EXPECT_EQ(Facts.Document(), std::nullopt);

    OpenDocument(40, 30, {PixelLayer("Ink", 40, 30)});
    std::optional<DocumentFacts> facts = Facts.Document();
    ASSERT_TRUE(facts);
    EXPECT_EQ(facts->Width, 40);
    EXPECT_EQ(facts->Height, 30);
    EXPECT_EQ(facts->Resolution, 72);
    EXPECT_EQ(facts->Title, View->Title());
    EXPECT_GT(facts->Zoom, 0);

    Facts.SetResolution(150);
    EXPECT_EQ(Facts.Document()->Resolution, 150);
    // The new width and height show up in the next read of the facts.
    Facts.ResizeCanvas(50, 20, 4, std::nullopt);
    EXPECT_EQ(Facts.Document()->Width, 50);
    EXPECT_EQ(Facts.Document()->Height, 20);
    EXPECT_EQ(Facts.BackgroundColor(), View->Settings().BackgroundColor);
    EXPECT_EQ(Facts.ForegroundColor(), View->ForegroundColor());
    EXPECT_FALSE(Facts.IsFiltering());
}

TEST_F(CanvasChromeViewTest, ARefusedPaintingPressIsTheStatusNoticeInTheInterfaceLanguage) {
    LanguageScope english(Language::English);
    // The only layer holds no pixels, so the brush press below is refused and its refusal becomes
    // the notice.
    const std::vector<Guid> ids = OpenDocument(40, 30, {EmptyLayer("Folder", 40, 30, true)});
    View->Choose(ids[0]);
    View->SetTool(CanvasTool::Brush);
    EXPECT_EQ(Facts.Document()->Notice, "");
    View->PointerDown({5, 5}, false, false);
    View->PointerUp();
    EXPECT_EQ(Facts.Document()->Notice, "Folders and adjustment layers hold no pixels: choose a pixel layer.");
    LanguageScope korean(Language::Korean);
    EXPECT_EQ(Facts.Document()->Notice, "폴더와 조정 레이어에는 픽셀이 없습니다. 픽셀 레이어를 고르세요.");
}

// A long filter running as a job is the status bar's work line with its share; the status bar's Cancel
// stops it, and the notice that it was cancelled follows, in the interface's language.
TEST_F(CanvasChromeViewTest, ARunningJobAndItsCancelAreTheStatusBarsInTheInterfaceLanguage) {
    LanguageScope english(Language::English);
    const std::vector<Guid> ids = OpenDocument(40, 30, {PixelLayer("Ink", 40, 30)});
    View->Choose(ids[0]);
    // The job's work function blocks on released, which keeps the job running while its work line
    // is read. set_value is called only after CancelWork, which lets the function return.
    std::promise<void> go;
    std::shared_future<void> released = go.get_future().share();
    View->Work().Start(TextKey::FilterMotionBlur, *View->Document()->Layer(ids[0]),
                       [released](const ImageLayer&, WorkProgress& progress) -> std::optional<ImageLayer> {
                           progress.Report(0.25);
                           released.wait();
                           // The work function returns no layer and the finishing callback does
                           // nothing, so the document is not changed.
                           return std::nullopt;
                       },
                       [](ImageLayer) {});
    std::optional<DocumentFacts> facts = Facts.Document();
    EXPECT_EQ(facts->Work, "Applying Motion Blur\u2026");
    EXPECT_EQ(Facts.Document()->Notice, "");
    {
        LanguageScope korean(Language::Korean);
        EXPECT_EQ(Facts.Document()->Work, "동작 흐림 효과 적용 중\u2026");
    }
    Facts.CancelWork();
    go.set_value();
    // Waits for the background job to end, so the cancellation notice is in place before the facts
    // are read.
    CanvasView::WaitForBackgroundTasks();
    facts = Facts.Document();
    EXPECT_EQ(facts->Work, "");
    EXPECT_EQ(facts->Notice, "Motion Blur was cancelled. The document is unchanged.");
    LanguageScope korean(Language::Korean);
    EXPECT_EQ(Facts.Document()->Notice, "동작 흐림 효과을(를) 취소했습니다. 문서는 그대로입니다.");
}

// The chosen text layer's families that are not installed are named with what draws them; the layer keeps
// the family the person chose.
TEST_F(CanvasChromeViewTest, MissingFontsOfTheChosenTextLayerAreNamed) {
    // NotInstalled maps each missing family to the family drawn in its place, or to empty text
    // when there is none.
    Glyphs.NotInstalled = {{"Malgun Gothic", "NanumGothic"}, {"Gone", ""}};
    const ImageLayerPtr plain = PixelLayer("Ink", 40, 30);
    LayerText words = LayerText{}.WithText("가나다 ABC");
    // Two runs name "Gone" and one names an installed family. The expected list names "Gone" once,
    // after the layer's own font, so a family used more than once is listed only once.
    words = words.WithRuns(std::make_shared<const std::vector<TextRun>>(std::vector<TextRun>{
        TextRun{}.WithStart(0).WithLength(1).WithFont(std::string("Gone")),
        TextRun{}.WithStart(1).WithLength(1).WithFont(std::string("DejaVu Sans")),
        TextRun{}.WithStart(2).WithLength(1).WithFont(std::string("Gone"))}));
    const ImageLayerPtr text = std::make_shared<const ImageLayer>(PixelLayer("Words", 40, 30)->WithText(words));
    const std::vector<Guid> ids = OpenDocument(40, 30, {plain, text});

    View->Choose(ids[1]);
    const std::vector<std::pair<std::string, std::string>> named = {{"Malgun Gothic", "NanumGothic"}, {"Gone", ""}};
    EXPECT_EQ(Facts.Document()->MissingFonts, named);
    // The layer still holds the family that was chosen, not the one drawn in its place.
    EXPECT_EQ(Layer(ids[1])->Text->Font, "Malgun Gothic");

    View->Choose(ids[0]);
    EXPECT_TRUE(Facts.Document()->MissingFonts.empty());
    // Once nothing is marked missing, choosing the text layer again gives an empty list, so the
    // list is worked out at each read rather than kept from the earlier choice.
    Glyphs.NotInstalled.clear();
    View->Choose(ids[1]);
    EXPECT_TRUE(Facts.Document()->MissingFonts.empty());
}

}  // namespace
}  // namespace ormolite::shell::testing
