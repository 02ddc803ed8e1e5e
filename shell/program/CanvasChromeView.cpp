/*
 * Answers the chrome from the window's canvas view. Document gathers the shown document's size,
 * resolution, zoom scale and title, one notice, the progress of running work, and the font
 * families a text layer is drawn without. Every other method hands its call straight to the view.
 */
#include "shell/program/CanvasChromeView.h"

#include <algorithm>

#include "core/model/Localizer.h"
#include "core/project/DocumentFiles.h"
#include "shell/canvas/CanvasView.h"
#include "shell/chrome/ChromeTexts.h"

namespace ormolite::shell {

// With no document the answer is none, so no facts are shown at all.
std::optional<DocumentFacts> CanvasChromeView::Document() const {
    const CanvasDocumentPtr& document = view_.Document();
    if (!document) return std::nullopt;
    // The empty members are filled in below, each only when its case applies.
    DocumentFacts facts{document->Width, document->Height, document->Resolution, view_.Projection(*document).Scale,
                        view_.Title(), {}, {}, {}, 0};
    // A paint refusal wins over the not-carried notice; only one of them is kept.
    if (const std::optional<PaintRefusal> notice = view_.PaintNotice()) facts.Notice = PaintRefusalText(*notice);
    else if (std::optional<std::string> lossy = NotCarriedNotice()) facts.Notice = std::move(*lossy);
    // While work runs its progress is shown; once it ends, a failure or cancellation overwrites
    // whichever notice was chosen above.
    if (const std::optional<WorkShown> work = view_.Work().Shown()) {
        facts.Work = ChromeFormat(ChromeText::WorkRunning, Localizer::Plain(Localizer::Text(work->Title)));
        facts.WorkDone = work->Fraction;
    } else if (const std::optional<WorkEnding> ending = view_.Work().Ending()) {
        const std::string title = Localizer::Plain(Localizer::Text(ending->Title));
        facts.Notice = ending->Failure ? ChromeFormat(ChromeText::WorkFailed, title, *ending->Failure)
                                       : ChromeFormat(ChromeText::WorkCancelled, title);
    }
    // A text layer whose family is missing still shows (the glyph source draws it with an installed
    // family); the person is told which, so a changed look is not a mystery.
    if (const ImageLayerPtr layer = view_.ActiveLayer(); layer && layer->Text) {
        const LayerText& text = *layer->Text;
        // The layer's own family comes first, then each run's family once: base "A" with runs A,
        // B, B gives {A, B}.
        std::vector<std::string> families{text.Font};
        if (text.Runs)
            for (const TextRun& run : *text.Runs)
                if (run.Font && std::find(families.begin(), families.end(), *run.Font) == families.end())
                    families.push_back(*run.Font);
        // Every family is tested with the layer's weight and italic. DrawnWith gives a name only
        // when another family stands in, and only then is the family listed.
        for (const std::string& family : families)
            if (std::optional<std::string> drawn =
                    view_.Glyphs().DrawnWith(TextFace{family, text.Weight, text.Italic}, text.Text))
                facts.MissingFonts.emplace_back(family, std::move(*drawn));
    }
    return facts;
}

std::optional<std::string> CanvasChromeView::NotCarriedNotice() const {
    // A negative index means no tab is shown, so there is nothing to say.
    const int32_t active = view_.ActiveTab();
    if (active < 0) return std::nullopt;
    const DocumentTab& tab = *view_.Tabs()[size_t(active)];
    // Said while it is why the tab reads unsaved: no save of the tab since, and its file not replaced.
    if (tab.NotCarried.empty() || !tab.Path || tab.FileReplaced || !view_.History().IsModified()) return std::nullopt;
    std::string kinds;
    // Each left-out kind is formatted with its count and joined by "; ", for example two kinds
    // give "first; second".
    for (const auto& [key, count] : tab.NotCarried) kinds += (kinds.empty() ? "" : "; ") + Localizer::Format(key, count);
    // Only the file's name, not its folder, goes into the sentence.
    return ChromeFormat(ChromeText::RequestSaveNotCarried, PathText(DocumentFiles::PathOf(*tab.Path).filename()), kinds);
}

void CanvasChromeView::SetZoomPercent(double percent) { view_.SetZoomPercent(percent); }
std::optional<Point> CanvasChromeView::DocumentAt(const Point& windowPoint) const {
    return view_.DocumentAt(windowPoint);
}
bool CanvasChromeView::IsFiltering() const { return view_.IsFiltering(); }
Rgba CanvasChromeView::ForegroundColor() const { return view_.ForegroundColor(); }
// The background colour comes from the view's settings, not from a method of the view.
Rgba CanvasChromeView::BackgroundColor() const { return view_.Settings().BackgroundColor; }
void CanvasChromeView::ResizeCanvas(int32_t width, int32_t height, int32_t anchor, std::optional<Rgba> fill) {
    view_.ResizeCanvas(width, height, anchor, fill);
}
void CanvasChromeView::ResizeImage(int32_t width, int32_t height, double resolution) {
    view_.ResizeImage(width, height, resolution);
}
void CanvasChromeView::SetResolution(double resolution) { view_.SetResolution(resolution); }
// Cancelling goes to the job held by the view's work.
void CanvasChromeView::CancelWork() { view_.Work().CancelJob(); }

}  // namespace ormolite::shell
