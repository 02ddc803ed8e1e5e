// Closing the window and closing a tab, through the window's own graph (its menu bar runs Save, Close
// and Exit as the keys do, its chrome shows the notices as the window does, as sheets inside it) with the
// pipe bridge over the same view: whatever the person answers, the window closes only when every tab it
// drops has its last state in some file, or the person answered No about it after the last write that
// replaced its file.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "core/base/Guid.h"
#include "core/base/PixelMemory.h"
#include "core/base/Utf16.h"
#include "core/model/Localizer.h"
#include "core/project/DocumentFiles.h"
#include "core/project/JsonValue.h"
#include "core/project/Png.h"
#include "core/render/EffectRendering.h"
#include "core/render/SoftwareBackend.h"
#include "core/workspace/BasicEditorServices.h"
#include "shell/bridge/LiveBridge.h"
#include "shell/canvas/CanvasLiveWindow.h"
#include "shell/canvas/FilterCommand.h"
#include "shell/chrome/FilterSheet.h"
#include "shell/chrome/Sheet.h"
#include "shell/program/CanvasChromeView.h"
#include "shell/program/WindowGraph.h"
#include "tests/TestSupport.h"
#include "tests/core/automation/ToolTestSupport.h"
#include "tests/core/project/FileSpellings.h"
#include "tests/shell/canvas/CanvasTestSupport.h"
#include "tests/shell/chrome/ChromeFakes.h"
#include "tests/shell/chrome/CommandFakes.h"
#include "tests/shell/program/FlowFakes.h"

namespace ormolite::shell::testing {
namespace {

namespace fs = std::filesystem;
using enum MessageAnswer;

constexpr int32_t CommandSave = 101;
constexpr int32_t CommandExit = 104;
constexpr int32_t CommandClose = 107;
constexpr int32_t CommandGrainLayer = 515;  // Layer > New Adjustment Layer > Grain

std::vector<uint8_t> Bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class NoFonts final : public IFontFamilies {
public:
    std::vector<FontFamilyName> Families(bool) override { return {}; }
};

// What a question was about and what the script answered.
struct Question {
    const DocumentTab* tab = nullptr;
    int32_t index = -1;
    std::string text;
    MessageAnswer answer = Cancel;
    std::optional<std::string> path;
    std::vector<uint8_t> file;  // the bytes the tab's file held when it was asked
};

class ClosingTest : public CanvasFixture {
protected:
    fs::path folder = fs::temp_directory_path() / ("ormolite-closing-" + Guid::NewGuid().ToString());
    BasicEditorServices services;
    ScriptedDialogs dialogs;
    ScriptedMessages messages;
    FakeClipboard board;
    FakeMenus native;
    int32_t quits = 0;
    FunctionProgramActions actions{ProgramCommandHost::Actions{.Quit = [this] { ++quits; }}};
    FakeHost host;
    FixedMeasure measure;
    NoFonts fonts;
    std::unique_ptr<WindowGraph> graph;
    CanvasLiveWindow live{*View};
    std::ostringstream log;
    std::unique_ptr<LiveBridge> bridge;

    // One frame of the shown tab onto `surface`, without overlays.
    void DrawFrame(IRenderSurface& surface) {
        class NoOverlays final : public IOverlayPainter {
        public:
            void Paint(const OverlayList&) override {}
        } painter;
        View->Render(painter, &surface);
    }

    std::vector<Question> asked;

    void SetUp() override {
        fs::create_directories(folder);
        graph = std::make_unique<WindowGraph>(WindowNeeds{.View = *View,
                                                          .Services = services,
                                                          .Dialogs = dialogs,
                                                          .Messages = messages,
                                                          .Clipboard = board,
                                                          .Menus = native,
                                                          .Actions = actions,
                                                          .Rules = AiRules({}, [] { return std::string("rules"); }),
                                                          .Quiet = false},
                                              ChromeNeeds{.Host = host, .Measure = measure, .Fonts = fonts});
        bridge = std::make_unique<LiveBridge>(live, std::make_unique<ormolite::testing::PictureServices>(), nullptr,
                                              folder / "answers", &log);
        messages.onAsk = [this] {
            Question question;
            question.index = View->ActiveTab();
            question.tab = View->Tabs()[size_t(question.index)].get();
            question.text = messages.questions.back();
            question.answer = messages.answers.empty() ? messages.otherwise : messages.answers.front();
            question.path = View->Path();
            if (question.path) question.file = Bytes(DocumentFiles::PathOf(*question.path));
            asked.push_back(std::move(question));
        };
    }
    void TearDown() override {
        bridge.reset();
        graph.reset();
        View->CloseAllTabs();
        CanvasFixture::TearDown();
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }

