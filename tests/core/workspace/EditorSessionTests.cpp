/*
 * Tests for EditorSession covering how it hands out document ids, how it resolves document and
 * layer references, how it records each edit as one undo step, and how it releases pixel buffers,
 * ending with tool calls sent through McpServer. Small builders make 2 x 2 documents with layers
 * listed bottom first. Painted gives a layer a fresh buffer, so the buffer checks can tell which
 * buffers are still live. Most tests share one BasicEditorServices and a session built with true;
 * the buffer tests show that this flag decides whether its histories release buffers.
 */
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "core/workspace/BasicEditorServices.h"
#include "core/workspace/EditorSession.h"
#include "core/automation/McpServer.h"
#include "core/automation/McpTools.h"
#include "core/automation/ToolVocabulary.h"
#include "core/project/JsonReader.h"
#include "tests/TestSupport.h"
#include "tests/core/automation/ToolTestSupport.h"

namespace ormolite {
namespace {

using testing::Filled;
using testing::LiveBufferCheck;

using testing::RefusalOf;

// Wraps one 2 x 2 layer as a shared const layer; when no image is given, the layer has no pixels.
ImageLayerPtr PixelLayer(std::string name, PixelBufferPtr image = nullptr) {
    ImageLayer layer;
    layer.Name = std::move(name);
    layer.Transform.Size = {2, 2};
    layer.Image = std::move(image);
    return std::make_shared<const ImageLayer>(std::move(layer));
}

// A 2 x 2 document of the named layers, bottom first, each without pixels.
CanvasDocumentPtr DocumentOf(std::vector<std::string> names) {
    std::vector<ImageLayerPtr> layers;
    for (std::string& name : names) layers.push_back(PixelLayer(std::move(name)));
    CanvasDocument document;
    document.Width = 2;
    document.Height = 2;
    // Width and height match the layers' 2 x 2 size, so the buffers made by Painted fit the
    // canvas.
    document.Layers = EquatableList<ImageLayerPtr>(std::move(layers));
    return std::make_shared<const CanvasDocument>(std::move(document));
}

// The document with its layer `index` holding a new 2 x 2 buffer of one grey level; the buffer's one
// reference goes with the document.
CanvasDocumentPtr Painted(const CanvasDocumentPtr& document, int32_t index, uint8_t level) {
    // Copying the const layer keeps its id and name while only the image is replaced; the document
    // passed in is left as it was.
    ImageLayer layer = *document->Layers[index];
    // Detach takes the reference out of the temporary returned by Filled, so that temporary ending
    // at this line does not drop the buffer.
    layer.Image = Filled(2, 2, level, level, level, 255).Detach();
    return std::make_shared<const CanvasDocument>(document->Replacing(std::move(layer)));
}

// Lists ids in table order, and the id test shows this is slot order: a new document fills the
// place of the last one closed.
std::vector<std::string> IdsOf(const EditorSession& session) {
    std::vector<std::string> ids;
    for (const EditorSession::OpenPtr& open : session.Documents()) ids.push_back(open->Id);
    return ids;
}

// Members are declared in this order because the session is built on the services object, which
// must exist first.
class EditorSessionTest : public ::testing::Test {
protected:
    BasicEditorServices services_;
    EditorSession session_{services_, true};
};

TEST_F(EditorSessionTest, IdsAreNeverReusedAndClosedPlacesAreFilledLastClosedFirst) {
    // Each added document becomes current, so after three adds doc3 is current.
    for (int i = 0; i < 3; ++i) session_.Add(DocumentOf({}), "", std::nullopt);
    EXPECT_EQ(IdsOf(session_), (std::vector<std::string>{"doc1", "doc2", "doc3"}));
    EXPECT_EQ(session_.CurrentId(), "doc3");

    session_.Close(*session_.Get("doc2"));
    EXPECT_EQ(session_.CurrentId(), "doc3");  // closing another document keeps the current one
    // doc4 takes the freed second place rather than going to the end, and the id counter never
    // goes back to 2.
    session_.Add(DocumentOf({}), "", std::nullopt);
    EXPECT_EQ(IdsOf(session_), (std::vector<std::string>{"doc1", "doc4", "doc3"}));

    session_.Close(*session_.Get("doc1"));
    session_.Close(*session_.Get("doc3"));
    EXPECT_EQ(session_.CurrentId(), "doc4");  // the current one was closed: the last of the table
    // The places freed by doc1 and then doc3 are refilled in reverse: doc5 takes doc3's place at
    // the end, doc6 takes doc1's at the front, and each new document becomes current.
    EXPECT_EQ(session_.Add(DocumentOf({}), "", std::nullopt)->Id, "doc5");
    EXPECT_EQ(session_.Add(DocumentOf({}), "", std::nullopt)->Id, "doc6");
    EXPECT_EQ(IdsOf(session_), (std::vector<std::string>{"doc6", "doc4", "doc5"}));
    EXPECT_EQ(session_.Current()->Id, "doc6");

    for (const EditorSession::OpenPtr& open : session_.Documents()) session_.Close(*open);
    EXPECT_EQ(session_.CurrentId(), std::nullopt);
    EXPECT_EQ(session_.Current(), nullptr);
    // Even with every document closed, the counter continues from 6, so the next id is doc7.
    EXPECT_EQ(session_.Add(DocumentOf({}), "", std::nullopt)->Id, "doc7");

    // A current id that names nothing open gives no current document.
    session_.SetCurrentId("doc2");
    EXPECT_EQ(session_.Current(), nullptr);
}

TEST_F(EditorSessionTest, AddingMakesTheTopmostLayerActive) {
    auto bare = session_.Add(DocumentOf({}), "Bare", std::nullopt);
    EXPECT_EQ(bare->ActiveLayer, std::nullopt);
    auto layered = session_.Add(DocumentOf({"Bottom", "Top"}), "Layered", "/tmp/a.png");
    // Layers[1] is Top, the last of the two, because layers are listed bottom first.
    EXPECT_EQ(layered->ActiveLayer, layered->Document->Layers[1]->Id);
    EXPECT_EQ(layered->Path, "/tmp/a.png");
    EXPECT_EQ(layered->Title, "Layered");
    EXPECT_EQ(layered->Feather, 0);
    EXPECT_EQ(layered->Selection, nullptr);
    EXPECT_FALSE(layered->History->CanUndo());  // adding is no step
    // The history limits are 100 entries and 268435456 bytes, which is 256 * 1024 * 1024.
    EXPECT_EQ(layered->History->MaxEntries(), 100);
    EXPECT_EQ(layered->History->MaxBytes(), 268435456);
    EXPECT_TRUE(layered->History->ReleasesBuffers());
}

TEST_F(EditorSessionTest, GetFindsByExactIdThenByTitleIgnoringCase) {
    // With nothing open, a blank reference is refused with advice; a named reference lists the
    // open ids, here none, so nothing follows the colon.
    EXPECT_EQ(RefusalOf([&] { session_.Get(std::nullopt); }),
              "No document is open. Call new_document or open_document first.");
    EXPECT_EQ(RefusalOf([&] { session_.Get("doc1"); }), "No open document is called 'doc1'. Open ones: .");

    session_.Add(DocumentOf({}), "Poster", std::nullopt);           // doc1
    session_.Add(DocumentOf({}), "Doc1", std::nullopt);             // doc2
    session_.Add(DocumentOf({}), "\xC3\x89T\xC3\x89", std::nullopt);  // doc3 "ÉTÉ"
    session_.Add(DocumentOf({}), "poster", std::nullopt);           // doc4
    // Makes doc3 current so that blank references can be told apart from doc4, the last one added.
    session_.SetCurrentId("doc3");
    struct Case {
        std::optional<std::string> reference;
        const char* id;
    };
    // The cases show the resolution order: a blank reference means the current document, an exact
    // id comes next, and otherwise the first title in table order that matches ignoring case,
    // including non-ASCII letters.
    const Case cases[] = {
        {std::nullopt, "doc3"},     {"", "doc3"},       {" \t\xE3\x80\x80", "doc3"},  // blank: the current one
        {"doc1", "doc1"},           {"DOC1", "doc2"},   // ids are case-sensitive; DOC1 is a title
        {"POSTER", "doc1"},         {"poster", "doc1"},  // the first title in table order
        {"\xC3\xA9t\xC3\xA9", "doc3"},                   // "été"
    };
    for (const Case& c : cases) EXPECT_EQ(session_.Get(c.reference)->Id, c.id) << c.reference.value_or("(none)");
    // DOC4 is not an id, because ids are case-sensitive, and it is no title either, so it is
    // refused; the list names every open id in table order.
    EXPECT_EQ(RefusalOf([&] { session_.Get("DOC4"); }),
              "No open document is called 'DOC4'. Open ones: doc1, doc2, doc3, doc4.");
    // Once doc2 is closed, DOC1 matches no title, and the refusal's list no longer shows doc2.
    session_.Close(*session_.Get("doc2"));
    EXPECT_EQ(RefusalOf([&] { session_.Get("DOC1"); }),
              "No open document is called 'DOC1'. Open ones: doc1, doc3, doc4.");
}

TEST(EditorSessionLayerTest, LayersByIdThenExactNameThenNameIgnoringCase) {
    // Bottom to top: Title, title, Other, and a layer named like the first layer's id.
    CanvasDocumentPtr base = DocumentOf({"Title", "title", "Other"});
    // The bottom layer's id, used below in several spellings.
    const Guid firstId = base->Layers[0]->Id;
    std::vector<ImageLayerPtr> layers(base->Layers.begin(), base->Layers.end());
    // The fourth layer is named with a fresh GUID string that no layer has as its id, to show that
    // an id-like reference falls back to names.
    layers.push_back(PixelLayer(Guid::NewGuid().ToString()));
    CanvasDocument document = base->WithLayers(EquatableList<ImageLayerPtr>(layers));
    // The id's text with every hyphen removed, a spelling that Layer also accepts.
    const std::string hex = [&] {
        std::string text = firstId.ToString();
        std::erase(text, '-');
        return text;
    }();

    struct Case {
        std::string reference;
        int32_t index;
    };
    // The cases show the order: first the id in any accepted spelling, then an exact name, then a
    // name ignoring case, where the highest matching layer wins.
    const Case cases[] = {
        {"title", 1},  // exact name wins over a higher name that differs in case
        {"Title", 0},
        {"TITLE", 1},  // ignoring case: the higher of the two
        {"other", 2},
        {firstId.ToString(), 0},
        {firstId.ToStorageString(), 0},
        {"{" + firstId.ToString() + "}", 0},
        {"(" + firstId.ToString() + ")", 0},
        {hex, 0},
        {layers[3]->Name, 3},  // reads as a GUID but is no layer's id: found by name
    };
    for (const Case& c : cases)
        EXPECT_EQ(EditorSession::Layer(document, c.reference), document.Layers[c.index]) << c.reference;

    // A missing, empty or all-space reference is refused as absent rather than searched for.
    for (std::optional<std::string_view> blank : {std::optional<std::string_view>(), std::optional<std::string_view>(""),
                                                  std::optional<std::string_view>("  ")})
        EXPECT_EQ(RefusalOf([&] { EditorSession::Layer(document, blank); }),
                  "'layer' is required: a layer id or name from get_document.");
    // A name must match as a whole: Titles does not match Title as a prefix.
    EXPECT_EQ(RefusalOf([&] { EditorSession::Layer(document, "Titles"); }),
              "No layer 'Titles'. Call get_document to see the layers and their ids.");
}

TEST_F(EditorSessionTest, EachEditIsOneNamedStepAndUnchangedEditsLeaveNone) {
    LiveBufferCheck buffers;
    auto open = session_.Add(DocumentOf({"A", "B"}), "", std::nullopt);
    const CanvasDocumentPtr start = open->Document;

    // This is the first real change: the result differs from start, so one step named Fill is
    // recorded.
    session_.Edit(*open, "Fill", [](const CanvasDocumentPtr& d) { return Painted(d, 0, 10); });
    const CanvasDocumentPtr filled = open->Document;
    EXPECT_NE(filled, start);
    // Changed nothing: a null answer, the same document, or an equal copy.
    session_.Edit(*open, "Nothing", [](const CanvasDocumentPtr&) { return CanvasDocumentPtr(); });
    session_.Edit(*open, "Same", [](const CanvasDocumentPtr& d) { return d; });
    session_.Edit(*open, "Copy", [](const CanvasDocumentPtr& d) { return std::make_shared<const CanvasDocument>(*d); });
    // Of the four edits only Fill counted, so Edit compares documents by value and not only by
    // pointer.
    ASSERT_EQ(open->History->UndoEntries().size(), 1u);
    EXPECT_EQ(open->History->UndoName(), "Fill");

    // Edits inside an edit fold into it: one step, under the outer name.
    session_.Edit(*open, "Batch", [&](const CanvasDocumentPtr&) {
        // The inner edit paints layer 1 and updates open->Document at once; the outer function
        // then paints layer 0 from that updated document, not from its argument, so both changes
        // land in the Batch step.
        session_.Edit(*open, "Inner", [](const CanvasDocumentPtr& inner) { return Painted(inner, 1, 20); });
        return Painted(open->Document, 0, 40);
    });
    ASSERT_EQ(open->History->UndoEntries().size(), 2u);
    EXPECT_EQ(open->History->UndoName(), "Batch");
    // Batch's Before is the document as it stood after Fill, so the inner edit left no entry of
    // its own.
    EXPECT_EQ(*open->History->UndoEntries().back().Before.Document, *filled);

    // Undo returns the snapshot but does not set the open document, so the test copies the
    // document and the active layer back itself.
    std::optional<HistorySnapshot> undone = open->History->Undo();
    ASSERT_TRUE(undone);
    EXPECT_EQ(*undone->Document, *filled);
    EXPECT_EQ(open->History->RedoName(), "Batch");
    EXPECT_EQ(open->History->UndoName(), "Fill");
    open->Document = undone->Document;
    open->ActiveLayer = undone->ActiveLayerId;

    // A new step drops what could be redone.
    session_.Edit(*open, "Rename", [](const CanvasDocumentPtr& d) {
        // Renaming layer 1 to C after the undo records a new step, and this drops the Batch entry
        // that could have been redone.
        return std::make_shared<const CanvasDocument>(d->Replacing(d->Layers[1]->WithName("C")));
    });
    EXPECT_FALSE(open->History->CanRedo());
    EXPECT_EQ(open->History->UndoName(), "Rename");
    // Closing here lets the session drop this document and its history before the test ends.
    session_.Close(*open);
}

TEST_F(EditorSessionTest, AFailedEditChangesNothingAndPassesItsFailureOn) {
    LiveBufferCheck buffers;
    auto open = session_.Add(DocumentOf({"A", "B"}), "", std::nullopt);
    const CanvasDocumentPtr start = open->Document;
    const std::optional<Guid> active = open->ActiveLayer;
    EXPECT_EQ(RefusalOf([&] {
                  // The edit function changes the active layer before it throws; the checks below
                  // show that Edit restores it.
                  session_.Edit(*open, "Fill", [&](const CanvasDocumentPtr& d) -> CanvasDocumentPtr {
                      open->ActiveLayer = d->Layers[0]->Id;
                      throw ToolException("'colour' is not a colour.");
                  });
              }),
              "'colour' is not a colour.");
    // The document, active layer and history are all as they were before the failed edit, and
    // RefusalOf receives the ToolException's message unchanged.
    EXPECT_EQ(open->Document, start);
    EXPECT_EQ(open->ActiveLayer, active);
    EXPECT_FALSE(open->History->CanUndo());
    EXPECT_EQ(open->History->Depth(), 0);  // the step was closed: the next edit records normally

    // A failure of an inner edit inside a step that is already open leaves the outer step usable.
    open->History->Begin("Batch", open->Document, open->ActiveLayer);
    session_.Edit(*open, "Fill", [](const CanvasDocumentPtr& d) { return Painted(d, 0, 10); });
    // The failing inner edit lets InvalidOperationError escape from Edit, yet the step opened by
    // Begin stays open and End still closes it.
    EXPECT_THROW(session_.Edit(*open, "Fill", [](const CanvasDocumentPtr&) -> CanvasDocumentPtr {
        throw InvalidOperationError("boom");
    }),
                 InvalidOperationError);
    open->History->End(open->Document, open->ActiveLayer);
    // A single entry named Batch holds the Fill that succeeded; the failed edit added nothing.
    EXPECT_EQ(open->History->UndoName(), "Batch");
    EXPECT_EQ(open->History->UndoEntries().size(), 1u);
    session_.Dispose();
}

TEST_F(EditorSessionTest, AnEditThatRemovesTheActiveLayerMovesItToTheTopmost) {
    auto open = session_.Add(DocumentOf({"A", "B", "C"}), "", std::nullopt);
    const Guid a = open->Document->Layers[0]->Id, b = open->Document->Layers[1]->Id;
    open->ActiveLayer = b;
    // Builds an edit that keeps every layer except the one with the given id.
    auto without = [](Guid id) {
        return [id](const CanvasDocumentPtr& d) {
            std::vector<ImageLayerPtr> kept;
            for (const ImageLayerPtr& layer : d->Layers)
                if (layer->Id != id) kept.push_back(layer);
            return std::make_shared<const CanvasDocument>(d->WithLayers(EquatableList<ImageLayerPtr>(kept)));
        };
    };
    session_.Edit(*open, "Delete", without(a));  // another layer: the active one stays
    EXPECT_EQ(open->ActiveLayer, b);
    // Deleting the active layer B leaves only C, because A is already gone, so C, now the topmost,
    // becomes active.
    session_.Edit(*open, "Delete", without(b));
    const Guid c = open->Document->Layers[0]->Id;
    EXPECT_EQ(open->ActiveLayer, c);
    // The recorded step holds the new active layer in After and the old one in Before, so undoing
    // it makes B active again.
    EXPECT_EQ(open->History->UndoEntries().back().After.ActiveLayerId, c);
    EXPECT_EQ(open->History->UndoEntries().back().Before.ActiveLayerId, b);
    // With no layers left there is no active layer.
    session_.Edit(*open, "Delete", without(c));
    EXPECT_EQ(open->ActiveLayer, std::nullopt);
}

TEST(EditorSessionBuffersTest, AnOwningSessionReleasesEveryBufferItWasGiven) {
    LiveBufferCheck buffers;
    BasicEditorServices services;
    {
        EditorSession session(services, true);
        CanvasDocumentPtr document = DocumentOf({"A"});
        ImageLayer layer = *document->Layers[0];
        // The first document starts with a buffer of its own, so the initial buffer is covered as
        // well.
        layer.Image = Filled(2, 2, 1, 1, 1, 255).Detach();
        auto first = session.Add(std::make_shared<const CanvasDocument>(document->Replacing(layer)), "", std::nullopt);
        auto second = session.Add(DocumentOf({"B"}), "", std::nullopt);
        // Four Fill steps on the first document, with levels 2 to 5, each replacing the layer's
        // buffer.
        for (uint8_t level = 2; level < 6; ++level)
            session.Edit(*first, "Fill", [&](const CanvasDocumentPtr& d) { return Painted(d, 0, level); });
        session.Edit(*second, "Fill", [](const CanvasDocumentPtr& d) { return Painted(d, 0, 9); });
        // Undone steps are released too when a new step drops them.
        first->Document = first->History->Undo()->Document;
        first->Document = first->History->Undo()->Document;
        session.Edit(*first, "Fill", [](const CanvasDocumentPtr& d) { return Painted(d, 0, 7); });

        session.Close(*first);  // the current one is closed with its history; the other goes with the session
        // second was added last, so it was current all along and stays current once first is
        // closed.
        EXPECT_EQ(session.CurrentId(), "doc2");
        // Closing released even the buffer that first's document still shows, while second's
        // buffer stays live until the session ends at the brace below.
        EXPECT_TRUE(first->Document->Layers[0]->Image->IsReleased());
        EXPECT_FALSE(second->Document->Layers[0]->Image->IsReleased());
    }
}

TEST(EditorSessionBuffersTest, ASessionThatDoesNotOwnItsBuffersReleasesNothing) {
    LiveBufferCheck buffers;
    BasicEditorServices services;
    PixelBufferRef held;
    {
        // With false, the session's histories do not release buffers, as ReleasesBuffers confirms
        // below.
        EditorSession session(services, false);
        auto open = session.Add(DocumentOf({"A"}), "", std::nullopt);
        session.Edit(*open, "Fill", [](const CanvasDocumentPtr& d) { return Painted(d, 0, 3); });
        EXPECT_FALSE(open->History->ReleasesBuffers());
        held = PixelBufferRef::Adopt(open->Document->Layers[0]->Image);  // the window's tab would hold it
    }
    // The buffer outlives the session without being released, because this session releases none.
    EXPECT_FALSE(held->IsReleased());
}

// The road of a tool call: the server runs a tool, the tool finds its document through the tool set and
// changes it through the session, and the change is one named step of that document's history.
class SessionThroughServerTest : public ::testing::Test {
protected:
    // The tool set is built on the session with two test tools: open_blank adds a one-layer
    // document titled from its arguments, and fill paints layer 0 of the document that tools_.Doc
    // finds.
    SessionThroughServerTest()
        : tools_(session_,
                 {
                     ToolDefinition::Make("open_blank", "", "{}",
                                          [this](const ToolArguments& args) {
                                              auto open = session_.Add(DocumentOf({"Background"}),
                                                                       args.String("title").value_or(""), std::nullopt);
                                              return ToolResult::Text(open->Id);
                                          }),
                     ToolDefinition::Make("fill", "", ToolSchema::Build({ToolVocabulary::DocumentProperty()}),
                                          [this](const ToolArguments& args) {
                                              // Doc resolves the document argument through the
                                              // session, so its refusals reach the caller as error
                                              // answers.
                                              auto open = tools_.Doc(args);
                                              std::optional<int32_t> level = args.Int("level");
                                              session_.Edit(*open, "Fill", [&](const CanvasDocumentPtr& d) {
                                                  // Without a level the document comes back unchanged,
                                                  // which Edit records as no step.
                                                  if (!level) return d;
                                                  // A negative level is refused inside the edit, so
                                                  // nothing is recorded.
                                                  if (*level < 0) throw ToolException("'level' is 0 to 255.");
                                                  return Painted(d, 0, static_cast<uint8_t>(*level));
                                              });
                                              return ToolResult::Text("Filled " + open->Id + ".");
                                          }),
                 }),
          server_(tools_, "1.0.0", nullptr, [] { return std::string(); }) {}

