// The bridge over the real canvas view, as the window wires it: what a request reads of a tab is what the
// person sees there, and what it writes back leaves the view as the view's own commands would.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/base/Guid.h"
#include "core/project/DocumentFiles.h"
#include "core/project/JsonValue.h"
#include "core/project/Png.h"
#include "core/workspace/BasicEditorServices.h"
#include "shell/bridge/LiveBridge.h"
#include "shell/canvas/CanvasLiveWindow.h"
#include "tests/core/automation/ToolTestSupport.h"
#include "tests/core/project/FileSpellings.h"
#include "tests/shell/canvas/CanvasTestSupport.h"

namespace ormolite::shell {
namespace {

namespace fs = std::filesystem;
using testing::PixelLayer;

class LiveBridgeViewTest : public testing::CanvasFixture {
protected:
    fs::path folder = fs::temp_directory_path() / ("ormolite-bridge-view-" + Guid::NewGuid().ToString());
    CanvasLiveWindow live{*View};
    std::ostringstream log;
    std::unique_ptr<LiveBridge> bridge =
        std::make_unique<LiveBridge>(live, std::make_unique<BasicEditorServices>(), nullptr, folder, &log);

    void TearDown() override {
        bridge.reset();
        CanvasFixture::TearDown();
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
    // The text of a JSON-RPC tools/call through the bridge; fails the test when the call failed.
    std::string Call(const std::string& tool, const std::string& arguments = "{}") {
        const std::string answer = bridge->Run(R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":")" + tool +
                                               R"(","arguments":)" + arguments + "}}");
        const JsonValue result = *JsonValue::Parse(answer).Find("result");
        EXPECT_FALSE(result.Find("isError")->GetBool()) << answer;
        return std::string(result.Find("content")->Items()[0].Find("text")->GetString());
    }
    // get_document's description of the active tab.
    JsonValue Described() { return JsonValue::Parse(Call("get_document")); }
    // Runs the calls as a batch that a failing last call takes back.
    void RunTakenBack(const std::vector<std::pair<std::string, std::string>>& calls) {
        const std::string answer =
            bridge->Run(R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"batch","arguments":)" +
                        ormolite::testing::FailingBatch(calls) + "}}");
        EXPECT_TRUE(JsonValue::Parse(answer).Find("result")->Find("isError")->GetBool()) << answer;
    }
    // Every tab that reads saved is what its file holds when opened again, and the document answer says
    // what the tab says.
    void ExpectSavedOnlyWhereTheFileHoldsIt() {
        for (int32_t i = 0; i < int32_t(View->Tabs().size()); ++i) {
            View->SwitchTo(i);
            const DocumentTab& tab = *View->Tabs()[size_t(i)];
            if (tab.Path && !tab.History->IsModified()) {
                EXPECT_TRUE(ormolite::testing::FileHolds(*tab.Path, *tab.Document)) << "tab " << i;
            }
            EXPECT_EQ(Described().Find("unsaved_changes")->GetBool(), tab.History->IsModified()) << "tab " << i;
        }
    }
};

// The tab shows "*" and closing it asks to save exactly while its history is modified; the document
// answer says the same, before any request, after the person's edit, after a request's and after a save.
TEST_F(LiveBridgeViewTest, UnsavedChangesAreTheTabsOwn) {
    OpenDocument(8, 6, {PixelLayer("Paper", 8, 6)});
    const auto unsaved = [&] { return Described().Find("unsaved_changes")->GetBool(); };
    ASSERT_FALSE(View->History().IsModified());
    EXPECT_FALSE(unsaved());

    View->AddLayer();  // the person's own step
    ASSERT_TRUE(View->History().IsModified());
    EXPECT_TRUE(unsaved());
    EXPECT_TRUE(unsaved());  // and again, for a tab the last request did not change

    View->MarkSaved((folder / "saved.orml").string());
    ASSERT_FALSE(View->History().IsModified());
    EXPECT_FALSE(unsaved());

    Call("add_layer", R"({"name":"Ink"})");  // a request's step is the tab's too
    ASSERT_TRUE(View->History().IsModified());
    EXPECT_TRUE(unsaved());
    View->Undo();
    ASSERT_FALSE(View->History().IsModified());
    EXPECT_FALSE(unsaved());
}

