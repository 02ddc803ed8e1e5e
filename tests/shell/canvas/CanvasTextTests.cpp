// Text editing on the canvas: the edit cycle with its interim images, names, restyling over UTF-16
// ranges, the shown style, rasterising and placement.
#include "core/model/TextTable.h"
#include "tests/shell/canvas/CanvasTestSupport.h"

namespace ormolite::shell::testing {
namespace {

// Every test starts on a 400 x 300 document with one white pixel layer, "Paper", so a document
// holding one text layer counts two layers.
class TextFixture : public CanvasFixture {
protected:
    // Ids the view asked the host to open a text box for, in call order; tests compare it to tell
    // a click that starts an edit from a placement that does not.
    std::vector<Guid> Requested;
    // What the fake text box reports as selected, read by the view through the callback set in
    // SetUp; a test sets it before ChangeTextStyle or ShownTextStyle, and nullopt reports no
    // selection.
    std::optional<CanvasView::TextRange> Selection;

    void SetUp() override {
        OpenDocument(400, 300, {PixelLayer("Paper", 400, 300, Rgba::White())});
        View->SetTextEditRequested([this](const Guid& id) { Requested.push_back(id); });
        View->SetTextSelection([this] { return Selection; });
        // Run before any text layer exists, so it only sets the style for new text: later text
        // layers use the fake glyph source's "Test Sans" at size 40.
        View->ChangeTextStyle([](const LayerText& t) { return t.WithFont("Test Sans").WithSize(40); });
    }

