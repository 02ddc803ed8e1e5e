// The batch tool: one "Batch" step per changed document, the answer's head line and call lines, and the
// rollback. A failing call of every kind (a refusal, an argument error, an unexpected failure, running
// out of memory) leaves every document, selection, active layer and the set of open documents exactly
// as before, every history closed and usable, and no pixel buffer behind. The buffers of the documents
// between calls go back as soon as nothing holds them, and never while a document shows them.
#include "core/automation/BatchTool.h"

#include <gtest/gtest.h>

#include <new>
#include <regex>
#include <unordered_set>

#include "core/workspace/BasicEditorServices.h"
#include "core/automation/McpServer.h"
#include "core/automation/McpTools.h"
#include "core/edit/LayerCommands.h"
#include "core/model/DocumentSelection.h"
#include "core/project/JsonValue.h"
#include "tests/TestSupport.h"
#include "tests/core/automation/ToolTestSupport.h"

namespace ormolite {
namespace {

using testing::RefusalOf;

class BatchToolTest : public ::testing::Test {
protected:
    BatchToolTest() {
        Call("new_document", R"({"width": 20, "height": 10, "name": "First"})");
        Call("new_document", R"({"width": 8, "height": 8, "name": "Second"})");
        // Tools that change the current document and then fail in each way a tool can.
        auto failing = [this](std::string name, std::function<void()> fail) {
            tools_.Add(ToolDefinition::Make(std::move(name), "Fails after an edit.", ToolSchema::Build({}),
                                            [this, fail](const ToolArguments&) -> ToolResult {
                                                EditorSession::Open& open = *session_.Current();
                                                session_.Edit(open, "Doomed", [](const CanvasDocumentPtr& d) {
                                                    ImageLayer layer;
                                                    layer.Name = "doomed";
                                                    layer.Image = PixelBuffer::Allocate(4, 4).Detach();
                                                    std::vector<ImageLayerPtr> layers = d->Layers.Vector();
                                                    layers.push_back(std::make_shared<const ImageLayer>(layer));
                                                    return std::make_shared<const CanvasDocument>(
                                                        d->WithLayers(EquatableList<ImageLayerPtr>(std::move(layers))));
                                                });
                                                fail();
                                                return ToolResult::Text("unreachable");
                                            }));
        };
        failing("fails_refusing", [] { throw ToolException("No, thank you."); });
        failing("fails_argument", [] { throw ArgumentError("A bad value."); });
        failing("fails_overflow", [] { throw OverflowError("Too many."); });
        failing("fails_memory", [] { throw std::bad_alloc(); });
        failing("fails_out_of_memory", [] { throw OutOfMemoryError(); });
        tools_.Add(ToolDefinition::Make("long_answer", "Answers 2000 characters.", ToolSchema::Build({}),
                                        [](const ToolArguments&) { return ToolResult::Text(std::string(2000, 'x')); }));
    }
    ~BatchToolTest() override { session_.Dispose(); }

    ToolResult Call(const std::string& name, const std::string& arguments) {
        JsonValue value = JsonValue::Parse(arguments);
        return tools_.Call(name, ToolArguments(&value));
    }
    std::string Batch(const std::string& calls, const std::string& more = "") {
        ToolResult result = Call("batch", "{\"calls\": " + calls + more + "}");
        return *result.Content.at(0).Text;
    }
    EditorSession::OpenPtr Doc(const std::string& id) { return session_.Get(id); }