// A save sent through the pipe is the tab's save: the tab saves to that file afterwards (as PSD for a
// .psd), stops asking to be saved, and the document answer says so; a request that saves and then edits
// leaves the tab with the new path but still unsaved. Tabs in the background take their saves too.
TEST_F(LiveBridgeViewTest, ASaveSentThroughThePipeIsTheTabsSave) {
    OpenDocument(8, 6, {PixelLayer("Paper", 8, 6)});
    View->AddLayer();
    ASSERT_TRUE(View->History().IsModified());
    // Forward slashes: the names go into the requests' JSON as they are, and every system takes them.
    const std::string project = (folder / "saved.orml").generic_string();
    const std::string psd = (folder / "saved.psd").generic_string();
    fs::create_directories(folder);

    Call("save_document", R"({"path":")" + project + R"("})");
    EXPECT_FALSE(View->History().IsModified());
    EXPECT_EQ(View->Path(), project);
    EXPECT_FALSE(View->OpenedAsPsd());
    EXPECT_FALSE(Described().Find("unsaved_changes")->GetBool());
    EXPECT_EQ(View->Title(), "saved");

    // Saved and then edited in one request: the new file is the tab's, the edit after it is unsaved.
    Call("batch", R"({"calls":[{"tool":"save_document","arguments":{"path":")" + psd +
                      R"("}},{"tool":"add_layer","arguments":{"name":"Ink"}}]})");
    EXPECT_TRUE(View->History().IsModified());
    EXPECT_EQ(View->Path(), psd);
    EXPECT_TRUE(View->OpenedAsPsd());
    EXPECT_TRUE(Described().Find("unsaved_changes")->GetBool());

    // Edited and then saved in one request: the step is the tab's and it is saved.
    Call("batch", R"({"calls":[{"tool":"add_layer","arguments":{"name":"More"}},{"tool":"save_document","arguments":{}}]})");
    EXPECT_FALSE(View->History().IsModified());
    EXPECT_FALSE(Described().Find("unsaved_changes")->GetBool());

    // A tab that is not shown.
    View->AddLayer();
    OpenDocument(4, 4, {PixelLayer("Other", 4, 4)});
    ASSERT_EQ(View->Tabs().size(), 2u);
    View->SwitchTo(0);
    const std::string first = std::string(Described().Find("document")->GetString());
    View->SwitchTo(1);
    Call("save_document", R"({"document":")" + first + R"(","path":")" + project + R"("})");
    EXPECT_EQ(View->ActiveTab(), 1);
    EXPECT_FALSE(View->Tabs()[0]->History->IsModified());
    EXPECT_EQ(View->Tabs()[0]->Path, project);
    EXPECT_FALSE(View->Tabs()[0]->OpenedAsPsd);
}