    std::string PathOf(const std::string& name) const { return PathText(folder / DocumentFiles::PathOf(name)); }
    // A project file of one 6 x 5 layer.
    std::string Project(const std::string& name) {
        const CanvasDocumentPtr document = MakeDocument(6, 5, {PixelLayer("Base", 6, 5, Rgba{0, 0, 255, 255})});
        DocumentFiles::SaveProject(*document, std::nullopt, DocumentFiles::PathOf(PathOf(name)));
        CanvasTabs::ReleaseDocumentBuffers(document);
        return PathOf(name);
    }
    // A PSD file of one 6 x 5 layer.
    std::string Psd(const std::string& name) {
        const CanvasDocumentPtr document = MakeDocument(6, 5, {PixelLayer("Base", 6, 5, Rgba{0, 255, 0, 255})});
        EXPECT_TRUE(DocumentFlows::WritePsd(*document, PathOf(name)).Empty());
        CanvasTabs::ReleaseDocumentBuffers(document);
        return PathOf(name);
    }
    void Open(const std::string& path) { ASSERT_TRUE(graph->Files().OpenPath(path)); }
    // The person's own work on the shown tab: a layer of its own, so no two tabs hold one document.
    void Work() { View->AddLayer(); }
    // The file opened twice, each tab with work of its own, and the first saved with Ctrl+S: the second's
    // file is replaced.
    void TwoTabsTheFirstSaved(const std::string& shared) {
        Open(shared);
        Work();
        Open(shared);
        Work();
        View->SwitchTo(0);
        ASSERT_TRUE(graph->Menus().Run(CommandSave));
    }
    // A Grain adjustment layer, which a PSD cannot carry.
    void Grain() {
        View->StartFilter(FilterCommand::Grain, true);
        View->FinishFilter(true);
    }
    // The same through the menu, its sheet accepted as the person would.
    void GrainFromTheMenu() {
        ASSERT_TRUE(graph->Menus().Run(CommandGrainLayer));
        Chrome& chrome = *graph->TheChrome();
        chrome.SyncFilterSheet();
        ASSERT_EQ(chrome.OpenSheets().size(), 1u);
        ASSERT_NE(dynamic_cast<FilterSheet*>(chrome.OpenSheets().back().get()), nullptr);
        chrome.Accept(*chrome.OpenSheets().back());
        ASSERT_FALSE(chrome.HasSheet());
    }
    // The notice open in the window, its heading, a blank line and its body; none without one.
    std::optional<std::string> Notice() {
        for (const std::shared_ptr<Sheet>& sheet : graph->TheChrome()->OpenSheets())
            if (const auto* notice = dynamic_cast<const NoticeSheet*>(sheet.get()))
                return notice->Title() + "\n\n" + notice->Text();
        return std::nullopt;
    }
    // Whether a frame of the window draws a text that holds `part`.
    bool Drawn(std::string_view part) {
        RecordingPainter painter;
        graph->TheChrome()->Draw(painter, 1280, 800, 1);
        return std::any_of(painter.calls.begin(), painter.calls.end(), [&](const PaintCall& call) {
            return call.kind == PaintCall::Text && call.text.find(part) != std::string::npos;
        });
    }
    // OK on every notice, as the person reads and dismisses them.
    void DismissNotices() {
        Chrome& chrome = *graph->TheChrome();
        while (!chrome.OpenSheets().empty()) {
            ASSERT_NE(dynamic_cast<NoticeSheet*>(chrome.OpenSheets().back().get()), nullptr);
            chrome.Accept(*chrome.OpenSheets().back());
        }
    }
    std::string Call(const std::string& tool, const std::string& arguments) {
        const std::string answer = bridge->Run(R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":")" +
                                               tool + R"(","arguments":)" + arguments + "}}");
        EXPECT_EQ(answer.find("\"isError\":true"), std::string::npos) << answer;
        return answer;
    }

    // The text of a call's answer.
    std::string Text(const std::string& tool, const std::string& arguments) {
        const JsonValue answer = JsonValue::Parse(Call(tool, arguments));
        return std::string(answer.Find("result")->Find("content")->Items()[0].Find("text")->GetString());
    }
    // What the pipe's document answer says of the shown tab's unsaved changes.
    bool UnsavedSaid() { return JsonValue::Parse(Text("get_document", "{}")).Find("unsaved_changes")->GetBool(); }

    // The bytes a PSD export of the document writes, and whether it carries everything.
    std::pair<std::vector<uint8_t>, bool> PsdOf(const CanvasDocument& document) {
        const fs::path probe = fs::temp_directory_path() / ("ormolite-probe-" + Guid::NewGuid().ToString() + ".psd");
        const bool whole = DocumentFlows::WritePsd(document, PathText(probe)).Empty();
        std::pair<std::vector<uint8_t>, bool> exported{Bytes(probe), whole};
        fs::remove(probe);
        return exported;
    }
    // Whether some file of the folder holds the document: a project that opens as it, or a PSD of the very
    // bytes its export writes when that export carries everything.
    bool HeldInSomeFile(const CanvasDocument& document) {
        const auto [exported, whole] = PsdOf(document);
        for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
            const std::string path = PathText(entry.path());
            if (DocumentFlows::IsProject(path) && ormolite::testing::FileHolds(path, document)) return true;
            if (whole && DocumentFlows::IsPsd(path) && Bytes(entry.path()) == exported) return true;
        }
        return false;
    }
    // A dropped tab's work is in some file, or the last question about it was answered No while its file
    // held what it holds now (no write replaced it since).
    ::testing::AssertionResult Kept(const DocumentTab* tab, const CanvasDocument& work) {
        if (HeldInSomeFile(work)) return ::testing::AssertionSuccess();
        const Question* last = nullptr;
        for (const Question& question : asked)
            if (question.tab == tab) last = &question;
        if (last == nullptr) return ::testing::AssertionFailure() << "dropped unasked, its work in no file";
        if (last->answer != No) return ::testing::AssertionFailure() << "its work is in no file after a Yes";
        if (last->path && Bytes(DocumentFiles::PathOf(*last->path)) != last->file)
            return ::testing::AssertionFailure() << "a write replaced its file after the No";
        return ::testing::AssertionSuccess();
    }
};

// The two questions, in English.
std::string Own(const std::string& title) { return "Save the changes to " + title + " before closing it?"; }
std::string Replaced(const std::string& title) {
    return "The file of " + title +
           " was written over by something other than this tab (another tab, an assistant's request or an "
           "export), so this tab's work is in no file. Save it under another name before closing it?";
}

// The window's flows: what the person did before closing.
enum class Flow {
    TwoTabsFirstSaved,     // A.orml twice: the first tab's work saved with Ctrl+S, the second's not
    ThreeTabsFirstSaved,   // A.orml three times: the first saved, the second untouched, the third worked on
    ThreeTabsNoneSaved,    // A.orml three times, each with work of its own
    PsdLossyBeside,        // P.psd twice: the first with a Grain layer (no PSD carries it), each with work
    PictureOverUntouched,  // A.orml untouched beside C.orml with work; a generated picture saved over A
    RequestSaveOver,       // the same, but a request saved C's document over A
    CtrlWThenQuit,         // A.orml twice, each with work; Ctrl+W on the first, then Exit
};

const char* Name(Flow flow) {
    switch (flow) {
        case Flow::TwoTabsFirstSaved: return "two tabs of A, the first saved";
        case Flow::ThreeTabsFirstSaved: return "three tabs of A, the first saved";
        case Flow::ThreeTabsNoneSaved: return "three tabs of A, none saved";
        case Flow::PsdLossyBeside: return "two tabs of P.psd, the first with Grain";
        case Flow::PictureOverUntouched: return "a picture generated over an untouched tab's A";
        case Flow::RequestSaveOver: return "a request saved another document over an untouched tab's A";
        case Flow::CtrlWThenQuit: return "Ctrl+W on one tab of a pair, then Exit";
    }
    return "";
}

// The questions Yes to everything gets (the tab shown and its words), fresh names chosen in Save As.
struct Expected {
    int32_t index;
    bool replaced;
};
std::vector<Expected> YesToAll(Flow flow) {
    switch (flow) {
        case Flow::TwoTabsFirstSaved: return {{1, true}};
        case Flow::ThreeTabsFirstSaved: return {{1, true}, {2, true}};
        case Flow::ThreeTabsNoneSaved: return {{0, false}, {1, true}, {2, true}};
        // Tab 0's Yes writes P.psd without its Grain: the closing stops there.
        case Flow::PsdLossyBeside: return {{0, false}};
        case Flow::PictureOverUntouched: return {{0, true}, {1, false}};
        // The request's save made A the other tab's file, holding its work.
        case Flow::RequestSaveOver: return {{0, true}};
        case Flow::CtrlWThenQuit: return {{0, false}, {0, true}};
    }
    return {};
}

// How the person answers: the first answers, then `otherwise`; Save As takes fresh names, none (the
// dialog cancelled) or the tabs' shared file every time.
enum class Names { Fresh, Cancelled, Shared };
struct Script {
    std::string name;
    std::vector<MessageAnswer> first;
    MessageAnswer otherwise;
    Names names = Names::Fresh;
};

