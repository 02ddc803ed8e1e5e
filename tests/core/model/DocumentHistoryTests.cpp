#include "core/model/DocumentHistory.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/model/Localizer.h"
#include "tests/TestSupport.h"

namespace ormolite {
namespace {

using testing::LiveBufferCheck;

const Guid kDocumentId = Guid::NewGuid();
const Guid kLayerId = Guid::NewGuid();

// A document of one layer "A" holding `image` (and `mask` as its mask's coverage).
CanvasDocumentPtr ImageDoc(PixelBufferPtr image, PixelBufferPtr mask = nullptr, bool visible = true) {
    ImageLayer layer;
    layer.Id = kLayerId;
    layer.Name = "A";
    layer.Transform = LayerTransform{{0, 0}, {8, 8}};
    layer.Image = std::move(image);
    layer.IsVisible = visible;
    if (mask) layer.Mask = LayerMask{std::move(mask), true, std::nullopt, true};
    CanvasDocument doc;
    doc.Id = kDocumentId;
    doc.Width = doc.Height = 8;
    doc.Layers = EquatableList<ImageLayerPtr>{std::make_shared<const ImageLayer>(std::move(layer))};
    return std::make_shared<const CanvasDocument>(std::move(doc));
}

CanvasDocumentPtr EmptyDoc() {
    CanvasDocument doc;
    doc.Id = kDocumentId;
    doc.Width = doc.Height = 8;
    return std::make_shared<const CanvasDocument>(std::move(doc));
}

// An 8 x 8 buffer: 32 x 8 = 256 bytes. Its one reference belongs to whoever keeps the document.
// A new buffer whose one reference the test hands to a history.
PixelBufferPtr NewBuffer() { return PixelBuffer::Allocate(8, 8).Detach(); }
constexpr int64_t kBufferBytes = 256;

// The owner's side of the bargain, as the canvas view keeps it.
struct Owner {
    DocumentHistory history;
    CanvasDocumentPtr current;

    Owner(int32_t maxEntries, int64_t maxBytes, bool releases, CanvasDocumentPtr start)
        : history(maxEntries, maxBytes, releases), current(std::move(start)) {}