// A save inside a batch sent through the pipe: the tab reads saved only when its file holds what it shows,
// after the request and after undo and redo through the pipe, and a batch taken back leaves the tab its
// path. The tab was saved to "own.orml" after a step of the person's; each batch deletes a layer and
// saves, to that file or to another, then fails, edits after the save, or ends on it.
TEST_F(LiveBridgeViewTest, ASaveInsideABatchIsTheTabsOnlyWhereTheFileHoldsWhatItShows) {
    fs::create_directories(folder);
    const std::string own = (folder / "own.orml").generic_string(), other = (folder / "other.orml").generic_string();
    struct Case {
        const char* name;
        bool toOwn;        // the save writes the tab's own file
        const char* then;  // the call after the save, if any
        bool failed;
        const char* path;  // the tab's path after the request: "own" or "other"
        bool unsaved, unsavedAfterUndo, unsavedAfterRedo;
    };
    const char* failing = R"(,{"tool":"apply_filter","arguments":{"layer":"Paper","filter":"no_such"}})";
    const char* editing = R"(,{"tool":"add_layer","arguments":{"name":"After"}})";
    const Case cases[] = {
        {"fails, saved elsewhere", false, failing, true, "own", false, true, false},
        {"fails, saved over its own file", true, failing, true, "own", true, true, true},
        {"edits after the save", false, editing, false, "other", true, true, true},
        {"ends on the save", false, "", false, "other", false, true, false},
        {"ends on the save to its own file", true, "", false, "own", false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OpenDocument(8, 6, {PixelLayer("Paper", 8, 6), PixelLayer("Ink", 8, 6)});
        View->AddLayer();  // the person's own step, for the undo after a batch that records none
        View->MarkSaved(own);
        ASSERT_FALSE(View->History().IsModified());

        const std::string batch = R"({"calls":[{"tool":"delete_layers","arguments":{"layers":["Ink"]}},)"
                                  R"({"tool":"save_document","arguments":{"path":")" +
                                  (c.toOwn ? own : other) + "\"}}" + c.then + "]}";
        const std::string answer = bridge->Run(R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"batch","arguments":)" +
                                               batch + "}}");
        EXPECT_EQ(JsonValue::Parse(answer).Find("result")->Find("isError")->GetBool(), c.failed) << answer;
        EXPECT_EQ(View->Path(), std::string(c.path) == "own" ? own : other);
        EXPECT_EQ(View->History().IsModified(), c.unsaved);
        EXPECT_EQ(Described().Find("unsaved_changes")->GetBool(), c.unsaved);
        Call("undo");
        EXPECT_EQ(View->History().IsModified(), c.unsavedAfterUndo);
        Call("redo");
        EXPECT_EQ(View->History().IsModified(), c.unsavedAfterRedo);
        EXPECT_EQ(Described().Find("unsaved_changes")->GetBool(), c.unsavedAfterRedo);
    }
}

// A tab reads saved only while the file its path names holds what it shows, however a request spelled
// the path: a batch taken back after saving the tab there, a save of the tab there, another tab's
// document saved over its file (plainly or in a batch taken back). The first tab (layers Paper and Ink)
// was saved to A.orml through the pipe, the path as the system writes it; the second tab has no file.
// After each, every tab that reads saved is what its file holds when opened again, and the document
// answer says what the tab says.
TEST_F(LiveBridgeViewTest, ATabReadsSavedOnlyWhileTheFileItsPathNamesHoldsWhatItShows) {
    fs::create_directories(folder);
    struct Case {
        const char* name;
        bool savesFirst;  // the first tab saved to the file spelled another way; else the second
        bool takenBack;   // the calls are a batch that a failing call takes back
        bool firstUnsaved;
    };
    const Case cases[] = {
        {"a batch saving the first there is taken back", true, true, true},
        {"the first saved there", true, false, false},
        {"the second saved there", false, false, true},
        {"a batch saving the second there is taken back", false, true, true},
    };
    const auto quoted = [](const std::string& path) { return ormolite::testing::Quoted(DocumentFiles::PathOf(path)); };
    for (const ormolite::testing::FileSpelling& spelling : ormolite::testing::SameFileSpellings()) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(spelling.Name) + ", " + c.name);
            const std::string path = ormolite::testing::SystemSpelling(folder, "A.orml");
            const std::string spelled = spelling.Spell(folder, "A.orml");
            OpenDocument(8, 6, {PixelLayer("Paper", 8, 6), PixelLayer("Ink", 8, 6)});
            Call("save_document", R"({"path":)" + quoted(path) + "}");
            const std::string first(Described().Find("document")->GetString());
            OpenDocument(4, 4, {PixelLayer("Other", 4, 4)});
            const std::string second(Described().Find("document")->GetString());

            std::vector<std::pair<std::string, std::string>> calls;  // tool and arguments
            if (c.savesFirst) calls.emplace_back("delete_layers", R"({"document":")" + first + R"(","layers":["Ink"]})");
            calls.emplace_back("save_document", R"({"document":")" + (c.savesFirst ? first : second) + R"(","path":)" +
                                                    quoted(spelled) + "}");
            if (c.takenBack) {
                RunTakenBack(calls);
            } else {
                for (const auto& [tool, arguments] : calls) Call(tool, arguments);
            }

            ASSERT_EQ(View->Tabs().size(), 2u);
            EXPECT_EQ(View->Tabs()[0]->History->IsModified(), c.firstUnsaved);
            ExpectSavedOnlyWhereTheFileHoldsIt();
            View->CloseAllTabs();
            fs::remove_all(folder);
            fs::create_directories(folder);
        }
    }
}