std::vector<Script> ScriptsFor(Flow flow) {
    std::vector<Script> scripts = {
        {"Yes to everything", {}, Yes},
        {"No to everything", {}, No},
        {"No, then Yes", {No}, Yes},
        {"Yes, then No", {Yes}, No},
        {"Yes, No, then Yes", {Yes, No}, Yes},
        {"Yes, Save As cancelled", {}, Yes, Names::Cancelled},
    };
    // With the first tab closed, Save As over its file is the person's own choice to write over it.
    if (flow != Flow::CtrlWThenQuit) scripts.push_back({"Yes, Save As over the shared file every time", {}, Yes, Names::Shared});
    for (size_t position = 0; position < YesToAll(flow).size(); ++position) {
        Script cancel{"Cancel at question " + std::to_string(position + 1), std::vector<MessageAnswer>(position, Yes),
                      Yes};
        cancel.first.push_back(Cancel);
        scripts.push_back(std::move(cancel));
    }
    return scripts;
}

TEST_F(ClosingTest, TheWindowClosesOnlyWithEveryDroppedTabsWorkInAFileOrRefused) {
    LanguageScope english(Language::English);
    const Flow flows[] = {Flow::TwoTabsFirstSaved,    Flow::ThreeTabsFirstSaved, Flow::ThreeTabsNoneSaved,
                          Flow::PsdLossyBeside,       Flow::PictureOverUntouched, Flow::RequestSaveOver,
                          Flow::CtrlWThenQuit};
    for (const Flow flow : flows) {
        for (const Script& script : ScriptsFor(flow)) {
            SCOPED_TRACE(std::string(Name(flow)) + ", " + script.name);
            fs::create_directories(folder);
            // The files the person's Save As chooses are outside the window's files.
            int32_t named = 0;
            std::string shared;
            switch (flow) {
                case Flow::TwoTabsFirstSaved:
                case Flow::ThreeTabsFirstSaved: {
                    shared = Project("A.orml");
                    const int32_t count = flow == Flow::TwoTabsFirstSaved ? 2 : 3;
                    for (int32_t i = 0; i < count; ++i) Open(shared);
                    View->SwitchTo(0);
                    Work();
                    ASSERT_TRUE(graph->Menus().Run(CommandSave));
                    View->SwitchTo(count - 1);
                    Work();
                    break;
                }
                case Flow::ThreeTabsNoneSaved:
                case Flow::CtrlWThenQuit: {
                    shared = Project("A.orml");
                    const int32_t count = flow == Flow::ThreeTabsNoneSaved ? 3 : 2;
                    for (int32_t i = 0; i < count; ++i) {
                        Open(shared);
                        Work();
                    }
                    break;
                }
                case Flow::PsdLossyBeside:
                    shared = Psd("P.psd");
                    Open(shared);
                    Grain();
                    Work();
                    Open(shared);
                    Work();
                    break;
                case Flow::PictureOverUntouched:
                case Flow::RequestSaveOver: {
                    shared = Project("A.orml");
                    Open(shared);
                    Open(Project("C.orml"));
                    Work();
                    const std::string over = ormolite::testing::Quoted(DocumentFiles::PathOf(shared));
                    if (flow == Flow::PictureOverUntouched)
                        Call("generate_image", R"({"prompt":"p","add_layer":false,"save_to":)" + over + "}");
                    else
                        Call("save_document", R"({"document":"C","path":)" + over + "}");
                    break;
                }
            }
            ASSERT_TRUE(messages.shown.empty());
            ASSERT_FALSE(graph->TheChrome()->HasSheet());
            switch (script.names) {
                case Names::Fresh:
                    dialogs.nextSave = [&] { return PathOf("Named" + std::to_string(++named) + ".orml"); };
                    break;
                case Names::Cancelled: dialogs.nextSave = [] { return std::nullopt; }; break;
                case Names::Shared: dialogs.nextSave = [&] { return shared; }; break;
            }
            messages.answers.assign(script.first.begin(), script.first.end());
            messages.otherwise = script.otherwise;
            asked.clear();
            messages.questions.clear();
            std::map<const DocumentTab*, CanvasDocumentPtr> work;
            for (const DocumentTabPtr& tab : View->Tabs()) work[tab.get()] = tab->Document;
            // A closed tab's history gives back its pixels: the test keeps its own reference to judge the
            // work once the tab is gone.
            std::vector<PixelBufferPtr> held;
            for (const auto& [tab, document] : work)
                for (const PixelBufferPtr& buffer : DocumentHistory::BuffersOf(document.get())) {
                    buffer->Retain();
                    held.push_back(buffer);
                }
            const size_t tabs = View->Tabs().size();

            // Whatever the window drops keeps its work, judged when it is dropped.
            const auto expectDroppedKept = [&](bool all) {
                for (const auto& [tab, document] : work) {
                    const bool gone = std::none_of(View->Tabs().begin(), View->Tabs().end(),
                                                   [&](const DocumentTabPtr& t) { return t.get() == tab; });
                    if (gone != all) {
                        EXPECT_TRUE(Kept(tab, *document));
                    }
                }
            };
            if (flow == Flow::CtrlWThenQuit) {
                View->SwitchTo(0);
                ASSERT_TRUE(graph->Menus().Run(CommandClose));
                if (View->Tabs().size() < tabs) expectDroppedKept(false);
            }
            const size_t open = View->Tabs().size();
            const size_t beforeExit = asked.size();
            ASSERT_TRUE(graph->Menus().Run(CommandExit));
            const bool closed = quits == 1;
            quits = 0;

            // The pass ended, asking each tab a bounded number of times.
            EXPECT_LE(asked.size() - beforeExit, open * size_t(DocumentFlows::MostQuestions));
            // Every question names the tab shown, in one of the two forms.
            for (const Question& question : asked) {
                const std::string title = DocumentFiles::Stem(question.path.value_or(""));
                EXPECT_TRUE(question.text == Own(title) || question.text == Replaced(title)) << question.text;
            }
            if (closed) expectDroppedKept(true);
            if (!closed) {
                EXPECT_EQ(View->Tabs().size(), open);
            }

            // A Yes whose write could not carry everything (tab 0's own save of P.psd, which drops its Grain)
            // stops the closing at once: nothing closes, that tab is shown and reads unsaved, the notice
            // naming the Grain is in the window, and nothing more is asked. No other answer shows a notice.
            const auto lossy = std::find_if(asked.begin(), asked.end(), [&](const Question& question) {
                return flow == Flow::PsdLossyBeside && question.index == 0 && question.answer == Yes &&
                       question.text == Own("P");
            });
            const std::optional<std::string> notice = Notice();
            EXPECT_EQ(notice.has_value(), lossy != asked.end());
            if (lossy != asked.end()) {
                EXPECT_EQ(lossy + 1, asked.end());
                EXPECT_FALSE(closed);
                EXPECT_EQ(View->ActiveTab(), 0);
                EXPECT_TRUE(View->History().IsModified());
                ASSERT_TRUE(notice);
                EXPECT_EQ(notice->rfind("P.psd is saved, but some of it could not go across", 0), 0u) << *notice;
                EXPECT_NE(notice->find("Grain adjustments, which a PSD has no layer for, left out: 1"), std::string::npos);
            }
            EXPECT_TRUE(messages.shown.empty());  // no box to answer: notices are the window's own
            if (script.name == "Yes to everything") {
                EXPECT_EQ(closed, flow != Flow::PsdLossyBeside);
                const std::vector<Expected> expected = YesToAll(flow);
                ASSERT_EQ(asked.size(), expected.size());
                for (size_t i = 0; i < expected.size(); ++i) {
                    const std::string title = DocumentFiles::Stem(*asked[i].path);
                    EXPECT_EQ(asked[i].index, expected[i].index) << i;
                    EXPECT_EQ(asked[i].text, expected[i].replaced ? Replaced(title) : Own(title)) << i;
                }
                // Nothing the person said Yes to is lost: every tab's work is in a file.
                if (closed) {
                    for (const auto& [tab, document] : work) EXPECT_TRUE(HeldInSomeFile(*document));
                }
            }
            if (script.names == Names::Cancelled) {
                EXPECT_FALSE(closed);
            }
            // (Tab 0 of the PSD pair is saved to its own file, never through Save As: its Yes stops the closing.)
            if (script.names == Names::Shared && flow != Flow::PictureOverUntouched && flow != Flow::PsdLossyBeside) {
                // Each Save As writes over another tab's work: the window stays, showing the tab it gave up
                // on, after each tab was asked its most.
                EXPECT_FALSE(closed);
                const DocumentTab* shownTab = View->Tabs()[size_t(View->ActiveTab())].get();
                EXPECT_TRUE(View->History().IsModified());
                EXPECT_EQ(std::count_if(asked.begin(), asked.end(), [&](const Question& q) { return q.tab == shownTab; }),
                          DocumentFlows::MostQuestions);
            }
            if (script.name.starts_with("Cancel at question")) {
                // A Cancel inside the Exit's pass keeps the window; one at Ctrl+W only keeps the tab.
                const bool atCtrlW = flow == Flow::CtrlWThenQuit && script.first.size() == 1;
                EXPECT_EQ(closed, atCtrlW);
            }
            DismissNotices();
            View->CloseAllTabs();
            for (const PixelBufferPtr& buffer : held) buffer->Release();
            messages.shown.clear();
            fs::remove_all(folder);
        }
    }
}