    // The text of a tools/call answer, and whether it is marked as an error.
    std::pair<std::string, bool> Call(const std::string& name, const std::string& arguments) {
        // Wraps the tool name and the raw JSON arguments in a tools/call JSON-RPC request and
        // hands it to the server, which writes any log lines to log_.
        std::optional<std::string> answer = server_.Handle(
            R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":")" + name + R"(","arguments":)" +
                arguments + "}}",
            &log_);
        EXPECT_TRUE(answer);
        JsonValue value = JsonValue::Parse(answer.value_or("{}"));
        std::optional<JsonValue> result = value.Find("result");
        // An answer without a result is reported as an error with a fixed marker text.
        if (!result) return {"(no result)", true};
        // Reads the text of the first content item and the isError flag.
        return {std::string(result->Find("content")->Items()[0].Find("text")->GetString()), result->Find("isError")->GetBool()};
    }

    // Declared first so that it is destroyed last, after the server, the tools and the session.
    LiveBufferCheck buffers_;
    std::ostringstream log_;
    BasicEditorServices services_;
    // Declared before tools_ and server_, which are built on it, so these members must stay in
    // this order.
    EditorSession session_{services_, true};
    McpTools tools_;
    McpServer server_;
};

TEST_F(SessionThroughServerTest, ToolCallsChangeDocumentsOneStepAtATime) {
    using Answer = std::pair<std::string, bool>;
    // Before any document is open, fill is refused, and the refusal comes back as an error answer
    // rather than a protocol failure.
    EXPECT_EQ(Call("fill", R"({"level":5})"),
              Answer("No document is open. Call new_document or open_document first.", true));
    EXPECT_EQ(Call("open_blank", R"({"title":"Cover"})"), Answer("doc1", false));
    EXPECT_EQ(Call("open_blank", "{}"), Answer("doc2", false));

    // Without a document argument the current document is filled: doc2, the one added last.
    EXPECT_EQ(Call("fill", R"({"level":5})"), Answer("Filled doc2.", false));             // the current one
    EXPECT_EQ(Call("fill", R"({"document":"cover","level":6})"), Answer("Filled doc1.", false));  // by title
    EXPECT_EQ(Call("fill", R"({"document":"doc1","level":7})"), Answer("Filled doc1.", false));
    // Without a level the tool still reports success, but no step is added.
    EXPECT_EQ(Call("fill", R"({"document":"doc1"})"), Answer("Filled doc1.", false));  // changes nothing
    EXPECT_EQ(Call("fill", R"({"document":"doc1","level":-1})"), Answer("'level' is 0 to 255.", true));
    EXPECT_EQ(Call("fill", R"({"document":"doc9","level":1})"),
              Answer("No open document is called 'doc9'. Open ones: doc1, doc2.", true));

    auto doc1 = session_.Get("doc1");
    auto doc2 = session_.Get("doc2");
    // doc1 got levels 6 and 7, which makes two steps, and the no-level and refused calls added
    // none; doc2 got one step.
    EXPECT_EQ(doc1->History->UndoEntries().size(), 2u);
    EXPECT_EQ(doc2->History->UndoEntries().size(), 1u);
    EXPECT_EQ(doc1->History->UndoName(), "Fill");
    // The pixel at (1, 1) shows the last fill, level 7.
    EXPECT_EQ(testing::GetPixel(*doc1->Document->Layers[0]->Image, 1, 1), (Rgba{7, 7, 7, 255}));
    EXPECT_EQ(session_.CurrentId(), "doc2");  // finding a document does not make it current
    // None of the calls wrote anything to the log.
    EXPECT_EQ(log_.str(), "");
}

}  // namespace
}  // namespace ormolite