    void Edit(HistoryName name, CanvasDocumentPtr next) {
        history.Begin(std::move(name), current, kLayerId);
        current = std::move(next);
        history.End(current, kLayerId);
    }
    bool Undo() {
        auto snapshot = history.Undo();
        if (snapshot) current = snapshot->Document;
        return snapshot.has_value();
    }
    bool Redo() {
        auto snapshot = history.Redo();
        if (snapshot) current = snapshot->Document;
        return snapshot.has_value();
    }
    void Close() { history.Clear(current); }
};

class LanguageScope {
public:
    explicit LanguageScope(Language language) { Localizer::SetCurrent(language); }
    ~LanguageScope() { Localizer::SetCurrent(Language::English); }
};

TEST(DocumentHistory, BracketsNestAndOnlyTheOutermostRecords) {
    LiveBufferCheck live;
    Owner owner(100, 1 << 28, true, ImageDoc(NewBuffer()));
    DocumentHistory& h = owner.history;
    h.End(owner.current, std::nullopt);  // without Begin: ignored
    EXPECT_EQ(h.Depth(), 0);

    CanvasDocumentPtr start = owner.current;
    h.Begin("First", start, kLayerId);
    h.Begin("Inner", ImageDoc(nullptr), std::nullopt);  // name and document ignored
    EXPECT_EQ(h.Depth(), 2);
    owner.current = ImageDoc(NewBuffer());
    h.End(owner.current, std::nullopt);
    EXPECT_TRUE(h.UndoEntries().empty());
    EXPECT_FALSE(h.CanUndo());
    EXPECT_EQ(h.Undo(), std::nullopt);  // a step is open
    h.End(owner.current, std::nullopt);
    ASSERT_EQ(h.UndoEntries().size(), 1u);
    EXPECT_EQ(h.UndoName(), "First");
    EXPECT_EQ(h.UndoEntries()[0].Before.Document, start);
    EXPECT_EQ(h.UndoEntries()[0].Before.ActiveLayerId, kLayerId);
    EXPECT_EQ(h.UndoEntries()[0].After.ActiveLayerId, std::nullopt);
    EXPECT_EQ(h.UndoEntries()[0].After.Revision, h.Revision());
    EXPECT_EQ(h.Depth(), 0);
    EXPECT_FALSE(h.Pending());

    // While a later step is open, Undo and Redo give none but the names still show.
    h.Begin("Second", owner.current, std::nullopt);
    EXPECT_EQ(h.Undo(), std::nullopt);
    EXPECT_EQ(h.Redo(), std::nullopt);
    EXPECT_EQ(h.UndoName(), "First");
    h.End(owner.current, std::nullopt);
    owner.Close();
}

TEST(DocumentHistory, UnchangedDocumentsRecordNothingAndKeepRedo) {
    LiveBufferCheck live;
    PixelBufferPtr image = NewBuffer();
    Owner owner(100, 1 << 28, true, ImageDoc(image));
    owner.Edit("Hide", ImageDoc(image, nullptr, false));
    ASSERT_TRUE(owner.Undo());
    ASSERT_TRUE(owner.history.CanRedo());
    const Guid revision = owner.history.Revision();

    owner.Edit("Same object", owner.current);
    owner.Edit("Equal value", ImageDoc(image));  // another object, equal layers
    EXPECT_TRUE(owner.history.UndoEntries().empty());
    EXPECT_EQ(owner.history.RedoName(), "Hide");
    EXPECT_EQ(owner.history.Revision(), revision);
    // An absent document on both sides is no change either; from absent to a document is one.
    DocumentHistory none(100, 1 << 28, false);
    none.Begin("x", nullptr, std::nullopt);
    none.End(nullptr, std::nullopt);
    EXPECT_FALSE(none.CanUndo());
    none.Begin("x", nullptr, std::nullopt);
    none.End(owner.current, std::nullopt);
    EXPECT_TRUE(none.CanUndo());
    owner.Close();
}

TEST(DocumentHistory, UndoRedoAndTheSavedState) {
    LiveBufferCheck live;
    Owner owner(100, 1 << 28, true, ImageDoc(NewBuffer()));
    CanvasDocumentPtr first = owner.current;
    DocumentHistory& h = owner.history;
    EXPECT_FALSE(h.IsModified());
    owner.Edit("One", ImageDoc(NewBuffer()));
    CanvasDocumentPtr second = owner.current;
    EXPECT_TRUE(h.IsModified());
    h.MarkSaved();
    owner.Edit("Two", ImageDoc(NewBuffer()));
    EXPECT_TRUE(h.IsModified());

    EXPECT_EQ(h.UndoName(), "Two");
    EXPECT_EQ(h.RedoName(), "");
    ASSERT_TRUE(owner.Undo());
    EXPECT_EQ(owner.current, second);
    EXPECT_FALSE(h.IsModified());  // back at the saved state
    EXPECT_EQ(h.UndoName(), "One");
    EXPECT_EQ(h.RedoName(), "Two");
    ASSERT_TRUE(owner.Undo());
    EXPECT_EQ(owner.current, first);
    EXPECT_TRUE(h.IsModified());
    EXPECT_FALSE(owner.Undo());
    ASSERT_TRUE(owner.Redo());
    EXPECT_FALSE(h.IsModified());
    EXPECT_EQ(owner.current, second);
    ASSERT_TRUE(owner.Redo());
    EXPECT_FALSE(owner.Redo());
    EXPECT_EQ(h.RedoEntries().size(), 0u);

    h.Reset();
    EXPECT_FALSE(h.IsModified());
    EXPECT_FALSE(h.CanUndo());
    owner.Edit("Three", ImageDoc(NewBuffer()));
    // Reset released nothing: the buffers of the steps it forgot are still the owner's to release.
    owner.Close();
    EXPECT_FALSE(h.IsModified());
    for (const CanvasDocumentPtr& doc : {first, second}) EXPECT_EQ(doc->Layers[0]->Image->ReferenceCount(), 1);
    first->Layers[0]->Image->Release();
    second->Layers[0]->Image->Release();
}

// A save made while a step is open (a batch of calls): the history reads saved only where the document
// is the one written. Written last, the step's result is saved; written at the start, the state before
// the step is; written in the middle of the step, no state is, also when the step is taken back.
TEST(DocumentHistory, ASaveInsideAnOpenStepIsSavedOnlyWhereTheDocumentIsTheOneWritten) {
    enum class Written { Start, Middle, Last };
    struct Case {
        const char* name;
        Written written;
        bool takenBack;  // the owner puts the starting document back before End
        bool modified, modifiedAfterUndo, modifiedAfterRedo;
    };
    const Case cases[] = {
        {"changed then saved", Written::Last, false, false, true, false},
        {"saved then changed", Written::Start, false, true, false, true},
        {"saved in the middle, changed after", Written::Middle, false, true, true, true},
        {"saved in the middle, taken back", Written::Middle, true, true, true, true},
        {"saved at the start, taken back", Written::Start, true, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LiveBufferCheck live;
        Owner owner(100, 1 << 28, true, ImageDoc(NewBuffer()));
        DocumentHistory& h = owner.history;
        owner.Edit("Before", ImageDoc(NewBuffer()));  // a step to undo when this one records nothing
        const CanvasDocumentPtr start = owner.current;
        h.Begin("Batch", owner.current, kLayerId);
        if (c.written == Written::Start) h.MarkSaved(owner.current);
        const CanvasDocumentPtr middle = ImageDoc(NewBuffer());
        owner.current = middle;
        if (c.written == Written::Middle) h.MarkSaved(owner.current);
        EXPECT_EQ(h.IsModified(), c.written != Written::Start);  // inside the step too
        owner.current = c.takenBack ? start : ImageDoc(NewBuffer());
        if (c.written == Written::Last) h.MarkSaved(owner.current);
        h.End(owner.current, kLayerId);
        DocumentHistory(1, 1, true).Clear(middle);  // an in-between document no step holds
        EXPECT_EQ(h.IsModified(), c.modified);
        ASSERT_TRUE(owner.Undo());
        EXPECT_EQ(h.IsModified(), c.modifiedAfterUndo);
        ASSERT_TRUE(owner.Redo());
        EXPECT_EQ(h.IsModified(), c.modifiedAfterRedo);
        owner.Close();
    }
}

TEST(DocumentHistory, ANewStepForgetsTheRedoStepsAndReleasesWhatOnlyTheyHeld) {
    LiveBufferCheck live;
    PixelBufferPtr b0 = NewBuffer(), b1 = NewBuffer(), b2 = NewBuffer(), b3 = NewBuffer();
    Owner owner(100, 1 << 28, true, ImageDoc(b0));
    owner.Edit("One", ImageDoc(b1));
    owner.Edit("Two", ImageDoc(b2));
    ASSERT_TRUE(owner.Undo());  // current holds b1; "Two" (b1 -> b2) waits for redo
    owner.Edit("Three", ImageDoc(b3));
    EXPECT_TRUE(owner.history.RedoEntries().empty());
    EXPECT_TRUE(b2->IsReleased());   // held only by the dropped redo step
    EXPECT_FALSE(b1->IsReleased());  // the kept step "Three" begins with it
    EXPECT_FALSE(b0->IsReleased());
    owner.Close();
    for (const auto& b : {b0, b1, b3}) EXPECT_TRUE(b->IsReleased());
}

TEST(DocumentHistory, TrimsToTheStepLimitOldestFirst) {
    LiveBufferCheck live;
    std::vector<PixelBufferPtr> buffers{NewBuffer()};
    Owner owner(100, int64_t(1) << 40, true, ImageDoc(buffers[0]));
    for (int i = 1; i <= 101; ++i) {
        buffers.push_back(NewBuffer());
        owner.Edit(HistoryName("Step " + std::to_string(i)), ImageDoc(buffers.back()));
    }
    ASSERT_EQ(owner.history.UndoEntries().size(), 100u);
    EXPECT_EQ(owner.history.UndoEntries().front().Name, HistoryName("Step 2"));
    EXPECT_TRUE(buffers[0]->IsReleased());  // only the dropped first step held it
    EXPECT_FALSE(buffers[1]->IsReleased());
    owner.Close();
}

TEST(DocumentHistory, TrimsToTheByteLimitDroppingTheFarthestRedoStepWhenNothingIsLeftToUndo) {
    LiveBufferCheck live;
    PixelBufferPtr b1 = NewBuffer(), b2 = NewBuffer();
    Owner owner(100, kBufferBytes, true, EmptyDoc());
    owner.Edit("One", ImageDoc(b1));
    owner.Edit("Two", ImageDoc(b2));
    EXPECT_EQ(owner.history.RetainedBytes(owner.current.get()), kBufferBytes);  // b1
    ASSERT_TRUE(owner.Undo());
    EXPECT_EQ(owner.history.RetainedBytes(owner.current.get()), kBufferBytes);  // b2
    // Back at the empty document the steps alone hold b1 and b2, over the limit: with nothing left to
    // undo, the redo step farthest from the current state goes.
    ASSERT_TRUE(owner.Undo());
    ASSERT_EQ(owner.history.RedoEntries().size(), 1u);
    EXPECT_EQ(owner.history.RedoName(), "One");
    EXPECT_TRUE(b2->IsReleased());
    EXPECT_FALSE(b1->IsReleased());
    owner.Close();
}

TEST(DocumentHistory, LimitsOfZero) {
    LiveBufferCheck live;
    {
        // A negative step limit is 0: every recorded step is trimmed away at once.
        PixelBufferPtr b0 = NewBuffer();
        Owner owner(-5, 1 << 28, true, ImageDoc(b0));
        EXPECT_EQ(owner.history.MaxEntries(), 0);
        owner.Edit("One", ImageDoc(NewBuffer()));
        EXPECT_FALSE(owner.history.CanUndo());
        EXPECT_TRUE(owner.history.IsModified());
        EXPECT_TRUE(b0->IsReleased());
        owner.Close();
    }
    {
        // A byte limit of 0 keeps the steps whose buffers the current document also uses.
        PixelBufferPtr image = NewBuffer();
        Owner owner(100, -1, true, ImageDoc(image));
        EXPECT_EQ(owner.history.MaxBytes(), 0);
        owner.Edit("Hide", ImageDoc(image, nullptr, false));
        owner.Edit("Show", ImageDoc(image, nullptr, true));
        EXPECT_EQ(owner.history.UndoEntries().size(), 2u);
        owner.Edit("Paint", ImageDoc(NewBuffer()));
        EXPECT_TRUE(owner.history.UndoEntries().empty());
        EXPECT_TRUE(image->IsReleased());
        owner.Close();
    }
}

// A buffer reachable from many snapshots, and one document that holds a buffer twice (as an image and
// as a mask), are each released exactly once; a second release would fail or unbalance the counters.
TEST(DocumentHistory, SharedBuffersAreReleasedOnce) {
    LiveBufferCheck live;
    PixelBufferPtr shared = NewBuffer();
    Owner owner(2, 1 << 28, true, ImageDoc(shared, shared));
    owner.Edit("Hide", ImageDoc(shared, shared, false));
    owner.Edit("Mask", ImageDoc(shared, NewBuffer(), false));
    owner.Edit("Show", ImageDoc(shared, owner.current->Layers[0]->Mask->Coverage, true));  // trims "Hide"
    EXPECT_EQ(owner.history.UndoEntries().size(), 2u);
    EXPECT_EQ(shared->ReferenceCount(), 1);
    ASSERT_TRUE(owner.Undo());
    ASSERT_TRUE(owner.Undo());  // back to the image used twice
    owner.Close();
    EXPECT_TRUE(shared->IsReleased());
}

TEST(DocumentHistory, ClearReleasesTheOpenStepAndTheGivenDocument) {
    LiveBufferCheck live;
    PixelBufferPtr before = NewBuffer(), during = NewBuffer();
    Owner owner(100, 1 << 28, true, ImageDoc(NewBuffer()));
    owner.Edit("One", ImageDoc(before));
    owner.history.Begin("Stroke", owner.current, std::nullopt);
    owner.current = ImageDoc(during);
    owner.history.MarkSaved();
    owner.Edit("x", owner.current);  // nested: records nothing
    owner.Close();
    EXPECT_TRUE(before->IsReleased());
    EXPECT_TRUE(during->IsReleased());
    EXPECT_EQ(owner.history.Depth(), 0);
    EXPECT_FALSE(owner.history.IsModified());
    EXPECT_FALSE(owner.history.CanUndo() || owner.history.CanRedo());
}

TEST(DocumentHistory, AHistoryThatDoesNotOwnBuffersNeverReleases) {
    LiveBufferCheck live;
    PixelBufferSet refs;
    std::vector<PixelBufferPtr> buffers;
    for (int i = 0; i < 4; ++i) buffers.push_back(refs.Add(PixelBuffer::Allocate(8, 8)));
    Owner owner(1, kBufferBytes, false, ImageDoc(buffers[0]));
    owner.Edit("One", ImageDoc(buffers[1]));
    owner.Edit("Two", ImageDoc(buffers[2]));  // trims "One"
    ASSERT_TRUE(owner.Undo());
    owner.Edit("Three", ImageDoc(buffers[3]));  // drops the redo step
    owner.Close();
    for (const PixelBufferPtr& b : buffers) EXPECT_EQ(b->ReferenceCount(), 1);
}

TEST(HistoryName, ShowsKeysInTheCurrentLanguageWithoutMnemonics) {
    auto curves = HistoryName(TextKey::HistoryAdjustmentLayer, {HistoryArgument(TextKey::AdjustCurves)});
    auto undoOpen = HistoryName(TextKey::CommandUndoNamed, {HistoryArgument(TextKey::CommandOpen)});
    auto counted = HistoryName(TextKey::LayerNameNumbered, {HistoryArgument(int64_t(3))});
    struct Case {
        HistoryName name;
        const char* english;
        const char* korean;
    } cases[] = {
        {HistoryName(), "", ""},
        {HistoryName("  &Literal…"), "  &Literal…", "  &Literal…"},  // shown exactly as written
        {TextKey::HistoryRenameLayer, "Rename Layer", "레이어 이름 바꾸기"},
        {TextKey::CommandSaveAs, "Save As", "다른 이름으로 저장"},
        {HistoryName(TextKey::CommandOpen, HistoryArguments()), "Open", "열기"},
        {curves, "New Curves Layer", "새 곡선 레이어"},
        {undoOpen, "Undo Open", "열기 실행 취소"},
        {counted, "Layer 3", "레이어 3"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.name.DisplayText(), c.english);
        LanguageScope korean(Language::Korean);
        EXPECT_EQ(c.name.DisplayText(), c.korean);
    }
    // A step recorded in one language reads in the language current when it is shown.
    DocumentHistory h(100, 0, false);
    {
        LanguageScope korean(Language::Korean);
        h.Begin(curves, EmptyDoc(), std::nullopt);
        h.End(EmptyDoc(), std::nullopt);  // equal value: nothing recorded
        h.Begin(curves, EmptyDoc(), std::nullopt);
        h.End(std::make_shared<const CanvasDocument>(EmptyDoc()->WithWidth(9)), std::nullopt);
        EXPECT_EQ(h.UndoName(), "새 곡선 레이어");
    }
    EXPECT_EQ(h.UndoName(), "New Curves Layer");
}

TEST(HistoryName, EqualityComparesArgumentListsByIdentity) {
    auto list = std::make_shared<const std::vector<HistoryArgument>>(std::vector<HistoryArgument>{TextKey::AdjustCurves});
    HistoryName a(TextKey::HistoryAdjustmentLayer, list), b(TextKey::HistoryAdjustmentLayer, list);
    HistoryName c(TextKey::HistoryAdjustmentLayer, {HistoryArgument(TextKey::AdjustCurves)});
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.Hash(), b.Hash());
    EXPECT_NE(a, c);  // equal contents, another list
    EXPECT_EQ(HistoryName(TextKey::HistoryEdit), HistoryName(TextKey::HistoryEdit));
    EXPECT_NE(HistoryName(TextKey::HistoryEdit), HistoryName(TextKey::HistoryMoveLayer));
    EXPECT_NE(HistoryName("Edit"), HistoryName(TextKey::HistoryEdit));
    EXPECT_EQ(HistoryName("Edit"), HistoryName(std::string("Edit")));
    EXPECT_NE(HistoryName("Edit"), HistoryName("edit"));  // ordinal
    EXPECT_EQ(HistoryName(), HistoryName());
    EXPECT_EQ(HistoryName("x").Hash(), HistoryName("x").Hash());
}

TEST(HistorySnapshot, ValueEqualityAndPrintedForm) {
    Guid revision = Guid::NewGuid();
    HistorySnapshot a{EmptyDoc(), kLayerId, revision}, b{EmptyDoc(), kLayerId, revision};
    EXPECT_EQ(a, b);  // documents by value
    EXPECT_EQ(a.Hash(), b.Hash());
    EXPECT_NE(a, b.WithActiveLayerId(std::nullopt));
    EXPECT_NE(a, b.WithRevision(Guid::NewGuid()));
    EXPECT_NE(a, b.WithDocument(nullptr));
    EXPECT_EQ(HistorySnapshot{}.WithRevision(revision).ToString(),
              "HistorySnapshot { Document = , ActiveLayerId = , Revision = " + revision.ToString() + " }");
    DocumentHistory::Entry entry{HistoryName("Paint"), a, b};
    EXPECT_EQ(entry, (DocumentHistory::Entry{HistoryName("Paint"), b, a}));
    EXPECT_TRUE(entry.ToString().starts_with("Entry { Name = Paint, Before = HistorySnapshot { Document = CanvasDocument {"));
}

}  // namespace
}  // namespace ormolite