// A tab made for a document that a request opened or made reads what the session says of it: changed by
// the request (in one batch with the opening), it reads unsaved, the pipe's document answer says so and
// closing it asks, while its picture file stays as it was; opened or made and left as it is, it reads
// saved and closes unasked. No step is recorded for the opening.
TEST_F(ClosingTest, ATabThatARequestOpenedAndChangedReadsUnsavedAndClosingAsks) {
    LanguageScope english(Language::English);
    const std::string picture = PathOf("big2.png");
    {
        PixelBufferRef pixels = ormolite::testing::Filled(16, 12, 200, 40, 10, 255);
        const std::vector<uint8_t> bytes = Png::Encode(*pixels.Get());
        std::ofstream(DocumentFiles::PathOf(picture), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    const std::vector<uint8_t> pictureBytes = Bytes(DocumentFiles::PathOf(picture));
    const std::string open = R"({"tool":"open_document","arguments":{"path":)" +
                             ormolite::testing::Quoted(DocumentFiles::PathOf(picture)) + "}}";
    struct Case {
        const char* name;
        std::string tool;
        std::string arguments;
        std::string title;
        bool unsaved;
    };
    const Case cases[] = {
        {"a batch opens a picture and filters it twice", "batch",
         R"({"calls":[)" + open + R"(,{"tool":"apply_filter","arguments":{"layer":"big2","filter":"twirl"}},)" +
             R"({"tool":"apply_filter","arguments":{"layer":"big2","filter":"invert"}}]})",
         "big2", true},
        {"a batch makes a document and draws a shape in it", "batch",
         R"({"calls":[{"tool":"new_document","arguments":{"width":20,"height":10,"name":"Made"}},)"
         R"({"tool":"add_shape","arguments":{"kind":"ellipse","x":2,"y":2,"width":8,"height":6}}]})",
         "Made", true},
        {"a request opens a picture alone", "open_document",
         R"({"path":)" + ormolite::testing::Quoted(DocumentFiles::PathOf(picture)) + "}", "big2", false},
        {"a batch only opens a picture", "batch", R"({"calls":[)" + open + "]}", "big2", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Call(c.tool, c.arguments);
        ASSERT_EQ(View->Tabs().size(), 1u);
        EXPECT_EQ(View->Title(), c.title);
        EXPECT_EQ(View->History().IsModified(), c.unsaved);
        EXPECT_FALSE(View->CanUndo());
        EXPECT_EQ(UnsavedSaid(), c.unsaved);

        messages.questions.clear();
        messages.answers = {No};
        ASSERT_TRUE(graph->Menus().Run(CommandClose));  // Ctrl+W
        EXPECT_TRUE(View->Tabs().empty());
        if (c.unsaved) {
            ASSERT_EQ(messages.questions.size(), 1u);
            EXPECT_EQ(messages.questions[0], Own(c.title));
        } else {
            EXPECT_TRUE(messages.questions.empty());
        }
        EXPECT_EQ(Bytes(DocumentFiles::PathOf(picture)), pictureBytes);
    }
}

// A request's save of a PSD tab that a PSD cannot carry whole (a Grain adjustment) leaves the tab unsaved in
// the window, as the window's own save does: the tab says why in the status bar, the pipe's document
// answer says unsaved, and Exit asks about it; after Yes the window's own save tells the person what was
// left out, and the window stays until Exit is answered No.
TEST_F(ClosingTest, ARequestsLossyPsdSaveLeavesTheTabUnsavedAndExitAsks) {
    LanguageScope english(Language::English);
    const std::string psd = Psd("P.psd");
    Open(psd);
    Grain();
    Work();
    EXPECT_EQ(Text("save_document", "{}"), "Saved doc1 to " + psd + ". Not carried exactly: GrainDropped \u00D71.");
    EXPECT_TRUE(View->History().IsModified());
    EXPECT_EQ(View->Path(), psd);
    EXPECT_TRUE(messages.shown.empty());  // nothing holds the request up
    const std::optional<DocumentFacts> facts = CanvasChromeView(*View).Document();
    ASSERT_TRUE(facts);
    EXPECT_EQ(facts->Notice,
              "P.psd was saved by an assistant's request, but some of it could not go across exactly, so this tab "
              "still reads unsaved: Grain adjustments, which a PSD has no layer for, left out: 1");
    EXPECT_TRUE(UnsavedSaid());

    messages.answers = {Yes};
    ASSERT_TRUE(graph->Menus().Run(CommandExit));
    EXPECT_EQ(quits, 0);
    ASSERT_EQ(messages.questions.size(), 1u);
    EXPECT_EQ(messages.questions[0], Own("P"));
    EXPECT_TRUE(View->History().IsModified());
    const std::optional<std::string> notice = Notice();
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->rfind("P.psd is saved, but some of it could not go across", 0), 0u);
    EXPECT_NE(notice->find("Grain adjustments, which a PSD has no layer for, left out: 1"), std::string::npos)
        << *notice;
    EXPECT_TRUE(messages.shown.empty());

    DismissNotices();
    messages.answers = {No};
    ASSERT_TRUE(graph->Menus().Run(CommandExit));
    EXPECT_EQ(quits, 1);
    EXPECT_EQ(messages.questions.size(), 2u);
}

// Exit, the close box, Ctrl+W or a tab's close box answered Yes about a lone PSD tab with a Grain layer
// (added through the pipe or through the menu) and a layer of the person's: the save writes P.psd without
// the Grain, and closes nothing. The window and the tab stay, the tab reads unsaved (the strip's " *", the
// pipe's answer), and the notice naming the Grain is drawn in the window with the words that nothing
// closed; in the window it is a sheet that would go with it, unread. Dismissed, a second close answered No
// closes.
TEST_F(ClosingTest, AYesWhoseWriteCannotCarryEverythingClosesNothingAndShowsWhatWasLeftOut) {
    enum class Road { Exit, CloseBox, CtrlW, TabCloseBox };
    const struct {
        const char* name;
        Road road;
    } roads[] = {{"Exit", Road::Exit}, {"the close box", Road::CloseBox}, {"Ctrl+W", Road::CtrlW},
                 {"a tab's close box", Road::TabCloseBox}};
    // Closes by the road; whether the window or the tab went.
    const auto close = [this](Road road) {
        switch (road) {
            case Road::Exit: EXPECT_TRUE(graph->Menus().Run(CommandExit)); return quits == 1;
            case Road::CloseBox: return graph->Files().ConfirmDiscardAll();
            case Road::CtrlW: EXPECT_TRUE(graph->Menus().Run(CommandClose)); return View->Tabs().empty();
            case Road::TabCloseBox: graph->Files().CloseTab(0); return View->Tabs().empty();
        }
        return false;
    };
    for (const Language language : {Language::English, Language::Korean}) {
        LanguageScope shown(language);
        for (const bool menu : {false, true}) {
            for (const auto& road : roads) {
                SCOPED_TRACE(std::string(road.name) + (menu ? ", Grain from the menu" : ", Grain through the pipe") +
                             (language == Language::Korean ? ", Korean" : ""));
                fs::create_directories(folder);
                const std::string psd = Psd("P.psd");
                Open(psd);
                if (menu)
                    GrainFromTheMenu();
                else
                    Call("add_adjustment", R"({"kind":"grain"})");
                Work();
                ASSERT_EQ(View->Document()->Layers.Count(), 3u);
                const auto [lossyPsd, whole] = PsdOf(*View->Document());
                ASSERT_FALSE(whole);
                messages.questions.clear();
                messages.answers = {Yes};

                EXPECT_FALSE(close(road.road));
                EXPECT_EQ(quits, 0);
                ASSERT_EQ(messages.questions.size(), 1u);
                EXPECT_EQ(messages.questions[0], Localizer::Format(TextKey::PromptSaveChanges, "P"));
                EXPECT_EQ(Bytes(DocumentFiles::PathOf(psd)), lossyPsd);  // written as the person asked
                ASSERT_EQ(View->Tabs().size(), 1u);
                EXPECT_EQ(View->Path(), psd);
                EXPECT_TRUE(View->History().IsModified());
                EXPECT_TRUE(UnsavedSaid());
                const std::optional<std::string> notice = Notice();
                ASSERT_TRUE(notice);
                const std::string grain = Localizer::Format(TextKey::PsdNoteGrainDropped, 1);
                const std::string stopped(Localizer::Text(TextKey::NoteClosingStopped));
                EXPECT_EQ(*notice, Localizer::Format(TextKey::PsdNotesSaved, "P.psd") + "\n\n\u2022 " + grain + "\n\n" +
                                       stopped);
                EXPECT_TRUE(Drawn(grain));
                EXPECT_TRUE(Drawn(stopped));
                EXPECT_TRUE(Drawn("P *"));
                EXPECT_TRUE(messages.shown.empty());

                DismissNotices();
                messages.answers = {No};
                EXPECT_TRUE(close(road.road));
                EXPECT_EQ(messages.questions.size(), 2u);
                EXPECT_FALSE(Notice());
                quits = 0;
                View->CloseAllTabs();
                fs::remove_all(folder);
            }
        }
    }
}

// With more tabs, Exit answered Yes stops at the tab whose write could not carry everything: a tab closed
// and saved before stays closed, the tab saved before it in the pass stays saved in its file, the lossy
// tab is shown unsaved with the notice, and the tab after it is not asked yet. The next Exit asks about the
// lossy tab and the one after it, and No to both closes.
TEST_F(ClosingTest, TheClosingStopsAtTheTabWhoseWriteCannotCarryEverything) {
    LanguageScope english(Language::English);
    Open(Project("Z.orml"));
    Work();
    Open(Project("A.orml"));
    Work();
    Open(Psd("P.psd"));
    Grain();
    Work();
    Open(Project("C.orml"));
    Work();
    const CanvasDocumentPtr first = View->Tabs()[1]->Document;
    const DocumentTab* lossyTab = View->Tabs()[2].get();
    const DocumentTab* last = View->Tabs()[3].get();

    View->SwitchTo(0);
    messages.answers = {Yes};
    ASSERT_TRUE(graph->Menus().Run(CommandClose));  // Ctrl+W on Z, saved and closed
    ASSERT_EQ(View->Tabs().size(), 3u);
    {
        const CanvasDocumentPtr saved = DocumentFiles::OpenProject(DocumentFiles::PathOf(PathOf("Z.orml")));
        EXPECT_EQ(saved->Layers.Count(), 2u);  // its Base and the person's layer
        CanvasTabs::ReleaseDocumentBuffers(saved);
    }

    asked.clear();
    messages.answers.clear();
    messages.otherwise = Yes;
    ASSERT_TRUE(graph->Menus().Run(CommandExit));
    EXPECT_EQ(quits, 0);
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].text, Own("A"));
    EXPECT_EQ(asked[1].text, Own("P"));
    ASSERT_EQ(View->Tabs().size(), 3u);
    EXPECT_FALSE(View->Tabs()[0]->History->IsModified());
    EXPECT_TRUE(ormolite::testing::FileHolds(PathOf("A.orml"), *first));
    EXPECT_EQ(View->ActiveTab(), 1);
    EXPECT_EQ(View->Tabs()[1].get(), lossyTab);
    EXPECT_TRUE(View->History().IsModified());
    const std::optional<std::string> notice = Notice();
    ASSERT_TRUE(notice);
    EXPECT_NE(notice->find("Grain adjustments, which a PSD has no layer for, left out: 1"), std::string::npos);
    EXPECT_TRUE(last->History->IsModified());

    DismissNotices();
    asked.clear();
    messages.otherwise = No;
    ASSERT_TRUE(graph->Menus().Run(CommandExit));
    EXPECT_EQ(quits, 1);
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].tab, lossyTab);
    EXPECT_EQ(asked[1].tab, last);
}