    testing::LiveBufferCheck live_;
    BasicEditorServices services_;
    EditorSession session_{services_, true};
    McpTools tools_{session_};
};

TEST_F(BatchToolTest, SuccessfulCallsMakeOneStepThatOneUndoTakesBack) {
    const CanvasDocumentPtr first = Doc("doc1")->Document, second = Doc("doc2")->Document;
    const size_t entries = Doc("doc1")->History->UndoEntries().size();
    const std::string answer = Batch(R"([{"tool": "add_layer", "arguments": {"document": "doc1"}},
                                         {"tool": "add_layer", "arguments": {"document": "doc1", "name": "Two"}},
                                         {"tool": "get_document", "arguments": {"document": "doc2"}}])");
    EXPECT_TRUE(std::regex_search(answer, std::regex("^Ran 3 calls as one step\\.\n1\\. add_layer: Added empty layer "
                                                     "'Layer 1' [0-9a-f-]{36}\\.\r\n2\\. add_layer: Added")))
        << answer;
    EXPECT_TRUE(answer.find("\r\n3. get_document: {") != std::string::npos) << answer;
    EXPECT_EQ(Doc("doc1")->History->UndoEntries().size(), entries + 1);
    EXPECT_EQ(Doc("doc1")->History->UndoName(), "Batch");
    EXPECT_EQ(Doc("doc1")->Document->Layers.Count(), first->Layers.Count() + 2);
    EXPECT_EQ(Doc("doc2")->Document, second);  // read only: nothing recorded
    EXPECT_EQ(Doc("doc2")->History->UndoName(), "");
    EXPECT_FALSE(tools_.InBatch());
    Call("undo", R"({"document": "doc1"})");
    EXPECT_EQ(*Doc("doc1")->Document, *first);

    EXPECT_TRUE(Batch(R"([{"tool": "add_layer"}])").starts_with("Ran 1 call as one step.\n1. add_layer: "));
    EXPECT_TRUE(Batch(R"([{"tool": "list_documents"}])").starts_with("Ran 1 call as one step."));
    EXPECT_EQ(Doc("doc2")->History->UndoEntries().size(), 1u);
}

TEST_F(BatchToolTest, AFailingCallOfEveryKindLeavesEverythingAsItWas) {
    Doc("doc1")->Selection = std::make_shared<const DocumentSelection>(DocumentSelection::Rectangle({1, 1, 5, 5}));
    Doc("doc1")->Feather = 2;
    const struct {
        const char* Call;
        const char* Failure;  // the call's line; empty when the failure passes to the server
    } cases[] = {
        {R"({"tool": "update_layer", "arguments": {"layer": "nobody"}})",
         "call 3 (update_layer) failed: No layer 'nobody'. Call get_document to see the layers and their ids."},
        {R"({"tool": "fails_refusing"})", "call 3 (fails_refusing) failed: No, thank you."},
        {R"({"tool": "fails_argument"})", "call 3 (fails_argument) failed: ArgumentException: A bad value."},
        {R"({"tool": "no_such_tool"})", "call 3 (no_such_tool) failed: No tool 'no_such_tool'."},
        {R"({"tool": "undo"})", "call 3 (undo) failed: undo cannot be inside a batch."},
        {R"({"tool": "batch", "arguments": {"calls": [{"tool": "add_layer"}]}})",
         "call 3 (batch) failed: batch cannot be inside a batch."},
        {R"({"tool": 5})", "call 3 (?) failed: Each call is {\"tool\": name, \"arguments\": {\u2026}}."},
        {R"({"tool": "fails_overflow"})", ""},
        {R"({"tool": "fails_memory"})", ""},
    };
    for (const auto& c : cases) {
        std::vector<std::tuple<std::string, CanvasDocumentPtr, std::optional<Guid>, std::shared_ptr<const DocumentSelection>, double, size_t>> before;
        for (const EditorSession::OpenPtr& open : session_.Documents())
            before.emplace_back(open->Id, open->Document, open->ActiveLayer, open->Selection, open->Feather,
                                open->History->UndoEntries().size());
        const std::optional<std::string> current = session_.CurrentId();
        const std::string calls = std::string(R"([{"tool": "add_layer", "arguments": {"document": "doc1"}},
            {"tool": "new_document", "arguments": {"width": 4, "height": 4}},
            )") + c.Call + R"(, {"tool": "add_layer", "arguments": {"document": "doc2"}}])";
        if (*c.Failure) {
            const ToolResult result = Call("batch", "{\"calls\": " + calls + "}");
            EXPECT_TRUE(result.IsError) << c.Call;
            const std::string text = *result.Content.at(0).Text;
            EXPECT_TRUE(text.starts_with("The batch was undone: " + std::string(c.Failure) + ". Nothing it did was kept.\n"))
                << text;
            EXPECT_TRUE(text.find("\r\n3. ") != std::string::npos && text.find("\r\n4. ") == std::string::npos) << text;
            EXPECT_TRUE(text.find(": FAILED \u2014 ") != std::string::npos) << text;
        } else {
            EXPECT_ANY_THROW(Call("batch", "{\"calls\": " + calls + "}")) << c.Call;
        }
        // The same documents, each exactly as it was, its history closed with nothing added.
        ASSERT_EQ(session_.Documents().size(), before.size()) << c.Call;
        for (size_t i = 0; i < before.size(); ++i) {
            const EditorSession::Open& open = *session_.Documents()[i];
            EXPECT_EQ(open.Id, std::get<0>(before[i]));
            EXPECT_EQ(open.Document, std::get<1>(before[i])) << c.Call;
            EXPECT_EQ(open.ActiveLayer, std::get<2>(before[i]));
            EXPECT_EQ(open.Selection, std::get<3>(before[i]));
            EXPECT_EQ(open.Feather, std::get<4>(before[i]));
            EXPECT_EQ(open.History->Depth(), 0) << c.Call;
            EXPECT_EQ(open.History->UndoEntries().size(), std::get<5>(before[i])) << c.Call;
        }
        EXPECT_EQ(session_.CurrentId(), current);
        EXPECT_FALSE(tools_.InBatch());
    }
    // The histories still work: a plain edit records, undo takes it back.
    Call("add_layer", R"({"document": "doc1"})");
    EXPECT_EQ(Doc("doc1")->History->UndoName(), "New Layer");
    EXPECT_FALSE(Call("undo", R"({"document": "doc1"})").IsError);
}