// Every file a request writes tells the tabs whose paths open it, whatever the two paths look like: a link
// standing at the owner tab's path, letter case folded beyond ASCII (one file on Windows), a picture
// generated over the owner's project; plainly and in a batch taken back. After each, every tab that reads
// saved is what its file holds when opened again, the document answer says what the tab says, and the
// owner tab reads unsaved exactly when its path opens the file written (unless its own save made that
// its file).
TEST_F(LiveBridgeViewTest, EveryWriteTellsTheTabsWhosePathsOpenTheFile) {
    bridge = std::make_unique<LiveBridge>(live, std::make_unique<ormolite::testing::PictureServices>(), nullptr, folder, &log);
    const auto quoted = [](const std::string& path) { return ormolite::testing::Quoted(DocumentFiles::PathOf(path)); };
    for (const ormolite::testing::SharedFileWrite& write : ormolite::testing::SharedFileWrites()) {
        for (const bool takenBack : {false, true}) {
            SCOPED_TRACE(std::string(write.Name) + ", " + ormolite::testing::WriterName(write.Writer) +
                         (takenBack ? ", in a batch taken back" : ""));
            fs::create_directories(folder);
            const std::string owned = PathText(folder / DocumentFiles::PathOf(write.Owner));
            const std::string written = PathText(folder / DocumentFiles::PathOf(write.Written));
            OpenDocument(8, 6, {PixelLayer("Paper", 8, 6), PixelLayer("L2", 8, 6)});
            Call("save_document", R"({"path":)" + quoted(write.Link ? written : owned) + "}");
            if (write.Link) {
                fs::create_directories(fs::path(owned).parent_path());
                fs::create_symlink(DocumentFiles::PathOf(written), DocumentFiles::PathOf(owned));
                View->Close();
                Call("open_document", R"({"path":)" + quoted(owned) + "}");
            }
            const std::string owner(Described().Find("document")->GetString());
            OpenDocument(4, 4, {PixelLayer("Other", 4, 4)});
            const std::string another(Described().Find("document")->GetString());

            const auto calls = ormolite::testing::WriteCalls(write.Writer, owner, another, quoted(written));
            if (takenBack) {
                RunTakenBack(calls);
            } else {
                for (const auto& [tool, arguments] : calls) Call(tool, arguments);
            }

            ASSERT_EQ(View->Tabs().size(), 2u);
            ExpectSavedOnlyWhereTheFileHoldsIt();
            const DocumentTab& first = *View->Tabs()[0];
            if (write.Writer != ormolite::testing::FileWriter::Owner || takenBack) {
                EXPECT_EQ(first.Path, owned);
                EXPECT_EQ(first.History->IsModified(), ormolite::testing::OpenOneFile(owned, written));
            }
            View->CloseAllTabs();
            fs::remove_all(folder);
        }
    }
}

// Whether a request gave a tab a new path is a question of names: a save to the file that a link at the
// tab's path opens gives the tab that file's name (its next save writes there, where the link would be
// replaced by a file), while the tab's own target spelled another way leaves the tab its path.
TEST_F(LiveBridgeViewTest, ATabTakesThePathARequestSavedTo) {
    if (fs::path::preferred_separator == '\\') GTEST_SKIP() << "The link is made elsewhere than Windows.";
    fs::create_directories(folder);
    const std::string real = (folder / "real.orml").generic_string(), link = (folder / "link.orml").generic_string();
    OpenDocument(8, 6, {PixelLayer("Paper", 8, 6)});
    const std::string id(Described().Find("document")->GetString());
    Call("save_document", R"({"path":")" + real + R"("})");
    fs::create_symlink(real, link);
    View->MarkSaved(link);
    ASSERT_EQ(View->Path(), link);
    ASSERT_FALSE(View->History().IsModified());

    EXPECT_EQ(Call("save_document", R"({"path":")" + real + R"("})"), "Saved " + id + " to " + real + ".");
    EXPECT_EQ(View->Path(), real);
    EXPECT_FALSE(View->History().IsModified());

    const std::string spelled = (folder / "." / "real.orml").generic_string();
    EXPECT_EQ(Call("save_document", R"({"path":")" + spelled + R"("})"), "Saved " + id + " to " + spelled + ".");
    EXPECT_EQ(View->Path(), real);
    EXPECT_FALSE(View->History().IsModified());
    ExpectSavedOnlyWhereTheFileHoldsIt();
}