// The new question in Korean, for a tab whose file another tab's save replaced.
TEST_F(ClosingTest, TheReplacedFileQuestionInKorean) {
    LanguageScope korean(Language::Korean);
    const std::string shared = Project("A.orml");
    TwoTabsTheFirstSaved(shared);
    messages.answers = {Yes};
    dialogs.saves = {PathOf("B.orml")};
    ASSERT_TRUE(graph->Menus().Run(CommandExit));
    EXPECT_EQ(quits, 1);
    ASSERT_EQ(messages.questions.size(), 1u);
    EXPECT_EQ(messages.questions[0],
              "A 파일을 이 탭이 아닌 다른 곳(다른 탭, AI 도우미의 요청, 내보내기)에서 덮어써서 이 탭의 작업은 어느 "
              "파일에도 없습니다. 닫기 전에 다른 이름으로 저장할까요?");
    EXPECT_TRUE(ormolite::testing::FileHolds(PathOf("B.orml"), *View->Tabs()[1]->Document));
    EXPECT_TRUE(ormolite::testing::FileHolds(shared, *View->Tabs()[0]->Document));
}

// Two tabs of one file (the second opened from its path or through a link), the first saved to that file
// by Ctrl+S or by a request through the pipe: when it held what the file held (nothing changed since it was
// opened), the second reads saved, its file its own, and closing asks nothing; when it held other work, the
// second reads unsaved and is asked in the words of a replaced file. Two loads of one file never compare
// equal, so the second was asked that its file had been written over by something else.
TEST_F(ClosingTest, ASaveOfWhatTheFileHeldLeavesTheOtherTabOfTheFileSaved) {
    LanguageScope english(Language::English);
    for (const bool link : {false, true}) {
        if (link && fs::path::preferred_separator == '\\') continue;  // the test makes links elsewhere
        for (const bool changed : {false, true}) {
            for (const bool request : {false, true}) {
                SCOPED_TRACE(std::string(changed ? "changed" : "unchanged") + (request ? ", a request's save" : ", Ctrl+S") +
                             (link ? ", the second through a link" : ""));
                fs::create_directories(folder);
                const std::string shared = Project("A.orml");
                const std::string second = link ? PathOf("link.orml") : shared;
                if (link) fs::create_symlink(DocumentFiles::PathOf(shared), DocumentFiles::PathOf(second));
                Open(shared);
                Open(second);
                View->SwitchTo(0);
                if (changed) Work();
                if (request)
                    Call("save_document", "{\"path\":" + ormolite::testing::Quoted(DocumentFiles::PathOf(shared)) + "}");
                else
                    ASSERT_TRUE(graph->Menus().Run(CommandSave));
                ASSERT_FALSE(View->History().IsModified());
                const DocumentTab& other = *View->Tabs()[1];
                EXPECT_EQ(other.History->IsModified(), changed);
                EXPECT_EQ(other.FileReplaced, changed);
                if (request) {
                    View->SwitchTo(1);  // the request's current document
                    const std::string described = Call("get_document", "{}");
                    EXPECT_NE(described.find(changed ? "unsaved_changes\\u0022: true" : "unsaved_changes\\u0022: false"),
                              std::string::npos) << described;
                }

                asked.clear();
                messages.questions.clear();
                messages.answers.clear();
                messages.otherwise = Cancel;
                ASSERT_TRUE(graph->Menus().Run(CommandExit));
                if (changed) {
                    EXPECT_EQ(quits, 0);
                    ASSERT_EQ(asked.size(), 1u);
                    EXPECT_EQ(asked[0].index, 1);
                    EXPECT_EQ(asked[0].text, Replaced(link ? "link" : "A"));
                } else {
                    EXPECT_EQ(quits, 1);
                    EXPECT_TRUE(asked.empty());
                }
                quits = 0;
                View->CloseAllTabs();
                fs::remove_all(folder);
            }
        }
    }
}