// A failure no call answers for, raised after the failing call changed a starting document (the current
// one): the document goes back, and the buffer that call made goes too (the fixture finds none left).
TEST_F(BatchToolTest, AFailureNoCallAnswersForLeavesNoBufferOfAStartingDocument) {
    const CanvasDocumentPtr before = Doc("doc2")->Document;
    for (const char* tool : {"fails_overflow", "fails_memory"}) {
        EXPECT_ANY_THROW(Call("batch", std::string(R"({"calls": [{"tool": "add_layer"}, {"tool": ")") + tool + "\"}]}"))
            << tool;
        EXPECT_EQ(Doc("doc2")->Document, before) << tool;
    }
}

TEST_F(BatchToolTest, KeepGoingKeepsWhatWorked) {
    const std::string answer = Batch(R"([{"tool": "add_layer", "arguments": {"document": "doc1"}},
                                         {"tool": "fails_refusing"},
                                         {"tool": "add_layer", "arguments": {"document": "doc1", "name": "Third"}}])",
                                     R"(, "keep_going": true)");
    EXPECT_TRUE(answer.starts_with("Ran 3 calls as one step; 1 failed and the rest were kept.\n1. add_layer: ")) << answer;
    EXPECT_TRUE(answer.find("\r\n2. fails_refusing: FAILED \u2014 No, thank you.\r\n3. add_layer: ") != std::string::npos);
    // The failing call's own edit folded into the batch too (it was not inside an edit step that failed).
    EXPECT_EQ(Doc("doc1")->History->UndoName(), "Batch");
    EXPECT_EQ(Doc("doc2")->History->UndoName(), "Batch");
    EXPECT_TRUE(Doc("doc1")->Document->Layers.Count() >= 3);
}

TEST_F(BatchToolTest, AnswersRefusalsAndLongTexts) {
    EXPECT_EQ(RefusalOf([&] { Call("batch", R"({"calls": []})"); }),
              "'calls' is a list of {\"tool\": \u2026, \"arguments\": {\u2026}}.");
    EXPECT_EQ(RefusalOf([&] { Call("batch", R"({"calls": {"tool": "add_layer"}})"); }),
              "'calls' is a list of {\"tool\": \u2026, \"arguments\": {\u2026}}.");
    EXPECT_EQ(RefusalOf([&] { Call("batch", "{}"); }), "'calls' is a list of {\"tool\": \u2026, \"arguments\": {\u2026}}.");
    // Entered while another batch runs (as a tool handler would): refused.
    tools_.SetInBatch(true);
    EXPECT_EQ(RefusalOf([&] { Call("batch", R"({"calls": [{"tool": "add_layer"}]})"); }),
              "A batch cannot contain another batch.");
    tools_.SetInBatch(false);

    const std::string answer = Batch(R"([{"tool": "long_answer"}])");
    EXPECT_EQ(answer, "Ran 1 call as one step.\n1. long_answer: " + std::string(1500, 'x') + "\u2026");

    // Renders come back as pictures after the text.
    const ToolResult rendered = Call("batch", R"({"calls": [{"tool": "render"}, {"tool": "add_layer"}, {"tool": "render"}]})");
    ASSERT_EQ(rendered.Content.size(), 3u);
    EXPECT_EQ(rendered.Content[1].Type, "image");
    EXPECT_EQ(rendered.Content[2].Type, "image");
}

