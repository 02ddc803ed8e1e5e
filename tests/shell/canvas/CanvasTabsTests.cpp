// Document tabs: open, switch, cycle, close, titles, the saved mark, the pristine canvas, adding images
// and copying layers between tabs.
#include <cmath>

#include "core/edit/DocumentCommands.h"
#include "tests/shell/canvas/CanvasTestSupport.h"

namespace ormolite::shell::testing {
namespace {

// Adds two helpers to CanvasFixture: one opens numbered tabs, and one reads the shown tab's title.
// Tests compare that title with "T0", "T1" and so on to tell which tab is active.
class TabsFixture : public CanvasFixture {
protected:
    // Opens `count` one-layer documents named "T0", "T1", … (their layer's name) and answers their layer ids.
    std::vector<Guid> OpenTabs(int count) {
        std::vector<Guid> ids;
        // Each OpenDocument call adds a tab and answers that document's layer ids, so index 0 is
        // its single layer. The ".orml" path gives the title "T0", "T1" and so on, because a title
        // drops the extension.
        for (int i = 0; i < count; ++i)
            ids.push_back(OpenDocument(30, 20, {PixelLayer("T" + std::to_string(i), 30, 20)},
                                       "C:\\docs\\T" + std::to_string(i) + ".orml")[0]);
        return ids;
    }
    // For tabs opened by OpenTabs the title is the file stem, so it names the active tab directly.
    std::string ShownTab() const { return View->Title(); }
};

// ---- Opening, switching, cycling, closing ----

TEST_F(TabsFixture, OpenActivatesTheNewTabWithItsOwnHistoryAndTheTopImageLayerChosen) {
    // Layers are listed bottom first. "Under" has pixels and the folder sits above it, so the
    // chosen layer must skip the folder.
    const std::vector<Guid> ids =
        OpenDocument(50, 40, {PixelLayer("Under", 50, 40), EmptyLayer("Folder", 50, 40, true)});
    EXPECT_EQ(View->ActiveTab(), 0);
    EXPECT_EQ(View->Primary(), ids[0]);  // the folder on top has no pixels
    // A newly opened tab's viewport starts out following the fit.
    EXPECT_TRUE(View->Viewport().FollowsFit);
    // The first tab's history address is kept so the second tab can be shown to get a distinct
    // history object.
    DocumentHistory* first = &View->History();
    OpenTabs(1);
    EXPECT_EQ(View->ActiveTab(), 1);
    EXPECT_NE(&View->History(), first);
    EXPECT_EQ(View->Tabs().size(), 2u);
}

// One row of the close table: how many tabs to open, which index to close, and which former index
// should be shown afterwards.
struct CloseCase {
    const char* Name;
    int Tabs;
    int Closed;
    int Shown;  // the former index of the tab shown afterwards; -1 for none
};

// Runs the close test once per CloseCase row.
class CloseTable : public TabsFixture, public ::testing::WithParamInterface<CloseCase> {};

// OpenTabs leaves the last tab active, so SwitchTo picks the tab to close before Close runs.
TEST_P(CloseTable, ClosingShowsTheTabThatMovesIntoThePlaceOrTheNewLast) {
    OpenTabs(GetParam().Tabs);
    View->SwitchTo(GetParam().Closed);
    View->Close();
    // Closing the only tab leaves no active tab, no document, an empty history, no path and an
    // empty chosen set.
    if (GetParam().Shown < 0) {
        EXPECT_EQ(View->ActiveTab(), -1);
        EXPECT_FALSE(View->Document());
        EXPECT_FALSE(View->CanUndo());
        EXPECT_TRUE(View->History().UndoEntries().empty());
        EXPECT_FALSE(View->Path());
        EXPECT_TRUE(View->Chosen().Empty());
    } else {
        // MiddleOfThree closes T1, and T2 moves into index 1 and is shown. LastOfThree closes T2;
        // nothing moves into its place, so the new last tab, T1, is shown. FirstOfThree closes T0,
        // and T1 moves in.
        EXPECT_EQ(ShownTab(), "T" + std::to_string(GetParam().Shown));
    }
}

// The name generator uses each row's Name, so failures report "MiddleOfThree" and so on.
INSTANTIATE_TEST_SUITE_P(Cases, CloseTable,
                         ::testing::Values(CloseCase{"MiddleOfThree", 3, 1, 2}, CloseCase{"LastOfThree", 3, 2, 1},
                                           CloseCase{"FirstOfThree", 3, 0, 1}, CloseCase{"OnlyTab", 1, 0, -1}),
                         [](const ::testing::TestParamInfo<CloseCase>& info) { return info.param.Name; });

TEST_F(TabsFixture, SwitchingKeepsEachTabsStateAndCopiesNothing) {
    const std::vector<Guid> ids = OpenTabs(2);
    // Tab 1: a selection and a step.
    View->SelectAll();
    View->AddLayer();
    const Guid added = *View->Primary();
    const DocumentSelectionPtr selection = View->Selection();
    const CanvasDocumentPtr document = View->Document();
    DocumentHistory* history = &View->History();
    // The live buffer count is recorded so the test can show that switching neither allocates nor
    // frees pixel buffers.
    const int32_t live = PixelBuffer::LiveCount();

    View->SwitchTo(0);
    EXPECT_EQ(ShownTab(), "T0");
    // Tab 0 never had a selection or an edit, so it shows none.
    EXPECT_FALSE(View->Selection());
    EXPECT_FALSE(View->CanUndo());
    EXPECT_EQ(View->Primary(), ids[0]);

    View->SwitchTo(1);
    EXPECT_EQ(View->Document(), document);  // the same objects, not copies
    EXPECT_EQ(&View->History(), history);
    EXPECT_EQ(View->Selection(), selection);
    EXPECT_EQ(View->Primary(), added);
    // The count is unchanged after two switches, so no layer image was copied.
    EXPECT_EQ(PixelBuffer::LiveCount(), live);
    // Tab 1's history still has the AddLayer step on top.
    EXPECT_EQ(UndoName(), "New Layer");
}

TEST_F(TabsFixture, SwitchToIgnoresTheActiveIndexOutOfRangeAndABusyView) {
    OpenTabs(2);
    // FrameDrawn clears the redraw request, so NeedsRedraw afterwards reveals whether any ignored
    // switch asked for one.
    View->FrameDrawn();
    // With two tabs, 1 is already active and -1 and 2 are out of range, so all three calls are
    // ignored.
    for (int index : {1, -1, 2}) View->SwitchTo(index);
    EXPECT_EQ(View->ActiveTab(), 1);
    EXPECT_FALSE(View->NeedsRedraw());
    // While a stroke is held, both SwitchTo and CycleTabs are refused and tab 1 stays shown.
    Hold(InteractionKind::Stroke, true);
    View->SwitchTo(0);
    View->CycleTabs(1);
    EXPECT_EQ(View->ActiveTab(), 1);
    Release();
}

TEST_F(TabsFixture, CycleWrapsBothWays) {
    OpenTabs(3);
    View->SwitchTo(0);
    // Cycling over three tabs: from 0, a step of -1 wraps to 2; +1 from 2 wraps to 0; +7 from 0
    // lands on 7 mod 3 = 1.
    View->CycleTabs(-1);
    EXPECT_EQ(View->ActiveTab(), 2);
    View->CycleTabs(1);
    EXPECT_EQ(View->ActiveTab(), 0);
    View->CycleTabs(7);
    EXPECT_EQ(View->ActiveTab(), 1);
}

TEST_F(TabsFixture, CycleWithOneTabDoesNothing) {
    OpenTabs(1);
    // With one tab, every step lands back on index 0.
    View->CycleTabs(-1);
    EXPECT_EQ(View->ActiveTab(), 0);
}

TEST_F(TabsFixture, OpenRefusedByABusyViewReleasesTheDocumentsBuffers) {
    OpenTabs(1);
    // Holding a floating interaction makes the view busy, so Open must refuse.
    Hold(InteractionKind::Floating);
    // This snapshot is compared after the refusal to show that nothing in the view changed.
    const ViewState before = ViewState::Of(*View);
    // Two layers sharing one buffer: the document holds one reference, released once.
    const ImageLayerPtr layer = PixelLayer("Refused", 64, 64);
    const ImageLayerPtr twin = std::make_shared<const ImageLayer>(layer->WithId(Guid::NewGuid()));
    // The second argument is a path and the third a name, both absent here. Open answers false and
    // the tab count stays one.
    EXPECT_FALSE(View->Open(MakeDocument(64, 64, {layer, twin}), std::nullopt, std::nullopt, false));
    EXPECT_EQ(View->Tabs().size(), 1u);
    EXPECT_EQ(ViewState::Of(*View), before);
    Release();
}

TEST_F(TabsFixture, AnOpenSessionOrOpacityDragKeepsItsTabShown) {
    const std::vector<Guid> ids = OpenTabs(2);
    const CanvasDocumentPtr shown = View->Document();
    using Hold = std::function<void(CanvasView&)>;
    // Each pair starts an interaction and ends it, so the same refusals are checked for a style
    // session and for an opacity drag.
    for (const auto& [hold, release] :
         {std::pair<Hold, Hold>{[](CanvasView& v) { v.BeginSession("Style"); },
                                [](CanvasView& v) { v.EndSession(false); }},
          std::pair<Hold, Hold>{[](CanvasView& v) { v.BeginOpacity(); }, [](CanvasView& v) { v.EndOpacity(); }}}) {
        hold(*View);
        View->SwitchTo(0);
        // Copying from tab 1 into tab 0, copying into a new tab, and opening a document are all
        // refused while the interaction is open.
        EXPECT_FALSE(View->CopyLayersToTab(ids[1], 0));
        EXPECT_FALSE(View->CopyLayersToNewTab(ids[1]));
        EXPECT_FALSE(View->Open(MakeDocument(8, 8, {PixelLayer("New", 8, 8)}), std::nullopt, std::nullopt, false));
        EXPECT_EQ(View->ActiveTab(), 1);
        EXPECT_EQ(View->Tabs().size(), 2u);
        release(*View);
        // After the interaction ends, tab 1 still shows the same document object and has no undo
        // step, so none of the refused calls recorded one.
        EXPECT_EQ(View->Document(), shown);
        EXPECT_FALSE(View->CanUndo());
    }
    // Tab 0 has no step either, so the refused copy wrote nothing into it.
    View->SwitchTo(0);
    EXPECT_FALSE(View->CanUndo());
}

// ---- Titles and the saved mark ----

TEST_F(TabsFixture, TitlesComeFromThePathTheNameOrUntitled) {
    // Only the last extension is dropped: "photo.final.PNG" gives "photo.final".
    OpenDocument(10, 10, {}, "C:\\Users\\me\\photo.final.PNG");
    EXPECT_EQ(View->Title(), "photo.final");
    // A path wins over the name "ignored". A path with no extension keeps its last segment whole,
    // and forward slashes separate segments too.
    View->Open(MakeDocument(10, 10, {}), "/home/me/plain", "ignored", false);
    EXPECT_EQ(View->Title(), "plain");
    // Without a path the given name is the title; with neither, the title is "Untitled".
    View->Open(MakeDocument(10, 10, {}), std::nullopt, "Scan", false);
    EXPECT_EQ(View->Title(), "Scan");
    View->Open(MakeDocument(10, 10, {}), std::nullopt, std::nullopt, false);
    EXPECT_EQ(View->Title(), "Untitled");
    // Inside the language scope, the untitled title follows the language, while the first tab's
    // path-derived title stays the same.
    LanguageScope korean(Language::Korean);
    EXPECT_EQ(View->Title(), "제목 없음");
    EXPECT_EQ(View->TabTitle(*View->Tabs()[0]), "photo.final");
}

TEST_F(TabsFixture, MarkSavedSetsThePathThePsdFlagAndTheSavedRevision) {
    OpenTabs(1);
    // AddLayer moves the history away from its opening state, so it reports modified.
    View->AddLayer();
    EXPECT_TRUE(View->History().IsModified());
    // An uppercase ".PSB" extension sets the PSD flag, and the title is still the stem "Picture".
    View->MarkSaved("D:\\out\\Picture.PSB");
    EXPECT_TRUE(View->OpenedAsPsd());
    EXPECT_FALSE(View->History().IsModified());
    EXPECT_EQ(View->Title(), "Picture");
    // Saving again to ".orml" clears the flag.
    View->MarkSaved("D:\\out\\Picture.orml");
    EXPECT_FALSE(View->OpenedAsPsd());
    // Undo leaves the saved revision, so the history is modified again.
    View->Undo();
    EXPECT_TRUE(View->History().IsModified());
}

// ---- The pristine canvas ----

struct PristineCase {
    const char* Name;
    std::function<ImageLayer(ImageLayer)> Change;  // applied to the one blank layer; none: no layers at all
    // The expected answer of IsPristineBlankCanvas for this row.
    bool Pristine;
};

class PristineTable : public TabsFixture, public ::testing::WithParamInterface<PristineCase> {};

TEST_P(PristineTable, OnlyAnUntouchedBlankCanvasIsPristine) {
    std::vector<ImageLayerPtr> layers;
    // A null Change leaves the document with no layers at all.
    if (GetParam().Change)
        layers.push_back(std::make_shared<const ImageLayer>(GetParam().Change(*EmptyLayer("Layer 1", 160, 100))));
    OpenDocument(160, 100, std::move(layers));
    EXPECT_EQ(View->IsPristineBlankCanvas(*View->Document()), GetParam().Pristine);
}

// The identity change, used for the row where the blank layer is left as it is.
ImageLayer Same(ImageLayer layer) { return layer; }

// Each row after the first two changes one property of the blank layer, and any single change
// makes the canvas not pristine. Examples: opacity 0.99 instead of full, a Multiply blend, or a
// one-pixel move.
INSTANTIATE_TEST_SUITE_P(
    Cases, PristineTable,
    ::testing::Values(
        PristineCase{"NoLayers", nullptr, true}, PristineCase{"OneBlankLayer", Same, true},
        PristineCase{"WithPixels", [](ImageLayer l) { return l.WithImage(Filled(2, 2, 0, 0, 0, 0).Detach()); }, false},
        PristineCase{"Folder", [](ImageLayer l) { return l.WithIsGroup(true); }, false},
        PristineCase{"InAFolder", [](ImageLayer l) { return l.WithParentId(Guid::NewGuid()); }, false},
        PristineCase{"Clipped", [](ImageLayer l) { return l.WithMaskSourceId(Guid::NewGuid()); }, false},
        PristineCase{"Masked", [](ImageLayer l) { return l.WithMask(LayerMask::Solid(true)); }, false},
        PristineCase{"Adjustment", [](ImageLayer l) { return l.WithAdjustment(LayerAdjustment{}); }, false},
        PristineCase{"Shape", [](ImageLayer l) { return l.WithShape(LayerShapeStyle{}); }, false},
        PristineCase{"Text", [](ImageLayer l) { return l.WithText(LayerText{}); }, false},
        PristineCase{"Effects", [](ImageLayer l) { return l.WithEffects(LayerEffects{}); }, false},
        PristineCase{"Hidden", [](ImageLayer l) { return l.WithIsVisible(false); }, false},
        PristineCase{"Translucent", [](ImageLayer l) { return l.WithOpacity(0.99); }, false},
        PristineCase{"Multiply", [](ImageLayer l) { return l.WithBlendMode(LayerBlendMode::Multiply); }, false},
        PristineCase{"Moved",
                     [](ImageLayer l) {
                         // The size matches the 160 by 100 canvas, so the only difference is the
                         // offset of one pixel in X.
                         return l.WithTransform(LayerTransform{Point{1, 0}, Size{160, 100}});
                     },
                     false}),
    [](const ::testing::TestParamInfo<PristineCase>& info) { return info.param.Name; });

TEST_F(TabsFixture, AChangedPathOrPsdCanvasIsNotPristine) {
    // A document with a path is not pristine, and neither is one opened with the PSD flag set by
    // the last argument.
    OpenDocument(100, 100, {}, "C:\\a.orml");
    EXPECT_FALSE(View->IsPristineBlankCanvas(*View->Document()));
    OpenDocument(100, 100, {}, std::nullopt, true);
    EXPECT_FALSE(View->IsPristineBlankCanvas(*View->Document()));
    OpenDocument(100, 100, {});
    View->AddLayer();
    // Undo returns to the saved revision, so the canvas counts as untouched even though the
    // history has an entry.
    View->Undo();  // back at the saved state: unchanged again
    EXPECT_TRUE(View->IsPristineBlankCanvas(*View->Document()));
    View->Redo();
    EXPECT_FALSE(View->IsPristineBlankCanvas(*View->Document()));
}

// ---- Adding images ----

struct PlacementCase {
    const char* Name;
    int CanvasWidth, CanvasHeight, ImageWidth, ImageHeight;
    bool Psd;
    // The rectangle the new layer's transform is expected to cover, in canvas units.
    Rect Box;
};

class AddImagesTable : public TabsFixture, public ::testing::WithParamInterface<PlacementCase> {};

TEST_P(AddImagesTable, PlacesTheImageByTheRule) {
    const PlacementCase& c = GetParam();
    // The existing 4 by 4 layer keeps the canvas from being pristine, so the canvas keeps its size
    // and the image is placed on it.
    OpenDocument(c.CanvasWidth, c.CanvasHeight, {PixelLayer("Existing", 4, 4)}, std::nullopt, c.Psd);
    std::vector<NamedImage> images;
    images.push_back({PixelBuffer::Allocate(c.ImageWidth, c.ImageHeight), "Image"});
    ASSERT_TRUE(View->AddImages(std::move(images)));
    // The imported image becomes the active layer.
    const LayerTransform& t = View->ActiveLayer()->Transform;
    EXPECT_EQ(View->ActiveLayer()->Name, "Image");
    EXPECT_NEAR(t.Origin.X, c.Box.X, 1e-9);
    EXPECT_NEAR(t.Origin.Y, c.Box.Y, 1e-9);
    EXPECT_NEAR(t.Size.Width, c.Box.Width, 1e-9);
    EXPECT_NEAR(t.Size.Height, c.Box.Height, 1e-9);
    EXPECT_EQ(UndoName(), "Import Images");
}

// LargerScaledByAThird: width 1600/4000 = 0.4 and height 1000/3000 = 1/3; the smaller factor gives
// 1333.33 by 1000, centred at x 133.33. PsdTabWithinNinetyPercent fits into 1440 by 900, so the
// factor is 0.3, giving 1200 by 900 at (200, 50). Unscaled offsets come out whole: 49.5 becomes 50
// and 51.5 becomes 52. Scaled offsets stay fractional, like 37.5. PsdNeverEnlarged keeps 10 by 10
// at (1000-10)/2 = 495.
INSTANTIATE_TEST_SUITE_P(
    Cases, AddImagesTable,
    ::testing::Values(
        PlacementCase{
            "LargerScaledByAThird", 1600, 1000, 4000, 3000, false, {(1600 - 4000.0 / 3) / 2, 0, 4000.0 / 3, 1000}},
        PlacementCase{"PsdTabWithinNinetyPercent", 1600, 1000, 4000, 3000, true, {200, 50, 1200, 900}},
        PlacementCase{"SmallerCentredHalvesToEven", 200, 200, 101, 101, false, {50, 50, 101, 101}},
        PlacementCase{"SmallerCentredOddOffset", 203, 200, 100, 100, false, {52, 50, 100, 100}},
        PlacementCase{"WiderOnlyScaled", 100, 100, 200, 50, false, {0, 37.5, 100, 25}},
        PlacementCase{"PsdNeverEnlarged", 1000, 1000, 10, 10, true, {495, 495, 10, 10}}),
    [](const ::testing::TestParamInfo<PlacementCase>& info) { return info.param.Name; });

TEST_F(TabsFixture, ImagesIntoAPristineCanvasTakeItsSizeAndStackInOneStep) {
    OpenDocument(1600, 1000, {});
    // The viewport is given a size so the fit after the import can be compared.
    View->Resize(800, 600, 1);
    std::vector<NamedImage> images;
    images.push_back({PixelBuffer::Allocate(300, 200), "First"});
    images.push_back({PixelBuffer::Allocate(100, 100), "Second"});
    // The empty untouched canvas takes the first image's 300 by 200 size, and both images stack in
    // order with the last one chosen.
    ASSERT_TRUE(View->AddImages(std::move(images)));
    const CanvasDocument& d = *View->Document();
    EXPECT_EQ(d.Width, 300);
    EXPECT_EQ(d.Height, 200);
    ASSERT_EQ(d.Layers.Count(), 2);
    EXPECT_EQ(d.Layers[0]->Name, "First");
    EXPECT_EQ(d.Layers[1]->Name, "Second");
    EXPECT_EQ(View->Primary(), d.Layers[1]->Id);
    // Resizing the canvas and adding both layers form a single undo step, and undoing it brings
    // back the 1600-wide canvas.
    EXPECT_EQ(View->History().UndoEntries().size(), 1u);
    EXPECT_TRUE(View->Viewport().FollowsFit);
    EXPECT_EQ(View->Viewport(), View->Viewport().Fit(d.Size()));
    View->Undo();
    EXPECT_EQ(View->Document()->Width, 1600);
}

TEST_F(TabsFixture, RefusedOrFailingImportsReleaseEveryImage) {
    auto twoImages = [] {
        std::vector<NamedImage> images;
        images.push_back({PixelBuffer::Allocate(30, 30), "One"});
        images.push_back({PixelBuffer::Allocate(30, 30), "Two"});
        return images;
    };
    const int32_t live = PixelBuffer::LiveCount();
    // The fixture starts with no document, so the import is refused and both buffers are released.
    EXPECT_FALSE(View->AddImages(twoImages()));  // no document
    EXPECT_EQ(PixelBuffer::LiveCount(), live);
    OpenTabs(1);
    const ViewState before = ViewState::Of(*View);
    Hold(InteractionKind::Stroke);
    EXPECT_FALSE(View->AddImages(twoImages()));
    Release();
    EXPECT_EQ(ViewState::Of(*View), before);
    std::vector<NamedImage> badName = twoImages();
    // A name of only spaces throws ArgumentError, and the view is unchanged even though the first
    // image is valid.
    badName[1].Name = "  ";
    EXPECT_THROW(View->AddImages(std::move(badName)), ArgumentError);
    EXPECT_EQ(ViewState::Of(*View), before);
    // An empty list is refused.
    EXPECT_FALSE(View->AddImages({}));
}

// ---- Copying layers between tabs, placing layers ----

TEST_F(TabsFixture, CopyLayersToTabCopiesTheChosenLayersAsOneStepThere) {
    const std::vector<Guid> first =
        OpenDocument(30, 20, {PixelLayer("A", 30, 20), PixelLayer("B", 30, 20)}, "C:\\one.orml");
    OpenTabs(1);
    View->SwitchTo(0);
    // Clicking with the full id list chooses A and B, as the existing note says.
    View->ClickLayer(first[0], true, false, first);  // A and B chosen
    const CanvasDocumentPtr source = View->Document();
    // The target must be another existing tab: the active index 0 and the out-of-range index 5 are
    // refused.
    EXPECT_FALSE(View->CopyLayersToTab(first[0], 0));  // the active tab itself
    EXPECT_FALSE(View->CopyLayersToTab(first[0], 5));
    // The copy switches to tab 1, which ends with its own layer plus the two copies, 3 in all, and
    // both copies chosen.
    ASSERT_TRUE(View->CopyLayersToTab(first[0], 1));
    EXPECT_EQ(View->ActiveTab(), 1);
    EXPECT_EQ(View->Document()->Layers.Count(), 3);
    EXPECT_EQ(View->Chosen().Count(), 2u);
    EXPECT_EQ(View->History().UndoEntries().size(), 1u);
    EXPECT_EQ(UndoName(), "Duplicate Layer");
    // Undo in the target removes both copies together, leaving its one layer, while the source
    // keeps its document object and has no step.
    View->Undo();
    EXPECT_EQ(View->Document()->Layers.Count(), 1);
    View->SwitchTo(0);
    EXPECT_EQ(View->Document(), source);
    EXPECT_FALSE(View->CanUndo());
}

TEST_F(TabsFixture, CopyingLayersAcrossTabsWaitsForAnOpenInteraction) {
    const std::vector<Guid> ids = OpenTabs(2);
    const ViewState before = ViewState::Of(*View);
    // While a transform drag is held, both kinds of cross-tab copy are refused and the view is
    // left exactly as before.
    Hold(InteractionKind::TransformDrag);
    EXPECT_FALSE(View->CopyLayersToTab(ids[1], 0));
    EXPECT_FALSE(View->CopyLayersToNewTab(ids[1]));
    Release();
    EXPECT_EQ(View->ActiveTab(), 1);
    EXPECT_EQ(View->Tabs().size(), 2u);
    EXPECT_EQ(ViewState::Of(*View), before);
    View->SwitchTo(0);
    // Tab 0 received nothing, so it has no undo step.
    EXPECT_FALSE(View->CanUndo());
}

TEST_F(TabsFixture, CopyLayersToNewTabUndoesToAnEmptyCanvasOfTheSameSize) {
    const std::vector<Guid> ids = OpenDocument(70, 50, {PixelLayer("A", 70, 50)});
    const PixelBufferPtr image = Layer(ids[0])->Image;
    ASSERT_TRUE(View->CopyLayersToNewTab(ids[0]));
    EXPECT_EQ(View->ActiveTab(), 1);
    // The new tab has no path or name, so it is titled "Untitled".
    EXPECT_EQ(View->Title(), "Untitled");
    EXPECT_EQ(View->Document()->Layers.Count(), 1);
    EXPECT_EQ(View->Document()->Layers[0]->Image, image);  // shared, not copied
    // Undo in the new tab leaves an empty canvas at the source's 70 by 50 size.
    View->Undo();
    EXPECT_EQ(View->Document()->Width, 70);
    EXPECT_EQ(View->Document()->Height, 50);
    EXPECT_TRUE(View->Document()->Layers.IsEmpty());
}

TEST_F(TabsFixture, PlaceLayersCopiesOrMovesWithinTheDocument) {
    const std::vector<Guid> ids =
        OpenDocument(30, 20, {PixelLayer("A", 30, 20), PixelLayer("B", 30, 20), PixelLayer("C", 30, 20)});
    // Moving C below A puts C at index 0, the bottom, as one "Arrange Layers" step.
    View->PlaceLayers(ids[2], ids[0], LayerDrop::Below, false);
    EXPECT_EQ(View->Document()->Layers[0]->Id, ids[2]);
    EXPECT_EQ(UndoName(), "Arrange Layers");
    EXPECT_EQ(View->Primary(), ids[2]);  // the chosen layers stay
    const size_t steps = View->History().UndoEntries().size();
    // Placing C where it already is records no new step.
    View->PlaceLayers(ids[2], ids[0], LayerDrop::Below, false);  // already there
    EXPECT_EQ(View->History().UndoEntries().size(), steps);
    // With the last argument true, B is copied above itself, giving four layers, and the copy "B
    // copy" becomes the chosen layer.
    View->PlaceLayers(ids[1], ids[1], LayerDrop::Above, true);
    EXPECT_EQ(View->Document()->Layers.Count(), 4);
    EXPECT_EQ(UndoName(), "Duplicate Layer");
    EXPECT_EQ(Layer(*View->Primary())->Name, "B copy");
}

TEST_F(TabsFixture, SetSelectionOfAnInactiveTabTouchesOnlyThatTab) {
    OpenTabs(2);
    const auto selection = std::make_shared<const DocumentSelection>(DocumentSelection::Rectangle({1, 1, 5, 5}));
    // Tab 0 is inactive, because OpenTabs leaves tab 1 active.
    DocumentTab& other = *View->Tabs()[0];
    // Setting the inactive tab's selection leaves the shown tab's selection empty; switching to
    // tab 0 later reveals it there.
    View->SetSelection(other, selection);
    EXPECT_FALSE(View->Selection());
    View->SetSelection(*View->Tabs()[1], selection);
    EXPECT_EQ(View->Selection(), selection);
    View->SwitchTo(0);
    EXPECT_EQ(View->Selection(), selection);
    // IndexOfReference finds a tab by address and answers -1 for a null reference.
    EXPECT_EQ(DocumentTabs::IndexOfReference(View->Tabs(), &other), 0);
    EXPECT_EQ(DocumentTabs::IndexOfReference(View->Tabs(), nullptr), -1);
}

}  // namespace
}  // namespace ormolite::shell::testing