// A save counts as a rewrite only while the file is what the saving tab last read or wrote there, judged
// from the file itself. Tab 1 opened from A.orml (6 px wide); another program renames its own project over
// A.orml (10 px); tab 2 opened from it; tab 1, unchanged, saved to A.orml (Ctrl+S, or a request through the
// pipe): the file holds tab 1's 6 px, so tab 2 reads unsaved and Exit asks about it, in the words of a
// replaced file. With tab 2's own unchanged save of A.orml first (by either road), both tabs hold what the
// file holds: tab 2 stays saved and the window closes unasked.
TEST_F(ClosingTest, ASaveOverAFileAnotherProgramReplacedAsksAboutTheOtherTab) {
    LanguageScope english(Language::English);
    enum class Save { None, CtrlS, Request };
    const struct {
        const char* name;
        bool outside;
        Save second;  // tab 2's save of A.orml before tab 1's
        Save first;
    } cases[] = {
        {"replaced from outside, then Ctrl+S", true, Save::None, Save::CtrlS},
        {"replaced from outside, then a request's save", true, Save::None, Save::Request},
        {"tab 2's Ctrl+S, then Ctrl+S", false, Save::CtrlS, Save::CtrlS},
        {"tab 2's Ctrl+S, then a request's save", false, Save::CtrlS, Save::Request},
        {"tab 2's request's save, then Ctrl+S", false, Save::Request, Save::CtrlS},
    };
    const auto save = [this](Save road, int32_t tab) {
        View->SwitchTo(tab);
        if (road == Save::CtrlS) {
            EXPECT_TRUE(graph->Menus().Run(CommandSave));
        } else if (road == Save::Request) {
            Call("save_document", "{\"path\":" + ormolite::testing::Quoted(DocumentFiles::PathOf(PathOf("A.orml"))) + "}");
        }
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::create_directories(folder);
        const std::string shared = Project("A.orml");
        Open(shared);
        if (c.outside) {
            const CanvasDocumentPtr other = MakeDocument(10, 5, {PixelLayer("Other", 10, 5, Rgba{255, 0, 0, 255})});
            DocumentFiles::SaveProject(*other, std::nullopt, DocumentFiles::PathOf(PathOf("other.orml")));
            CanvasTabs::ReleaseDocumentBuffers(other);
            fs::rename(DocumentFiles::PathOf(PathOf("other.orml")), DocumentFiles::PathOf(shared));
        }
        Open(shared);
        ASSERT_EQ(View->Document()->Width, c.outside ? 10 : 6);
        save(c.second, 1);
        save(c.first, 0);
        ASSERT_FALSE(View->History().IsModified());
        EXPECT_TRUE(ormolite::testing::FileHolds(shared, *View->Document()));
        const DocumentTab& other = *View->Tabs()[1];
        EXPECT_EQ(other.History->IsModified(), c.outside);
        EXPECT_EQ(other.FileReplaced, c.outside);

        asked.clear();
        messages.questions.clear();
        messages.answers.clear();
        messages.otherwise = Cancel;
        ASSERT_TRUE(graph->Menus().Run(CommandExit));
        if (c.outside) {
            EXPECT_EQ(quits, 0);
            ASSERT_EQ(asked.size(), 1u);
            EXPECT_EQ(asked[0].index, 1);
            EXPECT_EQ(asked[0].text, Replaced("A"));
        } else {
            EXPECT_EQ(quits, 1);
            EXPECT_TRUE(asked.empty());
        }
        quits = 0;
        View->CloseAllTabs();
        fs::remove_all(folder);
    }
}