// One answer carries at most 64 MiB of pictures: a call whose pictures would go past that fails (and so
// undoes the batch, unless it keeps going) and its pictures stay out of the answer. Every batch begins by
// adding a layer, which an undone batch takes away again.
TEST_F(BatchToolTest, AnAnswerHoldsABoundedAmountOfPictures) {
    const auto picture = std::make_shared<const std::vector<uint8_t>>(size_t(20) << 20);  // shared, not copied
    tools_.Add(ToolDefinition::Make("pictures", "Answers 'count' pictures of 20 MiB.", ToolSchema::Build({}),
                                    [picture](const ToolArguments& arguments) {
                                        ToolResult result = ToolResult::Text("pictures");
                                        for (int32_t i = 0; i < arguments.Int("count").value_or(1); ++i)
                                            result.Content.push_back(ToolContent::Png(picture));
                                        return result;
                                    }));
    struct Case {
        std::vector<int> Counts;
        bool KeepGoing;
        bool IsError;
        size_t Pictures;
        std::string FailedCalls;  // the numbers of the calls that failed (the layer is call 1)
    };
    const Case cases[] = {
        {{1, 1, 1}, false, false, 3, ""},     // 60 MiB
        {{1, 1, 1, 1}, false, true, 3, "5"},  // the fourth would make 80
        {{4}, false, true, 0, "2"},
        {{2, 2, 1}, true, false, 3, "3"},  // the second is left out, the third still fits
    };
    const std::regex failedCall("(\\d+)\\. pictures: FAILED \u2014 The batch's answer cannot hold this call's pictures: "
                                "one answer holds at most 64 MiB of pictures\\.");
    for (const Case& c : cases) {
        const EditorSession::OpenPtr open = Doc("doc2");
        const CanvasDocumentPtr before = open->Document;
        const size_t entries = open->History->UndoEntries().size();
        std::string calls = R"([{"tool": "add_layer"})";
        for (int count : c.Counts)
            calls += R"(,{"tool": "pictures", "arguments": {"count": )" + std::to_string(count) + "}}";
        const ToolResult result =
            Call("batch", "{\"calls\": " + calls + "]" + (c.KeepGoing ? R"(, "keep_going": true)" : "") + "}");
        const std::string text = *result.Content.at(0).Text;
        SCOPED_TRACE(text);
        EXPECT_EQ(result.IsError, c.IsError);
        EXPECT_EQ(result.Content.size(), 1 + c.Pictures);
        std::string failed;
        for (auto match = std::sregex_iterator(text.begin(), text.end(), failedCall); match != std::sregex_iterator(); ++match)
            failed += (*match)[1].str();
        EXPECT_EQ(failed, c.FailedCalls);
        const bool undone = c.IsError;
        EXPECT_EQ(open->Document == before, undone);
        EXPECT_EQ(open->History->UndoEntries().size(), entries + (undone ? 0 : 1));
        if (undone) {
            EXPECT_TRUE(text.starts_with("The batch was undone: call " + c.FailedCalls + " (pictures) failed: "));
        }
    }
}