    // A finished live text layer, as one "Add Text" step.
    Guid Placed(const std::string& text, Point at = {20, 100}) {
        // PlaceText answers nullopt when it places nothing; the expectation records that, and the
        // empty Guid returned instead keeps value() from throwing.
        const std::optional<Guid> id = View->PlaceText(at, text);
        EXPECT_TRUE(id);
        return id.value_or(Guid{});
    }
    // Dereferences both the layer and its Text, so it needs a layer that still carries text
    // settings; a rasterised layer has none.
    const LayerText& TextOf(const Guid& id) { return *Layer(id)->Text; }
};

TEST_F(TextFixture, AClickOnEmptyCanvasAddsALayerAndNothingTypedLeavesNoTrace) {
    const ViewState before = ViewState::Of(*View);
    // A click where no live text lies adds a layer and opens an edit on it at once, with one
    // pending "Add Text" step and the document held (CanEdit false).
    View->TextClick(Point{50, 60});
    ASSERT_TRUE(View->EditingText());
    const Guid id = *View->EditingText();
    EXPECT_EQ(Requested, std::vector<Guid>{id});
    EXPECT_EQ(View->History().Depth(), 1);
    EXPECT_EQ(View->History().PendingName().DisplayText(), "Add Text");
    EXPECT_EQ(View->Primary(), id);
    EXPECT_FALSE(View->CanEdit());
    EXPECT_EQ(View->EditedText(), "");
    // Whitespace counts as nothing typed: committing drops the added layer and the pending step,
    // so document, undo list and live buffers return to their state before the click.
    View->UpdateEditedText("  ");
    View->EndTextEdit(true);
    EXPECT_FALSE(View->EditingText());
    // Compared as pointers: the document must be the very object from before, not just an equal
    // one.
    EXPECT_EQ(ViewState::Of(*View).Document, before.Document);
    EXPECT_EQ(ViewState::Of(*View).UndoCount, before.UndoCount);
    EXPECT_EQ(ViewState::Of(*View).LiveCount, before.LiveCount);
    EXPECT_EQ(ViewState::Of(*View).LiveBytes, before.LiveBytes);
    EXPECT_EQ(View->History().Depth(), 0);
}

TEST_F(TextFixture, TypingNamesANewLayerAfterItsFirstLineAndRecordsOneStep) {
    View->TextClick(Point{50, 60});
    const Guid id = *View->EditingText();
    // Each call hands the whole text so far, not the keys since the last call.
    View->UpdateEditedText("H");
    View->UpdateEditedText("He");
    // A new layer is named after the first line, which ends at the CR LF.
    View->UpdateEditedText("Hello\r\nWorld");
    EXPECT_EQ(Layer(id)->Name, "Hello");
    EXPECT_TRUE(Layer(id)->IsLiveText());
    // However many keystrokes came before, committing records them as a single step.
    View->EndTextEdit(true);
    EXPECT_EQ(View->History().UndoEntries().size(), 1u);
    EXPECT_EQ(UndoName(), "Add Text");
    EXPECT_EQ(TextOf(id).Text, "Hello\r\nWorld");
    // Undo and redo move the whole edit; the buffers balance when the view goes (fixture check).
    View->Undo();
    // The step added the layer, so undoing it removes the layer altogether.
    EXPECT_FALSE(View->Document()->Layer(id));
    View->Redo();
    EXPECT_TRUE(View->Document()->Layer(id));
}

TEST_F(TextFixture, CancellingAfterKeystrokesReleasesEveryRenderingAndRecordsNothing) {
    const ViewState before = ViewState::Of(*View);
    View->TextClick(Point{50, 60});
    // Four keystrokes, each rendering an interim image of the text so far.
    for (const char* text : {"a", "ab", "abc", "abcd"}) View->UpdateEditedText(text);
    EXPECT_GT(PixelBuffer::LiveCount(), before.LiveCount);
    // One buffer more than before, not four: each rendering frees the one it replaces.
    EXPECT_EQ(PixelBuffer::LiveCount(), before.LiveCount + 1) << "each rendering replaces the last one";
    // Cancelling drops the added layer with its last rendering, so the whole ViewState, live
    // buffer count and bytes included, compares equal to before.
    View->EndTextEdit(false);
    EXPECT_EQ(ViewState::Of(*View), before);
}

TEST_F(TextFixture, TheSameTextIsNotRenderedAgain) {
    View->TextClick(Point{50, 60});
    const Guid id = *View->EditingText();
    View->UpdateEditedText("same");
    // Kept to compare identity: text that did not change must keep the very same buffer.
    const PixelBufferPtr image = Layer(id)->Image;
    View->UpdateEditedText("same");
    EXPECT_EQ(Layer(id)->Image, image);
    View->EndTextEdit(true);
}

TEST_F(TextFixture, AClickOnLiveTextEditsItAndAnExistingLayerKeepsItsName) {
    const Guid id = Placed("Title");
    // Layer pixel (2, 2) mapped into document space, so the click lands inside the rendered text
    // whatever its transform.
    const Point inside = LayerGeometry::ToDocument(Layer(id)->Transform, Point{2, 2}, Layer(id)->Image->Width(),
                                                   Layer(id)->Image->Height());
    EXPECT_EQ(View->TextLayerAt(inside), id);
    // A click on live text edits that layer instead of adding one: the pending step is "Edit Text"
    // and the box starts with the layer's text.
    View->TextClick(inside);
    ASSERT_EQ(View->EditingText(), id);
    EXPECT_EQ(Requested, std::vector<Guid>{id});
    EXPECT_EQ(View->History().PendingName().DisplayText(), "Edit Text");
    EXPECT_EQ(View->EditedText(), "Title");
    View->UpdateEditedText("Something else entirely");
    // Only a new layer takes its name from the first line (the IsNew argument of NameFor); an
    // existing one keeps its name.
    EXPECT_EQ(Layer(id)->Name, "Title");
    View->EndTextEdit(true);
    EXPECT_EQ(UndoName(), "Edit Text");
    // Paper plus the one text layer: the click added nothing.
    EXPECT_EQ(View->Document()->Layers.Count(), 2);
}

TEST_F(TextFixture, AClickOnPaintedOverTextAddsANewLayer) {
    const Guid id = Placed("Title");
    const ImageLayer& text = *Layer(id);
    const Point inside =
        LayerGeometry::ToDocument(text.Transform, Point{2, 2}, text.Image->Width(), text.Image->Height());
    // Replaces the chosen layer's pixels, here the text just placed, with a solid fill, so they no
    // longer match its text settings.
    View->PixelEdit("Paint", [](const CanvasDocument&, const ImageLayer& layer) -> std::optional<ImageLayer> {
        return layer.WithImage(ormolite::testing::Filled(layer.Image->Width(), layer.Image->Height(), 1, 2, 3, 255).Detach());
    });
    EXPECT_FALSE(Layer(id)->IsLiveText());
    // TextLayerAt finds only live text, so the same point now misses and the click adds a new
    // layer instead.
    EXPECT_FALSE(View->TextLayerAt(inside));
    View->TextClick(inside);
    ASSERT_TRUE(View->EditingText());
    EXPECT_NE(*View->EditingText(), id);
    View->EndTextEdit(false);
    // Rasterising stays offered because the layer still carries Text, while ChosenLiveText is
    // false because its pixels are no longer the text's rendering.
    EXPECT_TRUE(View->CanRasterizeText()) << "painted-over text still has its settings";
    EXPECT_FALSE(View->ChosenLiveText());
}

// One row for NameFor: typed text, whether the layer is new, and the name expected.
struct NameCase {
    const char* Text;
    bool IsNew;
    const char* Expected;
};

TEST(CanvasTextNames, FirstLineTrimmedAndCutToFortyUnits) {
    const std::string fifty(50, 'x');
    // 39 letters and an emoji: the emoji's second half would be unit 41, so it is left out whole.
    const std::string emojiAtCut = std::string(39, 'a') + "\xF0\x9F\x98\x80" + "b";
    // A blank first line, an empty text or a layer that is not new all give back the fallback name
    // passed in.
    const NameCase cases[] = {
        {"Hello\r\nWorld", true, "Hello"},
        {"  padded  \nnext", true, "padded"},
        {"\nsecond line only", true, "Layer 3"},
        {"", true, "Layer 3"},
        {"Typed", false, "Layer 3"},
        {"\xEA\xB0\x80\xEB\x82\x98\xEB\x8B\xA4", true, "\xEA\xB0\x80\xEB\x82\x98\xEB\x8B\xA4"},
    };
    // NameFor is static and takes the text, the fallback name and whether the layer is new.
    for (const NameCase& c : cases) EXPECT_EQ(CanvasView::NameFor(c.Text, "Layer 3", c.IsNew), c.Expected) << c.Text;
    // Fifty ASCII letters are fifty UTF-16 units; the name keeps the first forty.
    EXPECT_EQ(CanvasView::NameFor(fifty, "old", true), std::string(40, 'x'));
    // The name ends before the emoji rather than splitting its pair.
    EXPECT_EQ(CanvasView::NameFor(emojiAtCut, "old", true), std::string(39, 'a'));
    // With 38 letters the emoji takes units 39 and 40, inside the limit, so it stays and only the
    // "b" at unit 41 is cut.
    EXPECT_EQ(CanvasView::NameFor(std::string(38, 'a') + "\xF0\x9F\x98\x80" + "b", "old", true),
              std::string(38, 'a') + "\xF0\x9F\x98\x80");
}

// ---- Styles ----

TEST_F(TextFixture, RestylingARangeThatStartsInsideASurrogatePair) {
    // UTF-16 units: a = 0, the emoji = 1 and 2, b = 3, c = 4.
    View->TextClick(Point{20, 100});
    const Guid id = *View->EditingText();
    // The literal is split after the emoji so that "bc" is not read as more hex digits of the last
    // escape.
    View->UpdateEditedText("a\xF0\x9F\x98\x80" "bc");
    // The range 2..4 starts on the emoji's second unit; the checks expect b (unit 3) restyled, a
    // and c untouched and the runs still valid.
    Selection = CanvasView::TextRange{2, 4};
    View->ChangeTextStyle([](const LayerText& t) { return t.WithRed(1); });
    const LayerText& text = TextOf(id);
    // Restyling lays the text out again, so the layer stays live text.
    EXPECT_TRUE(Layer(id)->IsLiveText()) << "laid out again";
    EXPECT_TRUE(TextRuns::AreValid(text));
    EXPECT_EQ(TextRuns::StyleAt(text, 0).Red, 0);
    EXPECT_EQ(TextRuns::StyleAt(text, 3).Red, 1);
    EXPECT_EQ(TextRuns::StyleAt(text, 4).Red, 0);
    // The restyle also becomes the style for new text, without carrying the text along.
    EXPECT_EQ(View->Settings().TextStyle.Red, 1) << "new text takes the style too";
    EXPECT_EQ(View->Settings().TextStyle.Text, "");
    // The caret after "b" shows b's style; a selection starting at c shows c's.
    Selection = CanvasView::TextRange{4, 4};
    // An empty range reads the character before the caret, here b at unit 3.
    EXPECT_EQ(View->ShownTextStyle().Red, 1);
    Selection = CanvasView::TextRange{4, 5};
    EXPECT_EQ(View->ShownTextStyle().Red, 0);
    Selection = CanvasView::TextRange{0, 0};
    EXPECT_EQ(View->ShownTextStyle().Red, 0) << "at the start: the first character";
    // Alignment is paragraph-wide whatever the range.
    Selection = CanvasView::TextRange{3, 4};
    View->ChangeTextStyle([](const LayerText& t) { return t.WithAlign(TextAlign::Center); });
    EXPECT_EQ(TextOf(id).Align, TextAlign::Center);
    View->EndTextEdit(true);
    // The whole edit, restyles and alignment included, is still one undo step.
    EXPECT_EQ(View->History().UndoEntries().size(), 1u) << "restyles during the edit join its step";
}

TEST_F(TextFixture, ACaretRestylesTheWholeTextAndOutsideAnEditItIsOneStep) {
    View->TextClick(Point{20, 100});
    const Guid id = *View->EditingText();
    View->UpdateEditedText("abcdef");
    // An empty range during an edit restyles the whole text, not just the caret's spot.
    Selection = CanvasView::TextRange{2, 2};
    View->ChangeTextStyle([](const LayerText& t) { return t.WithSize(60); });
    EXPECT_EQ(TextRuns::StyleAt(TextOf(id), 0).Size, 60);
    EXPECT_EQ(TextRuns::StyleAt(TextOf(id), 5).Size, 60);
    View->EndTextEdit(true);

    // Chosen, not edited: the whole text, as one "Text Style" step.
    Selection = CanvasView::TextRange{1, 3};  // ignored outside an edit
    // Outside an edit the chosen live text layer is restyled as a whole, recorded as one "Text
    // Style" step.
    View->ChangeTextStyle([](const LayerText& t) { return t.WithGreen(1); });
    EXPECT_EQ(UndoName(), "Text Style");
    EXPECT_EQ(TextRuns::StyleAt(TextOf(id), 0).Green, 1);
    EXPECT_EQ(TextRuns::StyleAt(TextOf(id), 5).Green, 1);
    EXPECT_EQ(View->ShownTextStyle().Green, 1) << "the chosen live text layer's style";

    // No live text chosen: only the style for new text changes, nothing is recorded.
    View->ChooseTopImageLayer();
    // Layers run bottom to top, so index 0 is Paper and no live text stays chosen.
    View->Choose(View->Document()->Layers[0]->Id);
    const size_t steps = View->History().UndoEntries().size();
    View->ChangeTextStyle([](const LayerText& t) { return t.WithBlue(1); });
    // Only the new-text style changed, so no step was added.
    EXPECT_EQ(View->History().UndoEntries().size(), steps);
    EXPECT_EQ(View->ShownTextStyle().Blue, 1);
}

TEST_F(TextFixture, RestylingInsideASessionIsKeptOrPutBackWithIt) {
    const Guid id = Placed("Styled");
    View->Choose(id);
    const ViewState before = ViewState::Of(*View);
    // Inside a session restyles do not each add a step: cancelling puts document and history back
    // as they were, committing adds a single step.
    View->BeginSession("Sheet");
    View->ChangeTextStyle([](const LayerText& t) { return t.WithSize(20); });
    View->ChangeTextStyle([](const LayerText& t) { return t.WithSize(30); });
    EXPECT_EQ(TextOf(id).Size, 30);
    View->EndSession(false);
    EXPECT_EQ(ViewState::Of(*View), before);

    View->BeginSession("Sheet");
    View->ChangeTextStyle([](const LayerText& t) { return t.WithSize(20); });
    View->ChangeTextStyle([](const LayerText& t) { return t.WithSize(30); });
    View->EndSession(true);
    EXPECT_EQ(TextOf(id).Size, 30);
    EXPECT_EQ(View->History().UndoEntries().size(), before.UndoCount + 1);
}

// ---- Rasterising and placing ----

TEST_F(TextFixture, RasterizeKeepsThePixelsAndDropsTheSettings) {
    const Guid id = Placed("Flat");
    const PixelBufferPtr image = Layer(id)->Image;
    EXPECT_TRUE(View->CanRasterizeText());
    EXPECT_TRUE(View->ChosenLiveText());
    // The layer keeps the very same buffer and loses its Text, recorded as "Rasterize Type".
    View->RasterizeText();
    EXPECT_FALSE(Layer(id)->Text);
    EXPECT_EQ(Layer(id)->Image, image);
    EXPECT_EQ(UndoName(), "Rasterize Type");
    EXPECT_FALSE(View->CanRasterizeText());
    const size_t steps = View->History().UndoEntries().size();
    // A layer without Text cannot be rasterised again, so the second call records nothing.
    View->RasterizeText();
    EXPECT_EQ(View->History().UndoEntries().size(), steps);
}

TEST_F(TextFixture, PlaceTextIsOneStepAndAnEmptyTextPlacesNothing) {
    const ViewState before = ViewState::Of(*View);
    // Only spaces and a line break count as empty: nothing is placed and nothing changes.
    EXPECT_FALSE(View->PlaceText(Point{10, 10}, " \n "));
    EXPECT_EQ(ViewState::Of(*View), before);
    LayerText style;
    style.Font = "Other";
    style.Size = 24;
    // The style's own Text is ignored; the placed text is the argument, and the new-text style
    // keeps an empty Text.
    style.Text = "ignored";
    const std::optional<Guid> id = View->PlaceText(Point{10, 50}, "First line\nsecond", style);
    ASSERT_TRUE(id);
    EXPECT_EQ(Layer(*id)->Name, "First line");
    EXPECT_EQ(TextOf(*id).Font, "Other");
    EXPECT_EQ(View->Settings().TextStyle.Text, "");
    EXPECT_EQ(UndoName(), "Add Text");
    EXPECT_EQ(View->History().UndoEntries().size(), before.UndoCount + 1);
    EXPECT_TRUE(Requested.empty()) << "placing asks for no text box";
}

TEST_F(TextFixture, ClosingTheTabEndsTheEdit) {
    // A second OpenDocument opens another tab, and the click starts an edit there.
    OpenDocument(50, 50, {PixelLayer("Second", 50, 50)});
    View->TextClick(Point{5, 20});
    View->UpdateEditedText("typed");
    // Closing the tab ends its edit, releasing the document so CanEdit is true again.
    View->Close();
    EXPECT_FALSE(View->EditingText());
    EXPECT_TRUE(View->CanEdit());
}

}  // namespace
}  // namespace ormolite::shell::testing
