// The window's graph of parts as every window makes it: the wiring between the parts (font list, welcome
// panel, tabs, menu bar, sheets) is the graph's, so these hold for the program's window, the self-test's
// windows and the stand-in alike.
#include "shell/program/WindowGraph.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/model/Localizer.h"
#include "core/workspace/BasicEditorServices.h"
#include "shell/chrome/SizeSheets.h"
#include "tests/shell/canvas/CanvasTestSupport.h"
#include "tests/shell/chrome/ChromeFakes.h"
#include "tests/shell/chrome/CommandFakes.h"

namespace ormolite::shell::testing {
namespace {

// Counts open requests and cancels every dialog, so clicking the welcome panel's open entry opens
// no file.
class RecordingDialogs final : public ICanvasDialogs {
public:
    int32_t OpenAsked = 0;
    std::vector<std::string> ChooseFilesToOpen(const std::string&, const std::vector<FileFilter>&, bool) override {
        ++OpenAsked;
        return {};
    }
    std::optional<std::string> ChooseFileToSave(const std::string&, const std::vector<FileFilter>&, const std::string&,
                                                const std::string&, const std::string&) override {
        return std::nullopt;
    }
};

// Records each program action by name; background removal is always reported unavailable.
class RecordingActions final : public IProgramActions {
public:
    std::vector<std::string> Calls;
    void Quit() override { Calls.push_back("Quit"); }
    void CheckForUpdates() override { Calls.push_back("CheckForUpdates"); }
    void OpenInEditor(const std::filesystem::path&) override { Calls.push_back("OpenInEditor"); }
    bool BackgroundRemovalAvailable() override { return false; }
};

// Returns two families for either value of the flag, so the font popup is expected to show exactly
// two entries.
class GivenFonts final : public IFontFamilies {
public:
    std::vector<FontFamilyName> Families(bool korean) override {
        return {{korean ? "맑은 고딕" : "Malgun Gothic", "Malgun Gothic"}, {"Test Sans", "Test Sans"}};
    }
};

class WindowGraphTest : public CanvasFixture {
protected:
    BasicEditorServices Services;
    RecordingDialogs Dialogs;
    FakeMessages Boxes;
    FakeClipboard Board;
    FakeMenus Native;
    RecordingActions Actions;
    GivenFonts Fonts;
    FakeHost Host;
    FixedMeasure Measure;
    RecordingPainter Painter;
    std::unique_ptr<WindowGraph> Graph;

    // English is set so that drawn texts such as "Open…" match the strings the tests click.
    void SetUp() override { Localizer::SetCurrent(Language::English); }
    void TearDown() override {
        // The graph goes first, while the view it was built on still exists.
        Graph.reset();
        CanvasFixture::TearDown();
    }