// A save inside a batch: the document reads saved only when it is the one its file holds, after the batch
// and after undo and redo, and a batch taken back gives the document back its path. The document was
// saved to "own.orml" with an ellipse and a star; each batch deletes the ellipse and saves, to that file
// or to another, then fails, edits after the save, or ends on it.
TEST_F(BatchToolTest, ASaveInsideABatchIsSavedOnlyWhereTheFileHoldsTheDocument) {
    const testing::WorkingFolder work("ormolite-batch-");
    const std::filesystem::path folder = work.Path();
    const std::string own = (folder / "own.orml").generic_string(), other = (folder / "other.orml").generic_string();
    struct Case {
        const char* name;
        bool toOwn;        // the save writes the document's own file
        const char* then;  // the call after the save, if any
        const char* path;  // the document's path after the batch: "own" or "other"
        bool unsaved, unsavedAfterUndo, unsavedAfterRedo;
    };
    const char* failing = R"(,{"tool": "apply_filter", "arguments": {"layer": "Background", "filter": "no_such"}})";
    const char* editing = R"(,{"tool": "add_shape", "arguments": {"kind": "rectangle", "x": 1, "y": 1, "width": 2, "height": 2}})";
    const Case cases[] = {
        {"fails, saved elsewhere", false, failing, "own", false, true, false},
        {"fails, saved over its own file", true, failing, "own", true, true, true},
        {"edits after the save", false, editing, "other", true, true, true},
        {"ends on the save", false, "", "other", false, true, false},
        {"ends on the save to its own file", true, "", "own", false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Call("new_document", R"({"width": 8, "height": 8})");
        EditorSession::OpenPtr open = session_.Current();
        Call("add_shape", R"({"kind": "ellipse", "x": 1, "y": 1, "width": 4, "height": 4})");
        Call("add_shape", R"({"kind": "star", "x": 1, "y": 1, "width": 4, "height": 4})");
        ASSERT_FALSE(Call("save_document", "{\"path\": \"" + own + "\"}").IsError);
        ASSERT_FALSE(open->History->IsModified());

        const std::string target = c.toOwn ? own : other;
        Batch(R"([{"tool": "delete_layers", "arguments": {"layers": ["Ellipse"]}},
                  {"tool": "save_document", "arguments": {"path": ")" + target + "\"}}" + c.then + "]");
        EXPECT_EQ(open->Path, std::string(c.path) == "own" ? own : other);
        EXPECT_EQ(open->History->IsModified(), c.unsaved);
        ASSERT_FALSE(Call("undo", "{}").IsError);
        EXPECT_EQ(open->History->IsModified(), c.unsavedAfterUndo);
        ASSERT_FALSE(Call("redo", "{}").IsError);
        EXPECT_EQ(open->History->IsModified(), c.unsavedAfterRedo);
        Call("close_document", "{}");
    }
}

// A batch taken back cannot take back the files its calls wrote: its head line names them, each file once
// (however many spellings the calls wrote it through) in the order first written, after "Nothing it did
// was kept.", and they are still there; a batch that wrote nothing keeps the head line word for word.
TEST_F(BatchToolTest, ATakenBackBatchNamesTheFilesItWrote) {
    const testing::WorkingFolder work("ormolite-batch-");
    const std::string own = (work.Path() / "own.orml").generic_string(),
                      picture = (work.Path() / "picture.png").generic_string();
    const std::string save = R"({"tool": "save_document", "arguments": {"path": ")" + own + "\"}}";
    const std::string exported = R"({"tool": "export_image", "arguments": {"path": ")" + picture + "\"}}";
    struct Case {
        const char* name;
        std::string first, second;
        std::string after;  // what follows "Nothing it did was kept." in the head line
        int failing = 3;    // the number of the call that fails
    };
    std::vector<Case> cases{
        {"nothing written", R"({"tool": "add_layer"})", R"({"tool": "list_documents"})", ""},
        {"a save", R"({"tool": "add_layer"})", save, " The file it wrote stays written: " + own + "."},
        {"one file twice", save, save, " The file it wrote stays written: " + own + "."},
        {"one file through two spellings", save,
         R"({"tool": "save_document", "arguments": {"path": ")" + (work.Path() / "." / "own.orml").generic_string() + "\"}}",
         " The file it wrote stays written: " + own + "."},
        {"a save and an export", save, exported,
         " The files it wrote stay written: " + own + ", " + picture + "."},
    };
    // A folder put in the place of another between two writes: what the first wrote is in the folder
    // renamed away, and both paths open what the second wrote.
    tools_.Add(ToolDefinition::Make("replaces_folder", "Renames the folder R away and makes a new R.", ToolSchema::Build({}),
                                    [&work](const ToolArguments&) {
                                        std::filesystem::rename(work.Path() / "R", work.Path() / "R-old");
                                        std::filesystem::create_directory(work.Path() / "R");
                                        return ToolResult::Text("Replaced.");
                                    }));
    const std::string inR = (work.Path() / "R" / "x.png").generic_string();
    cases.push_back({"one file after its folder was replaced",
                     R"({"tool": "export_image", "arguments": {"path": ")" + inR + R"("}}, {"tool": "replaces_folder"})",
                     R"({"tool": "export_image", "arguments": {"path": ")" + (work.Path() / "R" / "." / "x.png").generic_string() + "\"}}",
                     " The file it wrote stays written: " + inR + ".", 4});
    if (std::filesystem::path::preferred_separator != '\\') {
        std::filesystem::create_directory_symlink(work.Path(), work.Path() / "linked");
        cases.push_back({"one file through a folder link", save,
                         R"({"tool": "save_document", "arguments": {"path": ")" + (work.Path() / "linked" / "own.orml").generic_string() + "\"}}",
                         " The file it wrote stays written: " + own + "."});
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CanvasDocumentPtr before = Doc("doc2")->Document;
        const ToolResult result = Call("batch", "{\"calls\": [" + c.first + ", " + c.second +
                                                    R"(, {"tool": "get_document", "arguments": {"document": "nowhere"}}]})");
        EXPECT_TRUE(result.IsError);
        const std::string text = *result.Content.at(0).Text;
        const std::string failure = "call " + std::to_string(c.failing) +
                                    " (get_document) failed: No open document is called 'nowhere'. Open ones: doc1, doc2.";
        EXPECT_EQ(text.substr(0, text.find('\n')), "The batch was undone: " + failure + ". Nothing it did was kept." + c.after);
        EXPECT_EQ(Doc("doc2")->Document, before);
        if (!c.after.empty()) {
            EXPECT_FALSE(Doc("doc2")->History->IsModified());  // it has no file of its own
        }
        for (const std::string& path : {own, picture})
            EXPECT_EQ(std::filesystem::exists(path), c.after.find(path) != std::string::npos) << path;
        for (const std::string& path : {own, picture}) std::filesystem::remove(path);
        for (const char* folder : {"R", "R-old"}) std::filesystem::remove_all(work.Path() / folder);
    }
}