// A batch sent through the pipe gives back every buffer of a document it opened that no tab shows (the
// session's histories own nothing, and nobody else has those buffers' references): kept, the new tab
// holds its last state alone, and closing that tab leaves exactly the buffers that were live before the
// request; taken back, nothing of the document it opened stays. The window keeps a tab of its own
// throughout, and the fixture finds no buffer left once the window is gone.
TEST_F(LiveBridgeViewTest, ABatchGivesBackWhatNoTabShowsOfADocumentItOpened) {
    fs::create_directories(folder);
    const fs::path picture = folder / "picture.png";
    {
        PixelBufferRef pixels = ormolite::testing::Filled(40, 30, 10, 20, 30, 255);
        const std::vector<uint8_t> png = Png::Encode(*pixels);
        std::ofstream(picture, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
    }
    const int64_t pictureBytes = int64_t(PixelBuffer::Allocate(40, 30)->Stride()) * 30;
    OpenDocument(8, 6, {PixelLayer("Paper", 8, 6)});

    const std::string open = R"({"tool":"open_document","arguments":{"path":)" +
                             ormolite::testing::Quoted(picture) + "}}";
    const std::string filter = R"(,{"tool":"apply_filter","arguments":{"layer":"picture","filter":"invert"}})";
    const std::string failing = R"(,{"tool":"get_document","arguments":{"document":"nowhere"}})";
    struct Case {
        const char* name;
        int filters;
        bool takenBack;
    };
    const Case cases[] = {
        {"kept", 8, false},
        {"kept, no filter", 0, false},
        {"taken back", 0, true},
        {"taken back after filters", 8, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int32_t count = PixelBuffer::LiveCount();
        const int64_t bytes = PixelBuffer::LiveBytes();
        std::string calls = open;
        for (int i = 0; i < c.filters; ++i) calls += filter;
        if (c.takenBack) calls += failing;
        const std::string answer = bridge->Run(
            R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"batch","arguments":{"calls":[)" + calls +
            "]}}}");
        EXPECT_EQ(JsonValue::Parse(answer).Find("result")->Find("isError")->GetBool(), c.takenBack) << answer;
        if (c.takenBack) {
            EXPECT_EQ(View->Tabs().size(), 1u);
        } else {
            ASSERT_EQ(View->Tabs().size(), 2u);
            ASSERT_EQ(View->ActiveTab(), 1);
            EXPECT_EQ(PixelBuffer::LiveCount(), count + 1);  // the picture as the last call left it
            EXPECT_EQ(PixelBuffer::LiveBytes(), bytes + pictureBytes);
            View->Close();
        }
        EXPECT_EQ(PixelBuffer::LiveCount(), count);
        EXPECT_EQ(PixelBuffer::LiveBytes(), bytes);
        Call("get_document");  // the next request forgets the closed document
        EXPECT_EQ(PixelBuffer::LiveBytes(), bytes);
    }
}

// With several layers chosen the view's active layer is the first chosen; a request sees that layer as
// active and, writing its change back, leaves it the view's active layer.
TEST_F(LiveBridgeViewTest, TheActiveLayerOfSeveralChosenIsTheFirst) {
    const std::vector<Guid> ids =
        OpenDocument(8, 6, {PixelLayer("Paper", 8, 6), PixelLayer("Middle", 8, 6), PixelLayer("Top", 8, 6)});
    View->Choose(ids[0]);
    View->ClickLayer(ids[2], true, false, {});  // Ctrl adds Top after Paper
    ASSERT_EQ(View->Primary(), ids[0]);

    Call("update_layer", R"({"layer":"Middle","opacity":0.5})");
    EXPECT_EQ(View->Primary(), ids[0]);
    EXPECT_EQ(View->ActiveLayer()->Id, ids[0]);
}

}  // namespace
}  // namespace ormolite::shell