// A tab whose picture is in no file reads unsaved from the start ("Generated *", "Paste *"), so Ctrl+W asks
// about it: a relay's generate_image and picture data dropped, each into a window with no tab, and picture
// data dropped as a tab of its own beside another. A picture opened from its file, or its file dropped,
// reads saved and closes unasked.
TEST_F(ClosingTest, APictureInNoFileReadsUnsavedAndClosingAsks) {
    LanguageScope english(Language::English);
    const std::string file = PathOf("picture.png");
    std::vector<uint8_t> png;
    {
        PixelBufferRef pixels = ormolite::testing::Filled(16, 12, 200, 40, 10, 255);
        png = Png::Encode(*pixels.Get());
        std::ofstream(DocumentFiles::PathOf(file), std::ios::binary)
            .write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
    }
    const struct {
        const char* name;
        std::function<void()> make;  // makes the tab shown last
        std::string title;
        bool unsaved;
    } cases[] = {
        {"a relay's generate_image, no tab open", [&] { Call("generate_image", R"({"prompt":"p"})"); }, "Generated", true},
        {"picture data dropped, no tab open",
         [&] { graph->Files().DropImage(png, true, DropDestination{}, std::nullopt); }, "Paste", true},
        {"picture data dropped as a tab of its own",
         [&] {
             Open(file);
             graph->Files().DropImage(png, true, DropDestination{}.WithNewTab(true), std::string("Photo"));
         },
         "Photo", true},
        {"a PNG opened from its file", [&] { Open(file); }, "picture", false},
        {"a PNG file dropped, no tab open", [&] { graph->Files().Drop({file}); }, "picture", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.make();
        ASSERT_FALSE(View->Tabs().empty());
        EXPECT_EQ(View->Title(), c.title);
        EXPECT_EQ(View->History().IsModified(), c.unsaved);  // the tab strip's " *"
        EXPECT_EQ(UnsavedSaid(), c.unsaved);
        const size_t tabs = View->Tabs().size();

        messages.questions.clear();
        messages.answers = {No};
        ASSERT_TRUE(graph->Menus().Run(CommandClose));  // Ctrl+W
        EXPECT_EQ(View->Tabs().size(), tabs - 1);
        if (c.unsaved) {
            ASSERT_EQ(messages.questions.size(), 1u);
            EXPECT_EQ(messages.questions[0], Own(c.title));
        } else {
            EXPECT_TRUE(messages.questions.empty());
        }
        View->CloseAllTabs();
    }
}

// A close request that comes while the closing asks or its Save As is up (the box's and the dialog's loops
// dispatch the window's messages: a second click on the close box, End task, Ctrl+W, a tab's close box)
// starts no second closing: it answers no and does nothing, and the first ends as its answers say.
TEST_F(ClosingTest, ACloseRequestWhileTheClosingAsksStartsNoOtherClosing) {
    LanguageScope english(Language::English);
    enum class Road { CloseBox, Exit, CtrlW, TabCloseBox };
    const struct {
        const char* name;
        Road road;
    } roads[] = {{"the close box", Road::CloseBox},
                 {"Exit", Road::Exit},
                 {"Ctrl+W", Road::CtrlW},
                 {"a tab's close box", Road::TabCloseBox}};
    // Runs a close request by the road; whether the window (for the close box) may close. Exit and Ctrl+W
    // come as their keys, which the menu bar passes on also while it counts itself busy.
    const auto request = [this](Road road) {
        switch (road) {
            case Road::CloseBox: return graph->Files().ConfirmDiscardAll();
            case Road::Exit: EXPECT_TRUE(graph->Menus().TryShortcut(Shortcut{'Q', true, false, false})); break;
            case Road::CtrlW: EXPECT_TRUE(graph->Menus().TryShortcut(Shortcut{'W', true, false, false})); break;
            case Road::TabCloseBox: graph->Files().CloseTab(0); break;
        }
        return false;
    };
    for (const auto& outer : roads) {
        for (const auto& inner : roads) {
            for (const bool inSaveAs : {false, true}) {
                SCOPED_TRACE(std::string(outer.name) + ", then " + inner.name + (inSaveAs ? " inside Save As" : " inside the question"));
                fs::create_directories(folder);
                // Two new documents with work: Yes to each opens Save As.
                OpenDocument(8, 8, {PixelLayer("A", 8, 8)});
                Work();
                OpenDocument(8, 8, {PixelLayer("B", 8, 8)});
                Work();
                View->SwitchTo(0);
                const std::vector<CanvasDocumentPtr> work{View->Tabs()[0]->Document, View->Tabs()[1]->Document};
                messages.questions.clear();
                messages.answers = {Yes, Yes};
                dialogs.saves = {PathOf("X.orml"), PathOf("Y.orml")};
                int32_t inners = 0;
                const auto interrupt = [&] {
                    ++inners;
                    const size_t tabs = View->Tabs().size();
                    const int32_t shown = View->ActiveTab();
                    const size_t questions = messages.questions.size();
                    EXPECT_FALSE(request(inner.road));
                    EXPECT_EQ(quits, 0);
                    EXPECT_EQ(View->Tabs().size(), tabs);
                    EXPECT_EQ(View->ActiveTab(), shown);
                    EXPECT_EQ(messages.questions.size(), questions);
                };
                if (inSaveAs) {
                    messages.onAsk = nullptr;
                    dialogs.during = interrupt;
                } else {
                    messages.onAsk = [&] {
                        if (messages.questions.size() == 1) interrupt();
                    };
                }
                const bool allowed = request(outer.road);
                EXPECT_EQ(inners, 1);
                dialogs.during = nullptr;
                // The first closing ended as its answers said: each tab it asked about is saved, and the
                // window (or the tab) closed.
                const bool window = outer.road == Road::CloseBox || outer.road == Road::Exit;
                EXPECT_EQ(messages.questions.size(), window ? 2u : 1u);
                EXPECT_TRUE(ormolite::testing::FileHolds(PathOf("X.orml"), *work[0]));
                if (window) {
                    EXPECT_TRUE(ormolite::testing::FileHolds(PathOf("Y.orml"), *work[1]));
                }
                if (outer.road == Road::CloseBox) {
                    EXPECT_TRUE(allowed);
                }
                EXPECT_EQ(quits, outer.road == Road::Exit ? 1 : 0);
                EXPECT_EQ(View->Tabs().size(), window ? 2u : 1u);
                quits = 0;
                View->CloseAllTabs();
                fs::remove_all(folder);
            }
        }
    }
}

// The replaced-file question's Save As opens beside the tab's file on a name no file there has, in either
// language: its own name is the file another tab wrote over, which Enter and "replace?" would lose.
TEST_F(ClosingTest, TheReplacedFileQuestionOffersANameNoFileHas) {
    for (const Language language : {Language::English, Language::Korean}) {
        SCOPED_TRACE(language == Language::English ? "English" : "Korean");
        LanguageScope shown(language);
        fs::create_directories(folder);
        const std::string shared = Project("A.orml");
        Project("A (2).orml");
        Psd("A (3).psd");
        TwoTabsTheFirstSaved(shared);
        ASSERT_TRUE(View->Tabs()[1]->FileReplaced);
        dialogs.asked.clear();
        messages.questions.clear();
        messages.answers = {Yes};
        dialogs.saves = {PathOf("A (4).orml")};
        ASSERT_TRUE(graph->Menus().Run(CommandExit));
        EXPECT_EQ(quits, 1);
        ASSERT_EQ(messages.questions.size(), 1u);
        EXPECT_EQ(messages.questions[0], Localizer::Format(TextKey::PromptFileReplaced, "A"));
        ASSERT_EQ(dialogs.asked.size(), 1u);
        EXPECT_EQ(dialogs.asked[0].suggested, "A (4)");
        EXPECT_TRUE(DocumentFiles::SameFile(dialogs.asked[0].folder, PathText(folder)));
        quits = 0;
        View->CloseAllTabs();
        fs::remove_all(folder);
    }
}

// The frame on screen when a question appears shows the tab it names: the pass and the tab's close box
// switch to a tab that is not shown and ask about it.
TEST_F(ClosingTest, AQuestionComesOnlyAfterItsTabWasDrawn) {
    View->Resize(Rect{0, 0, 400, 400}, 400, 400, 1);
    std::unique_ptr<IRenderSurface> surface = View->Backend().CreateSurface(400, 400);
    std::optional<Rgba> shown;
    const auto draw = [&] {
        DrawFrame(*surface);
        PixelBufferRef pixels = surface->Read();
        shown = ormolite::testing::GetPixel(*pixels, 200, 200);
    };
    Platform.OnDrawNow = draw;
    OpenDocument(8, 8, {PixelLayer("Red", 8, 8, Rgba{255, 0, 0, 255})});
    Work();
    OpenDocument(8, 8, {PixelLayer("Blue", 8, 8, Rgba{0, 0, 255, 255})});
    Work();
    draw();  // the frame of the tab shown now
    ASSERT_EQ(shown, (Rgba{0, 0, 255, 255}));

    std::vector<std::optional<Rgba>> atQuestions;
    messages.onAsk = [&] { atQuestions.push_back(shown); };
    messages.answers = {No, Cancel};
    ASSERT_TRUE(graph->Menus().Run(CommandExit));  // the pass asks about the red tab first, then the blue
    EXPECT_EQ(atQuestions, (std::vector<std::optional<Rgba>>{Rgba{255, 0, 0, 255}, Rgba{0, 0, 255, 255}}));

    atQuestions.clear();
    View->SwitchTo(1);
    draw();
    messages.answers = {Cancel};
    graph->Files().CloseTab(0);  // the red tab's close box while the blue one is shown
    EXPECT_EQ(atQuestions, (std::vector<std::optional<Rgba>>{Rgba{255, 0, 0, 255}}));
    surface->Dispose();
}

// A failure inside the closing (here while asking) keeps the window and its tabs, and the person is told.
TEST_F(ClosingTest, AFailureWhileClosingKeepsTheWindowAndSaysSo) {
    LanguageScope english(Language::English);
    OpenDocument(8, 8, {PixelLayer("A", 8, 8)});
    Work();
    OpenDocument(8, 8, {PixelLayer("B", 8, 8)});
    Work();
    messages.onAsk = [] { throw std::bad_alloc(); };
    EXPECT_TRUE(graph->Menus().Run(CommandExit));
    EXPECT_FALSE(graph->Files().ConfirmDiscardAll());
    graph->Files().CloseTab(0);
    EXPECT_EQ(quits, 0);
    EXPECT_EQ(View->Tabs().size(), 2u);
    ASSERT_EQ(messages.shown.size(), 3u);
    for (const ScriptedMessages::Shown& shown : messages.shown) {
        EXPECT_EQ(shown.text, "Nothing was closed: something failed while asking about unsaved work.\n\nstd::bad_alloc");
        EXPECT_EQ(shown.icon, MessageIcon::Error);
    }
}

// Closing a tab gives back what it held and what its frames made: a large picture opened from a file,
// effects set through the pipe, frames drawn fitted, smaller still, after a pan and at actual pixels,
// then Close answered No. The picture's pixels, its history, the effect pictures, the levels the frames
// halved of both and the pixel memory kept for their sizes all go, so a window that does this over and
// over does not grow.
TEST_F(ClosingTest, ClosingAnEffectedPictureGivesBackEverythingItsFramesMade) {
    View->Resize(Rect{0, 0, 640, 480}, 640, 480, 1);
    std::unique_ptr<IRenderSurface> surface = View->Backend().CreateSurface(640, 480);
    const auto draw = [&] { DrawFrame(*surface); };
    DownsamplePyramid& pyramid = static_cast<SoftwareRenderBackend&>(View->Backend()).Pyramid();
    // The window as it starts: an untitled blank canvas, drawn.
    OpenDocument(1600, 1000, {});
    draw();
    EffectRendering::ReleaseUnheld();
    const int32_t buffers = PixelBuffer::LiveCount();
    const int64_t bytes = PixelBuffer::LiveBytes();
    const size_t levels = pyramid.EntryCount();

    for (int cycle = 1; cycle <= 2; ++cycle) {
        SCOPED_TRACE("cycle " + std::to_string(cycle));
        // An opaque disc on transparency, so each effect has an edge to follow.
        const std::string name = "photo" + std::to_string(cycle);
        {
            PixelBufferRef pixels = PixelBuffer::Allocate(1200, 900);
            for (int y = 0; y < 900; ++y)
                for (int x = 0; x < 1200; ++x)
                    if ((x - 600) * (x - 600) + (y - 450) * (y - 450) < 360 * 360)
                        ormolite::testing::SetPixel(*pixels, x, y, uint8_t(x), uint8_t(y), 120, 255);
            const std::vector<uint8_t> png = Png::Encode(*pixels);
            std::ofstream(folder / (name + ".png"), std::ios::binary)
                .write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
        }
        Open(PathText(folder / (name + ".png")));
        Call("set_effects", R"({"document":")" + name + R"(","layer":")" + name +
                                R"(","drop_shadow":{"distance":12,"size":10},"outer_glow":{"size":14},"stroke":{"size":4}})");
        ASSERT_TRUE(View->Document()->Layers[0]->Effects);

        View->FitOnScreen();
        draw();
        View->SetZoomPercent(12.5);
        draw();
        View->Wheel(Point{320, 240}, -3, false, false);
        draw();
        View->ActualPixels();
        draw();
        View->FitOnScreen();
        draw();
        EXPECT_GT(EffectRendering::CacheCount(), 0);
        EXPECT_GT(pyramid.EntryCount(), levels) << "the frames halved the picture and its effects";

        messages.answers = {No};
        ASSERT_TRUE(graph->Menus().Run(CommandClose));
        ASSERT_EQ(View->Tabs().size(), 1u);
        draw();
        EXPECT_EQ(PixelBuffer::LiveCount(), buffers);
        EXPECT_EQ(PixelBuffer::LiveBytes(), bytes);
        EXPECT_EQ(pyramid.EntryCount(), levels);
        EXPECT_EQ(PixelMemory::KeptBytes(), 0) << "freed blocks of the picture's sizes are kept";
    }
    surface->Dispose();
}

}  // namespace
}  // namespace ormolite::shell::testing