// A failure no call answers for goes on to the server, which answers it as the tool's failure: its own
// words first, then that the batch was undone and the files it wrote. doc2 saved over doc1's file, then
// the batch ran out of memory: the documents are back, doc1 reads unsaved (its file holds doc2), and the
// answer says why.
TEST_F(BatchToolTest, AFailureNoCallAnswersForSaysTheBatchWasUndoneAndNamesItsFiles) {
    const testing::WorkingFolder work("ormolite-batch-");
    const std::string file = (work.Path() / "a.orml").generic_string();
    Call("save_document", R"({"document": "doc1", "path": ")" + file + "\"}");
    ASSERT_FALSE(Doc("doc1")->History->IsModified());
    McpServer server(tools_, std::nullopt, nullptr, [] { return std::string(); });
    const auto answer = [&](const std::string& calls) {
        const JsonValue arguments = JsonValue::Parse("{\"calls\": " + calls + "}");
        const ToolResult result = server.Call("batch", ToolArguments(&arguments), nullptr);
        EXPECT_TRUE(result.IsError);
        return *result.Content.at(0).Text;
    };
    const CanvasDocumentPtr first = Doc("doc1")->Document, second = Doc("doc2")->Document;
    EXPECT_EQ(answer(R"([{"tool": "save_document", "arguments": {"document": "doc2", "path": ")" + file +
                     R"("}}, {"tool": "add_layer", "arguments": {"document": "doc2"}}, {"tool": "fails_out_of_memory"}])"),
              "OutOfMemoryException: Insufficient memory to continue the execution of the program. The batch was "
              "undone: nothing it did was kept. The file it wrote stays written: " + file + ".");
    EXPECT_EQ(Doc("doc1")->Document, first);
    EXPECT_EQ(Doc("doc2")->Document, second);
    EXPECT_TRUE(Doc("doc1")->History->IsModified());
    EXPECT_FALSE(Doc("doc2")->History->IsModified());  // it has no file of its own
    // Words that end without a full stop get one; a batch that wrote nothing names no file.
    EXPECT_EQ(answer(R"([{"tool": "add_layer"}, {"tool": "fails_memory"}])"),
              "OutOfMemoryException: std::bad_alloc. The batch was undone: nothing it did was kept.");
    EXPECT_EQ(answer(R"([{"tool": "fails_overflow"}])"),
              "OverflowException: Too many. The batch was undone: nothing it did was kept.");
}