    // Built afresh for each graph; the rules use an empty path and fixed text.
    WindowNeeds Needs() {
        return WindowNeeds{.View = *View,
                           .Services = Services,
                           .Dialogs = Dialogs,
                           .Messages = Boxes,
                           .Clipboard = Board,
                           .Menus = Native,
                           .Actions = Actions,
                           .Rules = AiRules({}, [] { return std::string("rules"); }),
                           .Quiet = true};
    }
    // Passing ChromeNeeds makes the graph build a chrome; the constructor taking only WindowNeeds
    // builds none.
    void MakeWithChrome() {
        Graph = std::make_unique<WindowGraph>(Needs(), ChromeNeeds{.Host = Host, .Measure = Measure, .Fonts = Fonts});
    }
    void Draw() {
        // Cleared before drawing so that TextCall finds text from this frame only.
        Painter.Clear();
        Graph->TheChrome()->Draw(Painter, 1280, 800, 1);
    }
    // Presses and releases the text the last frame drew; false when it drew none.
    bool ClickText(std::string_view text) {
        const PaintCall* call = Painter.TextCall(text);
        if (call == nullptr) return false;
        // Pressed two pixels inside the left edge and halfway down the text's area, in the client
        // coordinates the painter recorded.
        const Point at{call->area.X + 2, call->area.Y + call->area.Height / 2};
        Graph->TheChrome()->PointerDown(at, false);
        Graph->TheChrome()->PointerUp(at);
        return true;
    }
    size_t LayerCount() const { return View->Document()->Layers.Count(); }
};

TEST_F(WindowGraphTest, TheTextToolListsThePlatformsFontFamilies) {
    MakeWithChrome();
    View->SetTool(CanvasTool::Text);
    Draw();
    // The text tool's panel draws the current font name; clicking it opens the family popup
    // through the chrome's host.
    ASSERT_TRUE(ClickText(View->Settings().TextStyle.Font));
    ASSERT_EQ(Host.lastPopupItems.size(), 2u);
    EXPECT_EQ(Host.lastPopupItems[0].Label, "Malgun Gothic");
    EXPECT_EQ(Host.lastPopupItems[1].Label, "Test Sans");
}

TEST_F(WindowGraphTest, TheWelcomePanelOpensThroughTheFlowsAndHelpReachesTheProgramsActions) {
    MakeWithChrome();
    Draw();
    ASSERT_TRUE(ClickText("Open\u2026"));
    EXPECT_EQ(Dialogs.OpenAsked, 1);
    ASSERT_TRUE(Graph->Menus().Run(901));  // Help > Check for Updates
    ASSERT_TRUE(Graph->Menus().Run(104));  // File > Exit, nothing unsaved
    EXPECT_EQ(Actions.Calls, (std::vector<std::string>{"CheckForUpdates", "Quit"}));
}

TEST_F(WindowGraphTest, TheMenusWaitWhileASheetIsOpen) {
    MakeWithChrome();
    OpenDocument(20, 10, {PixelLayer("Ink", 20, 10)});
    EXPECT_FALSE(Graph->Busy());
    // Ctrl+N opens the new canvas sheet, and the open sheet makes the graph busy.
    ASSERT_TRUE(Graph->Menus().TryShortcut(Shortcut{'N', true, false, false}));
    Chrome& chrome = *Graph->TheChrome();
    ASSERT_EQ(chrome.OpenSheets().size(), 1u);
    EXPECT_NE(dynamic_cast<NewCanvasSheet*>(chrome.OpenSheets().front().get()), nullptr);
    EXPECT_TRUE(Graph->Busy());
    // While busy, the menus refuse the command, so the layer count stays at one.
    EXPECT_FALSE(Graph->Menus().Run(520));  // Layer > New Layer
    EXPECT_EQ(LayerCount(), 1u);
    chrome.Cancel(*chrome.OpenSheets().front());
    EXPECT_FALSE(Graph->Busy());
    EXPECT_TRUE(Graph->Menus().Run(520));
    EXPECT_EQ(LayerCount(), 2u);
}

TEST_F(WindowGraphTest, ATabClosedFromTheStripAsksThroughTheFlows) {
    MakeWithChrome();
    OpenDocument(20, 10, {PixelLayer("Ink", 20, 10)});
    ASSERT_TRUE(Graph->Menus().Run(520));  // an unsaved change
    // Clearing the boxes leaves only what closing the tab shows.
    Boxes.Shown.clear();
    // Closing from the tab strip goes through the flows rather than dropping the document at once.
    Graph->ThePanels()->Tabs().CloseTab(0);
    // The flows asked about the unsaved tab; the answer (Cancel) kept it.
    EXPECT_EQ(Boxes.Shown.size(), 1u);
    EXPECT_NE(View->Document(), nullptr);
}

TEST_F(WindowGraphTest, WithoutChromeNoSheetOpensUnseen) {
    // Built without ChromeNeeds, so there is neither a chrome nor a sheet host.
    Graph = std::make_unique<WindowGraph>(Needs());
    EXPECT_EQ(Graph->TheChrome(), nullptr);
    EXPECT_EQ(Graph->Host().SheetHost(), nullptr);
    OpenDocument(20, 10, {PixelLayer("Ink", 20, 10)});
    // The shortcut is still handled but has nowhere to open its sheet, so nothing keeps the menus
    // waiting.
    Graph->Menus().TryShortcut(Shortcut{'N', true, false, false});
    EXPECT_FALSE(Graph->Busy());
    EXPECT_TRUE(Graph->Menus().Run(520));
    EXPECT_EQ(LayerCount(), 2u);
}

}  // namespace
}  // namespace ormolite::shell::testing