TEST_F(BatchToolTest, BeforeIsARecord) {
    const EditorSession::OpenPtr open = Doc("doc1");
    const BatchTool::Before a{open, open->Document, open->ActiveLayer, nullptr, 1.5};
    EXPECT_EQ(a, (BatchTool::Before{open, open->Document, open->ActiveLayer, nullptr, 1.5}));
    EXPECT_NE(a, (BatchTool::Before{open, open->Document, open->ActiveLayer, nullptr, 2}));
    EXPECT_NE(a, (BatchTool::Before{Doc("doc2"), open->Document, open->ActiveLayer, nullptr, 1.5}));
    EXPECT_TRUE(a.ToString().starts_with("Before { Open = doc1, Document = ")) << a.ToString();
    EXPECT_TRUE(a.ToString().ends_with(", Active = " + open->ActiveLayer->ToString() + ", Selection = , Feather = 1.5 }"))
        << a.ToString();
}

// A session of its own, with a tool that opens a copy of the current document sharing its layers (no
// tool of the set does): the copy's history gets references of its own, as Add takes over what it is
// handed.
struct SharingSession {
    BasicEditorServices services;
    EditorSession session{services, true};
    McpTools tools{session};

    SharingSession() {
        tools.Add(ToolDefinition::Make(
            "copy_document", "Opens a copy of the current document that shares its layers.", ToolSchema::Build({}),
            [this](const ToolArguments&) {
                const CanvasDocumentPtr shown = session.Current()->Document;
                PixelBufferSet references;
                std::unordered_set<const PixelBuffer*> seen;
                for (const PixelBufferPtr& buffer : DocumentHistory::BuffersOf(shown.get()))
                    if (seen.insert(buffer.get()).second) references.Retain(buffer);
                const EditorSession::OpenPtr copy =
                    session.Add(std::make_shared<const CanvasDocument>(*shown), "Copy", std::nullopt);
                references.Detach();  // the copy's history owns them now
                return ToolResult::Text("Copied as " + copy->Id + ".");
            }));
    }
    SharingSession(const SharingSession&) = delete;
    SharingSession& operator=(const SharingSession&) = delete;

    ToolResult Call(const std::string& name, const std::string& arguments) {
        const JsonValue value = JsonValue::Parse(arguments);
        return tools.Call(name, ToolArguments(&value));
    }
    // The distinct buffers the open documents show and their histories keep.
    std::vector<PixelBufferPtr> Held() const {
        std::vector<PixelBufferPtr> held;
        std::unordered_set<const PixelBuffer*> seen;
        auto hold = [&](const CanvasDocumentPtr& document) {
            for (const PixelBufferPtr& buffer : DocumentHistory::BuffersOf(document.get()))
                if (seen.insert(buffer.get()).second) held.push_back(buffer);
        };
        for (const EditorSession::OpenPtr& open : session.Documents()) {
            hold(open->Document);
            if (open->History->Pending()) hold(open->History->Pending()->Document);
            for (const auto* entries : {&open->History->UndoEntries(), &open->History->RedoEntries()}) {
                for (const DocumentHistory::Entry& entry : *entries) {
                    hold(entry.Before.Document);
                    hold(entry.After.Document);
                }
            }
        }
        return held;
    }
};

// A copy of the current document opened inside a batch shares its buffers; then the original changes.
// Whether the batch is kept, taken back or keeps going past a failure, every buffer a document shows or
// its history keeps still has its pixels, and closing the session gives back every buffer exactly once.
// The copy is made of the start and of a state between two calls: that state's buffers leave the original
// while the copy still shows them.
TEST(BatchToolBuffersTest, ABatchNeverReleasesWhatADocumentStillShows) {
    const std::string filter =
        R"({"tool": "apply_filter", "arguments": {"document": "doc1", "layer": "Background", "filter": "add_noise"}})";
    const std::string copy = R"({"tool": "copy_document"})";
    const std::string failing = R"({"tool": "get_document", "arguments": {"document": "nowhere"}})";
    const struct {
        const char* Name;
        std::string Calls;
    } copies[] = {
        {"the start", copy + "," + filter},
        {"a state between calls", filter + "," + copy + "," + filter},
    };
    const struct {
        const char* Name;
        std::string Last;  // a last call, if any
        bool KeepGoing;
        bool Undone;
    } endings[] = {
        {"kept", "", false, false},
        {"taken back", "," + failing, false, true},
        {"going on past a failure", "," + failing, true, false},
    };
    for (const auto& copied : copies) {
        for (const auto& ending : endings) {
            SCOPED_TRACE(std::string("a copy of ") + copied.Name + ", " + ending.Name);
            const int32_t count = PixelBuffer::LiveCount();
            const int64_t bytes = PixelBuffer::LiveBytes();
            {
                SharingSession s;
                s.Call("new_document", R"({"width": 16, "height": 8})");
                const CanvasDocumentPtr start = s.session.Current()->Document;
                const ToolResult result = s.Call("batch", R"({"calls": [)" + copied.Calls + ending.Last + "]" +
                                                              (ending.KeepGoing ? R"(, "keep_going": true})" : "}"));
                EXPECT_EQ(result.IsError, ending.Undone) << *result.Content.at(0).Text;
                ASSERT_EQ(s.session.Documents().size(), ending.Undone ? 1u : 2u);
                EXPECT_EQ(s.session.Get("doc1")->Document == start, ending.Undone);
                for (const PixelBufferPtr& buffer : s.Held()) {
                    ASSERT_FALSE(buffer->IsReleased());
                    uint32_t sum = 0;
                    for (uint8_t byte : buffer->Row(buffer->Height() - 1)) sum += byte;
                    EXPECT_GT(sum, 0u);  // the white background, with or without noise
                }
                EXPECT_NO_THROW(s.session.Dispose());
            }
            EXPECT_EQ(PixelBuffer::LiveCount(), count);
            EXPECT_EQ(PixelBuffer::LiveBytes(), bytes);
        }
    }
}

// The batch gives memory back after every call, not at its end: inside its last call the live buffers are
// exactly those the session's documents show and their histories keep (the start and the latest filter
// result), however many calls came before.
TEST(BatchToolBuffersTest, ABatchHoldsWhatItsDocumentsKeepWhateverTheNumberOfCalls) {
    for (int calls : {2, 12}) {
        SCOPED_TRACE(std::to_string(calls) + " filters");
        const int32_t count = PixelBuffer::LiveCount();
        const int64_t bytes = PixelBuffer::LiveBytes();
        SharingSession s;
        int32_t liveCount = -1, heldCount = -1;
        int64_t liveBytes = -1, heldBytes = -1;
        s.tools.Add(ToolDefinition::Make("count_buffers", "Reads the live buffers.", ToolSchema::Build({}),
                                         [&](const ToolArguments&) {
                                             liveCount = PixelBuffer::LiveCount() - count;
                                             liveBytes = PixelBuffer::LiveBytes() - bytes;
                                             const std::vector<PixelBufferPtr> held = s.Held();
                                             heldCount = int32_t(held.size());
                                             heldBytes = 0;
                                             for (const PixelBufferPtr& buffer : held)
                                                 heldBytes += int64_t(buffer->Stride()) * buffer->Height();
                                             return ToolResult::Text("Counted.");
                                         }));
        s.Call("new_document", R"({"width": 64, "height": 64})");
        std::string batch = R"({"calls": [)";
        for (int i = 0; i < calls; ++i)
            batch += R"({"tool": "apply_filter", "arguments": {"layer": "Background", "filter": "add_noise"}},)";
        const ToolResult result = s.Call("batch", batch + R"({"tool": "count_buffers"}]})");
        ASSERT_FALSE(result.IsError) << *result.Content.at(0).Text;
        EXPECT_EQ(heldCount, 2);
        EXPECT_EQ(liveCount, heldCount);
        EXPECT_EQ(liveBytes, heldBytes);
    }
}

}  // namespace
}  // namespace ormolite
